#pragma once
// The run of the level being played, kept so it can ride with the level's score: when the scene "game"
// starts building, the recorder draws a seed for the level from the game's generator and restarts the
// generator on it (so the level's randomness is that seed's), then notes every pointer press and release
// with its frame number counted from that load. A run is replayable only when it began with the physics
// step due on a frame boundary (as the replayer's fresh clocks have it), every frame of it lasted the
// headless frame (1/60 s), no key was pressed and it stayed within the bounds of a run; otherwise it is not
// offered (the windowed game's frames follow the display, so its runs are not offered yet).
#include <cstdint>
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

private:
    Engine* engine_;
    bool recording_ = false;
    bool replayable_ = false;
    uint64_t seed_ = 0;
    uint64_t frame0_ = 0;
    std::vector<RunEvent> events_;
};

}  // namespace wb::online
