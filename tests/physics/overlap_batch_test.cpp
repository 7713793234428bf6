// A batch of circle overlaps over a still world answers exactly what the world's own query answers, and
// once anything changed it asks the world (or is made anew on request).
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "physics/physics_support.h"

namespace wbtest {
namespace {

using namespace wb;

// A turning field of bubbles (boxes, as the game's are, some scaled) with shots, a wide piece and a
// trigger among them, and a grid of cells on another layer behind.
class BatchField : public PhysicsTest {
protected:
    Object* wheel = nullptr;
    std::vector<Object*> bubbles;

    void SetUp() override {
        wheel = &engine.createObject("wheel");
        wheel->transform().setPosition({0.f, 2.f});
        Object& balls = engine.createObject("balls", wheel);
        for (int r = -5; r <= 5; ++r) {
            for (int c = -5; c <= 5; ++c) {
                if (std::abs(r + c) > 5) continue;
                Object& b = box("b" + std::to_string(r) + "_" + std::to_string(c),
                                {0.67f * (c + 0.5f * r), -0.58f * r}, {0.6f, 0.6f}, Layers::kBall, &balls);
                if ((r + c) % 4 == 0) b.transform().setLocalScale({1.2f, 1.2f});
                bubbles.push_back(&b);
            }
        }
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 11; ++c)
                box("cell" + std::to_string(r) + "_" + std::to_string(c), {0.67f * (c - 5), 4.f - 0.58f * r},
                    {0.67f, 0.58f}, Layers::kMesh, wheel);
        box("wide", {0.f, -4.f}, {7.f, 0.4f}, Layers::kBall, wheel);
        circle("trigger", {2.f, 1.f}, 0.4f, Layers::kBall, wheel).getComponent<Collider>()->setTrigger(true);
        // A shot resting against the field, and one flying far below it on a layer that meets only its
        // own (so it flies outside Box2D).
        Object& resting = circle("resting", {0.2f, -3.4f}, 0.3f, Layers::kBall);
        body(resting, 0.f);
        for (int layer = 0; layer < Layers::kCount; ++layer)
            world.setCollision(Layers::kNewBall, layer, layer == Layers::kNewBall);
        Object& flying = circle("flying", {-6.f, -12.f}, 0.3f, Layers::kNewBall);
        body(flying, 0.f).setVelocity({0.5f, 0.f});
    }

    // Every query of a spread of circles over the field, as the batch and as the world answer it.
    void expectSameAnswers(OverlapBatch& batch, uint32_t mask, const std::string& when) {
        ASSERT_TRUE(batch.current()) << when;
        std::vector<Collider*> fromBatch, fromWorld;
        int hits = 0;
        for (float x = -7.f; x <= 7.f; x += 0.7f) {
            for (float y = -13.f; y <= 7.f; y += 0.6f) {
                for (float radius : {0.f, 0.5f, 0.9f, 2.6f}) {
                    batch.overlapCircle({x, y}, radius, fromBatch);
                    world.overlapCircle({x, y}, radius, fromWorld, mask);
                    ASSERT_EQ(names(fromBatch), names(fromWorld))
                        << when << " at " << x << "," << y << " radius " << radius;
                    hits += static_cast<int>(fromBatch.size());
                }
            }
        }
        EXPECT_GT(hits, 1000) << when;
    }
};

TEST_F(BatchField, AnswersAsTheWorldDoesWhileTheFieldTurns) {
    const uint32_t ball = Layers::bit(Layers::kBall) | Layers::bit(Layers::kNewBall);
    for (int f = 0; f < 40; ++f) {
        // Turned after the step: its pieces wait where Box2D last had them, and queries must find them
        // where the field is now.
        frames(1);
        wheel->transform().setRotation(wheel->transform().rotation() + 2.3f);
        // A few bubbles sway within the field, as a shock ripple nudges them.
        for (std::size_t i = 0; i < bubbles.size(); i += 9) {
            const Vec2 at = bubbles[i]->transform().localPosition();
            bubbles[i]->transform().setLocalPosition(at + Vec2{f % 2 ? 0.03f : -0.02f, 0.01f});
        }
        if (f % 8 != 0) continue;
        OverlapBatch batch = world.overlapBatch(ball);
        expectSameAnswers(batch, ball, "frame " + std::to_string(f));
        OverlapBatch everything = world.overlapBatch();
        expectSameAnswers(everything, Layers::kAll, "every layer, frame " + std::to_string(f));
    }
    EXPECT_GT(world.waitingCarrierCount(), 0u) << "some pieces of the field were asked for unplaced";
    EXPECT_GT(world.freeFlightCount(), 0u) << "the far shot flew outside Box2D";
}

TEST_F(BatchField, AfterAChangeItAsksTheWorldUntilMadeAnew) {
    const uint32_t ball = Layers::bit(Layers::kBall);
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"a bubble moved",
         [this] {
             bubbles[3]->transform().setLocalPosition({9.f, 9.f});
         }},
        {"the field turned", [this] { wheel->transform().setRotation(40.f); }},
        {"a collider disabled", [this] { bubbles[5]->getComponent<Collider>()->setEnabled(false); }},
        {"an object destroyed", [this] { engine.destroy(*bubbles[7]); }},
        {"a layer changed", [this] { bubbles[9]->setLayer(Layers::kMesh); }},
        {"a shape resized",
         [this] {
             bubbles[11]->getComponent<BoxCollider>()->setSize({2.f, 2.f});
         }},
        {"a collider added",
         [this] {
             circle("late", {0.1f, 2.1f}, 0.5f, Layers::kBall);
         }},
        {"triggers left out", [this] { world.queriesHitTriggers = false; }},
        {"a step", [this] { step(); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        OverlapBatch batch = world.overlapBatch(ball);
        ASSERT_TRUE(batch.current());
        change.apply();
        EXPECT_FALSE(batch.current());
        // Still right: the world answers meanwhile.
        std::vector<Collider*> fromBatch, fromWorld;
        for (Vec2 p : {Vec2{0.f, 2.f}, Vec2{2.f, 1.f}, Vec2{0.1f, 2.1f}, Vec2{-1.5f, 0.5f}}) {
            batch.overlapCircle(p, 1.5f, fromBatch);
            world.overlapCircle(p, 1.5f, fromWorld, ball);
            EXPECT_EQ(names(fromBatch), names(fromWorld));
        }
        batch.refresh();
        expectSameAnswers(batch, ball, change.what);
        world.queriesHitTriggers = true;
    }
}

TEST_F(PhysicsTest, ABatchOfNothingFindsNothing) {
    box("cell", {0.f, 0.f}, {1.f, 1.f}, Layers::kMesh);
    OverlapBatch batch = world.overlapBatch(Layers::bit(Layers::kBall));
    std::vector<Collider*> out{nullptr};
    EXPECT_EQ(batch.overlapCircle({0.f, 0.f}, 3.f, out), 0u);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(batch.size(), 0u);
    OverlapBatch all = world.overlapBatch();
    EXPECT_EQ(all.overlapCircle({0.f, 0.f}, -1.f, out), 0u) << "a negative radius reaches nothing";
    EXPECT_EQ(all.overlapCircle({0.f, 0.f}, 0.1f, out), 1u);
}

}  // namespace
}  // namespace wbtest
