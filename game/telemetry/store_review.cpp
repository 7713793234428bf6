/*
 * Works out from four stored keys and a clock whether a rating request is due. canRequestNow()
 * only gives the answer, so the caller reports a shown dialog through recordRequest(), which moves
 * the count and the time that later checks read. Each change is saved at once.
 */
#include "game/telemetry/store_review.h"

#include <limits>
#include <string>

#include "engine/settings_store.h"

namespace wb {

namespace {
constexpr const char* kFirstUse = "ReviewFirstUse";
constexpr const char* kLastAsked = "ReviewLastAsked";
constexpr const char* kRequests = "ReviewRequests";
constexpr const char* kDisabled = "ReviewDisabled";

// Times are kept as decimal strings: an int key would end in 2038.
int64_t readSeconds(const SettingsStore& store, const char* key) {
    const std::string text = store.getString(key, "0");
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        // The whole text has to be a number: "12x" stops after two characters and gives 0.
        return used == text.size() ? value : 0;
    } catch (...) {
        return 0;  // a damaged value counts as never
    }
}
}  // namespace

StoreReview::StoreReview(SettingsStore& store, StoreReviewConfig config, RealClock clock)
    : store_(&store), config_(config), clock_(std::move(clock)) {}

int64_t StoreReview::now() const {
    return clock_ ? clock_() : systemClockSeconds();
}

bool StoreReview::disabled() const {
    return store_->getInt(kDisabled, 0) != 0;
}

bool StoreReview::canRequestNow() {
    if (disabled()) return false;
    const int64_t t = now();
    int64_t firstUse = readSeconds(*store_, kFirstUse);
    if (firstUse <= 0 || firstUse > t) {
        // First check, or a clock set back before it: the delay starts now.
        store_->setString(kFirstUse, std::to_string(t));
        store_->save();
        firstUse = t;
    }
    if (t - firstUse < config_.firstUseDelaySeconds) return false;
    if (store_->getInt(kRequests, 0) >= config_.maxRequests) return false;
    const int64_t last = readSeconds(*store_, kLastAsked);
    // A last request later than now means the clock was set back, so it does not block. With the
    // default interval of 345600 seconds, exactly four days is enough.
    return last <= 0 || last > t || t - last >= config_.minIntervalSeconds;
}

void StoreReview::recordRequest() {
    const int requests = store_->getInt(kRequests, 0);
    // The count stays at the largest int, since adding one there would overflow.
    store_->setInt(kRequests, requests < std::numeric_limits<int>::max() ? requests + 1 : requests);
    store_->setString(kLastAsked, std::to_string(now()));
    store_->save();
}

void StoreReview::disable() {
    store_->setInt(kDisabled, 1);
    store_->save();
}

}  // namespace wb
