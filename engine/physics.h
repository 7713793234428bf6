#pragma once
// 2D physics on Box2D: colliders, rigid bodies, layers with a collision matrix, contact callbacks and queries.
//
// World units are Box2D metres; rotations are degrees counter-clockwise like the engine's transforms.
// The world steps in the engine's fixed step (0.02 s, stage 2 of the frame): it first takes over every
// transform change made by game code, steps Box2D, writes the moved bodies back to their objects and then
// delivers the contacts of the step to every enabled component of the objects involved.
//
// Colliders without a rigid body follow their object's world transform, also when a parent moves, turns or
// scales. Colliders with a rigid body (on the same object) move the object.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/math.h"
#include "engine/ref.h"

class b2Fixture;
class b2Shape;
class b2Body;
struct b2Transform;

namespace wb {

class Collider;
class RigidBody;
class PhysicsWorld;
namespace physics_detail {
struct WorldImpl;
struct Anchor;
struct Carrier;
}  // namespace physics_detail

// ---- layers

// The 32 physics layers. An object's layer (Object::layer()) decides which colliders its colliders meet
// (PhysicsWorld::setCollision) and which queries find them (layer masks).
struct Layers {
    static constexpr int kCount = 32;
    static constexpr int kDefault = 0;
    static constexpr int kUI = 5;
    static constexpr int kSideBorder = 8;    // the side walls the shots bounce off
    static constexpr int kBall = 9;          // bubbles resting in the field
    static constexpr int kMesh = 10;         // grid cells
    static constexpr int kTopBorder = 11;    // the wall above the field
    static constexpr int kPot = 12;          // the catch pots below the field
    static constexpr int kNewBall = 17;      // bubbles in the launcher and in flight
    static constexpr int kFallingBall = 31;  // bubbles dropped from the field

    static constexpr uint32_t kAll = 0xffffffffu;

    // The layer with that name, or -1 for an unknown name (and for "").
    static int nameToLayer(std::string_view name);
    // The layer's name, or "" for an unnamed layer or a number outside 0..31.
    static std::string_view layerToName(int layer);
    // The mask with the bits of the named layers; unknown names are logged and left out.
    static uint32_t mask(std::initializer_list<std::string_view> names);
    static constexpr uint32_t bit(int layer) { return 1u << static_cast<unsigned>(layer); }
};

// ---- contacts and hits

// One contact as seen from one side: `collider`/`object` are the OTHER side's.
struct Collision {
    Collider* collider = nullptr;   // the other collider
    Object* object = nullptr;       // the other collider's object
    RigidBody* rigidBody = nullptr; // the other object's body, if it has one
    Collider* ownCollider = nullptr;
    std::array<Vec2, 2> points{};   // world contact points; pointCount of them are valid
    int pointCount = 0;
    Vec2 normal{};                  // unit normal pointing from this collider towards the other one
    Vec2 relativeVelocity{};        // velocity of the other side minus this side's, at the step
};

struct RaycastHit {
    Collider* collider = nullptr;
    Object* object = nullptr;
    Vec2 point{};       // world point of the hit
    Vec2 normal{};      // surface normal at the hit (for a cast starting inside a shape: -direction)
    float distance = 0.f;  // from the origin along the direction
    float fraction = 0.f;  // distance / maximum distance
};

// ---- colliders

// The base of the collider shapes. Enabled and disabled with the component's enabled flag; a collider leaves
// the world when it is disabled, its object goes inactive or it is destroyed (queries skip it at once when
// its object or itself is destroyed). Copies (templates) start outside any world.
class Collider : public Component {
public:
    Collider();
    Collider(const Collider& other);
    ~Collider() override;

    bool isTrigger() const { return trigger_; }
    void setTrigger(bool trigger);
    // Shape offset in the object's local space (scaled and turned with the object).
    Vec2 offset() const { return offset_; }
    void setOffset(Vec2 offset);

    // World axis-aligned bounds of the shape (computed from the transform when outside the world).
    Rect bounds() const;
    // The rigid body this collider moves with (the one on its own object), or nullptr.
    RigidBody* attachedRigidBody() const;
    // Creation order, unique for the process; overlap queries return colliders in this order.
    uint64_t serial() const { return serial_; }
    // True while the collider has a shape in a physics world.
    bool inWorld() const { return fixture_ != nullptr; }

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

protected:
    // Shape points are expressed through `toBody`, the map from object-local space to the body's space.
    enum class ShapeKind { circle, box };
    virtual ShapeKind shapeKind() const = 0;
    // Circle: radius; box: full size. In object-local units (before scale).
    virtual Vec2 shapeSize() const = 0;
    // Call after a change of the shape's own values.
    void shapeChanged();

private:
    friend class PhysicsWorld;
    friend struct physics_detail::WorldImpl;
    friend struct physics_detail::Carrier;

