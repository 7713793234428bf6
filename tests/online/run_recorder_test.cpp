// The recorder of the level being played: a run of the scene "game" with its seed, its input at its frames
// (presses, releases, moves while held, keys, the stick) and the level's content hash, on a game clock
// restarted at the load; nothing offered for a run that would not replay the same (a frame of another
// length, input held over the load) or for another scene.
#include "game/online/run_recorder.h"

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/random.h"
#include "game/progress/boosts.h"
#include "game/level/level_fingerprint.h"
#include "game/progress/init_script.h"
#include "game/rules/rules_version.h"
#include "game/shared/view_strip.h"

namespace {

using wb::InputEvent;
using wb::online::RunRecorder;

struct Host : wb::Component {};

struct Fixture {
    wb::Engine engine;
    RunRecorder& recorder = RunRecorder::of(engine);
    Fixture() {
        engine.setHeadless(true);
        // The level's camera at its own view, as the scene "game" frames it.
        engine.registerScene("game", [](wb::Engine& e) {
            wb::Camera& camera = e.createObject("Main Camera").addComponent<wb::Camera>();
            wb::framing::frameLevelAbove(camera, 0);
        });
        engine.registerScene("map", [](wb::Engine&) {});
    }
    void frames(int n, float dt = RunRecorder::kFrame) {
        for (int i = 0; i < n; ++i) engine.frame(dt);
    }
    void tap(wb::Vec2 at, int held) {
        engine.input().queue({InputEvent::Type::pointerDown, at});
        frames(held);
        engine.input().queue({InputEvent::Type::pointerUp, at});
        frames(1);
    }
};

TEST(RunRecorder, RecordsTheLevelsPressesAtTheirFramesWithItsSeed) {
    Fixture f;
    f.frames(6);  // a whole number of physics steps: the clocks are in step
    wb::Random::global().seed(99);
    f.engine.loadSceneNow("game");
    f.frames(10);
    f.tap({540.25f, 1300.5f}, 6);
    f.frames(3);
    auto run = f.recorder.run(2);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->level, 2);
    EXPECT_EQ(run->contentHash, wb::levelContentHash(WB_CONTENT_DIR, 2));
    EXPECT_EQ(run->rulesVersion, wb::kRulesVersion);
    const std::vector<wb::online::RunEvent> expected = {{11, true, 540.25f, 1300.5f}, {17, false, 540.25f, 1300.5f}};
    EXPECT_EQ(run->events, expected);
    // The level's randomness is its seed's: restarting the generator on it gives the numbers the level got.
    wb::Random replay(run->seed);
    EXPECT_NE(run->seed, 0u);
    wb::Random::global().seed(run->seed);
    EXPECT_EQ(replay.next(), wb::Random::global().next());

    // The next load starts a new run.
    f.frames(5);
    f.engine.loadSceneNow("game");
    f.frames(2);
    ASSERT_TRUE(f.recorder.run(2));
    EXPECT_TRUE(f.recorder.run(2)->events.empty());
}

TEST(RunRecorder, NotesMovesKeysAndTheStickAsTheyChange) {
    using Kind = wb::online::RunEvent::Kind;
    Fixture f;
    f.engine.loadSceneNow("game");
    auto& in = f.engine.input();
    in.queue({InputEvent::Type::pointerDown, {10.f, 20.f}});
    f.frames(1);                                             // 1: press
    in.queue({InputEvent::Type::pointerMove, {12.f, 20.f}});
    f.frames(1);                                             // 2: moved while held
    f.frames(1);                                             // 3: still: nothing
    in.queue({InputEvent::Type::pointerUp, {12.f, 21.f}});
    f.frames(1);                                             // 4: release
    in.queue({InputEvent::Type::pointerMove, {40.f, 40.f}});
    f.frames(1);                                             // 5: a move not held: nothing
    in.queue({InputEvent::Type::keyDown, {}, wb::Key::right});
    f.frames(2);                                             // 6: down, 7: held
    in.queue({InputEvent::Type::keyUp, {}, wb::Key::right});
    in.queue({InputEvent::Type::keyDown, {}, wb::Key::space});
    in.queue({InputEvent::Type::keyUp, {}, wb::Key::space});
    in.queue({InputEvent::Type::keyDown, {}, wb::Key::f11});
    f.frames(1);                                             // 8: right up, space down and up; no F11
    InputEvent stick{InputEvent::Type::axisMotion};
    stick.axis = wb::Axis::leftX;
    stick.value = 0.1f;  // inside the dead zone, yet the replayer must see it
    in.queue(stick);
    f.frames(1);                                             // 9
    in.queue({InputEvent::Type::keyDown, {}, wb::Key::padA});
    f.frames(1);                                             // 10: the button and the key it presses
    auto run = f.recorder.run(2);
    ASSERT_TRUE(run);
    const int right = static_cast<int>(wb::Key::right), space = static_cast<int>(wb::Key::space);
    const std::vector<wb::online::RunEvent> expected = {
        {1, true, 10.f, 20.f},
        {2, false, 12.f, 20.f, Kind::move},
        {4, false, 12.f, 21.f},
        {6, true, 0.f, 0.f, Kind::key, right},
        {8, true, 0.f, 0.f, Kind::key, space},
        {8, false, 0.f, 0.f, Kind::key, space},
        {8, false, 0.f, 0.f, Kind::key, right},
        {9, false, 0.1f, 0.f, Kind::stick, 0},
        {10, true, 0.f, 0.f, Kind::key, static_cast<int>(wb::Key::enter)},
        {10, true, 0.f, 0.f, Kind::key, static_cast<int>(wb::Key::padA)},
    };
    EXPECT_EQ(run->events, expected);
    // They travel as they were noted.
    EXPECT_EQ(wb::online::decodeRunEvents(wb::online::encodeRunEvents(run->events)), run->events);
}

