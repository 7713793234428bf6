// The texts of the lives countdown and of the profile and level labels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/progress/counter_labels.h"

namespace {

// Each row holds the lives held, the cap, the seconds left and the hours part of the refill
// period. Lives at or above the cap win over the timer, so even 0 of 0 reads as full. A NaN,
// negative or infinite timer gives zeros. A positive hours part only switches the format: 3725 s
// becomes 1 h 2 min 5 s.
TEST(Labels, RefillCountdown) {
    struct Case {
        int lifes, cap;
        float timer, hoursPart;
        const char* expect;
    } cases[] = {
        {4, 5, 460.f, 0.f, "07:40"},
        {4, 5, 960.f, 0.f, "16:00"},
        {4, 5, 59.99f, 0.f, "00:59"},  // fractions are cut off
        {4, 5, 0.f, 0.f, "00:00"},
        {4, 5, -3.f, 0.f, "00:00"},
        {4, 5, std::nanf(""), 0.f, "00:00"},
        {4, 5, 7200.f, 0.f, "120:00"},  // without an hours part minutes go past 99
        {1, 5, 3725.f, 1.f, "01:02:05"},
        {1, 5, 59.f, 2.f, "00:00:59"},
        {5, 5, 300.f, 0.f, "   Full"},
        {7, 5, 300.f, 0.f, "   Full"},
        {0, 0, 0.f, 0.f, "   Full"},
        {4, 5, std::numeric_limits<float>::infinity(), 0.f, "00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wb::refillCountdownText(c.lifes, c.cap, c.timer, c.hoursPart), c.expect)
            << c.lifes << "/" << c.cap << " lives, timer " << c.timer;
    }
}

TEST(Labels, CounterTextByObjectName) {
    wb::CounterValues v;
    v.movesLeft = 12.f;
    v.score = 4350;
    v.openLevel = 8;
    v.rescueGoal = true;
    v.freed = 3;
    v.needed = 6;
    v.lifes = 4;
    v.gems = 17;
    v.costIfRefill = 12;
    v.extraFailedMoves = 5;
    struct Case {
        const char* name;
        const char* expect;
    } cases[] = {
        {"Moves", "12"}, {"Scores", "4350"},    {"Score", "4350"},
        {"Level", "8"},  {"Target", "3/6"},     {"Lifes", "4"},
        {"Gems", "17"},  {"PriceRefill", "12"}, {"FailedExtraMoves", "+5"},
    };
    for (const Case& c : cases) {
        auto text = wb::counterText(c.name, v);
        // An empty optional has to stop the test here, because the next check dereferences it.
        ASSERT_TRUE(text.has_value()) << c.name;
        EXPECT_EQ(*text, c.expect) << c.name;
    }
    // An unknown object name gives no value at all, which is not the same as an empty text.
    EXPECT_FALSE(wb::counterText("Banner", v).has_value());
    v.rescueGoal = false;
    EXPECT_FALSE(wb::counterText("Target", v).has_value()) << "other goals show the warning instead";
}

TEST(Labels, MovesLabel) {
    wb::CounterValues v;
    v.movesLeft = -2.f;
    EXPECT_EQ(*wb::counterText("Moves", v), "0");
    // 1e30 lies far outside the int range, where a plain conversion is undefined, so the label
    // stops at one billion.
    v.movesLeft = 1e30f;
    EXPECT_EQ(*wb::counterText("Moves", v), "1000000000");
    // Five moves warn and six do not; a false second argument turns the warning off even at 3.
    EXPECT_TRUE(wb::movesLabelWarns(5.f, true));
    EXPECT_FALSE(wb::movesLabelWarns(6.f, true));
    EXPECT_FALSE(wb::movesLabelWarns(3.f, false));
}

}  // namespace
