#pragma once
// BatchingAnalytics: an analytics service that collects events and hands them on in batches.
//
// Events wait in memory until `batchSize` have gathered or flush() is called (the game flushes on every
// scene load and when it quits); a batch is one JSON document {"events": [{"name", "time", "params"}],
// "properties": {...}} given to `send`. A batch that cannot be sent is dropped with one log line: analytics
// never holds up the game, and nothing is kept for later. A full queue (the sender has been failing, or
// none is set) drops its oldest events.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "game/telemetry/analytics.h"

namespace wb {

class BatchingAnalytics : public AnalyticsService {
public:
    // Hands one batch on; returns false when it could not be sent. May queue the work elsewhere (the online
    // layer sends on its worker thread) and answer true at once.
    using Sender = std::function<bool(const nlohmann::json& batch)>;
    using Clock = std::function<int64_t()>;  // seconds since the epoch

    BatchingAnalytics(Sender send, Clock clock, std::size_t batchSize = 20);

    void logEvent(std::string_view name, const AnalyticsParameters& parameters) override;
    void setUserProperty(std::string_view key, std::string_view value) override;

    // Sends what has gathered (nothing when empty). Returns false when a batch was dropped.
    bool flush();

    std::size_t pending() const { return events_.size(); }
    static constexpr std::size_t kMaxQueued = 500;

private:
    Sender send_;
    Clock clock_;
    std::size_t batchSize_;
    nlohmann::json events_ = nlohmann::json::array();
    std::map<std::string, std::string, std::less<>> properties_;
    bool propertiesChanged_ = false;
};

}  // namespace wb
