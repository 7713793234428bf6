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

void GuessingLimits::failShared(std::unordered_map<std::string, Failures>& table, const std::string& kind,
                                const std::string& key, int free, int64_t now) {
    Failures learnt;
    shared_->transaction([&](Sql& sql) {
        // The row, made when missing and locked until the commit, so that two processes counting a
        // failure at once count both.
        auto rows = sql.query(
            "INSERT INTO guessing_failures AS f (kind, key, count, last, wait_until) VALUES ($1, $2, 0, $3, 0) "
            "ON CONFLICT (kind, key) DO UPDATE SET count = f.count RETURNING count, last, wait_until",
            {kind, key, now});
        learnt = {static_cast<int>(rows.at(0).integer(0)), rows[0].integer(1), rows[0].integer(2)};
        fail(learnt, free, now);
        sql.execute("UPDATE guessing_failures SET count = $3, last = $4, wait_until = $5 WHERE kind = $1 AND key = $2",
                    {kind, key, int64_t{learnt.count}, learnt.last, learnt.waitUntil});
    });
    std::lock_guard lock(mutex_);
    table[key] = learnt;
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

int64_t GuessingLimits::passwordWait(const std::string& account, const std::string& address, int64_t now) {
    const std::string where = addressKey(address);
    {
        std::lock_guard lock(mutex_);
        int64_t wait = std::max(waitOf(accountFailures_, account, now), waitOf(addressFailures_, where, now));
        if (wait > 0 || !shared_) {
            if (wait > 0) ++refusedPasswords_;
            return wait;
        }
    }
    // Not waiting by what this process knows: another may have counted failures since.
    std::vector<SqlRow> rows;
    shared_->read([&](Sql& sql) {
        rows = sql.query(
            "SELECT kind, count, last, wait_until FROM guessing_failures WHERE (kind = 'account' AND key = $1) "
            "OR (kind = 'address' AND key = $2)",
            {account, where});
    });
    std::lock_guard lock(mutex_);
    for (const auto& row : rows) {
        (row.text(0) == "account" ? accountFailures_[account] : addressFailures_[where]) =
            Failures{static_cast<int>(row.integer(1)), row.integer(2), row.integer(3)};
    }
    int64_t wait = std::max(waitOf(accountFailures_, account, now), waitOf(addressFailures_, where, now));
    if (wait > 0) ++refusedPasswords_;
    return wait;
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

void GuessingLimits::passwordFailed(const std::string& account, const std::string& address, int64_t now) {
    if (shared_) {
        // The account's row first, then the address's, in every process: two never wait on each other.
        failShared(accountFailures_, "account", account, std::max(1, rules_.freeFailuresPerAccount), now);
        failShared(addressFailures_, "address", addressKey(address), std::max(1, rules_.freeFailuresPerAddress), now);
        return;
    }
    std::lock_guard lock(mutex_);
    fail(accountFailures_[account], std::max(1, rules_.freeFailuresPerAccount), now);
    fail(addressFailures_[addressKey(address)], std::max(1, rules_.freeFailuresPerAddress), now);
}

void GuessingLimits::passwordAccepted(const std::string& account) {
    // The address keeps its count: one right password of the guesser's own must not clear the guessing.
    {
        std::lock_guard lock(mutex_);
        accountFailures_.erase(account);
    }
    if (shared_) {
        shared_->transaction([&](Sql& sql) {
            sql.execute("DELETE FROM guessing_failures WHERE kind = 'account' AND key = $1", {account});
        });
    }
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
    auto oldFailure = [&](const Failures& f) { return now - f.last > rules_.forgetFailuresMs && now >= f.waitUntil; };
    prune(accountFailures_, oldFailure);
    prune(addressFailures_, oldFailure);
    if (!shared_) return;
    lock.unlock();
    try {
        shared_->transaction([&](Sql& sql) {
            sql.execute("DELETE FROM guessing_failures WHERE last < $1 AND wait_until <= $2",
                        {now - rules_.forgetFailuresMs, now});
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
