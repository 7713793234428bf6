// One drawn frame of 800 sprites and 60 interface elements at 1080 x 1920 pixels, in a real window
// (run under Xvfb: xvfb-run -a -s "-screen 0 1280x2048x24" build/rel/bench/presentation_bench).
// The sprites are tiled over the screen (overdraw about 1; 2 with the background of argument 2). The scene
// changes every iteration, so every frame is really drawn. Without a display it falls back to the headless
// offscreen renderer and says so in the label.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/sprite.h"
#include "engine/ui.h"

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
    auto processCpu = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
               (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    const double cpuBefore = processCpu();
    for (auto _ : state) {
        wobble = -wobble + 0.001f;
        cam->transform().setPosition({wobble, 0.f});
        e.frame(1.f / 60.f);
        benchmark::DoNotOptimize((*g)->drewLastFrame());
    }
    // CPU of every thread (the software GL's drawing threads too), per frame.
    state.counters["all_threads_cpu_ms"] =
        benchmark::Counter((processCpu() - cpuBefore) / static_cast<double>(state.iterations()));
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

}  // namespace

BENCHMARK_MAIN();
