#pragma once
// LevelSketch: a level being made in the level editor, kept apart from the one current level of LevelData
// so that reading or checking never disturbs it. It turns into a level file text and back, and says why a
// text may not be saved: the reader's refusal or a broken level rule (game/level/level_rules.h).
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/result.h"
#include "game/level/level_data.h"
#include "game/level/target_manager.h"

namespace wb {

struct LevelSketch {
    static constexpr int kCols = LevelData::kTableCols;
    static constexpr int kMaxRows = LevelData::kTableRows;
    // The layout of a Round level is built this many grid rows lower, and its SIZE counts those rows and
    // two more below the wheel (content/README.md).
    static constexpr int kRoundExtraRows = 8;

    TargetType goal = TargetType::Top;
    int rows = 8;  // layout rows shown and written (1 .. 70)
    int moves = 30;
    int colors = 4;  // COLOR LIMIT
    std::array<int, 3> stars{150, 600, 1500};
    std::array<int, 4> powerups{};  // FIRE, GROW, WATER, TRIPLE offered when non-zero
    std::array<int, LevelData::kTableSize> cells{};

    int at(int row, int col) const;
    // Puts item `code` in a cell; cells outside the layout and codes outside the catalogue are ignored.
    // Returns whether the cell changed.
    bool paint(int row, int col, int code);
    // rows clamped to 1 .. 70 (cells below the new last row are cleared), moves to 1 .. 999, colours to
    // 1 .. 6.
    void setRows(int n);
    void setMoves(int n);
    void setColors(int n);

    // The level file text: the header lines, then one line of 11 codes for each layout row.
    std::string toText() const;
    // The sketch of a level text, read with the game's reader (LevelData's statics are left reset).
    static Result<LevelSketch> fromText(const std::string& text, const std::string& source);
};

// Why the sketch may not be saved (the reader's error or each broken level rule); empty when it may.
// The item catalogue must be loaded.
std::vector<std::string> saveProblems(const LevelSketch& sketch, const std::string& source);

// Writes the sketch's text to `file` (through a temporary file beside it, so a failed write leaves the old
// file whole). Refuses, writing nothing, when saveProblems names a problem; the error lists them.
Result<void> saveLevelSketch(const LevelSketch& sketch, const std::filesystem::path& file);

}  // namespace wb
