// The map, a level and every popup of both, with the sign-in screens, the alerts, the rating question and
// the reward card, in each shipped language: every text on screen fits its rectangle (drawn smaller where
// it must, never cut), and each screen is written as a PNG under the build folder
// (tests/language_screens/<language>/) to be looked at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/language.h"
#include "game/ads/video_offers.h"
#include "game/online/alert_dialog.h"
#include "game/online/sign_in_screens.h"
#include "game/shared/languages.h"
#include "game/telemetry/outward_actions.h"
#include "game/telemetry/rating_dialog.h"
#include "game/ui/boost_shop.h"
#include "game/ui/popup_behaviours.h"
#include "game/ui/shop_popups.h"

#include "scenes_support.h"

using namespace wb;

namespace {

const std::filesystem::path kScreens = std::filesystem::path(WB_TEST_BINARY_DIR) / "language_screens";

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += "\n  \"" + t + "\"";
    return out;
}

class LanguageScreensTest : public wbtest::GameFlowTest, public ::testing::WithParamInterface<std::string> {
  protected:
    bool drawsFrames() const override { return true; }
    void SetUp() override {
        GameFlowTest::SetUp();
        setLanguage("wumbleton", localeFolder(), GetParam());
        std::filesystem::create_directories(kScreens / GetParam());
        graphics->setPartialRedraw(false);
    }
    void TearDown() override {
        GameFlowTest::TearDown();
        setLanguage("wumbleton", localeFolder(), "en");
    }
    // Every text drawn fits; the screen is written as `name`.png.
    void look(const std::string& name) {
        SCOPED_TRACE(name);
        frames(1);
        EXPECT_TRUE(graphics->textsNotFitting().empty())
            << GetParam() << " " << name << ": texts that leave their box:" << joined(graphics->textsNotFitting());
        EXPECT_TRUE(graphics->saveScreenshot(kScreens / GetParam() / (name + ".png")).ok()) << name;
    }
    // Opens the popup at `path` over what is there, looks at it, and closes it again.
    void lookAtPopup(const std::string& path, double seconds = 0.6) {
        Object* p = at(path);
        ASSERT_NE(p, nullptr) << path;
        p->setActive(true);
        runSeconds(seconds);
        std::string name = path.substr(path.rfind('/') + 1);
        look(name);
        p->setActive(false);
        frames(2);
    }
    void lookAtAlert(const std::string& name, Object& alert) {
        runSeconds(0.6);
        look(name);
        engine->destroy(alert);
        frames(1);
    }
};

TEST_P(LanguageScreensTest, TheMapAndItsPopupsFitInEveryLanguage) {
    store->setInt(keys::Lauched, 1);
    store->setInt(keys::Lifes, 3);
    store->save();
    engine->loadSceneNow("map");
    runSeconds(1.0);
    look("map");
    for (const char* path : {"Canvas/MenuPlay", "Canvas/MenuSettings", "Canvas/MenuLanguage", "Canvas/MenuStartAfresh",
                             "Canvas/MenuLifeShop", "Canvas/MenuCurrencyShop", "Canvas/MenuCongratulations",
                             "Canvas/MenuQuit"}) {
        lookAtPopup(path);
    }
    // What the online layer and the services add to the map.
    online::attachSignInScreens(*engine);
    attachOutwardButtons(*engine);
    attachVideoOffers(*engine);
    frames(1);
    lookAtPopup("Canvas/PlayFabLogin");
    lookAtPopup("Canvas/NameEntry");
    Object* settings = at("Canvas/MenuSettings");
    ASSERT_NE(settings, nullptr);
    settings->setActive(true);
    runSeconds(0.6);
    look("MenuSettings_online");
    settings->setActive(false);
    frames(2);
    lookAtPopup("Canvas/RewardPopup");
    showRewardPopup(*engine, 1, 5);
    runSeconds(0.6);
    look("RewardPopup_lives");
    closeScenePopup(*engine, "RewardPopup");
    frames(2);
    lookAtAlert("RatingDialog", showRatingDialog(*engine, nullptr));
    lookAtAlert("Alert_network",
                online::showAlert(*engine, tr("Oops"),
                          tr("Network Error, Looks like you're not connected to a stable internet connection, please "
                             "connect to internet for better experience"),
                          {tr("OK")}));
    lookAtAlert("Alert_link", online::showAlert(*engine, tr("Login Error"),
                                        tr("The {} Account You using is already used in some other device and linking "
                                           "account will loose progress, to retain the previous progress select "
                                           "switch account",
                                           "Facebook"),
                                        {tr("Link Account"), tr("Switch Account")}));
}

TEST_P(LanguageScreensTest, ALevelAndItsPopupsFitInEveryLanguage) {
    store->setInt(keys::Lauched, 1);
    store->setInt(keys::OpenLevel, 1);
    store->save();
    engine->loadSceneNow("game");
    ASSERT_TRUE(runUntil([&] { return open("Canvas/PrePlayBanner"); }, 10.0));
    runSeconds(0.4);
    look("PrePlayBanner");
    runSeconds(3.0);
    if (open("Canvas/Tutorial")) {
        look("Tutorial");
        key(Key::enter);
        runSeconds(1.0);
    }
    look("level");
    for (const char* path : {"Canvas/MenuPause", "Canvas/MenuSettings", "Canvas/OutOfMoves", "Canvas/PreFailedBanner",
                             "Canvas/MenuFailed", "Canvas/MenuGameOver", "Canvas/LevelCleared", "Canvas/PreWinBanner",
                             "Canvas/MenuWin", "Canvas/MenuBoostShop", "Canvas/MenuPurchased", "Canvas/MenuLifeShop",
                             "Canvas/MenuCurrencyShop", "Canvas/MenuLevelError"}) {
        lookAtPopup(path, std::string(path) == "Canvas/MenuWin" ? 1.6 : 0.6);
    }
    // Each boost in the shop and in its confirmation.
    for (BoostType type : {BoostType::ExtraSwitchBallsBoost, BoostType::ColorBallBoost, BoostType::AimBoost}) {
        const std::string n = std::to_string(static_cast<int>(type));
        Object* shop = at("Canvas/MenuBoostShop");
        ASSERT_TRUE(shop && shop->getComponent<BoostShop>());
        shop->getComponent<BoostShop>()->SetBoost(type, nullptr);
        runSeconds(0.6);
        look("MenuBoostShop_" + n);
        shop->setActive(false);
        PurchasedMenu::ShowPurchased(type);
        runSeconds(0.6);
        look("MenuPurchased_" + n);
        at("Canvas/MenuPurchased")->setActive(false);
        frames(2);
    }
    // Every page of the tutorial, not only the first level's.
    Object* tutorial = at("Canvas/Tutorial");
    ASSERT_TRUE(tutorial && tutorial->getComponent<Tutorial>());
    tutorial->setActive(true);
    runSeconds(0.6);
    Tutorial& pages = *tutorial->getComponent<Tutorial>();
    ASSERT_TRUE(pages.label);
    for (std::size_t i = 0; i < pages.labels.size(); ++i) {
        pages.label->setText(tr(pages.labels[i]));
        look("Tutorial_" + std::to_string(i + 1));
    }
}


INSTANTIATE_TEST_SUITE_P(Languages, LanguageScreensTest,
                         ::testing::Values("en", "de", "fr", "es", "pt_BR", "pl", "it", "ja"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
