// The transition operation: entry effects, the order of events, repeated and refused values, and changes
// requested from inside a change.
#include "game/shared/game_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log.h"
#include "rules/rules_support.h"

namespace {

using wb::GameEvent;
using wb::GameState;
using S = GameState;
using Calls = std::vector<std::string>;

class GameEventTest : public wbtest::RulesTest {
  protected:
    void SetUp() override {
        RulesTest::SetUp();
        ev = &makeGameEvent();
    }
    // Brings the instance into `s` and forgets what that raised.
    void enter(GameState s) {
        ev->setGameStatus(s);
        calls.clear();
    }
    GameEvent* ev = nullptr;
};

// What each change does, from a given state. "-" in `from` means the initial Loading. The setter refuses no
// state: the callers decide when a change is due, the setter only runs the entry effects.
TEST_F(GameEventTest, EntryEffectsAndTheirOrder) {
    struct Case {
        GameState from, to, after;
        Calls expected;
    };
    const Case cases[] = {
        {S::Loading, S::Map, S::Map, {"mapState", "status:Map"}},
        {S::Map, S::PlayMenu, S::PlayMenu, {"status:PlayMenu"}},
        {S::PlayMenu, S::Map, S::Map, {"mapState", "status:Map"}},
        {S::Loading, S::WaitForPopup, S::WaitForPopup, {"status:WaitForPopup"}},
        {S::WaitForPopup, S::PrePlayBanner, S::PrePlayBanner, {"status:PrePlayBanner"}},
        {S::PrePlayBanner, S::Tutorial, S::Tutorial, {"tutorial", "status:Tutorial"}},  // level 1
        {S::Tutorial, S::Playing, S::Playing, {"status:Playing"}},
        {S::Playing, S::BlockedGame, S::BlockedGame, {"status:BlockedGame"}},
        {S::BlockedGame, S::Playing, S::Playing, {"status:Playing", "nextTurn"}},
        {S::Playing, S::Pause, S::Pause, {"status:Pause"}},
        {S::Pause, S::WaitAfterClose, S::WaitAfterClose, {"status:WaitAfterClose"}},
        {S::WaitAfterClose, S::Playing, S::Playing, {"status:Playing"}},
        {S::Playing, S::OutOfMoves, S::OutOfMoves, {"lose", "status:OutOfMoves"}},
        {S::OutOfMoves, S::PreFailed, S::PreFailed, {"status:PreFailed"}},
        {S::PreFailed, S::WaitAfterClose, S::WaitAfterClose, {"status:WaitAfterClose"}},
        {S::PreFailed, S::GameOver, S::GameOver, {"boosts", "status:GameOver"}},
        {S::BlockedGame, S::WinProccess, S::WinProccess, {"boosts", "win", "status:WinProccess"}},
        {S::WinProccess, S::WinBanner, S::WinBanner, {"status:WinBanner"}},
        {S::WinBanner, S::WinMenu, S::WinMenu, {"status:WinMenu"}},
        {S::WinMenu, S::PlayMenu, S::PlayMenu, {"status:PlayMenu"}},
        // Defined but never entered by the game: still applied like any other value.
        {S::Playing, S::Highscore, S::Highscore, {"status:Highscore"}},
        {S::Playing, S::WaitForTarget2, S::WaitForTarget2, {"status:WaitForTarget2"}},
        // The same value again: nothing at all.
        {S::Playing, S::Playing, S::Playing, {}},
        {S::Map, S::Map, S::Map, {}},
        {S::OutOfMoves, S::OutOfMoves, S::OutOfMoves, {}},
        {S::GameOver, S::GameOver, S::GameOver, {}},
        {S::Tutorial, S::Tutorial, S::Tutorial, {}},
        {S::WaitAfterClose, S::WaitAfterClose, S::WaitAfterClose, {}},  // ... but one more routine, below
    };
    recordEverything();
    wb::LogCapture quiet;  // the never-entered states log a warning
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(wb::gameStateName(c.from)) + " -> " + std::string(wb::gameStateName(c.to)));
        ev->winStarted = false;
        enter(c.from);
        ev->setGameStatus(c.to);
        EXPECT_EQ(takeCalls(), c.expected);
        EXPECT_EQ(ev->GameStatus(), c.after);
        if (c.from != c.to) {
            EXPECT_EQ(ev->oldStatus(), c.from);
        }
    }
}

