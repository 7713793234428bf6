// Limits on guessing: sign-ins and new accounts per client address, and a growing wait after wrong
// passwords, per account and per address. On PostgreSQL the counts live in the database, so that every
// server process behind a balancer counts the same guesser once; each process also remembers what it
// last learnt and refuses on that alone while it still holds (counts only fall by waiting, so a refusal
// it works out for itself is one the database would give). On SQLite (one process) they are kept in the
// process's memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace wbserver {

class Sql;

struct GuessingRules {
    // Sign-ins of any kind from one address: a bucket of `signInBurst` refilled at `signInsPerMinute`.
    // 0 turns the limit off (a load test from one address).
    int signInsPerMinute = 600;
    int signInBurst = 120;
    // New accounts from one address, the same way.
    int accountsPerHour = 300;
    int accountBurst = 30;
    // Wrong passwords allowed before a wait; each further one doubles the wait, up to `longestWaitMs`.
    int freeFailuresPerAccount = 5;
    int freeFailuresPerAddress = 30;
    int64_t firstWaitMs = 1000;
    int64_t longestWaitMs = 15 * 60 * 1000;
    // Wrong passwords are forgotten after this long without another.
    int64_t forgetFailuresMs = 60 * 60 * 1000;
    // A place taken for a password check and not given back this long after the latest was taken (its
    // server process died mid-check) no longer counts.
    int64_t placeLapseMs = 60 * 1000;
};

// The counting key of a client address: IPv4 as it is, IPv6 by its /64 (one subscriber's block).
std::string addressKey(const std::string& address);

class Database;

class GuessingLimits {
public:
    // Counts kept in this process only.
    explicit GuessingLimits(GuessingRules rules);
    ~GuessingLimits();
    // For the server on `database`: on PostgreSQL the counts are shared through tables there (made when
    // missing), over connections of their own (a limit is checked inside a sign-in's transaction, which
    // holds one of the server's). Null, with the reason in `error`, when the database cannot be used.
    static std::unique_ptr<GuessingLimits> open(GuessingRules rules, const std::string& database, int connections,
                                                std::string* error);

    // Each takes one from the address's allowance; false: refuse the request.
    bool allowSignIn(const std::string& address, int64_t now);
    bool allowNewAccount(const std::string& address, int64_t now);

    // A password for this account from this address is checked only in a place taken beforehand, on the
    // account and on the address together: the checks running plus the wrong passwords counted never pass
    // the free allowance (once a wait is over, one check at a time), so guessers arriving together are
    // refused at once instead of all being checked before the first failure is counted.
    // Returns the milliseconds to wait; 0: the place is taken and must be given back by exactly one of
    // the three calls below (PasswordAttempt does so).
    int64_t takePasswordPlace(const std::string& account, const std::string& address, int64_t now);
    void passwordFailed(const std::string& account, const std::string& address, int64_t now);
    // The account's count starts again; the address keeps its own.
    void passwordAccepted(const std::string& account, const std::string& address, int64_t now);
    // The password could not be checked (the store or the check failed): nothing is counted.
    void passwordNotChecked(const std::string& account, const std::string& address, int64_t now);

    // Drops what no longer limits anyone (run from the server's timer).
    void forgetOld(int64_t now);

    // Refusals so far, for the metrics.
    int64_t refusedSignIns() const { return refusedSignIns_.load(); }
    int64_t refusedAccounts() const { return refusedAccounts_.load(); }
    int64_t refusedPasswords() const { return refusedPasswords_.load(); }
    void countPasswordRefusal() { ++refusedPasswords_; }

private:
    struct Bucket {
        double tokens = 0;
        int64_t last = 0;
    };
    struct Failures {
        int count = 0;
        int64_t last = 0;
        int64_t waitUntil = 0;
        int checking = 0;  // places taken for checks still running
    };
    enum class Outcome { failed, accepted, notChecked };
    bool take(std::unordered_map<std::string, Bucket>& buckets, const std::string& key, int perPeriod,
              int64_t periodMs, int burst, int64_t now);
    // The same against the shared table: `kind` tells the two kinds of bucket apart there.
    bool takeShared(std::unordered_map<std::string, Bucket>& buckets, const char* kind, const std::string& key,
                    int perPeriod, int64_t periodMs, int burst, int64_t now);
    void fail(Failures& failures, int free, int64_t now);
    // 0 when a check may start on these counts, else the wait to tell the client.
    int64_t waitToCheck(const Failures& failures, int free, int64_t now) const;
    // The shared row of `kind` and `key`, made when missing and locked for the rest of the transaction.
    Failures lockedFailures(Sql& sql, const char* kind, const std::string& key, int64_t now) const;
    void settle(Failures& failures, bool isAccount, Outcome outcome, int free, int64_t now);
    void settleShared(const std::string& account, const std::string& address, Outcome outcome, int64_t now);
    void settleLocal(const std::string& account, const std::string& address, Outcome outcome, int64_t now);
    int64_t waitOf(std::unordered_map<std::string, Failures>& table, const std::string& key, int64_t now);
    // What this process learnt of a shared row, for refusing on it alone while its wait lasts.
    void remember(std::unordered_map<std::string, Failures>& table, const std::string& key, const Failures& f,
                  int64_t now);

    GuessingRules rules_;
    std::unique_ptr<Database> shared_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> signIns_, accounts_;
    std::unordered_map<std::string, Failures> accountFailures_, addressFailures_;
    std::atomic<int64_t> refusedSignIns_{0}, refusedAccounts_{0}, refusedPasswords_{0};
};

// One password check's place: taken when made, given back when it goes out of scope unless failed() or
// accepted() said how the check went (a thrown error gives it back uncounted).
class PasswordAttempt {
public:
    PasswordAttempt(GuessingLimits& limits, std::string account, std::string address, int64_t now);
    ~PasswordAttempt();
    PasswordAttempt(const PasswordAttempt&) = delete;
    PasswordAttempt& operator=(const PasswordAttempt&) = delete;
    // Milliseconds to wait before trying again; 0: the password may be checked.
    int64_t wait() const { return wait_; }
    void failed();
    void accepted();

private:
    GuessingLimits& limits_;
    std::string account_, address_;
    int64_t now_;
    int64_t wait_;
    bool open_;
};

}  // namespace wbserver
