// One drawn frame of 800 sprites and 60 interface elements at 1080 x 1920 pixels, in a real window
// (run under Xvfb: xvfb-run -a -s "-screen 0 1280x2048x24" build/rel/bench/presentation_bench).
// The sprites are tiled over the screen (overdraw about 1; 2 with the background of argument 2). The scene
// changes every iteration, so every frame is really drawn. Without a display it falls back to the headless
// offscreen renderer and says so in the label.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/settings_store.h"
#include "engine/sprite.h"
#include "engine/ui.h"
#include "game/field/lock_level_rounded.h"
#include "game/scenes/game_scene.h"

namespace {

void buildScene(wb::Engine& e, bool background) {
    auto& cam = e.createObject("Camera").addComponent<wb::Camera>();
    cam.orthographicSize = 6.4f;
    if (background && wb::hasArt("background")) {
        // The game's picture behind the field, filling the view.
        auto& bg = e.createObject("Background").addComponent<wb::SpriteRenderer>("background");
        bg.setSize({7.2f, 12.8f});
        bg.setOrderInLayer(-10);
    }
    const char* colors[] = {"ball_blue", "ball_red", "ball_green", "ball_yellow"};
    const int sprites = std::getenv("WB_BENCH_SPRITES") ? std::atoi(std::getenv("WB_BENCH_SPRITES")) : 800;
    for (int i = 0; i < sprites; ++i) {
        wb::Object& o = e.createObject("Ball");
        // A 25 x 32 grid over the whole view (about 54-pixel sprites, each pixel covered about once), like a
        // full field of small bubbles with their effects.
        int row = (i / 25) % 32, col = i % 25;
        o.transform().setPosition({-3.45f + col * 0.288f + (row % 2) * 0.144f, 6.2f - row * 0.4f});
        auto& s = o.addComponent<wb::SpriteRenderer>(wb::hasArt(colors[i % 4]) ? colors[i % 4] : "@circle");
        s.setSize({0.36f, 0.36f});
        s.setColor(wb::Color::rgb(static_cast<uint8_t>(60 * (i % 4)), 180, 255));
        s.setOrderInLayer(i % 7);
    }
    wb::Object& canvas = e.createObject("Canvas");
    canvas.addComponent<wb::Canvas>();
    for (int i = 0; i < 60; ++i) {
        wb::Object& o = e.createObject("Element", &canvas);
        auto& rt = o.addComponent<wb::RectTransform>();
        rt.setAnchor({0.f, 0.f});
        rt.setPosition({90.f + (i % 6) * 180.f, 200.f + (i / 6) * 170.f});
        rt.setSize({160.f, 120.f});
        if (i % 2 == 0) {
            o.addComponent<wb::UiImage>().setColor(wb::Color::rgb(20, 30, 80, 200));
        } else {
            auto& t = o.addComponent<wb::UiText>("Label " + std::to_string(i));
            t.setFontSize(40.f);
            t.setOutline(3.f, wb::Color::black());
        }
    }
}

// CPU time of every thread of the process (the software GL's drawing threads too), in milliseconds.
double processCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void BM_DrawFrame(benchmark::State& state) {
    wb::Engine e;
    wb::GraphicsOptions o;
    o.width = 1080;
    o.height = 1920;
    o.vsync = false;  // measure drawing, not waiting for the display
    o.renderer = state.range(0) == 1 ? wb::GraphicsOptions::Renderer::software
                                     : wb::GraphicsOptions::Renderer::accelerated;
    const bool background = state.range(0) == 2;
    auto g = wb::makeWindowGraphics(e, o);
    bool windowed = g.ok();
    if (!windowed) {
        o.drawHeadlessFrames = true;
        g = wb::makeHeadlessGraphics(e, o);
    }
    if (!g.ok()) {
        state.SkipWithError(g.error().c_str());
        return;
    }
    buildScene(e, background);
    e.frame(1.f / 60.f);  // textures made
    wb::Object* cam = &wb::Camera::main()->object();
    float wobble = 0.f;
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        wobble = -wobble + 0.001f;
        cam->transform().setPosition({wobble, 0.f});
        e.frame(1.f / 60.f);
        benchmark::DoNotOptimize((*g)->drewLastFrame());
    }
    // CPU of every thread (the software GL's drawing threads too), per frame.
    state.counters["all_threads_cpu_ms"] =
        benchmark::Counter((processCpuMs() - cpuBefore) / static_cast<double>(state.iterations()));
    wb::Vec2 s = (*g)->screenSize();
    state.SetLabel(
        std::string(windowed ? (o.renderer == wb::GraphicsOptions::Renderer::software ? "software window "
                                                                                      : "window ")
                             : "headless ") +
        (background ? "with background " : "") + std::to_string(static_cast<int>(s.x)) + "x" +
        std::to_string(static_cast<int>(s.y)));
}
// Argument 0: the accelerated renderer when there is one; 1: SDL's software renderer; 2: the accelerated
// renderer with the game's full-screen background picture under the sprites.
BENCHMARK(BM_DrawFrame)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The game itself at 1080 x 1920 in a real window: level 12 (a full field over the game's background, the
// interface), the pointer held and swept so that the aim line moves every frame, as a player aiming.
// Argument 0: the accelerated renderer, 1: SDL's software renderer; argument 1: 1 draws only the changed
// parts of the screen, 0 every frame whole. Reported per frame: the CPU of all threads (the game's and the
// software GL's), and the share of the screen drawn.
void BM_AimingInTheGame(benchmark::State& state) {
    const bool software = state.range(0) == 1, partial = state.range(1) == 1;
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("wb-aim-bench-" + std::to_string(::getpid()));
    {
        auto store = wb::SettingsStore::open(data);
        wb::Engine e;
        e.setSettings(store.get());
        wb::GraphicsOptions o;
        o.width = 1080;
        o.height = 1920;
        o.vsync = false;
        o.renderer =
            software ? wb::GraphicsOptions::Renderer::software : wb::GraphicsOptions::Renderer::accelerated;
        auto g = wb::makeWindowGraphics(e, o);
        if (!g.ok()) {
            state.SkipWithError(g.error().c_str());
            return;
        }
        wb::Graphics& gr = **g;
        gr.setPartialRedraw(partial);
        wb::registerGameScenes(e);
        store->setInt("OpenLevel", 12);
        e.loadSceneNow("game");
        for (int i = 0; i < 240; ++i) e.frame(1.f / 60.f);  // the level's opening is over
        const wb::Vec2 size = gr.screenSize();
        const wb::Vec2 launcher{size.x * 0.5f, size.y * 0.86f};
        auto at = [&](float turn) {  // a point above the launcher, `turn` radians off straight up
            return wb::Vec2{launcher.x + std::sin(turn) * size.y * 0.3f,
                            launcher.y - std::cos(turn) * size.y * 0.3f};
        };
        e.input().queue({wb::InputEvent::Type::pointerDown, at(0.f)});
        for (int i = 0; i < 10; ++i) e.frame(1.f / 60.f);
        float turn = 0.f, step = 0.012f;
        double pixels = 0.;
        long drawn = 0;
        const double cpuBefore = processCpuMs();
        for (auto _ : state) {
            turn += step;
            if (std::fabs(turn) > 1.f) step = -step;
            e.input().queue({wb::InputEvent::Type::pointerMove, at(turn)});
            e.frame(1.f / 60.f);
            if (gr.drewLastFrame()) {
                ++drawn;
                pixels += gr.areaPixelsLastFrame();
            }
        }
        state.counters["all_threads_cpu_ms"] =
            benchmark::Counter((processCpuMs() - cpuBefore) / static_cast<double>(state.iterations()));
        state.counters["screen_share_drawn"] =
            drawn ? pixels / static_cast<double>(drawn) / (static_cast<double>(size.x) * size.y) : 0.;
        state.counters["frames_drawn_share"] =
            static_cast<double>(drawn) / static_cast<double>(state.iterations());
        state.SetLabel(std::string(software ? "software" : "accelerated") +
                       (partial ? ", changed parts" : ", whole frames"));
        e.input().queue({wb::InputEvent::Type::pointerUp, at(turn)});
    }
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
}
BENCHMARK(BM_AimingInTheGame)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// A Round field turning, as after every shot on a Round level: level 8 (or WB_BENCH_ROUND_LEVEL) at 1080 x
// 1920 in a real window on SDL's software renderer, the wheel turned on by 0.7 degree a frame (a turn's
// pace as it eases in), every frame drawn. Argument: 1 draws turned art from copies turned once per angle
// (the game's way), 0 lets the renderer turn every copy (as before them). Reported per frame: the CPU of all
// threads. With WB_BENCH_SHOTS=DIR, the first repetition saves the wheel turned 0, 7.5, 33, 90 and 161.3
// degrees there (round-<angle>-<argument>.png), to be compared (tools/perf/README.md).
void BM_TurningRoundField(benchmark::State& state) {
    const bool copies = state.range(0) == 1;
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("wb-round-bench-" + std::to_string(::getpid()));
    static bool shotsTaken[2] = {false, false};
    {
        auto store = wb::SettingsStore::open(data);
        wb::Engine e;
        e.setSettings(store.get());
        wb::GraphicsOptions o;
        o.width = 1080;
        o.height = 1920;
        o.vsync = false;
        o.renderer = wb::GraphicsOptions::Renderer::software;
        auto g = wb::makeWindowGraphics(e, o);
        if (!g.ok()) {
            state.SkipWithError(g.error().c_str());
            return;
        }
        wb::Graphics& gr = **g;
        gr.setTurnedCopies(copies);
        wb::registerGameScenes(e);
        const char* level = std::getenv("WB_BENCH_ROUND_LEVEL");
        store->setInt("OpenLevel", level ? std::atoi(level) : 8);
        e.loadSceneNow("game");
        for (int i = 0; i < 240; ++i) e.frame(1.f / 60.f);  // the level's opening is over
        // A teaching level's card is closed (Return presses "Got it") and has gone from the screen.
        e.input().queue({wb::InputEvent::Type::keyDown, {}, wb::Key::enter});
        e.frame(1.f / 60.f);
        e.input().queue({wb::InputEvent::Type::keyUp, {}, wb::Key::enter});
        for (int i = 0; i < 60; ++i) e.frame(1.f / 60.f);
        wb::LockLevelRounded* wheel = wb::LockLevelRounded::Instance.get();
        if (!wheel) {
            state.SkipWithError("the level has no turning field");
            return;
        }
        auto turnTo = [&](float angle) {
            wheel->newRot = angle;
            wheel->transform().setRotation(angle);
            e.frame(1.f / 60.f);
        };
        const char* shots = std::getenv("WB_BENCH_SHOTS");
        if (shots && !shotsTaken[copies ? 1 : 0]) {
            shotsTaken[copies ? 1 : 0] = true;
            for (float angle : {0.f, 7.5f, 33.f, 90.f, 161.3f}) {
                turnTo(angle);
                turnTo(angle);  // settled: nothing left of the frame before
                char name[64];
                std::snprintf(name, sizeof name, "round-%g-%d.png", static_cast<double>(angle),
                              copies ? 1 : 0);
                auto saved = gr.saveScreenshot(std::filesystem::path(shots) / name);
                if (!saved) state.SkipWithError(saved.error().c_str());
            }
        }
        float angle = 0.f;
        const double cpuBefore = processCpuMs();
        for (auto _ : state) {
            angle += 0.7f;
            turnTo(angle);
        }
        state.counters["all_threads_cpu_ms"] =
            benchmark::Counter((processCpuMs() - cpuBefore) / static_cast<double>(state.iterations()));
        state.SetLabel(copies ? "software, turned copies" : "software, turned by the renderer");
    }
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
}
BENCHMARK(BM_TurningRoundField)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The first 3 s of the game in a real window (180 frames of 1/60 s): level 1 opening at 540 x 960 with
// its popup. Reported: the frames drawn, the frames marked as changed that came out the same (not
// drawn), and the CPU of all threads per frame. Argument: 0 accelerated, 1 software renderer.
void BM_StartingTheGame(benchmark::State& state) {
    const bool software = state.range(0) == 1;
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("wb-start-bench-" + std::to_string(::getpid()));
    double drawn = 0., unchanged = 0., cpu = 0.;
    for (auto _ : state) {
        auto store = wb::SettingsStore::open(data);
        wb::Engine e;
        e.setSettings(store.get());
        wb::GraphicsOptions o;
        o.vsync = false;
        o.renderer =
            software ? wb::GraphicsOptions::Renderer::software : wb::GraphicsOptions::Renderer::accelerated;
        const double before = processCpuMs();
        auto g = wb::makeWindowGraphics(e, o);
        if (!g.ok()) {
            state.SkipWithError(g.error().c_str());
            return;
        }
        wb::registerGameScenes(e);
        store->setInt("OpenLevel", 1);
        e.loadSceneNow("game");
        for (int i = 0; i < 180; ++i) e.frame(1.f / 60.f);
        cpu += processCpuMs() - before;
        drawn += static_cast<double>((*g)->framesDrawn());
        unchanged += static_cast<double>((*g)->framesUnchanged());
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["frames_drawn"] = drawn / runs;
    state.counters["frames_unchanged_not_drawn"] = unchanged / runs;
    state.counters["all_threads_cpu_ms_per_frame"] = cpu / runs / 180.;
    state.SetLabel(software ? "software" : "accelerated");
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
}
BENCHMARK(BM_StartingTheGame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
