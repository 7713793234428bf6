// Analytics: the event vocabulary, dropping while no service is attached, and batches.
#include "game/telemetry/analytics.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/telemetry/analytics_batch.h"

namespace {

using wb::AnalyticsManager;
using wb::AnalyticsParameters;

// Logs through the shared AnalyticsManager into a service that keeps copies, then compares what
// arrived. The fixture attaches a RecordingService before each of its tests and detaches it
// afterwards. The last test does without the fixture: it attaches a BatchingAnalytics whose sender
// is a lambda, so batch size, flushing and a failed send can be seen. As the manager is one
// instance for the whole program, each test has to leave it with no service.
struct Recorded {
    std::string name;
    AnalyticsParameters params;
};

class RecordingService : public wb::AnalyticsService {
public:
    void logEvent(std::string_view name, const AnalyticsParameters& params) override {
        events.push_back({std::string(name), params});
    }
    void setUserProperty(std::string_view key, std::string_view value) override {
        properties.emplace_back(std::string(key), std::string(value));
    }
    std::vector<Recorded> events;
    std::vector<std::pair<std::string, std::string>> properties;
};

class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override { manager.setService(&service); }
    // The manager outlives the fixture while `service` dies with it, so the pointer must be taken
    // back before the next test logs anything.
    void TearDown() override { manager.setService(nullptr); }
    AnalyticsManager& manager = AnalyticsManager::Instance();
    RecordingService service;
};

TEST_F(AnalyticsTest, EventsAndParameters) {
    using wb::GEMS_SINK_TYPE;
    using wb::GEMS_SOURCE_TYPE;
    using wb::Powerups;
    struct Case {
        std::function<void()> call;
        std::string name;
        AnalyticsParameters params;
    };
    // Parameters compare by type as well as by value: the retry's level number is the text "7",
    // while the level end and the banner carry int64_t numbers, and `true` arrives as 1. The
    // values 9, 0 and 4 have no name of their own and show the fallback text, which is matched
    // letter for letter.
    const Case cases[] = {
        {[&] { manager.LogLoginEvent("Silent"); }, "login", {{"source", "Silent"}}},
        {[&] { manager.LogRetryEvent(7); }, "retry_level", {{"level_number", "7"}}},
        {[&] { manager.LogRatingEvent(3); }, "rating", {{"user_action", "rate"}}},
        {[&] { manager.LogRatingEvent(9); }, "rating", {{"user_action", "unkown"}}},
        {[&] { manager.LogGemsSourceEvent(GEMS_SOURCE_TYPE::REWARDED_ADS, 10); },
         "gems_source",
         {{"source", "rewarded_ads"}, {"value", "10"}}},
        {[&] { manager.LogGemsSinkEvent(GEMS_SINK_TYPE::BOOST, 30); },
         "gems_sink",
         {{"source", "boost"}, {"value", "30"}}},
        {[&] { manager.LogGemsSinkEvent(static_cast<GEMS_SINK_TYPE>(0), 1); },
         "gems_sink",
         {{"source", "unkown"}, {"value", "1"}}},
        {[&] { manager.LogGemsSinkEvent(static_cast<GEMS_SINK_TYPE>(4), 1); },
         "gems_sink",
         {{"source", "unkown"}, {"value", "1"}}},
        {[&] { manager.LogRewardedAdBtnClick(0); }, "rewarded_ad", {{"source", "unkown"}}},
        {[&] { manager.LogRewardedAdBtnClick(3); }, "rewarded_ad", {{"source", "moves"}}},
        {[&] { manager.LogPowerUpBtnClick(Powerups::WATER); }, "power_up", {{"source", "water"}}},
        {[&] { manager.LogPowerUpRefill(Powerups::TRIPLE); }, "power_up_refill", {{"source", "triple"}}},
        {[&] { manager.LogLevelWinEvent(4, 5200, 2); },
         "level_end",
         {{"level_name", int64_t{4}}, {"score", int64_t{5200}}, {"StarsCount", int64_t{2}}}},
        {[&] { manager.LogPreFailedBanner(4, 12, true); },
         "PreFailedBanner",
         {{"level_name", int64_t{4}}, {"coinsOwned", int64_t{12}}, {"rewardedAdAvilable", int64_t{1}}}},
    };
    for (const Case& c : cases) {
        // Emptied per case, so the size check below proves that one call logs exactly one event.
        service.events.clear();
        c.call();
        ASSERT_EQ(service.events.size(), 1u) << c.name;
        EXPECT_EQ(service.events[0].name, c.name);
        EXPECT_EQ(service.events[0].params, c.params) << c.name;
    }
}

TEST_F(AnalyticsTest, NothingIsKeptWhileNoServiceIsAttached) {
    manager.setService(nullptr);
    manager.LogRetryEvent(3);
    manager.setUserProperty("gems", 5);
    manager.setService(&service);
    manager.LogRetryEvent(4);
    ASSERT_EQ(service.events.size(), 1u) << "the retry before was not kept for later";
    // Wrapped in the variant so that the stored alternative is compared too: the level number must
    // be text, not an integer.
    EXPECT_EQ(service.events[0].params[0].value, (std::variant<std::string, int64_t>{"4"}));
    EXPECT_TRUE(service.properties.empty());
}

TEST(BatchingAnalytics, BatchesFlushesAndDropsFailedBatches) {
    std::vector<nlohmann::json> sent;
    bool up = true;
    // The sender reports failure while `up` is false, the clock stands still, and the 3 is the
    // number of events that sends a batch by itself.
    wb::BatchingAnalytics batching(
        [&](const nlohmann::json& batch) {
            if (!up) return false;
            sent.push_back(batch);
            return true;
        },
        [] { return int64_t{1'800'000'000}; }, 3);
    AnalyticsManager& manager = AnalyticsManager::Instance();
    manager.setService(&batching);

    manager.LogRetryEvent(1);
    manager.LogRetryEvent(2);
    EXPECT_TRUE(sent.empty()) << "two events wait for the third";
    // A property is not counted as an event: two are waiting here, and only the next retry makes
    // three. It travels with that batch, turned into the text "12".
    manager.setUserProperty("gems", 12);
    manager.LogRetryEvent(3);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["events"].size(), 3u);
    EXPECT_EQ(sent[0]["events"][2]["params"]["level_number"], "3");
    EXPECT_EQ(sent[0]["events"][0]["time"], 1'800'000'000);
    EXPECT_EQ(sent[0]["properties"]["gems"], "12");

    up = false;
    // One event stays below the batch size of three, so the sender is first tried by the explicit
    // flush.
    manager.LogLoginEvent("Silent");
    EXPECT_FALSE(batching.flush()) << "the server is down";
    EXPECT_EQ(batching.pending(), 0u) << "a failed batch is dropped, not kept";
    up = true;
    EXPECT_TRUE(batching.flush());
    EXPECT_EQ(sent.size(), 1u) << "nothing left to send";
    // `batching` is a local object, so it has to be detached before it goes out of scope.
    manager.setService(nullptr);
}

}  // namespace
