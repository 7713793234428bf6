// Cloud progress: stars, best scores and the reached level keep the larger of the device and the cloud on
// both sides (a pull raises the device, a push sends what the cloud lacks); gems follow the higher
// balance; a number from the server outside its range is ignored; nothing is sent while signed out.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "engine/log.h"
#include "fake_backend_support.h"
#include "game/online/network_currency_manager.h"
#include "game/online/network_data_manager.h"
#include "game/online/online_hooks.h"
#include "game/progress/profile_keys.h"

namespace {

using wb::online::NetworkCurrencyManager;
using wb::online::NetworkDataManager;
using wb::online::NetworkManager;
using wb::str;

nlohmann::json userData(std::vector<std::pair<std::string, std::string>> values) {
    nlohmann::json data = nlohmann::json::object();
    for (auto& [k, v] : values) data[k] = {{"Value", v}, {"Permission", "Private"}};
    return {{"Data", data}, {"DataVersion", 1}};
}

// The statistics each UpdatePlayerStatistics call sent, as "name=value".
std::vector<std::string> statisticUpdates(wbtest::FakeBackend& b) {
    std::vector<std::string> out;
    for (auto& c : b.callsOf("UpdatePlayerStatistics")) {
        for (auto& s : c.body["Statistics"]) {
            out.push_back(s["StatisticName"].get<std::string>() + "=" + std::to_string(s["Value"].get<int>()));
        }
    }
    return out;
}

std::vector<std::string> starUpdates(wbtest::FakeBackend& b) {
    std::vector<std::string> out;
    for (auto& c : b.callsOf("UpdateUserData")) {
        for (auto it = c.body["Data"].begin(); it != c.body["Data"].end(); ++it) {
            out.push_back(it.key() + "=" + it.value().get<std::string>());
        }
    }
    return out;
}

class CloudProgress : public wbtest::OnlineUnitTest {};

TEST_F(CloudProgress, AtLoginTheDevicePushesWhenAheadAndPullsOtherwise) {
    struct Case {
        const char* what;
        int localLevel;
        int cloudLevel;
        std::vector<std::string> statisticsSent;
        int localStarsOfLevel2;  // after the login
    };
    const Case cases[] = {
        // Ahead: "Level" becomes 12, the scores above the record (1) go up; nothing is pulled.
        {"the device is ahead", 12, 8, {"Level=12", "Level_2=900", "Level_5=40"}, 3},
        // Behind: stars and scores are merged (the device's 3 stars are kept and sent up, and the scores the
        // cloud lacks); "Level" stays.
        {"the cloud is ahead", 5, 9, {"Level_2=900", "Level_5=40"}, 3},
        // A cloud level of 0 is replaced by 1, then the stars are merged.
        {"the cloud level is 0", 1, 0, {"Level=1"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkManager::resetStatics();
        store_->deleteAll();
        store_->setInt(wb::keys::OpenLevel, c.localLevel);
        store_->setInt(wb::keys::score(2), 900);
        store_->setInt(wb::keys::score(5), 40);
        store_->setInt(wb::keys::starsCount(2), 3);
        store_->setInt(wb::keys::Gems, 0);
        backend_.setStatistic("Level", c.cloudLevel);
        backend_.answer("GetUserData", userData({{"StarsLevel_2", "1"}, {"StarsLevel_4", "2"}, {"Other", "x"}}));
        auto& hub = signedInHub();
        backend_.clearCalls();
        NetworkManager::OnLoginEvent.raise();
        settle();
        EXPECT_EQ(statisticUpdates(backend_), c.statisticsSent);
        EXPECT_EQ(store_->getInt(wb::keys::starsCount(2), 0), c.localStarsOfLevel2);
        wb::destroy(hub.object());
        engine_->frame(1.f / 60.f);
    }
}

// A won level sends what beats what the cloud holds; when that is not known yet (its read failed or has
// not come) it is read first, so a better result of another device is not written over.
TEST_F(CloudProgress, AWonLevelSendsWhatBeatsTheCloud) {
    struct Case {
        const char* what;
        std::optional<int> cloudScore;  // "Level_7" in the cloud
        bool cloudKnown;                // read when the level was entered
        int score;
        std::vector<std::string> statisticsSent;
        int cloudAfter;
    };
    const Case cases[] = {
        {"a score above the cloud's", 3000, true, 5000, {"Level_7=5000", "Level=8"}, 5000},
        {"a score equal to the cloud's", 3000, true, 3000, {"Level=8"}, 3000},
        {"a score below the cloud's", 3000, true, 2000, {"Level=8"}, 3000},
        {"the cloud unknown, holding more", 6000, false, 5000, {"Level=8"}, 6000},
        {"the cloud unknown, holding less", 3000, false, 5000, {"Level=8", "Level_7=5000"}, 5000},
        {"the cloud unknown and empty", std::nullopt, false, 5000, {"Level=8", "Level_7=5000"}, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkManager::resetStatics();
        wbtest::FakeBackend& backend = backend_;
        backend.reset();
        backend.keepWrites();
        if (c.cloudScore) backend.setStatistic("Level_7", *c.cloudScore);
        backend.setUserData("StarsLevel_7", "1");
        auto& hub = signedInHub();
        store_->deleteAll();
        store_->setInt(wb::keys::OpenLevel, 7);
        if (c.cloudKnown) {
            wb::GameEvent::OnEnterGame.raise();
            settle();
        }
        NetworkDataManager::LatestReachedLevel = 7;
        // The win sequence has stored the result before it calls the front.
        store_->setInt(wb::keys::starsCount(7), 2);
        store_->setInt(wb::keys::score(7), std::max(c.score, store_->getInt(wb::keys::score(7), 0)));
        backend.clearCalls();
        NetworkDataManager& data = *NetworkManager::dataManager;
        data.SetPlayerScore(7, c.score);
        data.SetPlayerLevel(8);
        data.SetStars();
        settle();
        EXPECT_EQ(statisticUpdates(backend), c.statisticsSent);
        EXPECT_EQ(starUpdates(backend), (std::vector<std::string>{"StarsLevel_7=2"}));
        EXPECT_EQ(backend.statistic("Level_7"), c.cloudAfter);
        EXPECT_EQ(store_->getInt(wb::keys::score(7), 0), std::max(c.score, c.cloudAfter));
        EXPECT_EQ(NetworkDataManager::LatestReachedLevel, 8);
        wb::destroy(hub.object());
        engine_->frame(1.f / 60.f);
    }
}

TEST_F(CloudProgress, EnteringALevelMergesItsCloudBestScore) {
    struct Case {
        const char* what;
        int local;
        int cloud;
        int localAfter;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"the cloud is higher", 800, 1200, 1200, {}},
        {"the device is higher", 5000, 1200, 5000, {"Level_4=5000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkManager::resetStatics();
        auto& hub = signedInHub();
        store_->setInt(wb::keys::OpenLevel, 4);
        store_->setInt(wb::keys::score(4), c.local);
        backend_.setStatistic("Level_4", c.cloud);
        backend_.clearCalls();
        wb::GameEvent::OnEnterGame.raise();
        settle();
        auto asked = backend_.callsOf("GetPlayerStatistics");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].body["StatisticNames"], nlohmann::json::array({"Level_4"}));
        EXPECT_EQ(store_->getInt(wb::keys::score(4), 0), c.localAfter);
        EXPECT_EQ(statisticUpdates(backend_), c.sent);
        EXPECT_EQ(NetworkDataManager::LevelScoreCurrentRecord, c.localAfter);
        wb::destroy(hub.object());
        engine_->frame(1.f / 60.f);
    }
}

// Gems: the higher balance wins at login; a later push sends only what the cloud lacks (the balance of
// every answer is remembered, so pushing twice does not add the same gems twice).
TEST_F(CloudProgress, GemsFollowTheHigherBalance) {
    struct Case {
        const char* what;
        int cloud;
        int local;
        std::vector<int> added;  // Amount of each AddUserVirtualCurrency after the read
        int localAfter;
    };
    const Case cases[] = {
        {"the device has more", 30, 50, {20}, 50},
        {"the cloud has more", 80, 50, {}, 80},
        {"both the same", 50, 50, {}, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkManager::resetStatics();
        store_->setInt(wb::keys::Gems, c.local);
        auto& hub = signedInHub();
        backend_.setBalance(c.cloud);
        backend_.clearCalls();
        NetworkManager::currencyManager->GetBalance();
        settle();
        EXPECT_EQ(backend_.balance(), std::max(c.cloud, c.local));
        std::vector<int> added;
        auto adds = backend_.callsOf("AddUserVirtualCurrency");
        for (std::size_t i = 1; i < adds.size(); ++i) added.push_back(adds[i].body["Amount"].get<int>());
        EXPECT_EQ(adds.at(0).body["Amount"], 0) << "the balance is read with an add of 0";
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(store_->getInt(wb::keys::Gems, 0), c.localAfter);
        // A second push in the same run sends nothing more.
        backend_.clearCalls();
        NetworkManager::currencyManager->SetBalance(store_->getInt(wb::keys::Gems, 0));
        settle();
        EXPECT_TRUE(backend_.calls().empty());
        wb::destroy(hub.object());
        engine_->frame(1.f / 60.f);
    }
}

// One table for the four things the device and the cloud both hold. Each row puts a value on the device
// and in the cloud (or none), lets the game pull (the login, entering the level, the balance read), then
// push (the sync of the map), and reads both sides after each: the larger valid value ends on both sides,
// a cloud value out of range (negative, 2^31-1) changes nothing on the device and is not taken as the
// cloud's (a best is then sent over it; the reached level, which only grows, is left).
TEST_F(CloudProgress, MergingKeepsTheLargerOnBothSidesAndIgnoresValuesOutOfRange) {
    constexpr int kLevels = 30;
    constexpr int kHuge = 2147483647;
    wb::online::onlineHooks().levelCount = [] { return kLevels; };
    using Value = std::optional<int>;
    struct Quantity {
        const char* name;
        std::function<void(Value)> setDevice, setCloud;
        std::function<void()> pull, push;
        std::function<Value()> device, cloud;
    };
    auto intKey = [this](std::string_view key) -> Value {
        if (!store_->hasKey(key)) return std::nullopt;
        return store_->getInt(key, 0);
    };
    auto setKey = [this](std::string_view key, Value v) {
        if (v) store_->setInt(key, *v);
    };
    auto sync = [] { NetworkManager::dataManager->SyncAllData(); };
    const Quantity quantities[] = {
        {"stars of level 7",
         [&](Value v) { setKey(wb::keys::starsCount(7), v); },
         [&](Value v) {
             if (v) backend_.setUserData("StarsLevel_7", std::to_string(*v));
         },
         [] { NetworkManager::OnLoginEvent.raise(); }, sync,
         [&] { return intKey(wb::keys::starsCount(7)); },
         [&]() -> Value {
             auto text = backend_.userData("StarsLevel_7");
             if (!text) return std::nullopt;
             return std::stoi(*text);
         }},
        {"best score of level 7",
         [&](Value v) { setKey(wb::keys::score(7), v); },
         [&](Value v) {
             if (v) backend_.setStatistic("Level_7", *v);
         },
         [] { wb::GameEvent::OnEnterGame.raise(); }, sync,
         [&] { return intKey(wb::keys::score(7)); },
         [&] { return backend_.statistic("Level_7"); }},
        {"reached level",
         [&](Value v) { setKey(wb::keys::OpenLevel, v); },
         [&](Value v) {
             if (v) backend_.setStatistic("Level", *v);
         },
         [] { NetworkManager::OnLoginEvent.raise(); }, sync,
         [&] { return intKey(wb::keys::OpenLevel); },
         [&] { return backend_.statistic("Level"); }},
        {"gems",
         [&](Value v) { setKey(wb::keys::Gems, v); },
         [&](Value v) { backend_.setBalance(v.value_or(0)); },
         [] { NetworkManager::currencyManager->GetBalance(); }, sync,
         [&] { return intKey(wb::keys::Gems); },
         [&]() -> Value { return backend_.balance(); }},
    };
    struct Case {
        const char* what;
        Value device, cloud;
        Value deviceAfterPull, cloudAfterPull, deviceAfterPush, cloudAfterPush;
    };
    // Per quantity, the same shapes: above, below, equal, absent on either side, out of range.
    const std::map<std::string, std::vector<Case>> table = {
        {"stars of level 7",
         {
             {"device above", 3, 1, 3, 3, 3, 3},
             {"device below", 1, 3, 3, 3, 3, 3},
             {"equal", 2, 2, 2, 2, 2, 2},
             {"device absent", {}, 2, 2, 2, 2, 2},
             {"cloud absent", 2, {}, 2, 2, 2, 2},
             {"cloud negative", 2, -5, 2, 2, 2, 2},
             {"cloud 2^31-1", 2, kHuge, 2, 2, 2, 2},
         }},
        {"best score of level 7",
         {
             {"device above", 900, 500, 900, 900, 900, 900},
             {"device below", 500, 900, 900, 900, 900, 900},
             {"equal", 700, 700, 700, 700, 700, 700},
             {"device absent", {}, 800, 800, 800, 800, 800},
             {"cloud absent", 800, {}, 800, {}, 800, 800},
             {"cloud negative", 800, -5, 800, -5, 800, 800},
             {"cloud 2^31-1", 800, kHuge, 800, kHuge, 800, 800},
         }},
        {"reached level",
         {
             {"device above", 12, 8, 12, 12, 12, 12},
             {"device below", 5, 9, 5, 9, 5, 9},
             {"equal", 6, 6, 6, 6, 6, 6},
             {"device absent", {}, 9, {}, 9, {}, 9},
             {"cloud absent", 6, {}, 6, {}, 6, 6},
             {"cloud negative", 6, -5, 6, 6, 6, 6},
             {"cloud 2^31-1", 6, kHuge, 6, kHuge, 6, kHuge},
             {"cloud above the last level", 6, kLevels + 1, 6, kLevels + 1, 6, kLevels + 1},
         }},
        {"gems",
         {
             {"device above", 50, 30, 50, 50, 50, 50},
             {"device below", 50, 80, 80, 80, 80, 80},
             {"equal", 50, 50, 50, 50, 50, 50},
             {"device absent", {}, 40, 40, 40, 40, 40},
             {"cloud empty", 50, {}, 50, 50, 50, 50},
             {"cloud negative", 50, -5, 50, -5, 50, -5},
             {"cloud 2^31-1", 50, kHuge, 50, kHuge, 50, kHuge},
         }},
    };
    for (const Quantity& q : quantities) {
        for (const Case& c : table.at(q.name)) {
            SCOPED_TRACE(std::string(q.name) + ": " + c.what);
            NetworkManager::resetStatics();
            wb::online::onlineHooks().levelCount = [] { return kLevels; };
            backend_.reset();
            backend_.keepWrites();
            store_->deleteAll();
            wb::InitScript::Gems = 0;
            // The level being played is 7 and the cloud knows the player up to level 10, unless the row
            // is about the reached level.
            if (std::string(q.name) != "reached level") {
                store_->setInt(wb::keys::OpenLevel, 7);
                backend_.setStatistic("Level", 10);
            }
            q.setDevice(c.device);
            q.setCloud(c.cloud);
            auto& hub = signedInHub();
            wb::LogCapture log;
            q.pull();
            settle();
            EXPECT_EQ(q.device(), c.deviceAfterPull) << "device after the pull";
            EXPECT_EQ(q.cloud(), c.cloudAfterPull) << "cloud after the pull";
            q.push();
            settle();
            EXPECT_EQ(q.device(), c.deviceAfterPush) << "device after the push";
            EXPECT_EQ(q.cloud(), c.cloudAfterPush) << "cloud after the push";
            // A value out of range is named in the log once, however often it is read.
            for (int bad : {-5, kHuge, kLevels + 1}) {
                if (c.cloud != bad) continue;
                const std::string said = str(" = ", bad, " is out of range");
                const std::string& text = log.text();
                const auto first = text.find(said);
                EXPECT_NE(first, std::string::npos);
                EXPECT_EQ(text.find(said, first + 1), std::string::npos) << text;
            }
            wb::destroy(hub.object());
            engine_->frame(1.f / 60.f);
        }
    }
}

// A lying "Level" of 2^31-1 asks for the scores of the levels that exist, in blocks the server answers,
// and the device takes only what is in range.
TEST_F(CloudProgress, AHugeCloudLevelAsksOnlyForTheLevelsThatExist) {
    wb::online::onlineHooks().levelCount = [] { return 250; };
    signedInHub();
    backend_.keepWrites();
    backend_.setStatistic("Level", 2147483647);
    backend_.setStatistic("Level_1", 100);
    backend_.setStatistic("Level_150", 1500);
    backend_.setStatistic("Level_250", -3);
    NetworkManager::THIS->FetchAllData();
    settle();
    auto asked = backend_.callsOf("GetPlayerStatistics");
    ASSERT_EQ(asked.size(), 4u) << "the level, then 250 scores in blocks of at most 100";
    std::size_t names = 0;
    for (std::size_t i = 1; i < asked.size(); ++i) {
        EXPECT_LE(asked[i].body["StatisticNames"].size(), 100u);
        names += asked[i].body["StatisticNames"].size();
    }
    EXPECT_EQ(names, 250u);
    EXPECT_EQ(store_->getInt(wb::keys::score(1), 0), 100);
    EXPECT_EQ(store_->getInt(wb::keys::score(150), 0), 1500);
    EXPECT_FALSE(store_->hasKey(wb::keys::score(250)));
    EXPECT_EQ(NetworkDataManager::LatestReachedLevel, 250);
}

TEST_F(CloudProgress, TheFullDownloadWritesStarsAndScoresOfTheCloudLevels) {
    signedInHub();
    backend_.setStatistic("Level", 3);
    backend_.setStatistic("Level_1", 100);
    backend_.setStatistic("Level_3", 300);
    backend_.setStatistic("Level_4", 400);
    backend_.answer("GetUserData", userData({{"StarsLevel_1", "3"}, {"StarsLevel_2", "two"}, {"StarsLevel_3", "1"}}));
    store_->setInt(wb::keys::score(1), 5);
    NetworkManager::THIS->FetchAllData();
    settle();
    EXPECT_EQ(store_->getInt(wb::keys::score(1), 0), 100);
    EXPECT_EQ(store_->getInt(wb::keys::score(3), 0), 300);
    EXPECT_FALSE(store_->hasKey(wb::keys::score(4))) << "only the levels up to the cloud's level";
    EXPECT_EQ(store_->getInt(wb::keys::starsCount(1), 0), 3);
    EXPECT_FALSE(store_->hasKey(wb::keys::starsCount(2))) << "a value that is not a whole number is left alone";
    EXPECT_EQ(store_->getInt(wb::keys::starsCount(3), 0), 1);
    auto asked = backend_.callsOf("GetPlayerStatistics");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].body["StatisticNames"], nlohmann::json::array({"Level_1", "Level_2", "Level_3"}));
}

TEST_F(CloudProgress, NothingIsSentWhileSignedOut) {
    auto& hub = signedInHub();
    hub.isLoggedIn = false;
    backend_.clearCalls();
    NetworkDataManager& data = *NetworkManager::dataManager;
    data.SetPlayerScore(3, 99999);
    data.SetPlayerLevel(50);
    data.SetStars();
    data.SyncAllData(10);
    data.GetPlayerLevel();
    NetworkManager::currencyManager->IncBalance(5);
    NetworkManager::currencyManager->GetBalance();
    settle();
    EXPECT_TRUE(backend_.calls().empty());
    // A level of 0 asks for no scores at all.
    hub.isLoggedIn = true;
    data.dataManager->FetchAllPlayerScore(0, [](const auto&) {});
    settle();
    EXPECT_TRUE(backend_.calls().empty());
}

}  // namespace
