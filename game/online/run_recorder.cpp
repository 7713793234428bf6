#include "game/online/run_recorder.h"

#include <cmath>

#include "engine/random.h"
#include "game/level/level_fingerprint.h"
#include "game/rules/rules_version.h"

namespace wb::online {

RunRecorder& RunRecorder::of(Engine& engine) {
    if (RunRecorder* r = engine.module<RunRecorder>()) return *r;
    return engine.addModule<RunRecorder>(engine);
}

void RunRecorder::sceneLoading(std::string_view name) {
    recording_ = name == "game";
    events_.clear();
    replayable_ = recording_;
    if (!recording_) return;
    Random& g = Random::global();
    seed_ = uint64_t{g.next()} << 32 | g.next();
    g.seed(seed_);
    frame0_ = engine_->time().frameCount;
    // The replayer starts its clocks at 0: a physics step due at another point of the frame would fall on
    // other frames, and the run would not replay the same.
    const Time& t = engine_->time();
    if (std::fabs(t.time - t.fixedTime) > 1e-6) replayable_ = false;
}

void RunRecorder::inputApplied(Input& input) {
    if (!recording_ || !replayable_) return;
    const uint64_t frame = engine_->time().frameCount - frame0_;
    // The replayer plays every frame at 1/60 s: a frame of another length would not replay the same.
    if (std::fabs(engine_->time().unscaledDeltaTime - kFrame) > 1e-6f || frame > kMaxRunFrames) {
        replayable_ = false;
        return;
    }
    const Vec2 at = input.pointerPosition();
    if (input.pointerPressed()) events_.push_back({frame, true, at.x, at.y});
    if (input.pointerReleased()) events_.push_back({frame, false, at.x, at.y});
    // Only the pointer is replayed: a key (the pause menu's Escape, say) makes another run.
    for (int k = 0; k <= static_cast<int>(Key::backspace); ++k) {
        if (input.keyPressed(static_cast<Key>(k))) replayable_ = false;
    }
    if (events_.size() > kMaxRunEvents) replayable_ = false;
}

std::optional<LevelRun> RunRecorder::run(int level) const {
    if (!recording_ || !replayable_) return std::nullopt;
    std::optional<std::string> hash = levelContentHash(engine_->resources().contentDir(), level);
    if (!hash) return std::nullopt;
    return LevelRun{level, seed_, *hash, kRulesVersion, events_};
}

}  // namespace wb::online
