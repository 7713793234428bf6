// The physics world: membership of colliders and bodies, taking over transform changes, the step and the
// write-back of moved bodies.
#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "engine/log.h"
#include "engine/physics/world_impl.h"

namespace wb {

using physics_detail::Anchor;
using physics_detail::Carrier;
using physics_detail::placed;
using physics_detail::fromB2;
using physics_detail::grown;
using physics_detail::shapeBox;
using physics_detail::toB2;
using physics_detail::WorldImpl;

namespace {

bool gone(const Component& c) { return c.isDestroyed() || c.object().isDestroyed(); }

// The values a collider's fixture geometry is derived from: on a body or a root, the object's scale; under
// a parent, the object's local placement and the parent's scale. Exact float compares: when only the
// frame moves these stay bit-identical.
struct ParentScale {  // the last parent's scale, while nothing can change it (one pass of sync)
    const Transform* parent = nullptr;
    Vec2 scale{};
};
std::array<float, 7> shapeKeyOf(const Collider& c, bool onBody) {
    const Transform& t = c.transform();
    if (onBody || !t.parent()) {
        Vec2 s = t.lossyScale();
        return {0.f, 0.f, 0.f, s.x, s.y, 1.f, 1.f};
    }
    Vec2 lp = t.localPosition(), ls = t.localScale(), ps = t.parent()->lossyScale();
    return {lp.x, lp.y, t.localRotation(), ls.x, ls.y, ps.x, ps.y};
}

// Whether the collider's shape key `k` is still `shapeKeyOf`: for the hundreds of colliders of a moving frame
// this runs at every step, so the parent's scale comes from `last` when the parent is the same.
bool keptShape(const Collider& c, const std::array<float, 7>& k, bool onBody, ParentScale& last) {
    const Object* parent = c.object().parent();
    if (onBody || !parent) return shapeKeyOf(c, onBody) == k;
    const Transform& t = c.transform();
    const Vec2 lp = t.localPosition(), ls = t.localScale();
    if (lp.x != k[0] || lp.y != k[1] || t.localRotation() != k[2] || ls.x != k[3] || ls.y != k[4]) return false;
    if (last.parent != &parent->transform()) last = {&parent->transform(), parent->transform().lossyScale()};
    return last.scale.x == k[5] && last.scale.y == k[6];
}

// Object-local space to the carrier body's space, from a shape key.
Affine toCarrier(const std::array<float, 7>& k) {
    Affine scaleFrame = Affine::trs({}, 0.f, {k[5], k[6]});
    return scaleFrame * Affine::trs({k[0], k[1]}, k[2], {k[3], k[4]});
}

Object& frameOf(Object& o) { return o.parent() ? *o.parent() : o; }

}  // namespace

// ---- anchors

namespace physics_detail {

Anchor& WorldImpl::anchorFor(Object& frame) {
    auto& slot = anchors[&frame];
    if (!slot) {
        slot = std::make_unique<Anchor>();
        slot->frame = &frame;
        slot->life = frame.lifeline();
        anchorList.push_back(slot.get());
    }
    return *slot;
}

b2Body* WorldImpl::carrierForNewFixture(Anchor& a, b2Vec2 local) {
    ++a.fixtures;
    const int tx = static_cast<int>(std::floor(local.x / Anchor::kTileSize));
    const int ty = static_cast<int>(std::floor(local.y / Anchor::kTileSize));
    for (auto it = a.carriers.rbegin(); it != a.carriers.rend(); ++it) {
        Carrier& c = **it;
        if (c.tileX == tx && c.tileY == ty && c.fixtures < Anchor::kFixturesPerBody) {
            ++c.fixtures;
            c.touch();
            return c.body;
        }
    }
    // A new body where the frame is now.
    auto carrier = std::make_unique<Carrier>();
    carrier->anchor = &a;
    carrier->fixtures = 1;
    carrier->tileX = tx;
    carrier->tileY = ty;
    carrier->version = a.frame->transform().version();
    const b2Transform xf = a.placement();
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position = xf.p;
    def.angle = a.frame->transform().rotation() * kDegToRad;
    def.userData.pointer = reinterpret_cast<uintptr_t>(carrier.get());
    carrier->body = world.CreateBody(&def);
    a.carriers.push_back(std::move(carrier));
    ++a.changes;
    return a.carriers.back()->body;
}

void WorldImpl::releaseFixture(Anchor& a, Collider& c, bool keepTreeBox) {
    if (!keepTreeBox) {
        a.tree.DestroyProxy(c.treeProxy_);
        c.treeProxy_ = -1;
    }
    b2Body* carrier = c.fixture_->GetBody();
    carrier->DestroyFixture(c.fixture_);
    c.fixture_ = nullptr;
    auto it = std::find_if(a.carriers.begin(), a.carriers.end(),
                           [carrier](const std::unique_ptr<Carrier>& held) { return held->body == carrier; });
    if (it != a.carriers.end()) {
        (*it)->touch();
        if (--(*it)->fixtures == 0) {
            world.DestroyBody((*it)->body);
            a.carriers.erase(it);
        }
    }
    if (--a.fixtures > 0) return;
    std::erase(anchorList, &a);
    anchors.erase(a.frame);  // frees `a`
}

const WorldImpl::ReachGroup& WorldImpl::reachFor(uint32_t mask) {
    for (std::size_t i = 0; i < reachGroupsUsed; ++i) {
        if (reachGroups[i].mask == mask) return reachGroups[i];
    }
    if (reachGroupsUsed == reachGroups.size()) reachGroups.emplace_back();
    ReachGroup& g = reachGroups[reachGroupsUsed++];
    g.mask = mask;
    g.any = false;
    g.boxes.clear();
    for (const auto& [box, layer] : reach) {
        if (!(mask & layer)) continue;
        g.all = g.any ? b2AABB{b2Min(g.all.lowerBound, box.lowerBound), b2Max(g.all.upperBound, box.upperBound)}
                      : box;
        g.any = true;
        g.boxes.push_back(box);
    }
    return g;
}

void Carrier::refreshShapes() {
    if (!shapesChanged) return;
    shapesChanged = false;
    layers = 0;
    bool any = false;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        b2AABB box;
        f->GetShape()->ComputeAABB(&box, b2Transform(b2Vec2_zero, b2Rot(0.f)), 0);
        localBounds = any ? b2AABB{b2Min(localBounds.lowerBound, box.lowerBound),
                                   b2Max(localBounds.upperBound, box.upperBound)}
                          : box;
        any = true;
        layers |= Layers::bit(colliderOf(f)->syncedLayer_);
    }
}

}  // namespace physics_detail

