// The field fit: how far the field container moves after a level is built or a shot has settled.
#include "field/field_support.h"

namespace wbtest {
namespace {

using wb::TargetType;

// Runs the builder's fit routine on a full grid with bubbles set at chosen world heights, then
// reads how far the container moved. The fit shifts the field so that the lowest bubble ends at
// 0.2, within limits set by the top border and by the lowest field height of 0.27.
class FitTest : public FieldTest {
  protected:
    void SetUp() override {
        FieldTest::SetUp();
        makeField(TargetType::RescuePets);
        creator->createMesh();
    }
    // Places the container, the top border (world y) and one bubble per world height.
    void arrange(float containerY, float topBorderY, const std::vector<float>& bubbleYs) {
        // The container goes first: the top border is its child, so moving the container
        // afterwards would carry the border off the height just set.
        container->transform().setPosition({0.f, containerY});
        top->transform().setPosition({0.f, topBorderY});
        for (float y : bubbleYs) {
            wb::Ball* b = bubbleAt(3, 3);
            b->object().transform().setPosition({0.f, y});
            bubbles.push_back(b);
        }
    }
    // Runs a fit to its end; returns the frames it took.
    int runFit() {
        creator->startRoutine(creator->MoveUpDownCor(true));
        int n = 0;
        fitsDone = 0;
        // The ready hook fires only while this one returns true. Setting both after the routine
        // has started is in time, because the fit first waits 0.1 s.
        wb::FieldHooks::isWaitingForPopup = [] { return true; };
        wb::FieldHooks::onFieldReady = [this] { ++fitsDone; };
        // Gives up after 600 frames, or 10 s, so a fit that never reports ready ends the loop
        // without failing here.
        while (fitsDone == 0 && n < 600) {
            engine.frame(kFrame);
            ++n;
        }
        return n;
    }
    float fieldY() const { return container->transform().position().y; }
    float lowestBubble() const {
        float low = 1e9f;
        for (auto* b : bubbles) low = std::min(low, b->object().transform().position().y);
        return low;
    }

