// One engine frame under load: updating objects, waiting routines, running tweens.
#include <benchmark/benchmark.h>

#include "engine/engine.h"

namespace {

// Measures how long one engine frame takes with different kinds of load. Each benchmark fills a
// fresh engine, runs one frame untimed, then times further frames, so the cost of the setup and of
// the first frame stays out of the result. Game time advances by a fixed 1/60 second per frame,
// however long the frame really takes.
struct Spinner : wb::Component {
    float angle = 0.f;
    void update() override { angle += wb::gameTime().deltaTime; }
};

// Has no update of its own; it only carries the routines.
struct Host : wb::Component {};

// At 1/60 second a frame this wait would take 6e10 frames, so the routines stay suspended
// throughout the measurement.
wb::Routine waitLong() { co_await wb::seconds(1e9); }

wb::Routine everyFrame() {
    for (;;) co_await wb::nextFrame();
}

void BM_FrameWithUpdatingObjects(benchmark::State& state) {
    wb::Engine e;
    for (int i = 0; i < state.range(0); ++i) e.createObject("o").addComponent<Spinner>();
    e.frame(1.f / 60.f);
    for (auto _ : state) e.frame(1.f / 60.f);
}
BENCHMARK(BM_FrameWithUpdatingObjects)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_FrameWithWaitingRoutines(benchmark::State& state) {
    wb::Engine e;
    auto& host = e.createObject("host").addComponent<Host>();
    for (int i = 0; i < state.range(0); ++i) host.startRoutine(waitLong());
    e.frame(1.f / 60.f);
    for (auto _ : state) e.frame(1.f / 60.f);
}
BENCHMARK(BM_FrameWithWaitingRoutines)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The rotations have no end, so the number of running tweens stays constant over the timed frames.
void BM_FrameWithRunningTweens(benchmark::State& state) {
    wb::Engine e;
    for (int i = 0; i < state.range(0); ++i) e.tweens().rotateForever(e.createObject("t"), 90.f);
    e.frame(1.f / 60.f);
    for (auto _ : state) e.frame(1.f / 60.f);
}
BENCHMARK(BM_FrameWithRunningTweens)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The target case: 1,000 updating objects and 1,000 routines resuming every frame.
void BM_FrameTargetCase(benchmark::State& state) {
    wb::Engine e;
    for (int i = 0; i < 1000; ++i) e.createObject("o").addComponent<Spinner>();
    auto& host = e.createObject("host").addComponent<Host>();
    for (int i = 0; i < 1000; ++i) host.startRoutine(everyFrame());
    e.frame(1.f / 60.f);
    for (auto _ : state) e.frame(1.f / 60.f);
}
BENCHMARK(BM_FrameTargetCase)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
