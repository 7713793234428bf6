// The mixer: named group volumes in decibels.
#include <cmath>

#include "engine/audio.h"
#include "engine/log.h"

namespace wb {

namespace {
// These must match the keys the Audio constructor puts in parameters_; groupGain() falls back to
// gain 1 for a missing key.
constexpr std::string_view kSoundVolume = "soundVolume";
constexpr std::string_view kMusicVolume = "musicVolume";
}  // namespace

// For example, -20 dB gives 10^-1 = 0.1, and NaN counts as silence.
float decibelsToGain(float dB) {
    if (std::isnan(dB) || dB <= kSilentDecibels) return 0.f;
    if (dB >= 0.f) return 1.f;
    return std::pow(10.f, dB / 20.f);
}

bool Audio::setMixerParameter(std::string_view name, float dB) {
    auto it = parameters_.find(name);
    if (it == parameters_.end()) {
        logError(str("audio mixer has no parameter \"", name, "\""));
        return false;
    }
    if (std::isnan(dB)) {
        logError(str("audio mixer parameter \"", name, "\" refused a value that is not a number"));
        return false;
    }
    // Stored unclamped: 6 dB reads back as 6 while groupGain() gives 1.
    it->second = dB;
    // Finished sounds are dropped first, so only live ones have their channel volume set from the
    // new value.
    prune();
    for (const Voice& v : voices_) applyGain(v);
    return true;
}

std::optional<float> Audio::getMixerParameter(std::string_view name) const {
    auto it = parameters_.find(name);
    if (it == parameters_.end()) return std::nullopt;
    return it->second;
}

float Audio::groupGain(AudioGroup group) const {
    auto it = parameters_.find(group == AudioGroup::music ? kMusicVolume : kSoundVolume);
    return it == parameters_.end() ? 1.f : decibelsToGain(it->second);
}

}  // namespace wb
