// The run's services end to end against the real server process: the events of a played level arrive
// with their parameters, a remote value set on the server changes the interstitial pacing on the next
// return to the map, and with the server down the game goes on with the built-in values and keeps no event.
#include <gtest/gtest.h>

#include "app/services_start.h"
#include "game/ads/ads_events.h"
#include "game/ads/house_ads.h"
#include "game/scenes/map_scene.h"
#include "game/shared/remote_settings.h"
#include "game_server_support.h"
#include "server/server.h"
#include "server/telemetry.h"
#include "support/temp_dir.h"

namespace {

using wbtest::Device;
using wbtest::ServerProcess;
using wbtest::TempDir;

// Each test gets its own server process on a new database file. The tests act through a device and
// then check what reached that file.
class ServicesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        database_ = (serverDir_.path() / "cloud.db").string();
        server_ = std::make_unique<ServerProcess>(database_);
        server_->start();
    }
    // What the server keeps, read from its database as its own commands do.
    void serverCommand(const std::function<void(wbserver::Telemetry&)>& work) {
        wbserver::ServerConfig config;
        config.database = database_;
        std::string error;
        ASSERT_TRUE(wbserver::withTelemetry(config, &error, work)) << error;
    }
    std::vector<wbserver::Telemetry::DayCount> events() {
        std::vector<wbserver::Telemetry::DayCount> counts;
        serverCommand([&](wbserver::Telemetry& t) { counts = t.eventsPerDay(); });
        return counts;
    }
    // Adds up all rows of the name, so the result does not depend on how many days the events fall
    // on. A name that is absent gives 0.
    static int64_t countOf(const std::vector<wbserver::Telemetry::DayCount>& counts,
                           const std::string& name) {
        int64_t n = 0;
        for (const auto& c : counts) n += c.name == name ? c.count : 0;
        return n;
    }
    // Loads a scene and runs a second of frames.
    static void visit(Device& d, const char* scene) {
        // The map scene is registered once per engine, because a test visits it repeatedly.
        if (!d.engine().hasScene("map")) wb::registerMapScene(d.engine());
        d.engine().loadScene(scene);
        d.frames(60);
        EXPECT_EQ(d.engine().activeSceneName(), scene);
    }
    // Null when there is no ads object or when its network is not the house one. The caller does
    // not own the result.
    static wb::HouseAds* houseAds() {
        wb::AdsEvents* a = wb::AdsEvents::Instance.get();
        return a ? dynamic_cast<wb::HouseAds*>(a->network()) : nullptr;
    }

    // The directory is declared first and so destroyed last, after the server process that keeps
    // its database in it.
    TempDir serverDir_{"wb_services_server_"};
    std::string database_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(ServicesEndToEnd, AWonLevelsEventsArriveWithTheirParameters) {
    TempDir dir;
    Device d(dir.path(), server_->url(), 3);
    // Started before the sign-in is awaited, so the silent login is among the events checked
    // below. The result is held in a variable declared after the device, so it goes away before
    // the device does.
    auto services = wb::app::startServices(d.engine(), d.store(), d.session());
    ASSERT_TRUE(d.framesUntil([&] { return d.loggedIn(); }));
    ASSERT_TRUE(d.win(3000));
    visit(d, "map");  // every scene load sends what gathered
    EXPECT_EQ(countOf(events(), "level_end"), 1);
    std::vector<std::string> params;
    serverCommand([&](wbserver::Telemetry& t) { params = t.parametersOf("login"); });
    ASSERT_EQ(params.size(), 1u) << "the silent sign-in";
    EXPECT_EQ(nlohmann::json::parse(params[0])["source"], "Silent");
    serverCommand([&](wbserver::Telemetry& t) { params = t.parametersOf("level_end"); });
    ASSERT_EQ(params.size(), 1u);
    const nlohmann::json p = nlohmann::json::parse(params[0]);
    // The level is sent as a JSON number; the string "3" would not compare equal.
    EXPECT_EQ(p["level_name"], 3);
    // Compared with the stored score, not with the 3000 passed to win.
    EXPECT_EQ(p["score"], d.store().getInt(wb::keys::score(3)));
    EXPECT_EQ(p["StarsCount"], d.store().getInt(wb::keys::starsCount(3)));
    // Rules out a pass where both the event and the store merely say 0 stars.
    EXPECT_GE(p["StarsCount"].get<int>(), 1);
}

TEST_F(ServicesEndToEnd, ARemoteValueChangesThePacingOnTheNextReturnToTheMap) {
    struct Case {
        const char* what;
        bool remoteSet;
        bool interstitial;
    };
    const Case cases[] = {
        {"built-in values: open level 3 is below the threshold", false, false},
        {"a threshold of 0 and one level start set on the server", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The values are set before the device exists, since it fetches them soon after its start.
        // Both cases share one database, so the built-in case removes the keys instead of relying
        // on running first.
        serverCommand([&](wbserver::Telemetry& t) {
            if (c.remoteSet) {
                t.setRemoteValue("interstitial_after_numberof_levels", "0");
                t.setRemoteValue("interstitial_level_interval", "1");
            } else {
                t.removeRemoteValue("interstitial_after_numberof_levels");
                t.removeRemoteValue("interstitial_level_interval");
            }
        });
        TempDir dir;
        Device d(dir.path(), server_->url(), 3);
        auto services = wb::app::startServices(d.engine(), d.store(), d.session());
        d.frames(60);  // the fetch answers; an interstitial loads
        // Holds in both cases: even with 0 set on the server, the fetched value must not replace
        // the built-in 12 yet.
        EXPECT_EQ(wb::RemoteSettings::Instance().GetInterstitialAfterNumOfLevels(), 12)
            << "not active before the map";
        // The order matters: the first map visit puts the fetched values in force, the game visit
        // counts as a level start, and the second map visit decides on the ad. With threshold 0
        // and interval 1 that single start is enough; with the built-in 12, open level 3 is too
        // low.
        visit(d, "map");   // activates what was fetched
        visit(d, "game");  // one level start
        visit(d, "map");
        ASSERT_NE(houseAds(), nullptr);
        EXPECT_EQ(houseAds()->showing(), c.interstitial);
    }
}

TEST_F(ServicesEndToEnd, WithTheServerDownTheBuiltInValuesApplyAndNoEventIsKept) {
    // A value that differs from the built-in one is stored first, so reading 12 at the end shows
    // that nothing came from the server.
    serverCommand(
        [](wbserver::Telemetry& t) { t.setRemoteValue("interstitial_after_numberof_levels", "0"); });
    // Stopped before the device is created, so neither its sign-in nor its fetch can get through.
    server_->stop();
    TempDir dir;
    Device d(dir.path(), server_->url(), 3);
    auto services = wb::app::startServices(d.engine(), d.store(), d.session());
    ASSERT_TRUE(d.win(3000)) << "the level plays and is won offline";
    visit(d, "map");
    visit(d, "game");
    visit(d, "map");
    EXPECT_EQ(wb::RemoteSettings::Instance().GetInterstitialAfterNumOfLevels(), 12);
    EXPECT_FALSE(houseAds()->showing());
    // The device and its services are still alive when the server returns, so an event held back
    // would have a chance to go out in these frames.
    server_->start();
    d.frames(5);
    EXPECT_EQ(countOf(events(), "level_end"), 0) << "nothing was kept to send later";
}

}  // namespace
