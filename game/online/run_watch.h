#pragma once
// Watching a stored run as a ghost game: the level is played again in the scene "game" from the run's seed,
// driven by the run's recorded input alone, as the server's replayer plays it.
//
// - Nothing the ghost game does is kept: while it plays, the engine's settings store is a fresh one held in
//   memory, as the replayer's is (a new player's profile: the run plays with the gems and power-ups it was
//   checked with, and the lives, gems and results spent there are thrown away with it), the watcher's armed
//   boosts are put aside, the level's result is not sent to the cloud and the recorder records nothing.
// - The devices' input is taken away from the game each frame: Escape (or a gamepad's B or Start) leaves back
//   to the map, a press on the banner's buttons sets the speed (1x, 2x, 4x: simulated frames per shown frame,
//   engine/frame_pacer.h) or leaves; everything else is dropped.
// - A banner "Replay of NAME" runs along the top of the screen, drawn above the game and never hit by the
//   run's own presses.
// - The level's view is framed as the run's was (above the strip it was played with, game/shared/view_strip.h),
//   as the replayer frames it; a card the level opens with is closed by the run's own press or key, as in
//   the replayer. A run made under other rules is not played.
#include <memory>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "engine/event.h"
#include "engine/ref.h"
#include "engine/settings_store.h"
#include "game/online/level_run.h"

namespace wb::online {

class RunWatch : public EngineModule {
public:
    static constexpr int kSpeeds[] = {1, 2, 4};

    explicit RunWatch(Engine& engine);
    // The engine's watcher, added on first use (after the recorder, which it stops while it plays).
    static RunWatch& of(Engine& engine);

    // Plays `run`, the run of `name`, from the next frame's end on.
    void start(LevelRun run, std::string name);
    // Back to the map and the player's own store.
    void leave();
    bool watching() const { return run_.has_value(); }
    const std::string& name() const { return name_; }
    const std::optional<LevelRun>& run() const { return run_; }
    void setSpeed(int framesPerShownFrame);
    int speed() const;
    // The events of the run not yet played.
    std::size_t eventsLeft() const;
    // Frames the ghost game has played since its level loaded (as the run's frames count them).
    uint64_t framesPlayed() const { return run_ ? engine_->time().frameCount - frame0_ : 0; }

    void sceneLoading(std::string_view name) override;
    void frameStarting() override;
    void sampleInput(Input& input) override;
    void inputApplied(Input& input) override;

private:
    void buildBanner();
    void showSpeed();
    // What a press of the devices at `at` (screen pixels) does: a banner button's action, else nothing.
    void press(Vec2 at);

    Engine* engine_;
    std::optional<LevelRun> pending_, run_;
    std::string name_, pendingName_;
    SettingsStore* playerStore_ = nullptr;
    // The ghost game's store, and the one before it: the objects of a scene left go at the end of a frame and
    // may still write to it.
    std::unique_ptr<SettingsStore> ghostStore_, previousStore_;
    uint64_t frame0_ = 0;
    std::size_t next_ = 0;
    std::size_t carried_ = 0;  // the run's events the last frame left queued (a press after a press)
    Subscription loaded_;
    Ref<Object> banner_;
};

// Fetches the stored best run of `playFabId` on `level` (GetLevelRun) and plays it as a ghost game; `name` is
// the player's name for the banner. A missing or malformed run is logged and nothing plays.
void watchStoredRun(Engine& engine, int level, const std::string& playFabId, const std::string& name);

}  // namespace wb::online
