// Rigid bodies: forces for one step, gravity, write-back to the transform, adding and removing at run time.
#include "physics_support.h"

namespace {

using namespace wb;
using wbtest::names;

using Bodies = wbtest::PhysicsTest;

TEST_F(Bodies, AForceActsForOneStepOnly) {
    world.setGravity({0.f, 0.f});
    Object& o = circle("ball", {0.f, 0.f}, 0.3f);
    RigidBody& b = body(o);
    step();  // the body joins; nothing pushes it yet
    b.addForce({10.f, -5.f});
    step();
    // velocity change = force x step / mass (mass 1)
    EXPECT_NEAR(b.velocity().x, 10.f * 0.02f, 1e-5f);
    EXPECT_NEAR(b.velocity().y, -5.f * 0.02f, 1e-5f);
    step();
    EXPECT_NEAR(b.velocity().x, 0.2f, 1e-5f);  // no second push
    EXPECT_NEAR(o.transform().position().x, 0.2f * 0.02f * 2.f, 1e-5f);
}

TEST_F(Bodies, ARelativeForceTurnsWithTheObjectAndMassDividesIt) {
    world.setGravity({0.f, 0.f});
    Object& o = circle("ball", {0.f, 0.f}, 0.3f);
    o.transform().setRotation(90.f);
    RigidBody& b = body(o);
    b.setFreezeRotation(true);
    b.setMass(2.f);
    b.addRelativeForce({10.f, 0.f});  // given before the first step: kept until then
    step();
    EXPECT_NEAR(b.velocity().x, 0.f, 1e-5f);
    EXPECT_NEAR(b.velocity().y, 10.f * 0.02f / 2.f, 1e-5f);
}

TEST_F(Bodies, GravityScaleAndTheWorldsGravityMoveTheObject) {
    Object& o = circle("ball", {0.f, 10.f}, 0.1f);
    RigidBody& b = body(o, 0.75f);
    steps(10);
    EXPECT_NEAR(b.velocity().y, -9.81f * 0.75f * 0.2f, 1e-3f);
    EXPECT_LT(o.transform().position().y, 10.f);
    EXPECT_EQ(o.transform().position().x, 0.f);
    // The collider went with the body.
    EXPECT_EQ(names(world.overlapCircle(o.transform().position(), 0.01f)), std::vector<std::string>{"ball"});
}

TEST_F(Bodies, KinematicBodiesIgnoreGravityAndStopWhenMadeKinematic) {
    Object& o = circle("ball", {0.f, 0.f}, 0.1f);
    RigidBody& b = body(o);
    steps(5);
    ASSERT_LT(b.velocity().y, 0.f);
    b.setKinematic(true);
    Vec2 at = o.transform().position();
    steps(5);
    EXPECT_EQ(b.velocity(), Vec2{});
    EXPECT_EQ(o.transform().position(), at);
    b.setVelocity({1.f, 0.f});  // a kinematic body moves with its velocity
    steps(5);
    EXPECT_NEAR(o.transform().position().x, at.x + 0.1f, 1e-4f);
}

TEST_F(Bodies, MovingTheObjectTeleportsTheBody) {
    world.setGravity({0.f, 0.f});
    Object& o = circle("ball", {0.f, 0.f}, 0.1f);
    RigidBody& b = body(o);
    b.setVelocity({1.f, 0.f});
    step();
    o.transform().setPosition({50.f, 50.f});
    step();
    EXPECT_NEAR(o.transform().position().x, 50.02f, 1e-4f);
    EXPECT_NEAR(o.transform().position().y, 50.f, 1e-4f);
}

TEST_F(Bodies, AddingAndRemovingABodyAtRunTimeMovesTheColliders) {
    Object& field = engine.createObject("field");
    Object& o = circle("ball", {1.f, 0.f}, 0.2f, 0, &field);
    step();
    RigidBody& b = body(o);
    steps(5);
    Vec2 fell = o.transform().position();
    EXPECT_LT(fell.y, 0.f);
    EXPECT_EQ(names(world.overlapCircle(fell, 0.01f)), std::vector<std::string>{"ball"});
    EXPECT_EQ(o.getComponent<Collider>()->attachedRigidBody(), &b);
    engine.destroy(b);
    frames(1);  // the component goes at the frame's end
    EXPECT_EQ(o.getComponent<Collider>()->attachedRigidBody(), nullptr);
    steps(3);
    EXPECT_EQ(o.transform().position(), fell);  // no body: it stays
    field.transform().setPosition({0.f, 5.f});  // and follows its parent again
    EXPECT_EQ(names(world.overlapCircle(fell + Vec2{0.f, 5.f}, 0.01f)), std::vector<std::string>{"ball"});
}

TEST_F(Bodies, ACopyOfATemplateGetsItsOwnBody) {
    world.setGravity({0.f, 0.f});
    Object& t = engine.createTemplate("ball");
    t.addComponent<CircleCollider>(0.25f);
    RigidBody& tb = t.addComponent<RigidBody>();
    tb.setVelocity({2.f, 0.f});
    Object& a = engine.instantiate(t, Vec2{0.f, 0.f}, 0.f);
    Object& c = engine.instantiate(t, Vec2{0.f, 5.f}, 0.f);
    steps(10);
    EXPECT_NEAR(a.transform().position().x, 0.4f, 1e-3f);
    EXPECT_NEAR(c.transform().position().x, 0.4f, 1e-3f);
    EXPECT_FALSE(tb.inWorld());
    EXPECT_EQ(world.bodyCount(), 2u);
    EXPECT_NEAR(a.getComponent<CircleCollider>()->worldRadius(), 0.25f, 1e-6f);
}

TEST_F(Bodies, ColliderScalesWithTheObject) {
    Object& parent = engine.createObject("parent");
    parent.transform().setLocalScale({2.f, 2.f});
    Object& o = circle("c", {1.f, 0.f}, 0.5f, 0, &parent);
    o.transform().setLocalScale({1.f, 3.f});
    // world radius 0.5 x max(2, 6) = 3 around (2, 0)
    EXPECT_NEAR(o.getComponent<CircleCollider>()->worldRadius(), 3.f, 1e-6f);
    EXPECT_EQ(names(world.overlapCircle({4.9f, 0.f}, 0.f)), std::vector<std::string>{"c"});
    EXPECT_TRUE(world.overlapCircle({5.1f, 0.f}, 0.f).empty());
    Rect r = o.getComponent<Collider>()->bounds();
    EXPECT_NEAR(r.x, -1.f, 1e-4f);
    EXPECT_NEAR(r.w, 6.f, 1e-4f);
}

TEST_F(Bodies, ATurnedBoxTurnsItsShape) {
    Object& o = box("b", {0.f, 0.f}, {4.f, 0.5f});
    EXPECT_EQ(names(world.overlapCircle({1.8f, 0.f}, 0.01f)), std::vector<std::string>{"b"});
    o.transform().setRotation(90.f);
    EXPECT_TRUE(world.overlapCircle({1.8f, 0.f}, 0.01f).empty());
    EXPECT_EQ(names(world.overlapCircle({0.f, 1.8f}, 0.01f)), std::vector<std::string>{"b"});
}

}  // namespace

