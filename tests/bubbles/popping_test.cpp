// Matching, popping, falling clusters and the pots, on small hand-made fields.
#include "shooting/shot_support.h"

namespace wbtest {
namespace {

// Reads the field through its state dump and compares colour names, so a bubble counts only while
// the dump lists it in a cell. The colour absent from every cell gives 0.
int countColor(wb::ItemColor c) {
    int n = 0;
    const nlohmann::json state = wb::dumpFieldState();
    for (const auto& cell : state["cells"]) n += cell["color"].get<std::string>() == wb::itemColorName(c);
    return n;
}

// Row 0 holds blue with two greens at (0, 4) and (0, 5); red hangs below them from (1, 4) and (2, 4).
const std::string kHanging =
    "1 1 1 1 2 2 1 1 1 1 1\n"
    "0 0 0 0 3 0 0 0 0 0 0\n"
    "0 0 0 0 3 0 0 0 0 0 0\n";

// A shot into (1, 4) below the greens of row 0, in a colour of `shot`.
class MatchTest : public ShotTest {
protected:
    // Opens a fresh one-row level for each call, then colours the launcher's bubble and aims it.
    // An ASSERT that fails in here returns from this helper only, so the calling test still runs
    // its own expectations.
    void shootInto(wb::ItemColor shot) {
        ASSERT_TRUE(openLevel(level("1 1 1 1 2 2 1 1 1 1 1\n")));
        setLaunchColor(shot);
        std::optional<wb::Vec2> aim = aimForCell(1, 4);
        ASSERT_TRUE(aim);
        // Taken after the level opens and before the shot, so a test can check what this one shot
        // added to the counter.
        bounceBefore = main().bounceCounter;
        shootAt(*aim);
        ASSERT_TRUE(settle());
    }
    int bounceBefore = 0;
};

// The shot at (1, 4) touches both greens of row 0, which makes a group of three: 3 x 10 = 30
// points and a combo of one.
TEST_F(MatchTest, AShotJoiningTwoOfItsColourPopsThree) {
    shootInto(wb::ItemColor::GREEN);
    EXPECT_EQ(countColor(wb::ItemColor::GREEN), 0);
    EXPECT_EQ(main().ComboCount(), 1);
    EXPECT_EQ(wb::mainscript::score, 30);
    EXPECT_EQ(wb::GameEvent::currentStatus(), wb::GameState::Playing);
}

TEST_F(MatchTest, AShotTouchingNoneOfItsColourPopsNothing) {
    shootInto(wb::ItemColor::YELLOW);
    EXPECT_EQ(countColor(wb::ItemColor::GREEN), 2);
    EXPECT_EQ(countColor(wb::ItemColor::YELLOW), 1) << "the shot stays in the field";
    // A shot that pops nothing moves this counter up by one and leaves the combo at zero.
    EXPECT_EQ(main().bounceCounter, bounceBefore + 1);
    EXPECT_EQ(main().ComboCount(), 0);
    EXPECT_EQ(wb::mainscript::score, 0);
    EXPECT_EQ(wb::GameEvent::currentStatus(), wb::GameState::Playing) << "the pass still ends the shot";
}

TEST_F(MatchTest, TwoOfAColourDoNotPop) {
    // One green in the field next to the landing cell: with the shot that makes two.
    ASSERT_TRUE(openLevel(level("1 1 1 1 2 1 1 1 1 1 1\n")));
    setLaunchColor(wb::ItemColor::GREEN);
    std::optional<wb::Vec2> aim = aimForCell(1, 4);
    ASSERT_TRUE(aim);
    shootAt(*aim);
    ASSERT_TRUE(settle());
    EXPECT_EQ(countColor(wb::ItemColor::GREEN), 2);
    EXPECT_EQ(wb::mainscript::score, 0);
}

// The shot at (1, 5) touches the green at (0, 5), which touches the one at (0, 4). Once these
// three pop, the red at (1, 4) has nothing above it, and the red at (2, 4) hung only from that
// one, so both drop.
TEST_F(ShotTest, ACutOffClusterFallsAndScoresWhenAPotCatchesIt) {
    ASSERT_TRUE(openLevel(level(kHanging)));
    setLaunchColor(wb::ItemColor::GREEN);
    std::optional<wb::Vec2> aim = aimForCell(1, 5);
    ASSERT_TRUE(aim);
    // These references test false once their bubble is destroyed, which lets the loops below watch
    // for the end of each red.
    wb::Ref<wb::Ball> red1 = occupant(1, 4), red2 = occupant(2, 4);
    ASSERT_TRUE(red1 && red2);
    shootAt(*aim);
    // The greens pop first (30), then both reds are dropped.
    for (int i = 0; i < 120 && !(red1 && red1->falling); ++i) frames(1);
    // The wait also stops when the time runs out or the red is gone, so both conditions are
    // checked again before red1 is used.
    ASSERT_TRUE(red1 && red1->falling);
    EXPECT_TRUE(red2->falling);
    EXPECT_EQ(red1->object().layer(), wb::Layers::kFallingBall);
    EXPECT_EQ(red1->object().tag(), "Destroy");
    EXPECT_EQ(wb::mainscript::score, 30) << "a falling bubble scores only when caught";
    EXPECT_EQ(occupant(1, 4), nullptr) << "its cell is free at once";
    ASSERT_TRUE(settle());
    // The shot can end while the reds are still in the air, so they get up to 300 more frames to
    // reach a pot.
    for (int i = 0; i < 300 && (red1 || red2); ++i) frames(1);
    EXPECT_FALSE(red1) << "caught by a pot and destroyed";
    EXPECT_FALSE(red2);
    // 30 for the three greens plus 10 for each of the two caught reds.
    EXPECT_EQ(wb::mainscript::score, 50);
    EXPECT_EQ(countColor(wb::ItemColor::RED), 0);
}

TEST_F(ShotTest, ABubbleThatMissesEveryPotIsRemovedWithoutScore) {
    ASSERT_TRUE(openLevel(level(kHanging)));
    // With all four pots switched off nothing can catch the reds, so the score must stay at the 30
    // of the greens.
    for (int i = 1; i <= 4; ++i) engine.find("Pot" + std::to_string(i))->setActive(false);
    setLaunchColor(wb::ItemColor::GREEN);
    std::optional<wb::Vec2> aim = aimForCell(1, 5);
    ASSERT_TRUE(aim);
    wb::Ref<wb::Ball> red = occupant(2, 4);
    shootAt(*aim);
    ASSERT_TRUE(settle());
    for (int i = 0; i < 600 && red; ++i) frames(1);
    EXPECT_FALSE(red) << "removed below y = -16";
    EXPECT_EQ(wb::mainscript::score, 30);
}

TEST_F(ShotTest, TheBonusCountsEveryBatchAndFallingBubbleAndPaysFromTen) {
    ASSERT_TRUE(openLevel(level(kHanging)));
    main().showPopupScores = true;
    setLaunchColor(wb::ItemColor::GREEN);
    std::optional<wb::Vec2> aim = aimForCell(1, 5);
    ASSERT_TRUE(aim);
    // The counter is read when the shot ends (the next-turn event comes before the bonus is paid).
    int atEnd = -1;
    // The handler writes to atEnd by reference, so the subscription must not outlive it; declared
    // later, it is destroyed first. The starting -1 tells an event that never came from a count of
    // zero.
    wb::Subscription sub = wb::GameEvent::OnNextTurn.subscribe([&] { atEnd = main().bonusScoreCounter; });
    shootAt(*aim);
    ASSERT_TRUE(settle());
    EXPECT_EQ(atEnd, 5) << "three popped and two dropped";
    EXPECT_EQ(main().bonusScoreCounter, 0) << "reset at the end of the shot";

    // Nine and ten sit on either side of the threshold. From ten on, each counted bubble pays 10,
    // so 25 gives 250.
    struct Case {
        int count;
        int added;
    } cases[] = {{9, 0}, {10, 100}, {25, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Clearing per case keeps the label of the case before out of the size check.
        wb::clearPresentationRecords();
        const int before = wb::mainscript::score;
        main().PopUpBonusScore(c.count);
        EXPECT_EQ(wb::mainscript::score - before, c.added);
        const auto& popups = wb::recordedScorePopups();
        // Must stay an ASSERT: it stops the test before popups[0] is read from an empty list.
        ASSERT_EQ(popups.size(), c.added ? 1u : 0u);
        if (c.added) {
            EXPECT_TRUE(popups[0].bonus);
            EXPECT_EQ(popups[0].score, c.added);
        }
    }
}

TEST_F(ShotTest, PoppedBubblesShowTheirScoreAndBurstInTheirColour) {
    ASSERT_TRUE(openLevel(level("1 1 1 1 2 2 1 1 1 1 1\n")));
    main().showPopupScores = true;
    setLaunchColor(wb::ItemColor::GREEN);
    std::optional<wb::Vec2> aim = aimForCell(1, 4);
    ASSERT_TRUE(aim);
    // Cleared after the level opens, so only what the shot itself shows is counted.
    wb::clearPresentationRecords();
    shootAt(*aim);
    ASSERT_TRUE(settle());
    int labels = 0, bursts = 0;
    for (const auto& p : wb::recordedScorePopups()) {
        // A label counts only when both its value and its colour match.
        labels += p.score == 10 && p.color == wb::Color::rgb(25, 201, 27);
    }
    for (const auto& e : wb::recordedEffects()) bursts += e.name == "burst";
    EXPECT_EQ(labels, 3);
    // The generic burst for each, and the kind's own destroy effect when it has one.
    const bool kindEffect = !wb::GetItemKindByColor(wb::ItemColor::GREEN)->onDestroyEffect.empty();
    EXPECT_EQ(bursts, kindEffect ? 6 : 3);
}

// The same two bubbles are handed over twice before a frame runs. Each scores once, so the total
// is 20 and not 40.
TEST_F(ShotTest, AHandedTwiceBubbleIsDestroyedOnce) {
    ASSERT_TRUE(openLevel(level("1 1 1 1 2 2 1 1 1 1 1\n")));
    std::vector<wb::Ref<wb::Ball>> group{occupant(0, 0), occupant(0, 1)};
    main().destroyBallsArray(group, 0.f, false, {});
    main().destroyBallsArray(group, 0.f, false, {});
    frames(10);
    EXPECT_EQ(wb::mainscript::score, 20);
}

}  // namespace
}  // namespace wbtest
