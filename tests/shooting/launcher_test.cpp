// The launcher: its colour picker's memory, the swap, and how many bubbles it shows.
#include <map>

#include "game/shooting/launcher_slot.h"
#include "shooting/shot_support.h"

namespace wbtest {
namespace {

using wb::ItemColor;

TEST(LauncherColours, ThePickerAvoidsTheLastLauncherColours) {
    wb::Random::global().seed(3);
    struct Case {
        const char* name;
        std::map<int, ItemColor> field;
        std::size_t avoid;  // how many recent colours a new one never repeats
    } cases[] = {
        {"one colour", {{0, ItemColor::RED}}, 0},
        {"two colours alternate", {{0, ItemColor::RED}, {1, ItemColor::BLUE}}, 1},
        {"three colours", {{0, ItemColor::RED}, {1, ItemColor::BLUE}, {2, ItemColor::GREEN}}, 2},
        {"five colours",
         {{0, ItemColor::RED},
          {1, ItemColor::BLUE},
          {2, ItemColor::GREEN},
          {3, ItemColor::YELLOW},
          {4, ItemColor::VIOLET}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::deque<ItemColor> memory;
        std::vector<ItemColor> shown;
        for (int i = 0; i < 60; ++i) shown.push_back(wb::pickLauncherColor(c.field, memory));
        for (std::size_t i = 0; i < shown.size(); ++i) {
            bool onField = false;
            for (const auto& [k, col] : c.field) onField |= col == shown[i];
            EXPECT_TRUE(onField);
            for (std::size_t back = 1; back <= c.avoid && back <= i; ++back)
                EXPECT_NE(shown[i], shown[i - back]);
        }
        EXPECT_LE(memory.size(), std::max<std::size_t>(c.avoid, 0));
    }
}

TEST_F(ShotTest, TheLauncherRemembersAcrossBubblesAndSwaps) {
    ASSERT_TRUE(openLevel(level("1 1 1 1 1 3 3 3 3 3 3\n")));
    wb::Ball* launch = launchBall();
    wb::Ball* next = main().boxSecond->Busy();
    ASSERT_TRUE(launch && next);
    EXPECT_TRUE(launch->newBall);
    EXPECT_FALSE(next->newBall);
    // A press on "Change" swaps them; the new launch bubble is ready when it has arrived.
    const wb::Vec2 change = engine.find("Change")->transform().position();
    press(change);
    frames(1);
    release(change);
    EXPECT_TRUE(main().swapInProgress);
    frames(30);
    EXPECT_FALSE(main().swapInProgress);
    EXPECT_EQ(launchBall(), next);
    EXPECT_EQ(main().boxSecond->Busy(), launch);
    EXPECT_EQ(main().lauchingBall.get(), next);
    EXPECT_TRUE(next->newBall);
    EXPECT_FALSE(launch->newBall);
    EXPECT_NEAR(next->transform().position().x, main().boxCatapult->transform().position().x, 1e-4f);
    EXPECT_FLOAT_EQ(wb::LevelData::LimitAmount(), 20.f) << "a swap costs no move";
}

TEST_F(ShotTest, WithOneMoveLeftTheLauncherShowsOneBubbleAndCannotSwap) {
    ASSERT_TRUE(openLevel(level("1 1 1 1 1 3 3 3 3 3 3\n", 1)));
    EXPECT_NE(launchBall(), nullptr);
    EXPECT_EQ(main().boxSecond->Busy(), nullptr);
    wb::Ball* before = launchBall();
    const wb::Vec2 change = engine.find("Change")->transform().position();
    press(change);
    frames(30);
    EXPECT_EQ(launchBall(), before);
    EXPECT_FALSE(main().swapInProgress);
}

TEST_F(ShotTest, ALaunchBubbleWhoseColourLeftTheFieldIsRecoloured) {
    ASSERT_TRUE(openLevel(level("1 1 1 1 1 1 1 1 1 1 1\n")));
    setLaunchColor(ItemColor::ORANGE);
    main().SetColorsForNewBall();
    EXPECT_EQ(launchBall()->itemKind().color, ItemColor::BLUE);
}

}  // namespace
}  // namespace wbtest

namespace wbtest {
namespace {

// A bubble hanging right over the launcher (a grown wheel can reach that low) stops the shot in the frame
// it leaves; the launcher must still let the shot go and load the next bubble.
TEST_F(ShotTest, AShotStoppedAtTheLauncherStillFreesItForTheNext) {
    ASSERT_TRUE(openLevel(level("1 1 1 1 1 3 3 3 3 3 3\n")));
    wb::Ball* blocker = occupant(0, 5);
    ASSERT_NE(blocker, nullptr);
    const wb::Vec2 slot = main().boxCatapult->transform().position();
    blocker->transform().setPosition(slot + wb::Vec2{0.f, 0.6f});
    frames(2);
    wb::Ball* shot = launchBall();
    ASSERT_NE(shot, nullptr);
    shootAt(slot + wb::Vec2{0.f, 3.f});
    EXPECT_TRUE(settle()) << "the next bubble never reached the launcher";
    EXPECT_NE(launchBall(), shot);
    EXPECT_FLOAT_EQ(wb::LevelData::LimitAmount(), 19.f);
}

}  // namespace
}  // namespace wbtest
