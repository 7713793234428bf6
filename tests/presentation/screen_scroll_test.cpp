// A scroll moved by the window system (the X server copies what the window shows) with only what it
// uncovers and what did not move with it drawn and sent: what the window shows, frame after frame, is
// the same frames drawn whole; the picture in memory, left behind while the screen scrolls, is drawn whole
// again once the scrolling stops and before it is read back; a copy the server could not make whole (part
// of the window covered) has the window drawn whole again. Needs an X display and SDL's software renderer
// in a window; skipped, saying why, without them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/graphics.h"
#include "engine/ui.h"
#include "presentation_support.h"

using namespace wb;

namespace {

struct Scene {
    RectTransform* content = nullptr;
    UiImage* marker = nullptr;
    Object* panel = nullptr;
    Object* popup = nullptr;
};

// A strip over a scroll view of a tall stretched picture, scaled markers with numbers (some cut at the
// view's edges as it scrolls), and a translucent button fixed over the view (it stays while the view
// moves under it); a popup, closed at first.
Scene buildScene(Engine& e) {
    Scene s;
    Object& canvas = e.createObject("Canvas");
    canvas.addComponent<Canvas>();
    Object& strip = e.createObject("Strip", &canvas);
    auto& srt = strip.addComponent<RectTransform>();
    srt.setAnchors({0.f, 1.f}, {1.f, 1.f});
    srt.setPosition({0.f, -80.f});
    srt.setSize({0.f, 160.f});
    strip.addComponent<UiImage>().setColor(Color::rgb(60, 30, 120, 230));

    Object& view = e.createObject("View", &canvas);
    auto& vrt = view.addComponent<RectTransform>();
    vrt.stretch();
    vrt.setPosition({0.f, -75.f});
    vrt.setSize({0.f, -150.f});  // under the strip's lower edge
    auto& scroll = view.addComponent<UiScrollView>();
    Object& content = e.createObject("Content", &view);
    s.content = &content.addComponent<RectTransform>();
    s.content->setAnchors({0.5f, 0.f}, {0.5f, 0.f});
    s.content->setPivot({0.5f, 0.f});
    s.content->setSize({1080.f, 4000.f});
    scroll.content = s.content;
    Object& piece = e.createObject("Piece", &content);
    auto& prt = piece.addComponent<RectTransform>();
    prt.setAnchors({0.5f, 0.f}, {0.5f, 0.f});
    prt.setPivot({0.5f, 0.f});
    prt.setSize({1080.f, 4000.f});
    piece.addComponent<UiImage>("halves").setColor(Color::rgb(255, 230, 200));
    for (int i = 0; i < 20; ++i) {
        Object& m = e.createObject("Marker", &content);
        auto& mrt = m.addComponent<RectTransform>();
        mrt.setAnchors({0.f, 0.f}, {0.f, 0.f});
        mrt.setPosition({170.f + static_cast<float>(i % 4) * 240.f, 140.f + static_cast<float>(i) * 185.f});
        mrt.setSize({171.f, 171.f});  // drawn from a scaled copy
        auto& img = m.addComponent<UiImage>(i % 3 == 0 ? "solid_red" : "solid_green");
        img.preserveAspect = true;
        if (i == 4) s.marker = &img;
        Object& n = e.createObject("Number", &m);
        n.addComponent<RectTransform>().setSize({150.f, 90.f});
        auto& t = n.addComponent<UiText>(std::to_string(i + 1));
        t.setFontSize(60.f);
        t.setOutline(4.f, Color::rgb(60, 30, 120));
    }
    s.panel = &e.createObject("Button", &canvas);
    auto& brt = s.panel->addComponent<RectTransform>();
    brt.setAnchors({1.f, 1.f}, {1.f, 1.f});
    brt.setPosition({-110.f, -260.f});
    brt.setSize({150.f, 170.f});
    s.panel->addComponent<UiImage>("solid_blue").setColor(Color::rgb(255, 255, 255, 170));
    s.popup = &e.createObject("Popup", &canvas);
    auto& ort = s.popup->addComponent<RectTransform>();
    ort.setPosition({0.f, 100.f});
    ort.setSize({600.f, 400.f});
    s.popup->addComponent<UiImage>().setColor(Color::rgb(20, 20, 60, 200));
    s.popup->setActive(false);
    return s;
}

void scrollBy(Scene& s, float dy) {
    s.content->setPosition(s.content->position() + Vec2{0.f, dy});
}

// What happens between frames; reference pixels are half a screen pixel (the window is 540 x 960).
std::vector<std::function<void(Scene&)>> steps() {
    std::vector<std::function<void(Scene&)>> out;
    for (int i = 0; i < 8; ++i) out.push_back([](Scene& s) { scrollBy(s, -24.f); });  // a drag, 12 pixels a frame
    out.push_back([](Scene&) {});                                                    // held still a frame
    out.push_back([](Scene& s) {  // scrolled while a marker changes
        scrollBy(s, -24.f);
        s.marker->setColor(Color::rgb(170, 170, 190));
    });
    out.push_back([](Scene& s) { s.popup->setActive(true); });  // a part drawn while the picture is behind
    out.push_back([](Scene& s) { s.popup->setActive(false); });
    for (int i = 0; i < 6; ++i) out.push_back([](Scene& s) { scrollBy(s, 30.f); });  // back the other way
    out.push_back([](Scene& s) { scrollBy(s, 7.f); });                                // not a whole screen pixel
    for (int i = 0; i < 4; ++i) out.push_back([](Scene& s) { scrollBy(s, -2.f); });   // slowly
    return out;
}

// This process's window on the X server (found by its _NET_WM_PID), the last one mapped.
std::optional<::Window> ownWindow(Display* d) {
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
    if (pidAtom == None) return std::nullopt;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return std::nullopt;
    std::optional<::Window> found;
    for (unsigned int i = 0; i < n; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XWindowAttributes a{};
        if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data && count == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == ::getpid() &&
            XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) {
            found = children[i];
        }
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

// Whether a window stacked above `w` (another test's, on a shared X server) covers part of it.
bool covered(Display* d, ::Window w) {
    XWindowAttributes own{};
    if (!XGetWindowAttributes(d, w, &own)) return true;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return true;
    bool above = false, cover = false;
    for (unsigned int i = 0; i < n && !cover; ++i) {  // bottom to top
        if (children[i] == w) {
            above = true;
            continue;
        }
        XWindowAttributes a{};
        if (!above || !XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        cover = a.x < own.x + own.width && own.x < a.x + a.width && a.y < own.y + own.height && own.y < a.y + a.height;
    }
    if (children) XFree(children);
    return cover;
}

// What the window shows, as the X server has it.
Image shown(Display* d, ::Window w) {
    Image img;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a)) return img;
    XImage* x = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                          ZPixmap);
    if (!x) return img;
    img.width = a.width;
    img.height = a.height;
    img.rgba.resize(static_cast<std::size_t>(img.width) * img.height * 4);
    auto channel = [](unsigned long p, unsigned long mask) {
        if (!mask) return uint8_t{0};
        int shift = 0;
        while (!((mask >> shift) & 1ul)) ++shift;
        return static_cast<uint8_t>(((p & mask) >> shift) * 255ul / (mask >> shift));
    };
    for (int y = 0; y < img.height; ++y) {
        for (int xx = 0; xx < img.width; ++xx) {
            const unsigned long p = XGetPixel(x, xx, y);
            uint8_t* o = img.rgba.data() + (static_cast<std::size_t>(y) * img.width + xx) * 4;
            o[0] = channel(p, x->red_mask);
            o[1] = channel(p, x->green_mask);
            o[2] = channel(p, x->blue_mask);
            o[3] = 255;
        }
    }
    XDestroyImage(x);
    return img;
}

