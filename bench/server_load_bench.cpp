// Load on the backend server: 1,000 simulated players sign in, push their progress (user data), post their
// statistics and move their gems, 64 at a time, against real wumbleton-server processes on loopback. SQLite
// with one server; PostgreSQL (a throwaway cluster) with two servers sharing it. Afterwards every write is
// counted in the database. Reports the median and 99th percentile latency of a request and the throughput.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "server/database.h"
#include "server_processes.h"

namespace fs = std::filesystem;
using wbbench::PostgresCluster;
using wbbench::ServerProcess;

namespace {

// Each worker thread takes player numbers from one atomic counter and runs that player's session
// through post(), which records latencies and failures in one shared Results. runLoad() starts the
// servers, times the workers, stops the servers, and only then lets lostWrites() compare the
// database with sums recomputed from the same formulas the sessions use. The formulas in
// playSession() and lostWrites() must therefore change together. The check also needs a database
// that starts empty and a load that runs exactly once.
constexpr int players = 1000;
constexpr int concurrentPlayers = 64;
// Sets both what playSession() sends and what lostWrites() expects: one user data key and one
// score per level, plus one extra statistic per player.
constexpr int levelsPerPlayer = 3;
// Applied to connecting and to reading separately, so a single request can take longer than this
// in total.
constexpr int64_t requestDeadlineSeconds = 10;

// Shared by all workers: the mutex guards the vector, while the failure count is atomic and needs
// no lock. runLoad() reads both without locking because it has joined the workers by then.
struct Results {
    std::vector<double> latenciesMs;
    std::atomic<int> failures{0};
    std::mutex mutex;
};

// Sends one call and returns the "data" part of the reply, or null when the request failed or the
// reply is not JSON. Failed requests are timed as well, so timeouts show up in the percentiles.
nlohmann::json post(httplib::Client& client, const std::string& call, const nlohmann::json& body,
                    const std::string& ticket, Results& results) {
    httplib::Headers headers;
    if (!ticket.empty()) headers.emplace("X-Authorization", ticket);
    auto started = std::chrono::steady_clock::now();
    auto reply = client.Post(("/Client/" + call).c_str(), headers, body.dump(), "application/json");
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    {
        // The lock covers only the push, not the request; otherwise the workers would wait for
        // each other and the load would not be concurrent.
        std::lock_guard lock(results.mutex);
        results.latenciesMs.push_back(ms);
    }
    if (!reply || reply->status != 200) {
        // Every failure is counted, but only the first three are printed. A reply that never
        // arrived has no body, so the transport error is printed instead.
        if (results.failures++ < 3) {
            std::fprintf(stderr, "%s: %s\n", call.c_str(),
                         reply ? reply->body.c_str() : httplib::to_string(reply.error()).c_str());
        }
        return nullptr;
    }
    // With exceptions turned off, bad JSON yields a discarded value instead of throwing in a
    // worker thread, which would end the process. In an object without "data", the lookup inserts
    // and returns null.
    auto parsed = nlohmann::json::parse(reply->body, nullptr, false);
    return parsed.is_discarded() ? nullptr : parsed["data"];
}

// Player n's whole session: what a game start and a few won levels send.
void playSession(int n, int port, Results& results) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(requestDeadlineSeconds, 0);
    client.set_read_timeout(requestDeadlineSeconds, 0);
    auto login =
        post(client, "LoginWithAndroidDeviceID",
             {{"TitleId", "WUMB"}, {"AndroidDeviceId", "load-" + std::to_string(n)}, {"CreateAccount", true}},
             "", results);
    // Without a ticket the other three calls are pointless; the writes they would have made then
    // count as lost.
    if (login.is_null()) return;
    std::string ticket = login["SessionTicket"];
    nlohmann::json stars = nlohmann::json::object();
    nlohmann::json stats = {{{"StatisticName", "Level"}, {"Value", levelsPerPlayer + 1}}};
    for (int level = 1; level <= levelsPerPlayer; ++level) {
        // Stars run from 1 to 3: player 0 sends 2, 3 and 1 for levels 1, 2 and 3.
        stars["StarsLevel_" + std::to_string(level)] = std::to_string(1 + (n + level) % 3);
        // Player 7 sends 71, 72 and 73, so a score identifies its player and level. lostWrites()
        // adds up the same formula.
        stats.push_back({{"StatisticName", "Level_" + std::to_string(level)}, {"Value", n * 10 + level}});
    }
    post(client, "UpdateUserData", {{"Data", stars}}, ticket, results);
    post(client, "UpdatePlayerStatistics", {{"Statistics", stats}}, ticket, results);
    post(client, "AddUserVirtualCurrency", {{"VirtualCurrency", "GC"}, {"Amount", n % 50 + 1}}, ticket,
         results);
}

