// The physics world: membership of colliders and bodies, taking over transform changes, the step and the
// write-back of moved bodies.
#include <cmath>

#include "engine/log.h"
#include "engine/physics/world_impl.h"

namespace wb {

using physics_detail::Anchor;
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
std::array<float, 7> shapeKeyOf(const Collider& c, bool onBody) {
    const Transform& t = c.transform();
    if (onBody || !t.parent()) {
        Vec2 s = t.lossyScale();
        return {0.f, 0.f, 0.f, s.x, s.y, 1.f, 1.f};
    }
    Vec2 lp = t.localPosition(), ls = t.localScale(), ps = t.parent()->lossyScale();
    return {lp.x, lp.y, t.localRotation(), ls.x, ls.y, ps.x, ps.y};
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
        slot->version = frame.transform().version();
        anchorList.push_back(slot.get());
    }
    return *slot;
}

b2Body* WorldImpl::carrierForNewFixture(Anchor& a) {
    ++a.fixtures;
    for (auto it = a.carriers.rbegin(); it != a.carriers.rend(); ++it) {
        if (it->fixtures < Anchor::kFixturesPerBody) {
            ++it->fixtures;
            return it->body;
        }
    }
    // A new body, placed as the others are (or where the frame is, for the first one).
    b2BodyDef def;
    def.type = b2_staticBody;
    if (a.carriers.empty()) {
        const Transform& t = a.frame->transform();
        def.position = toB2(t.position());
        def.angle = t.rotation() * kDegToRad;
        a.version = t.version();
    } else {
        def.position = a.carriers.front().body->GetPosition();
        def.angle = a.carriers.front().body->GetAngle();
    }
    a.carriers.push_back({world.CreateBody(&def), 1});
    return a.carriers.back().body;
}

