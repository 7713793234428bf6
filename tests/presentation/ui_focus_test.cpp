// Keyboard and gamepad focus over the interface: the topmost popup's widgets, moving, pressing, the ring.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "presentation_support.h"

using namespace wb;

namespace {

// Notes which keys were still pressed when the frame's updates ran.
class KeyWatcher : public Component {
public:
    // Grows over the whole test and is never cleared, so a test compares the full history of keys
    // and not just the last one sent.
    std::vector<Key> seen;
    void update() override {
        Input& in = object().engine().input();
        // Keys pressed in the same frame are noted in the order listed here. key() sends one key
        // at a time, so across a test the list still follows the order of the presses.
        for (Key k : {Key::enter, Key::left, Key::right, Key::up, Key::down}) {
            if (in.keyPressed(k)) seen.push_back(k);
        }
    }
};

// The surface is 540 x 960, half the 1080 x 1920 reference pixels the layout is given in.
// Reference y grows upwards, so Resume at 1200 is the top of the column and Quit at 720 the
// bottom.
class FocusTest : public wbtest::PresentationTest {
protected:
    FocusTest() : PresentationTest(540, 960) {
        // The focus is static state that outlives an engine, so it is cleared before this test
        // makes its own widgets.
        UiFocus::reset();
        canvas = &engine.createObject("Canvas");
        canvas->addComponent<Canvas>();
        watcher = &engine.createObject("Watcher").addComponent<KeyWatcher>();
        // The screen: a button of its own in the top strip.
        button(*canvas, "Settings", {980.f, 1820.f}, {120.f, 120.f});
        // A popup: a dimmed backdrop over the whole screen, a column of three buttons and a toggle beside
        // the middle one.
        popup = &element(*canvas, "MenuPause", {540.f, 960.f}, {1080.f, 1920.f});
        popup->addComponent<UiImage>().setColor(Color::rgb(0, 0, 0, 120));
        button(*popup, "Resume", {540.f, 1200.f}, {500.f, 150.f});
        button(*popup, "Retry", {540.f, 960.f}, {500.f, 150.f});
        button(*popup, "Quit", {540.f, 720.f}, {500.f, 150.f});
        // Centred at the same height as Retry, 960, so that right from Retry reaches it and left
        // comes back.
        Object& t = element(*popup, "MusicOn", {900.f, 960.f}, {120.f, 120.f});
        t.addComponent<UiImage>();
        toggle = &t.addComponent<UiToggle>();
        frames(1);
    }
    // Runs before the base class destroys the engine, so the focus is dropped while its widgets
    // still exist.
    ~FocusTest() override { UiFocus::reset(); }

    // The centre is given in reference pixels from the screen's lower left, whoever the parent is.
    // For a parent other than the canvas it is turned into an offset from the parent's middle,
    // which is right only if that parent is itself centred on the screen: Quit at {540, 720}
    // becomes {0, -240} in the popup.
    Object& element(Object& parent, const char* name, Vec2 centre, Vec2 size) {
        Object& o = engine.createObject(name, &parent);
        auto& rt = o.addComponent<RectTransform>();
        rt.setAnchor({0.f, 0.f});
        rt.setPosition(parent.getComponent<Canvas>() ? centre : centre - Vec2{540.f, 960.f});
        if (!parent.getComponent<Canvas>()) rt.setAnchor({0.5f, 0.5f});
        rt.setSize(size);
        return o;
    }
    UiButton& button(Object& parent, const char* name, Vec2 centre, Vec2 size) {
        Object& o = element(parent, name, centre, size);
        o.addComponent<UiImage>().setColor(Color::rgb(90, 160, 255));
        auto& b = o.addComponent<UiButton>();
        // The handler keeps its own copy of the name, so it does not depend on the caller's
        // pointer staying valid.
        std::string n = name;
        b.onClick.add([this, n] { clicks.push_back(n); });
        return b;
    }
    // A full tap takes two frames, one for the press and one for the release, so that the same key
    // sent again counts as a new press. The name must be one keyFromName knows, as the result is
    // dereferenced at once.
    void key(const char* name) {
        const Key k = *keyFromName(name);
        engine.input().queue({InputEvent::Type::keyDown, {}, k});
        frames(1);
        engine.input().queue({InputEvent::Type::keyUp, {}, k});
        frames(1);
    }
    // Gives an empty string when nothing has the focus, so a test can compare names without a null
    // check.
    std::string focusedName() {
        UiSelectable* w = UiFocus::focused();
        return w ? w->object().name() : "";
    }

