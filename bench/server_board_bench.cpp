// The level leaderboard around a player on a board of 100,000 scores, as the pre-level, win and fail menus
// ask for it (GetLeaderboardAroundPlayer, 10 rows with display names and avatars), against a real
// wumbleton-server process on loopback over SQLite and over PostgreSQL (a throwaway cluster). Fifty players
// spread from the top of the board to its bottom, and one without a score, ask 2,000 times one after the
// other; every answer is checked (ten rows, the player among them at the place a plain count of the board
// gives). Reports the median and 99th percentile of the call.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/database.h"
#include "server_processes.h"

namespace fs = std::filesystem;
using wbbench::PostgresCluster;
using wbbench::ServerProcess;

namespace {

constexpr int boardSize = 100000;
constexpr int askingPlayers = 50;
constexpr int requests = 2000;
constexpr int warmUp = 100;
constexpr const char* statistic = "Level_7";

// The board straight into the store: 100,000 players with scores 0 to 59,999 (so many are tied), reached
// one after the other.
bool fillBoard(const std::string& database, std::string* error) {
    auto db = wbserver::openDatabase(database, error);
    if (!db) return false;
    const std::string numbers =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(boardSize) +
        ") ";
    try {
        db->transaction([&](wbserver::Sql& sql) {
            sql.execute(numbers + "INSERT INTO players (id, created) SELECT 'BOARD' || CAST(i AS TEXT), 0 FROM n");
            sql.execute(numbers +
                        "INSERT INTO statistics (player_id, name, value, version, updated) "
                        "SELECT 'BOARD' || CAST(i AS TEXT), $1, (i * 37) % 60000, 0, i FROM n",
                        {std::string(statistic)});
            if (db->dialect() == wbserver::Dialect::postgres) sql.execute("ANALYZE statistics");
        });
    } catch (const wbserver::DatabaseError& e) {
        if (error) *error = e.what();
        return false;
    }
    return true;
}

nlohmann::json call(httplib::Client& client, const std::string& name, const nlohmann::json& body,
                    const std::string& ticket) {
    httplib::Headers headers;
    if (!ticket.empty()) headers.emplace("X-Authorization", ticket);
    auto reply = client.Post(("/Client/" + name).c_str(), headers, body.dump(), "application/json");
    if (!reply || reply->status != 200) return nullptr;
    auto parsed = nlohmann::json::parse(reply->body, nullptr, false);
    return parsed.is_discarded() ? nullptr : parsed["data"];
}

struct Asker {
    std::string id, ticket;
    bool scored = true;
};

// The place of each asker counted plainly on the whole board (higher values, then equal values reached
// earlier), to check the server's answers against.
std::vector<int64_t> plainPlaces(const std::string& database, const std::vector<std::string>& ids) {
    std::vector<int64_t> places;
    std::string error;
    auto db = wbserver::openDatabase(database, &error);
    if (!db) return places;
    db->transaction([&](wbserver::Sql& sql) {
        places.clear();
        for (const auto& id : ids) {
            auto own = sql.query("SELECT value, updated FROM statistics WHERE name = $1 AND player_id = $2",
                                 {std::string(statistic), id});
            if (own.empty()) {
                places.push_back(-1);
                continue;
            }
            places.push_back(sql.query("SELECT COUNT(*) FROM statistics WHERE name = $1 AND (value > $2 OR "
                                       "(value = $2 AND (updated < $3 OR (updated = $3 AND player_id < $4))))",
                                       {std::string(statistic), own[0].integer(0), own[0].integer(1), id})[0]
                                 .integer(0));
        }
    });
    return places;
}

void runBoard(benchmark::State& state, const std::string& database) {
    // A first start makes the tables; the board is filled behind the server's back, and the server opened
    // on it again, as on a store that grew before this server version.
    ServerProcess first = ServerProcess::start(database);
    first.stop();
    std::string error;
    if (first.port <= 0 || !fillBoard(database, &error)) {
        state.SkipWithError(("cannot make the board: " + error).c_str());
        for (auto _ : state) {
        }
        return;
    }
    ServerProcess server = ServerProcess::start(database);
    if (server.port <= 0) {
        state.SkipWithError("the server did not start");
        for (auto _ : state) {
        }
        return;
    }
    httplib::Client client("127.0.0.1", server.port);
    // One connection kept open, as the game keeps it; small requests go out at once.
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    std::vector<Asker> askers;
    for (int k = 0; k <= askingPlayers; ++k) {
        auto login = call(client, "LoginWithCustomID",
                          {{"TitleId", "WUMB"}, {"CustomId", "asker-" + std::to_string(k)}, {"CreateAccount", true}},
                          "");
        if (login.is_null()) continue;
        Asker a{login["PlayFabId"], login["SessionTicket"], k < askingPlayers};
        call(client, "UpdateUserTitleDisplayName", {{"DisplayName", "Asker" + std::to_string(k)}}, a.ticket);
        if (a.scored) {
            // From the top of the board (59,999) down to its bottom (0).
            const int value = 59999 - 59999 * k / (askingPlayers - 1);
            call(client, "UpdatePlayerStatistics",
                 {{"Statistics", {{{"StatisticName", statistic}, {"Value", value}}}}}, a.ticket);
        }
        askers.push_back(a);
    }
    std::vector<std::string> ids;
    for (const auto& a : askers) ids.push_back(a.id);
    const std::vector<int64_t> places = plainPlaces(database, ids);
    const nlohmann::json constraints = {{"ShowAvatarUrl", true}, {"ShowDisplayName", true}};
    std::vector<double> latencies;
    int wrong = 0;
    for (auto _ : state) {
        for (int r = 0; r < warmUp + requests; ++r) {
            const size_t k = static_cast<size_t>(r) % askers.size();
            const Asker& a = askers[k];
            auto started = std::chrono::steady_clock::now();
            auto board = call(client, "GetLeaderboardAroundPlayer",
                              {{"StatisticName", statistic},
                               {"MaxResultsCount", 10},
                               {"PlayFabId", a.id},
                               {"ProfileConstraints", constraints}},
                              a.ticket);
            double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            if (r >= warmUp) latencies.push_back(ms);
            bool good = !board.is_null() && board["Leaderboard"].size() == 10;
            if (good && a.scored) {
                good = std::any_of(board["Leaderboard"].begin(), board["Leaderboard"].end(), [&](const nlohmann::json& e) {
                    return e["PlayFabId"] == a.id && e["Position"] == places.at(k);
                });
            }
            wrong += good ? 0 : 1;
        }
    }
    server.stop();
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        return latencies.empty() ? 0.0
                                 : latencies[std::min(latencies.size() - 1, static_cast<size_t>(p * latencies.size()))];
    };
    state.counters["board"] = boardSize;
    state.counters["requests"] = static_cast<double>(latencies.size());
    state.counters["wrong"] = wrong;
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = latencies.empty() ? 0.0 : latencies.back();
    if (wrong > 0) state.SkipWithError("answers were missing or wrong");
}

void BM_BoardAroundPlayerSqlite(benchmark::State& state) {
    fs::path folder = fs::temp_directory_path() / ("wb-bench-board-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    runBoard(state, (folder / "server.sqlite").string());
    fs::remove_all(folder);
}

void BM_BoardAroundPlayerPostgres(benchmark::State& state) {
    PostgresCluster cluster;
    if (cluster.url.empty()) {
        state.SkipWithError(("PostgreSQL cannot run here: " + cluster.reason).c_str());
        for (auto _ : state) {
        }
        return;
    }
    runBoard(state, cluster.url);
}

}  // namespace

BENCHMARK(BM_BoardAroundPlayerSqlite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoardAroundPlayerPostgres)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