// Every pair of states: the change is applied, OnStatus is raised exactly when the state really changes,
// and OnNextTurn only on BlockedGame -> Playing.
TEST_F(GameEventTest, EveryPairOfStatesIsApplied) {
    int statusEvents = 0, nextTurns = 0;
    GameState lastRaised = S::Loading;
    GameEvent::OnStatus.add([&](GameState s) {
        ++statusEvents;
        lastRaised = s;
    });
    GameEvent::OnNextTurn.add([&] { ++nextTurns; });
    wb::LogCapture quiet;
    for (int from = 0; from < wb::kGameStateCount; ++from) {
        for (int to = 0; to < wb::kGameStateCount; ++to) {
            const auto f = static_cast<GameState>(from), t = static_cast<GameState>(to);
            SCOPED_TRACE(std::string(wb::gameStateName(f)) + " -> " + std::string(wb::gameStateName(t)));
            ev->setGameStatus(f);
            ASSERT_EQ(ev->GameStatus(), f);
            statusEvents = nextTurns = 0;
            ev->setGameStatus(t);
            EXPECT_EQ(ev->GameStatus(), t);
            EXPECT_EQ(statusEvents, f == t ? 0 : 1);
            if (f != t) {
                EXPECT_EQ(lastRaised, t);
            }
            EXPECT_EQ(nextTurns, f == S::BlockedGame && t == S::Playing ? 1 : 0);
        }
    }
}

TEST_F(GameEventTest, NumbersOutsideTheEnumerationAreRefused) {
    recordEverything();
    enter(S::Playing);
    for (int bad : {-1, 18, 1000}) {
        wb::LogCapture log;
        ev->setGameStatus(static_cast<GameState>(bad));
        EXPECT_TRUE(log.contains("not a game state")) << bad;
        EXPECT_EQ(ev->GameStatus(), S::Playing);
        EXPECT_EQ(ev->oldStatus(), S::Loading) << "nothing of the change happened";
    }
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(GameEventTest, ChangesWithNoListenerStillApply) {
    enter(S::BlockedGame);
    ev->setGameStatus(S::Playing);  // OnNextTurn has no handler
    EXPECT_EQ(ev->GameStatus(), S::Playing);
    GameEvent::NextTurn();
    ev->setGameStatus(S::Map);  // OnMapState and OnStatus have no handler
    EXPECT_EQ(ev->GameStatus(), S::Map);
    ev->setGameStatus(S::WinProccess);  // no hooks either
    EXPECT_EQ(ev->GameStatus(), S::WinProccess);
    EXPECT_TRUE(ev->winStarted);
}

TEST_F(GameEventTest, EachChangeIsLoggedByTheNameOfTheValueKept) {
    const wb::LogLevel was = wb::logLevel();
    wb::setLogLevel(wb::LogLevel::debug);
    store->setInt("OpenLevel", 4);
    {
        wb::LogCapture log;
        ev->setGameStatus(S::Pause);
        ev->setGameStatus(S::Tutorial);  // level 4: becomes Playing
        EXPECT_TRUE(log.contains("Game state: Pause"));
        EXPECT_TRUE(log.contains("Game state: Playing"));
        EXPECT_FALSE(log.contains("Game state: Tutorial"));
    }
    wb::setLogLevel(was);
}

// While OnStatus is raised the getter still gives the previous state; the argument is the new one.
TEST_F(GameEventTest, ListenersSeeTheNewStateAsArgument) {
    enter(S::Playing);
    GameState seenStatus = S::Loading, seenArgument = S::Loading;
    GameEvent::OnStatus.add([&](GameState s) {
        seenArgument = s;
        seenStatus = GameEvent::currentStatus();
    });
    ev->setGameStatus(S::Pause);
    EXPECT_EQ(seenArgument, S::Pause);
    EXPECT_EQ(seenStatus, S::Playing);
    EXPECT_EQ(ev->GameStatus(), S::Pause);
}

// ---- Tutorial

TEST_F(GameEventTest, TutorialOnLaterLevelsBecomesPlaying) {
    struct Case {
        const char* source;
        bool useHook;
        int level;
        Calls expected;
    };
    const Case cases[] = {
        {"controller level 1", true, 1, {"tutorial", "status:Tutorial"}},
        {"controller level 2", true, 2, {"status:Playing"}},
        {"controller level 57", true, 57, {"status:Playing"}},
        {"stored level 1", false, 1, {"tutorial", "status:Tutorial"}},
        {"stored level 3", false, 3, {"status:Playing"}},
    };
    recordEverything();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        if (c.useHook) {
            GameEvent::Hooks.currentLevel = [level = c.level] { return level; };
            store->setInt("OpenLevel", 99);  // the controller's number wins
        } else {
            GameEvent::Hooks.currentLevel = nullptr;
            store->setInt("OpenLevel", c.level);
        }
        enter(S::PrePlayBanner);
        ev->setGameStatus(S::Tutorial);
        EXPECT_EQ(takeCalls(), c.expected);
        EXPECT_EQ(ev->GameStatus(), c.level == 1 ? S::Tutorial : S::Playing);
        EXPECT_EQ(ev->oldStatus(), S::PrePlayBanner);
    }
}

