// The round field's turn: the angle of a turn and the easing towards it, and where the wheel hangs so that
// it turns under the score strip.
#include "engine/camera.h"
#include "field/field_support.h"
#include "game/field/lock_level_rounded.h"

namespace wbtest {
namespace {

class RoundTest : public FieldTest {};

TEST_F(RoundTest, ATurnIsAQuarterOfTheAngleAndEasesByTheFrameTime) {
    wb::Object& field = engine.createObject("-Meshes");
    field.transform().setPosition({0.f, 3.27f});
    wb::Object& slot = engine.createObject("boxCatapult");
    slot.transform().setPosition({0.f, -4.f});
    auto& lock = field.addComponent<wb::LockLevelRounded>();
    std::vector<std::string> sounds;
    wb::FieldHooks::playSound = [&](const std::string& s) { sounds.push_back(s); };
    frames(1);
    EXPECT_EQ(wb::LockLevelRounded::Instance.get(), &lock);
    EXPECT_EQ(lock.staticPos, (wb::Vec2{0.f, 3.27f}));

    // A shot right of the centre, level with it: the lines meet at about 180 - 63.4 degrees.
    const wb::Vec2 shot{3.635f, 3.27f};
    const float expected =
        wb::Vec2::angle(slot.transform().position() - shot, shot - field.transform().position());
    lock.Rotate({}, shot);
    EXPECT_NEAR(lock.angle, -expected * 0.25f, 1e-4f);
    EXPECT_NEAR(lock.newRot, expected * 0.25f, 1e-4f) << "turned about the axis into the screen";
    EXPECT_TRUE(lock.addForce);
    EXPECT_EQ(sounds, std::vector<std::string>{"kreakWheel"});

    // Each frame closes the frame time's share of the remaining gap (nearly linear for small turns).
    float before = field.transform().rotation();
    frames(1);
    float after = field.transform().rotation();
    EXPECT_NEAR(after - before, (lock.newRot - before) * kFrame, 0.01f);
    frames(600);
    EXPECT_NEAR(field.transform().rotation(), lock.newRot, 0.2f);

    // A shot left of the centre turns the other way.
    lock.Rotate({}, {-3.f, 3.27f});
    EXPECT_GT(lock.angle, 0.f);
}

TEST_F(RoundTest, QuaternionEasingTakesTheShorterArc) {
    EXPECT_NEAR(wb::LockLevelRounded::nlerpDegrees(0.f, 90.f, 1.f), 90.f, 1e-3f);
    EXPECT_NEAR(wb::LockLevelRounded::nlerpDegrees(0.f, 90.f, 0.5f), 45.f, 1e-3f);
    EXPECT_NEAR(wb::LockLevelRounded::nlerpDegrees(170.f, -170.f, 0.5f), 180.f, 1e-2f);
    EXPECT_TRUE(wb::LockLevelRounded::sameRotation(10.f, 370.f));
    EXPECT_FALSE(wb::LockLevelRounded::sameRotation(10.f, 11.f));
}

TEST_F(RoundTest, TheWheelHangsLowEnoughToTurnUnderTheStrip) {
    using wb::LockLevelRounded;
    // The game's framing leaves the view clear up to 6.32 (the strip covers 6.32 .. 6.9).
    EXPECT_NEAR(LockLevelRounded::clearTop(nullptr), 6.32f, 1e-4f);
    // A bubble 3 units out reaches 3.335 from the pivot, whichever way the wheel turns.
    EXPECT_NEAR(LockLevelRounded::reach({{0.f, -1.f}, {-1.8f, 2.4f}, {2.f, 0.f}}), 3.335f, 1e-4f);
    EXPECT_EQ(LockLevelRounded::reach({}), 0.f);

    struct Case {
        const char* what;
        float wanted, reach, top, floor, expected;
    };
    const Case cases[] = {
        {"a wheel that fits stays where it was meant to hang", 3.27f, 2.9f, 6.32f, -1.f, 3.27f},
        {"exactly touching the strip still fits", 3.27f, 3.05f, 6.32f, -1.f, 3.27f},
        {"a wide wheel is lowered until its sweep clears the strip", 3.27f, 4.0773f, 6.32f, -1.f, 2.2427f},
        {"but never so far that its sweep covers the launcher", 3.27f, 4.0773f, 6.32f, 2.5f, 2.5f},
        {"a floor above the wanted height never lifts the wheel", 3.27f, 9.f, 6.32f, 4.f, 3.27f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(LockLevelRounded::wheelHeight(c.wanted, c.reach, c.top, c.floor), c.expected, 1e-4f);
    }

    // The strip is interface: when the camera grows (a banner below), it covers more of the world.
    wb::Object& eye = engine.createObject("Eye");
    eye.transform().setPosition({0.165f, -0.3f});
    auto& cam = eye.addComponent<wb::Camera>();
    cam.orthographicSize = 7.2f;
    EXPECT_NEAR(LockLevelRounded::clearTop(&cam), 6.32f, 1e-3f);
    cam.orthographicSize = 8.f;
    eye.transform().setPosition({0.165f, -1.1f});  // the same top edge, 6.9
    EXPECT_NEAR(LockLevelRounded::clearTop(&cam), 6.9f - 0.58f * 8.f / 7.2f, 1e-3f);
}

TEST_F(RoundTest, AShotThatSticksOutsideTheWheelSinksTheFieldUntilItClearsTheStrip) {
    makeField(wb::TargetType::Round, 17);
    container->transform().setPosition({0.f, 3.27f});
    creator->createMesh();
    wb::Object& slot = engine.createObject("boxCatapult");
    slot.transform().setPosition(wb::framing::kLauncherPosition);
    // A small wheel around the centre cell (10, 5), which sits 0.1 under the pivot.
    for (auto [r, c] : std::vector<Cell>{{10, 5}, {9, 4}, {9, 5}, {11, 4}, {11, 5}, {10, 4}, {10, 6}}) {
        bubbleAt(r, c);
    }
    auto& lock = container->addComponent<wb::LockLevelRounded>();
    frames(1);
    const float resting = container->transform().position().y;
    EXPECT_NEAR(resting, 3.27f, 1e-4f);

    // A popped bubble far out does not count.
    wb::Ball* popped = bubbleAt(15, 5);
    popped->destroyStarted = true;
    lock.Rotate({}, popped->object().transform().position());
    frames(30);
    EXPECT_NEAR(container->transform().position().y, resting, 1e-4f) << "nothing stuck out: no sink";

    // A shot that stays 3.02 units under the pivot: turned upwards it would reach 3.27 + 3.02 + 0.335.
    wb::Ball* stuck = bubbleAt(15, 5);
    const float reach = (stuck->object().transform().position() - container->transform().position()).length() + 0.335f;
    lock.Rotate({}, stuck->object().transform().position());
    frames(1);
    EXPECT_NEAR(container->transform().position().y, resting, 1e-4f) << "the wheel is measured once the shot rests";
    frames(60);
    const float sunk = container->transform().position().y;
    EXPECT_NEAR(sunk, 6.32f - reach, 0.01f);
    EXPECT_LE(lock.currentReach() + sunk, 6.32f + 0.01f);

    // A wheel grown too big for the view sinks only until its sweep reaches y -2, above the launcher.
    wb::Ball* far = bubbleAt(17, 5);
    const float farReach = (far->object().transform().position() - container->transform().position()).length() + 0.335f;
    ASSERT_GT(farReach * 2.f, 6.32f + 2.f) << "too big for the room between the strip and y -2";
    lock.Rotate({}, far->object().transform().position());
    frames(60);
    const float lowest = container->transform().position().y;
    EXPECT_NEAR(lowest, -2.f + farReach, 0.01f);

    // Once the stuck bubbles have gone the field stays down (it never climbs back while the wheel turns).
    engine.destroy(stuck->object());
    engine.destroy(far->object());
    lock.Rotate({}, {1.f, 1.f});
    frames(60);
    EXPECT_NEAR(container->transform().position().y, lowest, 1e-4f);
}

}  // namespace
}  // namespace wbtest