// ---- the module

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<WorldImpl>(*this)) {
    matrix_.fill(Layers::kAll);
    impl_->world.SetGravity(toB2(gravity_));
    // No sleeping: a resting body must still notice a collider switched on or off, or moved, next to it.
    impl_->world.SetAllowSleeping(false);
}

PhysicsWorld::~PhysicsWorld() {
    // Everything still in the world loses its handles; the Box2D world frees the objects themselves.
    for (Collider* c : colliders_) {
        c->world_ = nullptr;
        c->fixture_ = nullptr;
        c->anchor_ = nullptr;
        c->body_ = nullptr;
    }
    for (RigidBody* b : bodies_) {
        b->world_ = nullptr;
        b->body_ = nullptr;
    }
}

PhysicsWorld& PhysicsWorld::of(Engine& engine) {
    if (auto* w = engine.module<PhysicsWorld>()) return *w;
    return engine.addModule<PhysicsWorld>();
}

void PhysicsWorld::setGravity(Vec2 g) {
    gravity_ = g;
    impl_->world.SetGravity(toB2(g));
}

void PhysicsWorld::setCollision(int layerA, int layerB, bool collide) {
    WB_ASSERT(layerA >= 0 && layerA < Layers::kCount && layerB >= 0 && layerB < Layers::kCount,
              "layers are 0 to 31");
    auto a = static_cast<std::size_t>(layerA), b = static_cast<std::size_t>(layerB);
    uint32_t before = matrix_[a];
    if (collide) {
        matrix_[a] |= Layers::bit(layerB);
        matrix_[b] |= Layers::bit(layerA);
    } else {
        matrix_[a] &= ~Layers::bit(layerB);
        matrix_[b] &= ~Layers::bit(layerA);
    }
    if (before != matrix_[a] || layerA != layerB) refilterAll();
}

