#pragma once
// The difficulty table of the shipped levels: what the bot's runs over many seeds say about each level.
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace wb::levels {

// One bot run, as its JSON line reports it.
struct Run {
    std::string result;  // "won", "lost", "unfinished"
    int shots = 0;
    int score = 0;
    int stars = 0;
    int powerups = 0;
    std::string error;
};

std::optional<Run> parseRun(const std::string& jsonLine);

struct LevelStats {
    int level = 0;
    int moves = 0;  // the level's move limit
    int runs = 0;
    double winRate = 0.0;
    double medianMovesLeft = 0.0;  // over won runs
    double medianScore = 0.0;
    double starRate[3] = {0.0, 0.0, 0.0};  // won runs with at least 1, 2, 3 stars, of the won runs
    double medianPowerups = 0.0;
    int fewestWinShots = 0;   // the shortest win (0: none)
    int starsOfFewest = 0;    // the most stars of a win that short
    // 0 (every run wins with moves to spare and three stars) to 100 (never won).
    double difficulty = 0.0;
    std::vector<std::string> problems;  // broken rules and failed checks
};

LevelStats summarise(int level, int moves, const std::vector<Run>& runs);

struct CurveRules {
    int maxFlat = 5;        // no stretch of more levels than this whose difficulty stays within flatBand
    double flatBand = 3.0;
    int earlyLevels = 30;   // before this level a win rate of at least minEarlyWinRate
    double minEarlyWinRate = 0.2;
    int thoughtfulShots = 4;  // from level 2 on, a win in this few shots must not bring three stars
    double maxWallDrop = 0.35;  // the most the win rate may fall from one level to the next...
    std::set<int> bosses;       // ...except onto these
};

// The checks over the whole map: every level won at least once, every third star reached at least once,
// no flat stretch, no early level the bot rarely wins and no wall. Adds messages to the levels' problems;
// returns the messages about stretches, which belong to no single level.
std::vector<std::string> checkCurve(std::vector<LevelStats>& table, const CurveRules& rules = {});

// Boss levels are marked in the table.
std::string markdownTable(const std::vector<LevelStats>& table, const std::set<int>& bosses = {});
// A line chart of difficulty along the map.
std::string difficultySvg(const std::vector<LevelStats>& table);

}  // namespace wb::levels
