// The whole game from the map through two levels and back, driven only through the input queue (taps on
// the interface, keys, and shots aimed as the level bot aims them), with the stored profile checked after
// every step.
#include "scenes_support.h"

namespace wbtest {
namespace {

using wb::GameState;
namespace keys = wb::keys;

class FlowTest : public GameFlowTest {
  protected:
    // Waits for play to begin: the goal banner is tapped away, the first level's tutorial closed with its
    // button. Neither tap may cost a move.
    void startPlaying() {
        ASSERT_TRUE(runUntil([&] { return open("Canvas/PrePlayBanner"); }, 10.0)) << "no goal banner";
        const float moves = wb::LevelData::LimitAmount();
        tap("Canvas/PrePlayBanner");
        if (runUntil([&] { return open("Canvas/Tutorial") || state() == GameState::Playing; }, 3.0) &&
            open("Canvas/Tutorial")) {
            runSeconds(0.5);
            tap("Canvas/Tutorial/Panel/Play");
        }
        ASSERT_TRUE(runUntil([&] { return state() == GameState::Playing; }, 3.0)) << wb::gameStateName(state());
        runSeconds(0.3);
        EXPECT_EQ(wb::LevelData::LimitAmount(), moves) << "closing the banners fired a shot";
    }
    // Shoots as the bot would until `done` holds; false when the moves ran out first.
    template <class F>
    bool playUntil(F done, double seconds) {
        uint64_t seed = 7;
        for (int i = 0; i < static_cast<int>(seconds * 60.0); ++i) {
            if (done()) return true;
            shootWhenReady(seed);
            frames(1);
        }
        return done();
    }
};

TEST_F(FlowTest, MapToAWinToALossAndBackWithTheProfileStoredAtEveryStep) {
    // ---- a new player starts on the map
    engine->loadSceneNow("map");
    frames(3);
    ASSERT_EQ(scene(), "map");
    EXPECT_EQ(state(), GameState::Map);
    EXPECT_EQ(stored(keys::Lauched), 1);
    EXPECT_EQ(stored(keys::Lifes), 5);
    const int firstGems = stored(keys::Gems);
    EXPECT_GT(firstGems, 0);
    journal("gems " + std::to_string(firstGems));
    EXPECT_FALSE(open("Canvas/Levels/Content/Level1/Lock"));
    EXPECT_TRUE(open("Canvas/Levels/Content/Level2/Lock"));

    // A locked marker does nothing; the first one opens its pre-level menu.
    tap("Canvas/Levels/Content/Level2");
    EXPECT_FALSE(open("Canvas/MenuPlay"));
    tap("Canvas/Levels/Content/Level1");
    EXPECT_TRUE(open("Canvas/MenuPlay"));
    EXPECT_EQ(state(), GameState::PlayMenu);
    EXPECT_EQ(stored(keys::OpenLevel), 1);
    runSeconds(0.4);
    tap("Canvas/MenuPlay/Panel/Play");
    frames(2);
    ASSERT_EQ(scene(), "game");
    EXPECT_EQ(stored(keys::Lifes), 5) << "starting a level costs nothing";

    // ---- level 1, won
    startPlaying();
    ASSERT_TRUE(playUntil([&] { return state() == GameState::WinMenu; }, 240.0))
        << "level 1 not won: " << wb::gameStateName(state());
    runSeconds(1.0);
    EXPECT_TRUE(open("Canvas/MenuWin"));
    const int stars1 = stored(keys::starsCount(1));
    EXPECT_GE(stars1, 1);
    EXPECT_GT(stored(keys::score(1)), 0);
    EXPECT_EQ(stored(keys::Won), 1);
    EXPECT_EQ(stored(keys::Lifes), 5);
    journal("stars1 " + std::to_string(stars1));
    journal("score1 " + std::to_string(stored(keys::score(1))));

    // ---- back on the map: the stars of level 1 and level 2 open
    tap("Canvas/MenuWin/Panel/Map");
    frames(3);
    ASSERT_EQ(scene(), "map");
    EXPECT_EQ(state(), GameState::Map);
    EXPECT_EQ(stored(keys::Won), 0) << "the map took note of the win";
    for (int s = 1; s <= 3; ++s) {
        EXPECT_EQ(open("Canvas/Levels/Content/Level1/Star" + std::to_string(s)), s <= stars1) << s;
    }
    EXPECT_FALSE(open("Canvas/Levels/Content/Level2/Lock"));
    EXPECT_TRUE(open("Canvas/Levels/Content/Level3/Lock"));

    // ---- level 2, lost: the offer of moves declined, a life spent
    tap("Canvas/Levels/Content/Level2");
    ASSERT_TRUE(open("Canvas/MenuPlay"));
    EXPECT_EQ(stored(keys::OpenLevel), 2);
    tap("Canvas/MenuPlay/Panel/Play");
    frames(2);
    ASSERT_EQ(scene(), "game");
    startPlaying();
    wb::LevelData::LimitAmount(1.f);  // what the developer panel's "Lose" does, for a short test
    ASSERT_TRUE(playUntil([&] { return state() == GameState::PreFailed || state() == GameState::GameOver; }, 30.0))
        << wb::gameStateName(state());
    if (runUntil([&] { return open("Canvas/PreFailedBanner"); }, 2.0)) {
        runSeconds(0.4);
        tap("Canvas/PreFailedBanner/Panel/NoThanks");
    }
    ASSERT_TRUE(runUntil([&] { return open("Canvas/MenuFailed"); }, 3.0));
    EXPECT_EQ(state(), GameState::GameOver);
    EXPECT_EQ(stored(keys::Lifes), 4);
    EXPECT_EQ(stored(keys::starsCount(2)), 0);

    // ---- retry: the same level again, no life spent for it
    runSeconds(0.4);
    tap("Canvas/MenuFailed/Panel/Retry");
    frames(2);
    ASSERT_EQ(scene(), "game");
    EXPECT_EQ(stored(keys::OpenLevel), 2);
    EXPECT_EQ(stored(keys::Lifes), 4);
    startPlaying();

    // ---- pause with Escape, the settings over it, the sound switched off, both closed with Escape
    key(wb::Key::escape);
    ASSERT_TRUE(runUntil([&] { return open("Canvas/MenuPause"); }, 1.0));
    EXPECT_EQ(state(), GameState::Pause);
    runSeconds(0.4);
    tap("Canvas/MenuPause/Panel/Settings");
    ASSERT_TRUE(open("Canvas/MenuSettings"));
    runSeconds(0.4);
    EXPECT_EQ(stored(keys::Sound), 1);
    tap("Canvas/MenuSettings/Panel/SoundOn");
    EXPECT_EQ(stored(keys::Sound), 0) << "the switch is stored at once";
    key(wb::Key::escape);
    EXPECT_FALSE(open("Canvas/MenuSettings"));
    EXPECT_TRUE(open("Canvas/MenuPause")) << "Escape closes only the top popup";
    EXPECT_EQ(state(), GameState::Pause);

    // ---- quit the level to the map: it costs the life of the attempt
    tap("Canvas/MenuPause/Panel/Map");
    frames(3);
    ASSERT_EQ(scene(), "map");
    EXPECT_EQ(state(), GameState::Map);
    EXPECT_EQ(stored(keys::Lifes), 3);
    EXPECT_EQ(stored(keys::Sound), 0);
    EXPECT_EQ(stored(keys::starsCount(1)), stars1) << "the win is kept";
    EXPECT_EQ(stored(keys::Gems), firstGems);
    EXPECT_FALSE(store->getString(keys::DateOfExit, "").empty()) << "leaving the level noted the time";
    EXPECT_TRUE(open("Canvas/TopStrip"));

    // Escape on the map with nothing open asks before quitting; Escape again stays.
    key(wb::Key::escape);
    EXPECT_TRUE(open("Canvas/MenuQuit"));
    key(wb::Key::escape);
    EXPECT_FALSE(open("Canvas/MenuQuit"));
    EXPECT_FALSE(engine->quitRequested());
    // Return on the question keeps playing too: the focus starts on "Keep playing", not on "Leave".
    key(wb::Key::escape);
    ASSERT_TRUE(open("Canvas/MenuQuit"));
    key(wb::Key::down);
    ASSERT_NE(wb::UiFocus::focused(), nullptr);
    EXPECT_EQ(wb::UiFocus::focused()->object().name(), "Stay");
    key(wb::Key::enter);
    frames(30);
    EXPECT_FALSE(open("Canvas/MenuQuit"));
    EXPECT_FALSE(engine->quitRequested());
}

}  // namespace
}  // namespace wbtest
