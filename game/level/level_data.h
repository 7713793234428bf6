#pragma once
// LevelData: the one current level description (layout, moves, palette, stars, power-ups, goal), filled by
// reading a level file. All state is static: there is exactly one current level in the game.
//
// Level file format (text resource "Levels/<n>", n without leading zeros), one item per line:
//   MODE t                 goal: 0 Top, 1 Round, 2 RescuePets
//   SIZE cols/rows         cols must be 11 (the table's stride), rows 1 to 70
//   LIMIT kind/moves       kind is 0 (moves, the only kind); moves below 0 count as 0
//   COLOR LIMIT n          colours of the fallback palette (used when the layout has no plain colours)
//   STARS s1/s2/s3         scores for one, two and three stars
//   POWERUPS f/g/w/t       non-zero = the level offers FIRE, GROW, WATER, TRIPLE
//   RANDOM_SIZE, BLOCKS_RANDOM_LEVEL, LINE_CONFIGURATION, LINE_TYPES   recognised and ignored
//   anything else          one layout row: item codes separated by spaces
// Empty lines are skipped; "\r\n" line ends work; fields split on "/" with empty fields dropped.
//
// Reading reports the first problem as an error "Levels/7 line 12: ..." (the lines before it stay
// applied, as with any partial read the game does not build the level then). No read ever writes outside
// the 770-cell layout table.
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/result.h"
#include "game/level/item_types.h"
#include "game/level/level_services.h"
#include "game/level/target_manager.h"

namespace wb {

// The kind of move limit of a level; moves are the only kind.
enum class LIMIT : std::int32_t { MOVES = 0 };

class LevelData {
  public:
    static constexpr int kTableCols = 11;
    static constexpr int kTableRows = 70;
    static constexpr int kMaxMoves = 999;  // the most moves a level file may give (the counter shows 3 digits)
    static constexpr int kTableSize = kTableCols * kTableRows;  // 770
    static constexpr int kMaxFallbackColors = 5;                // YELLOW, RED, BLUE, GREEN, VIOLET

    // --- The level description ---------------------------------------------------------------------
    // Layout: one item code per cell, row r / column c at r * 11 + c. Rows of the file start at row 0.
    static std::array<int, kTableSize> map;
    // Level palette: the colours new bubbles may take, under keys 0 .. n-1 without gaps.
    static std::map<int, ItemColor> colorsDict;
    static int colors;  // COLOR LIMIT
    static int star1, star2, star3;
    static int maxCols, maxRows;                        // SIZE
    static std::array<int, 4> powerups;                 // FIRE, GROW, WATER, TRIPLE; 0 = not offered
    static std::optional<TargetManager> targetManager;  // none until a MODE line was read

    // Moves left. Never negative: a negative (or NaN) value is stored as 0.
    static float LimitAmount() { return limitAmount_; }
    static void LimitAmount(float moves);

    // Services wired by the game; tests replace them.
    static LevelServices services;
    // The message of the last failed reading; empty after a successful one.
    static std::string lastError;

    // Restores the values the game starts with (layout 0, 40 moves, no goal, empty palette ...).
    // Services and the item catalogue are left alone.
    static void resetToInitialValues();

    // --- Reading -----------------------------------------------------------------------------------
    // Goal-only reading of level `currentLevel` (for the map): applies its MODE lines, clears the palette.
    static Result<void> LoadLevel(int currentLevel);
    // Goal type of a level, read with LoadLevel(levelNumber).
    static Result<TargetType> GetTargetOnLevel(int levelNumber);
    // Full load for the game scene: the stored open level (0 means 1) is told to setCurrentLevel, read with
    // LoadDataFromLocal, and on success `callback(maxRows, maxCols)` is called (rows first).
    static Result<void> LoadLevel(const std::function<void(int rows, int cols)>& callback);
    // Full reading of level `currentLevel`.
    static Result<void> LoadDataFromLocal(int currentLevel);
    // Goal-only reading of a level text. `source` names the text in messages ("Levels/7").
    static Result<void> ProcesDataFromString(const std::string& mapText, const std::string& source = "level");
    // Full reading of a level text.
    static Result<void> ProcessGameDataFromString(const std::string& mapText,
                                                  const std::string& source = "level");

    // The resource path of a level: "Levels/" + n.
    static std::string levelPath(int level);

    // --- Goal --------------------------------------------------------------------------------------
    static void SetTarget(TargetType targetType);
    // The goal type; Top while no level has been read.
    static TargetType GetTarget();
    static bool IsTargetCubs();
    // Counter values; 0 while there is no goal.
    static int GetTargetCount();
    static int GetTotalTargetCount();
    static void AddTargetCount(int inc);
    static void SetTotalTargetCount(int inc);
    // True when the goal counter is full and the running level has at least one star.
    static bool CheckTargetComplete();

    // --- Palette -----------------------------------------------------------------------------------
    // A uniformly random colour of the level palette; an error when the palette is empty.
    static Result<ItemColor> GetRandomColor();
    // services.randomInt with its bounds enforced (the result is clamped into [lo, hi]).
    static int randomInt(int lo, int hi);

  private:
    static float limitAmount_;
    static Result<void> fail(std::string message);
    static Result<std::string> loadLevelText(int level);
};

}  // namespace wb
