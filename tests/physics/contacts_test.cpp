// Contacts: enter, stay and exit for triggers and collisions, delivered after the step to every enabled
// component of both objects; filtering by the collision matrix; safety of changes made in callbacks.
#include <functional>

#include "physics_support.h"

namespace {

using namespace wb;

// Counts the contact callbacks its object receives.
struct Recorder : Component {
    int triggerEnter = 0, triggerStay = 0, triggerExit = 0;
    int collisionEnter = 0, collisionStay = 0, collisionExit = 0;
    std::vector<std::string> log;
    Collision last;
    std::function<void(Collider&)> onEnterTrigger;
    std::function<void(const Collision&)> onEnterCollision;

    void onTriggerEnter(Collider& other) override {
        ++triggerEnter;
        log.push_back("trigger enter " + other.object().name());
        if (onEnterTrigger) onEnterTrigger(other);
    }
    void onTriggerStay(Collider&) override { ++triggerStay; }
    void onTriggerExit(Collider& other) override {
        ++triggerExit;
        log.push_back("trigger exit " + other.object().name());
    }
    void onCollisionEnter(const Collision& c) override {
        ++collisionEnter;
        last = c;
        log.push_back("collision enter " + c.object->name());
        if (onEnterCollision) onEnterCollision(c);
    }
    void onCollisionStay(const Collision&) override { ++collisionStay; }
    void onCollisionExit(const Collision& c) override {
        ++collisionExit;
        log.push_back("collision exit " + c.object->name());
    }
};

class Contacts : public wbtest::PhysicsTest {
protected:
    // A falling ball above a trigger zone 1 unit tall at y = 0.
    Object* ball = nullptr;
    Object* zone = nullptr;
    void makeFall(float ballY = 1.f) {
        zone = &box("zone", {0.f, 0.f}, {4.f, 1.f}, Layers::kPot);
        zone->getComponent<Collider>()->setTrigger(true);
        zone->addComponent<Recorder>();
        ball = &circle("ball", {0.f, ballY}, 0.1f, Layers::kFallingBall);
        ball->addComponent<Recorder>();
        body(*ball);
    }
    Recorder& rec(Object* o) { return *o->getComponent<Recorder>(); }
};

TEST_F(Contacts, AFallingBodyEntersATriggerOnceStaysAndLeaves) {
    makeFall();
    int steps = 0;
    while (rec(zone).triggerEnter == 0 && steps < 100) {
        step();
        ++steps;
    }
    ASSERT_EQ(rec(zone).triggerEnter, 1);
    EXPECT_EQ(rec(ball).triggerEnter, 1);  // both objects hear of it
    EXPECT_EQ(rec(zone).log.front(), "trigger enter ball");
    EXPECT_EQ(rec(ball).log.front(), "trigger enter zone");
    EXPECT_EQ(rec(zone).triggerStay, 0);
    step();
    EXPECT_EQ(rec(zone).triggerEnter, 1);
    EXPECT_EQ(rec(zone).triggerStay, 1);  // once per step while inside
    for (int i = 0; i < 200 && rec(zone).triggerExit == 0; ++i) step();
    EXPECT_EQ(rec(zone).triggerEnter, 1);
    EXPECT_EQ(rec(zone).triggerExit, 1);
    EXPECT_EQ(rec(ball).triggerExit, 1);
    EXPECT_GT(rec(zone).triggerStay, 2);
    EXPECT_EQ(rec(zone).collisionEnter, 0);
}

TEST_F(Contacts, SolidContactsReportPointsNormalAndRelativeVelocity) {
    Object& floor = box("floor", {0.f, 0.f}, {10.f, 1.f});
    floor.addComponent<Recorder>();
    ball = &circle("ball", {0.f, 1.5f}, 0.25f);
    ball->addComponent<Recorder>();
    body(*ball);
    for (int i = 0; i < 100 && rec(&floor).collisionEnter == 0; ++i) step();
    ASSERT_EQ(rec(&floor).collisionEnter, 1);
    const Collision& seenByBall = rec(ball).last;
    EXPECT_EQ(seenByBall.object, &floor);
    EXPECT_EQ(seenByBall.collider, floor.getComponent<Collider>());
    EXPECT_EQ(seenByBall.rigidBody, nullptr);
    ASSERT_GE(seenByBall.pointCount, 1);
    EXPECT_NEAR(seenByBall.points[0].y, 0.5f, 0.05f);
    EXPECT_NEAR(seenByBall.normal.y, -1.f, 1e-3f);  // from the ball towards the floor
    EXPECT_GT(seenByBall.relativeVelocity.y, 0.f);  // the floor rises towards the falling ball
    const Collision& seenByFloor = rec(&floor).last;
    EXPECT_EQ(seenByFloor.object, ball);
    EXPECT_NEAR(seenByFloor.normal.y, 1.f, 1e-3f);
    steps(5);
    EXPECT_EQ(rec(&floor).collisionEnter, 1);
    EXPECT_GE(rec(&floor).collisionStay, 4);
    EXPECT_NEAR(ball->transform().position().y, 0.75f, 0.02f);  // resting on the floor
}

TEST_F(Contacts, TheCollisionMatrixStopsContacts) {
    world.setCollision(Layers::kFallingBall, Layers::kPot, false);
    EXPECT_FALSE(world.collides(Layers::kPot, Layers::kFallingBall));
    makeFall();
    steps(60);
    EXPECT_EQ(rec(zone).triggerEnter, 0);
    EXPECT_EQ(rec(ball).triggerEnter, 0);
    EXPECT_TRUE(world.collides(Layers::kFallingBall, Layers::kBall));
}

TEST_F(Contacts, TurningTheMatrixOffEndsAContactAndALayerChangeCounts) {
    Object& floor = box("floor", {0.f, 0.f}, {10.f, 1.f}, Layers::kMesh);
    floor.addComponent<Recorder>();
    ball = &circle("ball", {0.f, 1.f}, 0.25f, Layers::kBall);
    body(*ball);
    steps(30);
    ASSERT_EQ(rec(&floor).collisionEnter, 1);
    world.setCollision(Layers::kBall, Layers::kMesh, false);
    step();
    EXPECT_EQ(rec(&floor).collisionExit, 1);
    steps(30);
    EXPECT_LT(ball->transform().position().y, 0.f);  // falls through
    // Back above, on a layer that still meets the floor's.
    ball->transform().setPosition({0.f, 1.f});
    ball->getComponent<RigidBody>()->setVelocity({});
    ball->setLayer(Layers::kDefault);
    steps(30);
    EXPECT_EQ(rec(&floor).collisionEnter, 2);
    EXPECT_GT(ball->transform().position().y, 0.5f);
}

TEST_F(Contacts, BodylessCollidersNeverReportToEachOther) {
    Object& a = box("a", {0.f, 0.f});
    a.addComponent<Recorder>();
    Object& b = circle("b", {0.2f, 0.f}, 0.5f);
    b.addComponent<Recorder>();
    b.getComponent<Collider>()->setTrigger(true);
    steps(5);
    b.transform().setPosition({0.3f, 0.1f});  // moving them changes nothing
    steps(5);
    EXPECT_TRUE(rec(&a).log.empty());
    EXPECT_TRUE(rec(&b).log.empty());
}

TEST_F(Contacts, DisabledCollidersDisabledComponentsAndInactiveObjectsReportNothing) {
    makeFall(0.f);  // the ball starts inside the zone
    zone->getComponent<Collider>()->setEnabled(false);
    steps(3);
    EXPECT_EQ(rec(ball).triggerEnter, 0);
    EXPECT_EQ(rec(zone).triggerEnter, 0);

    zone->getComponent<Collider>()->setEnabled(true);
    rec(zone).setEnabled(false);  // a disabled component hears nothing, the others do
    step();
    EXPECT_EQ(rec(zone).triggerEnter, 0);
    EXPECT_EQ(rec(ball).triggerEnter, 1);

    // Deactivating the ball ends the pair: the zone (enabled again) hears the exit.
    rec(zone).setEnabled(true);
    ball->setActive(false);
    step();
    EXPECT_EQ(rec(zone).triggerExit, 1);
    EXPECT_EQ(rec(ball).triggerExit, 0);
    steps(3);
    EXPECT_EQ(rec(zone).triggerEnter, 0);
    EXPECT_EQ(rec(zone).triggerStay, 0);
}

TEST_F(Contacts, ChangingTheShapeDuringAContactNeitherEndsNorRestartsIt) {
    makeFall(0.f);
    step();
    ASSERT_EQ(rec(zone).triggerEnter, 1);
    ball->getComponent<CircleCollider>()->setRadius(0.2f);
    zone->getComponent<BoxCollider>()->setSize({5.f, 1.f});
    steps(2);
    EXPECT_EQ(rec(zone).triggerEnter, 1);
    EXPECT_EQ(rec(zone).triggerExit, 0);
    EXPECT_EQ(rec(zone).triggerStay, 2);
    // Shrinking the zone away from the ball ends the pair.
    zone->getComponent<BoxCollider>()->setOffset({50.f, 0.f});
    step();
    EXPECT_EQ(rec(zone).triggerExit, 1);
}

TEST_F(Contacts, DestroyingInsideACallbackIsSafe) {
    makeFall();
    // Several balls fall into the zone; the zone destroys each one it catches, and the first catch also
    // destroys the zone's own collider and another ball.
    std::vector<Object*> balls{ball};
    for (int i = 1; i < 4; ++i) {
        Object& b = circle("ball" + std::to_string(i), {0.3f * i, 1.f}, 0.1f, Layers::kFallingBall);
        body(b);
        b.addComponent<Recorder>();
        balls.push_back(&b);
    }
    int caught = 0;
    rec(zone).onEnterTrigger = [&](Collider& other) {
        ++caught;
        engine.destroy(other.object());
        if (caught == 1) {
            engine.destroy(*balls[3]);
            other.setEnabled(false);
            EXPECT_TRUE(world.overlapCircle({0.f, 0.f}, 10.f, Layers::bit(Layers::kFallingBall)).size() <= 3u);
        }
    };
    for (auto* b : balls) {
        rec(b).onEnterTrigger = [&](Collider& other) { engine.destroy(static_cast<Component&>(other)); };
    }
    steps(60);
    EXPECT_GE(caught, 1);
    EXPECT_EQ(world.bodyCount(), 0u);
    EXPECT_EQ(engine.find("ball"), nullptr);
}

TEST_F(Contacts, DestroyingBothSidesOfALiveContactDropsItsExit) {
    makeFall(0.f);
    step();
    ASSERT_EQ(rec(zone).triggerEnter, 1);
    Recorder* zoneRec = &rec(zone);
    rec(ball).onEnterTrigger = nullptr;
    engine.destroy(*ball);
    steps(2);
    EXPECT_EQ(zoneRec->triggerExit, 0);  // the leaving collider no longer exists
    EXPECT_EQ(zoneRec->triggerStay, 0);
    EXPECT_EQ(world.colliderCount(), 1u);
}

}  // namespace

