// Remote-configuration answers: values arrive as text and are typed by each key's built-in default.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "game/telemetry/remote_config_entries.h"

namespace {

// Checks how the text values of a remote answer become integers and switches. The first test runs
// both parsers over the same texts, and the second passes whole JSON answers to
// readRemoteEntries(), which picks the type by the key's default and logs entries it cannot use.
TEST(RemoteEntries, TextToValues) {
    struct Case {
        const char* text;
        std::optional<int64_t> integer;
        std::optional<bool> on;
    };
    // Each text goes through both parsers, so "1" and "0" are valid as either kind. The
    // twenty-digit number exceeds the 64-bit range and gives no value rather than a clipped one.
    const Case cases[] = {
        {"180", 180, std::nullopt},
        {"+7", 7, std::nullopt},
        {"-3", -3, std::nullopt},
        {"1", 1, true},
        {"0", 0, false},
        {"", std::nullopt, std::nullopt},
        {" 5", std::nullopt, std::nullopt},
        {"5 ", std::nullopt, std::nullopt},
        {"+-5", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, std::nullopt},
        {"true", std::nullopt, true},
        {"on", std::nullopt, true},
        {"n", std::nullopt, false},
        {"True", std::nullopt, std::nullopt},  // switches are matched exactly
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wb::parseRemoteInteger(c.text), c.integer) << '"' << c.text << '"';
        EXPECT_EQ(wb::parseRemoteSwitch(c.text), c.on) << '"' << c.text << '"';
    }
}

TEST(RemoteEntries, AnswerIsTypedByDefaultsAndBadEntriesAreLeftOut) {
    wb::LogCapture log;
    auto answer = nlohmann::json::parse(R"({"entries": {
        "interstitial_wait_time": "60",
        "retry_interstitial_enabled": "false",
        "reward_coins": "lots",
        "map_rewarded_video_enabled": "7",
        "reward_moves": 8,
        "some_future_key": "1"
    }, "state": "UPDATE"})");
    auto values = wb::readRemoteEntries(answer);
    ASSERT_TRUE(values);
    // Two of six remain: "lots" is no integer, "7" is no switch, the bare 8 is not text, and the
    // last key has no default to give it a type.
    EXPECT_EQ(values->size(), 2u);
    EXPECT_EQ(std::get<int64_t>(values->at("interstitial_wait_time")), 60);
    EXPECT_EQ(std::get<bool>(values->at("retry_interstitial_enabled")), false);
    EXPECT_TRUE(log.contains("reward_coins")) << log.text();
    EXPECT_TRUE(log.contains("reward_moves")) << log.text();

    // Entries that are not an object, or an answer that is not one, give no result at all; an
    // answer without entries is valid and gives an empty set.
    EXPECT_FALSE(wb::readRemoteEntries(nlohmann::json::parse(R"({"entries": []})")));
    EXPECT_FALSE(wb::readRemoteEntries(nlohmann::json::parse(R"([1, 2])")));
    auto none = wb::readRemoteEntries(nlohmann::json::parse(R"({"state": "NO_TEMPLATE"})"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

}  // namespace
