#pragma once
// Clocks of a running engine. Game time (`time`, `deltaTime`) is scaled by `timeScale`; real time is not.
#include <cstdint>

namespace wb {

struct Time {
    static constexpr float kFixedStep = 0.02f;  // seconds per physics step
    static constexpr int kMaxFixedStepsPerFrame = 5;

    float deltaTime = 0.f;        // seconds of game time this frame (kFixedStep inside fixedUpdate)
    double time = 0.0;            // game time at the start of this frame, in seconds
    float fixedDeltaTime = kFixedStep;
    double fixedTime = 0.0;       // game time of the last physics step
    float unscaledDeltaTime = 0.f;
    double realtime = 0.0;        // seconds of frame time since the engine started, unscaled
    float timeScale = 1.f;
    uint64_t frameCount = 0;      // frames started so far (the first frame is 1)
    uint64_t fixedStepCount = 0;  // physics steps taken so far
};

}  // namespace wb
