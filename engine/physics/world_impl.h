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

// The AABB of a box given in a body's own frame, placed by `xf`.
inline b2AABB placed(const b2AABB& local, const b2Transform& xf) {
    b2AABB out;
    out.lowerBound = out.upperBound = b2Mul(xf, local.lowerBound);
    for (b2Vec2 corner : {b2Vec2(local.upperBound.x, local.lowerBound.y), local.upperBound,
                          b2Vec2(local.lowerBound.x, local.upperBound.y)}) {
        const b2Vec2 p = b2Mul(xf, corner);
        out.lowerBound = b2Min(out.lowerBound, p);
        out.upperBound = b2Max(out.upperBound, p);
    }
    return out;
}

struct Anchor;

// One static Box2D body of an anchor: the fixtures of one square tile of the frame's own space (at most
// Anchor::kFixturesPerBody of them). Each carrier is placed on its own, when something can touch what it
// carries (PhysicsWorld::outOfReach): moving a body re-files every one of its fixtures in Box2D's broad
// phase, so a turning field of hundreds of bubbles costs only the few tiles near a moving body.
struct Carrier {
    Anchor* anchor = nullptr;
    b2Body* body = nullptr;
    int fixtures = 0;
    int tileX = 0, tileY = 0;
    uint64_t version = 0;  // the frame's transform version the body was placed for
    // The fixtures' bounds in the body's own frame and their layers, refreshed when a fixture comes, goes
    // or changes layer.
    bool shapesChanged = true;
    b2AABB localBounds{};
    uint32_t layers = 0;
    // True while the frame has moved since the body was placed: queries then take the fixtures where the
    // frame is now (placementOf), the step places the body before anything can touch them.
    inline bool stale() const;
    void refreshShapes();
    // A fixture came, went or changed shape or layer.
    inline void touch();
};

// The static carriers of the body-less colliders of one frame object: the collider objects' parent, or
// the collider object itself for a root. Moving the frame moves its bodies; only a collider that moves
// against its frame needs its fixture rebuilt. The fixtures are spread over bodies by tile: Box2D finds a
// fixture to remove by walking its body's list, which for a field of hundreds of bubbles on one body made
// every removal long, and a body is placed whole.
struct Anchor {
    static constexpr int kFixturesPerBody = 64;
    static constexpr float kTileSize = 2.f;  // world units of the frame's own space (about ten bubbles)
    Object* frame = nullptr;
    std::shared_ptr<detail::Life> life;  // the frame's, to never read a destroyed frame
    std::vector<std::unique_ptr<Carrier>> carriers;
    int fixtures = 0;
    // Every fixture's box in the frame's own space (user data: the collider), which turning or moving the
    // frame leaves as it is: queries find the fixtures of unplaced carriers through it.
    b2DynamicTree tree;
    // Counts every change of its carriers (placed, a fixture come, gone or changed, a carrier made or
    // removed): what queries last found about the carriers holds while it and the frame's version stay.
    uint64_t changes = 0;
    struct Summary {
        uint64_t version = ~uint64_t{0}, changes = ~uint64_t{0};
        bool moved = false;   // a carrier not placed since the frame moved
        uint32_t layers = 0;  // the layers its carriers carry
    } summary;
    // Where the frame is now, as Box2D places a body.
    b2Transform placement() const {
        const Transform& t = frame->transform();
        return b2Transform(toB2(t.position()), b2Rot(t.rotation() * kDegToRad));
    }
};

inline bool Carrier::stale() const { return anchor->frame->transform().version() != version; }

inline void Carrier::touch() {
    shapesChanged = true;
    ++anchor->changes;
}

// The carrier of a fixture, or nullptr for a rigid body's fixture.
inline Carrier* carrierOf(const b2Fixture* f) {
    return reinterpret_cast<Carrier*>(const_cast<b2Fixture*>(f)->GetBody()->GetUserData().pointer);
}

// True for a fixture on a carrier not placed since its frame moved.
inline bool unplacedCarrier(const b2Fixture* f) {
    const Carrier* c = carrierOf(f);
    return c && c->stale();
}

// Where a fixture's shape is: its body's placement, or its frame's for a carrier not placed yet.
inline b2Transform placementOf(const b2Fixture* f) {
    const Carrier* c = carrierOf(f);
    if (c && c->stale()) return c->anchor->placement();
    return f->GetBody()->GetTransform();
}

// The exact tests of the queries (queries.cpp): whether a query with `mask` looks at the fixture's
// collider, and whether a circle (centre in the shape's own space) overlaps a shape.
bool eligible(const b2Fixture* f, uint32_t mask, bool triggers);
bool shapeOverlapsCircle(const b2Shape* s, b2Vec2 local, float radius);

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
    // A body of the anchor with room for one more fixture centred at `local` (the frame's own space),
    // counted for it.
    b2Body* carrierForNewFixture(Anchor& a, b2Vec2 local);
    // Removes the collider's fixture from its carrier (and its box from the anchor's tree unless
    // `keepTreeBox`); the body goes with its last fixture, the anchor with its last body.
    void releaseFixture(Anchor& a, Collider& c, bool keepTreeBox = false);
    static b2Fixture* fixtureOf(const Collider& c) { return c.fixture_; }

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
    // The reach of every dynamic body's fixtures over the coming step and its layer bit, gathered once a
    // step when a moved carrier is judged (PhysicsWorld::outOfReach).
    std::vector<std::pair<b2AABB, uint32_t>> reach;
    bool reachGathered = false;
    // The same boxes for one collision mask, with their union (a piece away from the union is out of reach
    // at once), made when a piece with that mask is first judged in a step.
    struct ReachGroup {
        uint32_t mask = 0;
        bool any = false;
        b2AABB all{};
        std::vector<b2AABB> boxes;
    };
    std::vector<ReachGroup> reachGroups;
    std::size_t reachGroupsUsed = 0;
    const ReachGroup& reachFor(uint32_t mask);
};

}  // namespace wb::physics_detail
