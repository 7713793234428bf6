#include "engine/frame_pacer.h"

#include <algorithm>

#include "engine/engine.h"

namespace wb {

int FramePacer::tick(Engine& engine, double elapsedSeconds) {
    owed_ += std::max(0.0, elapsedSeconds);
    int frames = 0;
    while (owed_ >= 0.5 * kFrame && frames < kMaxFramesPerTick) {
        owed_ -= kFrame;
        ++frames;
    }
    // A stall longer than the frames a tick may run is not made up later.
    if (owed_ >= 0.5 * kFrame) owed_ = 0.0;
    const int speed = engine.playbackSpeed();
    const int run = frames * speed;
    for (int i = 0; i < run && !engine.quitRequested(); ++i) engine.frame(kFrame, i + 1 == run);
    return run;
}

}  // namespace wb
