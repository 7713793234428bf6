#pragma once
// Clocks of a running engine. Game time (`time`, `deltaTime`) is scaled by `timeScale`; real time is not.
#include <array>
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

// The wall time of each frame the engine ran (Engine::frame, drawing included), kept as counts in steps of
// kStepMs so that a session of any length costs the same: the median, the 99th percentile and the longest.
class FrameTimes {
public:
    static constexpr double kStepMs = 0.01;
    static constexpr int kSteps = 10000;  // up to 100 ms; longer frames count in the last step

    void add(double ms);
    void reset() { *this = FrameTimes{}; }
    uint64_t count() const { return count_; }
    // The time that `share` (0 to 1) of the frames took at most (the upper edge of its step; the longest
    // frame in the last step); 0 with no frame.
    double percentile(double share) const;
    double median() const { return percentile(0.5); }
    double longest() const { return longest_; }

private:
    std::array<uint32_t, kSteps> counts_{};
    uint64_t count_ = 0;
    double longest_ = 0.0;
};

}  // namespace wb
