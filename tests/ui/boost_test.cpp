// Boosts: buying one spends the gems and arms it in one step; the marks, the shop's refusals, the
// rainbow's one shot and the disarming at the end of a level.
#include "game/ui/boost.h"

#include "engine/ui.h"
#include "game/progress/init_script.h"
#include "game/ui/boost_shop.h"
#include "game/ui/menu_manager.h"
#include "shooting/shot_support.h"

namespace wbtest {
namespace {

class BoostTest : public ShotTest {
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
    wb::Boost& button(wb::BoostType t) {
        wb::Object* o = engine.find("Boost" + std::to_string(static_cast<int>(t)), true);
        return *o->getComponent<wb::Boost>();
    }
    wb::Object& shop() { return *wb::MenuManager::Instance->MenuBoostShop; }
    wb::Object& purchased() { return *wb::MenuManager::Instance->MenuPurchased; }
    void buy() { shop().getComponent<wb::BoostShop>()->BuyBoost(); }
    int price(wb::BoostType t) {
        return shop().getComponent<wb::BoostShop>()->prices[static_cast<std::size_t>(t)];
    }
};

// Buying with exactly the price leaves no gems, arms the boost, shows its mark and the confirmation.
TEST_F(BoostTest, BuyingSpendsTheGemsAndArmsTheBoostAtOnce) {
    struct Case {
        wb::BoostType type;
        bool* flag;
        int purchasedIndex;
    } cases[] = {{wb::BoostType::AimBoost, &wb::BoostVariables::AimBoost, 1},
                 {wb::BoostType::ExtraSwitchBallsBoost, &wb::BoostVariables::ExtraSwitchBallsBoost, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        wb::InitScript::Instance->SetGems(price(c.type));
        button(c.type).OnClickBoost();
        ASSERT_TRUE(shop().activeSelf());
        buy();
        EXPECT_EQ(wb::InitScript::Gems, 0);
        EXPECT_TRUE(*c.flag);
        EXPECT_TRUE(button(c.type).check->activeSelf());
        EXPECT_FALSE(shop().activeSelf());
        ASSERT_TRUE(purchased().activeSelf());
        auto* p = purchased().getComponent<wb::PurchasedMenu>();
        EXPECT_EQ(p->icon->sprite(), p->sprites[static_cast<std::size_t>(c.purchasedIndex)]);
        EXPECT_EQ(p->text->text(), p->strings[static_cast<std::size_t>(c.purchasedIndex)]);
        purchased().setActive(false);
        // Armed: another press opens nothing.
        button(c.type).OnClickBoost();
        EXPECT_FALSE(shop().activeSelf());
    }
    EXPECT_TRUE(wb::ShotHooks::isAimBoost());
    EXPECT_TRUE(wb::ShotHooks::isExtraSwitch());
}

TEST_F(BoostTest, TooFewGemsBuyNothing) {
    wb::InitScript::Instance->SetGems(price(wb::BoostType::AimBoost) - 1);
    button(wb::BoostType::AimBoost).OnClickBoost();
    buy();
    EXPECT_EQ(wb::InitScript::Gems, price(wb::BoostType::AimBoost) - 1);
    EXPECT_FALSE(wb::BoostVariables::AimBoost);
    EXPECT_FALSE(button(wb::BoostType::AimBoost).check->activeSelf());
    EXPECT_TRUE(shop().activeSelf()) << "the boost popup stays open";
}

// The rainbow turns the launcher bubble into a rainbow bubble; its mark goes with the next shot, and a
// second press before that opens nothing.
TEST_F(BoostTest, TheRainbowLastsOneShot) {
    const int cost = price(wb::BoostType::ColorBallBoost);
    wb::InitScript::Instance->SetGems(cost * 2);
    wb::Boost& rainbow = button(wb::BoostType::ColorBallBoost);
    rainbow.OnClickBoost();
    buy();
    purchased().setActive(false);
    EXPECT_TRUE(launchBall()->colorBoost);
    EXPECT_TRUE(rainbow.check->activeSelf());
    rainbow.OnClickBoost();
    EXPECT_FALSE(shop().activeSelf()) << "the mark is shown";
    EXPECT_EQ(wb::InitScript::Gems, cost);

    std::optional<wb::Vec2> aim = aimForCell(1, 4);
    ASSERT_TRUE(aim);
    shootAt(*aim);
    EXPECT_FALSE(rainbow.check->activeSelf()) << "gone with the shot";
    ASSERT_TRUE(settle());
    EXPECT_FALSE(launchBall()->colorBoost) << "the next bubble is plain";
}

// A press is ignored outside play and while the launcher bubble carries a power-up.
TEST_F(BoostTest, APressOutsidePlayOrOnAPowerupDoesNothing) {
    wb::InitScript::Instance->SetGems(100);
    wb::GameEvent::changeStatus(wb::GameState::BlockedGame);
    button(wb::BoostType::AimBoost).OnClickBoost();
    EXPECT_FALSE(shop().activeSelf());
    wb::GameEvent::changeStatus(wb::GameState::Playing);
    main().SetPower(wb::Powerups::FIRE);
    button(wb::BoostType::AimBoost).OnClickBoost();
    EXPECT_FALSE(shop().activeSelf());
}

// Winning or losing disarms both launcher boosts; the buttons show no mark when they are enabled again.
TEST_F(BoostTest, TheEndOfALevelDisarmsTheLauncherBoosts) {
    for (wb::GameState end : {wb::GameState::WinProccess, wb::GameState::GameOver}) {
        wb::BoostVariables::AimBoost = wb::BoostVariables::ExtraSwitchBallsBoost = true;
        wb::Object& aim = button(wb::BoostType::AimBoost).object();
        aim.setActive(false);
        aim.setActive(true);
        EXPECT_TRUE(button(wb::BoostType::AimBoost).check->activeSelf()) << "still armed after a reload";
        wb::GameEvent::changeStatus(end);
        EXPECT_FALSE(wb::BoostVariables::AimBoost);
        EXPECT_FALSE(wb::BoostVariables::ExtraSwitchBallsBoost);
        aim.setActive(false);
        aim.setActive(true);
        EXPECT_FALSE(button(wb::BoostType::AimBoost).check->activeSelf());
        wb::GameEvent::changeStatus(wb::GameState::Playing);
    }
}


// Each purchase sounds once beside the gems' own sound: the rainbow and the aim boost their own clips as
// they show on the launcher, the third slot the chime of a boost bought.
TEST_F(BoostTest, EachBoostBoughtSoundsItsOwnClip) {
    struct Case {
        wb::BoostType type;
        const char* clip;
    } cases[] = {{wb::BoostType::ExtraSwitchBallsBoost, "boost_bought"},
                 {wb::BoostType::ColorBallBoost, "rainbow"},
                 {wb::BoostType::AimBoost, "aim_boost"}};
    const char* own[] = {"boost_bought", "rainbow", "aim_boost"};
    std::vector<std::string> started;
    auto listening = wb::Audio::of(engine).soundStarted.subscribe(
        [&](const wb::SoundStarted& s) { started.push_back(s.clip); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        wb::InitScript::Instance->SetGems(price(c.type));
        button(c.type).OnClickBoost();
        started.clear();
        buy();
        for (const char* clip : own) {
            EXPECT_EQ(std::count(started.begin(), started.end(), clip), std::string(clip) == c.clip ? 1 : 0)
                << clip;
        }
        EXPECT_NE(std::find(started.begin(), started.end(), "coins"), started.end()) << "the gems spent";
        purchased().setActive(false);
        frames(1);
    }
}

}  // namespace
}  // namespace wbtest

namespace wbtest {
namespace {

// Away from a level (no game controller) a press always opens the shop, armed or not.
TEST_F(FieldTest, OnTheMapAPressAlwaysOpensTheShop) {
    wb::BoostVariables::AimBoost = true;
    int opened = 0;
    wb::Boost::openShop = [&opened](wb::BoostType, std::function<void(int)>) { ++opened; };
    wb::Object& o = engine.createObject("AimButton");
    wb::Object& check = engine.createObject("Check", &o);
    auto& b = o.addComponent<wb::Boost>();
    b.boostType = wb::BoostType::AimBoost;
    b.check = &check;
    o.setActive(false);
    o.setActive(true);
    EXPECT_TRUE(check.activeSelf()) << "the armed aim boost shows its mark";
    b.OnClickBoost();
    b.OnClickBoost();
    EXPECT_EQ(opened, 2);
    wb::Boost::openShop = {};
    wb::BoostVariables::ResetBoosts();
}

}  // namespace
}  // namespace wbtest
