#include "game/online/run_recorder.h"

#include <cmath>

#include "engine/camera.h"
#include "engine/random.h"
#include "game/level/level_fingerprint.h"
#include "game/progress/boosts.h"
#include "game/progress/init_script.h"
#include "game/shared/view_strip.h"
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
    // The replayer's clocks start at 0: game time from another origin would round differently, and a physics
    // step due at another point of the frame would fall on other frames.
    engine_->restartGameClock();
    frame0_ = engine_->time().frameCount;
    const Rect vp = currentViewport();
    screen_ = {vp.x, vp.y, vp.w, vp.h};
    const Input& in = engine_->input();
    pointer_ = in.pointerPosition();
    pointerHeld_ = in.pointerHeld();
    keysHeld_ = 0;
    for (int k = 0; k <= kMaxRunKey; ++k) {
        if (in.keyHeld(static_cast<Key>(k))) keysHeld_ |= 1u << k;
    }
    stick_[0] = in.rawAxis(Axis::leftX);
    stick_[1] = in.rawAxis(Axis::leftY);
    // Input already held when the level loads is the replayer's too only if it is noted: a level that
    // starts under a held pointer or key is not offered.
    if (pointerHeld_ || keysHeld_ != 0 || stick_[0] != 0.f || stick_[1] != 0.f) replayable_ = false;
    // Nor is a level begun with a launcher boost bought before it: the replayer plays without.
    if (BoostVariables::AimBoost || BoostVariables::ExtraSwitchBallsBoost) replayable_ = false;
    gemSpends0_ = InitScript::gemSpends;
}

void RunRecorder::inputApplied(Input& input) {
    if (!recording_ || !replayable_) return;
    const uint64_t frame = engine_->time().frameCount - frame0_;
    // The replayer plays every frame at 1/60 s: a frame of another length would not replay the same.
    if (std::fabs(engine_->time().unscaledDeltaTime - kFrame) > 1e-6f || frame > kMaxRunFrames) {
        replayable_ = false;
        return;
    }
    if (const Rect vp = currentViewport(); !(RunScreen{vp.x, vp.y, vp.w, vp.h} == screen_)) {
        replayable_ = false;
        return;
    }
    // The view's framing as the first frame has it (the banner reframes the camera as the scene loads); a
    // scene without a camera aims nothing through one.
    const Camera* camera = Camera::main();
    const int strip = camera ? framing::levelStripOf(*camera) : 0;
    if (frame <= 1) strip_ = strip;
    if (strip < 0 || strip != strip_ || InitScript::gemSpends != gemSpends0_ || BoostVariables::AimBoost ||
        BoostVariables::ExtraSwitchBallsBoost) {
        replayable_ = false;
        return;
    }
    const std::size_t eventsBefore = events_.size();
    const Vec2 at = input.pointerPosition();
    using Kind = RunEvent::Kind;
    // One pointer event a frame says where the pointer ended the frame: a press or release there, or a move
    // while it is held.
    if (input.pointerPressed()) {
        events_.push_back({frame, true, at.x, at.y});
    } else if (input.pointerReleased()) {
        events_.push_back({frame, false, at.x, at.y});
    } else if (input.pointerHeld() && (at.x != pointer_.x || at.y != pointer_.y)) {
        events_.push_back({frame, false, at.x, at.y, Kind::move});
    }
    pointer_ = at;
    pointerHeld_ = input.pointerHeld();
    for (int k = 0; k <= kMaxRunKey; ++k) {
        const Key key = static_cast<Key>(k);
        if (key == Key::f11) continue;
        const uint32_t bit = 1u << k;
        const bool held = input.keyHeld(key);
        // A press (a repeat too), or a release: the held key is no longer held. A key pressed and released
        // within the frame is both.
        if (input.keyPressed(key)) events_.push_back({frame, true, 0.f, 0.f, Kind::key, k});
        if ((keysHeld_ & bit || input.keyPressed(key)) && !held) events_.push_back({frame, false, 0.f, 0.f, Kind::key, k});
        keysHeld_ = held ? keysHeld_ | bit : keysHeld_ & ~bit;
    }
    for (int a = 0; a <= kMaxRunAxis; ++a) {
        const float v = input.rawAxis(static_cast<Axis>(a));
        if (v != stick_[a]) events_.push_back({frame, false, v, 0.f, Kind::stick, a});
        stick_[a] = v;
    }
    // Input while a popup from outside the level is open went to that popup; the replayer has none. (A
    // popup open while nobody touches anything, the busy overlay of a request, changes nothing.)
    if (events_.size() != eventsBefore || pointerHeld_ || keysHeld_ != 0 || stick_[0] != 0.f || stick_[1] != 0.f) {
        for (const auto& open : outsideChecks_) {
            if (open && open()) {
                replayable_ = false;
                return;
            }
        }
    }
    if (events_.size() > kMaxRunEvents) replayable_ = false;
}

std::optional<LevelRun> RunRecorder::run(int level) const {
    if (!recording_ || !replayable_) return std::nullopt;
    std::optional<std::string> hash = levelContentHash(engine_->resources().contentDir(), level);
    if (!hash) return std::nullopt;
    return LevelRun{level, seed_, *hash, kRulesVersion, events_, screen_, strip_};
}

}  // namespace wb::online
