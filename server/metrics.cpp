#include "server/metrics.h"

#include <cstdio>

namespace wbserver {

void Metrics::record(const std::string& call, int status, double seconds) {
    std::lock_guard lock(mutex_);
    ++requests_[{call, status}];
    size_t bucket = 0;
    while (bucket < bounds.size() && seconds > bounds[bucket]) ++bucket;
    ++buckets_[bucket];
    sum_ += seconds;
    ++count_;
}

std::string Metrics::render(const std::map<std::string, std::pair<const char*, double>>& gauges) const {
    std::string out;
    char line[256];
    std::lock_guard lock(mutex_);
    out += "# HELP wumbleton_requests_total Requests answered, by call and HTTP status.\n"
           "# TYPE wumbleton_requests_total counter\n";
    for (const auto& [key, count] : requests_) {
        std::snprintf(line, sizeof line, "wumbleton_requests_total{call=\"%s\",code=\"%d\"} %lld\n",
                      key.first.c_str(), key.second, static_cast<long long>(count));
        out += line;
    }
    out += "# HELP wumbleton_request_duration_seconds Time from a complete request to its answer.\n"
           "# TYPE wumbleton_request_duration_seconds histogram\n";
    int64_t cumulative = 0;
    for (size_t i = 0; i < bounds.size(); ++i) {
        cumulative += buckets_[i];
        std::snprintf(line, sizeof line, "wumbleton_request_duration_seconds_bucket{le=\"%g\"} %lld\n", bounds[i],
                      static_cast<long long>(cumulative));
        out += line;
    }
    cumulative += buckets_[bounds.size()];
    std::snprintf(line, sizeof line,
                  "wumbleton_request_duration_seconds_bucket{le=\"+Inf\"} %lld\n"
                  "wumbleton_request_duration_seconds_sum %.6f\n"
                  "wumbleton_request_duration_seconds_count %lld\n",
                  static_cast<long long>(cumulative), sum_, static_cast<long long>(count_));
    out += line;
    for (const auto& [name, value] : gauges) {
        std::snprintf(line, sizeof line, "# TYPE %s %s\n%s %.17g\n", name.c_str(), value.first, name.c_str(),
                      value.second);
        out += line;
    }
    return out;
}

}  // namespace wbserver
