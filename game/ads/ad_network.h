#pragma once
// AdNetwork: what the game asks of an advertising provider. A real network would plug in here; the game
// ships HouseAds (house_ads.h), which shows cards about the game itself.
//
// Interstitials are kept loaded by the provider itself (the game never asks for one); rewarded videos are
// loaded on request. `rewarded` is raised once when a video has run to its end, before `closed`; a video
// closed early raises only `closed`. Every notification arrives on the main thread.
#include <string>

#include "engine/event.h"

namespace wb {

enum class AdFormat { Interstitial, RewardedVideo };

class AdNetwork {
public:
    virtual ~AdNetwork() = default;

    virtual void load(AdFormat format) = 0;
    virtual bool ready(AdFormat format) const = 0;
    // Shows a ready advert and answers true; answers false (and shows nothing) when none is ready.
    virtual bool show(AdFormat format) = 0;
    // An advert is on screen.
    virtual bool showing() const = 0;

    // The banner along the bottom of the level screen: a new one replaces the old.
    virtual void showBanner() = 0;
    virtual void destroyBanner() = 0;
    virtual bool bannerShown() const = 0;

    Event<AdFormat> loaded;
    Event<AdFormat, const std::string&> failed;  // a load that did not succeed, with the reason
    Event<AdFormat> closed;
    Event<> rewarded;
};

}  // namespace wb