Result<Graphics*> window(Engine& e) {
    GraphicsOptions o;
    o.renderer = GraphicsOptions::Renderer::software;
    o.width = 540;
    o.height = 960;
    o.vsync = false;
    return makeWindowGraphics(e, o);
}

// The steps' frames drawn whole (the reference), as captured.
std::vector<Image> framesDrawnWhole() {
    Engine e;
    auto g = window(e);
    std::vector<Image> frames;
    if (!g.ok()) {
        std::printf("a window could not be opened: %s\n", g.error().c_str());
        return frames;
    }
    (*g)->setPartialRedraw(false);
    (*g)->setScrollMoves(false);
    Scene s = buildScene(e);
    e.frame(wbtest::kFrame);
    frames.push_back((*g)->capture());
    for (const auto& step : steps()) {
        step(s);
        e.frame(wbtest::kFrame);
        frames.push_back((*g)->capture());
    }
    return frames;
}

void expectSame(const Image& reference, const Image& other, const std::string& what) {
    ASSERT_FALSE(reference.empty()) << what;
    ASSERT_EQ(reference.width, other.width) << what;
    ASSERT_EQ(reference.height, other.height) << what;
    int x = -1, y = -1;
    const long differ = wbtest::differingPixels(reference, other, x, y);
    EXPECT_EQ(differ, 0) << what << ": first differing pixel at " << x << ", " << y << ": "
                         << wbtest::describe(reference.pixel(x, y)) << " drawn whole, "
                         << wbtest::describe(other.pixel(x, y)) << " shown";
}

class ScreenScrollTest : public wbtest::FixtureArtTest {
protected:
    void SetUp() override {
        FixtureArtTest::SetUp();
        display = XOpenDisplay(nullptr);
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
        FixtureArtTest::TearDown();
    }
    Display* display = nullptr;
};

