// The pool that plays posted runs again, off the request path. A submitted run waits in a bounded queue;
// each of a fixed number of workers takes one, starts the replayer (`<verifier> verify-run`) as a child
// process under a CPU-time limit, reads its verdict and records the outcome: a run whose replay won with
// the posted score and stars is kept and its score ranked; content the replayer does not hold is kept
// "unverified" and never ranked; anything else is refused, and the first refusal of each player is logged.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/database.h"
#include "server/run_checks.h"

namespace wbserver {

struct PendingRun {
    std::string playerId;
    int64_t level = 0;
    int64_t score = 0, stars = 0;
    std::string seed, contentHash;
    int64_t rulesVersion = 0;
    std::string events;  // base64
    int64_t submitted = 0;

    // The replayer's input (the SubmitLevelRun fields).
    nlohmann::json toJson() const;
};

// What one replay said, as read back from the child.
struct ReplayVerdict {
    std::string verdict;  // "replayed", "unknown_content", "malformed", "too_long", "failed"
    std::string result;
    int64_t score = 0, stars = 0;
    double cpuMs = 0.0;
    std::string detail;
};

// Starts the replayer on one run and waits for its verdict (the CPU limit of `checks`, and a wall-clock
// limit of four times that, stop a replay that runs on).
ReplayVerdict replayInChild(const RunChecks& checks, const PendingRun& run);

class RunVerifier {
public:
    RunVerifier(Database& db, const RunChecks& checks, std::function<int64_t()> clock,
                std::function<void(const std::string&)> log);
    ~RunVerifier();  // stops the workers; runs still waiting are dropped (their outcome stays "Pending")

    // False when the queue is full.
    bool submit(PendingRun run);
    // Waits until nothing is queued or being replayed (tests, benchmarks); false after `timeoutMs`.
    bool waitIdle(int64_t timeoutMs);

    // Records what the replay of `run` said (the workers' last step; exposed for tests).
    void record(const PendingRun& run, const ReplayVerdict& verdict);

private:
    void work();
    void logRefusal(const std::string& playerId, const std::string& line);

    Database& db_;
    RunChecks checks_;
    std::function<int64_t()> clock_;
    std::function<void(const std::string&)> log_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<PendingRun> queue_;
    int busy_ = 0;
    bool stopping_ = false;
    std::set<std::string> refusedPlayers_;  // players whose refusal was logged
    std::vector<std::thread> workers_;
};

}  // namespace wbserver
