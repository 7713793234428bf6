// Power-ups on small fields: what each one removes and where it stops, chains of them, and the end of
// every such shot with the field settled.
#include "bubbles/powerup_support.h"

namespace wbtest {
namespace {

// A plain shot landing against a FIRE or TRIPLE bubble burns the cells within two or one steps of it
// (the shot included), and nothing else.
TEST_F(PowerupTest, ARingBurnsExactlyTheCellsWithinItsReach) {
    struct Case {
        const char* code;
        int reach;
    } cases[] = {{"14", 2}, {"17", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        wb::Ball::powerupsRun = 0;
        ASSERT_TRUE(openLevel(level(with(fullRows(4), 3, 5, c.code) + emptyRows(2))));
        const CellSet before = occupied();
        shootInto(4, 5, wb::ItemColor::YELLOW);
        const CellSet after = occupied();
        for (int r = 0; r < 5; ++r) {
            for (int col = 0; col < 11; ++col) {
                const bool near = gridSteps({r, col}, {3, 5}) <= c.reach;
                const bool was = before.count({r, col}) || (r == 4 && col == 5);
                if (!was) continue;
                EXPECT_EQ(after.count({r, col}) == 0, near) << "cell " << r << "," << col;
            }
        }
        EXPECT_EQ(wb::Ball::powerupsRun, 1);
        expectSettled();
    }
}

// A fire shot burns around the cell where it lands; a stone in the ring is hidden while it burns and
// stands again afterwards.
TEST_F(PowerupTest, AFireShotBurnsAroundWhereItLands) {
    ASSERT_TRUE(openLevel(level(with(fullRows(3), 2, 4, "24") + emptyRows(3))));
    main().SetPower(wb::Powerups::FIRE);
    ASSERT_EQ(launchBall()->PowerUp(), wb::Powerups::FIRE);
    EXPECT_EQ(launchBall()->itemKind().itemType, wb::ItemTypes::Extra) << "it shows the fire bubble";
    const CellSet before = occupied();
    shootInto(3, 5, wb::ItemColor::YELLOW, true);
    const CellSet after = occupied();
    for (auto cell : before) {
        const bool burns = gridSteps(cell, {3, 5}) <= 2 && cell != std::pair{2, 4};
        EXPECT_EQ(after.count(cell) == 0, burns) << cell.first << "," << cell.second;
    }
    EXPECT_EQ(after.count({3, 5}), 0u) << "the shot burns itself";
    EXPECT_EQ(wb::Ball::powerupsRun, 1);
    expectSettled();
}

// Each of the three bubbles of a triple shot burns what touches the cell where it lands.
TEST_F(PowerupTest, ATripleShotBurnsAroundEachOfItsBubbles) {
    ASSERT_TRUE(openLevel(level(fullRows(3) + emptyRows(4))));
    main().SetPower(wb::Powerups::TRIPLE);
    const CellSet before = occupied();
    std::optional<wb::Vec2> aim = aimForCell(3, 5);
    ASSERT_TRUE(aim);
    press(*aim);
    frames(6);
    release(*aim);
    CellSet landed;
    for (int i = 0; i < 1800 && !(i > 10 && main().readyToShoot()); ++i) {
        frames(1);
        for (wb::Object* o : engine.findWithTag("Ball")) {
            const wb::Ball* b = o->getComponent<wb::Ball>();
            if (b && b->PowerUp() == wb::Powerups::TRIPLE && b->square && !b->searchingCell() &&
                o->layer() == wb::Layers::kBall)
                landed.insert({b->square->row, b->square->col});
        }
    }
    ASSERT_TRUE(main().readyToShoot());
    EXPECT_EQ(wb::Ball::powerupsRun, 3);
    EXPECT_GE(landed.size(), 2u) << "the side bubbles land apart from the middle one";
    const CellSet after = occupied();
    for (auto cell : before) {
        bool touched = false;
        for (auto l : landed) touched = touched || gridSteps(cell, l) <= 1;
        EXPECT_EQ(after.count(cell) == 0, touched) << cell.first << "," << cell.second;
    }
    expectSettled();
}

// Leaves grow from the aimed bubble's cell up its column for six rows and remove what they cover; the
// row above the seventh leaf stays.
TEST_F(PowerupTest, LeavesClearTheAimedColumnForSevenRows) {
    std::string rows = fullRows(9);
    for (int c = 0; c < 11; ++c) rows = with(rows, 8, c, "15");
    ASSERT_TRUE(openLevel(level(rows + emptyRows(2))));
    const CellSet before = occupied();
    std::pair<int, int> aimed;
    shootInto(9, 5, wb::ItemColor::YELLOW, false, &aimed);
    const CellSet after = occupied();
    ASSERT_EQ(aimed.first, 8);
    const int x = aimed.second;
    for (auto cell : before) {
        const bool covered = cell.second == x && cell.first >= 2 && cell.first <= 8;
        if (cell.first == 8 && cell.second != x) continue;  // the other grow bubbles the shot set off
        EXPECT_EQ(after.count(cell) == 0, covered) << cell.first << "," << cell.second;
    }
    expectSettled();
}

// A wave washes the whole row of a WATER bubble set off by a plain shot, stones included; a second
// WATER bubble in that row is washed away without a wave of its own, a FIRE bubble there burns.
TEST_F(PowerupTest, AWaveWashesItsRowAndSetsOffTheFireInIt) {
    std::string rows = fullRows(3);
    rows = with(rows, 2, 0, "24");
    rows = with(rows, 2, 10, "24");
    rows = with(rows, 2, 5, "16");
    rows = with(rows, 2, 2, "16");
    rows = with(rows, 2, 7, "26");  // a crate with both layers goes at once
    ASSERT_TRUE(openLevel(level(rows + emptyRows(3))));
    shootInto(3, 5, wb::ItemColor::YELLOW);
    CellSet after = occupied();
    for (int c = 0; c < 11; ++c) EXPECT_EQ(after.count({2, c}), 0u) << "row 2 col " << c;
    EXPECT_EQ(after.count({3, 5}), 0u) << "the shot that set the wave off goes with it";
    EXPECT_EQ(after.size(), 22u) << "rows 0 and 1 stay";
    EXPECT_EQ(wb::Ball::powerupsRun, 1) << "the washed WATER bubble makes no wave";
    expectSettled();

    // The same row with a fire bubble in it: the fire burns two steps around it, up into row 0.
    rows = with(with(fullRows(3), 2, 5, "16"), 2, 8, "14");
    wb::Ball::powerupsRun = 0;
    ASSERT_TRUE(openLevel(level(rows + emptyRows(3))));
    shootInto(3, 5, wb::ItemColor::YELLOW);
    after = occupied();
    EXPECT_EQ(wb::Ball::powerupsRun, 2);
    for (int c = 0; c < 11; ++c) EXPECT_EQ(after.count({2, c}), 0u) << "row 2 col " << c;
    EXPECT_EQ(after.count({0, 8}), 0u) << "the fire's ring reached row 0";
    EXPECT_EQ(after.count({0, 2}), 1u);
    expectSettled();
}

// A chain of fire bubbles two cells apart: each ring sets off the next, and each bubble burns once.
TEST_F(PowerupTest, AChainOfPowerupsRunsEachOnce) {
    std::string rows = fullRows(4);
    for (int c : {1, 3, 5, 7, 9}) rows = with(rows, 3, c, "14");
    ASSERT_TRUE(openLevel(level(rows + emptyRows(3))));
    shootInto(4, 5, wb::ItemColor::YELLOW);
    EXPECT_EQ(wb::Ball::powerupsRun, 5);
    for (int c : {1, 3, 5, 7, 9}) EXPECT_EQ(occupant(3, c), nullptr);
    expectSettled();
}

// A WATER shot that lands with no bubble above or beside it has no wave centre: it washes its own row.
TEST_F(PowerupTest, AWaterShotWithNoWaveCentreWashesItsOwnRowAndEnds) {
    ASSERT_TRUE(openLevel(level(fullRows(1) + "0 0 0 0 1 0 0 0 0 0 0\n" + emptyRows(3))));
    main().SetPower(wb::Powerups::WATER);
    const CellSet before = occupied();
    shootInto(2, 5, wb::ItemColor::YELLOW, true);
    EXPECT_EQ(occupied(), before) << "only the shot went";
    EXPECT_EQ(wb::Ball::powerupsRun, 1);
    expectSettled();
}

// A ring whose bubbles were all handed to a batch earlier in the shot removes its flames and ends.
TEST_F(PowerupTest, ARingWithNothingLeftToBurnStillEnds) {
    ASSERT_TRUE(openLevel(level(with(fullRows(2), 1, 5, "14") + emptyRows(2))));
    wb::Ball* fire = occupant(1, 5);
    ASSERT_NE(fire, nullptr);
    for (wb::Square* s : creatorBall()->GetSquaresAround(*fire->square, 2))
        if (s->Busy()) main().destroryColorList.emplace_back(s->Busy());
    int called = 0;
    fire->ExecutePowerup([&called] { ++called; });
    frames(120);
    EXPECT_EQ(called, 1);
    EXPECT_FALSE(wb::anyWaitForDestroy());
    EXPECT_EQ(engine.find("FireEffect"), nullptr);
}

// A bubble's power-up runs once: a second request only calls back; a launcher bubble has no cell.
TEST_F(PowerupTest, APowerupRunsOnceAndNeverWithoutACell) {
    ASSERT_TRUE(openLevel(level(with(fullRows(2), 1, 5, "17") + emptyRows(2))));
    wb::Ball* triple = occupant(1, 5);
    int called = 0;
    triple->ExecutePowerup([&called] { ++called; });
    triple->ExecutePowerup([&called] { ++called; });
    EXPECT_EQ(called, 1) << "the second only calls back";
    main().SetPower(wb::Powerups::FIRE);
    launchBall()->ExecutePowerup([&called] { ++called; });
    EXPECT_EQ(called, 2);
    frames(300);
    EXPECT_EQ(wb::Ball::powerupsRun, 1);
    EXPECT_EQ(launchBall()->PowerUp(), wb::Powerups::FIRE) << "still waiting in the launcher";
}

}  // namespace
}  // namespace wbtest
