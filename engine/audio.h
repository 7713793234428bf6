#pragma once
// Sound: clips loaded by name from the content folder, audio sources on objects that play one-shots and
// looping music, and a mixer with named volume parameters in decibels.
//
// The Audio module is the engine's one sound device (SDL2_mixer). Without a device (headless runs, no sound
// card, a device that refuses to open) it runs silent: every call still works and keeps its state (volumes,
// parameters, what is playing and for how long), only nothing is heard. Silent sounds end after their clip's
// duration of real (unscaled) engine time; looping ones play until stopped.
//
// Groups: every sound belongs to the effects or the music group; the mixer parameter "soundVolume" scales the
// effects, "musicVolume" the music. A sound's gain is
//     source volume (0 when muted) x one-shot scale x group gain.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/event.h"

namespace wb {

enum class AudioGroup { effects, music };

// Decibels at and below which a group is silent.
inline constexpr float kSilentDecibels = -80.f;

// Linear gain of a mixer level: 10^(dB/20), limited to 0 dB (gain 1) above; 0 at kSilentDecibels and below.
float decibelsToGain(float dB);

namespace detail {
struct AudioClipData;
class AudioDevice;
}

// A sound's samples, shared and immutable; cheap to copy. An empty clip (never loaded, or a file that could
// not be read) plays nothing. A clip keeps the name it was asked for, also when its file failed to load.
class AudioClip {
public:
    AudioClip() = default;
    explicit AudioClip(std::shared_ptr<const detail::AudioClipData> data) : data_(std::move(data)) {}

    // True when the clip has samples to play.
    bool loaded() const;
    explicit operator bool() const { return loaded(); }
    // True for a default-constructed clip (no name, nothing asked for).
    bool isNull() const { return data_ == nullptr; }

    const std::string& name() const;
    float duration() const;         // seconds; 0 for an empty clip
    uint32_t sampleFrames() const;  // samples per channel
    int sampleRate() const;         // Hz; 0 for an empty clip
    int channels() const;

    // Two clips are equal when they share their samples (the same load), or are both null.
    bool operator==(const AudioClip& o) const { return data_ == o.data_; }
    const std::shared_ptr<const detail::AudioClipData>& data() const { return data_; }

private:
    std::shared_ptr<const detail::AudioClipData> data_;
};

class AudioSource;

// What a started sound was, reported through Audio::soundStarted (tests and tools listen).
struct SoundStarted {
    std::string clip;
    AudioGroup group = AudioGroup::effects;
    float gain = 1.f;  // at the start, with the group gain applied
    bool loop = false;
};

using VoiceId = uint64_t;  // 0 means "no sound"

class Audio : public EngineModule {
public:
    explicit Audio(Engine& engine);
    ~Audio() override;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // The engine's Audio module; adds one, opened for the engine's headless setting, when it has none.
    static Audio& of(Engine& engine);

    // Opens the sound device. Headless, or when the device cannot be opened, the module stays silent after
    // one warning line. Returns true when a device is open. Opening twice keeps the first result.
    bool open(bool headless);
    // Stops every sound and releases the device (the destructor does it too).
    void close();
    bool opened() const { return opened_; }
    bool silent() const { return !device_; }

    // ---- clips
    // The folder clips are loaded from: <content>/sounds unless set. Changing it empties the clip cache.
    void setSoundsDir(std::filesystem::path dir);
    const std::filesystem::path& soundsDir() const { return soundsDir_; }
    // The clip `name` (the file <sounds>/<name>.wav), loaded once and cached. A missing or broken file logs
    // one error line (once per name) and gives an empty clip with that name.
    AudioClip clip(const std::string& name);

    // ---- mixer
    // Sets an exposed parameter ("soundVolume", "musicVolume") in decibels: 0 dB is full volume, -80 dB and
    // below silences the group, values above 0 dB play at full volume. The value is kept as given and applies
    // at once to the sounds that are playing. Unknown names and NaN are refused (false, logged).
    bool setMixerParameter(std::string_view name, float dB);
    // The value last set (0 dB at first), or nothing for an unknown name.
    std::optional<float> getMixerParameter(std::string_view name) const;
    float groupGain(AudioGroup group) const;

