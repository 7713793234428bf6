// The recorder of the level being played: a run of the scene "game" with its seed, its presses and
// releases at their frames and the level's content hash; nothing offered for a run that would not replay
// the same (a frame of another length, a key, clocks out of step) or for another scene.
#include "game/online/run_recorder.h"

#include <gtest/gtest.h>

#include "engine/random.h"
#include "game/level/level_fingerprint.h"
#include "game/rules/rules_version.h"

namespace {

using wb::InputEvent;
using wb::online::RunRecorder;

struct Fixture {
    wb::Engine engine;
    RunRecorder& recorder = RunRecorder::of(engine);
    Fixture() {
        engine.setHeadless(true);
        engine.registerScene("game", [](wb::Engine&) {});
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

    // The next load starts a new run (26 frames so far: 4 more put the clocks in step again).
    f.frames(4);
    f.engine.loadSceneNow("game");
    f.frames(2);
    ASSERT_TRUE(f.recorder.run(2));
    EXPECT_TRUE(f.recorder.run(2)->events.empty());
}

TEST(RunRecorder, OffersNothingThatWouldNotReplayTheSame) {
    const struct {
        const char* what;
        std::function<void(Fixture&)> spoil;
    } cases[] = {
        {"a frame of another length", [](Fixture& f) { f.frames(1, 1.f / 30.f); }},
        {"a key", [](Fixture& f) {
             f.engine.input().queue({InputEvent::Type::keyDown, {}, wb::Key::escape});
             f.frames(1);
         }},
        {"another scene", [](Fixture& f) { f.engine.loadSceneNow("map"); }},
        {"clocks out of step at the load", [](Fixture& f) {
             f.frames(1);
             f.engine.loadSceneNow("game");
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
    // A level whose content the game cannot read has no run either.
    Fixture f;
    f.engine.loadSceneNow("game");
    f.frames(2);
    EXPECT_FALSE(f.recorder.run(99999));
}

}  // namespace
