// The grid of cells: geometry, lookups, neighbourhoods, rectangles and the switching of cell colliders.
#include <algorithm>
#include <set>

#include "field/field_support.h"

namespace wbtest {
namespace {

using wb::Square;
using wb::TargetType;

// Builds the whole grid through the builder and checks it by cell. Cells are stored row by row, 11
// to a row, and the tests depend on that order. The level's SIZE limits what the lookups return,
// not what is stored: a SIZE of 70 still has a row 70 in the list.
class GridTest : public FieldTest {
  protected:
    void build(TargetType goal = TargetType::RescuePets, int rows = 70) {
        makeField(goal, rows);
        creator->createMesh();
    }
    // Indexes the stored list directly, so (7, 3) is entry 80. Nothing is clamped here, unlike
    // GetSquare, which lets tests reach rows that the lookups leave out.
    Square& cell(int r, int c) { return *creator->squares[static_cast<std::size_t>(r * 11 + c)]; }
    int enabledColliders() {
        int n = 0;
        for (auto& s : creator->squares) n += s->collider()->enabled() ? 1 : 0;
        return n;
    }
};

TEST_F(GridTest, BuildsRowsZeroToSeventyOnTheHexagonalLayout) {
    build();
    ASSERT_EQ(creator->squares.size(), 71u * 11u);
    EXPECT_EQ(creator->lastRow, 70);
    const wb::Vec2 b = wb::framing::kBuilderPosition;
    // The samples mix even and odd rows because odd rows are shifted right by 0.33. Cell (7, 3)
    // lies 2.01 + 0.33 = 2.34 to the right of the builder's x and 4.06 below its y, in the
    // container's local coordinates.
    for (auto [r, c] : {Cell{0, 0}, Cell{1, 0}, Cell{2, 10}, Cell{7, 3}, Cell{70, 10}}) {
        Square& s = cell(r, c);
        SCOPED_TRACE(testing::Message() << "cell " << r << "," << c);
        EXPECT_EQ(s.row, r);
        EXPECT_EQ(s.col, c);
        EXPECT_FLOAT_EQ(s.offset, r % 2 ? 0.33f : 0.f);
        wb::Vec2 local = s.transform().localPosition();
        EXPECT_NEAR(local.x, b.x + 0.67f * c + (r % 2 ? 0.33f : 0.f), 1e-4f);
        EXPECT_NEAR(local.y, b.y - 0.58f * r, 1e-4f);
        EXPECT_EQ(s.object().parent(), container);
        EXPECT_EQ(s.object().tag(), "Mesh");
        EXPECT_EQ(s.object().layer(), wb::Layers::kMesh);
    }
    // Names count the cells: the last one built is the 781st.
    EXPECT_EQ(cell(70, 10).object().name(), "mesh(Clone)781");
    // The collider spans one grid step each way.
    wb::Rect box = cell(0, 0).collider()->bounds();
    // Width and height equal the column and row spacing, so neighbouring colliders in a row meet
    // edge to edge without a gap.
    EXPECT_NEAR(box.w, 0.67f, 1e-3f);
    EXPECT_NEAR(box.h, 0.58f, 1e-3f);
}

TEST_F(GridTest, NeighbourhoodsFollowTheRowParity) {
    build();
    struct Case {
        Cell of;
        std::vector<Cell> expected;
    };
    // An even row touches columns c - 1 and c in the rows above and below; an odd row touches c
    // and c + 1. So (4, 5) meets (3, 4) and (3, 5), while (3, 5) meets (2, 5) and (2, 6). The
    // centre cell is part of the result, cells outside the grid are dropped, and the order is row
    // by row.
    const std::vector<Case> cases = {
        {{0, 0}, {{0, 0}, {0, 1}, {1, 0}}},
        {{1, 10}, {{0, 10}, {1, 9}, {1, 10}, {2, 10}}},
        {{4, 5}, {{3, 4}, {3, 5}, {4, 4}, {4, 5}, {4, 6}, {5, 4}, {5, 5}}},
        {{3, 5}, {{2, 5}, {2, 6}, {3, 4}, {3, 5}, {3, 6}, {4, 5}, {4, 6}}},
        {{0, 10}, {{0, 9}, {0, 10}, {1, 9}, {1, 10}}},
        {{69, 0}, {{68, 0}, {68, 1}, {69, 0}, {69, 1}}},  // row 70 lies below the SIZE
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "around " << c.of.first << "," << c.of.second);
        EXPECT_EQ(cellsOf(creator->GetSquaresAround(cell(c.of.first, c.of.second), 1)), c.expected);
    }
}

TEST_F(GridTest, LargerRadiiGrowRingByRingWithoutDuplicates) {
    build();
    for (int radius : {2, 3}) {
        // Cell (6, 5) is far enough from the edges for full discs: 1 + 3 * 2 * 3 = 19 cells at
        // radius 2 and 1 + 3 * 3 * 4 = 37 at radius 3.
        auto around = creator->GetSquaresAround(cell(6, 5), radius);
        std::set<Square*> unique(around.begin(), around.end());
        EXPECT_EQ(unique.size(), around.size()) << "radius " << radius;
        // A hexagonal disc: 1 + 3 r (r + 1) cells away from the edges.
        EXPECT_EQ(around.size(), static_cast<std::size_t>(1 + 3 * radius * (radius + 1)))
            << "radius " << radius;
    }
    // At a corner the disc is cut off, so only the absence of duplicates is checked, not the size.
    auto corner = creator->GetSquaresAround(cell(0, 0), 2);
    std::set<Square*> unique(corner.begin(), corner.end());
    EXPECT_EQ(unique.size(), corner.size());
}

TEST_F(GridTest, LookupsClampToTheLevelSize) {
    build(TargetType::RescuePets, 5);
    struct Case {
        int row, col;
        Cell expected;
    };
    // With a SIZE of 5 the valid rows are 0 to 4 and the columns 0 to 10. Row 100 becomes 4 and
    // column 20 becomes 10, each clamped on its own.
    for (const Case& c :
         std::vector<Case>{{-3, 20, {0, 10}}, {100, -1, {4, 0}}, {4, 10, {4, 10}}, {5, 3, {4, 3}}}) {
        Square* s = creator->GetSquare(c.row, c.col);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ((Cell{s->row, s->col}), c.expected) << c.row << "," << c.col;
    }
    // With no rows there is no valid cell to clamp to, so the lookup returns null and callers must
    // be ready for that.
    creator->maxRows = 0;
    EXPECT_EQ(creator->GetSquare(0, 0), nullptr);
}

TEST_F(GridTest, RowsAtOrBelowTheSizeAreNeverReturned) {
    build(TargetType::RescuePets, 5);
    // Adds a stored row beneath the existing ones, which the lookups must still leave out.
    creator->AddMesh();
    std::vector<Square*> all;
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 11; ++c) {
            for (Square* s : creator->GetSquaresAround(cell(r, c), 2)) all.push_back(s);
        }
    }
    // The corners are given as (column, row), with the far end first and the start second. This
    // one runs past both limits; the next starts at row 69 and walks upwards.
    for (Square* s : creator->GetSquares({11, 70}, {0, 0}, true)) all.push_back(s);
    for (Square* s : creator->GetSquares({0, 0}, {10, 69}, false)) all.push_back(s);
    for (int r = -2; r < 80; ++r) all.push_back(creator->GetSquare(r, 3));
    for (Square* s : all) EXPECT_LT(s->row, 5);
}

