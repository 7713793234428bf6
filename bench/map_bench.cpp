// The level map at 1080 x 1920 pixels in a real window (run under Xvfb: xvfb-run -a -s "-screen 0
// 1280x2048x24" build/rel/bench/map_bench):
//   BM_MapScrollFrame  one frame of the map with 100 markers while it scrolls (the wheel turns every
//                      frame, so every frame is really drawn), the strip's countdown running; argument 1
//                      moves the scrolled map's pixels and draws what the move uncovers (the default),
//                      0 draws every scrolled frame whole. WB_MAP_BENCH_SIZE=540x960 sets another size,
//                      WB_MAP_BENCH_RENDERER=gl the accelerated renderer (which draws scrolled frames whole).
//   BM_MapStart        from an empty engine to the first drawn frame of the map (scene built, art and texts
//                      rasterised), CPU time of the whole process
// Without a display they fall back to the headless offscreen renderer and say so in the label.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/settings_store.h"
#include "game/progress/init_script.h"
#include "game/progress/profile_keys.h"
#include "game/scenes/game_scene.h"
#include "game/scenes/map_scene.h"
#include "game/ui/level_map.h"

namespace {

double processCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct MapRun {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("wb-map-bench-" + std::to_string(getpid()));
    std::unique_ptr<wb::SettingsStore> store;
    wb::Engine engine;
    wb::Graphics* graphics = nullptr;
    bool windowed = false;
    std::string sizeName;

    explicit MapRun(benchmark::State& state) {
        std::filesystem::remove_all(dir);
        store = wb::SettingsStore::open(dir);
        // A player half way along with lives missing: the countdown runs.
        store->setInt(wb::keys::Lauched, 1);
        store->setInt(wb::keys::Lifes, 3);
        for (int l = 1; l <= 50; ++l) store->setInt(wb::keys::starsCount(l), 1 + l % 3);
        store->save();
        engine.setSettings(store.get());
        wb::GraphicsOptions o;
        o.width = 1080;
        o.height = 1920;
        if (const char* r = std::getenv("WB_MAP_BENCH_RENDERER"); r && std::string(r) == "gl")
            o.renderer = wb::GraphicsOptions::Renderer::accelerated;
        if (const char* size = std::getenv("WB_MAP_BENCH_SIZE"))
            std::sscanf(size, "%dx%d", &o.width, &o.height);
        sizeName = std::to_string(o.width) + "x" + std::to_string(o.height);
        o.vsync = false;
        auto g = wb::makeWindowGraphics(engine, o);
        windowed = g.ok();
        if (!windowed) {
            o.drawHeadlessFrames = true;
            g = wb::makeHeadlessGraphics(engine, o);
        }
        if (!g.ok()) {
            state.SkipWithError(g.error().c_str());
            return;
        }
        graphics = *g;
    }
    ~MapRun() {
        wb::InitScript::services = {};
        std::filesystem::remove_all(dir);
    }
    std::string label() const { return (windowed ? "window " : "headless ") + sizeName; }
};

void BM_MapScrollFrame(benchmark::State& state) {
    MapRun run(state);
    if (!run.graphics) return;
    run.graphics->setScrollMoves(state.range(0) != 0);
    wb::registerGameScenes(run.engine);
    wb::registerMapScene(run.engine, 100);
    run.engine.loadSceneNow("map");
    for (int i = 0; i < 3; ++i) run.engine.frame(1.f / 60.f);
    float direction = 1.f;
    int turns = 0;
    const double cpuBefore = processCpuMs();
    int moved = 0;
    for (auto _ : state) {
        // A notch of the wheel every frame, back and forth along a stretch of the map.
        if (++turns % 40 == 0) direction = -direction;
        run.engine.input().queue({wb::InputEvent::Type::wheel, {0.f, direction}});
        run.engine.frame(1.f / 60.f);
        benchmark::DoNotOptimize(run.graphics->drewLastFrame());
        moved += run.graphics->movedLastFrame() ? 1 : 0;
    }
    // The share of frames that moved the scrolled map instead of drawing it all.
    state.counters["moved_share"] = static_cast<double>(moved) / static_cast<double>(state.iterations());
    state.counters["all_threads_cpu_ms"] =
        benchmark::Counter((processCpuMs() - cpuBefore) / static_cast<double>(state.iterations()));
    state.SetLabel(run.label() + ", 100 markers");
}
BENCHMARK(BM_MapScrollFrame)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_MapStart(benchmark::State& state) {
    for (auto _ : state) {
        const double cpu0 = processCpuMs();
        {
            MapRun run(state);
            if (!run.graphics) return;
            wb::registerGameScenes(run.engine);
            wb::registerMapScene(run.engine);
            run.engine.loadSceneNow("map");
            run.engine.frame(1.f / 60.f);
            benchmark::DoNotOptimize(run.graphics->framesDrawn());
            state.counters["start_cpu_ms"] = processCpuMs() - cpu0;
            state.SetLabel(run.label());
        }
    }
}
BENCHMARK(BM_MapStart)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
