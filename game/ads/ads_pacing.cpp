#include "game/ads/ads_pacing.h"

#include "engine/log.h"
#include "game/shared/remote_settings.h"

namespace wb {

void AdsPacing::reset(double gameClock) {
    previousInterstitialShownTime_ = gameClock;
    interstitialHitCounter_ = 0;
    logDebug(str("AdsEvents:: ResetInterstitialFlags ", previousInterstitialShownTime_, " ",
                 interstitialHitCounter_));
}

bool AdsPacing::canShowInterstitial(int64_t openLevel, double gameClock) {
    const int64_t threshold = remote_->GetInterstitialAfterNumOfLevels();
    // With a threshold of 10, open level 10 still resets both counts and is refused; 11 is the
    // first to reach the limits below.
    if (threshold >= openLevel) {
        reset(gameClock);
        return false;
    }
    const int64_t waitTime = remote_->GetInterstitialWaitTime();
    const int64_t levelInterval = remote_->GetInterstitialLevelInterval();
    logDebug(str("AdsEvents:: open level ", openLevel, ", after levels ", threshold, ", wait ", waitTime,
                 ", interval ", levelInterval, ", clock ", gameClock, ", last reset ",
                 previousInterstitialShownTime_, ", level starts ", interstitialHitCounter_));
    // Whole seconds, truncated toward zero: 179.9 s is 179.
    const auto elapsed = static_cast<int64_t>(gameClock - previousInterstitialShownTime_);
    // Either limit is enough: with a wait of 180 and an interval of 3, 60 seconds and 3 starts
    // pass.
    if (elapsed >= waitTime) return true;
    return interstitialHitCounter_ >= levelInterval;
}

}  // namespace wb
