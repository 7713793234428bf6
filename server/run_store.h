// The runs kept with level scores: per player and level the best verified run (the one the board ranks and
// players may watch) and the best run the server could not judge (content it does not hold), each with
// its score; the outcome of the player's latest run per level; the runs a player sent within the last hour;
// and the player's own posted value of every level board. Runs stay under a size cap for the whole store:
// unverified runs go first, oldest first; a run that still does not fit keeps its outcome but not its events.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "server/database.h"

namespace wbserver {

void createRunSchema(Sql& sql);

struct StoredRun {
    std::string playerId;
    int64_t level = 0;
    std::string kind;  // "verified" or "unverified"
    int64_t score = 0, stars = 0;
    std::string seed, contentHash;
    int64_t rulesVersion = 0;
    std::string events;  // base64, as sent
    int64_t stored = 0;
};

// Keeps `run` when it beats the one kept for its player, level and kind (equal scores keep the earlier).
// Returns whether it was kept.
bool keepRun(Sql& sql, const StoredRun& run, int64_t capBytes);
std::optional<StoredRun> keptRun(Sql& sql, const std::string& playerId, int64_t level, const std::string& kind);
// The players among `playerIds` with a verified run of `level`.
std::vector<std::string> playersWithRuns(Sql& sql, int64_t level, const std::vector<std::string>& playerIds);
int64_t keptRunBytes(Sql& sql);

// Status "Pending", "Verified", "Refused", "Unverified" or "Busy", with a reason for the player; a run
// pending for longer than kPendingForgottenMs reads as "Dropped" (the server holding it stopped).
inline constexpr int64_t kPendingForgottenMs = 30 * 60 * 1000;
void setRunOutcome(Sql& sql, const std::string& playerId, int64_t level, const std::string& status,
                   const std::string& reason, int64_t score, int64_t now);
std::optional<nlohmann::json> runOutcome(Sql& sql, const std::string& playerId, int64_t level, int64_t now);

// Counts the run about to be sent; false (and nothing counted) when the player has sent `perHour` already
// within the hour before `now`.
bool countRunAttempt(Sql& sql, const std::string& playerId, int64_t now, int perHour);

// "Level_" followed by a level number from 1, without leading zeros.
std::optional<int64_t> levelOfBoard(const std::string& statisticName);

// The player's own value of a level board (what UpdatePlayerStatistics sent while runs are checked).
void storeOwnStatistic(Sql& sql, const std::string& playerId, const std::string& name, int64_t value, int64_t now);
// `statistics` (GetPlayerStatistics' list) with the player's own values joined in: an own value above the
// board's (or of a board the player is not on) is what the player reads.
void joinOwnStatistics(Sql& sql, const std::string& playerId, const std::optional<std::vector<std::string>>& names,
                       nlohmann::json& statistics);

}  // namespace wbserver
