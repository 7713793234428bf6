#pragma once
// What a rewarded video gives, and how much.
//
// The amounts come from the remote settings and are capped: a remote value above its cap (a typo on the
// server, say 1000000 gems) falls back to the built-in amount instead of flooding the economy. "At most"
// includes the cap itself; comparisons are signed 64-bit.
#include <cstdint>
#include <string_view>

namespace wb {

class RemoteSettings;

enum class RewardedAdsType { None = 0, GetLifes = 1, GetGems = 2, GetMoves = 3 };

std::string_view rewardedAdsTypeName(RewardedAdsType type);

struct RewardCaps {
    static constexpr int64_t maxGems = 1000, fallbackGems = 10;
    static constexpr int64_t maxLifes = 5, fallbackLifes = 1;
    static constexpr int64_t maxMoves = 25, fallbackMoves = 5;
};

// The amount a finished video of `type` grants; 0 for None. `fallbackGems` is what the gems offer passes
// for a remote value above its cap.
int64_t rewardAmount(RewardedAdsType type, const RemoteSettings& remote,
                     int64_t fallbackGems = RewardCaps::fallbackGems);

}  // namespace wb
