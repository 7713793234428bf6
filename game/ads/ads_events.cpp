#include "game/ads/ads_events.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/settings_store.h"
#include "game/online/run_watch.h"
#include "game/progress/profile_keys.h"
#include "game/shared/game_event.h"
#include "game/shared/remote_settings.h"
#include "game/shared/view_strip.h"

namespace wb {

void AdsEvents::awake() {
    // A later copy returns before it subscribes, so a state change or scene load is not handled
    // twice.
    if (Instance && Instance.get() != this) {
        object().engine().destroy(object());
        return;
    }
    Instance = this;
    if (!object().parent()) object().dontDestroyOnLoad();
    // Must exist before the reset below, which starts the wait at the current clock.
    pacing_ = std::make_unique<AdsPacing>(RemoteSettings::Instance());
    ResetInterstitialFlags();
    loadVideoIfNeeded();
    logInfo("AdsEvents admob init");
    status_ = GameEvent::OnStatus.subscribe([this](GameState state) { CheckAdsEvents(state); });
    scene_ =
        object().engine().sceneLoaded.subscribe([this](const std::string& scene) { OnSceneLoaded(scene); });
}

void AdsEvents::update() {
    if (resetFlags_) ResetInterstitialFlags();
}

void AdsEvents::onDestroy() {
    // A duplicate being destroyed must not clear the reference to the surviving instance.
    if (Instance.get() == this) Instance.reset();
}

void AdsEvents::onApplicationQuit() {
    gameQuit = true;
    status_.reset();
}

int64_t AdsEvents::openLevel() const {
    const SettingsStore* store = object().engine().settingsStore();
    // Without a store the level counts as 0, which a threshold of 0 or more holds back.
    return store ? store->getInt(keys::OpenLevel, 0) : 0;
}

double AdsEvents::gameClock() const {
    return object().engine().time().fixedTime;
}

bool AdsEvents::canShowInterstitialAd() {
    return pacing_ && pacing_->canShowInterstitial(openLevel(), gameClock());
}

void AdsEvents::ResetInterstitialFlags() {
    resetFlags_ = false;
    if (pacing_) pacing_->reset(gameClock());
}

bool AdsEvents::IsInterstitalLoaded() const {
    return network_ && network_->ready(AdFormat::Interstitial);
}

bool AdsEvents::ShowInterstitialAd() {
    if (!IsInterstitalLoaded()) return false;
    return network_->show(AdFormat::Interstitial);
}

bool AdsEvents::IsrewardBasedVideoLoaded() const {
    return network_ && network_->ready(AdFormat::RewardedVideo);
}

bool AdsEvents::ShowVideo() {
    // No readiness check is needed: show itself answers false when no video is ready.
    return network_ && network_->show(AdFormat::RewardedVideo);
}

void AdsEvents::ShowBanner() {
    if (!network_) return;
    network_->showBanner();
    logInfo("AdsEvents:: LoadBanner");
}

void AdsEvents::OnRetry() {
    if (RemoteSettings::Instance().GetRetryInterstitialEnabled()) ShowInterstitialAd();
}

void AdsEvents::loadVideoIfNeeded() {
    if (network_ && !network_->ready(AdFormat::RewardedVideo)) network_->load(AdFormat::RewardedVideo);
}

void AdsEvents::CheckAdsEvents(GameState state) {
    switch (state) {
        case GameState::OutOfMoves:
            loadVideoIfNeeded();
            break;
        case GameState::GameOver:
        case GameState::Pause:
        case GameState::WinMenu:
            // Only the reset of a check below the threshold matters here; no advert is shown.
            canShowInterstitialAd();
            break;
        default:
            break;
    }
}

void AdsEvents::OnSceneLoaded(const std::string& scene) {
    logDebug(str("OnSceneLoaded: ", scene));
    if (scene == "map") {
        RemoteSettings::Instance().activateFetched();
        if (canShowInterstitialAd()) {
            logDebug("OnSceneLoaded: can show interstital");
            ShowInterstitialAd();
        }
    } else if (scene == "game") {
        if (pacing_) pacing_->countLevelStart();
        // A watched run shows the level as it was played: with the banner only when its view was framed
        // above one (the ghost frames the view as the run's).
        const online::RunWatch* watch = object().engine().module<online::RunWatch>();
        if (!watch || !watch->watching() || watch->run()->strip == framing::kBannerStrip) ShowBanner();
    }
    loadVideoIfNeeded();
}

}  // namespace wb