// Counts what reached the database; returns the number of writes missing or wrong.
int64_t lostWrites(const std::string& database) {
    std::string error;
    auto db = wbserver::openDatabase(database, &error);
    // A database that cannot be opened counts as a total loss: four requests per player, 4,000 in
    // all.
    if (!db) return players * 4;
    int64_t lost = 0;
    db->transaction([&](wbserver::Sql& sql) {
        int64_t accounts =
            sql.query("SELECT COUNT(*) FROM identities WHERE kind = 'AndroidDevice'")[0].integer(0);
        int64_t data = sql.query("SELECT COUNT(*) FROM user_data")[0].integer(0);
        int64_t stats = sql.query("SELECT COUNT(*) FROM statistics")[0].integer(0);
        // SUM over no rows is NULL; COALESCE turns that into 0 so that an empty table is reported
        // as a wrong total.
        int64_t gems =
            sql.query("SELECT COALESCE(SUM(balance), 0) FROM currencies WHERE code = 'GC'")[0].integer(0);
        // The escaped underscore is literal, so the "Level" statistic, which holds no score, stays
        // out of the sum.
        int64_t scoreSum =
            sql.query(
                   "SELECT COALESCE(SUM(value), 0) FROM statistics WHERE name LIKE 'Level\\_%' ESCAPE '\\'")
                [0]
                    .integer(0);
        int64_t expectedGems = 0, expectedScores = 0;
        for (int n = 0; n < players; ++n) {
            // Each block of 50 players adds 1 + 2 + ... + 50 = 1,275, so 1,000 players give
            // 25,500.
            expectedGems += n % 50 + 1;
            for (int level = 1; level <= levelsPerPlayer; ++level) expectedScores += n * 10 + level;
        }
        // Absolute differences make surplus rows count too: 998 accounts add 2, and 1,001 add 1.
        lost += std::abs(players - accounts);
        lost += std::abs(players * levelsPerPlayer - data);
        lost += std::abs(players * (levelsPerPlayer + 1) - stats);
        // A wrong sum does not tell how many writes went wrong, so each of the two sums adds at
        // most 1.
        lost += gems == expectedGems ? 0 : 1;
        lost += scoreSum == expectedScores ? 0 : 1;
    });
    return lost;
}

void runLoad(benchmark::State& state, const std::string& database, int serverCount) {
    std::vector<ServerProcess> servers;
    for (int i = 0; i < serverCount; ++i) servers.push_back(ServerProcess::start(database));
    // One server without a port cancels the run. All are stopped first, including those that did
    // start, so no process is left behind.
    for (const auto& s : servers) {
        if (s.port <= 0) {
            for (auto& p : servers) p.stop();
            state.SkipWithError("a server did not start");
            return;
        }
    }
    Results results;
    results.latenciesMs.reserve(players * 4);
    double seconds = 0;
    for (auto _ : state) {
        std::atomic<int> next{0};
        auto started = std::chrono::steady_clock::now();
        std::vector<std::thread> workers;
        for (int w = 0; w < concurrentPlayers; ++w) {
            workers.emplace_back([&] {
                // The atomic increment hands each player number to exactly one worker, and a
                // worker that finishes early takes the next one.
                for (int n = next++; n < players; n = next++)
                    playSession(n, servers[n % servers.size()].port, results);
            });
        }
        for (auto& w : workers) w.join();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    // stop() waits for each process to exit, so the count below sees what reached the database and
    // not what a running server still holds.
    for (auto& s : servers) s.stop();
    auto& l = results.latenciesMs;
    std::sort(l.begin(), l.end());
    auto percentile = [&](double p) {
        // With 4,000 sorted latencies, p50 reads index 2,000 and p99 index 3,960. The min keeps p
        // = 1 inside the vector.
        return l.empty() ? 0.0 : l[std::min(l.size() - 1, static_cast<size_t>(p * l.size()))];
    };
    int64_t lost = lostWrites(database);
    state.counters["players"] = players;
    state.counters["requests"] = static_cast<double>(l.size());
    state.counters["failed"] = results.failures.load();
    state.counters["lost_writes"] = static_cast<double>(lost);
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["requests_per_s"] = l.size() / seconds;
    std::fprintf(stderr, "%s, %d server(s): %zu requests, %d failed, %lld writes lost\n",
                 database.starts_with("postgres") ? "PostgreSQL" : "SQLite", serverCount, l.size(),
                 results.failures.load(), static_cast<long long>(lost));
    if (results.failures.load() > 0 || lost > 0) state.SkipWithError("requests failed or writes were lost");
}

void BM_LoadSqliteOneServer(benchmark::State& state) {
    fs::path folder = fs::temp_directory_path() / ("wb-bench-server-" + std::to_string(getpid()));
    // Rows left from an earlier run with the same process id would upset the counts, so the folder
    // starts empty.
    fs::remove_all(folder);
    fs::create_directories(folder);
    runLoad(state, (folder / "server.sqlite").string(), 1);
    fs::remove_all(folder);
}

void BM_LoadPostgresTwoServers(benchmark::State& state) {
    // Declared before the load runs, so its destructor stops the cluster only after runLoad() has
    // stopped the servers using it.
    PostgresCluster cluster;
    if (cluster.url.empty()) {
        state.SkipWithError(("PostgreSQL cannot run here: " + cluster.reason).c_str());
        for (auto _ : state) {
        }
        return;
    }
    runLoad(state, cluster.url, 2);
}

}  // namespace

// One iteration is required: a second would add every player's gems again, and lostWrites()
// expects them once.
BENCHMARK(BM_LoadSqliteOneServer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPostgresTwoServers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
