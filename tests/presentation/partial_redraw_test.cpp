// Drawing only what changed: a run of frames drawn with partial redraw shows, frame after frame, exactly
// the pixels of the same frames drawn whole, with the software renderer (headless) and in a window
// (accelerated when there is one; skipped without a display).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/graphics.h"
#include "engine/particles.h"
#include "engine/random.h"
#include "engine/sprite.h"
#include "engine/ui.h"
#include "presentation_support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace wb;

namespace {

struct Scene {
    std::vector<Object*> balls;
    std::vector<Object*> dots;
    Object* mover = nullptr;
    Object* edge = nullptr;
    UiText* score = nullptr;
    UiImage* timer = nullptr;
    Object* panel = nullptr;
    Object* canvas = nullptr;
};

// A field of overlapping sprites (some turned, flipped, faded) over a large picture, a sprite at the
// screen's edge, a line of small dots (the aim line), an interface of outlined texts, panels and fills.
Scene buildScene(Engine& e) {
    Scene s;
    auto& cam = e.createObject("Camera").addComponent<Camera>();
    cam.orthographicSize = 5.f;
    cam.backgroundColor = Color::rgb(20, 24, 40);
    Object& back = e.createObject("Back");
    auto& bs = back.addComponent<SpriteRenderer>("halves");
    bs.setSize({4.5f, 4.5f});
    bs.setOrderInLayer(-10);
    const char* names[] = {"solid_red", "halves", "solid_green", "@circle", "solid_blue"};
    for (int i = 0; i < 30; ++i) {
        Object& o = e.createObject("Ball");
        o.transform().setPosition({-2.3f + (i % 6) * 0.83f + (i / 6 % 2) * 0.4f, 4.f - (i / 6) * 0.71f});
        o.transform().setRotation(i % 4 == 1 ? 90.f : (i % 7 == 3 ? 33.f : 0.f));
        auto& sr = o.addComponent<SpriteRenderer>(names[i % 5]);
        sr.setSize({0.95f, 0.95f});
        sr.setFlipX(i % 5 == 2);
        sr.setOrderInLayer(i % 3);
        if (i % 6 == 4) sr.setColor({1.f, 0.7f, 0.3f, 0.55f});
        s.balls.push_back(&o);
    }
    for (int i = 0; i < 12; ++i) {
        Object& o = e.createObject("Dot");
        o.transform().setPosition({0.1f * i, -3.5f + 0.5f * i});
        auto& sr = o.addComponent<SpriteRenderer>("@circle");
        sr.setSize({0.18f, 0.18f});
        sr.setOrderInLayer(20);
        s.dots.push_back(&o);
    }
    s.mover = &e.createObject("Mover");
    s.mover->transform().setPosition({-1.5f, -1.f});
    auto& ms = s.mover->addComponent<SpriteRenderer>("solid_green");
    ms.setSize({1.3f, 1.3f});
    ms.setColor({1.f, 1.f, 1.f, 0.8f});
    ms.setOrderInLayer(5);
    s.edge = &e.createObject("Edge");
    s.edge->transform().setPosition({2.75f, -2.f});
    s.edge->addComponent<SpriteRenderer>("halves").setSize({1.1f, 1.1f});

    s.canvas = &e.createObject("Canvas");
    s.canvas->addComponent<Canvas>();
    s.panel = &e.createObject("Panel", s.canvas);
    auto& prt = s.panel->addComponent<RectTransform>();
    prt.setPosition({0.f, 760.f});
    prt.setSize({900.f, 220.f});
    s.panel->addComponent<UiImage>().setColor(Color::rgb(30, 40, 120, 210));
    Object& label = e.createObject("Score", s.panel);
    label.addComponent<RectTransform>().setSize({900.f, 220.f});
    s.score = &label.addComponent<UiText>("Score 0");
    s.score->setFontSize(110.f);
    s.score->setOutline(8.f, Color::rgb(80, 10, 10));
    Object& timer = e.createObject("Timer", s.canvas);
    auto& trt = timer.addComponent<RectTransform>();
    trt.setPosition({-380.f, -800.f});
    trt.setSize({200.f, 200.f});
    s.timer = &timer.addComponent<UiImage>("solid_blue");
    s.timer->setFillMethod(FillMethod::radial);
    s.timer->setFillAmount(0.3f);
    return s;
}

// What happens between frames, one step a frame (the first frame draws the scene as built).
std::vector<std::function<void(Engine&, Scene&)>> steps() {
    return {
        [](Engine&, Scene&) {},  // nothing
        [](Engine&, Scene& s) {
            s.mover->transform().translate({0.013f, 0.007f});
        },  // less than a pixel
        [](Engine&, Scene& s) {
            s.mover->transform().translate({0.9f, 1.2f});
        },  // across the field
        [](Engine&, Scene& s) {
            s.balls[7]->getComponent<SpriteRenderer>()->setColor({0.3f, 1.f, 1.f, 0.7f});
        },
        [](Engine&, Scene& s) { s.balls[8]->setActive(false); },  // one disappears
        [](Engine&, Scene& s) { s.balls[13]->getComponent<SpriteRenderer>()->setOrderInLayer(9); },  // on top
        [](Engine&, Scene& s) { s.balls[14]->transform().setRotation(61.f); },
        [](Engine& e, Scene& s) {  // a new one, and another destroyed
            Object& o = e.createObject("New");
            o.transform().setPosition({0.4f, 1.1f});
            o.addComponent<SpriteRenderer>("solid_red").setSize({0.9f, 0.9f});
            e.destroy(*s.balls[20]);
        },
        [](Engine&, Scene& s) {  // the aim line swings
            for (std::size_t i = 0; i < s.dots.size(); ++i)
                s.dots[i]->transform().setPosition({-0.12f * static_cast<float>(i), -3.5f + 0.5f * i});
        },
        [](Engine&, Scene& s) {
            s.edge->transform().translate({0.21f, 0.33f});
        },  // over the edge
        [](Engine&, Scene& s) { s.score->setText("Score 120"); },
        [](Engine&, Scene& s) { s.timer->setFillAmount(0.55f); },
        [](Engine&, Scene& s) {
            s.panel->getComponent<RectTransform>()->setPosition({40.f, 700.f});
        },
        [](Engine&, Scene& s) { s.panel->getComponent<UiImage>()->setColor(Color::rgb(120, 40, 30, 160)); },
        [](Engine& e, Scene&) {  // a burst of particles, running on for a few frames
            Object& fx = e.createObject("Fx");
            fx.transform().setPosition({1.f, 0.5f});
            fx.addComponent<ParticleSystem>(ParticlePreset::burst);
        },
        [](Engine&, Scene&) {},
        [](Engine&, Scene&) {},
        [](Engine&, Scene& s) {
            s.mover->transform().setLocalScale({1.4f, 1.4f});
        },
        [](Engine&, Scene&) {
            Camera::main()->transform().translate({0.3f, 0.f});
        },  // everything moves
        [](Engine&, Scene& s) {
            s.dots[3]->transform().translate({0.05f, 0.f});
        },
    };
}

struct Frames {
    std::vector<Image> frames;
    int partialFrames = 0;  // frames drawn as parts of the screen
};

enum class Where { offscreen, acceleratedWindow, softwareWindow };

Frames drawRun(Where where, bool partial) {
    const bool windowed = where != Where::offscreen;
    Engine e;
    GraphicsOptions o;
    o.renderer = where == Where::softwareWindow ? GraphicsOptions::Renderer::software
                                                : GraphicsOptions::Renderer::accelerated;
    o.width = 270;
    o.height = 480;
    o.vsync = false;
    o.drawHeadlessFrames = true;
    auto g = windowed ? makeWindowGraphics(e, o) : makeHeadlessGraphics(e, o);
    Frames run;
    if (!g.ok()) return run;
    Graphics& gr = **g;
    gr.setPartialRedraw(partial);
    Random::global().seed(7);  // the particles' burst
    Scene s = buildScene(e);
    e.frame(wbtest::kFrame);
    run.frames.push_back(gr.capture());
    for (const auto& step : steps()) {
        step(e, s);
        e.frame(wbtest::kFrame);
        if (gr.drewLastFrame() && gr.areasLastFrame() > 0 &&
            gr.areaPixelsLastFrame() < gr.screenSize().x * gr.screenSize().y)
            ++run.partialFrames;
        run.frames.push_back(gr.capture());
    }
    return run;
}

void expectSameFrames(const Frames& whole, const Frames& partial) {
    ASSERT_NO_FATAL_FAILURE(wbtest::expectSameFrames(whole.frames, partial.frames, "drawn whole", "in parts"));
    // Most steps change a small part of the screen: those frames were drawn in parts.
    EXPECT_GE(partial.partialFrames, 10);
    EXPECT_EQ(whole.partialFrames, 0);
}

using PartialRedrawTest = wbtest::FixtureArtTest;

TEST_F(PartialRedrawTest, FramesDrawnInPartsMatchFramesDrawnWhole) {
    struct Case {
        const char* what;
        Where where;
    };
    for (const Case& c : {Case{"offscreen (software)", Where::offscreen},
                          Case{"window, accelerated renderer", Where::acceleratedWindow},
                          Case{"window, software renderer", Where::softwareWindow}}) {
        SCOPED_TRACE(c.what);
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler driverAllocations;  // the GL driver's own blocks (see the batching test)
#endif
        Frames whole = drawRun(c.where, false);
        Frames partial = drawRun(c.where, true);
        auto opened = [](const Frames& f) { return !f.frames.empty() && !f.frames.front().empty(); };
        if (c.where != Where::offscreen && (!opened(whole) || !opened(partial))) {
            std::printf("no window could be opened: %s skipped\n", c.what);
            continue;
        }
        expectSameFrames(whole, partial);
    }
}

}  // namespace