namespace {

// A small circle shot at 40 units a second (0.8 a step) at a wall 0.1 thick: swept between steps it stops
// at the wall; stepped only, it passes through.
TEST_F(Bodies, ContinuousCollisionStopsFastBodiesAtThinWalls) {
    world.setGravity({0.f, 0.f});
    for (bool continuous : {true, false}) {
        SCOPED_TRACE(continuous);
        world.continuousCollision = continuous;
        Object& wall = box("wall", {2.f, 0.f}, {0.1f, 4.f});
        Object& o = circle("ball", {0.f, 0.f}, 0.05f);
        RigidBody& b = body(o, 0.f);
        b.setVelocity({40.f, 0.f});
        steps(10);
        if (continuous) {
            EXPECT_LT(o.transform().position().x, 2.f);
        } else {
            EXPECT_GT(o.transform().position().x, 2.f);
        }
        engine.destroy(o);
        engine.destroy(wall);
        frames(1);
    }
}

}  // namespace

namespace {

// Far from every shape it can touch, a body is moved by the world itself: the same path as Box2D's to the
// last bit, found by queries all the way, and back in Box2D in time for what it meets.
TEST_F(Bodies, AFreeFlyingBodyMovesAsInBox2DAndIsFoundByQueries) {
    constexpr int kFree = 20, kKept = 21, kCrowd = 22;
    world.setCollision(kFree, kKept, false);
    world.setCollision(kCrowd, kFree, false);
    world.setCollision(kCrowd, kCrowd, false);
    // Forty shapes far away on a layer only `kept` collides with: too many to judge, so it stays in Box2D.
    for (int i = 0; i < 40; ++i) box("crowd" + std::to_string(i), {1000.f + 2.f * i, 0.f}, {1.f, 1.f}, kCrowd);
    Object& a = circle("free", {0.f, 50.f}, 0.25f, kFree);
    Object& b = circle("kept", {0.f, 50.f}, 0.25f, kKept);
    for (Object* o : {&a, &b}) {
        RigidBody& rb = body(*o, 0.75f);
        rb.setMass(2.f);
        rb.setVelocity({1.5f, 4.f});
        rb.setAngularVelocity(90.f);
        rb.addRelativeForce({-40.f, 120.f});
    }
    for (int i = 0; i < 120; ++i) {
        step();
        if (i == 10) {
            EXPECT_EQ(world.freeFlightCount(), 1u);
        }
        ASSERT_EQ(a.transform().position(), b.transform().position()) << "step " << i;
        ASSERT_EQ(a.transform().rotation(), b.transform().rotation()) << "step " << i;
        ASSERT_EQ(a.getComponent<RigidBody>()->velocity(), b.getComponent<RigidBody>()->velocity());
    }
    const Vec2 at = a.transform().position();
    const uint32_t mask = Layers::bit(kFree);
    EXPECT_EQ(world.overlapPoint(at, mask), a.getComponent<Collider>());
    EXPECT_EQ(names(world.overlapCircle(at + Vec2{0.4f, 0.f}, 0.2f, mask)), std::vector<std::string>{"free"});
    auto ray = world.raycast(at + Vec2{-5.f, 0.f}, {1.f, 0.f}, 10.f, mask);
    ASSERT_TRUE(ray.has_value());
    EXPECT_EQ(ray->object, &a);
    EXPECT_NEAR(ray->distance, 4.75f, 1e-3f);
    auto cast = world.circleCast(at + Vec2{0.f, 5.f}, 0.25f, {0.f, -1.f}, 10.f, mask);
    ASSERT_TRUE(cast.has_value());
    EXPECT_NEAR(cast->distance, 4.5f, 1e-3f);
}

// Dropped from high up onto a floor, through a trigger on the way: the body leaves free flight in time to
// enter and leave the trigger once and to land on the floor.
TEST_F(Bodies, AFreeFlyingBodyComesBackForWhatItMeets) {
    struct Counter : Component {
        int enters = 0, exits = 0, landings = 0;
        void onTriggerEnter(Collider&) override { ++enters; }
        void onTriggerExit(Collider&) override { ++exits; }
        void onCollisionEnter(const Collision&) override { ++landings; }
    };
    Object& floor = box("floor", {0.f, -0.5f}, {10.f, 1.f});
    (void)floor;
    Object& zone = box("zone", {0.f, 10.f}, {10.f, 1.f});
    zone.getComponent<Collider>()->setTrigger(true);
    Object& ball = circle("ball", {0.f, 60.f}, 0.2f);
    auto& seen = ball.addComponent<Counter>();
    body(ball);
    bool wasFree = false;
    for (int i = 0; i < 400; ++i) {
        step();
        wasFree = wasFree || world.freeFlightCount() == 1;
    }
    EXPECT_TRUE(wasFree);
    EXPECT_EQ(seen.enters, 1);
    EXPECT_EQ(seen.exits, 1);
    EXPECT_EQ(seen.landings, 1);
    EXPECT_NEAR(ball.transform().position().y, 0.2f, 0.02f) << "resting on the floor";
    EXPECT_EQ(world.freeFlightCount(), 0u) << "touching the floor: in Box2D";
}

}  // namespace
