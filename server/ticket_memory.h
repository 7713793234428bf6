// The session tickets a server process has seen lately, by digest: a ticket never changes until it
// expires, so a kept one is good until its expiry without asking the store again. A sign-in's new ticket
// is kept as soon as its commit is over, so the calls that follow it never look it up. Split in shards,
// each with its own lock, so that workers checking tickets at once seldom wait on each other; a shard
// that grows too big is emptied (its tickets are simply looked up again).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace wbserver {

class TicketMemory {
public:
    // The player of a kept ticket that has not expired at `now` (milliseconds).
    std::optional<std::string> find(const std::string& digest, int64_t now) {
        Shard& shard = shardOf(digest);
        std::lock_guard lock(shard.mutex);
        auto it = shard.tickets.find(digest);
        if (it == shard.tickets.end()) return std::nullopt;
        if (it->second.second > now) return it->second.first;
        shard.tickets.erase(it);
        return std::nullopt;
    }

    void remember(const std::string& digest, const std::string& playerId, int64_t expires) {
        Shard& shard = shardOf(digest);
        std::lock_guard lock(shard.mutex);
        if (shard.tickets.size() >= kMostPerShard) shard.tickets.clear();
        shard.tickets.insert_or_assign(digest, std::make_pair(playerId, expires));
    }

private:
    static constexpr size_t kShards = 16;
    static constexpr size_t kMostPerShard = 50000 / kShards;
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, std::pair<std::string, int64_t>> tickets;
    };
    Shard& shardOf(const std::string& digest) { return shards_[std::hash<std::string>{}(digest) % kShards]; }
    std::array<Shard, kShards> shards_;
};

}  // namespace wbserver
