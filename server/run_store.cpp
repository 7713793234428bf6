#include "server/run_store.h"

#include <algorithm>

namespace wbserver {

namespace {
constexpr int64_t kHourMs = 3600 * 1000;

const char* const runSchema[] = {
    "CREATE TABLE IF NOT EXISTS level_runs ("
    " player_id TEXT NOT NULL REFERENCES players(id), level BIGINT NOT NULL, kind TEXT NOT NULL,"
    " score BIGINT NOT NULL, stars BIGINT NOT NULL, seed TEXT NOT NULL, content_hash TEXT NOT NULL,"
    " rules_version BIGINT NOT NULL, events TEXT NOT NULL, bytes BIGINT NOT NULL, stored BIGINT NOT NULL,"
    " PRIMARY KEY (player_id, level, kind))",
    "CREATE INDEX IF NOT EXISTS level_runs_by_age ON level_runs (kind, stored)",
    "CREATE INDEX IF NOT EXISTS level_runs_of_level ON level_runs (level, kind, player_id)",
    "CREATE TABLE IF NOT EXISTS level_run_bytes (id BIGINT PRIMARY KEY, bytes BIGINT NOT NULL)",
    "INSERT INTO level_run_bytes (id, bytes) VALUES (1, 0) ON CONFLICT (id) DO NOTHING",
    "CREATE TABLE IF NOT EXISTS run_outcomes ("
    " player_id TEXT NOT NULL REFERENCES players(id), level BIGINT NOT NULL, status TEXT NOT NULL,"
    " reason TEXT NOT NULL, score BIGINT NOT NULL, updated BIGINT NOT NULL, PRIMARY KEY (player_id, level))",
    "CREATE TABLE IF NOT EXISTS run_attempts (player_id TEXT NOT NULL REFERENCES players(id), at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS run_attempts_of_player ON run_attempts (player_id, at)",
    "CREATE INDEX IF NOT EXISTS run_attempts_by_time ON run_attempts (at)",
    "CREATE TABLE IF NOT EXISTS own_statistics ("
    " player_id TEXT NOT NULL REFERENCES players(id), name TEXT NOT NULL, value BIGINT NOT NULL,"
    " updated BIGINT NOT NULL, PRIMARY KEY (player_id, name))",
};

int64_t runBytes(const StoredRun& run) {
    return static_cast<int64_t>(run.events.size() + run.seed.size() + run.contentHash.size() + 64);
}

void addBytes(Sql& sql, int64_t delta) {
    if (delta != 0) sql.execute("UPDATE level_run_bytes SET bytes = bytes + $1 WHERE id = 1", {delta});
}

// Unverified runs, oldest first, go until `needed` more bytes fit under the cap; false when they do not.
bool makeRoom(Sql& sql, int64_t needed, int64_t capBytes) {
    int64_t total = keptRunBytes(sql);
    while (total + needed > capBytes) {
        auto oldest = sql.query(
            "SELECT player_id, level, bytes FROM level_runs WHERE kind = 'unverified' ORDER BY stored LIMIT 32");
        if (oldest.empty()) return false;
        for (const auto& row : oldest) {
            sql.execute("DELETE FROM level_runs WHERE player_id = $1 AND level = $2 AND kind = 'unverified'",
                        {row.text(0), row.integer(1)});
            addBytes(sql, -row.integer(2));
            total -= row.integer(2);
            if (total + needed <= capBytes) break;
        }
    }
    return true;
}
}  // namespace

void createRunSchema(Sql& sql) {
    for (const char* statement : runSchema) sql.execute(statement);
}

int64_t keptRunBytes(Sql& sql) {
    auto rows = sql.query("SELECT bytes FROM level_run_bytes WHERE id = 1");
    return rows.empty() ? 0 : rows[0].integer(0);
}

bool keepRun(Sql& sql, const StoredRun& run, int64_t capBytes) {
    auto old = sql.query("SELECT score, bytes FROM level_runs WHERE player_id = $1 AND level = $2 AND kind = $3",
                         {run.playerId, run.level, run.kind});
    if (!old.empty() && old[0].integer(0) >= run.score) return false;
    const int64_t bytes = runBytes(run);
    const int64_t freed = old.empty() ? 0 : old[0].integer(1);
    if (!makeRoom(sql, bytes - freed, capBytes)) return false;
    sql.execute(
        "INSERT INTO level_runs (player_id, level, kind, score, stars, seed, content_hash, rules_version, events, "
        "bytes, stored) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) "
        "ON CONFLICT (player_id, level, kind) DO UPDATE SET score = excluded.score, stars = excluded.stars, "
        "seed = excluded.seed, content_hash = excluded.content_hash, rules_version = excluded.rules_version, "
        "events = excluded.events, bytes = excluded.bytes, stored = excluded.stored",
        {run.playerId, run.level, run.kind, run.score, run.stars, run.seed, run.contentHash, run.rulesVersion,
         run.events, bytes, run.stored});
    addBytes(sql, bytes - freed);
    return true;
}

std::optional<StoredRun> keptRun(Sql& sql, const std::string& playerId, int64_t level, const std::string& kind) {
    auto rows = sql.query(
        "SELECT score, stars, seed, content_hash, rules_version, events, stored FROM level_runs "
        "WHERE player_id = $1 AND level = $2 AND kind = $3",
        {playerId, level, kind});
    if (rows.empty()) return std::nullopt;
    const SqlRow& r = rows[0];
    return StoredRun{playerId,    level,        kind,         r.integer(0), r.integer(1), r.text(2),
                     r.text(3),   r.integer(4), r.text(5),    r.integer(6)};
}

std::vector<std::string> playersWithRuns(Sql& sql, int64_t level, const std::vector<std::string>& playerIds) {
    std::vector<std::string> out;
    for (const std::string& id : playerIds) {
        if (!sql.query("SELECT 1 FROM level_runs WHERE player_id = $1 AND level = $2 AND kind = 'verified'",
                       {id, level})
                 .empty())
            out.push_back(id);
    }
    return out;
}

void setRunOutcome(Sql& sql, const std::string& playerId, int64_t level, const std::string& status,
                   const std::string& reason, int64_t score, int64_t now) {
    sql.execute(
        "INSERT INTO run_outcomes (player_id, level, status, reason, score, updated) VALUES ($1, $2, $3, $4, $5, $6) "
        "ON CONFLICT (player_id, level) DO UPDATE SET status = excluded.status, reason = excluded.reason, "
        "score = excluded.score, updated = excluded.updated",
        {playerId, level, status, reason, score, now});
}

std::optional<nlohmann::json> runOutcome(Sql& sql, const std::string& playerId, int64_t level, int64_t now) {
    auto rows = sql.query(
        "SELECT status, reason, score, updated FROM run_outcomes WHERE player_id = $1 AND level = $2",
        {playerId, level});
    if (rows.empty()) return std::nullopt;
    nlohmann::json out{{"Status", rows[0].text(0)}, {"Reason", rows[0].text(1)}, {"Score", rows[0].integer(2)}};
    // A run still waiting long after any replay would have ended was dropped (its server stopped).
    if (out["Status"] == "Pending" && now - rows[0].integer(3) > kPendingForgottenMs) {
        out["Status"] = "Dropped";
        out["Reason"] = "the run was not checked; send it again";
    }
    return out;
}

bool countRunAttempt(Sql& sql, const std::string& playerId, int64_t now, int perHour) {
    // Every attempt older than the hour goes, the players' who stopped sending too.
    sql.execute("DELETE FROM run_attempts WHERE at <= $1", {now - kHourMs});
    auto rows = sql.query("SELECT COUNT(*) FROM run_attempts WHERE player_id = $1", {playerId});
    if (!rows.empty() && rows[0].integer(0) >= perHour) return false;
    sql.execute("INSERT INTO run_attempts (player_id, at) VALUES ($1, $2)", {playerId, now});
    return true;
}

std::optional<int64_t> levelOfBoard(const std::string& name) {
    constexpr std::string_view prefix = "Level_";
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 9 || !name.starts_with(prefix))
        return std::nullopt;
    const std::string digits = name.substr(prefix.size());
    if (digits[0] == '0') return std::nullopt;
    int64_t level = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        level = level * 10 + (c - '0');
    }
    return level;
}

