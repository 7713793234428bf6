// The windowed loop's fixed frames: real time is played as whole 1/60 s frames, rounded so that the jitter
// of a 60 Hz display still gives one frame a tick, bounded after a stall, multiplied by the playback speed,
// and only the last frame of a tick draws.
#include "engine/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/engine.h"

namespace {

// Counts the frames and the frames drawn.
struct Counter : wb::EngineModule {
    int frames = 0, drawn = 0;
    std::vector<float> lengths;
    void frameStarting() override { ++frames; }
    void draw() override { ++drawn; }
    void inputApplied(wb::Input&) override { lengths.push_back(wb::Engine::current().time().unscaledDeltaTime); }
};

TEST(FramePacer, PlaysRealTimeAsWholeFrames) {
    constexpr double f = 1.0 / 60.0;
    const struct {
        const char* what;
        std::vector<double> ticks;  // seconds of real time each tick
        std::vector<int> frames;    // frames run each tick
    } cases[] = {
        {"a 60 Hz display's jitter: one frame a tick", {0.0162, 0.0171, 0.0165, 0.0169, 0.0160}, {1, 1, 1, 1, 1}},
        {"a 144 Hz display: a frame on some ticks", {1 / 144.0, 1 / 144.0, 1 / 144.0, 1 / 144.0, 1 / 144.0},
         {0, 1, 0, 1, 0}},
        {"a 30 Hz display: two frames a tick", {2 * f, 2 * f, 2 * f}, {2, 2, 2}},
        {"a stall: at most six frames, the rest dropped", {1.0, f}, {6, 1}},
        {"a clock going back counts as no time", {-0.5, f}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wb::Engine engine;
        Counter& n = engine.addModule<Counter>();
        wb::FramePacer pacer;
        for (std::size_t i = 0; i < c.ticks.size(); ++i) {
            const int before = n.frames, drawnBefore = n.drawn;
            EXPECT_EQ(pacer.tick(engine, c.ticks[i]), c.frames[i]) << "tick " << i;
            EXPECT_EQ(n.frames - before, c.frames[i]) << "tick " << i;
            EXPECT_EQ(n.drawn - drawnBefore, c.frames[i] > 0 ? 1 : 0) << "tick " << i;
        }
        for (float len : n.lengths) EXPECT_EQ(len, wb::FramePacer::kFrame);
    }
}

TEST(FramePacer, RunsThePlaybackSpeedsFramesPerShownFrame) {
    for (int speed : {1, 2, 4}) {
        SCOPED_TRACE(speed);
        wb::Engine engine;
        Counter& n = engine.addModule<Counter>();
        engine.setPlaybackSpeed(speed);
        wb::FramePacer pacer;
        for (int i = 0; i < 10; ++i) pacer.tick(engine, 1.0 / 60.0);
        EXPECT_EQ(n.frames, 10 * speed);
        EXPECT_EQ(n.drawn, 10);
    }
    wb::Engine engine;
    engine.setPlaybackSpeed(0);
    EXPECT_EQ(engine.playbackSpeed(), 1);
    engine.setPlaybackSpeed(1000);
    EXPECT_EQ(engine.playbackSpeed(), wb::Engine::kMaxPlaybackSpeed);
}

}  // namespace