bool PhysicsWorld::collides(int layerA, int layerB) const {
    return (matrix_[static_cast<std::size_t>(layerA)] & Layers::bit(layerB)) != 0;
}

// Box2D keeps 16 category bits; the layer test itself runs in the contact filter below, so every fixture
// carries its collider's layer and the matrix is read there.
void PhysicsWorld::refilterAll() {
    for (Collider* c : colliders_) {
        if (c->fixture_) c->fixture_->Refilter();
    }
}

// ---- membership

void PhysicsWorld::addCollider(Collider& c) {
    ++shapeChanges_;
    if (c.world_) return;
    c.world_ = this;
    c.index_ = colliders_.size();
    colliders_.push_back(&c);
    watch_.push_back({&c.transform(), 0});
    if (impl_->bodyOf.count(&c.object())) {
        rebuildFixture(c);  // a body's shape: its mass follows at once
        return;
    }
    c.pending_ = true;
    pending_.push_back(&c);
}

void PhysicsWorld::buildPending() {
    std::vector<Collider*> list = std::move(pending_);
    pending_.clear();
    for (Collider* c : list) {
        if (c->pending_) rebuildFixture(*c);
    }
}

void PhysicsWorld::dropPending(Collider& c) {
    if (!c.pending_) return;
    c.pending_ = false;
    std::erase(pending_, &c);  // empty while buildPending runs
}

void PhysicsWorld::removeCollider(Collider& c) {
    ++shapeChanges_;
    if (c.world_ != this) return;
    dropPending(c);
    if (c.fixture_) {
        if (c.anchor_) {
            impl_->releaseFixture(*c.anchor_, c);
        } else {
            c.fixture_->GetBody()->DestroyFixture(c.fixture_);
            c.fixture_ = nullptr;
            if (c.body_) c.body_->applyMass();
        }
    }
    c.anchor_ = nullptr;
    c.body_ = nullptr;
    std::size_t i = c.index_;
    colliders_[i] = colliders_.back();
    watch_[i] = watch_.back();
    colliders_[i]->index_ = i;
    colliders_.pop_back();
    watch_.pop_back();
    c.world_ = nullptr;
}

void PhysicsWorld::collidersOnLayers(uint32_t mask, std::vector<Collider*>& out) const {
    out.clear();
    for (Collider* c : colliders_) {
        if (!gone(*c) && (mask & Layers::bit(c->object().layer()))) out.push_back(c);
    }
    std::sort(out.begin(), out.end(),
              [](const Collider* a, const Collider* b) { return a->serial() < b->serial(); });
}