    Object* canvas = nullptr;
    Object* popup = nullptr;
    UiToggle* toggle = nullptr;
    KeyWatcher* watcher = nullptr;
    std::vector<std::string> clicks;
};

TEST_F(FocusTest, ArrowsWalkThePopupAndReturnPressesTheFocusedWidget) {
    struct Step {
        const char* key;
        const char* focused;  // afterwards
    };
    // The rows build on each other: each starts from the widget the row before it left focused.
    const Step steps[] = {
        {"down", "Resume"},    // the first press shows the ring on the first large button, without moving
        {"down", "Retry"},     {"down", "Quit"},
        {"down", "Quit"},      // nothing further down: it stays
        {"up", "Retry"},       {"right", "MusicOn"}, {"left", "Retry"},
        {"up", "Resume"},      {"left", "Resume"},    // the screen's own button is under the backdrop
        {"pad_down", "Retry"}, {"pad_right", "MusicOn"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        key(s.key);
        EXPECT_EQ(focusedName(), s.focused);
        EXPECT_TRUE(UiFocus::ringShown());
    }
    // This covers the arrows that moved nothing as well, such as down on Quit and left on Resume.
    EXPECT_TRUE(watcher->seen.empty()) << "arrows used by the focus are not seen by the scene";
    EXPECT_TRUE(clicks.empty()) << "moving presses nothing";

    // The last step left the focus on MusicOn, so this press goes to the toggle, which starts off.
    key("enter");
    EXPECT_TRUE(toggle->isOn()) << "Return flips the focused toggle";
    key("pad_a");
    EXPECT_FALSE(toggle->isOn()) << "so does the A button";
    key("left");
    key("enter");
    EXPECT_EQ(clicks, std::vector<std::string>{"Retry"});
    EXPECT_TRUE(watcher->seen.empty()) << "the Return a widget used is not seen by the scene";
}

TEST_F(FocusTest, WithoutAPopupTheArrowsBelongToTheScene) {
    popup->setActive(false);
    frames(1);
    key("left");
    key("enter");
    EXPECT_FALSE(UiFocus::ringShown());
    EXPECT_TRUE(clicks.empty());
    // Each key is noted once although key() runs two frames, as the release frame does not count
    // as a press.
    EXPECT_EQ(watcher->seen, (std::vector<Key>{Key::left, Key::enter}));

    UiFocus::setScreenNavigation(true);
    key("left");
    EXPECT_EQ(focusedName(), "Settings") << "with screen navigation on, the screen's widgets take the focus";
    key("enter");
    EXPECT_EQ(clicks, std::vector<std::string>{"Settings"});
    // The setting is static like the focus, so it is put back for the tests that follow. The
    // checks above are EXPECTs, which let the test run on to this line even when they fail.
    UiFocus::setScreenNavigation(false);
}

TEST_F(FocusTest, ReturnBeforeAnyArrowIsLeftToTheScene) {
    key("enter");
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(watcher->seen, std::vector<Key>{Key::enter}) << "a popup's own Return handling still sees it";
}

TEST_F(FocusTest, AfterKeysAPopupThatOpensGetsTheRingAndThePointerHidesIt) {
    // The first press only shows the ring on Resume; the second moves it to Retry.
    key("down");
    key("down");
    ASSERT_EQ(focusedName(), "Retry");
    popup->setActive(false);
    frames(1);
    EXPECT_FALSE(UiFocus::ringShown()) << "its popup closed";
    // Reopening starts again at the first button: Retry had the focus before the popup closed, but
    // Resume gets it now.
    popup->setActive(true);
    frames(1);
    EXPECT_EQ(focusedName(), "Resume") << "the ring comes with the popup, no arrow needed";
    key("enter");
    EXPECT_EQ(clicks, std::vector<std::string>{"Resume"});

    // A corner with no button under it, so the press changes the ring and clicks nothing.
    press({10.f, 10.f});
    frames(1);
    release({10.f, 10.f});
    frames(1);
    EXPECT_FALSE(UiFocus::ringShown()) << "a pointer press hides it";
    popup->setActive(false);
    frames(1);
    popup->setActive(true);
    frames(1);
    EXPECT_FALSE(UiFocus::ringShown()) << "and pointer use does not bring it back";
}

TEST_F(FocusTest, DisabledWidgetsAreSkippedAndTheStickMovesOncePerPush) {
    popup->findChild("Quit")->getComponent<UiButton>()->setInteractable(false);
    key("down");
    key("down");
    key("down");
    EXPECT_EQ(focusedName(), "Retry") << "the disabled button below is not a place to go";
    // Queues one axis value, then runs frames without a further event, as a stick held still
    // would. Negative values push up, positive ones down.
    auto stick = [this](float y, int hold) {
        InputEvent e{InputEvent::Type::axisMotion};
        e.axis = Axis::leftY;
        e.value = y;
        engine.input().queue(e);
        frames(hold);
    };
    stick(-1.f, 20);  // pushed up and held: one move
    EXPECT_EQ(focusedName(), "Resume");
    // Back to the centre first, so that the next push counts as a new one.
    stick(0.f, 1);
    stick(0.9f, 1);
    EXPECT_EQ(focusedName(), "Retry");
}

TEST_F(FocusTest, TheRingIsDrawnRoundTheFocusedWidget) {
    const Image before = graphics->capture();
    key("down");
    key("down");
    const Image after = graphics->capture();
    ASSERT_FALSE(after.empty());
    // Just outside the focused button's edge the ring shows; inside the button its colour is unchanged.
    auto* rt = popup->findChild("Retry")->getComponent<RectTransform>();
    // Retry is 500 x 150 around the middle of the screen, so on this surface it spans x 145 to
    // 395. The ring is sampled at x 141, the inside at x 270, both at half its height.
    const Rect r = rt->screenRect();
    const int midY = static_cast<int>(r.y + r.h / 2.f);
    const int ringX = static_cast<int>(r.x - 4.f);
    EXPECT_TRUE(wbtest::near(after.pixel(ringX, midY), UiFocus::kRingColor, 0.1f))
        << wbtest::describe(after.pixel(ringX, midY));
    // The same pixel did not have the ring's colour before, so the match above cannot come from
    // the backdrop.
    EXPECT_FALSE(wbtest::near(before.pixel(ringX, midY), UiFocus::kRingColor, 0.1f));
    const int insideX = static_cast<int>(r.x + r.w / 2.f);
    EXPECT_TRUE(wbtest::near(after.pixel(insideX, midY), before.pixel(insideX, midY), 0.02f));
}

TEST_F(FocusTest, MovingInsideAScrollViewScrollsTheFocusedWidgetIntoView) {
    popup->setActive(false);
    // A second popup with a list of ten rows, three of them in view at a time.
    Object& list = element(*canvas, "MenuList", {540.f, 960.f}, {1080.f, 1920.f});
    list.addComponent<UiImage>().setColor(Color::rgb(0, 0, 0, 120));
    Object& viewObj = element(list, "View", {540.f, 960.f}, {600.f, 600.f});
    auto& view = viewObj.addComponent<UiScrollView>();
    Object& content = engine.createObject("Content", &viewObj);
    auto& crt = content.addComponent<RectTransform>();
    // Anchor and pivot are both at the top, so the content starts with its top edge at the view's
    // and the list opens on Row0.
    crt.setAnchor({0.5f, 1.f});
    crt.setPivot({0.5f, 1.f});
    crt.setSize({600.f, 2000.f});
    view.content = &crt;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "Row" + std::to_string(i);
        Object& row = engine.createObject(name, &content);
        auto& rt = row.addComponent<RectTransform>();
        rt.setAnchor({0.5f, 1.f});
        // Rows are 200 apart from a first centre 100 below the top. The last centre is at -1900
        // and its lower edge at -1975, inside the 2000 of the content.
        rt.setPosition({0.f, -100.f - 200.f * static_cast<float>(i)});
        rt.setSize({500.f, 150.f});
        row.addComponent<UiImage>();
        row.addComponent<UiButton>();
    }
    frames(1);
    // Taken once, since scrolling moves the content and not the view.
    const Rect v = viewObj.getComponent<RectTransform>()->screenRect();
    key("down");
    for (int i = 1; i < 10; ++i) {
        key("down");
        SCOPED_TRACE(i);
        // An ASSERT, because the next line dereferences the focused widget, which would be null if
        // the name were empty.
        ASSERT_EQ(focusedName(), "Row" + std::to_string(i));
        const Rect r = UiFocus::focused()->object().getComponent<RectTransform>()->screenRect();
        EXPECT_GE(r.y, v.y - 0.5f);
        EXPECT_LE(r.y + r.h, v.y + v.h + 0.5f) << "the focused row is in view";
    }
    for (int i = 0; i < 9; ++i) key("up");
    EXPECT_EQ(focusedName(), "Row0");
    const Rect top = UiFocus::focused()->object().getComponent<RectTransform>()->screenRect();
    EXPECT_GE(top.y, v.y - 0.5f) << "back up, the first row is in view again";
    // The content can travel 2000 - 600 = 1400, so 0.9 allows 140 short of the top. An exact 1 is
    // not asked for: Row0 begins 25 below the content's edge and can be in full view before the
    // list is quite at its top.
    EXPECT_GT(view.normalizedPosition().y, 0.9f) << "near the top of the list";
}

}  // namespace
