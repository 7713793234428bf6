#pragma once
// Scenario helpers for power-ups and special bubbles: fields from level text, the occupied cells before
// and after a shot, grid distances, and the checks that a shot has ended with the field settled.
#include <set>
#include <string>
#include <utility>

#include "game/bubbles/object_pool.h"
#include "shooting/shot_support.h"

namespace wbtest {

using CellSet = std::set<std::pair<int, int>>;

// Steps between two cells of the grid (odd rows are shifted right by half a cell).
inline int gridSteps(std::pair<int, int> a, std::pair<int, int> b) {
    auto cube = [](std::pair<int, int> c) {
        const int q = c.second - (c.first - (c.first & 1)) / 2;
        return std::array<int, 3>{q, c.first, -q - c.first};
    };
    const auto x = cube(a), y = cube(b);
    return std::max({std::abs(x[0] - y[0]), std::abs(x[1] - y[1]), std::abs(x[2] - y[2])});
}

// Layout rows of a level text: `n` full rows of one code, `n` empty rows, and rows with one cell changed.
inline std::string fullRows(int n, const char* code = "1") {
    std::string out;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < 11; ++c) out += std::string(code) + (c < 10 ? " " : "\n");
    }
    return out;
}
inline std::string emptyRows(int n) {
    return fullRows(n, "0");
}
// `rows` with the code at (row, col) replaced.
inline std::string with(std::string rows, int row, int col, const char* code) {
    std::size_t at = 0;
    for (int r = 0; r < row; ++r) at = rows.find('\n', at) + 1;
    for (int c = 0; c < col; ++c) at = rows.find(' ', at) + 1;
    const std::size_t end = rows.find_first_of(" \n", at);
    return rows.replace(at, end - at, code);
}

class PowerupTest : public ShotTest {
protected:
    void SetUp() override {
        ShotTest::SetUp();
        wb::Ball::powerupsRun = 0;
    }

    // Cells holding a live, visible bubble.
    CellSet occupied() const {
        CellSet out;
        const auto& squares = creatorBall()->squares;
        for (std::size_t i = 0; i < squares.size(); ++i) {
            const wb::Square* s = squares[i].get();
            const wb::Ball* b = s ? s->Busy() : nullptr;
            if (b && !b->destroyed && !b->falling) out.insert({s->row, s->col});
        }
        return out;
    }
    wb::Powerups powerAt(int row, int col) const {
        const wb::Ball* b = occupant(row, col);
        return b ? b->PowerUp() : wb::Powerups::NONE;
    }

    // Shoots a bubble of `color` (or the launcher's bubble as it is, with `asIs`) into cell (row, col) and
    // runs until the next shot can be fired. `aimed` receives the cell of the predicted bubble.
    void shootInto(int row, int col, wb::ItemColor color, bool asIs = false,
                   std::pair<int, int>* aimed = nullptr) {
        if (!asIs) setLaunchColor(color);
        std::optional<wb::Vec2> aim = aimForCell(row, col);
        ASSERT_TRUE(aim) << "no aim reaches " << row << "," << col;
        press(*aim);
        frames(6);
        if (aimed) {
            wb::Ball* b = main().BallOnLine[0].get();
            ASSERT_TRUE(b && b->square);
            *aimed = {b->square->row, b->square->col};
        }
        release(*aim);
        frames(1);
        ASSERT_TRUE(settle(1800)) << "the shot never ended";
    }

    // The shot is over: play goes on, nothing holds the end of a shot, no effect copy is left, no bubble
    // in a cell is hidden while alive.
    void expectSettled() {
        EXPECT_EQ(wb::GameEvent::currentStatus(), wb::GameState::Playing);
        EXPECT_FALSE(wb::anyWaitForDestroy());
        for (const char* name :
             {"FireEffect", "Leaf", "WaterEffect", "PowerupRunning", "LightSpark", "Swallowed"})
            EXPECT_EQ(engine.find(name), nullptr) << name << " left behind";
        for (auto [r, c] : occupied()) {
            EXPECT_TRUE(wb::spriteVisible(occupant(r, c)->object())) << "hidden bubble at " << r << "," << c;
        }
    }
};

}  // namespace wbtest
