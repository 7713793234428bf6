#pragma once
// RewardedVideo: the "watch a video" offer on a button (gems in the gems popup, a life in the lives popup,
// extra moves when a level runs out of moves).
//
// The offer hides itself while no video is ready. Pressing it shows the video and remembers what it pays;
// when the provider reports the video watched to the end, the offer grants its reward once (the amounts of
// rewarded_ads_type.h), forgets it, and asks for the next video. A video closed early grants nothing. Several
// offers may listen at once: only the pressed one pays, the others log "Unkwon reward type".
//
// An offer whose video is running keeps listening while its popup is closed behind the video, so a video
// watched to the end always pays: the reward never depends on what happened to the button meanwhile.
// Grants go through `hooks`, which the game wires to the profile and the menus; the profile stores each
// grant at once, so a kill of the game after it loses nothing and repeats nothing.
#include <functional>
#include <string_view>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/ref.h"
#include "game/ads/rewarded_ads_type.h"

namespace wb {

class AdNetwork;

struct RewardedVideoHooks {
    std::function<void(int gems)> addGems;                      // InitScript.AddGems(n, REWARDED_ADS)
    std::function<void(int lifes)> addLifes;                    // InitScript.AddLife(n)
    std::function<void(int moves)> continuePlay;                // PreFailedBanner's GoOnFailed with n moves
    std::function<void(int index, int amount)> showRewardIcon;  // the reward popup: 0 gems, 1 lives, 2 moves
    std::function<void(std::string_view popup)> closePopup;     // "MenuCurrencyShop", "MenuLifeShop"
    std::function<void(int type)> reportClick;                  // analytics LogRewardedAdBtnClick
};

// Hooks whose gem and life grants go to the live profile (InitScript); the rest stay empty.
RewardedVideoHooks profileRewardHooks();

class RewardedVideo : public Component {
public:
    static RewardedVideoHooks hooks;

    RewardedVideo() = default;
    explicit RewardedVideo(RewardedAdsType type) : offer(type) {}
    RewardedVideo(const RewardedVideo& o)
        : Component(o), offer(o.offer), mapOffer(o.mapOffer), offerObject(o.offerObject) {}

    RewardedAdsType offer = RewardedAdsType::None;  // what the button's press asks for
    bool mapOffer = false;  // RewardedVideoMap: also needs "map_rewarded_video_enabled"
    // The button shown while a video is ready and hidden otherwise, checked every frame. Empty: this
    // component's own object, hidden when it is enabled without a video (and then until it is enabled
    // again).
    Ref<Object> offerObject;
    Event<int> videoWatchedEvent;

    RewardedAdsType rewardedAdsType() const { return rewardedAdsType_; }
    bool rewardedVideoClosed() const { return rewardedVideoClosed_; }

    bool GetRewardedAdsReady() const;
    void ShowRewardedAds(int adsType);
    void ShowRewardedAds() { ShowRewardedAds(static_cast<int>(offer)); }
    void ResetRewardedVideoFlags();
    void CheckRewardedAds() { videoWatchedEvent.raise(1); }
    void RewardedAdCompletedHandler();

    void GetCoins(int addCoins);
    void GetLifes();
    void ContinuePlay();

    void onEnable() override;
    void update() override;
    void onDisable() override;

private:
    AdNetwork* network() const;
    void listen(bool on);
    Subscription completed_;
    AdNetwork* listening_ = nullptr;  // the provider `completed_` listens to
    RewardedAdsType rewardedAdsType_ = RewardedAdsType::None;
    bool rewardedVideoClosed_ = true;
};

}  // namespace wb
