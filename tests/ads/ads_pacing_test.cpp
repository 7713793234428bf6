// The interstitial pacing rule over game-clock time, level starts and the open level.
#include "game/ads/ads_pacing.h"

#include <gtest/gtest.h>

#include "game/shared/remote_settings.h"

namespace {

using namespace wb::RemoteConfigConstants;
using wb::AdsPacing;
using wb::RemoteSettings;

// The settings are one shared instance, so an override left behind would change later tests;
// resetting on both sides keeps each test at the built-in values.
class AdsPacingTest : public ::testing::Test {
protected:
    void SetUp() override { RemoteSettings::Instance().reset(); }
    void TearDown() override { RemoteSettings::Instance().reset(); }
    RemoteSettings& remote = RemoteSettings::Instance();
};

TEST_F(AdsPacingTest, RuleByOpenLevelTimeAndStarts) {
    struct Case {
        const char* what;
        int64_t threshold;  // interstitial_after_numberof_levels
        int64_t openLevel;
        double elapsed;  // game-clock seconds since the reset
        int starts;      // level scene loads since the reset
        bool expected;
    };
    // With the built-in values three starts or 180 whole seconds suffice, but only when the open
    // level is above the threshold: 13 passes with 12, and 12 does not, however long the wait.
    const Case cases[] = {
        {"open level at the threshold", 12, 12, 1000.0, 10, false},
        {"past the threshold, three starts", 12, 13, 60.0, 3, true},
        {"past the threshold, two starts", 12, 13, 60.0, 2, false},
        {"179.9 s truncates to 179", 12, 13, 179.9, 0, false},
        {"180 s is enough", 12, 13, 180.0, 0, true},
        {"threshold 0 lets open level 1 through", 0, 1, 180.0, 0, true},
        {"open level 0 never", 0, 0, 1000.0, 10, false},
        {"a negative threshold lets open level 0 through", -1, 0, 180.0, 0, true},
    };
    for (const Case& c : cases) {
        remote.setOverride(interstitialAfterNumOfLevelsKey, c.threshold);
        AdsPacing pacing(remote);
        // Starting the clock at 100 shows that the elapsed time is a difference: the 179.9 s case
        // is checked at 279.9, which would pass if counted from zero.
        pacing.reset(100.0);
        for (int i = 0; i < c.starts; ++i) pacing.countLevelStart();
        EXPECT_EQ(pacing.canShowInterstitial(c.openLevel, 100.0 + c.elapsed), c.expected) << c.what;
    }
}

TEST_F(AdsPacingTest, ShowingDoesNotResetButTheThresholdDoes) {
    AdsPacing pacing(remote);
    pacing.reset(0.0);
    for (int i = 0; i < 3; ++i) pacing.countLevelStart();
    EXPECT_TRUE(pacing.canShowInterstitial(13, 10.0));
    EXPECT_TRUE(pacing.canShowInterstitial(13, 11.0)) << "the next return to the map shows another";
    EXPECT_EQ(pacing.interstitialHitCounter(), 3);

    // A check at or below the threshold resets: the wait counts from that check.
    EXPECT_FALSE(pacing.canShowInterstitial(12, 50.0));
    EXPECT_EQ(pacing.interstitialHitCounter(), 0);
    EXPECT_DOUBLE_EQ(pacing.previousInterstitialShownTime(), 50.0);
    // Counted from the check at 50: 229 - 50 = 179 is too short and 230 - 50 = 180 is enough.
    // Counted from the first reset, 229 would already pass.
    EXPECT_FALSE(pacing.canShowInterstitial(13, 229.0));
    EXPECT_TRUE(pacing.canShowInterstitial(13, 230.0));
}

// One pacing object is checked at the same moment throughout, with no reset between, so only the
// changed settings can alter the answer.
TEST_F(AdsPacingTest, RemoteValuesAreReadOnEveryCheck) {
    AdsPacing pacing(remote);
    pacing.reset(0.0);
    pacing.countLevelStart();
    EXPECT_FALSE(pacing.canShowInterstitial(20, 5.0));
    remote.setOverride(interstitialLevelIntervalKey, int64_t{1});
    EXPECT_TRUE(pacing.canShowInterstitial(20, 5.0));
    // One start no longer meets the interval of 3, so this passes through the wait alone: 5 s
    // elapsed against 5.
    remote.setOverride(interstitialLevelIntervalKey, int64_t{3});
    remote.setOverride(interstitialWaitTimeKey, int64_t{5});
    EXPECT_TRUE(pacing.canShowInterstitial(20, 5.0));
}

}  // namespace