TEST_F(GameEventTest, TutorialWithNoLevelKnownCountsAsTheFirstLevel) {
    engine->setSettings(nullptr);
    recordEverything();
    ev->setGameStatus(S::Tutorial);
    EXPECT_EQ(takeCalls(), (Calls{"tutorial", "status:Tutorial"}));
}

// ---- WaitAfterClose

TEST_F(GameEventTest, WaitAfterCloseSetsPlayingOneSecondLaterWithoutNextTurn) {
    recordEverything();
    enter(S::Pause);
    ev->setGameStatus(S::WaitAfterClose);
    EXPECT_EQ(ev->pendingWaitAfterClose(), 1);
    runSeconds(0.9);
    EXPECT_EQ(ev->GameStatus(), S::WaitAfterClose);
    runSeconds(0.2);
    EXPECT_EQ(ev->GameStatus(), S::Playing);
    EXPECT_EQ(takeCalls(), (Calls{"status:WaitAfterClose", "status:Playing"})) << "no nextTurn";
    EXPECT_EQ(ev->pendingWaitAfterClose(), 0);
}

// The routine sets Playing whatever the state is by then, and a repeated WaitAfterClose starts one more.
TEST_F(GameEventTest, RepeatedWaitAfterCloseStartsOneMoreRoutine) {
    recordEverything();
    enter(S::Pause);
    ev->setGameStatus(S::WaitAfterClose);
    runSeconds(0.5);
    ev->setGameStatus(S::WaitAfterClose);  // same state: no event, but a second routine
    EXPECT_EQ(ev->pendingWaitAfterClose(), 2);
    EXPECT_EQ(takeCalls(), (Calls{"status:WaitAfterClose"}));

    runSeconds(0.6);  // the first second is over
    EXPECT_EQ(ev->GameStatus(), S::Playing);
    ev->setGameStatus(S::BlockedGame);  // a shot starts
    runSeconds(0.5);                    // the second routine ends
    EXPECT_EQ(ev->GameStatus(), S::Playing);
    EXPECT_EQ(takeCalls(), (Calls{"status:Playing", "status:BlockedGame", "status:Playing", "nextTurn"}));
    EXPECT_EQ(ev->pendingWaitAfterClose(), 0);
}

