#pragma once
// RemoteSettings: the remotely tunable numbers and switches of the game (ad pacing, rewards, the
// out-of-moves offer) with their built-in defaults.
//
// A value is looked up in this order: a test override, the values last activated, the built-in default.
// Values handed over by a fetch are only staged; they take effect when activateFetched() runs, which the
// game does on every return to the map, so a value fetched during a run applies from the next map visit.
// Nothing is fetched yet: the remote-configuration client will call stageFetched().
//
// Integers are 64-bit, as the remote service delivers them. A staged value whose type differs from the
// key's built-in default is dropped with a warning, so a mistyped remote entry cannot change the game.
// Main thread only: a fetch answering on another thread must hand its values over on the main thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wb {

// The remote keys.
namespace RemoteConfigConstants {
inline constexpr std::string_view interstitialWaitTimeKey = "interstitial_wait_time";
inline constexpr std::string_view interstitialAfterNumOfLevelsKey = "interstitial_after_numberof_levels";
inline constexpr std::string_view interstitialLevelIntervalKey = "interstitial_level_interval";
inline constexpr std::string_view rewardLifesKey = "reward_lifes";
inline constexpr std::string_view rewardCoinsKey = "reward_coins";
inline constexpr std::string_view rewardMovesKey = "reward_moves";
inline constexpr std::string_view numberOfTimesOutOfMovesPerLevelKey =
    "number_of_times_out_of_moves_per_level";
inline constexpr std::string_view RETRY_INTERSTITIAL_ENABLED = "retry_interstitial_enabled";
inline constexpr std::string_view MAP_REWARDED_VIDEO_ENABLED = "map_rewarded_video_enabled";
}  // namespace RemoteConfigConstants

using RemoteValue = std::variant<int64_t, bool>;

struct RemoteDefault {
    std::string_view key;
    RemoteValue value;
};

class RemoteSettings {
  public:
    // The one instance of the game, created on first use.
    static RemoteSettings& Instance();

    // The built-in defaults, in the order they are handed to the remote service as its defaults.
    static const std::vector<RemoteDefault>& defaults();
    static std::optional<RemoteValue> defaultValue(std::string_view key);

    // The current value of a key; nothing for a key that has no default, no activated value and no override.
    std::optional<RemoteValue> get(std::string_view key) const;
    // The current value as an integer or a switch; `fallback` when the key is unknown or holds the other
    // type.
    int64_t getInt(std::string_view key, int64_t fallback = 0) const;
    bool getBool(std::string_view key, bool fallback = false) const;

    // Named readers of the game's keys.
    int64_t GetInterstitialWaitTime() const;
    int64_t GetInterstitialAfterNumOfLevels() const;
    int64_t GetInterstitialLevelInterval() const;
    int64_t GetNumberOfTimesOutOfMovesPerLevel() const;
    int64_t RewardLifes() const;
    int64_t RewardCoins() const;
    int64_t RewardMoves() const;
    bool GetRetryInterstitialEnabled() const;
    bool GetMapRewardedVideoEnabled() const;

    // Values of a finished fetch, kept until the next activation (a later fetch replaces earlier staged
    // ones).
    void stageFetched(std::map<std::string, RemoteValue, std::less<>> values);
    // Makes the staged values current (they join and replace earlier activated ones). Returns true when
    // anything was staged.
    bool activateFetched();

    // Tests and the developer panel: a value that wins over everything else until cleared.
    void setOverride(std::string_view key, RemoteValue value);
    void clearOverride(std::string_view key);
    void clearOverrides();
    // Back to the built-in defaults: no staged, activated or overridden values.
    void reset();

  private:
    using Values = std::map<std::string, RemoteValue, std::less<>>;
    static bool acceptable(std::string_view key, const RemoteValue& value, const char* what);

    Values staged_;
    bool hasStaged_ = false;
    Values active_;
    Values overrides_;
};

}  // namespace wb
