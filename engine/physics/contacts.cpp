// Contacts: Box2D reports begins and ends during the step into a list; after the step the list and one
// stay per touching pair are delivered to the components of both objects. Delivery reads only the
// snapshots taken before it began, so callbacks may destroy or disable anything.
//
// Ends: a pair that ends because one collider left the world (disabled, object deactivated or destroyed)
// reports its exit to the other side, if that side is still enabled and the leaving collider still exists
// (not destroyed); otherwise the exit is dropped.
#include "engine/physics/world_impl.h"

namespace wb {

using physics_detail::ActivePair;
using physics_detail::colliderOf;
using physics_detail::ContactEvent;
using physics_detail::ContactPhase;
using physics_detail::ContactSnapshot;
using physics_detail::fromB2;
using physics_detail::PairKey;
using physics_detail::WorldImpl;

namespace physics_detail {

bool WorldImpl::ShouldCollide(b2Fixture* fa, b2Fixture* fb) {
    const Collider* a = colliderOf(fa);
    const Collider* b = colliderOf(fb);
    return owner.collides(a->syncedLayer_, b->syncedLayer_);
}

PairKey WorldImpl::keyOf(const Collider& a, const Collider& b) {
    return a.serial() < b.serial() ? PairKey{a.serial(), b.serial()} : PairKey{b.serial(), a.serial()};
}

ContactSnapshot WorldImpl::snapshot(b2Contact* contact) {
    ContactSnapshot s;
    b2Body* ba = contact->GetFixtureA()->GetBody();
    b2Body* bb = contact->GetFixtureB()->GetBody();
    s.velocityA = fromB2(ba->GetLinearVelocity());
    s.velocityB = fromB2(bb->GetLinearVelocity());
    int n = contact->GetManifold()->pointCount;
    if (n > 0) {
        b2WorldManifold wm;
        contact->GetWorldManifold(&wm);
        s.normal = fromB2(wm.normal);
        s.pointCount = n;
        for (int i = 0; i < n && i < 2; ++i) s.points[static_cast<std::size_t>(i)] = fromB2(wm.points[i]);
    } else {
        // Triggers have no manifold: the direction between the two bodies stands in for the normal.
        s.normal = (fromB2(bb->GetPosition()) - fromB2(ba->GetPosition())).normalized();
    }
    return s;
}

void WorldImpl::BeginContact(b2Contact* contact) {
    Collider* a = colliderOf(contact->GetFixtureA());
    Collider* b = colliderOf(contact->GetFixtureB());
    PairKey key = keyOf(*a, *b);
    bool trigger = a->isTrigger() || b->isTrigger();
    auto s = suspended.find(key);
    if (s != suspended.end() && s->second.trigger == trigger) {
        // The same pair touching again after one of its fixtures was rebuilt: it goes on.
        ActivePair p = std::move(s->second);
        suspended.erase(s);
        p.a = a;
        p.b = b;
        p.contact = contact;
        active[key] = std::move(p);
        return;
    }
    if (s != suspended.end()) {
        pending.push_back({ContactPhase::exit, s->second.a, s->second.b, s->second.trigger, {}});
        suspended.erase(s);
    }
    ActivePair p{Ref<Collider>(a), Ref<Collider>(b), contact, stepNumber, 0, trigger};
    active[key] = p;
    pending.push_back({ContactPhase::enter, p.a, p.b, trigger, snapshot(contact)});
}

void WorldImpl::EndContact(b2Contact* contact) {
    Collider* a = colliderOf(contact->GetFixtureA());
    Collider* b = colliderOf(contact->GetFixtureB());
    PairKey key = keyOf(*a, *b);
    auto it = active.find(key);
    if (it == active.end()) return;
    ActivePair p = std::move(it->second);
    active.erase(it);
    if (rebuilding && (rebuilding == a || rebuilding == b)) {
        p.contact = nullptr;
        p.suspendedAt = stepNumber;
        suspended[key] = std::move(p);
        return;
    }
    pending.push_back({ContactPhase::exit, p.a, p.b, p.trigger, snapshot(contact)});
}

}  // namespace physics_detail

namespace {

bool receives(const Collider* c) { return c && c->isActiveAndEnabled() && !c->object().isDestroyed(); }

// Calls `f` on every enabled component of `o`, re-checking before each call (callbacks change things).
template <class F>
void forEnabledComponents(Object& o, F&& f) {
    const auto& comps = o.components();
    for (std::size_t i = 0; i < comps.size(); ++i) {
        Component* c = comps[i].get();
        if (o.isDestroyed() || !o.activeInHierarchy()) return;
        if (c->isDestroyed() || !c->enabled()) continue;
        f(*c);
    }
}

void deliverSide(const ContactEvent& e, Collider& self, Collider& other, bool selfIsA) {
    Object& o = self.object();
    if (e.trigger) {
        forEnabledComponents(o, [&](Component& c) {
            switch (e.phase) {
                case ContactPhase::enter: c.onTriggerEnter(other); break;
                case ContactPhase::stay: c.onTriggerStay(other); break;
                case ContactPhase::exit: c.onTriggerExit(other); break;
            }
        });
        return;
    }
    Collision col;
    col.collider = &other;
    col.object = &other.object();
    col.rigidBody = other.attachedRigidBody();
    col.ownCollider = &self;
    col.points = e.snap.points;
    col.pointCount = e.snap.pointCount;
    col.normal = selfIsA ? e.snap.normal : -e.snap.normal;
    col.relativeVelocity = selfIsA ? e.snap.velocityB - e.snap.velocityA : e.snap.velocityA - e.snap.velocityB;
    forEnabledComponents(o, [&](Component& c) {
        switch (e.phase) {
            case ContactPhase::enter: c.onCollisionEnter(col); break;
            case ContactPhase::stay: c.onCollisionStay(col); break;
            case ContactPhase::exit: c.onCollisionExit(col); break;
        }
    });
}

void deliver(const ContactEvent& e) {
    Collider* a = e.a.get();
    Collider* b = e.b.get();
    if (!a || !b) return;  // a destroyed collider: nothing to report against
    if (e.phase == ContactPhase::exit) {
        if (receives(a)) deliverSide(e, *a, *b, true);
        if (receives(b) && e.a.get()) deliverSide(e, *b, *a, false);
        return;
    }
    if (!receives(a) || !receives(b)) return;
    deliverSide(e, *a, *b, true);
    if (receives(b) && receives(a)) deliverSide(e, *b, *a, false);
}

}  // namespace

void PhysicsWorld::deliverContacts() {
    WorldImpl& w = *impl_;
    // Pairs whose rebuilt fixture did not touch again in this step have ended.
    for (auto it = w.suspended.begin(); it != w.suspended.end();) {
        if (it->second.suspendedAt < w.stepNumber) {
            w.pending.push_back({ContactPhase::exit, it->second.a, it->second.b, it->second.trigger, {}});
            it = w.suspended.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<ContactEvent> events = std::move(w.pending);
    w.pending.clear();
    for (const auto& [key, p] : w.active) {
        if (p.beganAt < w.stepNumber && p.contact) {
            events.push_back({ContactPhase::stay, p.a, p.b, p.trigger, WorldImpl::snapshot(p.contact)});
        }
    }
    for (const ContactEvent& e : events) deliver(e);
}

}  // namespace wb
