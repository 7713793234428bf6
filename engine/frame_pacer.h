#pragma once
// The windowed loop's fixed frames: real time is added up and played as whole frames of 1/60 s, as many as
// have gone by (at most kMaxFramesPerTick; a longer stall drops the rest instead of spiralling), times the
// engine's playback speed, and only the last frame of a tick draws. So the game always runs frames of the
// same length, windowed or headless, and a level played in a window replays exactly.
//
// A tick's time is rounded to whole frames: a frame is run once at least half of it is owed, so the jitter of
// a 60 Hz display's vertical sync (a tick of 16.2 ms, then 17.1 ms) still runs one frame each tick, while a
// faster display runs a frame on some ticks and none on others.
#include <cstdint>

namespace wb {

class Engine;

class FramePacer {
public:
    static constexpr float kFrame = 1.f / 60.f;
    static constexpr int kMaxFramesPerTick = 6;  // 0.1 s of game time

    // Runs the frames `elapsedSeconds` of real time (with what earlier ticks left over) hold; returns how
    // many ran (0 when less than half a frame is owed: nothing needs drawing then).
    int tick(Engine& engine, double elapsedSeconds);
    // Seconds of real time owed to (positive) or taken ahead by (negative) the frames run so far.
    double owed() const { return owed_; }

private:
    double owed_ = 0.0;
};

}  // namespace wb
