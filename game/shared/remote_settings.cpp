#include "game/shared/remote_settings.h"

#include "engine/log.h"

namespace wb {

namespace {

const char* typeName(const RemoteValue& v) {
    return std::holds_alternative<int64_t>(v) ? "integer" : "boolean";
}

}  // namespace

RemoteSettings& RemoteSettings::Instance() {
    static RemoteSettings instance;
    return instance;
}

const std::vector<RemoteDefault>& RemoteSettings::defaults() {
    using namespace RemoteConfigConstants;
    static const std::vector<RemoteDefault> table = {
        {interstitialWaitTimeKey, int64_t{180}},
        {interstitialAfterNumOfLevelsKey, int64_t{12}},
        {interstitialLevelIntervalKey, int64_t{3}},
        {rewardLifesKey, int64_t{1}},
        {rewardCoinsKey, int64_t{10}},
        {rewardMovesKey, int64_t{5}},
        {RETRY_INTERSTITIAL_ENABLED, true},
        {MAP_REWARDED_VIDEO_ENABLED, true},
        {numberOfTimesOutOfMovesPerLevelKey, int64_t{1}},
    };
    return table;
}

std::optional<RemoteValue> RemoteSettings::defaultValue(std::string_view key) {
    for (const auto& d : defaults()) {
        if (d.key == key) return d.value;
    }
    return std::nullopt;
}

bool RemoteSettings::acceptable(std::string_view key, const RemoteValue& value, const char* what) {
    auto def = defaultValue(key);
    if (def && def->index() != value.index()) {
        logWarning(str("Remote settings: ", what, " value of \"", key, "\" is ", typeName(value),
                       ", expected ", typeName(*def), "; ignored"));
        return false;
    }
    return true;
}

std::optional<RemoteValue> RemoteSettings::get(std::string_view key) const {
    if (auto it = overrides_.find(key); it != overrides_.end()) return it->second;
    if (auto it = active_.find(key); it != active_.end()) return it->second;
    return defaultValue(key);
}

int64_t RemoteSettings::getInt(std::string_view key, int64_t fallback) const {
    auto v = get(key);
    if (!v || !std::holds_alternative<int64_t>(*v)) return fallback;
    return std::get<int64_t>(*v);
}

bool RemoteSettings::getBool(std::string_view key, bool fallback) const {
    auto v = get(key);
    if (!v || !std::holds_alternative<bool>(*v)) return fallback;
    return std::get<bool>(*v);
}

// The fallbacks below are never used for the game's own keys (they always have a default of the right type);
// they repeat the built-in values so that the readers stay meaningful on their own.
int64_t RemoteSettings::GetInterstitialWaitTime() const {
    return getInt(RemoteConfigConstants::interstitialWaitTimeKey, 180);
}
int64_t RemoteSettings::GetInterstitialAfterNumOfLevels() const {
    return getInt(RemoteConfigConstants::interstitialAfterNumOfLevelsKey, 12);
}
int64_t RemoteSettings::GetInterstitialLevelInterval() const {
    return getInt(RemoteConfigConstants::interstitialLevelIntervalKey, 3);
}
int64_t RemoteSettings::GetNumberOfTimesOutOfMovesPerLevel() const {
    return getInt(RemoteConfigConstants::numberOfTimesOutOfMovesPerLevelKey, 1);
}
int64_t RemoteSettings::RewardLifes() const {
    return getInt(RemoteConfigConstants::rewardLifesKey, 1);
}
int64_t RemoteSettings::RewardCoins() const {
    return getInt(RemoteConfigConstants::rewardCoinsKey, 10);
}
int64_t RemoteSettings::RewardMoves() const {
    return getInt(RemoteConfigConstants::rewardMovesKey, 5);
}
bool RemoteSettings::GetRetryInterstitialEnabled() const {
    return getBool(RemoteConfigConstants::RETRY_INTERSTITIAL_ENABLED, true);
}
bool RemoteSettings::GetMapRewardedVideoEnabled() const {
    return getBool(RemoteConfigConstants::MAP_REWARDED_VIDEO_ENABLED, true);
}

void RemoteSettings::stageFetched(std::map<std::string, RemoteValue, std::less<>> values) {
    staged_.clear();
    for (auto& [key, value] : values) {
        if (acceptable(key, value, "fetched")) staged_.emplace(key, value);
    }
    hasStaged_ = true;
}

bool RemoteSettings::activateFetched() {
    if (!hasStaged_) return false;
    for (auto& [key, value] : staged_) active_[key] = value;
    staged_.clear();
    hasStaged_ = false;
    return true;
}

void RemoteSettings::setOverride(std::string_view key, RemoteValue value) {
    if (!acceptable(key, value, "override")) return;
    overrides_[std::string(key)] = value;
}

void RemoteSettings::clearOverride(std::string_view key) {
    if (auto it = overrides_.find(key); it != overrides_.end()) overrides_.erase(it);
}

void RemoteSettings::clearOverrides() {
    overrides_.clear();
}

void RemoteSettings::reset() {
    staged_.clear();
    hasStaged_ = false;
    active_.clear();
    overrides_.clear();
}

}  // namespace wb