    std::vector<wb::Ball*> bubbles;
    int fitsDone = 0;
};

TEST_F(FitTest, MovesByTheRuleAndAddsARowForLowBubbles) {
    struct Case {
        const char* what;
        float containerY, topBorderY;
        std::vector<float> bubbles;
        float expectedFieldY;
        bool rowAdded;
    };
    // The shift is 0.2 minus the lowest bubble: -3 gives 3.2, so 0.27 becomes 3.47. With the
    // border at 5.5 and a bubble at -0.9, the shift of 1.1 is cut to 0.47, which brings the border
    // to 5.97. From 1, a shift of -2.8 would end at -1.8 and is raised to 0.27.
    const std::vector<Case> cases = {
        {"a bubble at -3 lifts the field by 3.2", 0.27f, 2.f, {2.f, -3.f}, 3.47f, true},
        {"the top row in view is not lifted behind the score strip", 0.27f, 5.97f, {-0.9f}, 0.27f, false},
        {"the top row in view may rise as far as its resting height", 0.27f, 5.5f, {-0.9f}, 0.74f, false},
        {"a field too tall for the view is lifted past the strip", 0.27f, 5.97f, {-2.f}, 2.47f, true},
        {"all above -0.3 with the top in view: no move", 0.27f, 5.f, {-0.29f, 1.f, 3.f}, 0.27f, false},
        {"rows hidden above: follows the lowest bubble down to 0.2", 3.f, 9.f, {2.f, 4.f}, 1.2f, false},
        {"rows hidden above: a bubble between -1.3 and -0.3 is followed up", 0.5f, 7.f, {-1.f}, 1.7f, false},
        {"rows hidden above: a bubble below -1.3 adds a row", 0.5f, 7.f, {-2.f}, 2.7f, true},
        {"a downward move never ends below 0.27", 1.f, 9.f, {3.f}, 0.27f, false},
        {"a lift from below 0.27 ends at 0.27 too", -2.f, 4.f, {-0.5f}, 0.27f, true},
        {"no bubbles: no move", 2.f, 9.f, {}, 2.f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto* b : bubbles) engine.destroy(b->object());
        bubbles.clear();
        frames(1);
        arrange(c.containerY, c.topBorderY, c.bubbles);
        // The cases share one grid, which keeps the rows added earlier, so the count is taken
        // afresh each time.
        const int rowsBefore = creator->lastRow;
        runFit();
        EXPECT_NEAR(fieldY(), c.expectedFieldY, 1e-3f);
        EXPECT_EQ(creator->lastRow, rowsBefore + (c.rowAdded ? 1 : 0));
        EXPECT_FALSE(creator->levelMoving);
    }
}

TEST_F(FitTest, AFollowedBubbleEndsAtPointTwo) {
    // The shift is 0.2 - 2 = -1.8, which puts the field at 1.2, clear of the 0.27 limit, and the
    // other bubble at 0.8.
    arrange(3.f, 9.f, {2.f, 2.6f});
    runFit();
    EXPECT_NEAR(lowestBubble(), 0.2f, 1e-3f);
}

TEST_F(FitTest, ADownwardMoveStopsWhenTheTopBorderReachesSix) {
    arrange(3.f, 6.5f, {2.f});
    runFit();
    const float topY = top->transform().position().y;
    EXPECT_LE(topY, 6.f);
    // The easing curve is steepest at its start, 2 per second, so a move of 1.8 covers at most
    // 0.06 in a frame and 5.85 leaves room for that overshoot.
    EXPECT_GT(topY, 5.85f) << "stops within a frame of reaching 6.0";
    EXPECT_GT(fieldY(), 1.2f) << "the fit's own target was not reached";
}

TEST_F(FitTest, TheMoveEasesOverAboutOneAndAHalfSeconds) {
    arrange(0.27f, 2.f, {-3.f});
    creator->startRoutine(creator->MoveUpDownCor(true));
    std::vector<float> ys;
    for (int i = 0; i < 120; ++i) {
        engine.frame(kFrame);
        ys.push_back(fieldY());
    }
    // 0.1 s wait, then p = t / (0.5 + t / 1.5): about half way after 0.4 s, done after 1.5 s.
    EXPECT_NEAR(ys[4], 0.27f, 1e-4f) << "nothing moves during the first 0.1 s";
    const float lift = 3.2f;
    // Index 29 is read after 30 frames, 0.4 s into the movement: p = 0.4 / 0.767 = 0.52, so y is
    // near 1.94.
    EXPECT_NEAR(ys[5 + 24], 0.27f + lift * (0.4f / (0.5f + 0.4f / 1.5f)), 0.15f);
    EXPECT_LT(ys[5 + 80], 3.47f - 1e-3f) << "not yet there after 1.33 s";
    // The formula gives p = 1 at 1.5 s and about 1.03 here, so the move has to be held at its
    // target.
    EXPECT_NEAR(ys[5 + 100], 3.47f, 1e-4f) << "there after 1.67 s";
    for (std::size_t i = 1; i < ys.size(); ++i) EXPECT_GE(ys[i], ys[i - 1]);
}

TEST_F(FitTest, TellsTheControllerAndTheStateWhileAndAfterMoving) {
    arrange(0.27f, 4.f, {-3.f});
    int blocked = 0, ready = 0;
    bool waiting = true;
    wb::FieldHooks::blockGame = [&] {
        ++blocked;
        EXPECT_TRUE(creator->levelMoving);
    };
    wb::FieldHooks::isWaitingForPopup = [&] { return waiting; };
    wb::FieldHooks::onFieldReady = [&] {
        ++ready;
        // Stands for the controller leaving its waiting state: the second fit blocks the game
        // again but no longer reports ready.
        waiting = false;
    };
    creator->MoveLevelDown();
    frames(3);
    EXPECT_FALSE(creator->levelMoving) << "waits 0.1 s first";
    frames(5);
    EXPECT_TRUE(creator->levelMoving);
    EXPECT_EQ(blocked, 1);
    frames(120);
    EXPECT_FALSE(creator->levelMoving);
    EXPECT_EQ(ready, 1);
    // A later fit in another state leaves the state alone.
    creator->MoveLevelDown();
    frames(120);
    EXPECT_EQ(blocked, 2);
    EXPECT_EQ(ready, 1);
}

TEST_F(FitTest, ARoundWheelIsNeverMovedByTheFit) {
    // Hanging low, as a wide wheel does: on another level this would lift the field by 2.2.
    wb::LevelData::SetTarget(TargetType::Round);
    arrange(2.24f, 5.97f, {-2.f, 1.f});
    const int rowsBefore = creator->lastRow;
    runFit();
    EXPECT_NEAR(fieldY(), 2.24f, 1e-4f);
    EXPECT_EQ(creator->lastRow, rowsBefore);
    EXPECT_FALSE(creator->levelMoving);
}

TEST_F(FitTest, DestroyedBubblesAreNotMeasured) {
    arrange(0.27f, 4.f, {-3.f, 1.f});
    // Only the flag is set; the object stays in the scene. Counted, it would lift the field to
    // 3.47. Ignored, the lowest bubble is at 1 and nothing moves.
    bubbles[0]->destroyed = true;
    runFit();
    EXPECT_NEAR(fieldY(), 0.27f, 1e-4f);
}

}  // namespace
}  // namespace wbtest
