#pragma once
// MusicPlayer: the object "Music", the game's one music source. It plays a looping track chosen by the
// scene (the map's tune on "map", the level tune on "game", nothing elsewhere) on the music group, at the
// stored "Music" volume (1 when nothing is stored yet; 0 mutes it). One instance for the run, kept across
// scene loads; a later copy destroys its own object. A scene change to the same track lets it play on.
// Without a sound device (headless runs) the source keeps its state and nothing is heard.
#include <string>
#include <string_view>

#include "engine/audio.h"
#include "engine/component.h"
#include "engine/event.h"
#include "engine/ref.h"

namespace wb {

// The track of a scene: a clip name of content/sounds, or "" for silence.
std::string musicForScene(std::string_view scene);

class MusicPlayer : public Component {
public:
    static inline Ref<MusicPlayer> Instance;

    MusicPlayer() = default;
    MusicPlayer(const MusicPlayer&) : Component() {}

    AudioSource* audioSource() const { return source_.get(); }
    // The track playing now ("" when none).
    const std::string& track() const { return track_; }
    // Plays the track of `scene`.
    void playFor(std::string_view scene);
    // 0 or 1: the music switch (the store is the caller's).
    void setVolume(float volume);

    void awake() override;
    void onDestroy() override;

private:
    Ref<AudioSource> source_;
    std::string track_;
    Subscription sceneLoaded_;
    bool wiredHook_ = false;
};

// Makes the "Music" object when there is none, playing the track of the active scene.
MusicPlayer& ensureMusicPlayer(Engine& engine);

}  // namespace wb
