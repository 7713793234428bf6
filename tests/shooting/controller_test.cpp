// The game controller: the pause key, the resolution watcher and the states it leaves alone.
#include "shooting/shot_support.h"

namespace wbtest {
namespace {

const std::string kField = "1 1 1 1 1 1 1 1 1 1 1\n0 0 0 0 0 2 0 0 0 0 0\n";

TEST_F(ShotTest, EscapeWhilePlayingPausesHalfASecondLater) {
    ASSERT_TRUE(openLevel(level(kField)));
    engine.input().queue({wb::InputEvent::Type::keyDown, {}, wb::Key::escape});
    frames(2);
    EXPECT_EQ(wb::GameEvent::currentStatus(), wb::GameState::Playing) << "not at once";
    frames(30);
    EXPECT_EQ(wb::GameEvent::currentStatus(), wb::GameState::Pause);
    // The next press closes the pause menu (the top popup) and play resumes; it pauses nothing again.
    engine.input().queue({wb::InputEvent::Type::keyUp, {}, wb::Key::escape});
    frames(1);
    engine.input().queue({wb::InputEvent::Type::keyDown, {}, wb::Key::escape});
    frames(1);
    EXPECT_EQ(wb::GameEvent::currentStatus(), wb::GameState::WaitAfterClose);
    frames(90);
    EXPECT_EQ(wb::GameEvent::currentStatus(), wb::GameState::Playing);
    EXPECT_FALSE(engine.quitRequested());
}

TEST_F(ShotTest, TheWatcherEndsTheBlockWithoutOverridingTheStatesItMustKeep) {
    struct Case {
        wb::GameState during;
        wb::GameState after;
    } cases[] = {{wb::GameState::BlockedGame, wb::GameState::Playing},
                 {wb::GameState::OutOfMoves, wb::GameState::OutOfMoves},
                 {wb::GameState::PreFailed, wb::GameState::PreFailed},
                 {wb::GameState::Pause, wb::GameState::Playing}};
    ASSERT_TRUE(openLevel(level(kField)));
    for (const Case& c : cases) {
        SCOPED_TRACE(wb::gameStateName(c.during));
        wb::Ref<wb::Ball> victim = occupant(0, static_cast<int>(&c - cases));
        ASSERT_TRUE(victim);
        wb::GameEvent::changeStatus(c.during);
        main().destroyingBalls = {victim};
        main().BlockGame(wb::ItemColor::BLUE);
        EXPECT_TRUE(main().block);
        EXPECT_TRUE(main().blockCheckStarted);
        frames(5);
        EXPECT_TRUE(main().block) << "a bubble being destroyed still exists";
        if (c.during == wb::GameState::BlockedGame) wb::GameEvent::changeStatus(wb::GameState::Playing);
        victim->destroy(false, nullptr, {});
        frames(5);
        EXPECT_FALSE(main().block);
        EXPECT_FALSE(main().blockCheckStarted);
        EXPECT_TRUE(main().destroyingBalls.empty());
        EXPECT_EQ(wb::GameEvent::currentStatus(), c.after);
        wb::GameEvent::changeStatus(wb::GameState::Playing);
    }
}

TEST_F(ShotTest, AShotThatPopsNothingStillEndsInPlaying) {
    ASSERT_TRUE(openLevel(level(kField)));
    setLaunchColor(wb::ItemColor::RED);
    std::optional<wb::Vec2> aim = aimForCell(2, 5);
    ASSERT_TRUE(aim);
    int turns = 0;
    wb::Subscription sub = wb::GameEvent::OnNextTurn.subscribe([&] { ++turns; });
    shootAt(*aim);
    ASSERT_TRUE(settle());
    EXPECT_EQ(turns, 1) << "one finished shot";
    EXPECT_FALSE(main().newBall);
    EXPECT_FALSE(main().newBall2);
}

}  // namespace
}  // namespace wbtest

namespace wbtest {
namespace {

// The grid lookups stay within the level's SIZE however long the level runs, and a shot that comes to
// rest below the last layout row still finds its cell there (the spare rows are only found by physics).
TEST_F(ShotTest, LookupsStayWithinTheSizeWhileAShotLandsBelowIt) {
    const std::string rows =
        "1 1 1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1 1 1\n"
        "0 0 0 0 0 2 0 0 0 0 0\n0 0 0 0 0 2 0 0 0 0 0\n0 0 0 0 0 2 0 0 0 0 0\n0 0 0 0 0 3 0 0 0 0 0\n";
    ASSERT_TRUE(openLevel(level(rows)));
    frames(30);
    for (int r : {6, 7, 100}) {
        wb::Square* s = creatorBall()->GetSquare(r, 0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->row, 6) << "GetSquare(" << r << ", 0)";
    }
    setLaunchColor(wb::ItemColor::YELLOW);
    std::optional<wb::Vec2> aim = aimForCell(7, 5);
    ASSERT_TRUE(aim);
    shootAt(*aim);
    ASSERT_TRUE(settle());
    wb::Ball* landed = occupant(7, 5);
    ASSERT_NE(landed, nullptr) << "the shot rests in the spare row under the red bubble";
    EXPECT_EQ(landed->itemKind().color, wb::ItemColor::YELLOW);
    EXPECT_EQ(creatorBall()->GetSquare(100, 0)->row, 6);
}

}  // namespace
}  // namespace wbtest
