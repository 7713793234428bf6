// Free flight: a dynamic body that nothing it can touch is near is moved by the world itself instead of
// by Box2D, and taken out of Box2D's broad phase meanwhile.
//
// Hundreds of bubbles dropped from the field fall for seconds through empty space: each one cost Box2D a
// lone-body island, a re-filing of its box in the broad phase every few steps and a search for new pairs
// among all the other falling bubbles, while the only shapes they can meet are the two walls and the
// pots. A body whose reach over the next steps (its travel, with room to spare) overlaps none of the shapes
// its layers collide with is integrated here exactly as Box2D integrates a body without contacts
// (gravity, force, damping, the per-step travel limits), and goes back into Box2D before it can touch
// anything. Queries look at free bodies beside Box2D's tree, so nothing outside can tell the difference.
#include <algorithm>
#include <cmath>

#include "engine/physics/world_impl.h"

namespace wb {

using physics_detail::colliderOf;
using physics_detail::grown;
using physics_detail::shapeBox;
using physics_detail::toB2;
using physics_detail::WorldImpl;

namespace {

// How many steps ahead a body's reach is judged: longer to leave Box2D than to stay out, so a body near
// the edge of its reach does not go in and out every step.
constexpr float kStepsToLeave = 6.f;
constexpr float kStepsToStay = 3.f;
// Room beyond the shapes: Box2D's broad-phase margin and contact distance, with some to spare.
constexpr float kMargin = 0.25f;
// A body whose layers meet more shapes than this stays in Box2D: judging its reach would cost more than
// it saves.
constexpr std::size_t kMostShapes = 32;

}  // namespace

float physics_detail::WorldImpl::speedBound(const RigidBody& rb, b2Vec2 gravity, float dt, float steps) {
    const b2Body* body = rb.body_;
    const float mass = body->GetMass();
    const b2Vec2 kick = mass > 0.f ? (dt / mass) * toB2(rb.pendingForce_) : b2Vec2_zero;
    const float fall = gravity.Length() * std::fabs(body->GetGravityScale()) * dt * steps;
    return body->GetLinearVelocity().Length() + kick.Length() + fall;
}

std::size_t PhysicsWorld::freeFlightCount() const {
    return impl_->freeBodies.size();
}

void PhysicsWorld::setFreeFlight(RigidBody& b, bool free, bool leaving) {
    if (b.freeFlight_ == free) return;
    ++shapeChanges_;
    b.freeFlight_ = free;
    // Out of (or back into) the broad phase; contacts come back at the step. A body leaving the world
    // does not go back in first.
    if (!leaving) b.body_->SetEnabled(!free);
    auto& list = impl_->freeBodies;
    if (free) {
        list.push_back(b.body_);
    } else {
        list.erase(std::find(list.begin(), list.end(), b.body_));
    }
}

void PhysicsWorld::planFreeFlight(float dt) {
    // The shapes each collision mask can meet, with how far each can reach this step (gathered once per
    // mask and step).
    struct Reachable {
        uint32_t mask;
        bool tooMany;
        std::vector<std::pair<b2AABB, const b2Body*>> shapes;
    };
    std::vector<Reachable> byMask;
    const b2Vec2 gravity = toB2(gravity_);
    auto reachableFor = [&](uint32_t mask) -> const Reachable& {
        for (const Reachable& r : byMask) {
            if (r.mask == mask) return r;
        }
        Reachable r{mask, false, {}};
        for (const Collider* c : colliders_) {
            if (!c->fixture_ || !(mask & Layers::bit(c->syncedLayer_))) continue;
            if (r.shapes.size() >= kMostShapes) {
                r.tooMany = true;
                break;
            }
            const b2Body* carrier = c->fixture_->GetBody();
            b2AABB box = shapeBox(c->fixture_);
            if (physics_detail::unplacedCarrier(c->fixture_)) {
                // A frame not yet placed where it is: it may be placed at this step.
                b2AABB now;
                c->fixture_->GetShape()->ComputeAABB(&now, physics_detail::placementOf(c->fixture_), 0);
                box.Combine(now);
            }
            if (c->body_)  // bodies move too: grown by their own reach
                box = grown(
                    box, kStepsToLeave * dt * WorldImpl::speedBound(*c->body_, gravity, dt, kStepsToLeave));
            r.shapes.emplace_back(box, carrier);
        }
        byMask.push_back(std::move(r));
        return byMask.back();
    };

    for (RigidBody* rb : bodies_) {
        b2Body* body = rb->body_;
        bool free = body->GetType() == b2_dynamicBody && !body->IsBullet() &&
                    body->GetJointList() == nullptr && (rb->freeFlight_ || body->GetContactList() == nullptr);
        if (free) {
            uint32_t mask = 0;
            bool any = false;
            b2AABB reach{};
            for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
                mask |= matrix_[static_cast<std::size_t>(colliderOf(f)->syncedLayer_)];
                const b2AABB box = shapeBox(f);
                if (any) {
                    reach.Combine(box);
                } else {
                    reach = box;
                }
                any = true;
            }
            if (any) {
                const Reachable& near = reachableFor(mask);
                const float steps = rb->freeFlight_ ? kStepsToStay : kStepsToLeave;
                reach = grown(reach, steps * dt * WorldImpl::speedBound(*rb, gravity, dt, steps) + kMargin);
                free = !near.tooMany;
                for (std::size_t i = 0; free && i < near.shapes.size(); ++i) {
                    if (near.shapes[i].second != body && b2TestOverlap(reach, near.shapes[i].first))
                        free = false;
                }
            }
        }
        setFreeFlight(*rb, free);
    }
}

// One step of a body without contacts, as Box2D's island solver takes it.
void PhysicsWorld::advanceFreeFlight(float dt) {
    const b2Vec2 gravity = toB2(gravity_);
    for (RigidBody* rb : bodies_) {
        if (!rb->freeFlight_) continue;
        b2Body* body = rb->body_;
        const float mass = body->GetMass();
        const float invMass = mass > 0.f ? 1.f / mass : 0.f;
        b2Vec2 v = body->GetLinearVelocity();
        float w = body->GetAngularVelocity();
        v += dt * invMass * (body->GetGravityScale() * mass * gravity + toB2(rb->pendingForce_));
        rb->pendingForce_ = {};
        v *= 1.f / (1.f + dt * body->GetLinearDamping());
        w *= 1.f / (1.f + dt * body->GetAngularDamping());
        const b2Vec2 translation = dt * v;
        if (b2Dot(translation, translation) > b2_maxTranslationSquared)
            v *= b2_maxTranslation / translation.Length();
        const float rotation = dt * w;
        if (rotation * rotation > b2_maxRotationSquared) w *= b2_maxRotation / std::fabs(rotation);
        const b2Vec2 center = body->GetWorldCenter() + dt * v;
        const float angle = body->GetAngle() + dt * w;
        body->SetLinearVelocity(v);
        body->SetAngularVelocity(w);
        body->SetTransform(center - b2Mul(b2Rot(angle), body->GetLocalCenter()), angle);
    }
}

}  // namespace wb
