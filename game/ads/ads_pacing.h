#pragma once
// AdsPacing: when an interstitial may appear.
//
// New players see none until their open level has passed a threshold; after that one is let through once
// enough game-clock seconds or enough level starts have passed since the pacing was last reset. Showing an
// interstitial does not reset the pacing: once either limit is reached every later check answers yes until
// the open level is at or below the threshold again (which resets it) or the game starts anew.
//
// The three numbers are read from the remote settings on every check, so a value activated on the way to
// the map applies at once. All comparisons are signed 64-bit. Plain data, main thread only: the ad front
// (AdsEvents) owns one and feeds it the game clock and the stored open level.
#include <cstdint>

namespace wb {

class RemoteSettings;

class AdsPacing {
public:
    explicit AdsPacing(const RemoteSettings& remote) : remote_(&remote) {}

    // ResetInterstitialFlags: the wait time counts from `gameClock`, the level starts from 0.
    void reset(double gameClock);

    // canShowInterstitialAd: the pacing rule. Resets the pacing (and answers no) while the open level is
    // at or below the remote threshold.
    bool canShowInterstitial(int64_t openLevel, double gameClock);

    // A load of the level scene counts one level start.
    void countLevelStart() { ++interstitialHitCounter_; }

    double previousInterstitialShownTime() const { return previousInterstitialShownTime_; }
    int64_t interstitialHitCounter() const { return interstitialHitCounter_; }

private:
    const RemoteSettings* remote_;
    double previousInterstitialShownTime_ = 0.0;  // game clock of the last reset, seconds
    int64_t interstitialHitCounter_ = 0;          // level starts since the last reset
};

}  // namespace wb
