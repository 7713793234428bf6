#include "server/metrics.h"

#include <cstdio>
#include <functional>
#include <thread>

namespace wbserver {

void Metrics::record(const std::string& call, int status, double seconds) {
    size_t bucket = 0;
    while (bucket < bounds.size() && seconds > bounds[bucket]) ++bucket;
    Shard& shard = shards_[std::hash<std::thread::id>{}(std::this_thread::get_id()) % kShards];
    std::lock_guard lock(shard.mutex);
    Counts& counts = shard.counts;
    ++counts.requests[{call, status}];
    ++counts.buckets[bucket];
    counts.sum += seconds;
    ++counts.count;
}

std::string Metrics::render(const std::map<std::string, std::pair<const char*, double>>& gauges) const {
    std::string out;
    char line[256];
    Counts all;
    for (const Shard& shard : shards_) {
        std::lock_guard lock(shard.mutex);
        for (const auto& [key, count] : shard.counts.requests) all.requests[key] += count;
        for (size_t i = 0; i < all.buckets.size(); ++i) all.buckets[i] += shard.counts.buckets[i];
        all.sum += shard.counts.sum;
        all.count += shard.counts.count;
    }
    out += "# HELP wumbleton_requests_total Requests answered, by call and HTTP status.\n"
           "# TYPE wumbleton_requests_total counter\n";
    for (const auto& [key, count] : all.requests) {
        std::snprintf(line, sizeof line, "wumbleton_requests_total{call=\"%s\",code=\"%d\"} %lld\n",
                      key.first.c_str(), key.second, static_cast<long long>(count));
        out += line;
    }
    out += "# HELP wumbleton_request_duration_seconds Time from a complete request to its answer.\n"
           "# TYPE wumbleton_request_duration_seconds histogram\n";
    int64_t cumulative = 0;
    for (size_t i = 0; i < bounds.size(); ++i) {
        cumulative += all.buckets[i];
        std::snprintf(line, sizeof line, "wumbleton_request_duration_seconds_bucket{le=\"%g\"} %lld\n", bounds[i],
                      static_cast<long long>(cumulative));
        out += line;
    }
    cumulative += all.buckets[bounds.size()];
    std::snprintf(line, sizeof line,
                  "wumbleton_request_duration_seconds_bucket{le=\"+Inf\"} %lld\n"
                  "wumbleton_request_duration_seconds_sum %.6f\n"
                  "wumbleton_request_duration_seconds_count %lld\n",
                  static_cast<long long>(cumulative), all.sum, static_cast<long long>(all.count));
    out += line;
    for (const auto& [name, value] : gauges) {
        std::snprintf(line, sizeof line, "# TYPE %s %s\n%s %.17g\n", name.c_str(), value.first, name.c_str(),
                      value.second);
        out += line;
    }
    return out;
}

}  // namespace wbserver
