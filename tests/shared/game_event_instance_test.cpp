// One live GameEvent at a time, and the scene hook that sets Map and announces the game scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log.h"
#include "game/shared/game_event.h"
#include "rules/rules_support.h"

namespace {

using wb::GameEvent;
using wb::GameState;
using Calls = std::vector<std::string>;

using GameEventInstanceTest = wbtest::RulesTest;

TEST_F(GameEventInstanceTest, TheFirstInstanceStaysASecondRemovesItsObject) {
    GameEvent& first = makeGameEvent("first");
    EXPECT_EQ(GameEvent::Instance.get(), &first);
    GameEvent& second = makeGameEvent("second");
    wb::Object& secondObject = second.object();
    EXPECT_TRUE(secondObject.isDestroyed()) << "destroyed at once";
    EXPECT_EQ(GameEvent::Instance.get(), &first);
    EXPECT_EQ(engine->find("second"), nullptr);
    runFrames(1);  // the second object is freed here
    EXPECT_EQ(GameEvent::Instance.get(), &first);
    EXPECT_NE(engine->find("first"), nullptr);
}

TEST_F(GameEventInstanceTest, ChangesAlwaysGoToTheInstance) {
    GameEvent& first = makeGameEvent("first");
    GameEvent& second = makeGameEvent("second");  // removing itself, but still reachable this frame
    second.setGameStatus(GameState::Pause);
    EXPECT_EQ(first.GameStatus(), GameState::Pause);
    EXPECT_EQ(second.GameStatus(), GameState::Pause) << "the getter reads the instance";
    EXPECT_EQ(GameEvent::currentStatus(), GameState::Pause);
    GameEvent::changeStatus(GameState::Playing);
    EXPECT_EQ(first.GameStatus(), GameState::Playing);
}

TEST_F(GameEventInstanceTest, AnInstanceWhoseObjectIsGoneIsReplaced) {
    GameEvent& first = makeGameEvent("first");
    first.setGameStatus(GameState::Pause);
    engine->destroy(first.object());
    EXPECT_FALSE(GameEvent::Instance) << "empty the moment its object is destroyed";
    EXPECT_EQ(GameEvent::currentStatus(), GameState::Loading);
    GameEvent& next = makeGameEvent("next");
    EXPECT_EQ(GameEvent::Instance.get(), &next);
    EXPECT_EQ(next.GameStatus(), GameState::Loading) << "a new instance starts from Loading";
    runFrames(1);
    EXPECT_EQ(GameEvent::Instance.get(), &next);
}

TEST_F(GameEventInstanceTest, WithoutAnInstanceChangesAreDropped) {
    int heard = 0;
    GameEvent::OnStatus.add([&](GameState) { ++heard; });
    wb::LogCapture log;
    GameEvent::changeStatus(GameState::Playing);
    EXPECT_TRUE(log.contains("no live instance"));
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(GameEvent::currentStatus(), GameState::Loading);
}

// Listeners added before any instance exists hear the first one's changes.
TEST_F(GameEventInstanceTest, ListenersCanSubscribeBeforeTheInstanceExists) {
    Calls seen;
    GameEvent::OnStatus.add([&](GameState s) { seen.push_back(std::string(wb::gameStateName(s))); });
    makeGameEvent().setGameStatus(GameState::WaitForPopup);
    EXPECT_EQ(seen, (Calls{"WaitForPopup"}));
}

class SceneHookTest : public wbtest::RulesTest {
  protected:
    void SetUp() override {
        RulesTest::SetUp();
        // Each scene holds its own GameEvent, as the real scenes do; the second one is a stray copy.
        engine->registerScene("map", [](wb::Engine& e) {
            e.createObject("GameEvent").addComponent<GameEvent>();
            e.createObject("StrayGameEvent").addComponent<GameEvent>();
        });
        engine->registerScene("game",
                              [](wb::Engine& e) { e.createObject("GameEvent").addComponent<GameEvent>(); });
        engine->registerScene("other",
                              [](wb::Engine& e) { e.createObject("GameEvent").addComponent<GameEvent>(); });
        recordEverything();
    }
};

TEST_F(SceneHookTest, LoadingTheMapSetsMapOnce) {
    engine->loadSceneNow("map");
    EXPECT_EQ(takeCalls(), (Calls{"mapState", "status:Map"})) << "the stray copy is not hooked";
    EXPECT_EQ(GameEvent::currentStatus(), GameState::Map);
}

TEST_F(SceneHookTest, LoadingTheGameAnnouncesItAndResetsTheCreatures) {
    engine->loadSceneNow("map");
    takeCalls();
    engine->loadSceneNow("game");
    EXPECT_EQ(takeCalls(), (Calls{"enterGame", "cubs"}));
    EXPECT_EQ(GameEvent::currentStatus(), GameState::Loading) << "the game scene's own instance";
    engine->loadSceneNow("other");
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(SceneHookTest, ASceneLoadedDuringAFrameIsHeardToo) {
    engine->loadSceneNow("game");
    takeCalls();
    engine->loadScene("map");
    runFrames(1);
    EXPECT_EQ(takeCalls(), (Calls{"mapState", "status:Map"}));
}

TEST_F(SceneHookTest, ADisabledInstanceIsNotTold) {
    GameEvent& ev = makeGameEvent();
    ev.setEnabled(false);
    engine->sceneLoaded.raise("map");
    EXPECT_EQ(ev.GameStatus(), GameState::Loading);
    ev.setEnabled(true);
    engine->sceneLoaded.raise("map");
    EXPECT_EQ(ev.GameStatus(), GameState::Map);
}

}  // namespace
