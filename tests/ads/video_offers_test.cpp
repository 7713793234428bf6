// The video offers the advertising layer puts into the interface's popups, and the reward popup.
#include "game/ads/video_offers.h"

#include <gtest/gtest.h>

#include "ads/ads_support.h"
#include "engine/ui.h"
#include "game/ui/menu_manager.h"
#include "game/ui/shop_popups.h"

namespace {

using wb::AdFormat;

// Runs the offers inside the real popups: the hooks open the reward popup and close the shop, so
// the tests can check what a player would see after a video.
class VideoOffersTest : public wbtest::AdsTest {
protected:
    void SetUp() override {
        wbtest::AdsTest::SetUp();
        // Replaces the recording hook that startGame installs, so it has to follow the base SetUp;
        // another startGame would put the recording one back.
        wb::RewardedVideo::hooks.showRewardIcon = [this](int index, int amount) {
            wb::showRewardPopup(*engine, index, amount);
        };
        wb::RewardedVideo::hooks.closePopup = [this](std::string_view popup) {
            wb::closeScenePopup(*engine, std::string(popup).c_str());
        };
        engine->loadSceneNow("map");
        frames(1);
        wb::attachVideoOffers(*engine);
        wb::attachVideoOffers(*engine);  // twice, as after a second load: one offer each
    }
    // The map's popups as the interface builds them.
    void buildScene(wb::Engine& e, const char* name) override {
        // The base scene comes first because it creates the Canvas looked up on the next line.
        wbtest::AdsTest::buildScene(e, name);
        wb::Object& canvas = *e.find("Canvas");
        auto& menus = canvas.addComponent<wb::MenuManager>();
        wb::buildSharedPopups(menus, canvas, true);
    }
    // Dereferences the result unchecked, so the name must be a popup that the scene has built.
    wb::Object& popup(const char* name) { return *engine->find("Canvas")->findChild(name); }
    // Raises the click event directly, without pointer input, so it does not test whether the
    // button can be reached on screen.
    void press(wb::Object& button) { button.getComponent<wb::UiButton>()->onClick.raise(); }
};

TEST_F(VideoOffersTest, TheGemsOfferPaysAndShowsWhatItPaid) {
    wb::Object& shop = popup("MenuCurrencyShop");
    // SetUp attached the offers twice; a count of 1 shows that the second call added nothing.
    EXPECT_EQ(shop.getComponents<wb::RewardedVideo>().size(), 1u);
    shop.setActive(true);
    wb::Object& offer = *shop.findChild("Panel/VideoOffer");
    frames(1);
    // Whether the 0.25 s load has finished by now depends on the frames already run, so both
    // states are accepted; the hidden state is checked only while no video is ready.
    if (ads->ready(AdFormat::RewardedVideo)) {
        seconds(0.1f);
    } else {
        EXPECT_FALSE(offer.activeSelf()) << "hidden while no video is ready";
        seconds(0.5f);
    }
    ASSERT_TRUE(offer.activeSelf()) << "shown once one is";
    press(offer);
    ASSERT_TRUE(ads->showing());
    seconds(ads->videoSeconds + 0.1f);
    // The 20 gems from the fixture plus the built-in reward of 10.
    EXPECT_EQ(storedGems(), 30);
    EXPECT_FALSE(shop.activeSelf()) << "the shop closes";
    wb::Object& reward = popup("RewardPopup");
    EXPECT_TRUE(reward.activeSelf());
    EXPECT_EQ(reward.findChild("Panel/Text")->getComponent<wb::UiText>()->text(), "+10 gems");
    EXPECT_TRUE(wb::MenuManager::Instance->anyPopupOpen());
}

TEST_F(VideoOffersTest, TheMapsOffersFollowTheRemoteSwitch) {
    wb::RemoteSettings::Instance().setOverride(wb::RemoteConfigConstants::MAP_REWARDED_VIDEO_ENABLED, false);
    wb::Object& shop = popup("MenuCurrencyShop");
    shop.setActive(true);
    seconds(0.5f);
    // Rules out a missing video as the cause: one is ready, so only the remote switch can be
    // hiding the offer.
    ASSERT_TRUE(ads->ready(AdFormat::RewardedVideo));
    EXPECT_FALSE(shop.findChild("Panel/VideoOffer")->activeSelf()) << "switched off for the map";
}

TEST_F(VideoOffersTest, TheLivesOfferPaysALife) {
    wb::Object& shop = popup("MenuLifeShop");
    shop.setActive(true);
    seconds(0.5f);
    wb::Object& offer = *shop.findChild("Panel/VideoOffer");
    ASSERT_TRUE(offer.activeSelf());
    press(offer);
    seconds(ads->videoSeconds + 0.1f);
    EXPECT_EQ(store->getInt(wb::keys::Lifes, -1), 3);
    EXPECT_EQ(popup("RewardPopup").findChild("Panel/Text")->getComponent<wb::UiText>()->text(), "+1 life");
}

}  // namespace
