#include "server/board_bands.h"

#include <algorithm>

namespace wbserver {

namespace {

constexpr int64_t kLowest = 2147483648LL;  // -(lowest 32-bit value): bands start at 0

void addToBand(Sql& sql, const std::string& name, int64_t band, int64_t players) {
    sql.execute(
        "INSERT INTO board_bands (name, band, players) VALUES ($1, $2, $3) "
        "ON CONFLICT (name, band) DO UPDATE SET players = board_bands.players + excluded.players",
        {name, band, players});
}

}  // namespace

int64_t bandOf(int64_t value) {
    return (value + kLowest) / kBandWidth;
}

int64_t bandTop(int64_t band) {
    return (band + 1) * kBandWidth - 1 - kLowest;
}

void storeStatistic(Sql& sql, Dialect dialect, const std::string& playerId, const std::string& name, int64_t value,
                    int64_t now) {
    // A first value: the row is new (a writer racing on the same row waits for it and takes the other path).
    if (sql.execute("INSERT INTO statistics (player_id, name, value, version, updated) VALUES ($1, $2, $3, 0, $4) "
                    "ON CONFLICT (player_id, name) DO NOTHING",
                    {playerId, name, value, now}) == 1) {
        addToBand(sql, name, bandOf(value), 1);
        return;
    }
    // A new value of a row that exists: read what it held, locked against other writers until the commit.
    auto rows = sql.query(std::string("SELECT value FROM statistics WHERE player_id = $1 AND name = $2") +
                              (dialect == Dialect::postgres ? " FOR UPDATE" : ""),
                          {playerId, name});
    if (rows.empty()) throw DatabaseError("a statistic vanished while it was written");
    const int64_t old = rows[0].integer(0);
    if (old == value) return;
    sql.execute("UPDATE statistics SET value = $3, updated = $4 WHERE player_id = $1 AND name = $2",
                {playerId, name, value, now});
    const int64_t from = bandOf(old), to = bandOf(value);
    if (from == to) return;
    // Bands in one order for every writer, so two moves across the same bands do not wait on each other.
    addToBand(sql, name, std::min(from, to), from < to ? -1 : 1);
    addToBand(sql, name, std::max(from, to), from < to ? 1 : -1);
}

int64_t playersAbove(Sql& sql, const std::string& name, int64_t value, int64_t updated, const std::string& playerId) {
    const int64_t band = bandOf(value);
    int64_t above = sql.query("SELECT COALESCE(SUM(players), 0) FROM board_bands WHERE name = $1 AND band > $2",
                              {name, band})[0]
                        .integer(0);
    above += sql.query("SELECT COUNT(*) FROM statistics WHERE name = $1 AND value > $2 AND value <= $3",
                       {name, value, bandTop(band)})[0]
                 .integer(0);
    above += sql.query(
                   "SELECT COUNT(*) FROM statistics WHERE name = $1 AND value = $2 AND "
                   "(updated < $3 OR (updated = $3 AND player_id < $4))",
                   {name, value, updated, playerId})[0]
                 .integer(0);
    return above;
}

void countBandsIfMissing(Sql& sql) {
    if (!sql.query("SELECT 1 FROM board_bands LIMIT 1").empty()) return;
    sql.execute(
        "INSERT INTO board_bands (name, band, players) "
        "SELECT name, (value + 2147483648) / 1024, COUNT(*) FROM statistics GROUP BY name, (value + 2147483648) / "
        "1024");
}

}  // namespace wbserver
