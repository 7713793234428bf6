// The round field's turn: the angle of a turn and the easing towards it.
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

}  // namespace
}  // namespace wbtest