TEST_F(GameEventTest, WaitAfterCloseDiesWithItsGameEvent) {
    enter(S::Pause);
    ev->setGameStatus(S::WaitAfterClose);
    int changes = 0;
    GameEvent::OnStatus.add([&](GameState) { ++changes; });
    engine->destroy(ev->object());
    runSeconds(2.0);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(GameEvent::Instance);
}

// ---- Map

TEST_F(GameEventTest, EnteringTheMapAfterAWin) {
    struct Case {
        const char* what;
        int won, openLevel, levelsOnMap;
        int wonAfter;
        bool congratulations;
    };
    const Case cases[] = {
        {"won a level in the middle", 1, 12, 50, 0, false},
        {"won the last level", 1, 51, 50, 0, true},
        {"won the one before the last", 1, 50, 50, 0, false},
        {"no win: nothing, even past the last level", 0, 51, 50, 0, false},
        {"a stored value other than 1 is left alone", 2, 51, 50, 2, false},
    };
    recordEverything();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter(S::PlayMenu);
        store->setInt("Won", c.won);
        store->setInt("OpenLevel", c.openLevel);
        GameEvent::Hooks.levelsOnMap = [n = c.levelsOnMap] { return n; };
        int wonSeenByMapListeners = -1;
        auto sub = GameEvent::OnMapState.subscribe([&] { wonSeenByMapListeners = store->getInt("Won", -1); });
        ev->setGameStatus(S::Map);
        Calls expected = {"mapState", "status:Map"};
        if (c.congratulations) expected.insert(expected.begin(), "congratulations");
        EXPECT_EQ(takeCalls(), expected);
        EXPECT_EQ(store->getInt("Won", -1), c.wonAfter);
        EXPECT_EQ(wonSeenByMapListeners, c.wonAfter) << "the check comes before OnMapState";
    }
}

TEST_F(GameEventTest, TheWonResetIsSaved) {
    store->setInt("Won", 1);
    store->save();
    ev->setGameStatus(S::Map);
    const auto folder = store->path().parent_path();
    engine->setSettings(nullptr);
    store.reset();
    store = wb::SettingsStore::open(folder);
    engine->setSettings(store.get());
    EXPECT_EQ(store->getInt("Won", -1), 0);
}

TEST_F(GameEventTest, MapWithoutAStoreStillRaisesOnMapState) {
    engine->setSettings(nullptr);
    recordEverything();
    wb::LogCapture log;
    ev->setGameStatus(S::Map);
    EXPECT_EQ(takeCalls(), (Calls{"mapState", "status:Map"}));
    EXPECT_TRUE(log.contains("no settings store"));
}

// ---- win and lose

TEST_F(GameEventTest, TheWinSequenceStartsOncePerLevel) {
    recordEverything();
    enter(S::Playing);
    ev->setGameStatus(S::WinProccess);
    EXPECT_TRUE(ev->winStarted);
    ev->setGameStatus(S::Playing);
    ev->setGameStatus(S::WinProccess);
    EXPECT_EQ(takeCalls(), (Calls{"boosts", "win", "status:WinProccess", "status:Playing", "boosts",
                                  "status:WinProccess"}));
}

// A sequence hook returns a routine that runs as the GameEvent's own, across frames, and may set states.
wb::Routine fakeLose(GameEvent& ev, std::vector<std::string>* steps) {
    steps->push_back("banner shown");
    co_await wb::seconds(2.1);
    steps->push_back("banner hidden");
    ev.setGameStatus(GameState::PreFailed);
    co_await wb::seconds(0.1);
    steps->push_back("done");
}

TEST_F(GameEventTest, TheLoseRoutineRunsAcrossFrames) {
    std::vector<std::string> steps;
    GameEvent::Hooks.loseAction = [&steps](GameEvent& e) { return fakeLose(e, &steps); };
    enter(S::Playing);
    ev->setGameStatus(S::OutOfMoves);
    EXPECT_EQ(steps, (std::vector<std::string>{"banner shown"})) << "runs at once until its first wait";
    runSeconds(2.0);
    EXPECT_EQ(ev->GameStatus(), S::OutOfMoves);
    runSeconds(0.2);
    EXPECT_EQ(ev->GameStatus(), S::PreFailed);
    runSeconds(0.2);
    EXPECT_EQ(steps, (std::vector<std::string>{"banner shown", "banner hidden", "done"}));
}

