// The looks and sounds of the bubbles' effects: the flame trailing a fire shot, the creatures' fidget in
// their bubbles, and the clip each power-up and block plays.
#include <cmath>

#include "bubbles/powerup_support.h"
#include "engine/animation.h"
#include "engine/physics.h"
#include "game/bubbles/cub_in_bubble.h"
#include "game/bubbles/flame_trail.h"

namespace wbtest {
namespace {

class EffectsTest : public PowerupTest {
protected:
    // Clips started from now on, by name.
    void listen() {
        started.clear();
        soundSub_ = wb::Audio::of(engine).soundStarted.subscribe(
            [this](const wb::SoundStarted& s) { started.push_back(s.clip); });
    }
    bool heard(const std::string& clip) const {
        return std::find(started.begin(), started.end(), clip) != started.end();
    }
    std::vector<std::string> started;

private:
    wb::Subscription soundSub_;
};

// A fire shot streams its flame from the launcher through its flight, always on the far side of the way it
// moves; the flame is gone as soon as the shot lands, and the shot ends settled.
TEST_F(EffectsTest, AFireShotTrailsItsFlameUntilItLands) {
    ASSERT_TRUE(openLevel(level(with(fullRows(3), 0, 8, "14") + emptyRows(4))));
    EXPECT_EQ(wb::flameTrailOf(*launchBall()), nullptr) << "a plain bubble has no flame";
    ASSERT_EQ(powerAt(0, 8), wb::Powerups::FIRE);
    EXPECT_EQ(engine.find("FlameTrail"), nullptr) << "nor does a fire bubble resting in the field";
    main().SetPower(wb::Powerups::FIRE);
    wb::Ball* shot = launchBall();
    ASSERT_NE(wb::flameTrailOf(*shot), nullptr);
    frames(1);
    wb::Object* flame = engine.find("Flame");
    ASSERT_NE(flame, nullptr);
    EXPECT_NEAR(wb::Vec2::distance(flame->transform().position(), shot->transform().position()),
                wb::fire::kDistance, 1e-3f);

    wb::Ref<wb::Ball> flying = shot;
    std::optional<wb::Vec2> aim = aimForCell(3, 2, true);
    ASSERT_TRUE(aim);
    press(*aim);
    frames(6);
    release(*aim);
    int checked = 0, framesAfterLanding = -1;
    for (int i = 0; i < 600 && framesAfterLanding < 2; ++i) {
        frames(1);
        wb::Ball* b = flying.get();
        if (framesAfterLanding >= 0 || !b || !b->rb) {
            ++framesAfterLanding;
            continue;
        }
        const wb::Vec2 v = b->rb->velocity();
        wb::Object* f = engine.find("Flame");
        ASSERT_NE(f, nullptr) << "the flame went while the shot flies";
        if (v.length() < 1.f) continue;
        const wb::Vec2 back = v.normalized() * -1.f;
        const wb::Vec2 offset = f->transform().position() - b->transform().position();
        EXPECT_NEAR(offset.length(), wb::fire::kDistance, 1e-3f);
        EXPECT_GT(wb::Vec2::dot(offset.normalized(), back), 0.999f) << "the flame trails behind";
        const wb::Vec2 tip = wb::Vec2{0.f, 1.f}.rotated(f->transform().rotation());
        EXPECT_GT(wb::Vec2::dot(tip, back), 0.999f) << "its tip points away from the way it flies";
        ++checked;
    }
    EXPECT_GT(checked, 5) << "frames of flight looked at";
    EXPECT_EQ(engine.find("FlameTrail"), nullptr) << "the flame outlived the flight";
    EXPECT_EQ(engine.find("Flame"), nullptr);
    ASSERT_TRUE(settle(1800));
    expectSettled();
}

// A flame waiting in the launcher goes when the bubble loses its fire and when the level is won or lost.
TEST_F(EffectsTest, TheFlameGoesWithTheFireOrTheLevel) {
    struct Case {
        const char* what;
        std::function<void(wb::Ball&)> end;
    } cases[] = {
        {"the fire taken away", [](wb::Ball& b) { b.PowerUp(wb::Powerups::NONE); }},
        {"the level lost", [](wb::Ball&) { wb::GameEvent::changeStatus(wb::GameState::GameOver); }},
        {"the level won", [](wb::Ball&) { wb::GameEvent::changeStatus(wb::GameState::WinProccess); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(openLevel(level(fullRows(3) + emptyRows(4))));
        main().SetPower(wb::Powerups::FIRE);
        frames(2);
        ASSERT_NE(engine.find("Flame"), nullptr);
        c.end(*launchBall());
        frames(2);
        EXPECT_EQ(engine.find("FlameTrail"), nullptr);
        EXPECT_EQ(engine.find("Flame"), nullptr);
    }
}

// A creature fidgets in its bubble every 10 to 19 seconds while it sits idle; hidden under an effect it
// keeps still, and it starts again once it shows.
TEST_F(EffectsTest, ACreatureFidgetsOnlyWhileItSitsIdle) {
    ASSERT_TRUE(openLevel(level("1 1 1 1 1 8 1 1 1 1 1\n" + emptyRows(3))));
    wb::Ball* bubble = occupant(0, 5);
    ASSERT_NE(bubble, nullptr);
    wb::Object* cub = bubble->object().findChild("CubInBubble");
    ASSERT_NE(cub, nullptr);
    auto* anim = cub->getComponent<wb::Animator>();
    ASSERT_NE(anim, nullptr);
    // Runs `seconds` of play and returns the game times at which the fidget began.
    auto run = [&](double seconds) {
        std::vector<double> starts;
        bool was = false;
        const int n = static_cast<int>(std::lround(seconds / kFrame));
        for (int i = 0; i < n; ++i) {
            frames(1);
            const bool now = anim->currentState() == wb::cub_in_bubble::kIdle;
            if (now && !was) starts.push_back(engine.time().time);
            was = now;
        }
        return starts;
    };
    const double from = engine.time().time;
    const std::vector<double> starts = run(70.0);
    ASSERT_GE(starts.size(), 3u);
    std::vector<double> waits{starts[0] - from};
    for (std::size_t i = 1; i < starts.size(); ++i) waits.push_back(starts[i] - starts[i - 1]);
    for (double w : waits) {
        EXPECT_GE(w, 10.0 - 2 * kFrame);
        EXPECT_LE(w, 19.0 + 2 * kFrame);
    }
    EXPECT_EQ(cub->transform().localRotation(), 0.f) << "each fidget ends where it began";

    bubble->HideBallAndPrefabs();
    EXPECT_TRUE(run(40.0).empty()) << "hidden, it keeps still";
    wb::setSpriteVisible(bubble->object(), true);
    wb::setSpriteVisible(*cub, true);
    EXPECT_FALSE(run(20.0).empty()) << "shown again, it fidgets again";
}

// Each power-up and each step of a block plays its own clip.
TEST_F(EffectsTest, EachPowerupAndBlockPlaysItsOwnClip) {
    struct Case {
        const char* what;
        std::string rows;
        int row, col;
        wb::ItemColor color;
        const char* clip;
    } cases[] = {
        {"fire", with(fullRows(4), 3, 5, "14") + emptyRows(2), 4, 5, wb::ItemColor::YELLOW, "fire_ring"},
        {"triple", with(fullRows(4), 3, 5, "17") + emptyRows(2), 4, 5, wb::ItemColor::YELLOW, "triple_ring"},
        {"grow", with(fullRows(4), 3, 5, "15") + emptyRows(2), 4, 5, wb::ItemColor::YELLOW, "leaf"},
        {"water", with(fullRows(4), 3, 5, "16") + emptyRows(2), 4, 5, wb::ItemColor::YELLOW, "wave"},
        {"a crate's first layer", with(fullRows(1, "3"), 0, 5, "26") + emptyRows(2), 1, 5,
         wb::ItemColor::BLUE, "block_crack"},
        {"a chain's last layer", with(fullRows(1, "3"), 0, 5, "18") + emptyRows(2), 1, 5, wb::ItemColor::BLUE,
         "block_open"},
    };
    const char* own[] = {"fire_ring", "triple_ring", "leaf", "wave", "block_crack", "block_open"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(openLevel(level(c.rows)));
        listen();
        shootInto(c.row, c.col, c.color);
        EXPECT_TRUE(heard(c.clip)) << c.clip;
        for (const char* other : own) {
            if (std::string(other) != c.clip) {
                EXPECT_FALSE(heard(other)) << other;
            }
        }
    }
}

}  // namespace
}  // namespace wbtest
