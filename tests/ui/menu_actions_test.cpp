// The popups' buttons that leave the level, the win menu's display and the score strip.
#include <gtest/gtest.h>

#include "game/ui/animation_manager.h"
#include "game/ui/menu_complete.h"
#include "ui_support.h"

using namespace wb;
using wbtest::LevelMenuTest;

namespace {

// Finds a button by its slash-separated path below the popup. ASSERT macros need a function that
// returns void, so the path is reported with EXPECT.
UiButton& buttonOf(Object& popup, const char* path) {
    Object* o = popup.findChild(path);
    EXPECT_NE(o, nullptr) << path;
    return *o->getComponent<UiButton>();
}

// Each row enters a level afresh, opens a popup by setting the state, presses one button and runs
// one frame. A row then checks the scene loads, the lives and the flag for the next level
// together, so a button that loads the right scene but charges the wrong lives still fails.
TEST_F(LevelMenuTest, ButtonsThatLeaveTheLevelLoadTheRightSceneWithTheRightLives) {
    struct Case {
        const char* what;
        GameState state;  // opens the popup
        const char* popup;
        const char* button;
        int lifes;  // before
        // gameLoadsAfter includes the load done by enterLevel itself: 1 means the button did not
        // load the level again, 2 means it did. Next level goes to the map like the map button;
        // only the flag tells the two apart.
        int gameLoadsAfter, mapLoadsAfter, lifesAfter, nextLevelClicked;
    };
    // The fail menu opens on GameOver, which has already spent a life (3 -> 2).
    const Case cases[] = {
        {"retry after losing", GameState::GameOver, "MenuFailed", "Panel/Retry", 3, 2, 0, 2, 0},
        {"map after losing", GameState::GameOver, "MenuFailed", "Panel/Map", 3, 1, 1, 2, 0},
        {"closing the fail menu", GameState::GameOver, "MenuFailed", "Panel/Close", 3, 1, 1, 2, 0},
        {"retry from pause", GameState::Pause, "MenuPause", "Panel/Retry", 3, 2, 0, 3, 0},
        {"quitting from pause costs a life", GameState::Pause, "MenuPause", "Panel/Map", 3, 1, 1, 2, 0},
        {"next level", GameState::WinMenu, "MenuWin", "Panel/NextLevel", 3, 1, 1, 3, 1},
        {"map after winning", GameState::WinMenu, "MenuWin", "Panel/Map", 3, 1, 1, 3, 0},
        {"retry after winning", GameState::WinMenu, "MenuWin", "Panel/Retry", 3, 2, 0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before enterLevel, which is why the expected game loads start from 1.
        gameLoads = mapLoads = 0;
        // Both: a profile still in the scene stores its lives as it ends, a new one reads the store.
        InitScript::Lifes = c.lifes;
        store->setInt(keys::Lifes, c.lifes);
        // Reset for each row, otherwise the 1 left by the next-level row would show up in the rows
        // after it.
        store->setInt(keys::NextLevelClicked, 0);
        enterLevel();
        setState(c.state);
        buttonOf(popup(c.popup), c.button).onClick.raise();
        frames(1);  // scenes load at the end of the frame
        EXPECT_EQ(gameLoads, c.gameLoadsAfter);
        EXPECT_EQ(mapLoads, c.mapLoadsAfter);
        EXPECT_EQ(InitScript::Lifes, c.lifesAfter);
        EXPECT_EQ(store->getInt(keys::NextLevelClicked), c.nextLevelClicked);
        EXPECT_EQ(engine->activeSceneName(), c.mapLoadsAfter ? "map" : "game");
    }
}

TEST_F(LevelMenuTest, RetryWithoutLivesStaysAndSaysSo) {
    InitScript::Lifes = 0;
    store->setInt(keys::Lifes, 0);
    enterLevel();
    // Done after entering, on the manager of the level now running. With no popup to open, the
    // refusal has to appear as the message in the fail menu.
    MenuManager::Instance->MenuLifeShop = {};  // a scene without the lives popup
    // Cleared after enterLevel, unlike in the table above, so 0 here means that the button loaded
    // nothing.
    gameLoads = 0;
    setState(GameState::GameOver);
    buttonOf(popup("MenuFailed"), "Panel/Retry").onClick.raise();
    frames(1);
    EXPECT_EQ(gameLoads, 0);
    EXPECT_EQ(mapLoads, 0);
    Object* message = popup("MenuFailed").findChild("Panel/Message");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->activeSelf());
    EXPECT_EQ(message->getComponent<UiText>()->text(), "No lives left");
}

// Calls Retry directly on the popup's component without going through a state. The report must
// come in both passes; only the interstitial follows the remote switch.
TEST_F(LevelMenuTest, RetryIsReportedAndAsksForAnInterstitialWhenSwitchedOn) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        RemoteSettings::Instance().setOverride(RemoteConfigConstants::RETRY_INTERSTITIAL_ENABLED, on);
        int retries = 0, interstitials = 0;
        MenuManager::Hooks.reportRetry = [&] { ++retries; };
        MenuManager::Hooks.showInterstitial = [&] { ++interstitials; };
        enterLevel();
        popup("MenuFailed").getComponent<AnimationManager>()->Retry();
        EXPECT_EQ(retries, 1);
        EXPECT_EQ(interstitials, on ? 1 : 0);
        // Lets the scene load that Retry asked for finish before the next pass enters its own
        // level.
        frames(1);
    }
}

