#include "server/guessing_limits.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

#include "server/database.h"

namespace wbserver {

std::string addressKey(const std::string& address) {
    in6_addr six{};
    if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &six) != 1) return address;
    if (IN6_IS_ADDR_V4MAPPED(&six)) {
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &six.s6_addr[12], text, sizeof text)) return text;
        return address;
    }
    std::fill(six.s6_addr + 8, six.s6_addr + 16, 0);
    char text[INET6_ADDRSTRLEN];
    if (!inet_ntop(AF_INET6, &six, text, sizeof text)) return address;
    return std::string(text) + "/64";
}

GuessingLimits::GuessingLimits(GuessingRules rules) : rules_(rules) {}

GuessingLimits::~GuessingLimits() = default;

std::unique_ptr<GuessingLimits> GuessingLimits::open(GuessingRules rules, const std::string& database,
                                                     int connections, std::string* error) {
    auto limits = std::make_unique<GuessingLimits>(rules);
    if (!database.starts_with("postgres")) return limits;
    limits->shared_ = openPostgres(database, std::clamp(connections / 4, 2, 8), error);
    if (!limits->shared_) return nullptr;
    try {
        limits->shared_->transaction([](Sql& sql) {
            sql.query("SELECT pg_advisory_xact_lock(7142026)");  // processes starting at once make them once
            sql.execute(
                "CREATE TABLE IF NOT EXISTS guessing_buckets (kind TEXT NOT NULL, key TEXT NOT NULL, "
                "tokens DOUBLE PRECISION NOT NULL, last BIGINT NOT NULL, PRIMARY KEY (kind, key))");
            sql.execute(
                "CREATE TABLE IF NOT EXISTS guessing_failures (kind TEXT NOT NULL, key TEXT NOT NULL, "
                "count INTEGER NOT NULL, last BIGINT NOT NULL, wait_until BIGINT NOT NULL, PRIMARY KEY (kind, key))");
            // Places taken for checks running, and when the latest was taken.
            sql.execute("ALTER TABLE guessing_failures ADD COLUMN IF NOT EXISTS checking INTEGER NOT NULL DEFAULT 0");
            sql.execute("ALTER TABLE guessing_failures ADD COLUMN IF NOT EXISTS taken_at BIGINT NOT NULL DEFAULT 0");
        });
    } catch (const DatabaseError& e) {
        if (error) *error = std::string("cannot make the guessing limits' tables: ") + e.what();
        return nullptr;
    }
    return limits;
}

