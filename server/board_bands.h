// How leaderboards find a player's place without counting the whole board: for every statistic the store
// keeps how many players hold a value in each band of 1,024 values (table board_bands). A place is the sum
// of the bands above the player's band plus a count inside that band, so it costs the number of bands and
// one band's rows, not the players above. Every write of a statistic goes through storeStatistic, which
// keeps the bands right on both stores, however many servers write at once.
#pragma once

#include <cstdint>
#include <string>

#include "server/database.h"

namespace wbserver {

inline constexpr int64_t kBandWidth = 1024;

// The band of a value (0 for the lowest 32-bit values), and the highest value inside a band.
int64_t bandOf(int64_t value);
int64_t bandTop(int64_t band);

// Sets a player's statistic to `value`. A value that does not change keeps the time it was reached, so
// the player keeps its place among equal values.
void storeStatistic(Sql& sql, Dialect dialect, const std::string& playerId, const std::string& name, int64_t value,
                    int64_t now);

// The number of players ranked before the entry (value, updated, playerId) on the statistic's board:
// higher values first, equal values in the order they were reached.
int64_t playersAbove(Sql& sql, const std::string& name, int64_t value, int64_t updated, const std::string& playerId);

// A store whose statistics were written before the bands existed gets them counted once.
void countBandsIfMissing(Sql& sql);

}  // namespace wbserver
