// Matching with real shots on fields written as level text: a placed shot touching two of its colour pops
// the group, wherever the shot comes to rest (the top row, the rows below it, odd and even rows, against
// the side walls, on a turned wheel).
#include "shooting/shot_support.h"

#include <cmath>

#include "game/field/lock_level_rounded.h"

namespace wbtest {
namespace {

int countColor(wb::ItemColor c) {
    int n = 0;
    const nlohmann::json state = wb::dumpFieldState();
    for (const auto& cell : state["cells"]) n += cell["color"].get<std::string>() == wb::itemColorName(c);
    return n;
}

// An aim point whose predicted path ends in cell (row, col): a line ending on a bubble and landing there,
// or a line meeting the top border whose way back finds that cell first.
std::optional<wb::Vec2> aimInto(int row, int col, bool byTop) {
    if (!byTop) {
        if (std::optional<wb::Vec2> a = aimForCell(row, col)) return a;
        return aimForCell(row, col, true);
    }
    wb::mainscript* m = wb::mainscript::Instance();
    wb::creatorBall* c = wb::creatorBall::Instance.get();
    const wb::Square* want = c->squares[static_cast<std::size_t>(row * 11 + col)].get();
    const wb::Vec2 O = wb::DrawLine::waypoints[0];
    for (int i = 0; i <= 1400; ++i) {
        const wb::Vec2 a = O + wb::Vec2{1.f, 0.f}.rotated(20.f + 0.1f * static_cast<float>(i)) * 4.f;
        const wb::AimLine line = wb::DrawLine::computeLine(O, a, m->lowerLineAngle, m->topBorderForTouchInput);
        if (line.shown && line.hitTop && !line.ball && line.reverse.get() == want) return a;
    }
    return std::nullopt;
}

class MatchingTable : public ShotTest {};

TEST_F(MatchingTable, AShotTouchingTwoOfItsColourPopsTheGroup) {
    struct Case {
        const char* name;
        std::string rows;
        int row, col;          // where the shot comes to rest
        bool byTop;            // aimed at the top border, the shot coming back into the row
        wb::ItemColor color;   // the shot's colour
        int left;              // bubbles of that colour in the field once the shot is resolved
    };
    const wb::ItemColor blue = wb::ItemColor::BLUE, red = wb::ItemColor::RED;
    const std::string empty = "0 0 0 0 0 0 0 0 0 0 0\n";
    const Case cases[] = {
        // Row 0 beside a blue pair hanging in row 1 (the fault: three touching blues stayed).
        {"top row, pair below", "3 3 0 0 0 0 0 0 5 5 0\n0 0 0 0 0 0 0 1 1 0 0\n" + empty, 0, 7, false, blue, 0},
        {"top row by the top border, pair below", "3 3 0 0 0 0 0 0 5 5 0\n0 0 0 0 0 0 0 1 1 0 0\n" + empty, 0, 7,
         true, blue, 0},
        {"top row by the top border, pair beside", "3 3 0 0 1 1 0 0 5 5 0\n" + empty + empty, 0, 6, true, blue, 0},
        {"top row, pair beside", "3 3 0 0 1 1 0 0 5 5 0\n" + empty + empty, 0, 6, false, blue, 0},
        {"top row, one beside and one below", "3 3 0 0 0 1 0 0 5 5 0\n0 0 0 0 0 0 1 0 0 0 0\n" + empty, 0, 6,
         false, blue, 0},
        {"row 1 under a pair", "3 3 0 0 0 0 0 1 1 0 0\n" + empty + empty, 1, 7, false, blue, 0},
        {"row 2 under a pair", "3 3 0 0 0 0 0 0 5 5 0\n0 0 0 0 0 0 0 1 1 0 0\n" + empty + empty, 2, 7, false, blue, 0},
        {"odd row 3", "3 3 3 3 3 3 3 3 3 3 3\n3 3 3 3 3 3 3 3 3 3 3\n5 5 5 5 1 1 5 5 5 5 5\n" + empty + empty, 3, 4,
         false, blue, 0},
        {"even row 4",
         "3 3 3 3 3 3 3 3 3 3 3\n3 3 3 3 3 3 3 3 3 3 3\n5 5 5 5 5 5 5 5 5 5 5\n5 5 5 5 1 1 5 5 5 5 5\n" + empty +
             empty,
         4, 4, false, blue, 0},
        {"left wall", "1 1 3 3 3 3 3 3 3 3 3\n" + empty + empty, 1, 0, false, blue, 0},
        {"right wall", "3 3 3 3 3 3 3 3 3 1 1\n" + empty + empty, 1, 10, false, blue, 0},
        {"two of a colour stay", "3 3 0 0 0 0 0 0 5 5 0\n0 0 0 0 0 0 0 1 0 0 0\n" + empty, 0, 7, false, blue, 2},
        {"another colour stays", "3 3 0 0 0 0 0 0 5 5 0\n0 0 0 0 0 0 0 1 1 0 0\n" + empty, 0, 7, false, red, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openLevel(level(c.rows)));
        setLaunchColor(c.color);
        const std::optional<wb::Vec2> aim = aimInto(c.row, c.col, c.byTop);
        ASSERT_TRUE(aim) << "no aim lands in (" << c.row << ", " << c.col << ")";
        const wb::Ref<wb::Ball> shot = launchBall();
        shootAt(*aim);
        // Where the shot came to rest, seen as it takes its cell.
        const wb::Square* rest = nullptr;
        for (int i = 0; i < 600 && !rest && shot; ++i) {
            for (const wb::Ref<wb::Square>& s : creatorBall()->squares) {
                if (s && s->Busy() == shot.get()) rest = s.get();
            }
            if (!rest) frames(1);
        }
        ASSERT_TRUE(rest) << "the shot never took a cell";
        EXPECT_EQ(std::make_pair(rest->row, rest->col), std::make_pair(c.row, c.col)) << "where the shot rests";
        ASSERT_TRUE(settle());
        EXPECT_EQ(countColor(c.color), c.left) << wb::dumpFieldState().dump();
    }
}

// On a wheel turned by an earlier shot the cells are no longer on the grid's rows: a blue shot into a
// free cell beside a touching blue pair still pops the three.
TEST_F(MatchingTable, OnATurnedWheelTheSameRulePops) {
    const std::string rows =
        "0 0 0 0 0 0 0 0 0 0 0\n"
        "0 0 0 0 0 0 0 0 0 0 0\n"
        "0 0 0 3 3 3 0 0 0 0 0\n"
        "0 0 0 3 25 3 0 0 0 0 0\n"
        "0 0 0 1 1 3 0 0 0 0 0\n"
        "0 0 0 0 0 0 0 0 0 0 0\n"
        "0 0 0 0 0 0 0 0 0 0 0\n";
    ASSERT_TRUE(openLevel(level(rows, 20, 1)));
    wb::LockLevelRounded* wheel = wb::LockLevelRounded::Instance.get();
    ASSERT_NE(wheel, nullptr);
    // A yellow shot that matches nothing, landing off the wheel's axis: the wheel turns.
    setLaunchColor(wb::ItemColor::YELLOW);
    // (The wheel's rows are placed within the whole grid, so every cell is looked at.)
    const std::vector<wb::Ref<wb::Square>>& cells = creatorBall()->squares;
    const float axis = wheel->transform().position().x;
    std::optional<wb::Vec2> first;
    for (std::size_t i = 0; i < cells.size() && !first; ++i) {
        const wb::Square* s = cells[i].get();
        if (s && !s->Busy() && s->transform().position().x > axis + 0.5f) first = aimForCell(s->row, s->col);
    }
    ASSERT_TRUE(first) << "a cell right of the wheel's axis can be aimed at";
    shootAt(*first);
    ASSERT_TRUE(settle());
    frames(120);
    ASSERT_GT(std::fabs(wheel->transform().rotation()), 3.f) << "the wheel turned";

    // The free cells beside both blues of the pair, as the turned wheel holds them.
    std::vector<wb::Vec2> blues;
    for (const wb::Ref<wb::Square>& s : cells) {
        const wb::Ball* b = s ? s->Busy() : nullptr;
        if (b && b->itemKind().color == wb::ItemColor::BLUE) blues.push_back(b->transform().position());
    }
    ASSERT_EQ(blues.size(), 2u);
    std::optional<wb::Vec2> aim;
    for (std::size_t i = 0; i < cells.size() && !aim; ++i) {
        const wb::Square* s = cells[i].get();
        if (!s || s->Busy()) continue;
        const wb::Vec2 p = s->transform().position();
        if (wb::Vec2::distance(p, blues[0]) < 0.8f && wb::Vec2::distance(p, blues[1]) < 0.8f)
            aim = aimForCell(s->row, s->col);
    }
    ASSERT_TRUE(aim) << "a free cell beside the pair can be aimed at";
    setLaunchColor(wb::ItemColor::BLUE);
    shootAt(*aim);
    ASSERT_TRUE(settle());
    EXPECT_EQ(countColor(wb::ItemColor::BLUE), 0) << wb::dumpFieldState().dump();
}

}  // namespace
}  // namespace wbtest
