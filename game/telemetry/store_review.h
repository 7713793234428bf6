#pragma once
// StoreReview: whether the player may be asked for a store rating now, with its own lasting state.
//
// The question waits a first-use delay after the first start, keeps a minimum interval between two
// requests, stops after a maximum number of requests, and never comes back once disabled (the player
// refused or rated). The state lives in the player's settings store, so a restart changes nothing:
//   "ReviewFirstUse"  seconds since the epoch of the first check (set on the first check)
//   "ReviewLastAsked" seconds since the epoch of the last request, 0 before the first
//   "ReviewRequests"  requests shown so far
//   "ReviewDisabled"  1 after refuse or rate
// Main thread only.
#include <cstdint>

#include "game/progress/exit_time.h"

namespace wb {

class SettingsStore;

struct StoreReviewConfig {
    int64_t firstUseDelaySeconds = 3 * 24 * 3600;  // three days of owning the game
    int64_t minIntervalSeconds = 4 * 24 * 3600;    // between two requests
    int maxRequests = 3;
};

class StoreReview {
public:
    StoreReview(SettingsStore& store, StoreReviewConfig config = {}, RealClock clock = {});

    // A rating may be requested now. The first call ever starts the first-use delay.
    bool canRequestNow();
    // The dialog was shown: counts one request at the current time.
    void recordRequest();
    // No request ever again.
    void disable();
    bool disabled() const;

    const StoreReviewConfig& config() const { return config_; }

private:
    int64_t now() const;

    SettingsStore* store_;
    StoreReviewConfig config_;
    RealClock clock_;
};

}  // namespace wb