    bool trigger_ = false;
    Vec2 offset_{};
    uint64_t serial_;

    // World bookkeeping (never copied).
    PhysicsWorld* world_ = nullptr;
    b2Fixture* fixture_ = nullptr;
    physics_detail::Anchor* anchor_ = nullptr;  // the static carrier, when not on a rigid body
    int treeProxy_ = -1;                        // its box in the anchor's own tree
    RigidBody* body_ = nullptr;                 // the rigid body carrying the fixture
    std::size_t index_ = 0;                     // place in the world's collider list
    bool pending_ = false;                      // joined, its fixture not built yet (PhysicsWorld::sync)
    int syncedLayer_ = -1;
    std::array<float, 7> shapeKey_{};           // the values the fixture's geometry was built from
};

// A circle of `radius` around the offset; the world radius is radius x max(|scale x|, |scale y|).
class CircleCollider : public Collider {
public:
    CircleCollider() = default;
    explicit CircleCollider(float radius) : radius_(radius) {}
    CircleCollider(const CircleCollider&) = default;

    float radius() const { return radius_; }
    void setRadius(float radius);
    // The radius in world units, with the object's scale.
    float worldRadius() const;

protected:
    ShapeKind shapeKind() const override { return ShapeKind::circle; }
    Vec2 shapeSize() const override { return {radius_, radius_}; }

private:
    float radius_ = 0.5f;
};

// A box of `size` centred on the offset, scaled and turned with the object.
class BoxCollider : public Collider {
public:
    BoxCollider() = default;
    explicit BoxCollider(Vec2 size) : size_(size) {}
    BoxCollider(const BoxCollider&) = default;

    Vec2 size() const { return size_; }
    void setSize(Vec2 size);

protected:
    ShapeKind shapeKind() const override { return ShapeKind::box; }
    Vec2 shapeSize() const override { return size_; }

private:
    Vec2 size_{1.f, 1.f};
};

// ---- rigid bodies

enum class BodyType : uint8_t { dynamic, kinematic };

// Moves its object by the simulation. The colliders of the same object become the body's shapes (also when
// the body is added or removed at run time). A body added by code has a mass of 1.
class RigidBody : public Component {
public:
    RigidBody() = default;
    explicit RigidBody(BodyType type) : type_(type) {}
    RigidBody(const RigidBody& other);
    ~RigidBody() override;

    BodyType bodyType() const { return type_; }
    void setBodyType(BodyType type);
    bool isKinematic() const { return type_ == BodyType::kinematic; }
    // Turning a body kinematic stops it where it is (its velocity becomes zero).
    void setKinematic(bool kinematic) { setBodyType(kinematic ? BodyType::kinematic : BodyType::dynamic); }

    float gravityScale() const { return gravityScale_; }
    void setGravityScale(float scale);
    bool freezeRotation() const { return freezeRotation_; }
    void setFreezeRotation(bool freeze);
    float mass() const { return mass_; }
    void setMass(float mass);

    // World velocity in units per second.
    Vec2 velocity() const;
    void setVelocity(Vec2 v);
    // Degrees per second, counter-clockwise.
    float angularVelocity() const;
    void setAngularVelocity(float degreesPerSecond);

    // A force (world axes) applied during the next physics step only: velocity change = force x step / mass.
    void addForce(Vec2 force);
    // The same with the force given in the body's own axes (turned by the object's rotation).
    void addRelativeForce(Vec2 force);

    bool inWorld() const { return body_ != nullptr; }

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend class PhysicsWorld;
    friend struct physics_detail::WorldImpl;
    void applyMass();

    BodyType type_ = BodyType::dynamic;
    float gravityScale_ = 1.f;
    bool freezeRotation_ = false;
    float mass_ = 1.f;
    Vec2 velocity_{};          // kept while outside the world
    float angularVelocity_ = 0.f;
    Vec2 pendingForce_{};

    PhysicsWorld* world_ = nullptr;
    b2Body* body_ = nullptr;
    std::size_t index_ = 0;
    uint64_t syncedVersion_ = 0;
    bool freeFlight_ = false;  // far from everything it can touch: moved by the world, out of Box2D
};

// ---- many overlaps of a still world

// Circle overlaps asked many times over while nothing changes (a shock running through a resting field):
// the colliders on the layers of its mask are filed once in a grid, and each query answers exactly what
// PhysicsWorld::overlapCircle answers with that mask, found through the grid instead of the world's trees.
// Once anything has moved, come, gone or changed since it was made, its queries go to the world.
class OverlapBatch {
public:
    // Every collider whose shape overlaps the circle, in creation order, into `out` (cleared first).
    std::size_t overlapCircle(Vec2 center, float radius, std::vector<Collider*>& out);
    // True while the world is as the batch found it.
    bool current() const;
    // Made anew from the world when it is no longer current.
    void refresh();

