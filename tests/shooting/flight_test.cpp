// A shot's release, flight and snapping on small hand-made fields.
#include "shooting/shot_support.h"

namespace wbtest {
namespace {

// Plays single shots on a loaded level and compares where they end with what the aim line
// announced. A test opens a level, presses and holds so that the line is computed, notes the
// predicted landing point, releases, and runs frames until the launcher is ready again. Two tests
// call the ball directly instead, to set an exact stop position or launch direction.
const std::string kRowAndOne = "1 1 1 1 1 1 1 1 1 1 1\n0 0 0 0 0 2 0 0 0 0 0\n";

TEST_F(ShotTest, AShotAimedAtABubbleLandsInThePredictedCell) {
    ASSERT_TRUE(openLevel(level(kRowAndOne)));
    setLaunchColor(wb::ItemColor::RED);
    EXPECT_EQ(wb::GameEvent::currentStatus(), wb::GameState::Playing);
    wb::Ball* shot = launchBall();
    ASSERT_NE(shot, nullptr);
    const wb::Vec2 target = cell(1, 5) + wb::Vec2{0.f, -0.2f};
    press(target);
    frames(6);
    ASSERT_TRUE(main().BallOnLine[0]);
    EXPECT_EQ(main().BallOnLine[0].get(), occupant(1, 5));
    // Copied before the release, because finalTargetPosition belongs to the live scene and is not
    // tied to this one shot.
    const wb::Vec2 predicted = main().finalTargetPosition;
    EXPECT_FALSE(predicted == wb::Vec2{});
    release(target);
    frames(1);
    EXPECT_EQ(wb::GameEvent::currentStatus(), wb::GameState::BlockedGame);
    EXPECT_TRUE(shot->setTarget);
    ASSERT_TRUE(settle());
    ASSERT_NE(shot->square.get(), nullptr);
    EXPECT_NEAR(shot->transform().position().x, predicted.x, 1e-3f);
    EXPECT_NEAR(shot->transform().position().y, predicted.y, 1e-3f);
    EXPECT_EQ(shot->object().layer(), wb::Layers::kBall);
    EXPECT_FALSE(shot->enabled()) << "a placed shot is a field bubble";
    EXPECT_FLOAT_EQ(wb::LevelData::LimitAmount(), 19.f);
    EXPECT_EQ(wb::GameEvent::currentStatus(), wb::GameState::Playing);
    EXPECT_NE(launchBall(), shot) << "the launcher refilled";
}

TEST_F(ShotTest, AWallBounceReachesTheBubbleTheLinePredicted) {
    ASSERT_TRUE(openLevel(level("1 1 1 1 1 1 1 1 1 1 1\n")));
    setLaunchColor(wb::ItemColor::RED);
    // The sweep covers 20 to 160 degrees in steps of 0.1 and returns the first point whose bounced
    // line ends in this cell.
    std::optional<wb::Vec2> aim = aimForCell(1, 0, true);
    ASSERT_TRUE(aim) << "no bounced line lands in row 1, column 0";
    press(*aim);
    frames(6);
    ASSERT_TRUE(main().touchTheBorder[0]);
    const float wallX = main().collidingPoints[0].x;
    EXPECT_GT(std::fabs(wallX - 0.165f), 3.8f) << "a side wall";
    const wb::Vec2 predicted = main().finalTargetPosition;
    release(*aim);
    frames(1);
    wb::Ref<wb::Ball> shot = main().newBall2;
    ASSERT_TRUE(shot);
    float leftmost = 10.f, rightmost = -10.f;
    // Positions are sampled once a frame, so the turn at the wall can fall between two samples. At
    // 15 units a second and 60 frames a second a step is 0.25, within the 0.3 margin below.
    for (int i = 0; i < 200 && shot->setTarget; ++i) {
        frames(1);
        leftmost = std::min(leftmost, shot->transform().position().x);
        rightmost = std::max(rightmost, shot->transform().position().x);
    }
    if (wallX < 0.f) {
        EXPECT_LE(leftmost, main().leftBorder + 0.3f) << "it flew to the wall";
    } else {
        EXPECT_GE(rightmost, main().rightBorder - 0.3f) << "it flew to the wall";
    }
    ASSERT_TRUE(settle());
    ASSERT_TRUE(shot);
    EXPECT_NEAR(shot->transform().position().x, predicted.x, 1e-3f);
    EXPECT_NEAR(shot->transform().position().y, predicted.y, 1e-3f);
    EXPECT_EQ(shot->square.get(), creatorBall()->squares[11].get());
}

TEST_F(ShotTest, AReleaseOutsideTheAimingBandDoesNothing) {
    ASSERT_TRUE(openLevel(level(kRowAndOne)));
    wb::Ball* shot = launchBall();
    // One point lies 0.3 below the band, the other 0.2 above it. Both cases share one bubble,
    // since neither release may launch it.
    for (wb::Vec2 p :
         {wb::Vec2{0.f, main().lowerLineAngle - 0.3f}, wb::Vec2{0.f, main().topBorderForTouchInput + 0.2f}}) {
        SCOPED_TRACE(p.y);
        shootAt(p);
        frames(10);
        EXPECT_EQ(wb::GameEvent::currentStatus(), wb::GameState::Playing);
        EXPECT_FALSE(shot->launched);
        EXPECT_FLOAT_EQ(wb::LevelData::LimitAmount(), 20.f);
    }
}

TEST_F(ShotTest, ASecondReleaseDuringAFlightDoesNothing) {
    ASSERT_TRUE(openLevel(level(kRowAndOne)));
    shootAt(cell(1, 5));
    wb::Ball* shot = main().newBall2.get();
    ASSERT_NE(shot, nullptr);
    // There is no settle before this second aim, so the first shot is still unresolved; only one
    // of the 20 moves may be spent.
    shootAt(cell(1, 2));
    EXPECT_EQ(main().newBall2.get(), shot);
    EXPECT_FLOAT_EQ(wb::LevelData::LimitAmount(), 19.f);
}

TEST_F(ShotTest, TheHighestFreeCellUnderTheStoppedShotWins) {
    ASSERT_TRUE(openLevel(level(kRowAndOne)));
    // A shot stopped on the border between (1, 4) and (2, 4): both cells overlap its probe.
    const wb::Vec2 a = cell(1, 4), b = cell(2, 4);
    const wb::Vec2 between{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
    wb::Ball* shot = main().createFirstBall(between);
    ASSERT_NE(shot, nullptr);
    creatorBall()->EnableGridCollidersAroundSquare(*creatorBall()->squares[2 * 11 + 4]);
    shot->NotSorting = false;
    shot->StopBall(true, nullptr);
    // Long enough for the ripple the shot starts from its cell to have run through it.
    frames(30);
    EXPECT_EQ(shot->square.get(), creatorBall()->squares[1 * 11 + 4].get());
    EXPECT_NEAR(shot->transform().position().y, a.y, 1e-3f);
}

TEST_F(ShotTest, AFlatShotClimbsAtLeastTheMinimumVerticalSpeed) {
    ASSERT_TRUE(openLevel(level(kRowAndOne)));
    wb::Ball* shot = launchBall();
    // Nearly horizontal: the launch direction is clamped to a vertical speed of 1.7.
    shot->StartBall(shot->transform().position() + wb::Vec2{-5.f, 0.05f}, nullptr, false, true);
    frames(4);
    ASSERT_TRUE(shot->rb);
    // Unclamped, the direction (-5, 0.05) would climb at only about 15 * 0.05 / 5 = 0.15. With 1.7
    // upward and 15 sideways the length would be about 15.1, still inside the margin checked next.
    EXPECT_GE(shot->rb->velocity().y, 1.7f - 1e-3f);
    EXPECT_NEAR(shot->rb->velocity().length(), 15.f, 0.5f);
}

}  // namespace
}  // namespace wbtest
