#include "game/level/level_sketch.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/log.h"
#include "game/level/item_catalogue.h"
#include "game/level/level_rules.h"

namespace wb {

namespace {

std::size_t index(int row, int col) {
    return static_cast<std::size_t>(row * LevelSketch::kCols + col);
}

int extraRows(TargetType goal) {
    return goal == TargetType::Round ? LevelSketch::kRoundExtraRows : 0;
}

}  // namespace

int LevelSketch::at(int row, int col) const {
    if (row < 0 || row >= rows || col < 0 || col >= kCols) return 0;
    return cells[index(row, col)];
}

bool LevelSketch::paint(int row, int col, int code) {
    if (row < 0 || row >= rows || col < 0 || col >= kCols) return false;
    // With an empty catalogue the limit is still 1, so code 0 can always clear a cell.
    if (code < 0 || code >= std::max(ItemCatalogue::size(), 1)) return false;
    int& cell = cells[index(row, col)];
    if (cell == code) return false;
    cell = code;
    return true;
}

void LevelSketch::setRows(int n) {
    rows = std::clamp(n, 1, kMaxRows);
    // Cleared so that shrinking and then growing the sketch brings back empty rows, not old items.
    for (int r = rows; r < kMaxRows; ++r) {
        for (int c = 0; c < kCols; ++c) cells[index(r, c)] = 0;
    }
}

void LevelSketch::setMoves(int n) {
    moves = std::clamp(n, 1, LevelData::kMaxMoves);
}

void LevelSketch::setColors(int n) {
    colors = std::clamp(n, 1, 6);
}

std::string LevelSketch::toText() const {
    std::ostringstream out;
    out << "MODE " << static_cast<int>(goal) << "\n";
    // A Round sketch of 10 rows writes SIZE 11/18, and fromText() takes the 8 off again. Above 62
    // rows the sum passes the 70 the reader accepts, so saveProblems() reports it.
    out << "SIZE " << kCols << "/" << rows + extraRows(goal) << "\n";
    out << "LIMIT 0/" << moves << "\n";
    out << "COLOR LIMIT " << colors << "\n";
    out << "STARS " << stars[0] << "/" << stars[1] << "/" << stars[2] << "\n";
    out << "POWERUPS " << powerups[0] << "/" << powerups[1] << "/" << powerups[2] << "/" << powerups[3] << "\n";
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kCols; ++c) out << (c ? " " : "") << cells[index(r, c)];
        out << "\n";
    }
    return out.str();
}

Result<LevelSketch> LevelSketch::fromText(const std::string& text, const std::string& source) {
    LevelData::resetToInitialValues();
    Result<void> read = LevelData::ProcessGameDataFromString(text, source);
    if (read && !LevelData::targetManager) read = Error{source + ": no MODE line"};
    if (!read) {
        // A failed read can leave part of the level in the statics; the message is held in `read`,
        // so it outlives the reset.
        LevelData::resetToInitialValues();
        return Error{read.error()};
    }
    LevelSketch s;
    s.goal = LevelData::targetManager->targetType;
    // A Round text with SIZE 11/5 would give -3 rows, which the clamp raises to 1.
    s.rows = std::clamp(LevelData::maxRows - extraRows(s.goal), 1, kMaxRows);
    s.moves = std::max(1, static_cast<int>(LevelData::LimitAmount()));
    s.colors = std::clamp(LevelData::colors, 1, 6);
    s.stars = {LevelData::star1, LevelData::star2, LevelData::star3};
    s.powerups = LevelData::powerups;
    for (int r = 0; r < s.rows; ++r) {
        // One index serves both arrays because kCols is the table's own column count.
        for (int c = 0; c < kCols; ++c) s.cells[index(r, c)] = LevelData::map[index(r, c)];
    }
    LevelData::resetToInitialValues();
    return s;
}

std::vector<std::string> saveProblems(const LevelSketch& sketch, const std::string& source) {
    std::vector<std::string> problems = checkLevelRules(sketch.toText(), source);
    LevelData::resetToInitialValues();
    return problems;
}

Result<void> saveLevelSketch(const LevelSketch& sketch, const std::filesystem::path& file) {
    const std::vector<std::string> problems = saveProblems(sketch, file.filename().string());
    if (!problems.empty()) {
        std::string why = "not saved:";
        for (const std::string& p : problems) why += "\n  " + p;
        return Error{why};
    }
    std::error_code ec;
    // A failure here is not reported at once; opening the file below then fails and gives the
    // error.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // Staying in the target's folder keeps the rename on one file system, where it can replace the
    // old file in one step.
    const std::filesystem::path temp = file.string() + ".new";
    {
        // Binary mode keeps line ends as a bare LF on Windows too. The enclosing block closes the
        // stream before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << sketch.toText();
        // Pushes buffered text out so that a full disk, for example, shows in the test below,
        // before the old file is replaced.
        out.flush();
        if (!out) {
            std::filesystem::remove(temp, ec);
            return Error{str("not saved: ", file.string(), " cannot be written")};
        }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return Error{str("not saved: ", file.string(), " cannot be written (", ec.message(), ")")};
    }
    return {};
}

}  // namespace wb