    // For callers that keep something per collider: the colliders the batch holds, in creation order, and
    // the hits of a circle as positions among them (into `out`, cleared first, ascending). Positions hold
    // only while the batch is current: refresh() before and change nothing while using them.
    std::size_t size() const { return entries_.size(); }
    Collider* collider(std::size_t i) const { return entries_[i].collider; }
    std::size_t overlapPositions(Vec2 center, float radius, std::vector<uint32_t>& out) const;

private:
    friend class PhysicsWorld;
    explicit OverlapBatch(PhysicsWorld& world, uint32_t mask) : world_(&world), mask_(mask) {}

    struct Stamp {
        uint64_t transforms = 0, layers = 0, destroys = 0, shapes = 0;
        bool triggers = true;
        bool operator==(const Stamp&) const = default;
    };
    // A collider the world's query would look at, with its shape and where the shape is.
    struct Entry {
        Collider* collider;
        const b2Shape* shape;
        float px, py, qs, qc;  // the shape's placement (position, sine and cosine of its turn)
        float cx, cy;          // the shape's centre in world units
        float inner, outer;    // radii of circles about the centre inside and around the shape
    };

    PhysicsWorld* world_;
    uint32_t mask_;
    Stamp stamp_;
    std::vector<Entry> entries_;  // in creation order, filed in the grid by their centres
    float reach_ = 0.f;           // the largest `outer` of the entries in the grid
    float originX_ = 0.f, originY_ = 0.f, cell_ = 1.f;
    int cols_ = 0, rows_ = 0;
    std::vector<uint32_t> start_;  // cell k lists items_[start_[k], start_[k + 1]) in entry order
    std::vector<uint32_t> items_;
    std::vector<float> itemX_, itemY_, itemFar_;  // each item's centre and `outer`, in item order
    std::vector<uint32_t> wide_;   // the few large shapes, kept out of the grid and looked at by every query
    std::vector<uint32_t> found_;  // one overlapCircle's hits
};

// ---- the world

// One per engine (physics() makes it on first use). Queries take a layer mask (default: every layer), skip
// disabled colliders and colliders of destroyed objects, and include triggers unless queriesHitTriggers is
// turned off. Before a query the world takes over transform changes made since the last step.
class PhysicsWorld : public EngineModule {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The module of `engine`, added on first use.
    static PhysicsWorld& of(Engine& engine);

    Vec2 gravity() const { return gravity_; }
    void setGravity(Vec2 g);

    // The collision matrix (symmetric; every pair of layers collides at first).
    void setCollision(int layerA, int layerB, bool collide);
    bool collides(int layerA, int layerB) const;
    uint32_t collisionMask(int layer) const { return matrix_[static_cast<std::size_t>(layer)]; }

    // Query settings: triggers are found (true at first); a ray or cast that starts inside a shape reports
    // it at distance 0 (true at first).
    bool queriesHitTriggers = true;
    bool queriesStartInColliders = true;
    int velocityIterations = 8;
    int positionIterations = 3;
    // Moving bodies are swept against still shapes between steps, so that a fast body cannot pass through
    // a thin wall (true at first). A game whose bodies only meet shapes thicker than a step's travel can
    // turn it off: it is most of a step's cost with hundreds of moving bodies.
    bool continuousCollision = true;
    // A frame of body-less colliders that moves or turns (a field scrolling or turning) is placed in
    // Box2D piece by piece, each piece only when a moving body comes near it; queries and bounds find its
    // colliders where the frame is meanwhile (true at first). Turned off, every moved frame is placed
    // whole before each step and each query: the same contacts and query results at a cost that grows
    // with the colliders (kept to check the first against).
    bool lazyPlacement = true;

