#pragma once
// HouseAds: the game's own advertising provider. Its adverts are honest cards about the game itself (the
// levels ahead, the power-ups, playing with friends), drawn by the game over everything else.
//
//   interstitial    a card that can be closed once `interstitialCloseDelay` seconds have passed; after it
//                   closes the next one loads by itself, so one is normally ready
//   rewarded video  a short animation with a countdown; `rewarded` is raised when the countdown reaches zero,
//                   then the video closes. Its close button ends it early, without the reward.
//   banner          a strip along the bottom of the level screen. The level's camera is widened so that the
//                   field, the launcher and the pots all stay above the strip.
//
// Loading takes `loadSeconds` of real time; tests and the developer panel can make loads fail. Timers run on
// unscaled frame time, so a paused game still counts a video down.
#include <array>
#include <string>

#include "engine/component.h"
#include "engine/ref.h"
#include "game/ads/ad_network.h"
#include "game/shared/view_strip.h"

namespace wb {

class Object;
class UiText;
class UiButton;
class Camera;

struct HouseAdCard {
    std::string title;
    std::string body;
    std::string art;  // picture name (content art)
};

class HouseAds : public Component, public AdNetwork {
public:
    HouseAds() = default;
    HouseAds(const HouseAds& o)
        : Component(o),
          loadSeconds(o.loadSeconds),
          interstitialCloseDelay(o.interstitialCloseDelay),
          videoSeconds(o.videoSeconds) {}

    float loadSeconds = 0.5f;
    float interstitialCloseDelay = 2.f;
    float videoSeconds = 5.f;
    // Banner height in reference pixels (of 1920).
    static constexpr float kBannerHeight = static_cast<float>(framing::kBannerStrip);

    static const std::vector<HouseAdCard>& cards();

    // The next `count` loads of `format` fail with the reason "no fill".
    void failNextLoads(AdFormat format, int count) { slot(format).failures = count; }

    void load(AdFormat format) override;
    bool ready(AdFormat format) const override;
    bool show(AdFormat format) override;
    bool showing() const override { return static_cast<bool>(overlay_); }
    void showBanner() override;
    void destroyBanner() override;
    bool bannerShown() const override { return static_cast<bool>(banner_); }

    // The open advert: its close button (a test presses it directly) and the seconds still to wait.
    void close();
    bool canClose() const;
    float secondsLeft() const { return remaining_; }
    AdFormat showingFormat() const { return showingFormat_; }

    void awake() override;
    void update() override;

private:
    enum class SlotState { empty, loading, ready };
    struct Slot {
        SlotState state = SlotState::empty;
        float wait = 0.f;
        int failures = 0;
    };
    Slot& slot(AdFormat f) { return slots_[static_cast<int>(f)]; }
    const Slot& slot(AdFormat f) const { return slots_[static_cast<int>(f)]; }
    void buildOverlay(const HouseAdCard& card);
    void refreshOverlay();
    void finish(bool reward);
    void fitCameraAboveBanner(bool banner);
    // Keeps frames coming while something is timed (a load, an open advert): an idle game loop sleeps
    // between frames, and a countdown must not.
    void keepAwake();
    Routine stayAwake();
    bool busy() const;
    RoutineId awakeRoutine_ = 0;

    std::array<Slot, 2> slots_{};
    Ref<Object> overlay_;
    Ref<UiText> countdown_;
    Ref<Object> picture_;
    Ref<UiButton> closeButton_;
    Ref<Object> banner_;
    AdFormat showingFormat_ = AdFormat::Interstitial;
    float remaining_ = 0.f;
    std::size_t nextCard_ = 0;
    Ref<Camera> fittedCamera_;  // the camera widened for the banner, with its own framing below
    float cameraSizeWithoutBanner_ = 0.f;
    float cameraYWithoutBanner_ = 0.f;
};

}  // namespace wb