// ---- changes requested from inside a change

// The fail menu decides on PreFailed, inside OnStatus, that the quota is used up and sets GameOver. Every
// listener must see PreFailed before GameOver, and GameOver must be the state that stays.
TEST_F(GameEventTest, AChangeFromAListenerIsAppliedAfterTheCurrentOne) {
    recordEverything();  // the first listener records
    GameEvent::OnStatus.add([&](GameState s) {
        if (s == S::PreFailed) ev->setGameStatus(S::GameOver);
    });
    Calls late;
    GameEvent::OnStatus.add([&](GameState s) { late.push_back(std::string(wb::gameStateName(s))); });
    enter(S::OutOfMoves);
    late.clear();
    ev->setGameStatus(S::PreFailed);
    EXPECT_EQ(takeCalls(), (Calls{"status:PreFailed", "boosts", "status:GameOver"}));
    EXPECT_EQ(late, (Calls{"PreFailed", "GameOver"}));
    EXPECT_EQ(ev->GameStatus(), S::GameOver);
    EXPECT_EQ(ev->oldStatus(), S::PreFailed);
}

// The tutorial menu on a level without tutorial content sets Playing as soon as it is asked to show.
TEST_F(GameEventTest, AChangeFromAHookIsAppliedAfterTheCurrentOne) {
    recordEverything();
    GameEvent::Hooks.showTutorial = [&] {
        calls.push_back("tutorial");
        ev->setGameStatus(S::Playing);
    };
    enter(S::PrePlayBanner);
    ev->setGameStatus(S::Tutorial);
    EXPECT_EQ(takeCalls(), (Calls{"tutorial", "status:Tutorial", "status:Playing"}));
    EXPECT_EQ(ev->GameStatus(), S::Playing);
}

TEST_F(GameEventTest, AnEndlessChainOfChangesIsCutOff) {
    const auto pingPong = GameEvent::OnStatus.add(
        [&](GameState s) { ev->setGameStatus(s == S::Pause ? S::Playing : S::Pause); });
    {
        wb::LogCapture log;
        ev->setGameStatus(S::Pause);
        EXPECT_TRUE(log.contains("in a chain"));
    }
    GameEvent::OnStatus.remove(pingPong);
    ev->setGameStatus(S::Map);  // the next change works as usual
    EXPECT_EQ(ev->GameStatus(), S::Map);
}

// ---- listeners

TEST_F(GameEventTest, AListenerMayRemoveItselfWhileOnStatusIsRaised) {
    Calls seen;
    wb::Event<GameState>::Id selfRemoving = 0;
    selfRemoving = GameEvent::OnStatus.add([&](GameState s) {
        seen.push_back("once:" + std::string(wb::gameStateName(s)));
        GameEvent::OnStatus.remove(selfRemoving);
    });
    GameEvent::OnStatus.add(
        [&](GameState s) { seen.push_back("always:" + std::string(wb::gameStateName(s))); });
    ev->setGameStatus(S::WaitForPopup);
    ev->setGameStatus(S::PrePlayBanner);
    EXPECT_EQ(seen, (Calls{"once:WaitForPopup", "always:WaitForPopup", "always:PrePlayBanner"}));
    EXPECT_EQ(GameEvent::OnStatus.count(), 1u);
}

TEST_F(GameEventTest, ASubscriptionEndsWithItsOwner) {
    int heard = 0;
    {
        auto sub = GameEvent::OnNextTurn.subscribe([&] { ++heard; });
        enter(S::BlockedGame);
        ev->setGameStatus(S::Playing);
    }
    enter(S::BlockedGame);
    ev->setGameStatus(S::Playing);
    EXPECT_EQ(heard, 1);
}

}  // namespace
