// The Audio module: the sound device (or its silent stand-in), the clip cache and the sounds that play.
#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>

#include "engine/audio.h"
#include "engine/audio/clip_data.h"
#include "engine/log.h"

namespace wb {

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
// The sound library of Linux prints its own lines for every device it fails to find before SDL reports
// the failure; the game says it once, in its own words. Its error printer is switched off through the
// library SDL is about to load (nothing happens where it is not installed).
void quietSoundLibraryError(const char*, int, const char*, int, const char*, ...) {}

void silenceSoundLibraryErrors() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return;
    auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(lib, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(&quietSoundLibraryError);
    // The library stays loaded: SDL uses this same copy.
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
    silenceSoundLibraryErrors();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        logWarning(str("audio: no sound device (", SDL_GetError(), "), the game runs silent"));
        return false;
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        logWarning(str("audio: the sound device did not open (", Mix_GetError(), "), the game runs silent"));
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(kChannels);
    device_ = true;
    return true;
}

void Audio::close() {
    if (device_) {
        Mix_HaltChannel(-1);
        for (const auto& data : chunked_) {
            if (data->chunk) Mix_FreeChunk(data->chunk);
            data->chunk = nullptr;
        }
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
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
    data->chunk = Mix_LoadWAV(data->path.string().c_str());
    if (!data->chunk) {
        data->chunkFailed = true;
        logError(str("sound \"", data->name, "\" could not be prepared for the device: ", Mix_GetError()));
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
    if (v.channel >= 0) return device_ && Mix_Playing(v.channel) != 0;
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
    Mix_Volume(v.channel, static_cast<int>(std::lround(gainNow(v) * MIX_MAX_VOLUME)));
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
        auto* chunk = static_cast<Mix_Chunk*>(chunkFor(clip.data()));
        if (!chunk) return 0;
        // The volume is set on a free channel before the sound starts, so it never sounds at the channel's
        // previous volume for a moment.
        const int channel = Mix_GroupAvailable(-1);
        if (channel < 0) {
            logDebug(str("audio: no free channel for \"", clip.name(), "\""));
            return 0;
        }
        v.channel = channel;
        applyGain(v);
        if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) < 0) {
            logDebug(str("audio: \"", clip.name(), "\" did not start: ", Mix_GetError()));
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
    if (it->channel >= 0 && device_) Mix_HaltChannel(it->channel);
    voices_.erase(it);
}

void Audio::stopAll() {
    if (device_) Mix_HaltChannel(-1);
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
            if (it->channel >= 0 && device_) Mix_HaltChannel(it->channel);
            it = voices_.erase(it);
            continue;
        }
        if (it->owner == &owner) it->owner = nullptr;
        ++it;
    }
}

}  // namespace wb
