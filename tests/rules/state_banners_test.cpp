// The banners that end in a state change, and the launcher character's reactions.
#include "game/rules/state_banners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log.h"
#include "game/rules/char_anim.h"
#include "game/shared/game_event.h"
#include "rules_support.h"

namespace {

using wb::GameEvent;
using wb::GameState;
using Calls = std::vector<std::string>;

// Compares whole lists of recorded words, so the order of sounds, hooks and state changes is
// tested as well as their presence. Banner tests call Stop() by hand where the animation would
// end, and the character tests send its two animation callbacks into the same list. Taking the
// calls also empties the list, so each comparison covers only what happened since the last one.
class BannerTest : public wbtest::RulesTest {
  protected:
    void SetUp() override {
        RulesTest::SetUp();
        ev = &makeGameEvent();
        recordEverything();
        GameEvent::Hooks.playSwish = [this](int i) { calls.push_back("swish" + std::to_string(i)); };
        canvas = &engine->createObject("Canvas");
        banner = &engine->createObject("PreTutorial", canvas);
        // Hidden from the start, so ShowPreTutorial has to find the banner under the canvas while
        // it is inactive.
        banner->setActive(false);
        banner->addComponent<wb::PreTutorial>();
    }
    GameEvent* ev = nullptr;
    wb::Object* canvas = nullptr;
    wb::Object* banner = nullptr;
};

TEST_F(BannerTest, PreTutorialShowsThenLeadsToTheTutorial) {
    ev->setGameStatus(GameState::PrePlayBanner);
    // Drops the words recorded by the state change above, which is only preparation.
    takeCalls();
    GameEvent::ShowPreTutorial();
    EXPECT_TRUE(banner->activeSelf());
    EXPECT_EQ(takeCalls(), (Calls{"swish0"}));

    banner->getComponent<wb::PreTutorial>()->Stop();  // its animation ended
    // The tutorial hook runs before the status listeners hear of the new state.
    EXPECT_EQ(takeCalls(), (Calls{"swish1", "tutorial", "status:Tutorial"}));
    EXPECT_EQ(ev->GameStatus(), GameState::Tutorial);
    EXPECT_FALSE(banner->activeSelf());
}

TEST_F(BannerTest, PreTutorialOnALaterLevelLeadsToPlaying) {
    // The store is fresh for each test, so the test above runs with no level stored; level 2 skips
    // the tutorial hook and goes straight to Playing.
    store->setInt("OpenLevel", 2);
    GameEvent::ShowPreTutorial();
    banner->getComponent<wb::PreTutorial>()->Stop();
    EXPECT_EQ(ev->GameStatus(), GameState::Playing);
    EXPECT_EQ(takeCalls(), (Calls{"swish0", "swish1", "status:Playing"}));
}

TEST_F(BannerTest, ShowPreTutorialWithoutTheBannerWarns) {
    engine->destroy(*banner);
    wb::LogCapture log;
    GameEvent::ShowPreTutorial();
    EXPECT_TRUE(log.contains("PreTutorial"));
    // Now the canvas is missing too. Neither call may play a sound or change the state, so the
    // record stays empty.
    engine->destroy(*canvas);
    GameEvent::ShowPreTutorial();
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(BannerTest, PreWinBannerOpensTheWinMenu) {
    auto& win = engine->createObject("PreWinBanner").addComponent<wb::PreWinBanner>();
    ev->setGameStatus(GameState::WinBanner);
    takeCalls();
    win.Stop();
    EXPECT_EQ(takeCalls(), (Calls{"status:WinMenu"}));
}

// Does not call recordEverything, so the list holds the character's words only and OnStatus has no
// listeners from the recorder.
class CharAnimTest : public wbtest::RulesTest {
  protected:
    void SetUp() override {
        RulesTest::SetUp();
        ev = &makeGameEvent();
        character = &engine->createObject("Character").addComponent<wb::CharAnim>();
        character->setIdleFlag = [this](bool idle) { calls.push_back(idle ? "idle:on" : "idle:off"); };
        character->fireTrigger = [this](std::string_view t) { calls.push_back("trigger:" + std::string(t)); };
    }
    GameEvent* ev = nullptr;
    wb::CharAnim* character = nullptr;
};

TEST_F(CharAnimTest, FollowsTheLevel) {
    ev->setGameStatus(GameState::Playing);
    ev->setGameStatus(GameState::BlockedGame);
    ev->setGameStatus(GameState::Playing);  // already idle: the flag is not set again
    // A throw fires its trigger without ending idle; the flag goes off only with OutOfMoves.
    character->Throw();
    ev->setGameStatus(GameState::OutOfMoves);
    EXPECT_FALSE(character->idle());
    ev->setGameStatus(GameState::WaitAfterClose);
    ev->setGameStatus(GameState::Playing);
    ev->setGameStatus(GameState::WinProccess);
    ev->setGameStatus(GameState::WinBanner);
    // Eight state changes and one throw leave five words: the flag is reported only when it
    // changes, and the two win states fire the Win trigger once between them.
    EXPECT_EQ(takeCalls(), (Calls{"idle:on", "trigger:Throw", "idle:off", "idle:on", "trigger:Win"}));
    EXPECT_TRUE(character->idle());
}

TEST_F(CharAnimTest, AnInactiveCharacterDoesNotListen) {
    character->object().setActive(false);
    ev->setGameStatus(GameState::Playing);
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_FALSE(character->idle());
    engine->destroy(character->object());
    runFrames(1);
    ev->setGameStatus(GameState::OutOfMoves);  // no handler left behind by the destroyed character
    // A count of zero is possible because the character was the one listener this test could have
    // had.
    EXPECT_EQ(GameEvent::OnStatus.count(), 0u);
}

}  // namespace
