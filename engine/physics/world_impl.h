#pragma once
// Internals of the physics world: the Box2D world, the static carriers of body-less colliders and the
// contact bookkeeping. Only the files of engine/physics/ include this.
#include <box2d/box2d.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/physics.h"

namespace wb::physics_detail {

inline b2Vec2 toB2(Vec2 v) { return {v.x, v.y}; }
inline Vec2 fromB2(b2Vec2 v) { return {v.x, v.y}; }
inline Collider* colliderOf(const b2Fixture* f) {
    return reinterpret_cast<Collider*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}

// The exact box of a fixture's shape where its body is now (also for a body out of the broad phase).
inline b2AABB shapeBox(const b2Fixture* f) {
    b2AABB box;
    f->GetShape()->ComputeAABB(&box, f->GetBody()->GetTransform(), 0);
    return box;
}

inline b2AABB grown(b2AABB box, float by) {
    box.lowerBound -= b2Vec2(by, by);
    box.upperBound += b2Vec2(by, by);
    return box;
}

// Static Box2D bodies that carry the fixtures of the body-less colliders of one frame object: the
// collider objects' parent, or the collider object itself for a root. Moving the frame moves its bodies;
// only a collider that moves against its frame needs its fixture rebuilt. The fixtures are spread over
// bodies of at most kFixturesPerBody each, all placed alike: Box2D finds a fixture to remove by walking
// its body's list, which for a field of hundreds of bubbles on one body made every removal long.
struct Anchor {
    static constexpr int kFixturesPerBody = 64;
    struct Carrier {
        b2Body* body;
        int fixtures;
    };
    Object* frame = nullptr;
    std::shared_ptr<detail::Life> life;  // the frame's, to never read a destroyed frame
    std::vector<Carrier> carriers;
    uint64_t version = 0;  // the frame's transform version the bodies were placed for
    int fixtures = 0;
    // The fixtures' bounds in the body's own frame and their layers, refreshed when a fixture comes, goes
    // or changes layer (see PhysicsWorld::outOfReach).
    bool shapesChanged = true;
    b2AABB localBounds{};
    uint32_t layers = 0;
    // True while the frame has moved since the body was placed.
    bool stale() const { return frame->transform().version() != version; }
};

// A pair of colliders as Box2D reports them, kept by the colliders' serials.
using PairKey = std::pair<uint64_t, uint64_t>;

struct ContactSnapshot {
    std::array<Vec2, 2> points{};
    int pointCount = 0;
    Vec2 normal{};  // from A towards B
    Vec2 velocityA{}, velocityB{};
};

enum class ContactPhase : uint8_t { enter, stay, exit };

struct ContactEvent {
    ContactPhase phase;
    Ref<Collider> a, b;
    bool trigger = false;
    ContactSnapshot snap;
};

struct ActivePair {
    Ref<Collider> a, b;
    b2Contact* contact = nullptr;  // null while suspended (a fixture is being rebuilt)
    uint64_t beganAt = 0;          // step number of the enter event
    uint64_t suspendedAt = 0;
    bool trigger = false;
};

// Also the contact filter: Box2D's own filter has 16 category bits, the game 32 layers, so the layer test
// reads the colliders' layers and the world's matrix here.
struct WorldImpl : public b2ContactListener, public b2ContactFilter {
    explicit WorldImpl(PhysicsWorld& w) : owner(w), world(b2Vec2(0.f, -9.81f)) {
        world.SetContactListener(this);
        world.SetContactFilter(this);
    }
    ~WorldImpl() override {
        world.SetContactListener(nullptr);
        world.SetContactFilter(nullptr);
    }

    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;

    static PairKey keyOf(const Collider& a, const Collider& b);
    static ContactSnapshot snapshot(b2Contact* contact);

    // An upper bound of a body's speed over the next `steps` steps of `dt`: its velocity, the velocity the
    // force pending for the next step adds, and gravity.
    static float speedBound(const RigidBody& rb, b2Vec2 gravity, float dt, float steps);

    Anchor& anchorFor(Object& frame);
    // A body of the anchor with room for one more fixture (counted for it).
    b2Body* carrierForNewFixture(Anchor& a);
    // One fixture of `carrier` is gone; the body goes with its last, the anchor with its last body.
    void releaseAnchor(Anchor& a, b2Body* carrier);

    PhysicsWorld& owner;
    b2World world;
    std::unordered_map<const Object*, std::unique_ptr<Anchor>> anchors;
    std::vector<Anchor*> anchorList;
    std::unordered_map<const Object*, RigidBody*> bodyOf;

    std::map<PairKey, ActivePair> active;
    std::map<PairKey, ActivePair> suspended;  // pairs whose fixture was rebuilt; resumed or ended next step
    std::vector<ContactEvent> pending;
    const Collider* rebuilding = nullptr;  // the collider whose fixture is being replaced
    // Bodies moved by the world itself this step, out of Box2D (see free_flight.cpp); queries look at them
    // beside Box2D's tree.
    std::vector<b2Body*> freeBodies;
    uint64_t stepNumber = 0;
};

}  // namespace wb::physics_detail
