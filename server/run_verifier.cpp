#include "server/run_verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "server/board_bands.h"
#include "server/run_store.h"

extern char** environ;

namespace wbserver {

namespace {

constexpr std::size_t kMaxChildOutput = 64 * 1024;
constexpr std::size_t kKeptChildErrors = 2048;

int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void closeBoth(int fds[2]) {
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) ::close(fds[i]);
}

// Writes all of `text`; false when the child stopped reading.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

ReplayVerdict failed(const std::string& why) {
    ReplayVerdict v;
    v.verdict = "failed";
    v.detail = why;
    return v;
}

}  // namespace

nlohmann::json PendingRun::toJson() const {
    return {{"Level", level},          {"Seed", seed},   {"ContentHash", contentHash},
            {"RulesVersion", rulesVersion}, {"Score", score}, {"Stars", stars},
            {"Events", events}};
}

ReplayVerdict replayInChild(const RunChecks& checks, const PendingRun& run) {
    if (checks.verifier.empty()) return failed("no replayer configured");
    // Everything the child needs is made before fork: between fork and exec only plain system calls run.
    std::vector<std::string> envText;
    for (char** e = environ; e && *e; ++e) {
        if (!checks.contentDir.empty() && std::strncmp(*e, "WUMBLETON_CONTENT=", 18) == 0) continue;
        envText.emplace_back(*e);
    }
    if (!checks.contentDir.empty()) envText.push_back("WUMBLETON_CONTENT=" + checks.contentDir);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = checks.verifier, command = "verify-run";
    char* argv[] = {program.data(), command.data(), nullptr};
    const rlim_t cpu = static_cast<rlim_t>(std::max(1, checks.cpuSecondsPerRun));
    const rlimit cpuLimit{cpu, cpu + 1};
    sigset_t noSignalsBlocked;
    sigemptyset(&noSignalsBlocked);

    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        closeBoth(in), closeBoth(out), closeBoth(err);
        return failed("no pipes for the replayer");
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        closeBoth(in), closeBoth(out), closeBoth(err);
        return failed("cannot start the replayer");
    }
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // Nothing of the server (its listening socket, its database) reaches the replayer.
        ::close_range(3, ~0u, 0);
        ::setrlimit(RLIMIT_CPU, &cpuLimit);
        ::sigprocmask(SIG_SETMASK, &noSignalsBlocked, nullptr);
        ::execve(argv[0], argv, envp.data());
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    const bool sent = writeAll(in[1], run.toJson().dump());
    ::close(in[1]);

    std::string answer, errors;
    const int64_t deadline = steadyMs() + int64_t{4} * 1000 * static_cast<int64_t>(cpu);
    bool timedOut = false;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        const int64_t left = deadline - steadyMs();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<int64_t>(left, 1000)));
        if (ready < 0 && errno != EINTR) break;
        for (pollfd& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(p.fd);
                p.fd = -1;
                --open;
                continue;
            }
            std::string& into = p.fd == out[0] ? answer : errors;
            into.append(buffer, static_cast<std::size_t>(n));
            if (&into == &errors && errors.size() > 2 * kKeptChildErrors)
                errors.erase(0, errors.size() - kKeptChildErrors);
            if (answer.size() > kMaxChildOutput) timedOut = true;
        }
        if (timedOut) break;
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) ::close(p.fd);
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (errors.size() > kKeptChildErrors) errors.erase(0, errors.size() - kKeptChildErrors);

    const bool overCpu = WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL);
    if (timedOut || overCpu) {
        ReplayVerdict v;
        v.verdict = "too_long";
        v.detail = timedOut ? "stopped after its wall-clock limit" : "stopped at its CPU limit";
        return v;
    }
    if (!sent || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return failed("the replayer ended with status " + std::to_string(status) + ": " + errors);
    const auto line = nlohmann::json::parse(answer, nullptr, false);
    if (line.is_discarded() || !line.is_object() || !line.contains("verdict") || !line["verdict"].is_string())
        return failed("the replayer's answer is not a verdict");
    ReplayVerdict v;
    v.verdict = line.value("verdict", "");
    v.result = line.value("result", "");
    v.score = line.value("score", int64_t{-1});
    v.stars = line.value("stars", int64_t{-1});
    v.cpuMs = line.value("cpu_ms", 0.0);
    v.detail = line.value("detail", "");
    return v;
}