    // ---- playback (AudioSource uses these; `owner` may be null)
    // Starts `clip` at `scale` x the owner's volume on `group`; 0 when the clip is empty or no channel is
    // free.
    VoiceId play(const AudioClip& clip, AudioGroup group, float scale, bool loop, const AudioSource* owner);
    void stop(VoiceId voice);
    void stopAll();
    bool isPlaying(VoiceId voice) const;
    std::size_t playingCount() const;
    // The gain a playing sound has now (source volume x scale x group gain), or 0 when it is not playing.
    float gainOf(VoiceId voice) const;
    // Re-applies an owner's volume and mute to its sounds that are playing.
    void refreshOwner(const AudioSource& owner);
    // The owner goes away: its looping sounds stop, its one-shots play out at their current gain.
    void detachOwner(const AudioSource& owner);

    Event<const SoundStarted&> soundStarted;

private:
    struct Voice {
        VoiceId id = 0;
        const AudioSource* owner = nullptr;
        std::shared_ptr<const detail::AudioClipData> clip;
        AudioGroup group = AudioGroup::effects;
        float scale = 1.f;       // one-shot scale
        float sourceGain = 1.f;  // the owner's volume (0 when muted) when last applied
        bool loop = false;
        int channel = -1;     // mixer channel; -1 when silent
        double endsAt = 0.0;  // engine real time at which a silent, non-looping sound is over
    };
    double now() const;
    bool voiceLive(const Voice& v) const;
    void prune() const;
    float gainNow(const Voice& v) const;
    void applyGain(const Voice& v) const;
    void* chunkFor(const std::shared_ptr<const detail::AudioClipData>& data);

    Engine* engine_;
    bool opened_ = false;
    bool device_ = false;
    std::unique_ptr<detail::AudioDevice> devicePort_;  // the open device, while device_
    std::filesystem::path soundsDir_;
    std::map<std::string, std::shared_ptr<detail::AudioClipData>, std::less<>> clips_;
    std::map<std::string, float, std::less<>> parameters_;
    mutable std::vector<Voice> voices_;
    std::vector<std::shared_ptr<const detail::AudioClipData>> chunked_;  // clips holding device samples
    VoiceId nextVoice_ = 0;
};

// Installs the SDL2_mixer sound device for every Audio module opened afterwards (wb_engine_audio; the game's
// executable calls it at start-up). Programs that never call it link no sound library and run silent.
void useMixerAudioDevice();

// The current engine's Audio module (added silent when missing).
inline Audio& audio() {
    return Audio::of(Engine::current());
}
inline AudioClip loadSound(const std::string& name) {
    return audio().clip(name);
}

// A component that plays sounds at its volume. An effects source plays one-shots (many may overlap); a music
// source plays its clip, looping by default. One-shots always go to the effects group. Copies take the
// settings (group, clip, volume, mute, loop, playOnStart), never the sounds that are playing.
class AudioSource : public Component {
public:
    explicit AudioSource(AudioGroup group = AudioGroup::effects);
    AudioSource(const AudioSource& other);

    AudioGroup group() const { return group_; }
    float volume() const { return volume_; }
    void setVolume(float volume);  // limited to [0, 1]
    bool mute() const { return mute_; }
    void setMute(bool mute);
    // The gain the source gives its sounds: 0 when muted, else the volume.
    float effectiveVolume() const { return mute_ ? 0.f : volume_; }

    const AudioClip& clip() const { return clip_; }
    void setClip(AudioClip clip) { clip_ = std::move(clip); }
    bool loop() const { return loop_; }
    void setLoop(bool loop) { loop_ = loop; }
    bool playOnStart() const { return playOnStart_; }
    void setPlayOnStart(bool play) { playOnStart_ = play; }

    // Plays the source's clip from its beginning on the source's group, replacing what play() started before.
    void play();
    // Stops what play() started; one-shots play out.
    void stop();
    // The clip started by play() is sounding.
    bool isPlaying() const;
    // The sound started by play() (0 when none), for Audio::gainOf and isPlaying.
    VoiceId voice() const { return voice_; }
    // Plays `clip` once at volumeScale x the volume, on the effects group. A null clip logs
    // "PlayOneShot was called with a null AudioClip." and plays nothing; an empty clip (its load failed and
    // was reported then) plays nothing.
    void playOneShot(const AudioClip& clip, float volumeScale = 1.f);

    void start() override;
    void onDisable() override;
    void onDestroy() override;

private:
    Audio& audioModule() const;

    AudioGroup group_;
    AudioClip clip_;
    float volume_ = 1.f;
    bool mute_ = false;
    bool loop_;
    bool playOnStart_ = false;
    VoiceId voice_ = 0;      // the sound started by play()
    bool attached_ = false;  // has started sounds through the module
};

}  // namespace wb
