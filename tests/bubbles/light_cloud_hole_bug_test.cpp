// The catalogue's light, cloud, black hole and bug on small fields, met by real shots.
#include "bubbles/powerup_support.h"
#include "game/level/item_catalogue.h"

namespace wbtest {
namespace {

constexpr int kLight = 28, kCloud = 29, kBlackHole = 30, kBug = 31;

int countCells(const CellSet& cells, int row) {
    int n = 0;
    for (auto [r, c] : cells) n += r == row;
    return n;
}

class SpecialItemsTest : public PowerupTest {
protected:
    // The number of bubble objects whose name begins "bug".
    int bugShots() {
        int n = 0;
        for (wb::Ball* b : engine.findObjectsOfType<wb::Ball>())
            n += !b->object().isDestroyed() && b->isBugShot();
        return n;
    }
};

// Each code builds its bubble: the tag the rules look for, the decoration, a palette colour for the
// random ones.
TEST_F(SpecialItemsTest, TheCatalogueBuildsEachSpecialBubble) {
    ASSERT_TRUE(openLevel(level("1 1 1 1 1 1 1 1 1 1 1\n2 28 0 29 0 30 0 31 0 0 2\n")));
    struct Case {
        int col;
        const char* tag;
        const char* decoration;  // "" : none
        bool plainColour;
    } cases[] = {{1, "light", "", false},
                 {3, "cloud", "Cloud", true},
                 {5, "black_hole", "", false},
                 {7, "Ball", "Bug", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        wb::Ball* b = occupant(1, c.col);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->object().tag(), c.tag);
        if (*c.decoration) {
            EXPECT_TRUE(b->IsPrefabExist(c.decoration));
        }
        const wb::ItemColor color = b->itemKind().color;
        EXPECT_EQ(color == wb::ItemColor::BLUE || color == wb::ItemColor::GREEN, c.plainColour);
        EXPECT_TRUE(wb::spriteVisible(b->object()));
    }
    EXPECT_EQ(wb::ItemCatalogue::items()[kBlackHole].color, wb::ItemColor::Unbreakable);
    EXPECT_EQ(wb::LevelData::colorsDict.size(), 2u) << "the special bubbles add no palette colour";
}

// A shot landing next to a light clears the light's row and goes with it; the rows above stay.
TEST_F(SpecialItemsTest, AShotLandingNextToALightClearsItsRow) {
    ASSERT_TRUE(openLevel(level("1 1 1 1 1 1 1 1 1 1 1\n2 2 2 2 28 2 2 2 2 2 2\n0 0 0 0 0 0 0 0 0 0 0\n")));
    shootInto(2, 4, wb::ItemColor::RED);
    const CellSet after = occupied();
    EXPECT_EQ(countCells(after, 1), 0) << "the light's row";
    EXPECT_EQ(countCells(after, 2), 0) << "the shot goes with the light";
    EXPECT_EQ(countCells(after, 0), 11);
    expectSettled();
}

// A cloud takes a palette colour at every shot landing next to it and stays a cloud; a shot of its
// colour pops it with its group like any bubble.
TEST_F(SpecialItemsTest, ACloudChangesColourAndStillMatches) {
    ASSERT_TRUE(openLevel(level("24 24 24 24 24 24 24 24 24 24 24\n2 2 2 5 29 3 3 0 0 0 0\n" +
                                std::string("0 0 0 0 0 0 0 0 0 0 0\n"))));
    std::set<wb::ItemColor> seen;
    for (int shot = 0; shot < 6; ++shot) {
        wb::Ball* cloud = occupant(1, 4);
        ASSERT_NE(cloud, nullptr) << "shot " << shot;
        seen.insert(cloud->itemKind().color);
        // A violet shot matches nothing here; it is taken away again so the next lands in the same cell.
        shootInto(2, 4, wb::ItemColor::VIOLET);
        expectSettled();
        EXPECT_EQ(cloud->object().tag(), "cloud");
        EXPECT_TRUE(cloud->IsPrefabExist("Cloud")) << "the puff stays on every colour";
        EXPECT_TRUE(wb::isPlainColor(cloud->itemKind().color));
        if (wb::Ball* b = occupant(2, 4)) engine.destroy(b->object());
        frames(2);
    }
    seen.insert(occupant(1, 4)->itemKind().color);
    EXPECT_GE(seen.size(), 2u) << "the cloud never changed colour in six shots";

    // Two of the cloud's colour beside it: a shot of that colour pops all three.
    const wb::ItemColor now = occupant(1, 4)->itemKind().color;
    occupant(1, 5)->SetColor(now);
    occupant(1, 6)->SetColor(now);
    shootInto(2, 6, now);
    EXPECT_EQ(occupant(1, 4), nullptr) << "the cloud popped with its group";
    expectSettled();
}

// A shot that touches a black hole is swallowed: it takes no cell and scores nothing, the move is spent,
// the field is as it was and play goes on.
TEST_F(SpecialItemsTest, ABlackHoleSwallowsTheShot) {
    ASSERT_TRUE(openLevel(level("1 1 1 1 1 1 1 1 1 1 1\n0 0 0 0 30 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0 0 0\n")));
    const CellSet before = occupied();
    const float moves = wb::LevelData::LimitAmount();
    const int score = wb::mainscript::score;
    shootInto(2, 4, wb::ItemColor::BLUE);
    EXPECT_EQ(occupied(), before);
    EXPECT_EQ(wb::mainscript::score, score);
    EXPECT_EQ(wb::LevelData::LimitAmount(), moves - 1.f);
    EXPECT_TRUE(launchBall() && !launchBall()->isBugShot());
    expectSettled();
}

// Every special bubble hangs in the field like any other: cut off from the top, it falls (or pops with
// the group that held it) and the shot ends settled.
TEST_F(SpecialItemsTest, ASpecialBubbleCutOffLeavesTheField) {
    for (int code : {kLight, kCloud, kBlackHole, kBug}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(openLevel(level("24 24 24 24 3 3 24 24 24 24 24\n0 0 0 0 3 0 0 0 0 0 0\n0 0 0 0 0 " +
                                    std::to_string(code) + " 0 0 0 0 0\n0 0 0 0 0 0 0 0 0 0 0\n")));
        shootInto(1, 3, wb::ItemColor::RED);
        EXPECT_EQ(occupant(2, 5), nullptr);
        EXPECT_EQ(occupant(0, 4), nullptr);
        expectSettled();
    }
}

// A bug's bubble popping lets the bug go: it flies to the launcher and the bubble there becomes a bug
// shot of the popped bubble's colour.
TEST_F(SpecialItemsTest, APoppedBugBubbleGivesTheLauncherABugShot) {
    ASSERT_TRUE(openLevel(level("24 24 24 24 24 24 24 24 24 24 24\n0 0 0 0 31 3 0 0 0 0 0\n" +
                                std::string("0 0 0 0 0 0 0 0 0 0 0\n"))));
    ASSERT_EQ(occupant(1, 4)->itemKind().color, wb::ItemColor::RED) << "red is the palette's only colour";
    shootInto(2, 5, wb::ItemColor::RED);
    EXPECT_EQ(occupant(1, 4), nullptr);
    frames(2);
    wb::Ball* shot = launchBall();
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(shot->isBugShot());
    EXPECT_EQ(shot->itemKind().color, wb::ItemColor::RED);
    EXPECT_TRUE(shot->IsPrefabExist("Bug"));
    EXPECT_EQ(bugShots(), 1) << "one bug, one shot";
    expectSettled();
}

// A bug shot flies through the field: it eats the bubbles of its colour it touches (no score), passes
// the others, takes no cell at the top and flies off; a top-row bubble it eats still counts for the goal.
TEST_F(SpecialItemsTest, ABugShotEatsItsColourOnTheWayUp) {
    ASSERT_TRUE(openLevel(level("1 1 1 1 1 1 1 1 1 1 1\n2 2 2 2 2 2 2 2 2 2 2\n1 1 1 1 1 1 1 1 1 1 1\n" +
                                std::string("2 2 2 2 2 2 2 2 2 2 2\n0 0 0 0 0 0 0 0 0 0 0\n"))));
    int topCounted = 0;
    wb::ShotHooks::topTargetRemoved = [&topCounted](wb::Ball&) { ++topCounted; };
    const CellSet before = occupied();
    std::optional<wb::Vec2> aim = aimForCell(4, 5);
    ASSERT_TRUE(aim);
    launchBall()->BecomeBug(wb::ItemColor::BLUE);
    const int scoreBefore = wb::mainscript::score;
    shootAt(*aim);
    ASSERT_TRUE(settle(1800)) << "the bug's shot never ended";
    const CellSet after = occupied();
    int eaten = 0;
    for (auto [r, c] : before) {
        if (after.contains({r, c})) continue;
        EXPECT_TRUE(r == 0 || r == 2) << "a green went at " << r << "," << c;
        ++eaten;
    }
    EXPECT_GT(eaten, 0);
    EXPECT_EQ(countCells(after, 4), 0) << "the bug took no cell";
    EXPECT_EQ(countCells(after, 1), 11);
    EXPECT_EQ(countCells(after, 3), 11);
    EXPECT_GT(topCounted, 0) << "the top-row bubbles it ate count";
    EXPECT_LT(wb::mainscript::score - scoreBefore, 10 * eaten) << "eaten bubbles score nothing";
    EXPECT_EQ(bugShots(), 0);
    expectSettled();
}

// A Round field has no top border to stop at: a bug shot flies through the wheel and off above the field,
// and the shot ends as on any other field.
TEST_F(SpecialItemsTest, OnARoundFieldABugShotFliesOffAboveTheWheel) {
    const std::string rows =
        "0 0 0 0 0 0 0 0 0 0 0\n"
        "0 0 0 1 1 1 0 0 0 0 0\n"
        "0 0 0 1 25 1 0 0 0 0 0\n"
        "0 0 0 2 2 2 0 0 0 0 0\n"
        "0 0 0 0 0 0 0 0 0 0 0\n";
    ASSERT_TRUE(openLevel(level(rows, 20, 1)));
    launchBall()->BecomeBug(wb::ItemColor::BLUE);
    const float moves = wb::LevelData::LimitAmount();
    shootAt(wb::DrawLine::waypoints[0] + wb::Vec2{0.f, 4.f});
    ASSERT_TRUE(settle(1800)) << "the bug's shot never ended";
    EXPECT_EQ(bugShots(), 0);
    EXPECT_EQ(wb::LevelData::LimitAmount(), moves - 1.f);
    expectSettled();
}

}  // namespace
}  // namespace wbtest
