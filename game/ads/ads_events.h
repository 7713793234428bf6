#pragma once
// AdsEvents: the one advertising front of the run, created on the map and kept across scene loads (a later
// copy destroys its own object).
//
// It keeps the interstitial pacing (ads_pacing.h), shows an interstitial on a return to the map when the
// pacing allows and one is ready, puts a new banner up at every load of the level scene, keeps a rewarded
// video loaded, and evaluates the pacing when a level ends or pauses (which resets it while the open level
// is still below the threshold). The provider is set by the wiring code; without one nothing is shown and
// every readiness query answers no.
#include <memory>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/ref.h"
#include "game/ads/ad_network.h"
#include "game/ads/ads_pacing.h"
#include "game/shared/game_state.h"

namespace wb {

class AdsEvents : public Component {
public:
    static inline Ref<AdsEvents> Instance;

    AdsEvents() = default;
    AdsEvents(const AdsEvents& other) : Component(other) {}

    void setNetwork(AdNetwork* network) { network_ = network; }
    AdNetwork* network() const { return network_; }

    bool canShowInterstitialAd();
    void ResetInterstitialFlags();
    bool IsInterstitalLoaded() const;
    bool ShowInterstitialAd();
    bool IsrewardBasedVideoLoaded() const;
    bool ShowVideo();
    void ShowBanner();
    // The retry button: tries an interstitial (no pacing) when the remote switch allows.
    void OnRetry();

    void CheckAdsEvents(GameState state);
    void OnSceneLoaded(const std::string& scene);

    const AdsPacing& pacing() const { return *pacing_; }
    bool gameQuit = false;

    void awake() override;
    void update() override;
    void onDestroy() override;
    void onApplicationQuit() override;

private:
    int64_t openLevel() const;
    double gameClock() const;
    void loadVideoIfNeeded();

    AdNetwork* network_ = nullptr;
    std::unique_ptr<AdsPacing> pacing_;
    bool resetFlags_ = false;
    Subscription status_, scene_;
};

}  // namespace wb
