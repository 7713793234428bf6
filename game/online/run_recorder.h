#pragma once
// The run of the level being played, kept so it can ride with the level's score: when the scene "game"
// starts building, the recorder draws a seed for the level from the game's generator and restarts the
// generator on it (so the level's randomness is that seed's) and the game clock at 0 (as the replayer's fresh
// clocks are), then notes the input the level saw with its frame number counted from that load: pointer
// presses and releases, the held pointer's moves (the aim follows them), keys going down and up (the keys
// aim and shoot, Escape pauses) and the stick's position, with the screen's viewport the pointer positions
// are in. F11 (full screen) is not part of the game and is left out; a window resized during the level
// (another viewport) makes a run that is not offered. The run notes the strip the level's view is framed above
// (the house ads' banner: game/shared/view_strip.h), which decides where a pointer position aims.
//
// A run is replayable only when every frame of it lasted the fixed frame (1/60 s: the windowed loop plays
// fixed frames, engine/frame_pacer.h), it began with no input held and no launcher boost armed, and it stayed
// within the bounds of a run; otherwise it is not offered. Nor is a run whose play the replayer, a headless
// game from a new player's profile with no services around it, cannot play the same:
//   - the view framed other than as the level's own view above no strip or above the banner, or reframed
//     during the level;
//   - gems spent during the level (a boost, moves bought to play on): the replayer's purse is a new
//     player's, and taking the purse from the run would let a forged run buy without end;
//   - a launcher boost armed during the level;
//   - a popup from outside the level's own interface (an advert, an alert, the sign-in screens, the busy
//     overlay, the rating question: `addOutsideCheck`) open on a frame with input (a change noted, or the
//     pointer or a key held): it takes the presses and keys that, in the replayer, would reach the level.
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/engine.h"
#include "game/online/level_run.h"

namespace wb::online {

class RunRecorder : public EngineModule {
public:
    static constexpr float kFrame = 1.f / 60.f;

    explicit RunRecorder(Engine& engine) : engine_(&engine) {}
    // The engine's recorder, added on first use.
    static RunRecorder& of(Engine& engine);

    void sceneLoading(std::string_view name) override;
    void inputApplied(Input& input) override;

    // The run of `level` since the scene "game" loaded, with the content hash of that level as this game
    // holds it; nothing when no such run was recorded in full or the game's content cannot be read.
    std::optional<LevelRun> run(int level) const;
    // Stops recording until the next scene "game" (a watched replay plays in it, not the player).
    void stop() { recording_ = false; }
    bool recording() const { return recording_; }
    // Frames played since the scene "game" loaded.
    uint64_t frame() const { return engine_->time().frameCount - frame0_; }
    // Whether the run so far can be offered (what run() needs besides the level's content).
    bool replayable() const { return recording_ && replayable_; }
    // Adds a check of something outside the level's own interface that is open (true: the run is not offered).
    void addOutsideCheck(std::function<bool()> open) { outsideChecks_.push_back(std::move(open)); }

private:
    Engine* engine_;
    bool recording_ = false;
    bool replayable_ = false;
    uint64_t seed_ = 0;
    uint64_t frame0_ = 0;
    uint64_t gemSpends0_ = 0;
    int strip_ = 0;
    std::vector<std::function<bool()>> outsideChecks_;
    std::vector<RunEvent> events_;
    RunScreen screen_;
    // What the last frame's input was, to note only changes.
    Vec2 pointer_{};
    bool pointerHeld_ = false;
    uint32_t keysHeld_ = 0;
    float stick_[2] = {0.f, 0.f};
};

}  // namespace wb::online
