// The level's popups drawn over a real level: each one is opened and written as a PNG under the build
// folder (tests/ui_screens/), and the pointer-over-interface test answers for what is open.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/graphics.h"
#include "engine/log.h"
#include "game/scenes/game_scene.h"
#include "game/ui/menu_complete.h"
#include "ui_support.h"

using namespace wb;

namespace {

const std::filesystem::path kScreens = std::filesystem::path(WB_TEST_BINARY_DIR) / "ui_screens";

// Puts the real level scene in place of the base fixture's bare one and gives the headless engine
// graphics that draw, so popups can be both photographed and hit-tested. Tests open popups
// directly or through the game state, then run frames before they look.
class PopupScreensTest : public wbtest::LevelMenuTest {
  protected:
    void SetUp() override {
        // Must come first: it creates the engine and store used below and clears the static hooks.
        LevelMenuTest::SetUp();
        clearArtDirectories();
        GraphicsOptions o;
        o.width = 540;
        o.height = 960;
        o.drawHeadlessFrames = true;
        auto g = makeHeadlessGraphics(*engine, o);
        ASSERT_TRUE(g.ok());
        graphics = *g;
        registerGameScenes(*engine);  // the real level scene replaces the bare one
        LevelData::LimitAmount(24.f);
        engine->loadSceneNow("game");
        Engine& e = *engine;
        // The base's buildLevel no longer runs, so its objects are added here, and its menus, hud
        // and gameLoads keep their initial values.
        e.createObject("GameEvent").addComponent<GameEvent>();
        e.createObject("InitScript").addComponent<InitScript>();
        // The results of find are dereferenced unchecked, so the scene has to be loaded by now.
        buildLevelPopups(e, *e.find("Canvas"));
        buildLevelHud(e, *e.find("CanvasScore"));
        // Reads the members at each call, so a test can change score and stars after SetUp.
        MenuManager::Hooks.hudValues = [this](HudValues& v) {
            v.score = score;
            v.stars = stars;
        };
        frames(2);
    }

    void shoot(const std::string& name) {
        std::filesystem::create_directories(kScreens);
        auto saved = graphics->saveScreenshot(kScreens / (name + ".png"));
        EXPECT_TRUE(saved.ok()) << name;
    }
    // Reference pixels -> screen pixels.
    Vec2 screen(Vec2 ref) {
        // Reference y grows upwards and screen y downwards, hence the flip; v.x and v.y add any
        // offset of the viewport. With a 1920 high reference and a viewport filling the 540 by 960
        // image, s is 0.5 and {300, 1750} becomes {150, 85}.
        Rect v = graphics->viewport();
        float s = v.h / kReferenceResolution.y;
        return {v.x + ref.x * s, v.y + (kReferenceResolution.y - ref.y) * s};
    }

    Graphics* graphics = nullptr;
    int score = 0, stars = 0;
};

TEST_F(PopupScreensTest, EveryPopupIsDrawnOverTheLevel) {
    score = 1850;
    stars = 2;
    shoot("Level");
    const char* names[] = {"PrePlayBanner", "MenuPause",    "OutOfMoves",   "PreFailedBanner", "MenuFailed",
                           "MenuGameOver",  "LevelCleared", "PreWinBanner", "MenuWin",         "Tutorial"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Object& p = popup(name);
        p.setActive(true);
        // The std::string makes this a comparison of text; two const char pointers would compare
        // addresses.
        runSeconds(name == std::string("MenuWin") ? 1.6 : 0.5);
        EXPECT_TRUE(p.activeSelf());
        shoot(name);
        // Closed again, with a frame to take effect, so the next picture shows one popup only.
        p.setActive(false);
        frames(1);
    }
}

TEST_F(PopupScreensTest, AnOpenPopupTakesThePointerEverywhereAndTheStripOnlyAtItsButton) {
    const Vec2 middle = screen({540.f, 960.f});
    const Vec2 fieldTop = screen({300.f, 1750.f});
    const Vec2 stripMiddle = screen({540.f, 1900.f});
    runSeconds(3.0);  // the goal banner closes by itself and play begins
    ASSERT_EQ(GameEvent::currentStatus(), GameState::Playing);
    EXPECT_FALSE(isPointerOverUi(middle)) << "nothing open: a tap on the field shoots";
    EXPECT_FALSE(isPointerOverUi(fieldTop));
    EXPECT_FALSE(isPointerOverUi(stripMiddle));
    Object* pause = engine->find("CanvasScore")->findChild("ScoreStrip/Pause");
    const Rect r = pause->getComponent<RectTransform>()->screenRect();
    EXPECT_TRUE(isPointerOverUi({r.x + r.w * 0.5f, r.y + r.h * 0.5f}));

    for (const char* name : {"MenuPause", "PreFailedBanner", "MenuFailed", "MenuWin", "PrePlayBanner", "Tutorial",
                             "OutOfMoves"}) {
        SCOPED_TRACE(name);
        // Held once: an open popup moves above its siblings, and this scene has two of each name.
        Object& p = popup(name);
        p.setActive(true);
        frames(1);
        EXPECT_TRUE(isPointerOverUi(middle));
        EXPECT_TRUE(isPointerOverUi(fieldTop));
        p.setActive(false);
        frames(1);
        EXPECT_FALSE(isPointerOverUi(middle));
    }
}

TEST_F(PopupScreensTest, APressOnTheRetryButtonReloadsTheLevel) {
    // The menu is opened by the state change, not by setActive, and gets half a second before the
    // button's rectangle is read.
    setState(GameState::GameOver);
    runSeconds(0.5);
    // A Ref turns false once its object is destroyed, where a plain reference would dangle after
    // the reload.
    Ref<Object> failed(popup("MenuFailed"));
    Object* retry = failed->findChild("Panel/Retry");
    const Rect r = retry->getComponent<RectTransform>()->screenRect();
    const Vec2 at{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
    engine->input().queue({InputEvent::Type::pointerDown, at});
    // Press and release go into separate frames, as a real tap would; the frames after the release
    // leave time for the reload.
    frames(1);
    engine->input().queue({InputEvent::Type::pointerUp, at});
    frames(2);
    EXPECT_EQ(engine->activeSceneName(), "game");
    // The scene was called "game" before the press too, so the dead Ref is what proves a reload.
    EXPECT_FALSE(failed) << "the scene was built anew";
    Object* fresh = engine->find("Canvas")->findChild("MenuFailed");
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->activeSelf()) << "a fresh level starts with its menus closed";
}

}  // namespace

