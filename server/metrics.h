// The server's counts in the Prometheus text format: requests by call and status, their latency, and what
// the transport, the store and the guessing limits report at the moment of the scrape.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace wbserver {

class Metrics {
public:
    // `call` is a known call's name or a route's name, never raw client text.
    void record(const std::string& call, int status, double seconds);
    // The counters and the histogram; `gauges` are appended as "name value" lines with their types.
    std::string render(const std::map<std::string, std::pair<const char*, double>>& gauges) const;

private:
    static constexpr std::array<double, 12> bounds = {0.001, 0.002, 0.005, 0.01, 0.025, 0.05,
                                                      0.1,   0.25,  0.5,   1.0,  2.5,   10.0};
    // Counted in shards, one picked by the recording thread, each with its own lock: workers answering at
    // once seldom wait on each other (nor on one that lost its processor while holding the lock); a
    // scrape adds the shards up.
    struct Counts {
        std::map<std::pair<std::string, int>, int64_t> requests;
        std::array<int64_t, bounds.size() + 1> buckets{};
        double sum = 0;
        int64_t count = 0;
    };
    struct Shard {
        mutable std::mutex mutex;
        Counts counts;
    };
    static constexpr size_t kShards = 16;
    std::array<Shard, kShards> shards_;
};

}  // namespace wbserver