RunVerifier::RunVerifier(Database& db, const RunChecks& checks, std::function<int64_t()> clock,
                         std::function<void(const std::string&)> log)
    : db_(db), checks_(checks), clock_(std::move(clock)), log_(std::move(log)) {
    const int workers = std::clamp(checks_.workers, 1, 256);
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

RunVerifier::~RunVerifier() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

bool RunVerifier::submit(PendingRun run) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || static_cast<int>(queue_.size()) >= std::max(0, checks_.queueLength)) return false;
        queue_.push_back(std::move(run));
    }
    wake_.notify_one();
    return true;
}

bool RunVerifier::waitIdle(int64_t timeoutMs) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [this] { return queue_.empty() && busy_ == 0; });
}

void RunVerifier::work() {
    for (;;) {
        PendingRun run;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            run = std::move(queue_.front());
            queue_.pop_front();
            ++busy_;
        }
        const ReplayVerdict verdict = replayInChild(checks_, run);
        try {
            record(run, verdict);
        } catch (const std::exception& e) {
            if (log_) log_(std::string("run of level ") + std::to_string(run.level) + " not recorded: " + e.what());
        }
        {
            std::lock_guard lock(mutex_);
            --busy_;
        }
        idle_.notify_all();
    }
}

void RunVerifier::logRefusal(const std::string& playerId, const std::string& line) {
    {
        std::lock_guard lock(mutex_);
        if (refusedPlayers_.size() > 100000) refusedPlayers_.clear();
        if (!refusedPlayers_.insert(playerId).second) return;
    }
    if (log_) log_(line);
}

void RunVerifier::record(const PendingRun& run, const ReplayVerdict& v) {
    const int64_t now = clock_ ? clock_() : 0;
    std::string status, reason;
    bool rank = false;
    if (v.verdict == "replayed") {
        if (v.result == "won" && v.score == run.score && v.stars == run.stars) {
            status = "Verified";
            rank = true;
        } else {
            status = "Refused";
            reason = "the replay " + (v.result == "won" ? std::string("won") : "did not win") + " with " +
                     std::to_string(v.score) + " points and " + std::to_string(v.stars) + " stars";
        }
    } else if (v.verdict == "unknown_content") {
        status = "Unverified";
        reason = v.detail.empty() ? "content this server does not hold" : v.detail;
    } else if (v.verdict == "malformed") {
        status = "Refused";
        reason = "not a well-formed run";
    } else if (v.verdict == "too_long") {
        status = "Refused";
        reason = "the replay went over its time";
    } else {
        status = "Refused";
        reason = "the run could not be replayed";
    }
    const std::string board = "Level_" + std::to_string(run.level);
    StoredRun kept{run.playerId,    run.level,        rank ? "verified" : "unverified", run.score, run.stars,
                   run.seed,        run.contentHash,  run.rulesVersion,                 run.events, now};
    db_.transaction([&](Sql& sql) {
        std::string note = reason;
        if (rank || status == "Unverified") {
            if (!keepRun(sql, kept, checks_.storeCapBytes) && !keptRun(sql, run.playerId, run.level, kept.kind))
                note = note.empty() ? "the run store is full: the run is not kept" : note;
        }
        if (rank) {
            auto rows = sql.query("SELECT value FROM statistics WHERE player_id = $1 AND name = $2",
                                  {run.playerId, board});
            if (rows.empty() || rows[0].integer(0) < run.score)
                storeStatistic(sql, db_.dialect(), run.playerId, board, run.score, now);
        }
        setRunOutcome(sql, run.playerId, run.level, status, note, run.score, now);
    });
    if (status == "Refused") {
        logRefusal(run.playerId, "run refused: player " + run.playerId + " level " + std::to_string(run.level) +
                                     " posted " + std::to_string(run.score) + ": " + reason +
                                     (v.detail.empty() ? "" : " (" + v.detail.substr(0, 200) + ")"));
    }
}

}  // namespace wbserver