// Tolerance: none. The server copies the pixels the window showed, and what is put over them is drawn
// as a whole frame draws it, so every pixel's colour is the one drawn whole.
TEST_F(ScreenScrollTest, WhatTheWindowShowsWhileAndAfterScrollingIsTheFramesDrawnWhole) {
    if (!display) GTEST_SKIP() << "no X display";
    const std::vector<Image> reference = framesDrawnWhole();
    if (reference.empty() || reference.front().empty()) GTEST_SKIP() << "no window for the reference frames";

    Engine e;
    auto g = window(e);
    if (!g.ok()) GTEST_SKIP() << "a window could not be opened: " << g.error();
    Graphics& gr = **g;
    Scene s = buildScene(e);
    e.frame(wbtest::kFrame);
    XSync(display, False);
    const std::optional<::Window> w = ownWindow(display);
    if (!w) GTEST_SKIP() << "the window is not on the X server";

    int compared = 0, skipped = 0, movedOnScreen = 0, behind = 0;
    const auto all = steps();
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Above the windows of tests running beside this one (the X server has no window manager).
        XRaiseWindow(display, *w);
        XSync(display, False);
        all[i](s);
        e.frame(wbtest::kFrame);
        if (gr.movedOnScreenLastFrame()) ++movedOnScreen;
        if (gr.pictureBehindScreen()) ++behind;
        XSync(display, False);
        // A window of another test over this one hides what is under it from XGetImage.
        if (covered(display, *w)) {
            ++skipped;
            continue;
        }
        ++compared;
        expectSame(reference[i + 1], shown(display, *w), "shown, frame " + std::to_string(i + 1));
    }
    if (compared < static_cast<int>(all.size()) / 2) {
        GTEST_SKIP() << "the window was covered by others in " << skipped << " of " << all.size() << " frames";
    }
    // The whole-pixel moves (15) were made by the server (not the one under a screen pixel), most of them
    // at least: a window of another test mapped over this one has the next frame drawn whole instead.
    EXPECT_GE(movedOnScreen, 8);

    // Still: the picture in memory, behind the screen after each move there, is drawn whole again after a
    // while, and both it and the window are the last frame.
    EXPECT_GE(behind, movedOnScreen);
    for (uint64_t i = 0; i <= Graphics::kRepairAfterFrames; ++i) e.frame(wbtest::kFrame);
    EXPECT_FALSE(gr.pictureBehindScreen());
    XSync(display, False);
    if (!covered(display, *w)) expectSame(reference.back(), shown(display, *w), "shown once still");
    expectSame(reference.back(), gr.capture(), "read back once still");
}

// Read back while the screen has scrolled ahead of the picture in memory: drawn whole first.
TEST_F(ScreenScrollTest, APictureReadBackWhileScrollingIsDrawnWholeFirst) {
    if (!display) GTEST_SKIP() << "no X display";
    const std::vector<Image> reference = framesDrawnWhole();
    if (reference.empty() || reference.front().empty()) GTEST_SKIP() << "no window for the reference frames";
    Engine e;
    auto g = window(e);
    if (!g.ok()) GTEST_SKIP() << "a window could not be opened: " << g.error();
    Graphics& gr = **g;
    Scene s = buildScene(e);
    e.frame(wbtest::kFrame);
    const auto all = steps();
    for (int i = 0; i < 3; ++i) {
        all[static_cast<std::size_t>(i)](s);
        e.frame(wbtest::kFrame);
    }
    if (!gr.movedOnScreenLastFrame()) GTEST_SKIP() << "the window system does not scroll this window";
    ASSERT_TRUE(gr.pictureBehindScreen());
    expectSame(reference[3], gr.capture(), "read back while behind");
    EXPECT_FALSE(gr.pictureBehindScreen());
}

// A copy whose source the server does not have (another window over part of the one scrolled) has the
// whole window drawn again on the next frame.
TEST_F(ScreenScrollTest, ACopyOfACoveredPartDrawsTheWindowWholeAgain) {
    if (!display) GTEST_SKIP() << "no X display";
    Engine e;
    auto g = window(e);
    if (!g.ok()) GTEST_SKIP() << "a window could not be opened: " << g.error();
    Graphics& gr = **g;
    Scene s = buildScene(e);
    e.frame(wbtest::kFrame);
    XSync(display, False);
    const std::optional<::Window> w = ownWindow(display);
    if (!w) GTEST_SKIP() << "the window is not on the X server";
    XWindowAttributes own{};
    ASSERT_TRUE(XGetWindowAttributes(display, *w, &own));
    // A window over the middle of the scrolled view: what it covers is not in the window (no exposure
    // comes while it stays).
    const ::Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), own.x + 100, own.y + 400, 200,
                                               100, 0, 0, 0);
    XMapRaised(display, cover);
    XSync(display, False);
    // A frame drawn whole instead (a window of another test gone from over this one) is tried again.
    bool moved = false;
    for (int i = 0; i < 5 && !moved; ++i) {
        scrollBy(s, -24.f);
        e.frame(wbtest::kFrame);
        moved = gr.movedOnScreenLastFrame();
    }
    e.frame(wbtest::kFrame);  // nothing changed but what the copy could not copy
    const bool whole = gr.areaPixelsLastFrame() >= static_cast<double>(gr.screenSize().x * gr.screenSize().y);
    const bool drew = gr.areasLastFrame() == 1;
    XDestroyWindow(display, cover);
    XSync(display, False);
    if (!moved) GTEST_SKIP() << "the window system does not scroll this window";
    EXPECT_TRUE(drew && whole) << "drawn whole";
    EXPECT_FALSE(gr.pictureBehindScreen());
}

}  // namespace
