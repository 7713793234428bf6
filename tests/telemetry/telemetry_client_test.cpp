// The telemetry client against the real server on a loopback port: remote values that apply on the next
// activation, analytics batches that arrive with their parameters, messages shown once, and a server that
// is down or answers garbage.
#include "game/telemetry/telemetry_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "engine/engine.h"
#include "game/online/http_client.h"
#include "game/telemetry/analytics.h"
#include "game/telemetry/analytics_batch.h"
#include "game/shared/remote_settings.h"
#include "server/server.h"
#include "server/telemetry.h"
#include "support/temp_dir.h"

namespace {

using wb::RemoteSettings;

// Runs the client against a server started in the same process on a database in a temporary
// folder. Tests prepare or read the server's data through serverCommand(), point a client at an
// address with connect(), issue requests, and call settle() before they look at any result. Remote
// values end up in the shared RemoteSettings and events come from the shared AnalyticsManager, so
// both are put back after each test. The last test swaps in a stopped server and one that answers
// with HTML.
class TelemetryClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        RemoteSettings::Instance().reset();
        config.database = (dir.path() / "server.sqlite").string();
        std::string error;
        server = wbserver::Server::start(config, &error);
        ASSERT_TRUE(server) << error;
    }
    void TearDown() override {
        // A test's batching object is local to it while the manager lives on, so the pointer must
        // not stay behind for a later test.
        wb::AnalyticsManager::Instance().setService(nullptr);
        RemoteSettings::Instance().reset();
    }
    // A client in an engine pointed at `url`.
    void connect(const std::string& url) {
        engine = std::make_unique<wb::Engine>();
        // The engine owns the module; `http` only points at it and is valid until the engine is
        // replaced or reset. The short limits keep a dead server from holding up the test.
        http = &engine->addModule<wb::online::HttpClient>(
            url, wb::online::HttpLimits{.connectSeconds = 1.0, .readSeconds = 2.0});
        client = std::make_unique<wb::TelemetryClient>(*http, "device-1");
    }
    // Waits for every request and hands the answers out.
    void settle() {
        http->settle();
        // Waiting alone is not enough: answers reach the client and its callbacks only when
        // delivered, so expectations belong after this call.
        http->deliver();
    }
    // Takes the config the server was started with, and so the same database path: what `work`
    // writes is what the server answers from.
    void serverCommand(const std::function<void(wbserver::Telemetry&)>& work) {
        std::string error;
        ASSERT_TRUE(wbserver::withTelemetry(config, &error, work)) << error;
    }

    // Members are destroyed in reverse order, so the client goes before its engine, the server
    // follows, and the folder with the database is removed last.
    wbtest::TempDir dir;
    wbserver::ServerConfig config;
    std::unique_ptr<wbserver::Server> server;
    std::unique_ptr<wb::Engine> engine;
    wb::online::HttpClient* http = nullptr;
    std::unique_ptr<wb::TelemetryClient> client;
};

TEST_F(TelemetryClientTest, RemoteValueAppliesOnTheNextActivation) {
    // The first two differ from the defaults of 3 and true, so their arrival can be seen; the
    // third is no number, and the coins must stay at 10.
    serverCommand([](wbserver::Telemetry& t) {
        t.setRemoteValue("interstitial_level_interval", "1");
        t.setRemoteValue("retry_interstitial_enabled", "no");
        t.setRemoteValue("reward_coins", "plenty");  // of the wrong kind: left out
    });
    connect(server->baseUrl());
    client->fetchRemoteConfig();
    settle();
    RemoteSettings& remote = RemoteSettings::Instance();
    EXPECT_EQ(remote.GetInterstitialLevelInterval(), 3) << "fetched, not yet activated";
    EXPECT_TRUE(remote.activateFetched());
    EXPECT_EQ(remote.GetInterstitialLevelInterval(), 1);
    EXPECT_FALSE(remote.GetRetryInterstitialEnabled());
    EXPECT_EQ(remote.RewardCoins(), 10);
}