namespace {

// The collider's shape in its carrier's space (`m` from its shape key): `circle` or `box` is filled.
void shapeOf(const Collider& c, Vec2 offset, Vec2 size, bool isCircle, const Affine& m, b2CircleShape& circle,
             b2PolygonShape& box) {
    if (isCircle) {
        Vec2 ws = c.transform().lossyScale();
        circle.m_p = toB2(m.apply(offset));
        circle.m_radius = std::max(size.x * std::max(std::fabs(ws.x), std::fabs(ws.y)), 1e-4f);
        return;
    }
    // At least a few millimetres across, or Box2D cannot make a polygon of it.
    constexpr float kMinHalf = 0.0025f;
    Vec2 corner[4];
    const Vec2 k[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (int i = 0; i < 4; ++i) corner[i] = m.apply(offset + Vec2{k[i].x * size.x, k[i].y * size.y});
    Vec2 ex = (corner[1] - corner[0]) * 0.5f, ey = (corner[3] - corner[0]) * 0.5f;
    Vec2 mid = (corner[0] + corner[2]) * 0.5f;
    float lx = ex.length(), ly = ey.length();
    if (lx < kMinHalf) ex = lx > 1e-9f ? ex * (kMinHalf / lx) : Vec2{kMinHalf, 0.f};
    if (ly < kMinHalf) ey = ly > 1e-9f ? ey * (kMinHalf / ly) : Vec2{-ex.y, ex.x}.normalized() * kMinHalf;
    b2Vec2 v[4] = {toB2(mid - ex - ey), toB2(mid + ex - ey), toB2(mid + ex + ey), toB2(mid - ex + ey)};
    box.Set(v, 4);
    box.m_radius = 0.f;  // exact outlines: contacts and queries at the shape itself, no skin
}

b2AABB ownBox(const b2Fixture* f) {
    b2AABB local;
    f->GetShape()->ComputeAABB(&local, b2Transform(b2Vec2_zero, b2Rot(0.f)), 0);
    return local;
}

}  // namespace

// Builds (or rebuilds) the collider's fixture on its carrier: the rigid body of its object when there is
// one in the world, else the anchor of its frame. Contacts of the old fixture are carried over to the new
// one (no exit and enter for a mere change of shape), see the contact listener. A fixture on a waiting
// carrier (out of the broad phase, so without contacts) that stays with its frame is changed in place:
// the bubbles of a turning field bounce without rebuilding their fixtures.
void PhysicsWorld::rebuildFixture(Collider& c) {
    ++shapeChanges_;
    WB_ASSERT(!stepping_, "colliders change outside the physics step");
    dropPending(c);
    Object& o = c.object();
    auto bodyIt = impl_->bodyOf.find(&o);
    RigidBody* rb = bodyIt != impl_->bodyOf.end() ? bodyIt->second : nullptr;
    const bool isCircle = c.shapeKind() == Collider::ShapeKind::circle;
    if (c.fixture_ && c.anchor_ && !rb && c.anchor_->frame == &frameOf(o) && !c.fixture_->GetBody()->IsEnabled()) {
        c.shapeKey_ = shapeKeyOf(c, false);
        watch_[c.index_].version = o.transform().version();
        c.syncedLayer_ = o.layer();
        b2CircleShape circle;
        b2PolygonShape box;
        shapeOf(c, c.offset_, c.shapeSize(), isCircle, toCarrier(c.shapeKey_), circle, box);
        if (isCircle) {
            *static_cast<b2CircleShape*>(c.fixture_->GetShape()) = circle;
        } else {
            *static_cast<b2PolygonShape*>(c.fixture_->GetShape()) = box;
        }
        c.fixture_->SetSensor(c.trigger_);
        physics_detail::carrierOf(c.fixture_)->touch();
        c.anchor_->tree.MoveProxy(c.treeProxy_, ownBox(c.fixture_), b2Vec2_zero);
        return;
    }
    const Collider* wasRebuilding = impl_->rebuilding;
    impl_->rebuilding = &c;
    // A collider that stays with its frame keeps its box in the frame's tree (moved below): a bubble
    // bouncing in a still field rebuilds only its fixture.
    const bool keepTreeBox = c.fixture_ && c.anchor_ && !rb && c.anchor_->frame == &frameOf(o) && c.anchor_->fixtures > 1;
    if (c.fixture_) {
        if (c.anchor_) {
            impl_->releaseFixture(*c.anchor_, c, keepTreeBox);
        } else {
            c.fixture_->GetBody()->DestroyFixture(c.fixture_);
            c.fixture_ = nullptr;
        }
        c.anchor_ = nullptr;
        RigidBody* oldBody = c.body_;
        c.body_ = nullptr;
        if (oldBody) oldBody->applyMass();
    }
    impl_->rebuilding = wasRebuilding;

    c.shapeKey_ = shapeKeyOf(c, rb != nullptr);
    watch_[c.index_].version = o.transform().version();
    c.syncedLayer_ = o.layer();
    Affine m = toCarrier(c.shapeKey_);
    b2Body* carrier;
    if (rb) {
        carrier = rb->body_;
        c.body_ = rb;
    } else {
        Anchor& a = impl_->anchorFor(frameOf(o));
        c.anchor_ = &a;
        carrier = impl_->carrierForNewFixture(a, toB2(m.apply(c.offset_)));
    }

    b2FixtureDef def;
    def.density = 0.f;  // bodies get their mass set explicitly (RigidBody::applyMass)
    def.friction = 0.2f;
    def.restitution = 0.f;
    def.isSensor = c.trigger_;
    def.userData.pointer = reinterpret_cast<uintptr_t>(&c);
    b2CircleShape circle;
    b2PolygonShape box;
    shapeOf(c, c.offset_, c.shapeSize(), isCircle, m, circle, box);
    def.shape = isCircle ? static_cast<const b2Shape*>(&circle) : &box;
    c.fixture_ = carrier->CreateFixture(&def);
    if (rb) {
        rb->applyMass();
    } else {
        if (keepTreeBox) {
            c.anchor_->tree.MoveProxy(c.treeProxy_, ownBox(c.fixture_), b2Vec2_zero);
        } else {
            c.treeProxy_ = c.anchor_->tree.CreateProxy(ownBox(c.fixture_), &c);
        }
    }
}

void PhysicsWorld::addBody(RigidBody& b) {
    ++shapeChanges_;
    if (b.world_) return;
    Object& o = b.object();
    if (impl_->bodyOf.count(&o)) {
        logWarning(str("the object \"", o.name(), "\" already has a rigid body; the second one does nothing"));
        return;
    }
    b.world_ = this;
    b.index_ = bodies_.size();
    bodies_.push_back(&b);
    b2BodyDef def;
    def.type = b.type_ == BodyType::kinematic ? b2_kinematicBody : b2_dynamicBody;
    const Transform& t = o.transform();
    def.position = toB2(t.position());
    def.angle = t.rotation() * kDegToRad;
    def.linearVelocity = toB2(b.velocity_);
    def.angularVelocity = b.angularVelocity_ * kDegToRad;
    def.gravityScale = b.gravityScale_;
    def.fixedRotation = b.freezeRotation_;
    // A dynamic body starts in free flight: nothing can touch it before the next step, which decides
    // whether it joins Box2D's broad phase (free_flight.cpp). Hundreds of bubbles dropped at once then never
    // enter the broad phase only to leave it one step later.
    const bool dynamic = def.type == b2_dynamicBody;
    def.enabled = !dynamic;
    b.body_ = impl_->world.CreateBody(&def);
    if (dynamic) {
        b.freeFlight_ = true;
        impl_->freeBodies.push_back(b.body_);
    }
    b.syncedVersion_ = t.version();
    impl_->bodyOf[&o] = &b;
    b.applyMass();
    // The object's colliders move onto the body.
    for (Collider* c : o.getComponents<Collider>()) {
        if (c->world_ == this) rebuildFixture(*c);
    }
}

void PhysicsWorld::removeBody(RigidBody& b) {
    ++shapeChanges_;
    if (b.world_ != this) return;
    if (b.freeFlight_) setFreeFlight(b, false, true);
    Object& o = b.object();
    b.velocity_ = fromB2(b.body_->GetLinearVelocity());
    b.angularVelocity_ = b.body_->GetAngularVelocity() * kRadToDeg;
    impl_->bodyOf.erase(&o);
    // The colliders of the object go back to following the transform, or leave with the object.
    for (const auto& comp : o.components()) {
        auto* c = componentCast<Collider>(comp.get());
        if (!c || c->body_ != &b) continue;
        if (gone(*c) || !c->isActiveAndEnabled()) {
            removeCollider(*c);
        } else {
            rebuildFixture(*c);
        }
    }
    impl_->world.DestroyBody(b.body_);
    b.body_ = nullptr;
    std::size_t i = b.index_;
    bodies_[i] = bodies_.back();
    bodies_[i]->index_ = i;
    bodies_.pop_back();
    b.world_ = nullptr;
}

// ---- taking over changes

void PhysicsWorld::syncTransforms() { sync(true); }

void PhysicsWorld::sync(bool full, float stepDt) {
    WB_ASSERT(!stepping_, "transforms are taken over outside the physics step");
    if (!pending_.empty()) buildPending();
    // Nothing has moved since everything was last taken over: a query has nothing to do.
    // A layer change anywhere: every collider's layer is looked at (queries skip pieces of moved frames
    // by the layers they carry).
    const bool relayer = Object::layerChangeCount() != layersAt_;
    if (!full && !relayer && Transform::changeCount() == placedAt_) return;
    // A full pass looks for destroyed colliders only when something was destroyed since the last one.
    const bool sweep = full && Object::destroyCount() != sweptAt_;
    for (std::size_t i = 0; i < bodies_.size();) {
        RigidBody* b = bodies_[i];
        if (gone(*b)) {
            removeBody(*b);
            continue;
        }
        const Transform& t = b->transform();
        if (t.version() != b->syncedVersion_) {
            b->body_->SetTransform(toB2(t.position()), t.rotation() * kDegToRad);
            b->body_->SetAwake(true);
            b->syncedVersion_ = t.version();
        }
        ++i;
    }
    ParentScale lastParent;
    for (std::size_t i = 0; i < colliders_.size();) {
        const Watch& w = watch_[i];
        bool moved = w.transform->version() != w.version;
        if (!moved && !sweep && !relayer) {
            ++i;
            continue;
        }
        Collider* c = colliders_[i];
        if (gone(*c)) {
            removeCollider(*c);  // the last collider moves into slot i
            continue;
        }
        Object& o = c->object();
        if (moved) {
            watch_[i].version = w.transform->version();
            bool onBody = c->body_ != nullptr;
            bool frameMoved = !onBody && c->anchor_->frame != &frameOf(o);
            if (frameMoved || !keptShape(*c, c->shapeKey_, onBody, lastParent)) rebuildFixture(*c);
        }
        if (o.layer() != c->syncedLayer_) {
            c->syncedLayer_ = o.layer();
            c->fixture_->Refilter();
            if (Carrier* carrier = physics_detail::carrierOf(c->fixture_)) carrier->touch();
        }
        ++i;
    }
    // Queries and bounds take the fixtures of a carrier not placed yet where its frame is now; only the
    // step places carriers.
    if (stepDt > 0.f || !lazyPlacement) placeCarriers(stepDt);
    placedAt_ = Transform::changeCount();
    layersAt_ = Object::layerChangeCount();
    if (full) sweptAt_ = Object::destroyCount();
}

// Moving a frame with hundreds of body-less colliders (the field of a bubble game scrolling or turning)
// re-files every one of them in Box2D's broad phase. Such colliders only ever touch dynamic bodies, so a
// carrier that no dynamic body colliding with its layers comes near, neither where it was placed nor where
// its frame is now, can wait: no contact can start, stay or end differently. The first step at which a
// body comes near places it.
void PhysicsWorld::placeCarriers(float stepDt) {
    impl_->reachGathered = false;
    for (Anchor* a : impl_->anchorList) {
        if (!a->life->alive) continue;  // a destroyed frame's colliders leave with it
        const Transform& t = a->frame->transform();
        const uint64_t version = t.version();
        std::optional<b2Transform> now;
        for (const auto& carrier : a->carriers) {
            Carrier& c = *carrier;
            if (c.version == version) continue;
            if (!now) now = a->placement();
            if (lazyPlacement && outOfReach(c, *now, stepDt)) {
                // Out of the broad phase meanwhile, so that queries through Box2D's tree do not walk its
                // boxes where it is not (staleness alone keeps queries right; this keeps them cheap).
                if (c.body->IsEnabled()) c.body->SetEnabled(false);
                continue;
            }
            c.version = version;
            ++a->changes;
            c.body->SetTransform(now->p, t.rotation() * kDegToRad);
            placedFixtures_ += static_cast<uint64_t>(c.fixtures);
            if (!c.body->IsEnabled()) c.body->SetEnabled(true);
        }
    }
}

std::size_t PhysicsWorld::waitingCarrierCount() const {
    std::size_t n = 0;
    for (const Anchor* a : impl_->anchorList) {
        if (!a->life->alive) continue;
        for (const auto& c : a->carriers) n += c->stale() ? 1 : 0;
    }
    return n;
}

bool PhysicsWorld::outOfReach(Carrier& c, const b2Transform& now, float dt) {
    c.refreshShapes();
    if (c.layers == 0) return true;  // nothing to touch
    auto& reach = impl_->reach;
    if (!impl_->reachGathered) {
        impl_->reachGroupsUsed = 0;
        // How far each fixture of a dynamic body can reach by the end of the step: its travel, Box2D's
        // fourfold look-ahead along it, and the margin; from Box2D's box of the shape, or the shape's own
        // for a body in free flight (out of the tree).
        impl_->reachGathered = true;
        reach.clear();
        const b2Vec2 gravity = toB2(gravity_);
        for (RigidBody* rb : bodies_) {
            b2Body* body = rb->body_;
            if (body->GetType() != b2_dynamicBody) continue;
            const float by = WorldImpl::speedBound(*rb, gravity, dt, 1.f) * dt + 0.65f;
            for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
                const b2AABB box = shapeBox(f);
                reach.emplace_back(grown(box, by), Layers::bit(physics_detail::colliderOf(f)->syncedLayer_));
            }
        }
    }
    uint32_t touching = 0;
    for (uint32_t left = c.layers; left; left &= left - 1)
        touching |= matrix_[static_cast<std::size_t>(std::countr_zero(left))];
    const WorldImpl::ReachGroup& near = impl_->reachFor(touching);
    if (!near.any) return true;
    constexpr float kBroadPhaseSlack = 0.f;
    const b2Transform& was = c.body->GetTransform();
    b2AABB region = placed(c.localBounds, was);
    region.Combine(placed(c.localBounds, now));
    region = grown(region, kBroadPhaseSlack);
    if (!b2TestOverlap(region, near.all)) return true;
    for (const b2AABB& box : near.boxes) {
        if (!b2TestOverlap(region, box)) continue;
        // Near the tile: near one of its shapes?
        for (b2Fixture* f = c.body->GetFixtureList(); f; f = f->GetNext()) {
            if (!(touching & Layers::bit(physics_detail::colliderOf(f)->syncedLayer_))) continue;
            b2AABB at, then;
            f->GetShape()->ComputeAABB(&at, now, 0);
            f->GetShape()->ComputeAABB(&then, was, 0);
            at.Combine(then);
            if (b2TestOverlap(grown(at, kBroadPhaseSlack), box)) return false;
        }
    }
    return true;
}

