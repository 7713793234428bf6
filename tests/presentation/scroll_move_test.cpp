// A scrolled view is moved as it is drawn, and only what the move uncovers and what did not move with it
// is drawn again: frame after frame, the pixels equal the same frames drawn whole, offscreen and in a
// window with the software renderer (skipped without a display).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/graphics.h"
#include "engine/ui.h"
#include "presentation_support.h"

using namespace wb;

namespace {

struct Scene {
    RectTransform* content = nullptr;
    UiText* label = nullptr;
    UiImage* marker = nullptr;
    Object* overlay = nullptr;
    Object* canvas = nullptr;
};

// A scroll view under a strip, over a content of two tall stretched pictures (tinted, cut by the view),
// markers with outlined numbers (scaled art, some cut at the view's edges) and a bar standing out 25
// reference pixels below each (one marker grown by its own scale), plain fills, and a translucent panel
// that stays over the view. `within`: the markers' RectTransform::drawnWithin.
Scene buildScene(Engine& e, float within = -1.f) {
    Scene s;
    s.canvas = &e.createObject("Canvas");
    s.canvas->addComponent<Canvas>();
    Object& strip = e.createObject("Strip", s.canvas);
    auto& srt = strip.addComponent<RectTransform>();
    srt.setAnchors({0.f, 1.f}, {1.f, 1.f});
    srt.setPosition({0.f, -90.f});
    srt.setSize({0.f, 180.f});
    strip.addComponent<UiImage>().setColor(Color::rgb(60, 30, 120));

    Object& view = e.createObject("View", s.canvas);
    auto& vrt = view.addComponent<RectTransform>();
    vrt.stretch();
    vrt.setPosition({0.f, -100.f});
    vrt.setSize({0.f, -200.f});  // a little below the strip
    auto& scroll = view.addComponent<UiScrollView>();
    Object& content = e.createObject("Content", &view);
    s.content = &content.addComponent<RectTransform>();
    s.content->setAnchors({0.5f, 0.f}, {0.5f, 0.f});
    s.content->setPivot({0.5f, 0.f});
    s.content->setSize({1080.f, 5000.f});
    scroll.content = s.content;
    for (int i = 0; i < 2; ++i) {
        Object& piece = e.createObject("Piece", &content);
        auto& prt = piece.addComponent<RectTransform>();
        prt.setAnchors({0.5f, 0.f}, {0.5f, 0.f});
        prt.setPivot({0.5f, 0.f});
        prt.setPosition({0.f, 2500.f * static_cast<float>(i)});
        prt.setSize({1080.f, 2500.f});
        piece.addComponent<UiImage>("halves").setColor(i == 0 ? Color::white() : Color::rgb(255, 210, 160));
    }
    for (int i = 0; i < 24; ++i) {
        Object& m = e.createObject("Marker", &content);
        auto& mrt = m.addComponent<RectTransform>();
        mrt.setAnchors({0.f, 0.f}, {0.f, 0.f});
        mrt.setPosition({180.f + static_cast<float>(i % 4) * 230.f, 150.f + static_cast<float>(i) * 190.f});
        mrt.setSize({170.f, 170.f});
        mrt.drawnWithin = within;
        if (i == 9) m.transform().setLocalScale({1.3f, 1.3f});
        auto& img = m.addComponent<UiImage>(i % 3 == 0 ? "solid_red" : "solid_green");
        img.preserveAspect = true;
        if (i == 5) s.marker = &img;
        Object& n = e.createObject("Number", &m);
        n.addComponent<RectTransform>().setSize({150.f, 90.f});
        auto& t = n.addComponent<UiText>(std::to_string(i + 1));
        t.setFontSize(64.f);
        t.setOutline(5.f, Color::rgb(60, 30, 120));
        if (i == 6) s.label = &t;
        Object& f = e.createObject("Fill", &m);
        auto& frt = f.addComponent<RectTransform>();
        frt.setPosition({0.f, -100.f});
        frt.setSize({120.f, 20.f});
        f.addComponent<UiImage>().setColor(Color::rgb(250, 220, 40, 200));
    }
    s.overlay = &e.createObject("Overlay", s.canvas);
    auto& ort = s.overlay->addComponent<RectTransform>();
    ort.setPosition({200.f, -300.f});
    ort.setSize({400.f, 300.f});
    s.overlay->addComponent<UiImage>().setColor(Color::rgb(20, 20, 60, 150));
    return s;
}

void scrollBy(Scene& s, Vec2 by) {
    s.content->setPosition(s.content->position() + by);
}

// What happens between frames (the first frame draws the scene as built). The screen is 540 x 960: a
// reference pixel is half a screen pixel.
std::vector<std::function<void(Engine&, Scene&)>> steps() {
    return {
        [](Engine&, Scene& s) {
            scrollBy(s, {0.f, -320.f});
        },  // further along: the content goes down
        [](Engine&, Scene& s) {
            scrollBy(s, {0.f, -320.f});
        },
        [](Engine&, Scene& s) {
            scrollBy(s, {0.f, 160.f});
        },  // back
        [](Engine&, Scene& s) {
            scrollBy(s, {0.f, -33.f});
        },  // not a whole screen pixel
        [](Engine&, Scene& s) {
            scrollBy(s, {0.f, -1.f});
        },
        [](Engine&, Scene& s) {  // scrolled while a marker's number changes
            scrollBy(s, {0.f, -240.f});
            s.label->setText("77");
        },
        [](Engine&, Scene& s) {  // and while one marker turns grey
            scrollBy(s, {0.f, 200.f});
            s.marker->setColor(Color::rgb(170, 170, 190));
        },
        [](Engine&, Scene& s) {  // the panel over the view moves as the view scrolls
            scrollBy(s, {0.f, -120.f});
            s.overlay->getComponent<RectTransform>()->setPosition({180.f, -260.f});
        },
        [](Engine&, Scene& s) {
            scrollBy(s, {40.f, -80.f});
        },  // sideways too
        [](Engine&, Scene& s) {
            scrollBy(s, {-40.f, 0.f});
        },
        [](Engine&, Scene& s) {
            scrollBy(s, {0.f, -1900.f});
        },                       // further than the view is high
        [](Engine&, Scene&) {},  // still
        [](Engine&, Scene& s) {  // a marker appears as the view scrolls
            scrollBy(s, {0.f, 400.f});
            s.marker->object().setActive(false);
        },
        [](Engine&, Scene& s) {
            scrollBy(s, {0.f, 400.f});
            s.marker->object().setActive(true);
        },
    };
}

struct Frames {
    std::vector<Image> frames;
    int movedFrames = 0;
};

Frames drawRun(bool window, bool moves, float within = -1.f) {
    Engine e;
    GraphicsOptions o;
    o.renderer = GraphicsOptions::Renderer::software;
    o.width = 540;
    o.height = 960;
    o.vsync = false;
    o.drawHeadlessFrames = true;
    auto g = window ? makeWindowGraphics(e, o) : makeHeadlessGraphics(e, o);
    Frames run;
    if (!g.ok()) {
        std::printf("%s could not be opened: %s\n", window ? "a window" : "the offscreen target", g.error().c_str());
        return run;
    }
    Graphics& gr = **g;
    // The reference draws every changed frame whole.
    gr.setPartialRedraw(moves);
    gr.setScrollMoves(moves);
    // Moved in the picture in memory: a move by the window system has a test of its own
    // (screen_scroll_test.cpp), and is not made where the X server's other windows cover this one.
    gr.setScrollOnScreen(false);
    Scene s = buildScene(e, within);
    e.frame(wbtest::kFrame);
    run.frames.push_back(gr.capture());
    for (const auto& step : steps()) {
        step(e, s);
        e.frame(wbtest::kFrame);
        if (gr.movedLastFrame()) ++run.movedFrames;
        run.frames.push_back(gr.capture());
    }
    return run;
}

using ScrollMoveTest = wbtest::FixtureArtTest;

TEST_F(ScrollMoveTest, ScrolledFramesMovedMatchFramesDrawnWhole) {
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "window, software renderer" : "offscreen");
        const Frames drawn = drawRun(window, false);
        const Frames moved = drawRun(window, true);
        // The markers passed over while out of sight, with the bound as tight as their bars.
        const Frames passed = drawRun(window, true, 25.f);
        // A busy X server now and then refuses one of the windows; without all there is nothing to compare.
        auto opened = [](const Frames& f) { return !f.frames.empty() && !f.frames.front().empty(); };
        if (window && (!opened(drawn) || !opened(moved) || !opened(passed))) {
            std::printf("no window could be opened for every run: the window case is skipped\n");
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(wbtest::expectSameFrames(drawn.frames, moved.frames, "drawn", "moved"));
        ASSERT_NO_FATAL_FAILURE(wbtest::expectSameFrames(drawn.frames, passed.frames, "drawn", "passed over"));
        // The whole-pixel scrolls were moved (not the one under a screen pixel, nor the long jump).
        EXPECT_GE(moved.movedFrames, 8);
        EXPECT_EQ(drawn.movedFrames, 0);
    }
}

}  // namespace
