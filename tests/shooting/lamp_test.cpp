// The power-up lamps: charging, the press that hands the power-up to the launcher bubble, and what a
// press ignores.
#include "game/shooting/lamp.h"

#include <cmath>

#include "engine/ui.h"
#include "game/shooting/lamp_lightning.h"
#include "shooting/shot_support.h"

namespace wbtest {
namespace {

class LampTest : public ShotTest {
protected:
    void SetUp() override {
        ShotTest::SetUp();
        std::string text = level("1 2 3 1 2 3 1 2 3 1 2\n0 0 0 0 0 0 0 0 0 0 0\n");
        text.replace(text.find("POWERUPS 0/0/0/0"), 16, "POWERUPS 1/0/0/1");
        ASSERT_TRUE(openLevel(text));
        fire = lampFor("Lamp_FIRE");
        ASSERT_NE(fire, nullptr);
    }
    wb::Lamp* lampFor(const char* name) {
        wb::Object* o = engine.find(name, true);
        return o ? o->getComponent<wb::Lamp>() : nullptr;
    }
    void pops(wb::ItemColor c, int n) {
        for (int i = 0; i < n; ++i) wb::Ball::OnBallDestroyed.raise(c);
    }
    wb::Lamp* fire = nullptr;
};

TEST_F(LampTest, OnlyTheLevelsPowerupsShowTheirLamps) {
    frames(2);
    struct Case {
        const char* name;
        bool shown;
    } cases[] = {{"Lamp_FIRE", true}, {"Lamp_GROW", false}, {"Lamp_WATER", false}, {"Lamp_TRIPLE", true}};
    for (const Case& c : cases) {
        wb::Object* o = engine.find(c.name, true);
        ASSERT_NE(o, nullptr) << c.name;
        EXPECT_EQ(o->activeSelf(), c.shown) << c.name;
    }
}

// Fifteen bubbles of the lamp's colour popped during play fill it; other colours and other states
// leave the charge where it is.
TEST_F(LampTest, ALampIsFullAfterExactlyItsCount) {
    EXPECT_EQ(fire->colorLamp, wb::ItemColor::RED);
    pops(wb::ItemColor::BLUE, 20);
    EXPECT_EQ(fire->fill(), 0.f);
    struct Step {
        wb::GameState state;
        int red;
        float fillAfter;
    } steps[] = {{wb::GameState::Playing, 7, 7.f / 15.f},
                 {wb::GameState::Pause, 5, 7.f / 15.f},
                 {wb::GameState::WinProccess, 5, 7.f / 15.f},
                 {wb::GameState::BlockedGame, 7, 14.f / 15.f}};
    for (const Step& s : steps) {
        wb::GameEvent::changeStatus(s.state);
        pops(wb::ItemColor::RED, s.red);
        EXPECT_NEAR(fire->fill(), s.fillAfter, 1e-6f) << static_cast<int>(s.state);
    }
    EXPECT_FALSE(fire->full());
    EXPECT_FALSE(fire->light->activeSelf());
    std::vector<wb::Powerups> filled;
    auto listening = wb::Lamp::OnLampFilled.subscribe([&](wb::Powerups p) { filled.push_back(p); });
    pops(wb::ItemColor::RED, 1);
    EXPECT_TRUE(fire->full()) << "the fifteenth";
    EXPECT_EQ(fire->fill(), 1.f);
    EXPECT_TRUE(fire->light->activeSelf());
    pops(wb::ItemColor::RED, 3);
    EXPECT_EQ(fire->fill(), 1.f);
    EXPECT_EQ(filled, std::vector<wb::Powerups>{wb::Powerups::FIRE}) << "told once, when it became full";
}

// A press on a full lamp during play gives the launcher bubble the lamp's power-up and empties the lamp;
// a press on a launcher bubble that already carries a power-up, the rainbow or a bug keeps the charge.
TEST_F(LampTest, APressHandsThePowerupToTheLauncherBubbleOnce) {
    wb::GameEvent::changeStatus(wb::GameState::Playing);
    fire->OnClick();
    EXPECT_EQ(launchBall()->PowerUp(), wb::Powerups::NONE) << "an empty lamp does nothing";

    pops(wb::ItemColor::RED, 15);
    wb::Lamp* triple = lampFor("Lamp_TRIPLE");
    pops(wb::ItemColor::YELLOW, 15);
    ASSERT_TRUE(triple->full());
    const int before = wb::Lamp::used;
    std::vector<wb::Powerups> applied;
    auto listening = wb::Lamp::OnPowerApplied.subscribe([&](wb::Powerups p) { applied.push_back(p); });
    fire->OnClick();
    EXPECT_EQ(launchBall()->PowerUp(), wb::Powerups::FIRE);
    EXPECT_EQ(fire->fill(), 0.f);
    EXPECT_EQ(wb::Lamp::used, before + 1);
    triple->OnClick();
    EXPECT_EQ(launchBall()->PowerUp(), wb::Powerups::FIRE) << "one power-up a bubble";
    EXPECT_TRUE(triple->full()) << "the charge stays";
    EXPECT_EQ(applied, std::vector<wb::Powerups>{wb::Powerups::FIRE}) << "told only of the power given";

    // The same with a rainbow bubble or a bug shot in the launcher.
    const std::function<void(wb::Ball&)> launchers[] = {
        [](wb::Ball& b) { b.SetBoost(wb::BoostType::ColorBallBoost); },
        [](wb::Ball& b) { b.BecomeBug(wb::ItemColor::BLUE); }};
    for (const auto& make : launchers) {
        ASSERT_TRUE(openLevel(level("1 2 3 1 2 3 1 2 3 1 2\n0 0 0 0 0 0 0 0 0 0 0\n")
                                  .replace(level("").find("POWERUPS 0/0/0/0"), 16, "POWERUPS 1/0/0/0")));
        fire = lampFor("Lamp_FIRE");
        pops(wb::ItemColor::RED, 15);
        make(*launchBall());
        fire->OnClick();
        EXPECT_EQ(launchBall()->PowerUp(), wb::Powerups::NONE);
        EXPECT_TRUE(fire->full());
    }
}


// Each lamp strikes its lightning from where it stands on screen to the launcher slot, follows the slot
// while it shows, and hides by itself once it is over; the press sounds the lightning.
TEST_F(LampTest, TheLightningStrikesFromEachLampToTheLauncher) {
    std::string text = level("1 2 3 1 2 3 1 2 3 1 2\n0 0 0 0 0 0 0 0 0 0 0\n");
    text.replace(text.find("POWERUPS 0/0/0/0"), 16, "POWERUPS 1/1/1/1");
    ASSERT_TRUE(openLevel(text));
    frames(2);
    std::vector<std::string> started;
    auto listening = wb::Audio::of(engine).soundStarted.subscribe(
        [&](const wb::SoundStarted& s) { started.push_back(s.clip); });
    wb::Object* slot = engine.find("boxCatapult");
    ASSERT_NE(slot, nullptr);
    // The bolt leaves from the lamp and its far end is on the slot.
    auto expectStrike = [&](wb::Object& lightning, wb::Vec2 lampAt) {
        const wb::Vec2 from = lightning.transform().position();
        EXPECT_LT(wb::Vec2::distance(from, lampAt), 0.05f) << "it leaves from the lamp";
        const wb::Vec2 along = wb::Vec2{1.f, 0.f}.rotated(lightning.transform().rotation());
        const wb::Vec2 toSlot = slot->transform().position() - from;
        EXPECT_GT(wb::Vec2::dot(along, toSlot.normalized()), 0.9999f) << "it turns toward the launcher";
        wb::Object* bolt = lightning.findChild("Bolt");
        ASSERT_NE(bolt, nullptr);
        const wb::Vec2 end = from + along * bolt->transform().localScale().x;
        EXPECT_LT(wb::Vec2::distance(end, slot->transform().position()), 0.02f) << "it reaches the launcher";
    };
    std::vector<wb::Vec2> places;
    for (const char* name : {"Lamp_FIRE", "Lamp_GROW", "Lamp_WATER", "Lamp_TRIPLE"}) {
        SCOPED_TRACE(name);
        wb::Lamp* lamp = lampFor(name);
        ASSERT_NE(lamp, nullptr);
        pops(lamp->colorLamp, wb::Lamp::kBubblesToFill);
        launchBall()->PowerUp(wb::Powerups::NONE);
        started.clear();
        lamp->OnClick();
        EXPECT_NE(std::find(started.begin(), started.end(), "lightning"), started.end());
        wb::Object* lightning = lamp->lightningEffect.get();
        ASSERT_NE(lightning, nullptr);
        frames(1);
        ASSERT_TRUE(lightning->activeSelf());
        const wb::Rect r = lamp->object().getComponent<wb::RectTransform>()->screenRect();
        const wb::Vec2 lampAt = wb::screenToWorld({r.x + r.w * 0.5f, r.y + r.h * 0.5f});
        for (const wb::Vec2& p : places) EXPECT_GT(wb::Vec2::distance(p, lampAt), 0.5f) << "a place of its own";
        places.push_back(lampAt);
        expectStrike(*lightning, lampAt);
        const wb::Vec2 rest = slot->transform().position();
        slot->transform().setPosition(rest + wb::Vec2{0.8f, 0.3f});
        frames(1);
        expectStrike(*lightning, lampAt);
        slot->transform().setPosition(rest);
        int shown = 0;
        while (lightning->activeSelf() && shown < 120) {
            frames(1);
            ++shown;
        }
        EXPECT_FALSE(lightning->activeSelf()) << "it hides once its sparks are over";
        EXPECT_GT(shown, 10) << "shown for a moment";
    }
}

}  // namespace
}  // namespace wbtest