// ---- the step

void PhysicsWorld::fixedStep(float dt) {
    ++shapeChanges_;
    sync(true, dt);
    planFreeFlight(dt);
    for (RigidBody* b : bodies_) {
        if (b->freeFlight_) continue;  // its force is applied by advanceFreeFlight
        if (b->pendingForce_ != Vec2{}) {
            if (b->body_->GetType() == b2_dynamicBody) b->body_->ApplyForceToCenter(toB2(b->pendingForce_), true);
            b->pendingForce_ = {};
        }
    }
    ++impl_->stepNumber;
    stepping_ = true;
    impl_->world.SetContinuousPhysics(continuousCollision);
    impl_->world.Step(dt, velocityIterations, positionIterations);
    stepping_ = false;
    advanceFreeFlight(dt);

    // Moved bodies write their placement back to their objects.
    for (RigidBody* b : bodies_) {
        b2Body* body = b->body_;
        if (!body->IsAwake()) continue;
        Transform& t = b->transform();
        Vec2 p = fromB2(body->GetPosition());
        if (p != t.position()) t.setPosition(p);
        if (!b->freezeRotation_) {
            float deg = body->GetAngle() * kRadToDeg;
            if (deg != t.rotation()) t.setRotation(deg);
        }
        b->syncedVersion_ = t.version();
    }
    deliverContacts();
}

}  // namespace wb
