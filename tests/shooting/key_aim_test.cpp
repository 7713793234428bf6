// Aiming and shooting by keys and by a gamepad, driven by key scripts through engine Input.
#include <cmath>

#include "game/shooting/aim_input.h"
#include "shooting/shot_support.h"

namespace wbtest {
namespace {

// Feeds key, gamepad and stick events into the engine's input queue and checks the aim angle, the
// dotted line and the shots that follow. Events take effect only as frames run, so the helpers
// queue an event and the tests then advance frames. The aim has one owner at a time, shown by
// byKeys: turning by keys takes it during play, and a pointer press takes it back. Tests that need
// two keys held together queue the downs and ups themselves, because a script plays its keys one
// after another.
const std::string kRowAndOne = "1 1 1 1 1 1 1 1 1 1 1\n0 0 0 0 0 2 0 0 0 0 0\n";

// One line of a key script: the key (by its engine name) goes down, stays down for `hold` frames and goes up.
struct KeyStep {
    const char* key;
    int hold;
};

class KeyAimTest : public ShotTest {
protected:
    // An unknown name fails the assertion, which leaves only this helper and not the calling test;
    // the return keeps the empty result from being dereferenced.
    void down(const char* name) {
        auto k = wb::keyFromName(name);
        ASSERT_TRUE(k) << name;
        engine.input().queue({wb::InputEvent::Type::keyDown, {}, *k});
    }
    void up(const char* name) {
        auto k = wb::keyFromName(name);
        ASSERT_TRUE(k) << name;
        engine.input().queue({wb::InputEvent::Type::keyUp, {}, *k});
    }
    // The frame after each release lets the key come up before the next one goes down. Without it,
    // repeated taps of the same key would reach the input in a single frame. A step therefore
    // costs hold + 1 frames.
    void play(std::initializer_list<KeyStep> script) {
        for (const KeyStep& s : script) {
            down(s.key);
            frames(s.hold);
            up(s.key);
            frames(1);
        }
    }
    // Sends one axis event and no return to rest, so a caller that wants the stick released must
    // send 0 afterwards.
    void stick(float x) {
        wb::InputEvent e{wb::InputEvent::Type::axisMotion};
        e.axis = wb::Axis::leftX;
        e.value = x;
        engine.input().queue(e);
    }
    const wb::AimInput& aim() { return wb::levelAim(engine); }
    // Needs an open scene that holds a DrawLine, since drawLine gives null when there is none.
    // Empty entries in the row of dots are skipped.
    int visibleDots() {
        int n = 0;
        for (const wb::Ref<wb::Object>& d : drawLine()->pointers[0]) n += d && wb::spriteVisible(*d);
        return n;
    }
    wb::DrawLine* drawLine() {
        auto lines = engine.findObjectsOfType<wb::DrawLine>();
        return lines.empty() ? nullptr : lines.front();
    }
};

TEST_F(KeyAimTest, ArrowsAndTheStickTurnTheAimWithinItsLimits) {
    ASSERT_TRUE(openLevel(level(kRowAndOne)));
    struct Case {
        const char* what;
        std::initializer_list<KeyStep> script;
        float stickX;
        float minAngle, maxAngle;
    };
    // Angles are in degrees from straight up, negative to the left. Thirty frames are half a
    // second, so 30 to 40 degrees means a turn of 60 to 80 degrees a second, while a hold of one
    // frame counts as a single tap step.
    const Case cases[] = {
        {"left for half a second", {{"left", 30}}, 0.f, -40.f, -30.f},
        {"right for half a second", {{"right", 30}}, 0.f, 30.f, 40.f},
        {"the d-pad turns as the arrows do", {{"pad_right", 30}}, 0.f, 30.f, 40.f},
        {"three taps of left: a step each", {{"left", 1}, {"left", 1}, {"left", 1}}, 0.f,
         -3.f * wb::AimInput::kTapStep - 0.01f, -3.f * wb::AimInput::kTapStep + 0.01f},
        {"left, then right as long: back to straight up", {{"left", 30}, {"right", 30}}, 0.f, -1.f, 1.f},
        {"left for five seconds stops at the limit", {{"left", 300}}, 0.f, -wb::AimInput::kMaxAngle,
         -wb::AimInput::kMaxAngle + 0.01f},
        {"the stick half right for a second", {}, 0.5f, 12.f, 26.f},
        {"the stick inside its dead zone", {}, 0.2f, -0.01f, 0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The level is opened once for all cases, so the angle left by the previous case has to be
        // cleared here.
        wb::AimInput::reset();
        play(c.script);
        if (c.stickX != 0.f) {
            stick(c.stickX);
            frames(60);
            stick(0.f);
            frames(1);
        }
        // With no key pressed and the stick at or under the dead zone, nothing may claim the aim,
        // so there is no angle or aim point to check.
        if (c.script.size() == 0 && c.stickX <= wb::Input::kStickDeadZone) {
            EXPECT_FALSE(aim().byKeys) << "a resting stick does not take the aim";
            continue;
        }
        EXPECT_TRUE(aim().byKeys);
        EXPECT_GE(aim().angle, c.minAngle);
        EXPECT_LE(aim().angle, c.maxAngle);
        // The aim point is along the angle from the launcher, inside the band where a point aims.
        const wb::Vec2 d = aim().aim - wb::DrawLine::waypoints[0];
        // atan2 takes x first here because the angle is measured from the vertical: an offset of
        // (1, 1) gives 45 and (0, 1) gives 0.
        EXPECT_NEAR(std::atan2(d.x, d.y) * 180.f / 3.14159265f, aim().angle, 0.01f);
        EXPECT_GT(aim().aim.y, main().lowerLineAngle);
        EXPECT_LT(aim().aim.y, main().topBorderForTouchInput);
    }
}

TEST_F(KeyAimTest, TheKeyShotLandsWhereTheAimLineShowed) {
    ASSERT_TRUE(openLevel(level(kRowAndOne)));
    setLaunchColor(wb::ItemColor::RED);
    wb::Ball* shot = launchBall();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(visibleDots(), 0) << "no line before any aim";
    play({{"left", 12}});
    frames(6);
    EXPECT_GT(visibleDots(), 0) << "the line shows while aiming by keys";
    ASSERT_TRUE(main().BallOnLine[0]);
    const wb::Vec2 predicted = main().finalTargetPosition;
    ASSERT_FALSE(predicted == wb::Vec2{});
    // Space right after a turn: the aim holds while the shot waits for the line to stand still.
    down("right");
    frames(1);
    down("space");
    frames(1);
    up("space");
    const float heldAngle = aim().angle;
    for (int i = 0; i < 10 && !shot->setTarget; ++i) frames(1);
    up("right");
    EXPECT_FLOAT_EQ(aim().angle, heldAngle) << "no turn while the shot waited";
    EXPECT_TRUE(shot->setTarget) << "the shot left";
    EXPECT_FLOAT_EQ(wb::LevelData::LimitAmount(), 19.f);
    // Read again because the short turn to the right moved the line after predicted was taken; the
    // shot has to match the line as it stood when it left.
    const wb::Vec2 shownNow = main().finalTargetPosition;
    ASSERT_TRUE(settle());
    ASSERT_NE(shot->square.get(), nullptr);
    EXPECT_NEAR(shot->transform().position().x, shownNow.x, 1e-3f);
    EXPECT_NEAR(shot->transform().position().y, shownNow.y, 1e-3f);
    EXPECT_EQ(wb::GameEvent::currentStatus(), wb::GameState::Playing);
    EXPECT_GT(visibleDots(), 0) << "the key aim stays up for the next shot";
}

TEST_F(KeyAimTest, TheGamepadShootsAndSwapsAsTheKeysDo) {
    struct Case {
        const char* what;
        const char* shoot;
        const char* swap;
    };
    for (const Case& c : {Case{"keyboard", "space", "tab"}, Case{"gamepad", "pad_a", "pad_right_shoulder"},
                          Case{"gamepad, other shoulder", "pad_a", "pad_left_shoulder"}}) {
        SCOPED_TRACE(c.what);
        // Reopening gives each case a fresh limit of 20 moves. The swap is free and the shot costs
        // one, hence 19 at the end.
        ASSERT_TRUE(openLevel(level(kRowAndOne)));
        wb::Ball* first = launchBall();
        wb::Ball* next = main().boxSecond ? main().boxSecond->Busy() : nullptr;
        ASSERT_NE(first, nullptr);
        ASSERT_NE(next, nullptr);
        play({{c.swap, 1}});
        for (int i = 0; i < 120 && launchBall() != next; ++i) frames(1);
        EXPECT_EQ(launchBall(), next) << "the next bubble came into the launcher";
        // The swap has to finish before the shoot key is pressed, and the launch bubble is then
        // fetched again because it is no longer first.
        ASSERT_TRUE(settle());
        wb::Ball* shot = launchBall();
        play({{c.shoot, 1}});
        for (int i = 0; i < 10 && !shot->setTarget; ++i) frames(1);
        EXPECT_TRUE(shot->setTarget) << "straight up, without turning first";
        ASSERT_TRUE(settle());
        EXPECT_FLOAT_EQ(wb::LevelData::LimitAmount(), 19.f);
    }
}

TEST_F(KeyAimTest, ThePointerTakesTheAimBack) {
    ASSERT_TRUE(openLevel(level(kRowAndOne)));
    play({{"left", 20}});
    ASSERT_TRUE(aim().byKeys);
    const wb::Vec2 target = cell(1, 5) + wb::Vec2{0.f, -0.2f};
    press(target);
    frames(6);
    EXPECT_FALSE(aim().byKeys);
    EXPECT_EQ(main().BallOnLine[0].get(), occupant(1, 5)) << "the line follows the pointer again";
    // Arrows while the pointer is held do not take the aim away from it.
    play({{"left", 5}});
    EXPECT_FALSE(aim().byKeys);
    wb::Ball* shot = launchBall();
    release(target);
    frames(1);
    EXPECT_TRUE(shot->setTarget);
    ASSERT_TRUE(settle());
    // This differs from a shot by keys, after which the line stays up for the next one.
    EXPECT_EQ(visibleDots(), 0) << "after a pointer shot the line is gone";
}

TEST_F(KeyAimTest, TheShootKeyOutsidePlayFiresNothing) {
    ASSERT_TRUE(openLevel(level(kRowAndOne)));
    wb::GameEvent::changeStatus(wb::GameState::Pause);
    wb::Ball* shot = launchBall();
    play({{"space", 1}, {"left", 30}});
    frames(10);
    EXPECT_FALSE(shot->setTarget);
    EXPECT_FALSE(aim().byKeys) << "the arrows in a popup are the menu's";
    EXPECT_EQ(aim().angle, 0.f);
    EXPECT_EQ(visibleDots(), 0) << "no line while paused";
    EXPECT_FLOAT_EQ(wb::LevelData::LimitAmount(), 20.f);
    wb::GameEvent::changeStatus(wb::GameState::Playing);
    // Ten frames is also the longest the other tests wait for a requested shot to leave, so a
    // request kept from the pause would show up here.
    frames(10);
    EXPECT_FALSE(shot->setTarget) << "a shot asked for in the pause is not kept for later";
}

}  // namespace
}  // namespace wbtest