TEST_F(LevelMenuTest, QuitInsideALevelGivesALifeBackUpToTheCap) {
    // The cap is 5: three lives become four, five stay five. This is the opposite of the pause
    // menu's map button, which takes a life.
    for (auto [before, after] : {std::pair{3, 4}, std::pair{5, 5}}) {
        SCOPED_TRACE(before);
        InitScript::Lifes = before;
        store->setInt(keys::Lifes, before);
        enterLevel();
        mapLoads = 0;
        popup("MenuPause").getComponent<AnimationManager>()->Quit();
        frames(1);
        EXPECT_EQ(InitScript::Lifes, after);
        EXPECT_EQ(mapLoads, 1);
    }
}

TEST_F(LevelMenuTest, TheWinMenuShowsTheStarsOneByOneAndCountsTheScoreUp) {
    enterLevel();
    // The menu takes its numbers from this hook, so it has to be in place before the state opens
    // the menu.
    MenuManager::Hooks.hudValues = [](HudValues& v) {
        v.score = 1234;
        v.stars = 2;
    };
    Object& win = popup("MenuWin");
    auto* complete = win.getComponent<MenuComplete>();
    setState(GameState::WinMenu);
    for (const auto& s : complete->stars) EXPECT_FALSE(s->activeSelf()) << "hidden while the menu grows in";

    // The count-up starts when the opening animation ends; record what the text shows each frame.
    std::vector<int> shown;
    std::vector<int> starsShown;
    // Drops whatever the opening played, so the count below covers only the recorded frames.
    sounds.clear();
    for (int i = 0; i < 150; ++i) {
        frames(1);
        // A value is stored only when it differs from the last one, so the list holds the steps
        // and not the frames spent on each.
        if (shown.empty() || shown.back() != complete->shownScore()) shown.push_back(complete->shownScore());
        int n = 0;
        for (const auto& s : complete->stars) n += s->activeSelf();
        if (starsShown.empty() || starsShown.back() != n) starsShown.push_back(n);
    }
    // The score climbs by 500 and the last step is cut to the total: after 1000 comes 1234, not
    // 1500.
    EXPECT_EQ(shown, (std::vector<int>{0, 500, 1000, 1234}));
    EXPECT_EQ(complete->score->text(), "1234");
    // One star at a time, and the third stays hidden because only two were earned. Each star that
    // appears plays one hit, hence two hits.
    EXPECT_EQ(starsShown, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), clips::hit), 2);
    EXPECT_EQ(complete->best->text(), "Best 1234");
}

TEST_F(LevelMenuTest, TheScoreStripShowsTheControllersValues) {
    HudValues given;
    // The hook reads given by reference, so the test changes the strip by editing given and
    // running a frame.
    MenuManager::Hooks.hudValues = [&](HudValues& v) {
        v.score = given.score;
        v.playing = given.playing;
    };
    enterLevel();
    LevelData::LimitAmount(12.f);
    // The third threshold is the full length of the bar: 650 of 1000 fills 0.65 and passes the
    // first two stars but not the third.
    LevelData::star1 = 300;
    LevelData::star2 = 600;
    LevelData::star3 = 1000;
    LevelData::SetTarget(TargetType::RescuePets);
    LevelData::SetTotalTargetCount(5);
    LevelData::AddTargetCount(2);
    given.score = 650;
    frames(1);
    EXPECT_EQ(hud->moves->text(), "12");
    EXPECT_EQ(hud->score->text(), "650");
    EXPECT_EQ(hud->level->text(), "Level 4");
    EXPECT_TRUE(hud->targetGroup->activeSelf());
    EXPECT_EQ(hud->target->text(), "2/5");
    EXPECT_FLOAT_EQ(hud->barFill->fillAmount(), 0.65f);
    EXPECT_EQ(hud->markers[0]->sprite(), "star_full");
    EXPECT_EQ(hud->markers[1]->sprite(), "star_full");
    EXPECT_EQ(hud->markers[2]->sprite(), "star_empty");
    // Markers at 30 % and 60 % of the bar, the third at its end.
    const float w = hud->bar->size().x;
    // Positions count from the middle of the bar, so half the width comes off: 300 of 1000 lies at
    // 0.3w - 0.5w = -0.2w, and 600 at +0.1w.
    EXPECT_NEAR(hud->markers[0]->object().getComponent<RectTransform>()->position().x, w * 0.3f - w * 0.5f, 0.01f);
    EXPECT_NEAR(hud->markers[1]->object().getComponent<RectTransform>()->position().x, w * 0.6f - w * 0.5f, 0.01f);
    EXPECT_NEAR(hud->markers[2]->object().getComponent<RectTransform>()->position().x, w * 0.5f, 0.01f);

    // Five moves left: no warning until the level is being played, then red with the alert.
    LevelData::LimitAmount(5.f);
    frames(1);
    EXPECT_FALSE(hud->movesWarning());
    // Cleared right before play starts, so the single alert counted below belongs to this change.
    sounds.clear();
    given.playing = true;
    frames(1);
    EXPECT_TRUE(hud->movesWarning());
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), clips::alert), 1);
    // Only checks that the text has left this colour, not which shade it took.
    EXPECT_NE(hud->moves->color(), Color::rgb(255, 230, 120));

    LevelData::SetTarget(TargetType::Top);
    frames(1);
    EXPECT_FALSE(hud->targetGroup->activeSelf()) << "no creature counter on other goals";
}

}  // namespace