TEST_F(TelemetryClientTest, EventsArriveWithTheirParameters) {
    connect(server->baseUrl());
    // With a batch size of 2 the first two events are sent when the second is logged, and the
    // third waits for the explicit flush, so two batches are on their way.
    wb::BatchingAnalytics batching([this](const nlohmann::json& b) { return client->sendBatch(b); },
                                   [] { return int64_t{1'800'000'000}; }, 2);
    wb::AnalyticsManager& analytics = wb::AnalyticsManager::Instance();
    analytics.setService(&batching);
    analytics.LogRetryEvent(4);
    analytics.LogGemsSinkEvent(wb::GEMS_SINK_TYPE::OUT_OF_MOVES, 12);
    analytics.LogLevelWinEvent(4, 5200, 2);
    batching.flush();
    settle();
    std::vector<wbserver::Telemetry::DayCount> counts;
    serverCommand([&](wbserver::Telemetry& t) { counts = t.eventsPerDay(); });
    ASSERT_EQ(counts.size(), 3u);
    // The counts come back in order of name, not in the order of logging, where the retry came
    // first.
    EXPECT_EQ(counts[0].name, "gems_sink");
    EXPECT_EQ(counts[1].name, "level_end");
    EXPECT_EQ(counts[2].name, "retry_level");
    EXPECT_EQ(client->droppedAnswers(), 0);
}

TEST_F(TelemetryClientTest, AMessageIsShownOnce) {
    serverCommand([](wbserver::Telemetry& t) { t.addMessage("New levels on the map!"); });
    connect(server->baseUrl());
    std::vector<std::string> shown;
    auto show = [&](const std::string& text) { shown.push_back(text); };
    client->fetchMessages(show);
    settle();
    // The same client asks again, and the message must not come a second time.
    client->fetchMessages(show);
    settle();
    EXPECT_EQ(shown, std::vector<std::string>{"New levels on the map!"});
}

TEST_F(TelemetryClientTest, ADeadOrBrokenServerChangesNothing) {
    // A server that answers garbage on every address.
    httplib::Server garbage;
    // The reply has a success status, so the client has to notice from the body that it is no
    // valid answer.
    garbage.Post(R"(/.*)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html>not here</html>", "text/html");
    });
    const int port = garbage.bind_to_any_port("127.0.0.1");
    // Listening blocks, so it needs a thread of its own. From here to the join the test uses only
    // EXPECT checks: an ASSERT would return early and destroy a thread that is still joinable,
    // which ends the program.
    std::thread serving([&] { garbage.listen_after_bind(); });
    while (!garbage.is_running()) std::this_thread::yield();

    struct Case {
        const char* what;
        std::string url;
    };
    // The stopped server still gives its address, where nothing listens any more.
    server->stop();
    const Case cases[] = {
        {"the server is down", server->baseUrl()},
        {"the server answers garbage", "http://127.0.0.1:" + std::to_string(port)},
    };
    for (const Case& c : cases) {
        RemoteSettings::Instance().reset();
        connect(c.url);
        std::vector<std::string> shown;
        client->fetchRemoteConfig();
        client->fetchMessages([&](const std::string& text) { shown.push_back(text); });
        client->sendBatch({{"events", nlohmann::json::array({{{"name", "login"}}})}});
        settle();
        // One for each of the three requests above; connect() made a new client, so the count
        // starts from zero in each case.
        EXPECT_EQ(client->droppedAnswers(), 3) << c.what;
        EXPECT_FALSE(RemoteSettings::Instance().activateFetched()) << c.what << ": nothing staged";
        EXPECT_EQ(RemoteSettings::Instance().GetInterstitialWaitTime(), 180)
            << c.what << ": built-in defaults";
        EXPECT_TRUE(shown.empty()) << c.what;
    }
    // The engine and its HTTP client go first, then the server is told to stop, which lets the
    // listening call return and the join finish.
    engine.reset();
    garbage.stop();
    serving.join();
}

}  // namespace
