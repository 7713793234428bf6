// What went wrong around the levels before: taps that shot, lives that never came back or never stopped
// play, the next level skipping levels, a broken level file that trapped the player, and keys that closed
// some popups and not others.
#include <fstream>

#include "engine/graphics.h"
#include "game/bubbles/ball.h"
#include "game/rules/targets.h"
#include "game/scenes/map_scene.h"
#include "game/shared/visuals.h"
#include "game/ui/background.h"
#include "game/ui/level_map.h"
#include "game/shooting/launcher_slot.h"
#include "game/shared/popup_keys.h"
#include "scenes_support.h"

namespace wbtest {
namespace {

using wb::GameState;
namespace keys = wb::keys;

class FaultsTest : public GameFlowTest {
  protected:
    void returningPlayer(int lifes, int gems = 20) {
        store->setInt(keys::Lauched, 1);
        store->setInt(keys::Lifes, lifes);
        store->setInt(keys::Gems, gems);
        store->save();
    }
    void winStars(std::initializer_list<int> levels) {
        for (int l : levels) store->setInt(keys::starsCount(l), 2);
        store->save();
    }
    // Opens level `n` straight away and waits for its goal banner.
    void openLevel(int n) {
        store->setInt(keys::OpenLevel, n);
        store->save();
        engine->loadSceneNow("game");
        ASSERT_TRUE(runUntil([&] { return open("Canvas/PrePlayBanner"); }, 10.0));
    }
    void playFromBanner() {
        runSeconds(1.0);  // the player reads the goal; the launcher is loaded by then
        tap("Canvas/PrePlayBanner");
        if (runUntil([&] { return open("Canvas/Tutorial") || state() == GameState::Playing; }, 3.0) &&
            open("Canvas/Tutorial")) {
            key(wb::Key::enter);  // a level's tutorial: "Got it"
        }
        ASSERT_TRUE(runUntil([&] { return state() == GameState::Playing; }, 3.0)) << wb::gameStateName(state());
        runSeconds(0.2);
    }
    // A content folder with the shipped art, sounds and catalogue and the level files given.
    void useLevels(const std::map<int, std::string>& levels) {
        const std::filesystem::path real = engine->resources().contentDir();
        const std::filesystem::path dir = folder / "content";
        std::filesystem::create_directories(dir / "Levels");
        for (const char* entry : {"items.json", "settings.json", "sounds", "art"})
            std::filesystem::create_symlink(real / entry, dir / entry);
        for (const auto& [n, text] : levels) {
            std::ofstream(dir / "Levels" / (std::to_string(n) + ".txt")) << text;
        }
        engine->resources().setContentDir(dir);
    }
    std::string shippedLevel(int n) {
        return *engine->resources().loadText(wb::LevelData::levelPath(n));
    }
};

// ---- taps that open or close a popup, or land on the interface, never shoot ------------------------------

TEST_F(FaultsTest, NoTapOnTheInterfaceOrTheSwapButtonShoots) {
    returningPlayer(5);
    openLevel(4);  // a turning level: its launcher is loaded while the goal banner shows
    const float moves = wb::LevelData::LimitAmount();
    playFromBanner();
    EXPECT_EQ(wb::LevelData::LimitAmount(), moves) << "the tap that closed the goal banner shot";

    const wb::Vec2 field = wb::worldToScreen({0.f, -1.f});
    const wb::Vec2 pause = centreOf("CanvasScore/ScoreStrip/Pause");
    wb::Object* swap = nullptr;
    for (wb::ChangeButton* b : engine->findObjectsOfType<wb::ChangeButton>()) swap = &b->object();
    ASSERT_NE(swap, nullptr);
    const wb::Vec2 onSwap = wb::worldToScreen(swap->transform().position());
    struct Case {
        const char* what;
        wb::Vec2 press, release;
    } cases[] = {
        {"aimed at the field, let go over the pause button", field, pause},
        {"a tap on the swap button", onSwap, onSwap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine->input().queue({wb::InputEvent::Type::pointerMove, c.press});
        engine->input().queue({wb::InputEvent::Type::pointerDown, c.press});
        frames(3);
        engine->input().queue({wb::InputEvent::Type::pointerMove, c.release});
        engine->input().queue({wb::InputEvent::Type::pointerUp, c.release});
        frames(2);
        EXPECT_EQ(wb::LevelData::LimitAmount(), moves);
        if (open("Canvas/MenuPause")) key(wb::Key::escape);
        ASSERT_TRUE(runUntil([&] { return state() == GameState::Playing; }, 3.0));
        runSeconds(1.0);  // a swap settles
    }
    // A plain tap on the field still shoots.
    tapScreen(field);
    EXPECT_EQ(wb::LevelData::LimitAmount(), moves - 1.f);
}

// A teaching level opens its tutorial after the goal banner; the tap on "Got it" starts play, never a shot.
TEST_F(FaultsTest, TheTapThatClosesATeachingLevelsTutorialNeverShoots) {
    returningPlayer(5);
    openLevel(20);
    const float moves = wb::LevelData::LimitAmount();
    runSeconds(1.0);
    tap("Canvas/PrePlayBanner");
    ASSERT_TRUE(runUntil([&] { return open("Canvas/Tutorial"); }, 3.0)) << wb::gameStateName(state());
    EXPECT_EQ(state(), GameState::Tutorial);
    runSeconds(0.5);  // the player reads it; play waits
    EXPECT_EQ(state(), GameState::Tutorial);
    tap("Canvas/Tutorial/Panel/Play");
    ASSERT_TRUE(runUntil([&] { return state() == GameState::Playing; }, 3.0)) << wb::gameStateName(state());
    runSeconds(0.5);
    EXPECT_FALSE(open("Canvas/Tutorial"));
    EXPECT_EQ(wb::LevelData::LimitAmount(), moves) << "the tap that closed the tutorial shot";
    tapScreen(wb::worldToScreen({0.f, -1.f}));
    EXPECT_EQ(wb::LevelData::LimitAmount(), moves - 1.f);
}

// ---- lives ----------------------------------------------------------------------------------------------

TEST_F(FaultsTest, LivesComeBackWithTimeOnTheMapAndInALevel) {
    int64_t now = 1'800'000'000;
    wb::InitScript::services.clock = [&now] { return now; };
    returningPlayer(3);
    store->setFloat(keys::RestLifeTimer, 100.f);
    store->setString(keys::DateOfExit, wb::formatExitTime(now));
    store->save();
    engine->loadSceneNow("map");
    frames(2);
    EXPECT_EQ(at("Canvas/TopStrip/LivesGroup/Heart/Lifes")->getComponent<wb::UiText>()->text(), "3");
    EXPECT_NE(at("Canvas/TopStrip/LivesGroup/LifeTimer")->getComponent<wb::UiText>()->text().find("01:"),
              std::string::npos);
    now += 100;
    frames(2);
    EXPECT_EQ(wb::InitScript::Lifes, 4);
    EXPECT_EQ(stored(keys::Lifes), 4);
    EXPECT_EQ(at("Canvas/TopStrip/LivesGroup/Heart/Lifes")->getComponent<wb::UiText>()->text(), "4");

    // In a level the clock runs on, and leaving the level stores the moment.
    openLevel(2);
    const float period = wb::InitScript::Instance->refillPeriodSeconds();
    now += static_cast<int64_t>(period);
    frames(2);
    EXPECT_EQ(wb::InitScript::Lifes, 5);
    engine->loadSceneNow("map");
    EXPECT_EQ(store->getString(keys::DateOfExit, ""), wb::formatExitTime(now));

    // Focus lost (or minimised) and quitting store it too.
    now += 50;
    engine->pause(true);
    EXPECT_EQ(store->getString(keys::DateOfExit, ""), wb::formatExitTime(now));
    engine->pause(false);
    now += 70;
    engine->quit();
    EXPECT_EQ(store->getString(keys::DateOfExit, ""), wb::formatExitTime(now));
}

TEST_F(FaultsTest, WithNoLifeNothingStartsALevel) {
    returningPlayer(0);
    EXPECT_EQ(wb::sceneForRequestedLevel(*store), "map") << "--level N with no life";
    engine->loadSceneNow("map");
    frames(2);
    EXPECT_TRUE(open("Canvas/MenuLifeShop")) << "the map opens with the lives popup";
    key(wb::Key::escape);
    EXPECT_FALSE(open("Canvas/MenuLifeShop"));

    tap("Canvas/Levels/Content/Level1");
    ASSERT_TRUE(open("Canvas/MenuPlay"));
    runSeconds(0.4);
    tap("Canvas/MenuPlay/Panel/Play");
    frames(2);
    EXPECT_EQ(scene(), "map");
    EXPECT_TRUE(open("Canvas/MenuLifeShop")) << "play without a life offers lives";

    // The refill for gems: 20 gems pay the price and every life comes back.
    const int price = stored(keys::Gems) >= 12 ? 12 : 0;
    ASSERT_GT(price, 0);
    runSeconds(0.4);
    tap("Canvas/MenuLifeShop/Panel/Refill");
    EXPECT_EQ(stored(keys::Lifes), 5);
    EXPECT_EQ(stored(keys::Gems), 20 - price);
    EXPECT_FALSE(open("Canvas/MenuLifeShop"));

    store->setInt(keys::Lifes, 3);
    EXPECT_EQ(wb::sceneForRequestedLevel(*store), "game");
    store->deleteAll();
    EXPECT_EQ(wb::sceneForRequestedLevel(*store), "game") << "a first run holds every life";
}

// The last life lost: "Game over" opens instead of the failed menu, and its Map button leads to the map.
TEST_F(FaultsTest, TheGameOverMenusMapButtonLeadsToTheMapWithoutLives) {
    returningPlayer(1);
    openLevel(2);
    playFromBanner();
    wb::GameEvent::changeStatus(GameState::GameOver);
    ASSERT_TRUE(runUntil([&] { return open("Canvas/MenuGameOver"); }, 1.0));
    EXPECT_FALSE(open("Canvas/MenuFailed"));
    EXPECT_EQ(stored(keys::Lifes), 0);
    runSeconds(0.4);
    tap("Canvas/MenuGameOver/Panel/Map");
    frames(2);
    EXPECT_EQ(scene(), "map");
    EXPECT_EQ(stored(keys::Lifes), 0);
}

// ---- the goal counter ----------------------------------------------------------------------------------

TEST_F(FaultsTest, EveryGoalShowsItsProgressAndFreedCreaturesFlyToIt) {
    struct Case {
        int level;
        const char* icon;
    } cases[] = {{1, "cub_free"}, {2, "target_star"}, {4, "center_piece"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        returningPlayer(5);
        openLevel(c.level);
        frames(2);
        ASSERT_TRUE(open("CanvasScore/ScoreStrip/TargetGroup")) << "no goal progress shown";
        const std::string text = at("CanvasScore/ScoreStrip/TargetGroup/Target")->getComponent<wb::UiText>()->text();
        EXPECT_EQ(text.rfind("0/", 0), 0u) << text;
        EXPECT_EQ(at("CanvasScore/ScoreStrip/TargetGroup/Icon")->getComponent<wb::UiImage>()->sprite(), c.icon);
        // The icon's place in the world is where the counter is drawn, not the level label's corner.
        wb::Object* flyTo = engine->find(wb::kTargetIconName);
        ASSERT_NE(flyTo, nullptr);
        const wb::Vec2 drawnAt = wb::worldToScreen(flyTo->transform().position());
        const wb::Rect r = at("CanvasScore/ScoreStrip/TargetGroup/Icon")->getComponent<wb::RectTransform>()->screenRect();
        EXPECT_TRUE(r.contains(drawnAt)) << drawnAt.x << "," << drawnAt.y;
    }
}

// ---- drawing ----------------------------------------------------------------------------------------------

TEST_F(FaultsTest, LabelsGoWithTheirPicturesAndThePulsingMovesKeepOffTheirWord) {
    returningPlayer(5);
    openLevel(2);
    playFromBanner();
    // The "Bonus" label: its pill goes when its text has faded, not later.
    wb::mainscript::Instance()->PopUpBonusScore(20);
    frames(1);
    ASSERT_NE(engine->find("bonus_popup(Clone)"), nullptr);
    runSeconds(wb::kScoreLabelSeconds + 0.05);
    EXPECT_EQ(engine->find("BonusLabel"), nullptr);
    EXPECT_EQ(engine->find("bonus_popup(Clone)"), nullptr) << "the pill outlived its text";

    // Five moves left: the number pulses; at its largest it stays clear of the word "moves".
    wb::LevelData::LimitAmount(5.f);
    float widest = 0.f;
    for (int i = 0; i < 40; ++i) {
        frames(1);
        const wb::Rect n = at("CanvasScore/ScoreStrip/Moves")->getComponent<wb::RectTransform>()->screenRect();
        const wb::Rect w = at("CanvasScore/ScoreStrip/MovesCaption")->getComponent<wb::RectTransform>()->screenRect();
        widest = std::max(widest, n.w);
        EXPECT_LE(n.x + n.w, w.x + 0.5f) << "frame " << i;
    }
    EXPECT_GT(widest, 0.f);

    // A falling bubble is drawn behind the walls and the bubbles still in the field.
    wb::Ball* victim = nullptr;
    for (wb::Object* o : engine->findWithTag("Ball")) {
        if (auto* b = o->getComponent<wb::Ball>(); b && !b->enabled() && o->parent()) victim = b;
    }
    ASSERT_NE(victim, nullptr);
    victim->StartFall();
    const wb::SpriteInfo* falling = wb::spriteOf(victim->object());
    const wb::SpriteInfo* wall = wb::spriteOf(*engine->find("WallLeft"));
    ASSERT_NE(falling, nullptr);
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(falling->sortingLayer, wb::SortingLayers::kBackground);
    EXPECT_GT(wb::sortingLayerIndex(wall->sortingLayer), wb::sortingLayerIndex(falling->sortingLayer))
        << "the walls, like the field, are drawn over it";
}

TEST_F(FaultsTest, TheSkyChangesEveryTwentyLevels) {
    wb::Background b;
    b.pictures = {"background", "background_dusk"};
    struct Case {
        int level, picture;
    } cases[] = {{1, 0}, {20, 0}, {21, 1}, {40, 1}, {41, -1}, {0, -1}};
    for (const Case& c : cases) EXPECT_EQ(b.pictureIndex(c.level), c.picture) << c.level;
    // In a level the sprite shows it.
    returningPlayer(5);
    openLevel(2);
    EXPECT_EQ(wb::spriteArt(*engine->find("Background")), "background");
}

// ---- the next level -------------------------------------------------------------------------------------

TEST_F(FaultsTest, NextLevelOpensTheLevelAfterTheOnePlayed) {
    struct Case {
        std::initializer_list<int> won;
        int played;
        int opens;
    } cases[] = {{{1}, 1, 2}, {{1, 2, 4}, 1, 2}, {{1, 2, 3}, 3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.played);
        returningPlayer(5);
        winStars(c.won);
        openLevel(c.played);
        playFromBanner();
        wb::GameEvent::changeStatus(GameState::WinMenu);
        ASSERT_TRUE(runUntil([&] { return open("Canvas/MenuWin"); }, 1.0));
        runSeconds(0.4);
        tap("Canvas/MenuWin/Panel/NextLevel");
        frames(3);
        ASSERT_EQ(scene(), "map");
        EXPECT_EQ(stored(keys::OpenLevel), c.opens);
        EXPECT_TRUE(open("Canvas/MenuPlay"));
        EXPECT_EQ(at("Canvas/MenuPlay/Panel/Title")->getComponent<wb::UiText>()->text(),
                  "Level " + std::to_string(c.opens));
        store->deleteAll();
    }
}

// The map holds a marker for every shipped level file (the special bubbles' levels after 100 too), and
// winning the last of them opens the congratulations on the way back.
TEST_F(FaultsTest, TheLastShippedLevelWonOpensTheCongratulations) {
    const int shipped = wb::countLevelFiles(*engine);
    ASSERT_GE(shipped, 105);
    returningPlayer(5);
    winStars({shipped - 1, shipped});
    store->setInt(keys::Won, 1);
    store->setInt(keys::OpenLevel, shipped + 1);
    store->save();
    engine->loadSceneNow("map");
    ASSERT_TRUE(runUntil([&] { return open("Canvas/MenuCongratulations"); }, 3.0));
    ASSERT_TRUE(wb::LevelMap::Instance);
    EXPECT_EQ(wb::LevelMap::Instance->levelCount(), shipped);
}

// ---- a level file that cannot be read -------------------------------------------------------------------

TEST_F(FaultsTest, ABrokenLevelFileIsNamedAndLeadsBackToTheMapWithNothingSpent) {
    useLevels({{1, shippedLevel(1)}, {2, "MODE 0\nSIZE 11 x\n"}});
    returningPlayer(5);
    winStars({1});
    store->setInt(keys::OpenLevel, 2);
    store->save();
    engine->loadSceneNow("game");
    ASSERT_TRUE(runUntil([&] { return open("Canvas/MenuLevelError"); }, 2.0));
    const std::string text = at("Canvas/MenuLevelError/Panel/Text")->getComponent<wb::UiText>()->text();
    EXPECT_NE(text.find("Levels/2"), std::string::npos) << text;
    EXPECT_NE(text.find("line"), std::string::npos) << text;
    runSeconds(0.4);
    tap("Canvas/MenuLevelError/Panel/Map");
    frames(2);
    EXPECT_EQ(scene(), "map");
    EXPECT_EQ(stored(keys::Lifes), 5);
}

// ---- Escape closes the top popup, Return presses its main button ---------------------------------------

TEST_F(FaultsTest, EscapeClosesWhicheverPopupIsOnTop) {
    returningPlayer(3);
    openLevel(2);
    playFromBanner();
    for (const char* name : {"MenuPause", "MenuSettings", "MenuLifeShop", "MenuCurrencyShop", "Tutorial",
                             "PreFailedBanner"}) {
        SCOPED_TRACE(name);
        at(std::string("Canvas/") + name)->setActive(true);
        runSeconds(0.3);
        key(wb::Key::escape);
        EXPECT_FALSE(open(std::string("Canvas/") + name));
        EXPECT_EQ(scene(), "game");
        runSeconds(1.2);
        if (open("Canvas/MenuFailed")) at("Canvas/MenuFailed")->setActive(false);  // the declined offer
        wb::GameEvent::changeStatus(GameState::Playing);
    }
    // Over the pause menu, the settings go first.
    key(wb::Key::escape);
    ASSERT_TRUE(runUntil([&] { return open("Canvas/MenuPause"); }, 1.0));
    at("Canvas/MenuSettings")->setActive(true);
    frames(2);
    key(wb::Key::escape);
    EXPECT_FALSE(open("Canvas/MenuSettings"));
    EXPECT_TRUE(open("Canvas/MenuPause"));
    EXPECT_EQ(state(), GameState::Pause);
    key(wb::Key::escape);
    EXPECT_FALSE(open("Canvas/MenuPause"));
    EXPECT_TRUE(runUntil([&] { return state() == GameState::Playing; }, 2.0));
}

TEST_F(FaultsTest, ReturnPressesThePopupsMainButton) {
    returningPlayer(3);
    openLevel(2);
    const wb::Key enter = wb::Key::enter;
    // The goal banner: play starts.
    key(enter);
    EXPECT_TRUE(runUntil([&] { return state() == GameState::Playing; }, 2.0));
    // The pause menu: play goes on.
    wb::GameEvent::changeStatus(GameState::Pause);
    frames(2);
    key(enter);
    EXPECT_FALSE(open("Canvas/MenuPause"));
    EXPECT_TRUE(runUntil([&] { return state() == GameState::Playing; }, 2.0));
    // The extra-moves offer: moves for gems.
    wb::LevelData::LimitAmount(0.f);
    wb::GameEvent::changeStatus(GameState::PreFailed);
    ASSERT_TRUE(runUntil([&] { return open("Canvas/PreFailedBanner"); }, 1.0));
    key(enter);
    EXPECT_GT(wb::LevelData::LimitAmount(), 0.f);
    EXPECT_LT(stored(keys::Gems), 20) << "paid for";
    // The fail menu: the level again.
    wb::GameEvent::changeStatus(GameState::GameOver);
    ASSERT_TRUE(runUntil([&] { return open("Canvas/MenuFailed"); }, 1.0));
    wb::Ref<wb::Object> failed(*at("Canvas/MenuFailed"));
    key(enter);
    frames(2);
    EXPECT_EQ(scene(), "game");
    EXPECT_FALSE(failed) << "the level was loaded again";
}

TEST_F(FaultsTest, ReturnOnTheMapWithNothingOpenChoosesTheOpenLevel) {
    struct Case {
        std::initializer_list<int> won;
        wb::Key key;
        int opens;
    } cases[] = {{{}, wb::Key::enter, 1}, {{1, 2, 3}, wb::Key::enter, 4}, {{1}, wb::Key::padA, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opens);
        returningPlayer(5);
        winStars(c.won);
        engine->loadSceneNow("map");
        frames(2);
        ASSERT_FALSE(open("Canvas/MenuPlay"));
        key(c.key);
        frames(2);
        EXPECT_EQ(scene(), "map");
        ASSERT_TRUE(open("Canvas/MenuPlay"));
        EXPECT_EQ(at("Canvas/MenuPlay/Panel/Title")->getComponent<wb::UiText>()->text(),
                  "Level " + std::to_string(c.opens));
        EXPECT_EQ(stored(keys::OpenLevel), c.opens);
        // Return again presses the pre-level menu's own button: the level starts.
        runSeconds(0.4);
        key(c.key);
        frames(3);
        EXPECT_EQ(scene(), "game");
        store->deleteAll();
    }
}

TEST_F(FaultsTest, NoRowOfAFieldThatFitsHidesBehindTheScoreStrip) {
    // The strip covers the view from its top (6.9) down to 6.32; a bubble's top is 0.335 over its centre.
    constexpr float kStripBottom = 6.32f, kRadius = 0.335f;
    for (int level : {9, 10, 12}) {
        SCOPED_TRACE(level);
        returningPlayer(5);
        openLevel(level);
        runSeconds(2.5);  // the field's fit is over
        float highest = -100.f;
        for (wb::Ball* b : engine->findObjectsOfType<wb::Ball>()) {
            if (b->destroyed || !b->object().parent() || b->object().parent()->name() != "-Ball") continue;
            highest = std::max(highest, b->object().transform().position().y + kRadius);
        }
        EXPECT_GT(highest, 0.f) << "the field was built";
        EXPECT_LE(highest, kStripBottom + 0.01f);
        engine->loadSceneNow("map");
        store->deleteAll();
    }
}

}  // namespace
}  // namespace wbtest