TEST(RunRecorder, RestartsTheGameClockAtTheLoad) {
    Fixture f;
    f.frames(7);  // 7/60 s: a physics step falls inside the frame, not on its edge
    double waited = -1.0;
    wb::Object& keeper = f.engine.createObject("Keeper");
    keeper.dontDestroyOnLoad();
    auto& c = keeper.addComponent<Host>();
    c.startRoutine([](double* out) -> wb::Routine {
        co_await wb::seconds(0.5f);
        *out = wb::gameTime().time;
    }(&waited));
    f.engine.loadSceneNow("game");
    EXPECT_EQ(f.engine.time().time, 0.0);
    EXPECT_EQ(f.engine.time().fixedTime, 0.0);
    f.frames(28);
    EXPECT_LT(waited, 0.0);
    f.frames(4);
    // A wait begun just before the load ends when it would have, 0.5 s later: at 0.5 s on the new clock
    // (on the old one's numbers it would wait until 0.62 s).
    EXPECT_NEAR(waited, 0.5, 1.0 / 60.0);
    EXPECT_TRUE(f.recorder.run(2));
}

// The banner frames the level's camera as the scene loads: the run notes the strip, and its replay frames the
// view the same way.
TEST(RunRecorder, NotesTheStripTheViewIsFramedAbove) {
    for (int strip : {0, wb::framing::kBannerStrip}) {
        SCOPED_TRACE(strip);
        Fixture f;
        wb::Subscription banner = f.engine.sceneLoaded.subscribe([strip](const std::string&) {
            wb::framing::frameLevelAbove(*wb::Camera::main(), strip);
        });
        f.engine.loadSceneNow("game");
        f.tap({100.f, 100.f}, 2);
        auto run = f.recorder.run(2);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->strip, strip);
        EXPECT_EQ(wb::online::runFromJson(wb::online::submitRunRequest(*run, 10, 1))->strip, strip);
    }
}

TEST(RunRecorder, OffersNothingThatWouldNotReplayTheSame) {
    const struct {
        const char* what;
        std::function<void(Fixture&)> spoil;
    } cases[] = {
        {"a frame of another length", [](Fixture& f) { f.frames(1, 1.f / 30.f); }},
        {"another scene", [](Fixture& f) { f.engine.loadSceneNow("map"); }},
        {"a pointer held over the load", [](Fixture& f) {
             f.engine.input().queue({InputEvent::Type::pointerDown, {5.f, 5.f}});
             f.frames(1);
             f.engine.loadSceneNow("game");
         }},
        {"a key held over the load", [](Fixture& f) {
             f.engine.input().queue({InputEvent::Type::keyDown, {}, wb::Key::left});
             f.frames(1);
             f.engine.loadSceneNow("game");
         }},
        {"a launcher boost bought before the level", [](Fixture& f) {
             wb::BoostVariables::AimBoost = true;
             f.engine.loadSceneNow("game");
             wb::BoostVariables::ResetBoosts();
         }},
        {"the view reframed during the level", [](Fixture&) {
             wb::framing::frameLevelAbove(*wb::Camera::main(), wb::framing::kBannerStrip);
         }},
        {"a view framed as no level's", [](Fixture&) { wb::Camera::main()->orthographicSize *= 1.5f; }},
        {"gems spent during the level", [](Fixture&) { ++wb::InitScript::gemSpends; }},
        {"a launcher boost armed during the level", [](Fixture& f) {
             wb::BoostVariables::ExtraSwitchBallsBoost = true;
             f.frames(1);
             wb::BoostVariables::ResetBoosts();
         }},
        {"a press while a popup from outside the level is open", [](Fixture& f) {
             f.recorder.addOutsideCheck([] { return true; });
             f.tap({300.f, 300.f}, 1);
         }},
        {"more events than a run holds", [](Fixture& f) {
             for (std::size_t i = 0; i <= wb::online::kMaxRunEvents / 2; ++i) f.tap({1.f, 1.f}, 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.engine.loadSceneNow("game");
        f.tap({100.f, 100.f}, 2);
        c.spoil(f);
        f.frames(2);
        EXPECT_FALSE(f.recorder.run(2));
    }
    // A popup from outside the level open while nobody touches anything (the busy overlay of a request)
    // spoils nothing.
    {
        Fixture f;
        f.engine.loadSceneNow("game");
        bool open = true;
        f.recorder.addOutsideCheck([&open] { return open; });
        f.frames(5);
        open = false;
        f.tap({100.f, 100.f}, 2);
        EXPECT_TRUE(f.recorder.run(2));
    }
    // A level whose content the game cannot read has no run either.
    Fixture f;
    f.engine.loadSceneNow("game");
    f.frames(2);
    EXPECT_FALSE(f.recorder.run(99999));
}

}  // namespace
