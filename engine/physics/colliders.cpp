// Collider components: their own values and their joining and leaving the physics world.
#include <atomic>
#include <cmath>

#include "engine/physics/world_impl.h"

namespace wb {

namespace {
std::atomic<uint64_t> gNextColliderSerial{1};
}

Collider::Collider() : serial_(gNextColliderSerial++) {}

// A copy takes the shape values only; it joins a world when it is enabled on an active object.
Collider::Collider(const Collider& other)
    : Component(other), trigger_(other.trigger_), offset_(other.offset_), serial_(gNextColliderSerial++) {}

Collider::~Collider() {
    if (world_) world_->removeCollider(*this);
}

void Collider::onEnable() { PhysicsWorld::of(object().engine()).addCollider(*this); }

void Collider::onDisable() {
    if (world_) world_->removeCollider(*this);
}

void Collider::onDestroy() {
    if (world_) world_->removeCollider(*this);
}

void Collider::setTrigger(bool trigger) {
    if (trigger_ == trigger) return;
    trigger_ = trigger;
    shapeChanged();
}

void Collider::setOffset(Vec2 offset) {
    if (offset_ == offset) return;
    offset_ = offset;
    shapeChanged();
}

void Collider::shapeChanged() {
    if (world_ && fixture_) world_->rebuildFixture(*this);
}

RigidBody* Collider::attachedRigidBody() const { return body_; }

Rect Collider::bounds() const {
    if (fixture_) {
        // The fixture's exact bounds where it is (for a carrier not placed yet, where its frame is).
        b2AABB box;
        fixture_->GetShape()->ComputeAABB(&box, physics_detail::placementOf(fixture_), 0);
        return {box.lowerBound.x, box.lowerBound.y, box.upperBound.x - box.lowerBound.x,
                box.upperBound.y - box.lowerBound.y};
    }
    const Affine& m = transform().localToWorld();
    Vec2 s = shapeSize();
    if (shapeKind() == ShapeKind::circle) {
        Vec2 ls = transform().lossyScale();
        float r = s.x * std::max(std::fabs(ls.x), std::fabs(ls.y));
        Vec2 c = m.apply(offset_);
        return {c.x - r, c.y - r, 2.f * r, 2.f * r};
    }
    Vec2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
    for (Vec2 k : {Vec2{-0.5f, -0.5f}, Vec2{0.5f, -0.5f}, Vec2{0.5f, 0.5f}, Vec2{-0.5f, 0.5f}}) {
        Vec2 p = m.apply(offset_ + Vec2{k.x * s.x, k.y * s.y});
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

void CircleCollider::setRadius(float radius) {
    if (radius_ == radius) return;
    radius_ = radius;
    shapeChanged();
}

float CircleCollider::worldRadius() const {
    Vec2 s = transform().lossyScale();
    return radius_ * std::max(std::fabs(s.x), std::fabs(s.y));
}

void BoxCollider::setSize(Vec2 size) {
    if (size_ == size) return;
    size_ = size;
    shapeChanged();
}

}  // namespace wb