    // ---- queries
    std::optional<RaycastHit> raycast(Vec2 origin, Vec2 direction, float maxDistance = 1e6f,
                                      uint32_t mask = Layers::kAll);
    // Every collider on the ray, nearest first (one hit per collider).
    std::vector<RaycastHit> raycastAll(Vec2 origin, Vec2 direction, float maxDistance = 1e6f,
                                       uint32_t mask = Layers::kAll);
    std::optional<RaycastHit> linecast(Vec2 from, Vec2 to, uint32_t mask = Layers::kAll);
    // Every collider on the segment, in order from `from`.
    std::vector<RaycastHit> linecastAll(Vec2 from, Vec2 to, uint32_t mask = Layers::kAll);
    // Every collider whose shape overlaps the circle, in creation order of the colliders.
    std::vector<Collider*> overlapCircle(Vec2 center, float radius, uint32_t mask = Layers::kAll);
    // The same into `out` (cleared first); returns the count.
    std::size_t overlapCircle(Vec2 center, float radius, std::vector<Collider*>& out, uint32_t mask);
    // A batch of circle overlaps with `mask` over the world as it is now (see OverlapBatch).
    OverlapBatch overlapBatch(uint32_t mask = Layers::kAll);
    // Any collider that contains the point, the first in creation order.
    Collider* overlapPoint(Vec2 point, uint32_t mask = Layers::kAll);
    // A circle swept from `origin` along `direction`: the first collider it touches.
    std::optional<RaycastHit> circleCast(Vec2 origin, float radius, Vec2 direction, float maxDistance = 1e6f,
                                         uint32_t mask = Layers::kAll);
    std::vector<RaycastHit> circleCastAll(Vec2 origin, float radius, Vec2 direction, float maxDistance = 1e6f,
                                          uint32_t mask = Layers::kAll);

    // Takes over transform, layer and shape changes now (the step and every query do it themselves).
    void syncTransforms();

    std::size_t colliderCount() const { return colliders_.size(); }
    // Every collider in the world on an object whose layer is in `mask` (destroyed ones left out), in
    // creation order, into `out` (cleared first): a pass over a whole layer without walking every object.
    void collidersOnLayers(uint32_t mask, std::vector<Collider*>& out) const;
    std::size_t bodyCount() const { return bodies_.size(); }
    // Dynamic bodies far from everything they can touch, moved by the world itself outside Box2D for now
    // (exactly as Box2D would move them; queries still find them).
    std::size_t freeFlightCount() const;
    // Pieces of moved frames that Box2D still has where they were (see lazyPlacement), and how many
    // fixtures placing moved pieces has re-filed in Box2D's broad phase since the world was made.
    std::size_t waitingCarrierCount() const;
    uint64_t placedFixtureCount() const { return placedFixtures_; }

    // EngineModule
    void fixedStep(float dt) override;

private:
    friend class Collider;
    friend class RigidBody;
    friend class OverlapBatch;
    friend struct physics_detail::WorldImpl;

    // Takes over changes: moved colliders and, after any layer change, every layer; with `full` also
    // destroyed colliders whose transform did not change, when anything was destroyed since the last such
    // pass (queries skip those by themselves). Only the step (`stepDt`
    // seconds) places the carriers of moved frames, and leaves a carrier that no body can touch in the
    // step where it was in Box2D until a later step needs it (see outOfReach); queries and bounds take
    // its fixtures where its frame is now.
    void sync(bool full, float stepDt = 0.f);
    void placeCarriers(float stepDt);
    bool outOfReach(physics_detail::Carrier& c, const b2Transform& now, float dt);
    void planFreeFlight(float dt);
    void setFreeFlight(RigidBody& b, bool free, bool leaving = false);
    void advanceFreeFlight(float dt);
    void addCollider(Collider& c);
    void removeCollider(Collider& c);
    void addBody(RigidBody& b);
    void removeBody(RigidBody& b);
    void rebuildFixture(Collider& c);
    void refilterAll();
    void deliverContacts();

    std::unique_ptr<physics_detail::WorldImpl> impl_;
    std::vector<Collider*> colliders_;
    // Parallel to colliders_: each one's transform and the version its fixture was placed for, packed
    // so that looking for changes reads one small array and one field per collider.
    struct Watch {
        const Transform* transform;
        uint64_t version;
    };
    std::vector<Watch> watch_;
    std::vector<RigidBody*> bodies_;
    // Body-less colliders that joined since the last sync: their fixtures are built there, once the
    // object is where the frame put it (a copy made at one place and moved into a container at once
    // builds one fixture, on the container's carrier, instead of two).
    std::vector<Collider*> pending_;
    void buildPending();
    void dropPending(Collider& c);
    std::array<uint32_t, Layers::kCount> matrix_;
    Vec2 gravity_{0.f, -9.81f};
    bool stepping_ = false;
    // Transform::changeCount() when everything was last taken over by sync.
    static constexpr uint64_t kNeverPlaced = ~uint64_t{0};
    uint64_t placedAt_ = kNeverPlaced;
    uint64_t placedFixtures_ = 0;
    uint64_t layersAt_ = 0;  // Object::layerChangeCount() when layers were last taken over
    uint64_t sweptAt_ = kNeverPlaced;  // Object::destroyCount() at the last full pass
    // Counts every collider joining or leaving, every fixture built again and every step: what an
    // OverlapBatch found holds while it and the transforms, layers and destructions stay.
    uint64_t shapeChanges_ = 0;
};

// The physics world of the current engine.
inline PhysicsWorld& physics() { return PhysicsWorld::of(Engine::current()); }

}  // namespace wb
