/*
 * Converts each event to JSON, stamps it with the clock and queues it until the batch size is
 * reached or flush() is called. User properties are kept for the object's lifetime and travel
 * along with every batch. A property change alone does not send anything, but it makes the next
 * flush() send even without events.
 */
#include "game/telemetry/analytics_batch.h"

#include "engine/log.h"

namespace wb {

// A batch size of 0 becomes 1, which sends each event at once.
BatchingAnalytics::BatchingAnalytics(Sender send, Clock clock, std::size_t batchSize)
    : send_(std::move(send)), clock_(std::move(clock)), batchSize_(batchSize == 0 ? 1 : batchSize) {}

void BatchingAnalytics::logEvent(std::string_view name, const AnalyticsParameters& parameters) {
    nlohmann::json params = nlohmann::json::object();
    for (const AnalyticsParameter& p : parameters) {
        if (const auto* text = std::get_if<std::string>(&p.value)) {
            params[p.name] = *text;
        } else {
            params[p.name] = std::get<int64_t>(p.value);
        }
    }
    // Making room before the push keeps the queue at 500 events at most.
    if (events_.size() >= kMaxQueued) events_.erase(events_.begin());
    events_.push_back({{"name", std::string(name)}, {"time", clock_ ? clock_() : 0}, {"params", params}});
    if (events_.size() >= batchSize_) flush();
}

void BatchingAnalytics::setUserProperty(std::string_view key, std::string_view value) {
    // Setting an unchanged value again does not cause a send.
    auto it = properties_.find(key);
    if (it != properties_.end() && it->second == value) return;
    properties_[std::string(key)] = std::string(value);
    propertiesChanged_ = true;
}

bool BatchingAnalytics::flush() {
    if (events_.empty() && !propertiesChanged_) return true;
    nlohmann::json batch = {{"events", std::move(events_)}, {"properties", properties_}};
    // The move left events_ without its array, so a fresh one is set before the sender runs.
    events_ = nlohmann::json::array();
    propertiesChanged_ = false;
    if (send_ && send_(batch)) return true;
    logWarning(str("Analytics: a batch of ", batch["events"].size(), " events could not be sent; dropped"));
    return false;
}

}  // namespace wb
