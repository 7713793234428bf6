// Reward amounts: remote values up to their caps, the built-in amount above.
#include "game/ads/rewarded_ads_type.h"

#include <gtest/gtest.h>

#include "game/shared/remote_settings.h"

namespace {

using namespace wb::RemoteConfigConstants;
using wb::RemoteSettings;
using wb::RewardedAdsType;

TEST(RewardAmount, CappedRemoteValues) {
    struct Case {
        RewardedAdsType type;
        std::string_view key;
        int64_t remote;
        int64_t expected;
    };
    // Each cap is tested at its last allowed value and one above. A value over the cap is dropped,
    // not clamped: 1001 gems gives the built-in 10, not 1000. None pays 0 even though the moves
    // value is set.
    const Case cases[] = {
        {RewardedAdsType::GetGems, rewardCoinsKey, 1000, 1000},
        {RewardedAdsType::GetGems, rewardCoinsKey, 1001, 10},
        {RewardedAdsType::GetLifes, rewardLifesKey, 5, 5},
        {RewardedAdsType::GetLifes, rewardLifesKey, 6, 1},
        {RewardedAdsType::GetMoves, rewardMovesKey, 25, 25},
        {RewardedAdsType::GetMoves, rewardMovesKey, 26, 5},
        {RewardedAdsType::None, rewardMovesKey, 3, 0},
    };
    RemoteSettings& remote = RemoteSettings::Instance();
    for (const Case& c : cases) {
        // Clears the previous case's override, so that each amount comes from its own remote value
        // or the built-in one.
        remote.reset();
        remote.setOverride(c.key, c.remote);
        EXPECT_EQ(wb::rewardAmount(c.type, remote), c.expected)
            << wb::rewardedAdsTypeName(c.type) << " with remote " << c.remote;
    }
    remote.reset();
    EXPECT_EQ(wb::rewardAmount(RewardedAdsType::GetGems, remote), 10) << "built-in default";
}

}  // namespace
