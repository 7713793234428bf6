// The goal counter, the move limit and the full load for the game scene.
#include <cmath>

#include "tests/level/level_fixture.h"

namespace wb::test {
namespace {

// Drives the goal counter, the stored move limit and the full load through LevelData's static
// state. The fixture resets that state before each test and wires the services to its own members,
// so a test steers the code by assigning stars, openLevel or files, and reads currentLevel to see
// which level was announced. SetTarget has to come before the total and the counts, because a new
// goal starts them over.
class Goal : public LevelFixture {};

TEST_F(Goal, NoLevelReadMeansNoGoal) {
    EXPECT_FALSE(LevelData::targetManager.has_value());
    EXPECT_EQ(LevelData::GetTarget(), TargetType::Top);
    EXPECT_FALSE(LevelData::IsTargetCubs());
    LevelData::AddTargetCount(3);  // nothing to count into; must not crash
    LevelData::SetTotalTargetCount(3);
    EXPECT_EQ(LevelData::GetTargetCount(), 0);
    EXPECT_EQ(LevelData::GetTotalTargetCount(), 0);
    stars = 3;
    EXPECT_FALSE(LevelData::CheckTargetComplete());
}

TEST_F(Goal, CompleteNeedsFullCounterAndAStar) {
    for (TargetType type : {TargetType::Top, TargetType::Round, TargetType::RescuePets}) {
        SCOPED_TRACE(targetTypeName(type));
        // SetTarget empties the counter, so the 7 counted for the previous type does not leak into
        // this round.
        LevelData::SetTarget(type);
        LevelData::SetTotalTargetCount(7);
        stars = 0;
        EXPECT_FALSE(LevelData::CheckTargetComplete());
        LevelData::AddTargetCount(6);
        stars = 1;
        EXPECT_FALSE(LevelData::CheckTargetComplete()) << "6 of 7";
        LevelData::AddTargetCount(1);
        EXPECT_EQ(LevelData::GetTargetCount(), 7);
        EXPECT_TRUE(LevelData::CheckTargetComplete());
        stars = 0;
        EXPECT_FALSE(LevelData::CheckTargetComplete()) << "counter full but no star yet";
    }
    // A goal that needs nothing is complete as soon as there is a star.
    LevelData::SetTarget(TargetType::RescuePets);
    // The loop left a total of 7. With the counter empty again, the check can pass only if
    // SetTarget dropped that total too.
    stars = 1;
    EXPECT_TRUE(LevelData::CheckTargetComplete());
    // A new goal starts with an empty counter.
    LevelData::AddTargetCount(4);
    LevelData::SetTarget(TargetType::RescuePets);
    EXPECT_EQ(LevelData::GetTargetCount(), 0);
    // No stars service wired: no star.
    LevelData::services.stars = nullptr;
    EXPECT_FALSE(LevelData::CheckTargetComplete());
}

TEST_F(Goal, MovesAreNeverNegative) {
    struct Case {
        float set, stored;
    };
    // NaN needs its own case: it compares false with everything, so a plain "less than zero" test
    // would let it through.
    for (const Case& c : {Case{12.0f, 12.0f}, Case{0.0f, 0.0f}, Case{-1.0f, 0.0f}, Case{-0.5f, 0.0f},
                          Case{std::nanf(""), 0.0f}, Case{2.5f, 2.5f}}) {
        LevelData::LimitAmount(c.set);
        EXPECT_EQ(LevelData::LimitAmount(), c.stored) << c.set;
    }
    // Counts down the way play does: 1 becomes 0, and the next step would give -1 but is stored as
    // 0.
    LevelData::LimitAmount(1.0f);
    LevelData::LimitAmount(LevelData::LimitAmount() - 1.0f);
    LevelData::LimitAmount(LevelData::LimitAmount() - 1.0f);
    EXPECT_EQ(LevelData::LimitAmount(), 0.0f);
}

TEST_F(Goal, FullLoadOpensTheStoredLevel) {
    files["Levels/1"] = "MODE 2\nSIZE 11/4\n8\n";
    files["Levels/5"] = "MODE 0\nSIZE 11/9\n1\n";
    struct Case {
        int stored, opened, rows;
    };
    // A stored level of 0 opens level 1. The two files differ in their rows, 4 and 9, so the row
    // count shows which one was read.
    for (const Case& c : {Case{0, 1, 4}, Case{5, 5, 9}}) {
        SCOPED_TRACE(c.stored);
        openLevel = c.stored;
        int rows = -1, cols = -1;
        auto read = LevelData::LoadLevel([&](int r, int k) {
            rows = r;
            cols = k;
        });
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(currentLevel, c.opened);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(cols, 11);
    }
}

TEST_F(Goal, FullLoadOfABrokenLevelDoesNotBuild) {
    files["Levels/2"] = "MODE 2\nSIZE 11/4\n1 99\n";
    openLevel = 2;
    bool built = false;
    auto read = LevelData::LoadLevel([&](int, int) { built = true; });
    ASSERT_FALSE(read.ok());
    EXPECT_FALSE(built);
    // The level is announced even though its text is refused; the fixture starts this at -1.
    EXPECT_EQ(currentLevel, 2);
    EXPECT_EQ(read.error(), "Levels/2 line 3: item code 99 is not in the item catalogue (codes 0 to 16)");
}

TEST_F(Goal, MapAsksForTheGoalType) {
    files["Levels/1"] = "MODE 0\n";
    files["Levels/2"] = "MODE 1\n";
    files["Levels/3"] = "MODE 2\n";
    // File n holds MODE n-1, and a lone MODE line is enough for this reading.
    for (int level = 1; level <= 3; ++level) {
        auto type = LevelData::GetTargetOnLevel(level);
        ASSERT_TRUE(type.ok()) << type.error();
        EXPECT_EQ(static_cast<int>(*type), level - 1);
    }
}

}  // namespace
}  // namespace wb::test
