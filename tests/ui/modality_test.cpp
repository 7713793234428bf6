// Popups over a level own the keyboard and the gamepad as they own the pointer: while one is open no key
// reaches the aim or the launcher, Escape closes the top one and nothing else, and a popup opened from
// another is drawn above it. Also the boosts across a Retry and the game over menu.
#include <functional>

#include "engine/ui.h"
#include "game/progress/init_script.h"
#include "game/shared/popup_keys.h"
#include "game/shooting/aim_input.h"
#include "game/ui/animation_manager.h"
#include "game/ui/boost.h"
#include "game/ui/boost_shop.h"
#include "game/ui/menu_manager.h"
#include "shooting/shot_support.h"

namespace wbtest {
namespace {

class Modality : public ShotTest {
protected:
    void SetUp() override {
        ShotTest::SetUp();
        wb::BoostVariables::ResetBoosts();
        ASSERT_TRUE(openLevel(level("1 2 3 1 2 3 1 2 3 1 2\n0 0 0 0 0 0 0 0 0 0 0\n")));
        ASSERT_NE(wb::InitScript::Instance, nullptr);
    }
    void TearDown() override {
        wb::BoostVariables::ResetBoosts();
        ShotTest::TearDown();
    }

public:
    void tap(const char* name, int hold = 3) {
        const auto k = wb::keyFromName(name);
        ASSERT_TRUE(k) << name;
        engine.input().queue({wb::InputEvent::Type::keyDown, {}, *k});
        frames(hold);
        engine.input().queue({wb::InputEvent::Type::keyUp, {}, *k});
        frames(1);
    }
    wb::MenuManager& menus() { return *wb::MenuManager::Instance; }
    wb::Boost& boostButton(wb::BoostType t) {
        return *engine.find("Boost" + std::to_string(static_cast<int>(t)), true)->getComponent<wb::Boost>();
    }
    wb::BoostShop& shop() { return *menus().MenuBoostShop->getComponent<wb::BoostShop>(); }
    int price(wb::BoostType t) { return shop().prices[static_cast<std::size_t>(t)]; }
    // The open popups of the level's canvas, by name.
    std::vector<std::string> openPopups() {
        std::vector<std::string> out;
        for (wb::PopupKeys* k : engine.findObjectsOfType<wb::PopupKeys>())
            if (k->object().activeInHierarchy()) out.push_back(k->object().name());
        return out;
    }
};

TEST_F(Modality, APopupOverTheLevelOwnsTheKeysAndEscapeClosesJustIt) {
    struct Case {
        const char* popup;
        std::function<void(Modality&)> open;
    };
    const Case cases[] = {
        {"MenuBoostShop", [](Modality& t) { t.boostButton(wb::BoostType::AimBoost).OnClickBoost(); }},
        {"MenuPurchased",
         [](Modality& t) {
             wb::InitScript::Instance->SetGems(t.price(wb::BoostType::AimBoost));
             t.boostButton(wb::BoostType::AimBoost).OnClickBoost();
             t.shop().BuyBoost();
             wb::BoostVariables::ResetBoosts();
         }},
        {"MenuCurrencyShop", [](Modality& t) { t.menus().ShowCurrencyShop(); }},
        {"MenuLifeShop", [](Modality& t) { t.menus().ShowLifeShop(); }},
        {"MenuPause", [](Modality&) { wb::GameEvent::changeStatus(wb::GameState::Pause); }},
        {"PreFailedBanner", [](Modality&) { wb::GameEvent::changeStatus(wb::GameState::PreFailed); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.popup);
        ASSERT_TRUE(settle());
        c.open(*this);
        frames(2);
        ASSERT_EQ(openPopups(), std::vector<std::string>{c.popup});
        const float moves = wb::LevelData::LimitAmount();
        const wb::Ball* launcher = launchBall();
        const float angle = wb::levelAim(engine).angle;
        // (The gamepad's A is the popup's Return: it presses the popup's main button, tried below.)
        for (const char* key : {"space", "left", "right", "tab"}) tap(key, 20);
        // The stick turns nothing either.
        wb::InputEvent stick{wb::InputEvent::Type::axisMotion};
        stick.axis = wb::Axis::leftX;
        stick.value = 1.f;
        engine.input().queue(stick);
        frames(20);
        stick.value = 0.f;
        engine.input().queue(stick);
        frames(1);
        frames(30);
        EXPECT_FLOAT_EQ(wb::LevelData::LimitAmount(), moves) << "no shot left";
        EXPECT_FALSE(main().newBall) << "no shot in flight";
        EXPECT_EQ(launchBall(), launcher) << "no swap";
        EXPECT_FLOAT_EQ(wb::levelAim(engine).angle, angle) << "the aim did not turn";
        EXPECT_EQ(openPopups(), std::vector<std::string>{c.popup}) << "the keys opened nothing";

        tap("escape");
        frames(60);
        const std::vector<std::string> open = openPopups();
        EXPECT_EQ(std::find(open.begin(), open.end(), c.popup), open.end()) << "Escape closed it";
        EXPECT_EQ(std::find(open.begin(), open.end(), "MenuPause"), open.end()) << "nothing opened beneath";
        // Back to play for the next case (declining the offer ends the level: a fresh one).
        for (const std::string& name : open) engine.find("Canvas")->findChild(name)->setActive(false);
        if (wb::GameEvent::currentStatus() != wb::GameState::Playing) {
            ASSERT_TRUE(openLevel(level("1 2 3 1 2 3 1 2 3 1 2\n0 0 0 0 0 0 0 0 0 0 0\n")));
        }
    }
}

// Too few gems: Buy opens the gems popup over the boost shop; Escape closes the gems popup, then the shop.
TEST_F(Modality, APopupOpenedFromAnotherIsDrawnAboveIt) {
    wb::InitScript::Instance->SetGems(price(wb::BoostType::AimBoost) - 1);
    boostButton(wb::BoostType::AimBoost).OnClickBoost();
    shop().BuyBoost();
    frames(2);
    wb::Object& shopObject = *menus().MenuBoostShop;
    wb::Object& gems = *menus().MenuCurrencyShop;
    ASSERT_TRUE(shopObject.activeSelf());
    ASSERT_TRUE(gems.activeSelf());
    const auto& siblings = gems.parent()->children();
    const auto at = [&](const wb::Object& o) { return std::find(siblings.begin(), siblings.end(), &o) - siblings.begin(); };
    EXPECT_GT(at(gems), at(shopObject)) << "the gems popup is drawn after (above) the shop";
    ASSERT_NE(wb::KeyRouter::topPopup(), nullptr);
    EXPECT_EQ(&wb::KeyRouter::topPopup()->object(), &gems);
    tap("escape");
    frames(60);
    EXPECT_FALSE(gems.activeSelf());
    EXPECT_TRUE(shopObject.activeSelf()) << "one Escape, one popup";
    tap("escape");
    frames(60);
    EXPECT_FALSE(shopObject.activeSelf());
    EXPECT_EQ(wb::GameEvent::currentStatus(), wb::GameState::Playing) << "no pause opened";
}

// A boost bought before a Retry is still armed in the new game: its mark shows and it cannot be bought
// (and charged) a second time.
TEST_F(Modality, ABoostArmedBeforeARetryKeepsItsMarkAndIsNotChargedTwice) {
    for (wb::BoostType type : {wb::BoostType::AimBoost, wb::BoostType::ExtraSwitchBallsBoost}) {
        SCOPED_TRACE(static_cast<int>(type));
        wb::BoostVariables::ResetBoosts();
        const int gems = 100 + price(type);
        wb::InitScript::Instance->SetGems(gems);
        boostButton(type).OnClickBoost();
        shop().BuyBoost();
        ASSERT_EQ(wb::InitScript::Gems, 100);
        menus().MenuPurchased->setActive(false);
        // Retry, as the pause menu's button does: the level scene is built again.
        engine.loadSceneNow("game");
        ASSERT_TRUE(settle());
        EXPECT_TRUE(boostButton(type).check->activeSelf()) << "the armed boost shows its mark";
        boostButton(type).OnClickBoost();
        frames(2);
        EXPECT_FALSE(menus().MenuBoostShop->activeSelf()) << "an armed boost opens no shop";
        EXPECT_EQ(wb::InitScript::Gems, 100) << "charged once";
    }
}

// The level lost with the last life: "Game over" opens (back to the map), not the failed menu's Retry.
TEST_F(Modality, LosingTheLastLifeOpensGameOver) {
    struct Case {
        int lives;
        const char* opens;
    } cases[] = {{2, "MenuFailed"}, {1, "MenuGameOver"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lives);
        ASSERT_TRUE(openLevel(level("1 2 3 1 2 3 1 2 3 1 2\n0 0 0 0 0 0 0 0 0 0 0\n")));
        wb::InitScript::Instance->RestoreLifes();
        wb::InitScript::Instance->SpendLife(wb::InitScript::Lifes - c.lives);
        ASSERT_EQ(wb::InitScript::Lifes, c.lives);
        wb::GameEvent::changeStatus(wb::GameState::GameOver);
        frames(2);
        EXPECT_EQ(wb::InitScript::Lifes, c.lives - 1);
        EXPECT_EQ(openPopups(), std::vector<std::string>{c.opens});
    }
}

}  // namespace
}  // namespace wbtest
