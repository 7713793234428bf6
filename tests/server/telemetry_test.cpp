// The telemetry services: analytics batches kept and counted per day, remote values served as text,
// messages handed out once per installation, and the refusals of malformed requests.
#include "server/telemetry.h"

#include <httplib.h>

#include "server/server_support.h"

namespace wbtest {
namespace {

// Sends telemetry requests over HTTP and sets up or inspects the stored data directly. send()
// plays the game's part; command() opens the telemetry store through the same configuration while
// the server runs. The two sides meet in the store, so what one writes must show in the other
// without a restart.
class TelemetryTest : public ServerTest {
protected:
    // Takes the body as raw text so that a test can send broken JSON or another content type.
    Reply send(const std::string& path, const std::string& body,
               const std::string& type = "application/json") {
        httplib::Client client("127.0.0.1", server_->port());
        client.set_read_timeout(30, 0);
        return wbtest::replyOf(client.Post(path.c_str(), body, type.c_str()));
    }
    Reply send(const std::string& path, const nlohmann::json& body) { return send(path, body.dump()); }
    // Results leave through what the work captures. A failed ASSERT ends just this function, so
    // callers still check what they received.
    void command(const std::function<void(wbserver::Telemetry&)>& work) {
        std::string error;
        ASSERT_TRUE(wbserver::withTelemetry(config_, &error, work)) << error;
    }
    static constexpr const char* kFetch = "/v1/projects/wumbleton/namespaces/firebase:fetch";
};

TEST_P(TelemetryTest, BatchesAreKeptAndCountedPerDay) {
    // day1 is 2027-01-15 at 08:00 UTC, and day2 is exactly 24 hours later.
    const int64_t day1 = 1'800'000'000, day2 = day1 + 86'400;
    auto reply =
        send("/analytics/batch",
             {{"app_instance_id", "device-1"},
              {"events",
               {{{"name", "retry_level"}, {"time", day1}, {"params", {{"level_number", "4"}}}},
                {{"name", "level_end"}, {"time", day1}, {"params", {{"level_name", 4}, {"score", 5200}}}},
                {{"name", "retry_level"}, {"time", day2}, {"params", {{"level_number", "5"}}}}}},
              {"properties", {{"gems", "12"}}}});
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    EXPECT_EQ(reply.body["accepted"], 3);
    std::vector<wbserver::Telemetry::DayCount> counts;
    command([&](wbserver::Telemetry& t) { counts = t.eventsPerDay(); });
    // Counts are kept per day and name: the two retry_level events fall on different days and so
    // make two rows, with level_end as the third.
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[0].day, "2027-01-15");
    // Rows are ordered by day and then by name, so level_end comes before retry_level although it
    // was sent after it.
    EXPECT_EQ(counts[0].name, "level_end");
    EXPECT_EQ(counts[1].name, "retry_level");
    EXPECT_EQ(counts[1].count, 1);
    EXPECT_EQ(counts[2].day, "2027-01-16");
}

TEST_P(TelemetryTest, MalformedRequestsAreRefusedAndKeepNothing) {
    // An ordinary event, used where the fault lies elsewhere in the request.
    const nlohmann::json good = {{"name", "login"}, {"params", {{"source", "Silent"}}}};
    struct Case {
        const char* what;
        std::string body;
        std::string type;
    };
    // The broken parts range from the envelope down to a single parameter. The last text has 101
    // bytes, one over the limit.
    const Case cases[] = {
        {"wrong content type", nlohmann::json{{"app_instance_id", "d"}, {"events", {good}}}.dump(),
         "text/plain"},
        {"not JSON", "{\"events\": [", "application/json"},
        {"no installation id", nlohmann::json{{"events", {good}}}.dump(), "application/json"},
        {"an installation id with a quote",
         nlohmann::json{{"app_instance_id", "a'b"}, {"events", {good}}}.dump(), "application/json"},
        {"events not a list", nlohmann::json{{"app_instance_id", "d"}, {"events", "x"}}.dump(),
         "application/json"},
        {"a malformed event name",
         nlohmann::json{{"app_instance_id", "d"}, {"events", {{{"name", "1; DROP TABLE x"}}}}}.dump(),
         "application/json"},
        {"a parameter that is an object",
         nlohmann::json{{"app_instance_id", "d"},
                        {"events", {{{"name", "login"}, {"params", {{"source", {{"a", 1}}}}}}}}}
             .dump(),
         "application/json"},
        {"a parameter text over 100 bytes",
         nlohmann::json{{"app_instance_id", "d"},
                        {"events", {{{"name", "login"}, {"params", {{"source", std::string(101, 'x')}}}}}}}
             .dump(),
         "application/json"},
    };
    for (const Case& c : cases) {
        auto reply = send("/analytics/batch", c.body, c.type);
        EXPECT_EQ(reply.status, 400) << c.what << ": " << reply.body.dump();
    }
    std::vector<wbserver::Telemetry::DayCount> counts;
    // Read once after all the cases, so an event kept from any of them would show up here.
    command([&](wbserver::Telemetry& t) { counts = t.eventsPerDay(); });
    EXPECT_TRUE(counts.empty()) << "a refused batch keeps none of its events";
}

TEST_P(TelemetryTest, RemoteValuesAreServedAsText) {
    // Asked before any value is set: the answer is still a 200, with a state of its own and no
    // entries.
    auto none = send(kFetch, nlohmann::json{{"app_instance_id", "device-1"}});
    ASSERT_EQ(none.status, 200);
    EXPECT_EQ(none.body["state"], "NO_TEMPLATE");
    EXPECT_TRUE(none.body["entries"].empty());

    command([](wbserver::Telemetry& t) {
        t.setRemoteValue("interstitial_level_interval", "1");
        t.setRemoteValue("retry_interstitial_enabled", "false");
        t.setRemoteValue("interstitial_level_interval", "2");  // a later value replaces the earlier
    });
    auto some = send(kFetch, nlohmann::json{{"app_instance_id", "device-1"}});
    ASSERT_EQ(some.status, 200);
    EXPECT_EQ(some.body["state"], "UPDATE");
    // Compares the whole object, so a leftover or extra entry would fail too. The number and the
    // flag both arrive as strings.
    EXPECT_EQ(some.body["entries"], (nlohmann::json{{"interstitial_level_interval", "2"},
                                                    {"retry_interstitial_enabled", "false"}}));
    bool removed = false;
    command([&](wbserver::Telemetry& t) { removed = t.removeRemoteValue("retry_interstitial_enabled"); });
    EXPECT_TRUE(removed);
    // One of the two values is left. Another installation asks this time, since the values belong
    // to no single device.
    EXPECT_EQ(send(kFetch, nlohmann::json{{"app_instance_id", "d"}}).body["entries"].size(), 1u);
}

TEST_P(TelemetryTest, AMessageIsHandedOutOncePerInstallation) {
    command([](wbserver::Telemetry& t) {
        t.addMessage("New levels on the map!");
        t.addMessage("Double gems this weekend");
    });
    // This request also marks both messages as delivered to device-1, so the same request right
    // after it must come back empty. They arrive in the order in which they were added.
    auto first = send("/messaging/pending", nlohmann::json{{"app_instance_id", "device-1"}});
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(first.body["messages"].size(), 2u);
    EXPECT_EQ(first.body["messages"][0]["text"], "New levels on the map!");
    EXPECT_TRUE(
        send("/messaging/pending", nlohmann::json{{"app_instance_id", "device-1"}}).body["messages"].empty());
    // Delivery is remembered per installation, so device-2 still gets both messages after device-1
    // has had them.
    EXPECT_EQ(
        send("/messaging/pending", nlohmann::json{{"app_instance_id", "device-2"}}).body["messages"].size(),
        2u)
        << "another installation still gets them";
}

WB_ON_EVERY_STORE(TelemetryTest);

}  // namespace
}  // namespace wbtest
