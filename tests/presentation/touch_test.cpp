// Touch as the window delivers it (SDL finger events, and SDL's mouse copies of them) through the pointer
// translation into the input queue: drag and lift, taps, two-finger taps as the back key; then the same
// through widgets of a headless engine, and through a real window's event queue.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/presentation/pointer_events.h"
#include "presentation_support.h"

using namespace wb;

namespace {

constexpr Vec2 kDrawable{1080.f, 1920.f};  // a high-density window: two pixels to a point
constexpr Vec2 kWindow{540.f, 960.f};

// One SDL event: a finger ('d' down, 'm' move, 'u' up) of device `device` at window fractions, at `ms`
// milliseconds; or SDL's mouse copy of a touch ('D', 'M', 'U', in window points).
struct Step {
    char kind;
    SDL_FingerID finger = 0;
    float x = 0.f, y = 0.f;
    Uint32 ms = 0;
    bool frameAfter = true;  // the engine's input stage runs after this event
    SDL_TouchID device = 1;
};

SDL_Event sdlEvent(const Step& s) {
    SDL_Event e{};
    switch (s.kind) {
        case 'd':
        case 'm':
        case 'u':
            e.type = s.kind == 'd' ? SDL_FINGERDOWN : s.kind == 'm' ? SDL_FINGERMOTION : SDL_FINGERUP;
            e.tfinger.timestamp = s.ms;
            e.tfinger.touchId = s.device;
            e.tfinger.fingerId = s.finger;
            e.tfinger.x = s.x;
            e.tfinger.y = s.y;
            e.tfinger.pressure = 1.f;
            break;
        case 'M':
            e.type = SDL_MOUSEMOTION;
            e.motion.which = SDL_TOUCH_MOUSEID;
            e.motion.x = static_cast<int>(s.x);
            e.motion.y = static_cast<int>(s.y);
            break;
        default:
            e.type = s.kind == 'D' ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.which = SDL_TOUCH_MOUSEID;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = static_cast<int>(s.x);
            e.button.y = static_cast<int>(s.y);
            break;
    }
    return e;
}

// What the frames saw, added up.
struct Seen {
    int presses = 0, releases = 0, cancels = 0, backs = 0;
    Vec2 releasedAt{-1.f, -1.f};
    bool heldAtEnd = false;
};

void look(const Input& in, Seen& seen) {
    seen.presses += in.pointerPressed();
    seen.releases += in.pointerReleased();
    seen.cancels += in.pointerCancelled();
    seen.backs += in.backPressed();
    if (in.pointerReleased()) seen.releasedAt = in.pointerPosition();
    seen.heldAtEnd = in.pointerHeld();
}

Seen play(const std::vector<Step>& script, detail::PointerEvents& pointer, Input& in) {
    Seen seen;
    for (const Step& s : script) {
        EXPECT_TRUE(pointer.handle(sdlEvent(s), in, kDrawable, kWindow));
        if (!s.frameAfter) continue;
        in.beginFrame();
        look(in, seen);
    }
    for (int i = 0; i < 3; ++i) {  // what is still queued
        in.beginFrame();
        look(in, seen);
    }
    return seen;
}

TEST(TouchTest, FingerSequencesBecomeOnePointerAndTheBackKey) {
    struct Case {
        const char* what;
        std::vector<Step> script;
        int presses, releases, cancels, backs;
        Vec2 releasedAt{-1.f, -1.f};  // window fractions; negative: not checked
    };
    const std::vector<Case> cases = {
        {"drag to aim, lift to shoot",
         {{'d', 0, .5f, .8f, 0}, {'m', 0, .4f, .6f, 100}, {'m', 0, .3f, .5f, 200}, {'u', 0, .3f, .5f, 900}},
         1, 1, 0, 0, {.3f, .5f}},
        {"SDL's mouse copies of the touch are not a second pointer",
         {{'d', 0, .5f, .8f, 0, false}, {'D', 0, 10.f, 10.f, 0},
          {'m', 0, .3f, .5f, 100, false}, {'M', 0, 20.f, 20.f, 100},
          {'u', 0, .3f, .5f, 900, false}, {'U', 0, 30.f, 30.f, 900}},
         1, 1, 0, 0, {.3f, .5f}},
        {"a tap quicker than a frame is a press, then a release",
         {{'d', 0, .5f, .5f, 0, false}, {'u', 0, .5f, .5f, 40}}, 1, 1, 0, 0, {.5f, .5f}},
        {"a two-finger tap is the back key and shoots nothing",
         {{'d', 0, .4f, .5f, 0}, {'d', 1, .6f, .5f, 60}, {'u', 0, .4f, .5f, 180}, {'u', 1, .6f, .5f, 200}},
         1, 0, 1, 1},
        {"a two-finger tap between two frames",
         {{'d', 0, .4f, .5f, 0, false}, {'d', 1, .6f, .5f, 30, false}, {'u', 1, .6f, .5f, 120, false},
          {'u', 0, .4f, .5f, 130}},
         1, 0, 1, 1},
        {"two fingers held too long are no tap",
         {{'d', 0, .4f, .5f, 0}, {'d', 1, .6f, .5f, 60}, {'u', 0, .4f, .5f, 700}, {'u', 1, .6f, .5f, 720}},
         1, 0, 1, 0},
        {"two fingers swiping are no tap",
         {{'d', 0, .4f, .5f, 0}, {'d', 1, .6f, .5f, 20}, {'m', 1, .6f, .3f, 80}, {'u', 0, .4f, .5f, 150},
          {'u', 1, .6f, .3f, 160}},
         1, 0, 1, 0},
        {"an aim dragged far, then a second finger, is no tap",
         {{'d', 0, .4f, .8f, 0}, {'m', 0, .2f, .4f, 60}, {'d', 1, .6f, .5f, 100}, {'u', 1, .6f, .5f, 150},
          {'u', 0, .2f, .4f, 160}},
         1, 0, 1, 0},
        {"three fingers are no two-finger tap",
         {{'d', 0, .3f, .5f, 0}, {'d', 1, .5f, .5f, 10}, {'d', 2, .7f, .5f, 20}, {'u', 0, .3f, .5f, 100},
          {'u', 1, .5f, .5f, 100}, {'u', 2, .7f, .5f, 110}},
         1, 0, 1, 0},
        {"the finger left down after a gesture is not the pointer; the next touch is",
         {{'d', 0, .4f, .5f, 0}, {'d', 1, .6f, .5f, 20}, {'u', 1, .6f, .5f, 60}, {'m', 0, .4f, .2f, 100},
          {'u', 0, .4f, .2f, 300}, {'d', 2, .5f, .7f, 400}, {'u', 2, .5f, .6f, 500}},
         2, 1, 1, 0, {.5f, .6f}},
        {"finger 0 of another touch device is another finger",
         {{'d', 0, .4f, .5f, 0}, {'d', 0, .6f, .5f, 50, true, 2}, {'u', 0, .6f, .5f, 100, true, 2},
          {'u', 0, .4f, .5f, 120}},
         1, 0, 1, 1},
        {"a lift or a move of a finger never seen going down does nothing",
         {{'m', 5, .4f, .5f, 0}, {'u', 5, .4f, .5f, 10}}, 0, 0, 0, 0},
        {"a second finger after the first lifted is a new pointer",
         {{'d', 0, .4f, .5f, 0}, {'u', 0, .4f, .5f, 100}, {'d', 1, .6f, .5f, 150}, {'u', 1, .6f, .5f, 250}},
         2, 2, 0, 0, {.6f, .5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        detail::PointerEvents pointer;
        Input in;
        const Seen seen = play(c.script, pointer, in);
        EXPECT_EQ(seen.presses, c.presses);
        EXPECT_EQ(seen.releases, c.releases);
        EXPECT_EQ(seen.cancels, c.cancels);
        EXPECT_EQ(seen.backs, c.backs);
        EXPECT_FALSE(seen.heldAtEnd);
        if (c.releasedAt.x >= 0.f) {
            EXPECT_NEAR(seen.releasedAt.x, c.releasedAt.x * kDrawable.x, 0.5f);
            EXPECT_NEAR(seen.releasedAt.y, c.releasedAt.y * kDrawable.y, 0.5f);
        }
    }
}

TEST(TouchTest, TheMouseStaysThePointerInDrawablePixels) {
    detail::PointerEvents pointer;
    Input in;
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.which = 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 100;
    e.button.y = 300;
    pointer.handle(e, in, kDrawable, kWindow);
    in.beginFrame();
    EXPECT_TRUE(in.pointerPressed());
    EXPECT_EQ(in.pointerPosition(), (Vec2{200.f, 600.f}));
    e.button.button = SDL_BUTTON_RIGHT;  // other buttons press nothing
    e.type = SDL_MOUSEBUTTONUP;
    pointer.handle(e, in, kDrawable, kWindow);
    in.beginFrame();
    EXPECT_TRUE(in.pointerHeld());
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    EXPECT_FALSE(pointer.handle(key, in, kDrawable, kWindow)) << "keys are not the pointer's";
}

TEST(TouchTest, LosingTheFocusCancelsTheTouchWithoutAShot) {
    detail::PointerEvents pointer;
    Input in;
    pointer.handle(sdlEvent({'d', 0, .5f, .8f, 0}), in, kDrawable, kWindow);
    in.beginFrame();
    ASSERT_TRUE(in.pointerPressed());
    pointer.reset(in);
    in.beginFrame();
    EXPECT_TRUE(in.pointerCancelled());
    EXPECT_FALSE(in.pointerReleased());
    EXPECT_FALSE(in.pointerHeld());
    // The lift that comes after the focus returns belongs to nothing.
    pointer.handle(sdlEvent({'u', 0, .5f, .8f, 300}), in, kDrawable, kWindow);
    in.beginFrame();
    EXPECT_FALSE(in.pointerReleased());
    // And a new touch is the pointer again.
    pointer.handle(sdlEvent({'d', 3, .5f, .5f, 400}), in, kDrawable, kWindow);
    in.beginFrame();
    EXPECT_TRUE(in.pointerPressed());
}

// Fingers through the widgets of a headless engine.
class TouchUiTest : public wbtest::UiFixture {
protected:
    // Window fractions of a point in reference pixels.
    Vec2 fraction(Vec2 ref) {
        const Vec2 s = screen(ref), size = graphics->screenSize();
        return {s.x / size.x, s.y / size.y};
    }
    void finger(char kind, SDL_FingerID id, Vec2 ref, Uint32 ms) {
        const Vec2 f = fraction(ref);
        pointer.handle(sdlEvent({kind, id, f.x, f.y, ms}), engine.input(), graphics->screenSize(),
                       graphics->screenSize());
    }
    detail::PointerEvents pointer;
};

TEST_F(TouchUiTest, ATapPressesAButtonAndATwoFingerTapOnItPressesNothing) {
    Object& b = element("Button", {540.f, 960.f}, {400.f, 200.f});
    b.addComponent<UiImage>();
    int clicks = 0;
    b.addComponent<UiButton>().onClick.add([&] { ++clicks; });
    frames();

    finger('d', 0, {540.f, 960.f}, 0);
    finger('u', 0, {545.f, 955.f}, 60);
    frames(3);
    EXPECT_EQ(clicks, 1) << "a tap quicker than a frame";

    finger('d', 0, {540.f, 960.f}, 1000);
    frames();
    finger('d', 1, {600.f, 960.f}, 1050);
    frames();
    finger('u', 0, {540.f, 960.f}, 1150);
    finger('u', 1, {600.f, 960.f}, 1160);
    bool back = false;
    for (int i = 0; i < 3; ++i) {
        frames();
        back = back || engine.input().backPressed();
    }
    EXPECT_EQ(clicks, 1) << "the two-finger tap began on the button";
    EXPECT_TRUE(back);
}

TEST_F(TouchUiTest, DraggingAScrollViewScrollsItAndLiftingPressesNothing) {
    Object& view = element("View", {540.f, 960.f}, {800.f, 1200.f});
    view.addComponent<UiImage>();
    auto& scroll = view.addComponent<UiScrollView>();
    scroll.vertical = true;
    scroll.horizontal = false;
    Object& content = engine.createObject("Content", &view);
    auto& crt = content.addComponent<RectTransform>();
    crt.setAnchors({0.f, 0.f}, {1.f, 0.f});
    crt.setPivot({0.5f, 0.f});
    crt.setSize({0.f, 4000.f});
    scroll.content = &crt;
    Object& item = element("Item", {400.f, 300.f}, {300.f, 300.f}, &content);
    item.addComponent<UiImage>();
    int clicks = 0;
    item.addComponent<UiButton>().onClick.add([&] { ++clicks; });
    frames();
    const float start = crt.position().y;

    // The finger goes down on the item and drags the content 500 reference pixels down, over frames.
    finger('d', 0, {400.f, 800.f}, 0);
    frames();
    for (int i = 1; i <= 5; ++i) {
        finger('m', 0, {400.f, 800.f - 100.f * static_cast<float>(i)}, 16u * static_cast<Uint32>(i));
        frames();
    }
    EXPECT_TRUE(scroll.dragging());
    finger('u', 0, {400.f, 300.f}, 200);
    frames(2);
    EXPECT_NEAR(crt.position().y - start, -500.f, 2.f);
    EXPECT_EQ(clicks, 0) << "the drag is a scroll, not a press";
}

// The same through a real window: SDL's event queue, the window backend's pump, the engine's frame.
TEST(TouchWindowTest, FingerEventsInTheWindowsQueueShootOnceAndTapBack) {
    Engine e;
    GraphicsOptions o;
    o.width = 270;
    o.height = 480;
    o.vsync = false;
    o.renderer = GraphicsOptions::Renderer::software;
    auto g = makeWindowGraphics(e, o);
    if (!g.ok()) GTEST_SKIP() << "no display for a window: " << g.error();
    e.frame(wbtest::kFrame);
    const Vec2 size = (*g)->screenSize();
    const std::vector<Step> script = {
        {'d', 0, .5f, .8f, 0, false}, {'D', 0, 5.f, 5.f, 0},    {'m', 0, .4f, .6f, 50},
        {'u', 0, .4f, .6f, 400, false}, {'U', 0, 5.f, 5.f, 400}, {'d', 1, .4f, .5f, 1000, false},
        {'d', 2, .6f, .5f, 1040},        {'u', 1, .4f, .5f, 1100}, {'u', 2, .6f, .5f, 1120},
    };
    Seen seen;
    for (const Step& s : script) {
        SDL_Event ev = sdlEvent(s);
        ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
        if (!s.frameAfter) continue;
        e.frame(wbtest::kFrame);
        look(e.input(), seen);
    }
    for (int i = 0; i < 3; ++i) {
        e.frame(wbtest::kFrame);
        look(e.input(), seen);
    }
    EXPECT_EQ(seen.presses, 2);
    EXPECT_EQ(seen.releases, 1);
    EXPECT_EQ(seen.cancels, 1);
    EXPECT_EQ(seen.backs, 1);
    EXPECT_NEAR(seen.releasedAt.x, .4f * size.x, 0.5f);
    EXPECT_NEAR(seen.releasedAt.y, .6f * size.y, 0.5f);
}

}  // namespace