namespace {

// A frame carrying many body-less colliders (a field of bubbles) scrolls by a little every frame. Until a
// body comes near, Box2D may be told later; queries, bounds and contacts must never notice.
TEST_F(Contacts, AScrollingFrameOfCollidersMeetsBodiesAndQueriesWherever) {
    world.setGravity({0.f, 0.f});
    Object& field = engine.createObject("field");
    std::vector<Object*> cells;
    for (int i = 0; i < 5; ++i)
        cells.push_back(&box("cell" + std::to_string(i), {0.f, static_cast<float>(i)}, {0.6f, 0.6f},
                             Layers::kBall, &field));
    Object& shot = circle("shot", {8.f, 2.f}, 0.2f, Layers::kNewBall);
    shot.getComponent<Collider>()->setTrigger(true);
    shot.addComponent<Recorder>();
    body(shot, 0.f);
    // A body on a layer that never meets the cells: it may sit in the field's way.
    Object& faller = circle("faller", {4.f, 2.f}, 0.1f, Layers::kFallingBall);
    body(faller, 0.f);
    world.setCollision(Layers::kFallingBall, Layers::kBall, false);

    auto expectPlaced = [&](const char* when) {
        SCOPED_TRACE(when);
        for (Object* c : cells) {
            const Vec2 p = c->transform().position();
            const Collider* hit = world.overlapPoint(p, Layers::bit(Layers::kBall));
            EXPECT_EQ(hit ? &hit->object() : nullptr, c);
            const Rect r = c->getComponent<Collider>()->bounds();
            EXPECT_NEAR(r.x + r.w * 0.5f, p.x, 1e-4f);
            EXPECT_NEAR(r.y + r.h * 0.5f, p.y, 1e-4f);
        }
    };
    // Slide the field over to the shot, 0.2 a frame.
    for (int i = 0; i < 40; ++i) {
        field.transform().translate({0.2f, 0.f});
        frames(1);
        if (i % 10 == 0) expectPlaced("sliding in");
    }
    frames(2);
    ASSERT_EQ(rec(&shot).triggerEnter, 1) << "the field reached the shot";
    EXPECT_EQ(rec(&shot).log.front(), "trigger enter cell2");
    EXPECT_EQ(rec(&shot).triggerExit, 0);
    // Jump away in one frame: the contact ends.
    field.transform().translate({-8.f, 0.f});
    frames(2);
    EXPECT_EQ(rec(&shot).triggerExit, 1);
    expectPlaced("after the jump");
    // Slide past the shot and on: one more enter and exit.
    for (int i = 0; i < 80; ++i) {
        field.transform().translate({0.2f, 0.f});
        frames(1);
    }
    EXPECT_EQ(rec(&shot).triggerEnter, 2);
    EXPECT_EQ(rec(&shot).triggerExit, 2);
    expectPlaced("past the shot");
}

}  // namespace
