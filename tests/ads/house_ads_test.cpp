// The advertising front over the house provider: interstitials on the way to the map, the banner in levels.
#include <gtest/gtest.h>

#include "ads/ads_support.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "game/shared/popup_keys.h"

namespace {

using wb::AdFormat;

class HouseAdsTest : public wbtest::AdsTest {};

TEST_F(HouseAdsTest, InterstitialOnTheWayToTheMapClosesOnlyAfterItsWait) {
    seconds(0.5f);  // one interstitial loads by itself
    ASSERT_TRUE(events->IsInterstitalLoaded());
    for (int i = 0; i < 3; ++i) {
        engine->loadSceneNow("game");
        frames(1);
    }
    engine->loadSceneNow("map");
    frames(1);
    ASSERT_TRUE(ads->showing()) << "open level 13 after three level starts";
    EXPECT_EQ(ads->showingFormat(), AdFormat::Interstitial);
    ads->close();
    EXPECT_TRUE(ads->showing()) << "not before its wait";
    seconds(ads->interstitialCloseDelay + 0.1f);
    ads->close();
    EXPECT_FALSE(ads->showing());

    // Showing did not reset the pacing: the next return shows another once one has loaded again.
    seconds(0.5f);
    engine->loadSceneNow("map");
    frames(1);
    EXPECT_TRUE(ads->showing());
}

// The back key does what the X does: nothing while the wait runs, then it closes the interstitial.
TEST_F(HouseAdsTest, EscapeClosesTheInterstitialOnlyOnceItsCloseButtonShows) {
    seconds(0.5f);
    for (int i = 0; i < 3; ++i) {
        engine->loadSceneNow("game");
        frames(1);
    }
    engine->loadSceneNow("map");
    engine->find("Canvas")->addComponent<wb::KeyRouter>();
    frames(1);
    ASSERT_TRUE(ads->showing());
    auto escape = [&] {
        engine->input().queue({wb::InputEvent::Type::keyDown, {}, wb::Key::escape});
        frames(1);
        engine->input().queue({wb::InputEvent::Type::keyUp, {}, wb::Key::escape});
        frames(1);
    };
    escape();
    EXPECT_TRUE(ads->showing()) << "not before its wait";
    seconds(ads->interstitialCloseDelay + 0.1f);
    escape();
    EXPECT_FALSE(ads->showing());
}

TEST_F(HouseAdsTest, NoInterstitialForNewPlayersOrWithoutOneReady) {
    store->setInt(wb::keys::OpenLevel, 12);
    seconds(0.5f);
    for (int i = 0; i < 5; ++i) {
        engine->loadSceneNow("game");
        frames(1);
    }
    engine->loadSceneNow("map");
    frames(1);
    EXPECT_FALSE(ads->showing()) << "open level 12 with the threshold 12";

    store->setInt(wb::keys::OpenLevel, 13);
    ads->show(AdFormat::Interstitial);  // takes the ready one
    ads->failNextLoads(AdFormat::Interstitial, 100);
    seconds(ads->interstitialCloseDelay + 0.1f);
    ads->close();
    for (int i = 0; i < 3; ++i) {
        engine->loadSceneNow("game");
        frames(1);
    }
    engine->loadSceneNow("map");
    frames(1);
    EXPECT_FALSE(ads->showing()) << "none ready: nothing shows";
}

TEST_F(HouseAdsTest, TheBannerLeavesTheLauncherAndPotsInView) {
    engine->loadSceneNow("game");
    frames(1);
    ASSERT_TRUE(ads->bannerShown());
    wb::Camera* camera = wb::Camera::main();
    ASSERT_NE(camera, nullptr);
    const wb::Rect view = camera->worldBounds();
    const float stripTop = view.y + view.h * (wb::HouseAds::kBannerHeight / wb::kReferenceResolution.y);
    const float potsBottom = wb::framing::kPotY - wb::framing::kPotSize.y * 0.5f;
    EXPECT_GE(potsBottom, stripTop - 1e-4f) << "the pots stay above the strip";
    EXPECT_NEAR(view.y + view.h, wb::framing::kCameraPosition.y + wb::framing::kViewHeight * 0.5f, 1e-4f)
        << "the top of the view does not move";

    // Every level start puts up a new banner.
    wb::Object* first = engine->find("AdBanner");
    engine->loadSceneNow("game");
    frames(1);
    EXPECT_TRUE(ads->bannerShown());
    EXPECT_NE(engine->find("AdBanner"), first);
}

}  // namespace
