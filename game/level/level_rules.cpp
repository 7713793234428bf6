/*
 * Reads a level text into LevelData's statics, then tests the numbers and the layout found there
 * against the rules of its goal. A text the reader refuses yields that single message, because the
 * statics may then be only partly filled; otherwise the broken rules are gathered and returned
 * together. The statics still hold the checked level afterwards, so a caller that does not want it
 * there resets them itself.
 */
#include "game/level/level_rules.h"

#include "engine/log.h"
#include "game/level/level_data.h"

namespace wb {

namespace {

constexpr int kCentrePiece = 25;
constexpr int kStone = 24;
constexpr int kFirstChain = 18, kLastChain = 23;

// No bounds check: callers keep the row and column inside the table. With 11 columns, row 2 column
// 3 is cell 2 * 11 + 3 = 25.
int code(int row, int col) {
    return LevelData::map[static_cast<std::size_t>(row * LevelData::kTableCols + col)];
}

// The six cells around (row, col) of the shifted-row grid: odd rows sit half a cell to the right.
std::vector<std::pair<int, int>> neighbours(int row, int col) {
    // For (4, 5) the rows above and below give columns 4 and 5; for (3, 5) they give 5 and 6.
    // Results may lie outside the grid, so the caller filters them.
    const int shift = row % 2 == 0 ? -1 : 0;
    return {{row, col - 1},         {row, col + 1},
            {row - 1, col + shift}, {row - 1, col + shift + 1},
            {row + 1, col + shift}, {row + 1, col + shift + 1}};
}

}  // namespace

std::vector<std::string> checkLevelRules(const std::string& text, const std::string& source) {
    std::vector<std::string> problems;
    // The reader itself clears only the palette and the layout, so without this a text lacking
    // LIMIT or STARS would be judged by the previous level's numbers.
    LevelData::resetToInitialValues();
    if (Result<void> read = LevelData::ProcessGameDataFromString(text, source); !read) {
        problems.push_back(read.error());
        return problems;
    }
    if (!LevelData::targetManager) {
        problems.push_back(source + ": no MODE line");
        return problems;
    }
    if (LevelData::LimitAmount() < 1.f) problems.push_back(source + ": the move limit must be at least 1");
    // Stricter than the reader, which takes 100/100/200 without a warning; here equal thresholds
    // are a problem.
    if (!(0 < LevelData::star1 && LevelData::star1 < LevelData::star2 &&
          LevelData::star2 < LevelData::star3)) {
        problems.push_back(str(source, ": star thresholds must rise (", LevelData::star1, "/",
                               LevelData::star2, "/", LevelData::star3, ")"));
    }
    const int rows = std::min(LevelData::maxRows, LevelData::kTableRows);
    switch (LevelData::targetManager->targetType) {
        case TargetType::Top: {
            int items = 0;
            for (int c = 0; c < LevelData::kTableCols; ++c) items += code(0, c) != 0 ? 1 : 0;
            if (items != 6)
                problems.push_back(
                    str(source, ": a Top level holds exactly six items in its top row, not ", items));
            break;
        }
        case TargetType::Round: {
            std::vector<std::pair<int, int>> centres;
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < LevelData::kTableCols; ++c) {
                    if (code(r, c) == kCentrePiece) centres.emplace_back(r, c);
                }
            }
            if (centres.size() != 1) {
                problems.push_back(str(source, ": a Round level has one centre piece, not ", centres.size()));
                // Leaves the switch, because the neighbour check needs exactly one centre and
                // front() on an empty list is undefined.
                break;
            }
            const auto [row, col] = centres.front();
            if (row % 2 != 0)
                problems.push_back(str(source, ": the centre piece sits on an even row (row ", row, ")"));
            for (const auto& [r, c] : neighbours(row, col)) {
                // A centre at row 0, column 0 keeps only (0, 1) and (1, 0); the other four cells
                // fall off the grid.
                if (r < 0 || c < 0 || c >= LevelData::kTableCols || r >= rows) continue;
                const int n = code(r, c);
                if (n == kStone || (n >= kFirstChain && n <= kLastChain) || n == kCentrePiece) {
                    problems.push_back(str(source, ": the cell beside the centre piece at row ", r,
                                           ", column ", c, " holds code ", n, ", which cannot pop"));
                }
            }
            break;
        }
        case TargetType::RescuePets: {
            // Only rows within SIZE count, so a creature in a surplus row below them does not
            // satisfy the rule.
            int cubs = 0;
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < LevelData::kTableCols; ++c)
                    cubs += code(r, c) >= 8 && code(r, c) <= 13 ? 1 : 0;
            }
            if (cubs == 0) problems.push_back(source + ": a RescuePets level needs at least one creature");
            break;
        }
    }
    return problems;
}

}  // namespace wb