namespace {

// The shortest text that reads back as the same number, with a point whatever the process's locale.
std::string exactly(double value) {
    char text[40];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

}  // namespace

bool GuessingLimits::takeShared(std::unordered_map<std::string, Bucket>& buckets, const char* kind,
                                const std::string& key, int perPeriod, int64_t periodMs, int burst, int64_t now) {
    if (perPeriod <= 0) return true;
    const double full = std::max(1, burst);
    const double rate = double(perPeriod) / double(periodMs);
    {
        // What this process last learnt, refilled since: other processes only take more, so too few here
        // is too few there.
        std::lock_guard lock(mutex_);
        auto it = buckets.find(key);
        if (it != buckets.end() &&
            std::min(full, it->second.tokens + double(std::max<int64_t>(0, now - it->second.last)) * rate) < 1)
            return false;
    }
    Bucket learnt;
    bool taken = false;
    shared_->transaction([&](Sql& sql) {
        // Refilled for the time since the last take, then one taken when one is there; in one statement,
        // so two processes taking at once each see the other's take.
        const std::string refilled = "LEAST($3::float8, b.tokens + GREATEST(0, $4::bigint - b.last) * $5::float8)";
        auto rows = sql.query(
            "INSERT INTO guessing_buckets AS b (kind, key, tokens, last) VALUES ($1, $2, $3::float8 - 1, $4::bigint) "
            "ON CONFLICT (kind, key) DO UPDATE SET tokens = " + refilled + " - 1, last = GREATEST(b.last, $4::bigint) "
            "WHERE " + refilled + " >= 1 RETURNING tokens, last",
            {kind, key, exactly(full), now, exactly(rate)});
        taken = !rows.empty();
        if (!taken) rows = sql.query("SELECT tokens, last FROM guessing_buckets WHERE kind = $1 AND key = $2", {kind, key});
        if (rows.empty()) return;
        const std::string& tokens = rows[0].text(0);
        std::from_chars(tokens.data(), tokens.data() + tokens.size(), learnt.tokens);
        learnt.last = rows[0].integer(1);
    });
    std::lock_guard lock(mutex_);
    buckets[key] = learnt;
    return taken;
}

bool GuessingLimits::take(std::unordered_map<std::string, Bucket>& buckets, const std::string& key, int perPeriod,
                          int64_t periodMs, int burst, int64_t now) {
    if (perPeriod <= 0) return true;
    std::lock_guard lock(mutex_);
    auto [it, fresh] = buckets.try_emplace(key);
    Bucket& bucket = it->second;
    if (fresh) {
        bucket.tokens = std::max(1, burst);
    } else if (now > bucket.last) {
        bucket.tokens = std::min<double>(std::max(1, burst),
                                         bucket.tokens + double(now - bucket.last) * perPeriod / double(periodMs));
    }
    bucket.last = std::max(bucket.last, now);
    if (bucket.tokens < 1) return false;
    bucket.tokens -= 1;
    return true;
}

bool GuessingLimits::allowSignIn(const std::string& address, int64_t now) {
    bool ok = shared_ ? takeShared(signIns_, "sign-in", addressKey(address), rules_.signInsPerMinute, 60'000,
                                   rules_.signInBurst, now)
                      : take(signIns_, addressKey(address), rules_.signInsPerMinute, 60'000, rules_.signInBurst, now);
    if (!ok) ++refusedSignIns_;
    return ok;
}

bool GuessingLimits::allowNewAccount(const std::string& address, int64_t now) {
    bool ok = shared_ ? takeShared(accounts_, "new-account", addressKey(address), rules_.accountsPerHour, 3'600'000,
                                   rules_.accountBurst, now)
                      : take(accounts_, addressKey(address), rules_.accountsPerHour, 3'600'000, rules_.accountBurst, now);
    if (!ok) ++refusedAccounts_;
    return ok;
}

int64_t GuessingLimits::waitOf(std::unordered_map<std::string, Failures>& table, const std::string& key,
                               int64_t now) {
    auto it = table.find(key);
    if (it == table.end()) return 0;
    return std::max<int64_t>(0, it->second.waitUntil - now);
}

void GuessingLimits::fail(Failures& failures, int free, int64_t now) {
    if (failures.count > 0 && now - failures.last > rules_.forgetFailuresMs) failures.count = 0;
    ++failures.count;
    failures.last = now;
    if (failures.count < free) return;
    int doublings = std::min(failures.count - free, 30);
    int64_t wait = std::min(rules_.longestWaitMs, rules_.firstWaitMs << doublings);
    failures.waitUntil = now + wait;
}

int64_t GuessingLimits::waitToCheck(const Failures& failures, int free, int64_t now) const {
    if (failures.waitUntil > now) return failures.waitUntil - now;
    const int counted = failures.count > 0 && now - failures.last > rules_.forgetFailuresMs ? 0 : failures.count;
    const int places = counted < free ? free - counted : 1;
    if (failures.checking < places) return 0;
    // Were the checks running all wrong, this is the wait they would start.
    const int doublings = std::clamp(counted + failures.checking - free, 0, 30);
    return std::max<int64_t>(1, std::min(rules_.longestWaitMs, rules_.firstWaitMs << doublings));
}

void GuessingLimits::settle(Failures& failures, bool isAccount, Outcome outcome, int free, int64_t now) {
    failures.checking = std::max(0, failures.checking - 1);
    if (outcome == Outcome::failed) fail(failures, free, now);
    if (outcome == Outcome::accepted && isAccount) failures.count = 0, failures.waitUntil = 0;
}

namespace {

bool empty(int count, int checking, int64_t waitUntil, int64_t now) {
    return count == 0 && checking == 0 && waitUntil <= now;
}

}  // namespace

void GuessingLimits::remember(std::unordered_map<std::string, Failures>& table, const std::string& key,
                              const Failures& f, int64_t now) {
    if (empty(f.count, f.checking, f.waitUntil, now)) {
        table.erase(key);
    } else {
        table[key] = f;
    }
}

GuessingLimits::Failures GuessingLimits::lockedFailures(Sql& sql, const char* kind, const std::string& key,
                                                        int64_t now) const {
    // Made when missing and locked until the transaction ends; places taken longer ago than a check can
    // last belonged to a process that died while checking and no longer count.
    auto rows = sql.query(
        "INSERT INTO guessing_failures AS f (kind, key, count, last, wait_until, checking, taken_at) "
        "VALUES ($1, $2, 0, $3, 0, 0, 0) ON CONFLICT (kind, key) DO UPDATE SET count = f.count "
        "RETURNING count, last, wait_until, checking, taken_at",
        {kind, key, now});
    Failures f{static_cast<int>(rows.at(0).integer(0)), rows[0].integer(1), rows[0].integer(2),
               static_cast<int>(rows[0].integer(3))};
    if (now - rows[0].integer(4) > rules_.placeLapseMs) f.checking = 0;
    return f;
}

int64_t GuessingLimits::takePasswordPlace(const std::string& account, const std::string& address, int64_t now) {
    const std::string where = addressKey(address);
    const int freeAccount = std::max(1, rules_.freeFailuresPerAccount);
    const int freeAddress = std::max(1, rules_.freeFailuresPerAddress);
    int64_t wait = 0;
    {
        std::lock_guard lock(mutex_);
        if (!shared_) {
            Failures& mine = accountFailures_[account];
            Failures& theirs = addressFailures_[where];
            wait = std::max(waitToCheck(mine, freeAccount, now), waitToCheck(theirs, freeAddress, now));
            if (wait == 0) {
                ++mine.checking;
                ++theirs.checking;
            } else {
                ++refusedPasswords_;
                if (empty(mine.count, mine.checking, mine.waitUntil, now)) accountFailures_.erase(account);
                if (empty(theirs.count, theirs.checking, theirs.waitUntil, now)) addressFailures_.erase(where);
            }
            return wait;
        }
        // What this process last learnt: a wait still running is one the database would give too.
        wait = std::max(waitOf(accountFailures_, account, now), waitOf(addressFailures_, where, now));
        if (wait > 0) {
            ++refusedPasswords_;
            return wait;
        }
    }
    Failures learnt[2];
    shared_->transaction([&](Sql& sql) {
        // Both rows made when missing and locked until the commit, the account's first in every process
        // (two never wait on each other): the counts and the places taken are read and taken together.
        const std::string* keys[2] = {&account, &where};
        const char* kinds[2] = {"account", "address"};
        int64_t waits[2];
        for (int i = 0; i < 2; ++i) {
            Failures& f = learnt[i];
            f = lockedFailures(sql, kinds[i], *keys[i], now);
            waits[i] = waitToCheck(f, i == 0 ? freeAccount : freeAddress, now);
        }
        wait = std::max(waits[0], waits[1]);
        for (int i = 0; i < 2; ++i) {
            Failures& f = learnt[i];
            if (wait == 0) {
                ++f.checking;
                sql.execute(
                    "UPDATE guessing_failures SET checking = $3, taken_at = GREATEST(taken_at, $4) "
                    "WHERE kind = $1 AND key = $2",
                    {kinds[i], *keys[i], int64_t{f.checking}, now});
            } else if (empty(f.count, f.checking, f.waitUntil, now)) {
                sql.execute("DELETE FROM guessing_failures WHERE kind = $1 AND key = $2", {kinds[i], *keys[i]});
            }
        }
    });
    std::lock_guard lock(mutex_);
    remember(accountFailures_, account, learnt[0], now);
    remember(addressFailures_, where, learnt[1], now);
    if (wait > 0) ++refusedPasswords_;
    return wait;
}

void GuessingLimits::settleLocal(const std::string& account, const std::string& address, Outcome outcome,
                                 int64_t now) {
    const std::string where = addressKey(address);
    std::lock_guard lock(mutex_);
    auto mine = accountFailures_.find(account);
    if (mine != accountFailures_.end()) {
        settle(mine->second, true, outcome, std::max(1, rules_.freeFailuresPerAccount), now);
        if (empty(mine->second.count, mine->second.checking, mine->second.waitUntil, now)) accountFailures_.erase(mine);
    }
    auto theirs = addressFailures_.find(where);
    if (theirs != addressFailures_.end()) {
        settle(theirs->second, false, outcome, std::max(1, rules_.freeFailuresPerAddress), now);
        if (empty(theirs->second.count, theirs->second.checking, theirs->second.waitUntil, now))
            addressFailures_.erase(theirs);
    }
}

void GuessingLimits::settleShared(const std::string& account, const std::string& address, Outcome outcome,
                                  int64_t now) {
    const std::string where = addressKey(address);
    Failures learnt[2];
    shared_->transaction([&](Sql& sql) {
        // Both rows in one transaction, the account's first: the place is given back on both or neither.
        const std::string* keys[2] = {&account, &where};
        const char* kinds[2] = {"account", "address"};
        for (int i = 0; i < 2; ++i) {
            Failures& f = learnt[i];
            f = lockedFailures(sql, kinds[i], *keys[i], now);
            settle(f, i == 0, outcome,
                   std::max(1, i == 0 ? rules_.freeFailuresPerAccount : rules_.freeFailuresPerAddress), now);
            if (empty(f.count, f.checking, f.waitUntil, now)) {
                sql.execute("DELETE FROM guessing_failures WHERE kind = $1 AND key = $2", {kinds[i], *keys[i]});
            } else {
                sql.execute(
                    "UPDATE guessing_failures SET count = $3, last = $4, wait_until = $5, checking = $6 "
                    "WHERE kind = $1 AND key = $2",
                    {kinds[i], *keys[i], int64_t{f.count}, f.last, f.waitUntil, int64_t{f.checking}});
            }
        }
    });
    std::lock_guard lock(mutex_);
    remember(accountFailures_, account, learnt[0], now);
    remember(addressFailures_, where, learnt[1], now);
}

void GuessingLimits::passwordFailed(const std::string& account, const std::string& address, int64_t now) {
    shared_ ? settleShared(account, address, Outcome::failed, now) : settleLocal(account, address, Outcome::failed, now);
}

void GuessingLimits::passwordAccepted(const std::string& account, const std::string& address, int64_t now) {
    shared_ ? settleShared(account, address, Outcome::accepted, now)
            : settleLocal(account, address, Outcome::accepted, now);
}

void GuessingLimits::passwordNotChecked(const std::string& account, const std::string& address, int64_t now) {
    shared_ ? settleShared(account, address, Outcome::notChecked, now)
            : settleLocal(account, address, Outcome::notChecked, now);
}

PasswordAttempt::PasswordAttempt(GuessingLimits& limits, std::string account, std::string address, int64_t now)
    : limits_(limits), account_(std::move(account)), address_(std::move(address)), now_(now) {
    wait_ = limits_.takePasswordPlace(account_, address_, now_);
    open_ = wait_ == 0;
}

PasswordAttempt::~PasswordAttempt() {
    if (!open_) return;
    try {
        limits_.passwordNotChecked(account_, address_, now_);
    } catch (const DatabaseError&) {
        // The place lapses by itself.
    }
}

void PasswordAttempt::failed() {
    limits_.passwordFailed(account_, address_, now_);
    open_ = false;
}

void PasswordAttempt::accepted() {
    limits_.passwordAccepted(account_, address_, now_);
    open_ = false;
}

void GuessingLimits::forgetOld(int64_t now) {
    std::unique_lock lock(mutex_);
    auto prune = [&](auto& table, auto&& stale) {
        for (auto it = table.begin(); it != table.end();) it = stale(it->second) ? table.erase(it) : std::next(it);
    };
    // A bucket idle long enough to be full again limits no one.
    prune(signIns_, [&](const Bucket& b) { return now - b.last > 60'000LL * std::max(1, rules_.signInBurst) / std::max(1, rules_.signInsPerMinute); });
    prune(accounts_, [&](const Bucket& b) {
        return now - b.last > 3'600'000LL * std::max(1, rules_.accountBurst) / std::max(1, rules_.accountsPerHour);
    });
    auto oldFailure = [&](const Failures& f) {
        return now - f.last > rules_.forgetFailuresMs && now >= f.waitUntil && (shared_ || f.checking == 0);
    };
    prune(accountFailures_, oldFailure);
    prune(addressFailures_, oldFailure);
    if (!shared_) return;
    lock.unlock();
    try {
        shared_->transaction([&](Sql& sql) {
            sql.execute("DELETE FROM guessing_failures WHERE last < $1 AND wait_until <= $2 "
                        "AND (checking = 0 OR taken_at < $3)",
                        {now - rules_.forgetFailuresMs, now, now - rules_.placeLapseMs});
            sql.execute("DELETE FROM guessing_buckets WHERE kind = 'sign-in' AND last < $1",
                        {now - 60'000LL * std::max(1, rules_.signInBurst) / std::max(1, rules_.signInsPerMinute)});
            sql.execute("DELETE FROM guessing_buckets WHERE kind = 'new-account' AND last < $1",
                        {now - 3'600'000LL * std::max(1, rules_.accountBurst) / std::max(1, rules_.accountsPerHour)});
        });
    } catch (const DatabaseError&) {
        // Tried again at the next sweep.
    }
}

}  // namespace wbserver
