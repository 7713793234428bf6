// Remote settings: built-in defaults, test overrides, and fetched values that apply only once activated.
#include "game/shared/remote_settings.h"

#include <gtest/gtest.h>

#include "engine/log.h"

namespace {

using namespace wb::RemoteConfigConstants;
using wb::RemoteSettings;

class RemoteSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { RemoteSettings::Instance().reset(); }
    void TearDown() override { RemoteSettings::Instance().reset(); }
    RemoteSettings& rs = RemoteSettings::Instance();
};

TEST_F(RemoteSettingsTest, BuiltInDefaults) {
    EXPECT_EQ(rs.GetInterstitialWaitTime(), 180);
    EXPECT_EQ(rs.GetInterstitialAfterNumOfLevels(), 12);
    EXPECT_EQ(rs.GetInterstitialLevelInterval(), 3);
    EXPECT_EQ(rs.GetNumberOfTimesOutOfMovesPerLevel(), 1);
    EXPECT_EQ(rs.RewardLifes(), 1);
    EXPECT_EQ(rs.RewardCoins(), 10);
    EXPECT_EQ(rs.RewardMoves(), 5);
    EXPECT_TRUE(rs.GetRetryInterstitialEnabled());
    EXPECT_TRUE(rs.GetMapRewardedVideoEnabled());

    // The same values by key, and the order in which they are handed to the remote service.
    EXPECT_EQ(rs.getInt("number_of_times_out_of_moves_per_level"), 1);
    EXPECT_EQ(rs.getInt("reward_moves"), 5);
    const char* order[] = {"interstitial_wait_time",
                           "interstitial_after_numberof_levels",
                           "interstitial_level_interval",
                           "reward_lifes",
                           "reward_coins",
                           "reward_moves",
                           "retry_interstitial_enabled",
                           "map_rewarded_video_enabled",
                           "number_of_times_out_of_moves_per_level"};
    ASSERT_EQ(RemoteSettings::defaults().size(), std::size(order));
    for (std::size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(RemoteSettings::defaults()[i].key, order[i]);
}

TEST_F(RemoteSettingsTest, UnknownKeysAndWrongTypesFallBack) {
    EXPECT_FALSE(rs.get("no_such_key").has_value());
    EXPECT_EQ(rs.getInt("no_such_key", 42), 42);
    EXPECT_EQ(rs.getInt(MAP_REWARDED_VIDEO_ENABLED, -1), -1) << "a switch is not an integer";
    EXPECT_FALSE(rs.getBool(rewardMovesKey, false));
}

TEST_F(RemoteSettingsTest, OverridesWinUntilCleared) {
    rs.setOverride(numberOfTimesOutOfMovesPerLevelKey, int64_t{0});
    rs.setOverride(rewardMovesKey, int64_t{26});
    rs.setOverride(RETRY_INTERSTITIAL_ENABLED, false);
    EXPECT_EQ(rs.GetNumberOfTimesOutOfMovesPerLevel(), 0);
    EXPECT_EQ(rs.RewardMoves(), 26);
    EXPECT_FALSE(rs.GetRetryInterstitialEnabled());

    rs.stageFetched({{"reward_moves", int64_t{8}}});
    rs.activateFetched();
    EXPECT_EQ(rs.RewardMoves(), 26) << "an override wins over fetched values";

    rs.clearOverride(rewardMovesKey);
    EXPECT_EQ(rs.RewardMoves(), 8);
    rs.clearOverrides();
    EXPECT_EQ(rs.GetNumberOfTimesOutOfMovesPerLevel(), 1);
    EXPECT_TRUE(rs.GetRetryInterstitialEnabled());
}

TEST_F(RemoteSettingsTest, FetchedValuesApplyOnlyWhenActivated) {
    EXPECT_FALSE(rs.activateFetched()) << "nothing fetched yet";
    rs.stageFetched({{"reward_coins", int64_t{25}}, {"map_rewarded_video_enabled", false}});
    EXPECT_EQ(rs.RewardCoins(), 10);
    EXPECT_TRUE(rs.activateFetched());
    EXPECT_EQ(rs.RewardCoins(), 25);
    EXPECT_FALSE(rs.GetMapRewardedVideoEnabled());

    // A later fetch replaces what was staged before; activated values stay until replaced.
    rs.stageFetched({{"reward_coins", int64_t{30}}});
    rs.stageFetched({{"reward_lifes", int64_t{2}}});
    EXPECT_TRUE(rs.activateFetched());
    EXPECT_EQ(rs.RewardCoins(), 25);
    EXPECT_EQ(rs.RewardLifes(), 2);
    EXPECT_FALSE(rs.activateFetched());
}

TEST_F(RemoteSettingsTest, AMistypedValueIsDroppedWithAWarning) {
    wb::LogCapture log;
    rs.stageFetched({{"reward_moves", true}, {"retry_interstitial_enabled", int64_t{0}}});
    rs.setOverride(interstitialWaitTimeKey, false);
    rs.activateFetched();
    EXPECT_EQ(rs.RewardMoves(), 5);
    EXPECT_TRUE(rs.GetRetryInterstitialEnabled());
    EXPECT_EQ(rs.GetInterstitialWaitTime(), 180);
    EXPECT_TRUE(log.contains("reward_moves")) << log.text();
    EXPECT_TRUE(log.contains("interstitial_wait_time")) << log.text();
}

TEST_F(RemoteSettingsTest, LargeValuesKeepAllSixtyFourBits) {
    rs.stageFetched({{"interstitial_wait_time", int64_t{1} << 40}});
    rs.activateFetched();
    EXPECT_EQ(rs.GetInterstitialWaitTime(), int64_t{1} << 40);
}

}  // namespace
