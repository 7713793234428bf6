// The rigid body component: its settings, kept while it is outside the world and passed to Box2D inside it.
#include "engine/physics/world_impl.h"

namespace wb {

using physics_detail::fromB2;
using physics_detail::toB2;

// The copy takes the settings but neither the world nor the Box2D body, so two components never
// share one body.
RigidBody::RigidBody(const RigidBody& other)
    : Component(other),
      type_(other.type_),
      gravityScale_(other.gravityScale_),
      freezeRotation_(other.freezeRotation_),
      mass_(other.mass_),
      velocity_(other.velocity_),
      angularVelocity_(other.angularVelocity_) {}

RigidBody::~RigidBody() {
    // removeBody clears world_, so leaving again after onDisable or onDestroy does nothing.
    if (world_) world_->removeBody(*this);
}

// On an object that already has a body in the world, addBody leaves world_ and body_ unset, and
// the setters only store values.
void RigidBody::onEnable() { PhysicsWorld::of(object().engine()).addBody(*this); }

void RigidBody::onDisable() {
    // The live velocities are saved into the fields, so enabling again resumes the motion.
    if (world_) world_->removeBody(*this);
}

void RigidBody::onDestroy() {
    if (world_) world_->removeBody(*this);
}

void RigidBody::setBodyType(BodyType type) {
    if (type_ == type) return;
    type_ = type;
    if (type == BodyType::kinematic) {
        velocity_ = {};
        angularVelocity_ = 0.f;
        pendingForce_ = {};
    }
    if (body_) {
        body_->SetType(type == BodyType::kinematic ? b2_kinematicBody : b2_dynamicBody);
        if (type == BodyType::kinematic) {
            body_->SetLinearVelocity(b2Vec2(0.f, 0.f));
            body_->SetAngularVelocity(0.f);
        }
        // SetType makes Box2D recompute the mass from the fixtures, whose density is 0, so the set
        // mass is put back.
        applyMass();
        body_->SetAwake(true);
    }
}

void RigidBody::setGravityScale(float scale) {
    gravityScale_ = scale;
    if (body_) body_->SetGravityScale(scale);
}

void RigidBody::setFreezeRotation(bool freeze) {
    freezeRotation_ = freeze;
    if (body_) {
        body_->SetFixedRotation(freeze);
        applyMass();
    }
}

void RigidBody::setMass(float mass) {
    // Zero, negative and NaN masses all become 1.
    mass_ = mass > 0.f ? mass : 1.f;
    if (body_) applyMass();
}

Vec2 RigidBody::velocity() const { return body_ ? fromB2(body_->GetLinearVelocity()) : velocity_; }

void RigidBody::setVelocity(Vec2 v) {
    velocity_ = v;
    if (body_) {
        body_->SetLinearVelocity(toB2(v));
        body_->SetAwake(true);
    }
}

float RigidBody::angularVelocity() const {
    return body_ ? body_->GetAngularVelocity() * kRadToDeg : angularVelocity_;
}

void RigidBody::setAngularVelocity(float degreesPerSecond) {
    angularVelocity_ = degreesPerSecond;
    if (body_) {
        body_->SetAngularVelocity(degreesPerSecond * kDegToRad);
        body_->SetAwake(true);
    }
}

void RigidBody::addForce(Vec2 force) {
    if (type_ == BodyType::kinematic) return;  // forces do not move kinematic bodies
    // Forces add up until the next fixed step uses and clears the sum.
    pendingForce_ += force;
}

void RigidBody::addRelativeForce(Vec2 force) { addForce(force.rotated(transform().rotation())); }

// Box2D would derive the mass from the fixtures' density; the game's bodies have a set mass (1 unless
// changed), with a rotational inertia that matches the fixtures' shape for that mass.
void RigidBody::applyMass() {
    if (!body_ || body_->GetType() != b2_dynamicBody) return;
    float area = 0.f, inertia = 0.f;
    for (b2Fixture* f = body_->GetFixtureList(); f; f = f->GetNext()) {
        b2MassData md;
        // With density 1 the mass equals the area, and the inertia is about the body's origin.
        f->GetShape()->ComputeMass(&md, 1.f);
        area += md.mass;
        inertia += md.I;
    }
    b2MassData data;
    data.mass = mass_;
    data.center = b2Vec2(0.f, 0.f);
    // A centred 1 by 1 box has area 1 and inertia 1/6, so mass 2 gives 1/3. Without fixtures the
    // area is 0, and the test avoids dividing by it.
    data.I = (area > 1e-12f && !freezeRotation_) ? inertia * (mass_ / area) : 0.f;
    body_->SetMassData(&data);
}

}  // namespace wb
