#include "server/guessing_limits.h"

#include <arpa/inet.h>

#include <algorithm>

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
    bool ok = take(signIns_, addressKey(address), rules_.signInsPerMinute, 60'000, rules_.signInBurst, now);
    if (!ok) ++refusedSignIns_;
    return ok;
}

bool GuessingLimits::allowNewAccount(const std::string& address, int64_t now) {
    bool ok = take(accounts_, addressKey(address), rules_.accountsPerHour, 3'600'000, rules_.accountBurst, now);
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
    std::lock_guard lock(mutex_);
    int64_t wait = std::max(waitOf(accountFailures_, account, now), waitOf(addressFailures_, addressKey(address), now));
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
    std::lock_guard lock(mutex_);
    fail(accountFailures_[account], std::max(1, rules_.freeFailuresPerAccount), now);
    fail(addressFailures_[addressKey(address)], std::max(1, rules_.freeFailuresPerAddress), now);
}

void GuessingLimits::passwordAccepted(const std::string& account) {
    // The address keeps its count: one right password of the guesser's own must not clear the guessing.
    std::lock_guard lock(mutex_);
    accountFailures_.erase(account);
}

void GuessingLimits::forgetOld(int64_t now) {
    std::lock_guard lock(mutex_);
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
}

}  // namespace wbserver
