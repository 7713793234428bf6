// The pointer-over-interface rule and the widgets' pointer handling.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "presentation_support.h"

using namespace wb;

namespace {

class UiTest : public wbtest::UiFixture {};

TEST_F(UiTest, OnlyActiveVisibleHitTestableElementsAreUnderThePointer) {
    struct Case {
        const char* what;
        // Applied to the finished button and its image before the frame that precedes the probe.
        std::function<void(Object&, UiImage&)> change;
        Vec2 probe;  // reference pixels
        bool over;
    };
    // The button spans x 340 to 740 and y 860 to 1060, so the second point misses it. That point
    // still lies in the group, which has no image and so does not count as interface under the
    // pointer.
    const Vec2 inside{540.f, 960.f}, outside{100.f, 100.f};
    const std::vector<Case> cases = {
        {"over an active, visible, hit-testable image", [](Object&, UiImage&) {}, inside, true},
        {"beside it", [](Object&, UiImage&) {}, outside, false},
        {"its object inactive", [](Object& o, UiImage&) { o.setActive(false); }, inside, false},
        {"its parent inactive", [](Object& o, UiImage&) { o.parent()->setActive(false); }, inside, false},
        {"hidden", [](Object&, UiImage& i) { i.setVisible(false); }, inside, false},
        {"the image component disabled", [](Object&, UiImage& i) { i.setEnabled(false); }, inside, false},
        {"not hit-testable", [](Object&, UiImage& i) { i.raycastTarget = false; }, inside, false},
        {"fully transparent but hit-testable", [](Object&, UiImage& i) { i.setColor(Color::clear()); }, inside, true},
        {"the canvas disabled", [](Object& o, UiImage&) { o.parent()->parent()->getComponent<Canvas>()->setEnabled(false); },
         inside, false},
    };
    for (const Case& c : cases) {
        // The group fills the canvas, so their lower left corners coincide and a position means
        // the same in both.
        Object& group = element("Group", {540.f, 960.f}, {1080.f, 1920.f});
        Object& o = element("Button", {300.f, 200.f}, {400.f, 200.f}, &group);
        // Inside the group (anchored at its lower left): centre (540, 960) in the canvas is (300, 200) + offset.
        o.getComponent<RectTransform>()->setPosition({540.f, 960.f});
        auto& img = o.addComponent<UiImage>();
        c.change(o, img);
        frames();
        EXPECT_EQ(isPointerOverUi(screen(c.probe)), c.over) << c.what;
        canvas->setActive(true);
        // The canvas outlives the cases, so what a case switched off on it is switched on again;
        // otherwise every later case would find nothing under the pointer.
        if (auto* cv = canvas->getComponent<Canvas>()) cv->setEnabled(true);
        engine.destroy(group);
        frames();
    }
}

TEST_F(UiTest, ElementsOutsideAClippingScrollViewAreNotUnderThePointer) {
    Object& view = element("View", {540.f, 960.f}, {400.f, 400.f});
    view.addComponent<UiScrollView>();
    // Centred on the view's lower left corner, {340, 760} on the canvas, the content spans x -660
    // to 1340 and y 560 to 960. Both probes are at its top edge, so lowering it would take them
    // off it. It is not assigned as the view's content: being a child is enough to be clipped.
    Object& content = element("Content", {0.f, 0.f}, {2000.f, 400.f}, &view);
    content.addComponent<UiImage>();
    frames();
    EXPECT_TRUE(isPointerOverUi(screen({540.f, 960.f})));
    EXPECT_FALSE(isPointerOverUi(screen({900.f, 960.f}))) << "the content reaches there but is clipped";
}

TEST_F(UiTest, PointerOverUiUsesTheInputPointer) {
    element("Panel", {540.f, 960.f}, {200.f, 200.f}).addComponent<UiImage>();
    // The move is only queued here; the pointer has its new place once a frame has run.
    move(screen({540.f, 960.f}));
    frames();
    EXPECT_TRUE(pointerOverUi());
    move(screen({10.f, 10.f}));
    frames();
    EXPECT_FALSE(pointerOverUi());
}

TEST_F(UiTest, ButtonClicksOnceForAPressAndReleaseOverIt) {
    struct Step {
        char kind;  // 'd' down, 'u' up, 'm' move, '.' an empty frame
        Vec2 at;
    };
    const Vec2 on{540.f, 960.f}, off{540.f, 300.f}, cover{540.f, 1500.f};
    struct Case {
        const char* what;
        // Played one step per frame, so a press and its release never fall in the same frame.
        std::vector<Step> script;
        int clicks;
        // The default lets a row leave this out; only the case of the disabled button sets it.
        bool interactable = true;
    };
    const std::vector<Case> cases = {
        {"press and release over it", {{'d', on}, {'u', on}}, 1},
        {"press, hold, release over it", {{'d', on}, {'.', {}}, {'.', {}}, {'u', on}}, 1},
        {"press over it, release off it", {{'d', on}, {'u', off}}, 0},
        {"press off it, release over it", {{'d', off}, {'m', on}, {'u', on}}, 0},
        {"press over, slide off and back, release over", {{'d', on}, {'m', off}, {'m', on}, {'u', on}}, 1},
        {"two full clicks", {{'d', on}, {'u', on}, {'d', on}, {'u', on}}, 2},
        {"pointer only moving over it", {{'m', on}, {'m', off}, {'m', on}}, 0},
        {"not interactable", {{'d', on}, {'u', on}}, 0, false},
        {"under another hit-testable element", {{'d', cover}, {'u', cover}}, 0},
    };
    for (const Case& c : cases) {
        Object& b = element("Button", on, {400.f, 200.f});
        b.addComponent<UiImage>();
        auto& button = b.addComponent<UiButton>();
        button.setInteractable(c.interactable);
        // A second button whose area lies under a panel drawn above it.
        Object& hidden = element("Covered", cover, {400.f, 200.f});
        hidden.addComponent<UiImage>();
        auto& coveredButton = hidden.addComponent<UiButton>();
        Object& panel = element("Panel", cover, {600.f, 300.f});
        panel.addComponent<UiImage>();
        // Both buttons add to one count, so a click that reaches the wrong button shows up too.
        // The handlers hold a reference to this local, so the buttons are destroyed before the
        // round ends.
        int clicks = 0;
        button.onClick.add([&] { ++clicks; });
        coveredButton.onClick.add([&] { ++clicks; });
        for (const Step& s : c.script) {
            if (s.kind == 'd') press(screen(s.at));
            if (s.kind == 'u') release(screen(s.at));
            if (s.kind == 'm') move(screen(s.at));
            frames();
        }
        // Two more frames with no input, so that a click raised late or twice would still be
        // counted.
        frames(2);
        EXPECT_EQ(clicks, c.clicks) << c.what;
        engine.destroy(b);
        engine.destroy(hidden);
        engine.destroy(panel);
        frames();
    }
}

TEST_F(UiTest, PressedButtonTintsItsImageUntilReleased) {
    Object& b = element("Button", {540.f, 960.f}, {400.f, 200.f});
    auto& img = b.addComponent<UiImage>();
    auto& button = b.addComponent<UiButton>();
    press(screen({540.f, 960.f}));
    frames();
    EXPECT_TRUE(button.isPressed());
    // The image's own colour is left alone and draws white while the button is up, so the pressed
    // colour can be compared with the tint alone.
    EXPECT_EQ(img.drawColor(), button.pressedTint);
    release(screen({540.f, 960.f}));
    frames();
    EXPECT_FALSE(button.isPressed());
    EXPECT_EQ(img.drawColor(), Color::white());
}

TEST_F(UiTest, ToggleFlipsOnClickAndShowsItsCheckmark) {
    Object& t = element("Toggle", {540.f, 960.f}, {200.f, 200.f});
    t.addComponent<UiImage>();
    auto& toggle = t.addComponent<UiToggle>();
    Object& mark = element("Check", {0.f, 0.f}, {50.f, 50.f}, &t);
    toggle.checkmark = &mark;
    std::vector<bool> seen;
    toggle.onValueChanged.add([&](bool on) { seen.push_back(on); });
    // The second argument is false, so no event is raised: the toggle starts off with its mark
    // hidden, and the list of seen values stays empty.
    toggle.setIsOn(false, false);
    frames();
    EXPECT_FALSE(mark.activeSelf());
    for (int i = 0; i < 2; ++i) {
        press(screen({540.f, 960.f}));
        frames();
        release(screen({540.f, 960.f}));
        frames();
    }
    // Two clicks from off give on and then off; the silent set before them left no entry.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(toggle.isOn());
    toggle.setIsOn(true, false);
    // No frame has run since the set, so the mark follows the value at once.
    EXPECT_TRUE(mark.activeSelf());
    EXPECT_EQ(seen.size(), 2u) << "a silent set raises nothing";
}

TEST_F(UiTest, SliderFollowsThePointerAndClamps) {
    Object& s = element("Slider", {540.f, 960.f}, {800.f, 100.f});
    s.addComponent<UiImage>();
    auto& slider = s.addComponent<UiSlider>();
    Object& fill = element("Fill", {0.f, 0.f}, {0.f, 0.f}, &s);
    fill.getComponent<RectTransform>()->stretch();
    slider.fill = fill.getComponent<RectTransform>();
    // Outside the slider's range, so a handler that was never called cannot pass for a value.
    float last = -1.f;
    slider.onValueChanged.add([&](float v) { last = v; });
    // The slider spans x 140 to 940, so 340 is 200 of its 800 along, or 0.25.
    press(screen({140.f + 200.f, 960.f}));  // a quarter of the way along
    frames();
    EXPECT_NEAR(slider.value(), 0.25f, 0.01f);
    EXPECT_NEAR(last, 0.25f, 0.01f);
    // Unclamped this would be (2000 - 140) / 800, about 2.3. The press began on the slider, so it
    // keeps following the pointer beyond its own rectangle.
    move(screen({2000.f, 960.f}));  // dragged past the right end, off the slider
    frames();
    EXPECT_FLOAT_EQ(slider.value(), 1.f);
    // The fill shows the value through its right anchor, which reaches the slider's right edge at
    // 1.
    EXPECT_FLOAT_EQ(slider.fill->anchorMax().x, 1.f);
    release(screen({2000.f, 960.f}));
    frames();
    // The slider's left end, which would set 0 if the drag were still going on.
    move(screen({140.f, 960.f}));
    frames();
    EXPECT_FLOAT_EQ(slider.value(), 1.f) << "moves without a press change nothing";
}

TEST_F(UiTest, ScrollViewDragsClampedAndSwallowsTheClick) {
    // A 400-wide view over a 1200-wide content, anchored at the view's left.
    Object& view = element("View", {540.f, 960.f}, {400.f, 400.f});
    view.addComponent<UiImage>();
    auto& scroll = view.addComponent<UiScrollView>();
    scroll.horizontal = true;
    scroll.vertical = false;
    Object& content = engine.createObject("Content", &view);
    auto& crt = content.addComponent<RectTransform>();
    // Tied to the view's left edge over its full height; the size of 0 in y adds nothing to the
    // stretched 400.
    crt.setAnchors({0.f, 0.f}, {0.f, 1.f});
    crt.setPivot({0.f, 0.5f});
    crt.setSize({1200.f, 0.f});
    scroll.content = &crt;
    // Its centre falls on {540, 960} of the canvas while the content is unscrolled, so it spans x
    // 465 to 615 and the press at 500 lands on it.
    Object& b = element("Item", {200.f, 200.f}, {150.f, 150.f}, &content);
    b.addComponent<UiImage>();
    int clicks = 0;
    b.addComponent<UiButton>().onClick.add([&] { ++clicks; });
    frames();

    Vec2 start = screen({500.f, 960.f});
    press(start);
    frames();
    move(screen({200.f, 960.f}));  // 300 reference pixels to the left
    frames();
    EXPECT_TRUE(scroll.dragging());
    EXPECT_NEAR(crt.position().x, -300.f, 0.5f);
    move(screen({-2000.f, 960.f}));  // far past the end: stops with the content's right edge at the view's
    frames();
    // The content can travel its width less the view's, 1200 - 400 = 800, and the normalized
    // position is 1 at that end.
    EXPECT_NEAR(crt.position().x, -800.f, 0.5f);
    EXPECT_NEAR(scroll.normalizedPosition().x, 1.f, 1e-3f);
    move(screen({3000.f, 960.f}));  // far back: the left edges meet
    frames();
    EXPECT_NEAR(crt.position().x, 0.f, 0.5f);
    // The content is back at 0, so the release is over the item again, where the press began.
    // Without the drag in between it would be a click.
    release(screen({500.f, 960.f}));
    frames();
    EXPECT_EQ(clicks, 0) << "a drag that started on the item is a scroll, not a click";

    // The sums come to {540, 960}, the item's centre, the same point as the release below.
    press(screen({540.f - 200.f + 200.f, 960.f - 200.f + 200.f}));
    frames();
    release(screen({540.f, 960.f}));
    frames();
    EXPECT_EQ(clicks, 1) << "a still press and release on the item clicks it";
}

TEST_F(UiTest, ScaledParentScalesChildRectangles) {
    Object& popup = element("Popup", {540.f, 960.f}, {600.f, 600.f});
    Object& child = element("Child", {300.f, 300.f}, {200.f, 200.f}, &popup);
    popup.transform().setLocalScale({0.5f, 0.5f});
    // Read straight after the scale is set, with no frame in between, so the rectangle must
    // already reflect the parent's new scale: 200 x 0.5 = 100.
    Rect r = child.getComponent<RectTransform>()->rect();
    EXPECT_FLOAT_EQ(r.w, 100.f);
    EXPECT_FLOAT_EQ(r.x + r.w / 2, 540.f);  // the popup's centre stays put, the child at its centre too
    EXPECT_FLOAT_EQ(r.y + r.h / 2, 960.f);
}

}  // namespace