void storeOwnStatistic(Sql& sql, const std::string& playerId, const std::string& name, int64_t value, int64_t now) {
    sql.execute(
        "INSERT INTO own_statistics (player_id, name, value, updated) VALUES ($1, $2, $3, $4) "
        "ON CONFLICT (player_id, name) DO UPDATE SET value = excluded.value, updated = excluded.updated",
        {playerId, name, value, now});
}

void joinOwnStatistics(Sql& sql, const std::string& playerId, const std::optional<std::vector<std::string>>& names,
                       nlohmann::json& statistics) {
    auto rows = sql.query("SELECT name, value FROM own_statistics WHERE player_id = $1 ORDER BY name", {playerId});
    for (const auto& row : rows) {
        const std::string& name = row.text(0);
        if (names && std::find(names->begin(), names->end(), name) == names->end()) continue;
        auto it = std::find_if(statistics.begin(), statistics.end(),
                               [&](const nlohmann::json& s) { return s.value("StatisticName", "") == name; });
        if (it == statistics.end()) {
            statistics.push_back({{"StatisticName", name}, {"Value", row.integer(1)}, {"Version", 0}});
        } else if (it->value("Value", int64_t{0}) < row.integer(1)) {
            (*it)["Value"] = row.integer(1);
        }
    }
    std::sort(statistics.begin(), statistics.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
        return a.value("StatisticName", "") < b.value("StatisticName", "");
    });
}

}  // namespace wbserver
