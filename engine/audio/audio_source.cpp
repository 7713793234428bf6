// AudioSource: a component that plays clips through the engine's Audio module.
#include <algorithm>
#include <cmath>

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/object.h"

namespace wb {

AudioSource::AudioSource(AudioGroup group) : group_(group), loop_(group == AudioGroup::music) {}

// voice_ and attached_ keep their defaults, so stopping or changing the copy never reaches the
// sounds of the original.
AudioSource::AudioSource(const AudioSource& other)
    : Component(other),
      group_(other.group_),
      clip_(other.clip_),
      volume_(other.volume_),
      mute_(other.mute_),
      loop_(other.loop_),
      playOnStart_(other.playOnStart_) {}

Audio& AudioSource::audioModule() const {
    return Audio::of(object().engine());
}

void AudioSource::setVolume(float volume) {
    // NaN is tested first because std::clamp would hand it through.
    volume_ = std::isnan(volume) ? 0.f : std::clamp(volume, 0.f, 1.f);
    // A source that has started nothing has no sounds to update, so the module isn't looked up or
    // created for it.
    if (attached_) audioModule().refreshOwner(*this);
}

void AudioSource::setMute(bool mute) {
    mute_ = mute;
    if (attached_) audioModule().refreshOwner(*this);
}

void AudioSource::play() {
    Audio& a = audioModule();
    // The old sound stops before the clip is checked, so play() with an empty clip still silences
    // it.
    a.stop(voice_);
    voice_ = 0;
    if (!clip_.loaded()) {
        if (clip_.isNull()) logWarning(str("audio source on \"", object().name(), "\" has no clip to play"));
        return;
    }
    // Set before the call because the module keeps `this` as the sound's owner; onDestroy()
    // detaches only when this flag is set.
    attached_ = true;
    voice_ = a.play(clip_, group_, 1.f, loop_, this);
}

void AudioSource::stop() {
    if (voice_ == 0) return;
    audioModule().stop(voice_);
    voice_ = 0;
}

bool AudioSource::isPlaying() const {
    return voice_ != 0 && attached_ && audioModule().isPlaying(voice_);
}

void AudioSource::playOneShot(const AudioClip& clip, float volumeScale) {
    if (clip.isNull()) {
        logWarning("PlayOneShot was called with a null AudioClip.");
        return;
    }
    if (!clip.loaded()) return;  // the failed load was reported when the clip was asked for
    attached_ = true;
    audioModule().play(clip, AudioGroup::effects, volumeScale, false, this);
}

void AudioSource::start() {
    if (playOnStart_) play();
}

void AudioSource::onDisable() {
    stop();
}

void AudioSource::onDestroy() {
    if (!attached_) return;
    // Looks the module up without adding one. Detaching clears the owner pointers, which would
    // otherwise dangle once this source is gone.
    if (Audio* a = object().engine().module<Audio>()) a->detachOwner(*this);
    attached_ = false;
    voice_ = 0;
}

}  // namespace wb
