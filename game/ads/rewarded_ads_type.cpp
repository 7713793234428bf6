#include "game/ads/rewarded_ads_type.h"

#include "game/shared/remote_settings.h"

namespace wb {

std::string_view rewardedAdsTypeName(RewardedAdsType type) {
    switch (type) {
        case RewardedAdsType::None:
            return "None";
        case RewardedAdsType::GetLifes:
            return "GetLifes";
        case RewardedAdsType::GetGems:
            return "GetGems";
        case RewardedAdsType::GetMoves:
            return "GetMoves";
    }
    // ShowRewardedAds casts a plain int to the enum, so a value outside the named ones can get
    // here; it is reported as None.
    return "None";
}

int64_t rewardAmount(RewardedAdsType type, const RemoteSettings& remote, int64_t fallbackGems) {
    // With the default gems fallback, a remote 1000 pays 1000 and a remote 1001 pays 10, not 1000.
    auto capped = [](int64_t value, int64_t cap, int64_t fallback) {
        return value <= cap ? value : fallback;
    };
    switch (type) {
        case RewardedAdsType::GetGems:
            return capped(remote.RewardCoins(), RewardCaps::maxGems, fallbackGems);
        case RewardedAdsType::GetLifes:
            return capped(remote.RewardLifes(), RewardCaps::maxLifes, RewardCaps::fallbackLifes);
        case RewardedAdsType::GetMoves:
            return capped(remote.RewardMoves(), RewardCaps::maxMoves, RewardCaps::fallbackMoves);
        case RewardedAdsType::None:
            break;
    }
    return 0;
}

}  // namespace wb