TEST_F(GridTest, RectanglesWalkRowByRowBothEndsIncluded) {
    build();
    // The walk starts at the second argument, column 2 of row 0, and ends at the first, column 5
    // of row 2: three rows of four cells.
    EXPECT_EQ(
        cellsOf(creator->GetSquares({5, 2}, {2, 0}, true)),
        (std::vector<Cell>{
            {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}));
    // Backwards: rows and columns count down.
    EXPECT_EQ(cellsOf(creator->GetSquares({1, 0}, {2, 1}, true)),
              (std::vector<Cell>{{1, 2}, {1, 1}, {0, 2}, {0, 1}}));
}

TEST_F(GridTest, RectanglesWithoutEmptyCellsTakeAnOccupiedLeftNeighbour) {
    build();
    wb::Ball* b = bubbleAt(0, 1);
    cell(0, 1).Busy(b);
    // (0,2) is empty with (0,1) occupied: replaced; (0,3) is empty with (0,2) empty: kept.
    EXPECT_EQ(cellsOf(creator->GetSquares({3, 0}, {1, 0}, false)),
              (std::vector<Cell>{{0, 1}, {0, 1}, {0, 3}}));
    EXPECT_EQ(cellsOf(creator->GetSquares({3, 0}, {1, 0}, true)),
              (std::vector<Cell>{{0, 1}, {0, 2}, {0, 3}}));
}

TEST_F(GridTest, OnlyRowZeroKeepsItsCollidersExceptOnRoundLevels) {
    for (auto [goal, expected] : {std::pair{TargetType::Top, 11}, std::pair{TargetType::RescuePets, 11},
                                  std::pair{TargetType::Round, 781}}) {
        // Each pass makes a new field, so the previous pass's objects are cleared first.
        engine.clearScene(true);
        build(goal);
        EXPECT_EQ(enabledColliders(), expected) << wb::targetTypeName(goal);
        if (expected == 11) {
            for (int c = 0; c < 11; ++c) EXPECT_TRUE(cell(0, c).collider()->enabled());
        }
    }
}

TEST_F(GridTest, CollidersAroundACellSwitchOnAndOffAgain) {
    build(TargetType::Top);
    cell(4, 5).EnableMeshesAround();
    // The seven cells around (4, 5), itself included, lie in rows 3 to 5, so none of them is among
    // the 11 already on in row 0.
    EXPECT_EQ(enabledColliders(), 11 + 7);
    for (Square* s : creator->GetSquaresAround(cell(4, 5), 1)) EXPECT_TRUE(s->collider()->enabled());
    creator->EnableGridCollidersAroundSquare(cell(0, 0));  // all but (1,0) are on already
    EXPECT_EQ(enabledColliders(), 11 + 7 + 1);
    // Switches off the eight colliders turned on above but leaves row 0 on, so the count returns
    // to 11 rather than 0.
    creator->OffGridColliders();
    EXPECT_EQ(enabledColliders(), 11);
}

TEST_F(GridTest, AddedRowsArePlacedInWorldCoordinates) {
    build();
    container->transform().setPosition({0.f, 2.27f});  // the field was lifted by 2
    creator->AddMesh();
    EXPECT_EQ(creator->lastRow, 71);
    ASSERT_EQ(creator->squares.size(), 72u * 11u);
    Square& added = cell(71, 4);
    EXPECT_EQ(added.object().parent(), container);
    EXPECT_FLOAT_EQ(added.offset, 0.33f);
    wb::Vec2 world = added.transform().position();
    EXPECT_NEAR(world.x, wb::framing::kBuilderPosition.x + 0.33f + 0.67f * 4, 1e-3f);
    // Row 71 sits at 0.58 * 71 = 41.18 below the builder's y in world space; the container's 2.27
    // is not added, unlike for the rows made by createMesh, which are placed locally.
    EXPECT_NEAR(world.y, wb::framing::kBuilderPosition.y - 0.58f * 71, 1e-3f);
    EXPECT_TRUE(added.collider()->enabled()) << "added rows are found by physics queries only";
}

TEST_F(GridTest, RecordingABubbleTakesTheCellAndWidensEdgeColliders) {
    build();
    wb::Ball* edge = bubbleAt(0, 10);
    // Creating a bubble at a cell's position does not record it there; this call links both sides,
    // the cell to the bubble and the bubble to its cell.
    cell(0, 10).Busy(edge);
    EXPECT_EQ(cell(0, 10).Busy(), edge);
    EXPECT_EQ(edge->square.get(), &cell(0, 10));
    EXPECT_FLOAT_EQ(edge->boxCollider()->size().x, 1.f);

    // A launcher bubble is held but keeps its own record.
    wb::Ball* launcher = bubbleAt(2, 2);
    // Set before the bubble is recorded, because the setter reads the flag to decide whether to
    // write the bubble's own link.
    launcher->NotSorting = true;
    cell(2, 2).Busy(launcher);
    EXPECT_EQ(cell(2, 2).Busy(), launcher);
    EXPECT_EQ(launcher->square.get(), nullptr);

    // The centre piece draws in front.
    wb::Ball* centre = bubbleAt(4, 5, 25);
    // Stops here if catalogue code 25 is not the centre piece, since the drawing order below would
    // then mean nothing.
    ASSERT_EQ(centre->object().tag(), "centerball");
    cell(4, 5).Busy(centre);
    EXPECT_EQ(wb::spriteOrder(centre->object()), 100);

    cell(0, 10).Busy(nullptr);
    EXPECT_EQ(cell(0, 10).Busy(), nullptr);
}

TEST_F(GridTest, TheLauncherSlotHandsItsBubbleToTheController) {
    build();
    wb::Ball* handed = nullptr;
    // The hook captures a local by reference; the reset of the hooks in TearDown keeps it from
    // being called later.
    wb::FieldHooks::setLaunchingBall = [&](wb::Ball* b) { handed = b; };
    wb::Object& slot = engine.createObject("boxCatapult");
    auto& sq = slot.addComponent<Square>();
    wb::Ball* b = bubbleAt(3, 3);
    b->NotSorting = true;
    sq.Busy(b);
    EXPECT_EQ(handed, b);
    cell(3, 3).Busy(bubbleAt(3, 4));
    EXPECT_EQ(handed, b) << "only the slot named boxCatapult tells the controller";
}

TEST_F(GridTest, AnEmptyCellClaimsATouchingBubble) {
    build();
    // Both cells are in row 0, where colliders are on after the build; a cell lower down could not
    // sense contact on this kind of level.
    Square& target = cell(0, 3);
    // A moving bubble (with a body) resting on the cell, and a foreign object on another cell.
    wb::Object& shot = engine.createObject("ball_shot");
    shot.transform().setPosition(target.transform().position());
    auto& shotBall = shot.addComponent<wb::Ball>();
    shot.addComponent<wb::BoxCollider>(wb::Vec2{0.6f, 0.6f});
    // Without gravity the body stays on its cell for the frames run below instead of falling away.
    shot.addComponent<wb::RigidBody>().setGravityScale(0.f);

    Square& other = cell(0, 6);
    wb::Object& stranger = engine.createObject("cloud");
    stranger.transform().setPosition(other.transform().position());
    // It gets the same components and sizes as the shot, so the object's name is what separates
    // the two results.
    stranger.addComponent<wb::Ball>();
    stranger.addComponent<wb::BoxCollider>(wb::Vec2{0.6f, 0.6f});
    stranger.addComponent<wb::RigidBody>().setGravityScale(0.f);

    frames(6);
    EXPECT_EQ(target.Busy(), &shotBall);
    EXPECT_EQ(shotBall.square.get(), nullptr) << "a claim by contact skips the occupant setter's steps";
    EXPECT_EQ(other.Busy(), nullptr);
}

}  // namespace
}  // namespace wbtest