void WorldImpl::releaseAnchor(Anchor& a, b2Body* carrier) {
    auto it = std::find_if(a.carriers.begin(), a.carriers.end(),
                           [carrier](const Anchor::Carrier& c) { return c.body == carrier; });
    if (it != a.carriers.end() && --it->fixtures == 0) {
        world.DestroyBody(it->body);
        a.carriers.erase(it);
    }
    if (--a.fixtures > 0) return;
    std::erase(anchorList, &a);
    anchors.erase(a.frame);  // frees `a`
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
    if (c.world_ != this) return;
    dropPending(c);
    if (c.fixture_) {
        b2Body* carrier = c.fixture_->GetBody();
        carrier->DestroyFixture(c.fixture_);
        c.fixture_ = nullptr;
        if (c.anchor_) {
            c.anchor_->shapesChanged = true;
            impl_->releaseAnchor(*c.anchor_, carrier);
        } else if (c.body_) {
            c.body_->applyMass();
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

// Builds (or rebuilds) the collider's fixture on its carrier: the rigid body of its object when there is
// one in the world, else the anchor of its frame. Contacts of the old fixture are carried over to the new
// one (no exit and enter for a mere change of shape), see the contact listener.
void PhysicsWorld::rebuildFixture(Collider& c) {
    WB_ASSERT(!stepping_, "colliders change outside the physics step");
    dropPending(c);
    const Collider* wasRebuilding = impl_->rebuilding;
    impl_->rebuilding = &c;
    if (c.fixture_) {
        b2Body* oldCarrier = c.fixture_->GetBody();
        oldCarrier->DestroyFixture(c.fixture_);
        c.fixture_ = nullptr;
        if (c.anchor_) {
            c.anchor_->shapesChanged = true;
            impl_->releaseAnchor(*c.anchor_, oldCarrier);
        }
        c.anchor_ = nullptr;
        RigidBody* oldBody = c.body_;
        c.body_ = nullptr;
        if (oldBody) oldBody->applyMass();
    }
    impl_->rebuilding = wasRebuilding;

    Object& o = c.object();
    auto bodyIt = impl_->bodyOf.find(&o);
    RigidBody* rb = bodyIt != impl_->bodyOf.end() ? bodyIt->second : nullptr;
    b2Body* carrier;
    if (rb) {
        carrier = rb->body_;
        c.body_ = rb;
    } else {
        Anchor& a = impl_->anchorFor(frameOf(o));
        a.shapesChanged = true;
        c.anchor_ = &a;
        carrier = impl_->carrierForNewFixture(a);
    }
    c.shapeKey_ = shapeKeyOf(c, rb != nullptr);
    watch_[c.index_].version = o.transform().version();
    c.syncedLayer_ = o.layer();
    Affine m = toCarrier(c.shapeKey_);

    b2FixtureDef def;
    def.density = 0.f;  // bodies get their mass set explicitly (RigidBody::applyMass)
    def.friction = 0.2f;
    def.restitution = 0.f;
    def.isSensor = c.trigger_;
    def.userData.pointer = reinterpret_cast<uintptr_t>(&c);

    b2CircleShape circle;
    b2PolygonShape box;
    Vec2 size = c.shapeSize();
    if (c.shapeKind() == Collider::ShapeKind::circle) {
        Vec2 ws = o.transform().lossyScale();
        circle.m_p = toB2(m.apply(c.offset_));
        circle.m_radius = std::max(size.x * std::max(std::fabs(ws.x), std::fabs(ws.y)), 1e-4f);
        def.shape = &circle;
    } else {
        // At least a few millimetres across, or Box2D cannot make a polygon of it.
        constexpr float kMinHalf = 0.0025f;
        Vec2 corner[4];
        const Vec2 k[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        for (int i = 0; i < 4; ++i) corner[i] = m.apply(c.offset_ + Vec2{k[i].x * size.x, k[i].y * size.y});
        Vec2 ex = (corner[1] - corner[0]) * 0.5f, ey = (corner[3] - corner[0]) * 0.5f;
        Vec2 mid = (corner[0] + corner[2]) * 0.5f;
        float lx = ex.length(), ly = ey.length();
        if (lx < kMinHalf) ex = lx > 1e-9f ? ex * (kMinHalf / lx) : Vec2{kMinHalf, 0.f};
        if (ly < kMinHalf) ey = ly > 1e-9f ? ey * (kMinHalf / ly) : Vec2{-ex.y, ex.x}.normalized() * kMinHalf;
        b2Vec2 v[4] = {toB2(mid - ex - ey), toB2(mid + ex - ey), toB2(mid + ex + ey), toB2(mid - ex + ey)};
        box.Set(v, 4);
        box.m_radius = 0.f;  // exact outlines: contacts and queries at the shape itself, no skin
        def.shape = &box;
    }
    c.fixture_ = carrier->CreateFixture(&def);
    if (rb) rb->applyMass();
}

void PhysicsWorld::addBody(RigidBody& b) {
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
    if (!full && Transform::changeCount() == placedAt_) return;
    bool allPlaced = true;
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
    for (std::size_t i = 0; i < colliders_.size();) {
        const Watch& w = watch_[i];
        bool moved = w.transform->version() != w.version;
        if (!moved && !full) {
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
            if (frameMoved || shapeKeyOf(*c, onBody) != c->shapeKey_) rebuildFixture(*c);
        }
        if (o.layer() != c->syncedLayer_) {
            c->syncedLayer_ = o.layer();
            c->fixture_->Refilter();
            if (c->anchor_) c->anchor_->shapesChanged = true;
        }
        ++i;
    }
    for (Anchor* a : impl_->anchorList) {
        if (!a->life->alive || !a->stale()) continue;  // a destroyed frame's colliders leave with it
        if (stepDt > 0.f && outOfReach(*a, stepDt)) {
            allPlaced = false;
            continue;
        }
        const Transform& t = a->frame->transform();
        a->version = t.version();
        for (const Anchor::Carrier& carrier : a->carriers)
            carrier.body->SetTransform(toB2(t.position()), t.rotation() * kDegToRad);
    }
    placedAt_ = allPlaced ? Transform::changeCount() : kNeverPlaced;
}

namespace {

b2AABB placed(const b2AABB& local, const b2Transform& xf) {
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

}  // namespace

// Moving a frame with hundreds of body-less colliders (the field of a bubble game scrolling) re-files every
// one of them in Box2D's broad phase. Such colliders only ever touch dynamic bodies, so while no dynamic
// body that collides with their layers comes near, neither where the frame was placed nor where it is now,
// placing it can wait: no contact can start, stay or end differently. Queries place it first (sync), and so
// does the first step at which a body comes near.
bool PhysicsWorld::outOfReach(Anchor& a, float dt) {
    if (a.shapesChanged) {
        a.shapesChanged = false;
        a.layers = 0;
        bool any = false;
        for (const Anchor::Carrier& carrier : a.carriers) {
            for (b2Fixture* f = carrier.body->GetFixtureList(); f; f = f->GetNext()) {
                b2AABB box;
                f->GetShape()->ComputeAABB(&box, b2Transform(b2Vec2_zero, b2Rot(0.f)), 0);
                a.localBounds = any ? b2AABB{b2Min(a.localBounds.lowerBound, box.lowerBound),
                                             b2Max(a.localBounds.upperBound, box.upperBound)}
                                    : box;
                any = true;
                a.layers |= Layers::bit(reinterpret_cast<Collider*>(f->GetUserData().pointer)->syncedLayer_);
            }
        }
    }
    if (a.layers == 0 || a.carriers.empty()) return true;  // nothing to touch
    uint32_t touching = 0;
    for (int l = 0; l < Layers::kCount; ++l) {
        if (a.layers & Layers::bit(l)) touching |= matrix_[static_cast<std::size_t>(l)];
    }
    const Transform& t = a.frame->transform();
    // Box2D's broad phase keeps a still body's boxes up to 0.5 beyond its shapes (margin and slack).
    constexpr float kBroadPhaseSlack = 0.5f;
    b2AABB region = placed(a.localBounds, a.carriers.front().body->GetTransform());
    region.Combine(placed(a.localBounds, b2Transform(toB2(t.position()), b2Rot(t.rotation() * kDegToRad))));
    region = grown(region, kBroadPhaseSlack);
    const b2Vec2 gravity = toB2(gravity_);
    for (RigidBody* rb : bodies_) {
        b2Body* body = rb->body_;
        if (body->GetType() != b2_dynamicBody) continue;
        // How far the body's boxes can reach by the end of the step: its travel, Box2D's fourfold look-ahead
        // along it, and the margin.
        const float reach = 5.f * WorldImpl::speedBound(*rb, gravity, dt, 1.f) * dt + 0.2f;
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            const auto* c = reinterpret_cast<const Collider*>(f->GetUserData().pointer);
            if (!(touching & Layers::bit(c->syncedLayer_))) continue;
            // Box2D's box of the shape, or the shape's own for a body in free flight (out of the tree).
            const b2AABB box = body->IsEnabled() ? f->GetAABB(0) : shapeBox(f);
            if (b2TestOverlap(region, grown(box, reach))) return false;
        }
    }
    return true;
}

// ---- the step

void PhysicsWorld::fixedStep(float dt) {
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
