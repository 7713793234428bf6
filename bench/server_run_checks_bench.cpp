// What checking the runs behind level scores costs. Over every shipped level and three seeds the bot
// plays and records a run; every won run (the only ones the game posts) is then:
//   replay       played again in this process as the server's replayer plays it: CPU time per run
//                (median and worst), and whether the replay agreed (it must, every time);
//   pool         sent through one server's run pool (RunVerifier, `wumbleton-server verify-run` child
//                processes, SQLite store): runs verified per second of wall time with 1 and 4 workers;
//   bytes        the SubmitLevelRun body a level end adds: median and largest.
// Run on a Release build: build/rel/bench/server_run_checks_bench.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/resources.h"
#include "game/level/level_fingerprint.h"
#include "server/database.h"
#include "server/run_replay.h"
#include "server/run_store.h"
#include "server/run_verifier.h"
#include "server/store.h"

namespace {

namespace fs = std::filesystem;

struct WonRun {
    wb::online::LevelRun run;
    int score = 0, stars = 0;
};

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

const std::vector<WonRun>& wonRuns() {
    static std::vector<WonRun> runs = [] {
        std::vector<WonRun> out;
        const fs::path content = wb::Resources::defaultContentDir();
        int tried = 0;
        for (int level = 1; fs::exists(content / "Levels" / (std::to_string(level) + ".txt")); ++level) {
            for (uint64_t seed : {1u, 2u, 3u}) {
                wb::bot::Recording recording;
                wb::bot::RunOptions options;
                options.level = level;
                options.seed = seed;
                options.record = &recording;
                const wb::bot::BotResult r = wb::bot::runGame(options);
                ++tried;
                if (r.result != "won") continue;
                out.push_back({wbserver::runOf(recording, *wb::levelContentHash(content, level)), r.score, r.stars});
            }
        }
        std::fprintf(stderr, "bot runs: %d, won: %zu\n", tried, out.size());
        return out;
    }();
    return runs;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_ReplayCpuPerRun(benchmark::State& state) {
    const auto& runs = wonRuns();
    const fs::path content = wb::Resources::defaultContentDir();
    std::vector<double> cpu;
    int agreed = 0;
    for (auto _ : state) {
        cpu.clear();
        agreed = 0;
        for (const WonRun& w : runs) {
            const double c0 = cpuMs();
            const wbserver::ReplayOutcome o = wbserver::replayRun(w.run, content);
            cpu.push_back(cpuMs() - c0);
            const bool same = o.verdict == "replayed" && o.result == "won" && o.score == w.score && o.stars == w.stars;
            agreed += same;
            if (!same)
                std::fprintf(stderr, "level %d seed %llu: played won %d (%d stars), replayed %s %d (%d stars)\n",
                             w.run.level, static_cast<unsigned long long>(w.run.seed), w.score, w.stars,
                             o.result.c_str(), o.score, o.stars);
        }
    }
    state.counters["runs"] = static_cast<double>(runs.size());
    state.counters["agreed"] = agreed;
    state.counters["median_ms"] = percentile(cpu, 0.5);
    state.counters["p90_ms"] = percentile(cpu, 0.9);
    state.counters["worst_ms"] = percentile(cpu, 1.0);
}
BENCHMARK(BM_ReplayCpuPerRun)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PoolRunsPerSecond(benchmark::State& state) {
    const auto& runs = wonRuns();
    const fs::path folder = fs::temp_directory_path() / ("wb_run_pool_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::string error;
    auto db = wbserver::openSqlite((folder / "runs.sqlite").string(), 2, &error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    wbserver::createSchema(*db);
    std::vector<std::string> players;
    db->transaction([&](wbserver::Sql& sql) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            players.push_back("P" + std::to_string(i));
            sql.execute("INSERT INTO players (id, created) VALUES ($1, 0)", {players.back()});
        }
    });
    wbserver::RunChecks checks;
    checks.enabled = true;
    checks.verifier = WB_SERVER_EXE;
    checks.workers = static_cast<int>(state.range(0));
    checks.queueLength = static_cast<int>(runs.size());
    double seconds = 0.0;
    int64_t verified = 0;
    for (auto _ : state) {
        wbserver::RunVerifier pool(*db, checks, [] { return int64_t{1}; }, nullptr);
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const WonRun& w = runs[i];
            const auto body = wb::online::submitRunRequest(w.run, w.score, w.stars);
            pool.submit({players[i], w.run.level, w.score, w.stars, body["Seed"], w.run.contentHash,
                         w.run.rulesVersion, body["Events"], 0});
        }
        pool.waitIdle(3600 * 1000);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    db->transaction([&](wbserver::Sql& sql) {
        verified = sql.query("SELECT COUNT(*) FROM run_outcomes WHERE status = 'Verified'")[0].integer(0);
    });
    state.counters["runs"] = static_cast<double>(runs.size());
    state.counters["verified"] = static_cast<double>(verified);
    state.counters["runs_per_s"] = static_cast<double>(runs.size()) / seconds;
    db.reset();
    fs::remove_all(folder);
}
BENCHMARK(BM_PoolRunsPerSecond)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ExtraBytesPerLevelEnd(benchmark::State& state) {
    const auto& runs = wonRuns();
    std::vector<double> bytes, events;
    for (auto _ : state) {
        bytes.clear();
        for (const WonRun& w : runs) {
            bytes.push_back(static_cast<double>(wb::online::submitRunRequest(w.run, w.score, w.stars).dump().size()));
            events.push_back(static_cast<double>(w.run.events.size()));
        }
    }
    state.counters["median_bytes"] = percentile(bytes, 0.5);
    state.counters["largest_bytes"] = percentile(bytes, 1.0);
    state.counters["median_events"] = percentile(events, 0.5);
    state.counters["most_events"] = percentile(events, 1.0);
}
BENCHMARK(BM_ExtraBytesPerLevelEnd)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
