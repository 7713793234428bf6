// The Audio module: the sound device (or its silent stand-in), the clip cache and the sounds that play.
#include <algorithm>
#include <cmath>

#include "engine/audio.h"
#include "engine/audio/clip_data.h"
#include "engine/audio/device.h"
#include "engine/log.h"

namespace wb {

detail::AudioDeviceFactory& detail::audioDeviceFactory() {
    static AudioDeviceFactory factory = nullptr;
    return factory;
}

namespace {
constexpr int kChannels = 32;  // sounds that can overlap on the device

// A clip name is a plain relative name inside the sounds folder ("click", "ui/click"), never a path out of
// it.
bool plainName(const std::string& name) {
    if (name.empty()) return false;
    std::filesystem::path p(name);
    if (p.is_absolute() || p.has_root_name()) return false;
    for (const auto& part : p) {
        if (part == ".." || part == ".") return false;
    }
    return true;
}
}  // namespace

Audio::Audio(Engine& engine)
    : engine_(&engine),
      soundsDir_(engine.resources().contentDir() / "sounds"),
      parameters_{{"soundVolume", 0.f}, {"musicVolume", 0.f}} {}

Audio::~Audio() {
    close();
}

Audio& Audio::of(Engine& engine) {
    if (Audio* a = engine.module<Audio>()) return *a;
    Audio& a = engine.addModule<Audio>(engine);
    a.open(engine.headless());
    return a;
}

bool Audio::open(bool headless) {
    if (opened_) return device_;
    opened_ = true;
    if (headless) {
        logWarning("audio: headless run, the game runs silent");
        return false;
    }
    detail::AudioDeviceFactory make = detail::audioDeviceFactory();
    if (!make) {
        logWarning("audio: no sound device in this program, the game runs silent");
        return false;
    }
    std::unique_ptr<detail::AudioDevice> device = make();
    std::string error;
    if (!device->open(kChannels, error)) {
        logWarning(str("audio: ", error, ", the game runs silent"));
        return false;
    }
    devicePort_ = std::move(device);
    device_ = true;
    return true;
}

void Audio::close() {
    if (device_) {
        devicePort_->halt(-1);
        for (const auto& data : chunked_) {
            if (data->chunk) devicePort_->unload(data->chunk);
            data->chunk = nullptr;
        }
        devicePort_->close();
        devicePort_.reset();
        device_ = false;
    }
    chunked_.clear();
    voices_.clear();
}

// ---- clips

void Audio::setSoundsDir(std::filesystem::path dir) {
    soundsDir_ = std::move(dir);
    clips_.clear();
}

AudioClip Audio::clip(const std::string& name) {
    if (auto it = clips_.find(name); it != clips_.end()) return AudioClip(it->second);
    std::shared_ptr<detail::AudioClipData> data;
    if (!plainName(name)) {
        logError(str("sound name \"", name, "\" is not a name inside the sounds folder"));
        data = std::make_shared<detail::AudioClipData>();
        data->name = name;
    } else {
        data = detail::loadWavClip(name, soundsDir_ / (name + ".wav"));
    }
    clips_.emplace(name, data);  // failures too, so a missing file is reported once
    return AudioClip(data);
}

void* Audio::chunkFor(const std::shared_ptr<const detail::AudioClipData>& data) {
    if (data->chunk || data->chunkFailed) return data->chunk;
    std::string error;
    data->chunk = devicePort_->load(data->path, error);
    if (!data->chunk) {
        data->chunkFailed = true;
        logError(str("sound \"", data->name, "\" could not be prepared for the device: ", error));
        return nullptr;
    }
    chunked_.push_back(data);
    return data->chunk;
}

// ---- playback

double Audio::now() const {
    return engine_->time().realtime;
}

bool Audio::voiceLive(const Voice& v) const {
    if (v.channel >= 0) return device_ && devicePort_->playing(v.channel);
    return v.loop || now() < v.endsAt;
}

void Audio::prune() const {
    std::erase_if(voices_, [this](const Voice& v) { return !voiceLive(v); });
}

float Audio::gainNow(const Voice& v) const {
    return std::clamp(v.sourceGain * v.scale * groupGain(v.group), 0.f, 1.f);
}

void Audio::applyGain(const Voice& v) const {
    if (v.channel < 0) return;
    if (device_) devicePort_->volume(v.channel, gainNow(v));
}

VoiceId Audio::play(const AudioClip& clip, AudioGroup group, float scale, bool loop,
                    const AudioSource* owner) {
    if (!clip.loaded()) return 0;
    prune();
    Voice v;
    v.id = ++nextVoice_;
    v.owner = owner;
    v.clip = clip.data();
    v.group = group;
    v.scale = std::max(0.f, std::isnan(scale) ? 0.f : scale);
    v.sourceGain = owner ? owner->effectiveVolume() : 1.f;
    v.loop = loop;
    v.endsAt = now() + clip.duration();
    if (device_) {
        void* chunk = chunkFor(clip.data());
        if (!chunk) return 0;
        // The volume is set on a free channel before the sound starts, so it never sounds at the channel's
        // previous volume for a moment.
        const int channel = devicePort_->freeChannel();
        if (channel < 0) {
            logDebug(str("audio: no free channel for \"", clip.name(), "\""));
            return 0;
        }
        v.channel = channel;
        applyGain(v);
        std::string error;
        if (!devicePort_->play(channel, chunk, loop, error)) {
            logDebug(str("audio: \"", clip.name(), "\" did not start: ", error));
            return 0;
        }
        std::erase_if(voices_, [channel](const Voice& o) { return o.channel == channel; });
    }
    voices_.push_back(v);
    soundStarted.raise(SoundStarted{clip.name(), group, gainNow(v), loop});
    return v.id;
}

void Audio::stop(VoiceId voice) {
    if (voice == 0) return;
    auto it = std::find_if(voices_.begin(), voices_.end(), [voice](const Voice& v) { return v.id == voice; });
    if (it == voices_.end()) return;
    if (it->channel >= 0 && device_) devicePort_->halt(it->channel);
    voices_.erase(it);
}

void Audio::stopAll() {
    if (device_) devicePort_->halt(-1);
    voices_.clear();
}

bool Audio::isPlaying(VoiceId voice) const {
    if (voice == 0) return false;
    for (const Voice& v : voices_) {
        if (v.id == voice) return voiceLive(v);
    }
    return false;
}

float Audio::gainOf(VoiceId voice) const {
    for (const Voice& v : voices_) {
        if (v.id == voice) return voiceLive(v) ? gainNow(v) : 0.f;
    }
    return 0.f;
}

std::size_t Audio::playingCount() const {
    prune();
    return voices_.size();
}

void Audio::refreshOwner(const AudioSource& owner) {
    for (Voice& v : voices_) {
        if (v.owner != &owner) continue;
        v.sourceGain = owner.effectiveVolume();
        applyGain(v);
    }
}

void Audio::detachOwner(const AudioSource& owner) {
    for (auto it = voices_.begin(); it != voices_.end();) {
        if (it->owner == &owner && it->loop) {
            if (it->channel >= 0 && device_) devicePort_->halt(it->channel);
            it = voices_.erase(it);
            continue;
        }
        if (it->owner == &owner) it->owner = nullptr;
        ++it;
    }
}

}  // namespace wb