namespace {

// Climbs the parents by address, starting with the object itself, so root counts as inside root.
bool inside(const Object& o, const Object& root) {
    for (const Object* a = &o; a; a = a->parent()) {
        if (a == &root) return true;
    }
    return false;
}

class PopupKeysTest : public PopupScreensTest {
protected:
    // Takes two frames, one for the press and one for the release, so the same key sent twice in a
    // row counts as two presses.
    void key(Key k) {
        engine->input().queue({InputEvent::Type::keyDown, {}, k});
        frames(1);
        engine->input().queue({InputEvent::Type::keyUp, {}, k});
        frames(1);
    }
    void TearDown() override {
        // Focus is static state, so it is dropped while the engine and its objects still exist.
        UiFocus::reset();
        PopupScreensTest::TearDown();
    }
};

TEST_F(PopupKeysTest, EveryPopupWithButtonsIsWalkedByTheArrows) {
    UiFocus::reset();
    runSeconds(3.0);  // the goal banner, on top of everything, closes by itself
    for (const char* name : {"MenuPause", "PreFailedBanner", "MenuFailed", "MenuGameOver", "MenuWin"}) {
        SCOPED_TRACE(name);
        Object& p = popup(name);
        p.setActive(true);
        runSeconds(0.6);
        // Nothing is focused yet; the first arrow has to pick a button of the open popup.
        key(Key::down);
        UiSelectable* first = UiFocus::focused();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(inside(first->object(), p)) << first->object().name() << " is not in the popup";
        // Walking round reaches more than one of its buttons, never one outside it.
        std::set<const UiSelectable*> seen{first};
        // Goes down, back up past the start, then sideways, so buttons stacked or side by side can
        // both be reached. Focus is checked after every key, not just at the end.
        for (Key k : {Key::down, Key::down, Key::up, Key::up, Key::up, Key::right, Key::left}) {
            key(k);
            ASSERT_NE(UiFocus::focused(), nullptr);
            EXPECT_TRUE(inside(UiFocus::focused()->object(), p));
            seen.insert(UiFocus::focused());
        }
        // The set holds addresses, so coming back to a button adds nothing.
        EXPECT_GE(seen.size(), 2u);
        if (std::string(name) == "MenuPause") shoot("MenuPause_focus");
        p.setActive(false);
        frames(1);
        EXPECT_FALSE(UiFocus::ringShown());
    }
}

TEST_F(PopupKeysTest, ReturnOnTheFocusedRetryButtonReloadsTheLevel) {
    UiFocus::reset();
    setState(GameState::GameOver);
    runSeconds(0.5);
    Ref<Object> failed(popup("MenuFailed"));
    key(Key::down);
    // Looks for the button without assuming the menu's layout. The check comes before each key, so
    // a button reached by the sixth key is confirmed by the assertions below.
    for (Key k : {Key::up, Key::down, Key::left, Key::right, Key::down, Key::up}) {
        if (UiFocus::focused() && UiFocus::focused()->object().name() == "Retry") break;
        key(k);
    }
    ASSERT_NE(UiFocus::focused(), nullptr);
    ASSERT_EQ(UiFocus::focused()->object().name(), "Retry");
    // Sent to whatever has the focus, which is why the name is asserted first.
    key(Key::padA);
    frames(1);
    EXPECT_EQ(engine->activeSceneName(), "game");
    EXPECT_FALSE(failed) << "the scene was built anew";
}

}  // namespace
