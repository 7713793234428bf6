#include "game/ads/rewarded_video.h"

#include "engine/log.h"
#include "engine/object.h"
#include "game/ads/ads_events.h"
#include "game/progress/init_script.h"
#include "game/shared/remote_settings.h"

namespace wb {

RewardedVideoHooks RewardedVideo::hooks;

RewardedVideoHooks profileRewardHooks() {
    RewardedVideoHooks h;
    h.addGems = [](int gems) {
        // The profile is looked up when the grant happens, not when the hooks are built, so the
        // hooks can be made before a profile exists; without one the grant does nothing.
        if (InitScript* p = InitScript::Instance) p->AddGems(gems, GEMS_SOURCE_TYPE::REWARDED_ADS);
    };
    h.addLifes = [](int lifes) {
        if (InitScript* p = InitScript::Instance) p->AddLife(lifes);
    };
    return h;
}

AdNetwork* RewardedVideo::network() const {
    AdsEvents* ads = AdsEvents::Instance.get();
    return ads ? ads->network() : nullptr;
}

bool RewardedVideo::GetRewardedAdsReady() const {
    AdsEvents* ads = AdsEvents::Instance.get();
    bool ready = ads && ads->IsrewardBasedVideoLoaded();
    if (mapOffer) ready = ready && RemoteSettings::Instance().GetMapRewardedVideoEnabled();
    return ready;
}

// Can be called repeatedly: a second call for the same provider returns early, which lets update
// call it each frame without subscribing again. With no provider yet it does nothing, and a later
// call tries again.
void RewardedVideo::listen(bool on) {
    if (!on) {
        completed_.reset();
        listening_ = nullptr;
        return;
    }
    AdNetwork* n = network();
    if (!n || listening_ == n) return;
    completed_ = n->rewarded.subscribe([this] { RewardedAdCompletedHandler(); });
    listening_ = n;
}

void RewardedVideo::onEnable() {
    const bool ready = GetRewardedAdsReady();
    logDebug(str("GetRewardedAdsReady : ", ready ? "True" : "False"));
    // A recorded type counts as well as readiness, so an offer enabled again while its own video
    // plays stays subscribed even though no further video is loaded.
    if (ready || rewardedAdsType_ != RewardedAdsType::None) {
        listen(true);
    } else {
        listen(false);
    }
    if (offerObject) {
        offerObject->setActive(ready);
    } else if (!ready && rewardedAdsType_ == RewardedAdsType::None) {
        object().setActive(false);  // no video: the offer disappears
    }
}

void RewardedVideo::update() {
    if (!offerObject) return;
    const bool ready = GetRewardedAdsReady();
    if (offerObject->activeSelf() != ready) offerObject->setActive(ready);
    // Only turns listening on. Readiness can drop once a video is being shown, and unsubscribing
    // here would lose the reward of that video.
    if (ready) listen(true);
}

void RewardedVideo::onDisable() {
    // A video of this offer is running: keep listening so that watching it to the end pays.
    if (rewardedAdsType_ == RewardedAdsType::None) listen(false);
}

void RewardedVideo::ResetRewardedVideoFlags() {
    rewardedAdsType_ = RewardedAdsType::None;
    rewardedVideoClosed_ = true;
}

void RewardedVideo::ShowRewardedAds(int adsType) {
    ResetRewardedVideoFlags();
    AdsEvents* ads = AdsEvents::Instance.get();
    if (!ads || !ads->ShowVideo()) {
        logWarning("ShowRewardedAds: no video is ready");
        return;
    }
    // Recorded only after ShowVideo succeeded, so a failed press leaves the type at None and a
    // later notification meant for another offer pays nothing here.
    rewardedAdsType_ = static_cast<RewardedAdsType>(adsType);
    rewardedVideoClosed_ = false;
    listen(true);
    logInfo(str("ShowRewardedAds of type : ", rewardedAdsTypeName(rewardedAdsType_)));
    if (hooks.reportClick) hooks.reportClick(adsType);
}

void RewardedVideo::RewardedAdCompletedHandler() {
    logInfo("Rewarded ad has completed. The user should be rewarded now.");
    const RewardedAdsType type = rewardedAdsType_;
    // Forget the offer before paying, so that a second notification can never pay twice.
    ResetRewardedVideoFlags();
    switch (type) {
        case RewardedAdsType::GetLifes:
            logWarning("lifes reward type");
            GetLifes();
            break;
        case RewardedAdsType::GetGems:
            logInfo("coins reward type");
            // The 10 is the fallback, not the payout: a remote amount of 50 pays 50, and 10 is
            // paid only when the remote amount is above the cap.
            GetCoins(10);
            break;
        case RewardedAdsType::GetMoves:
            logInfo("out of moves reward type");
            ContinuePlay();
            break;
        case RewardedAdsType::None:
            logError("Unkwon reward type");
            break;
    }
    // onDisable kept the subscription for the running video; if the popup was closed meanwhile,
    // this is where it is dropped.
    if (!isActiveAndEnabled()) listen(false);
    // Several offers may receive the same notification, so a load is requested only while none is
    // ready.
    if (AdNetwork* n = network(); n && !n->ready(AdFormat::RewardedVideo)) n->load(AdFormat::RewardedVideo);
}

void RewardedVideo::GetCoins(int addCoins) {
    const auto amount =
        static_cast<int>(rewardAmount(RewardedAdsType::GetGems, RemoteSettings::Instance(), addCoins));
    if (hooks.showRewardIcon) hooks.showRewardIcon(0, amount);
    if (hooks.addGems) hooks.addGems(amount);
    if (hooks.closePopup) hooks.closePopup("MenuCurrencyShop");
}

void RewardedVideo::GetLifes() {
    const auto amount = static_cast<int>(rewardAmount(RewardedAdsType::GetLifes, RemoteSettings::Instance()));
    if (hooks.showRewardIcon) hooks.showRewardIcon(1, amount);
    if (hooks.addLifes) hooks.addLifes(amount);
    if (hooks.closePopup) hooks.closePopup("MenuLifeShop");
}

void RewardedVideo::ContinuePlay() {
    const auto amount = static_cast<int>(rewardAmount(RewardedAdsType::GetMoves, RemoteSettings::Instance()));
    if (hooks.showRewardIcon) hooks.showRewardIcon(2, amount);
    if (hooks.continuePlay) hooks.continuePlay(amount);
}

}  // namespace wb
