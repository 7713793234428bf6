// Physics queries: rays, segments, circle overlaps and circle casts against the colliders in the world.
// Broad phase through Box2D's tree; exact tests against the fixtures' shapes (which have no skin).
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "engine/physics/world_impl.h"

namespace wb {

using physics_detail::colliderOf;
using physics_detail::fromB2;
using physics_detail::placementOf;
using physics_detail::toB2;

namespace {

bool hitOrder(const RaycastHit& a, const RaycastHit& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.collider->serial() < b.collider->serial();
}

// Squared distance from a point to a convex polygon (0 inside), in the polygon's own space.
float polygonDistanceSq(const b2PolygonShape& poly, b2Vec2 p) {
    bool inside = true;
    for (int i = 0; i < poly.m_count; ++i) {
        if (b2Dot(poly.m_normals[i], p - poly.m_vertices[i]) > 0.f) {
            inside = false;
            break;
        }
    }
    if (inside) return 0.f;
    float best = 3.4e38f;
    for (int i = 0; i < poly.m_count; ++i) {
        b2Vec2 a = poly.m_vertices[i], b = poly.m_vertices[(i + 1) % poly.m_count];
        b2Vec2 e = b - a;
        float t = std::clamp(b2Dot(p - a, e) / std::max(b2Dot(e, e), 1e-20f), 0.f, 1.f);
        b2Vec2 d = p - (a + t * e);
        best = std::min(best, b2Dot(d, d));
    }
    return best;
}

}  // namespace

namespace physics_detail {

bool eligible(const b2Fixture* f, uint32_t mask, bool triggers) {
    const Collider* c = colliderOf(f);
    if (c->isDestroyed() || c->object().isDestroyed()) return false;
    if (!triggers && c->isTrigger()) return false;
    return (mask & Layers::bit(c->object().layer())) != 0;
}

bool shapeOverlapsCircle(const b2Shape* s, b2Vec2 local, float radius) {
    if (s->GetType() == b2Shape::e_circle) {
        const auto* c = static_cast<const b2CircleShape*>(s);
        b2Vec2 d = local - c->m_p;
        float r = radius + c->m_radius;
        return b2Dot(d, d) <= r * r;
    }
    return polygonDistanceSq(*static_cast<const b2PolygonShape*>(s), local) <= radius * radius;
}

}  // namespace physics_detail

namespace {
using physics_detail::eligible;
using physics_detail::shapeOverlapsCircle;

// Whether the circle (world centre, radius) overlaps the fixture's shape.
bool circleOverlaps(const b2Fixture* f, b2Vec2 center, float radius) {
    return shapeOverlapsCircle(f->GetShape(), b2MulT(placementOf(f), center), radius);
}

// First t in [0, maxT] at which the ray p + t d (|d| = 1) enters a circle (c, r); negative when none.
float rayCircle(b2Vec2 p, b2Vec2 d, b2Vec2 c, float r, float maxT) {
    b2Vec2 m = p - c;
    float b = b2Dot(m, d), cc = b2Dot(m, m) - r * r;
    if (cc > 0.f && b > 0.f) return -1.f;
    float disc = b * b - cc;
    if (disc < 0.f) return -1.f;
    float t = -b - std::sqrt(disc);
    if (t < 0.f) t = 0.f;
    return t <= maxT ? t : -1.f;
}

struct SweepHit {
    float t;
    b2Vec2 normal;  // world
    b2Vec2 point;   // world contact point on the shape
};

// A circle of `radius` moving from p along unit d, up to maxT, against the fixture; the circle does not
// overlap the shape at the start (callers test that first).
std::optional<SweepHit> sweepCircle(const b2Fixture* f, b2Vec2 p, b2Vec2 d, float radius, float maxT) {
    const b2Transform xf = placementOf(f);
    b2Vec2 lp = b2MulT(xf, p), ld = b2MulT(xf.q, d);
    const b2Shape* s = f->GetShape();
    float bestT = -1.f;
    b2Vec2 bestN(0.f, 0.f), bestPt(0.f, 0.f);
    auto consider = [&](float t, b2Vec2 n, b2Vec2 pt) {
        if (t >= 0.f && (bestT < 0.f || t < bestT)) {
            bestT = t;
            bestN = n;
            bestPt = pt;
        }
    };
    if (s->GetType() == b2Shape::e_circle) {
        const auto* c = static_cast<const b2CircleShape*>(s);
        float t = rayCircle(lp, ld, c->m_p, radius + c->m_radius, maxT);
        if (t >= 0.f) {
            b2Vec2 at = lp + t * ld;
            b2Vec2 n = at - c->m_p;
            n.Normalize();
            consider(t, n, c->m_p + c->m_radius * n);
        }
    } else {
        const auto& poly = *static_cast<const b2PolygonShape*>(s);
        for (int i = 0; i < poly.m_count; ++i) {
            b2Vec2 n = poly.m_normals[i];
            float denom = b2Dot(n, ld);
            if (denom < 0.f) {
                // The edge pushed out by the radius: where the centre crosses its line.
                b2Vec2 a = poly.m_vertices[i] + radius * n;
                float t = b2Dot(n, a - lp) / denom;
                if (t >= 0.f && t <= maxT) {
                    b2Vec2 at = lp + t * ld;
                    b2Vec2 e = poly.m_vertices[(i + 1) % poly.m_count] - poly.m_vertices[i];
                    float u = b2Dot(at - a, e) / std::max(b2Dot(e, e), 1e-20f);
                    if (u >= 0.f && u <= 1.f) consider(t, n, at - radius * n);
                }
            }
            float t = rayCircle(lp, ld, poly.m_vertices[i], radius, maxT);
            if (t >= 0.f) {
                b2Vec2 nn = lp + t * ld - poly.m_vertices[i];
                nn.Normalize();
                consider(t, nn, poly.m_vertices[i]);
            }
        }
    }
    if (bestT < 0.f) return std::nullopt;
    return SweepHit{bestT, b2Mul(xf.q, bestN), b2Mul(xf, bestPt)};
}

// A fixture on a carrier not placed since its frame moved is where Box2D's tree does not have it: queries
// look for it apart (staleFixtures).
bool unplaced(const b2Fixture* f) { return physics_detail::unplacedCarrier(f); }

// Room around the boxes tested for fixtures of unplaced carriers: they find at least what Box2D's tree
// (whose boxes have a margin) would, and the exact tests decide.
constexpr float kCullMargin = 0.01f;

// The anchors with a carrier not placed since their frame moved and a collider on a layer of `mask`, each
// with where its frame is now.
template <class F>
void movedAnchors(physics_detail::WorldImpl& w, uint32_t mask, F fn) {
    for (physics_detail::Anchor* a : w.anchorList) {
        if (!a->life->alive) continue;
        const uint64_t version = a->frame->transform().version();
        physics_detail::Anchor::Summary& s = a->summary;
        if (s.version != version || s.changes != a->changes) {
            s.moved = false;
            s.layers = 0;
            for (const auto& c : a->carriers) {
                s.moved = s.moved || c->version != version;
                c->refreshShapes();
                s.layers |= c->layers;
            }
            s.version = version;
            s.changes = a->changes;
        }
        if (s.moved && (s.layers & mask)) fn(*a, a->placement());
    }
}

// The anchor's tree visited with a box or a ray in the frame's own space: each unplaced fixture found is
// handed over once.
template <class F>
struct TreeVisit {
    const b2DynamicTree* tree;
    F fn;
    b2Fixture* at(int32 id) const {
        return physics_detail::WorldImpl::fixtureOf(*static_cast<const Collider*>(tree->GetUserData(id)));
    }
    bool QueryCallback(int32 id) {
        if (b2Fixture* f = at(id); unplaced(f)) fn(f);
        return true;
    }
    float RayCastCallback(const b2RayCastInput& input, int32 id) {
        if (b2Fixture* f = at(id); unplaced(f)) fn(f);
        return input.maxFraction;
    }
};

// A world box in the space of a frame placed by `xf`.
b2AABB intoFrame(const b2AABB& box, const b2Transform& xf) {
    b2Transform inverse;
    inverse.q = b2Rot(0.f);
    inverse.q.s = -xf.q.s;
    inverse.q.c = xf.q.c;
    inverse.p = b2MulT(xf.q, -xf.p);
    return physics_detail::placed(box, inverse);
}

template <class F>
struct AabbQuery : b2QueryCallback {
    explicit AabbQuery(F f) : fn(std::forward<F>(f)) {}
    bool ReportFixture(b2Fixture* fixture) override {
        if (!unplaced(fixture)) fn(fixture);
        return true;
    }
    F fn;
};
// The placed part of queryAabb: Box2D's tree and the bodies in free flight (outside it).
template <class F>
void placedAabb(physics_detail::WorldImpl& w, b2Vec2 lo, b2Vec2 hi, F& f) {
    AabbQuery<F&> q(f);
    b2AABB box;
    box.lowerBound = lo;
    box.upperBound = hi;
    w.world.QueryAABB(&q, box);
    for (b2Body* body : w.freeBodies) {
        for (b2Fixture* fx = body->GetFixtureList(); fx; fx = fx->GetNext()) {
            if (b2TestOverlap(physics_detail::shapeBox(fx), box)) f(fx);
        }
    }
}

// Every fixture whose box overlaps [lo, hi]: the placed ones and the fixtures of unplaced carriers where
// their frames are.
template <class F>
void queryAabb(physics_detail::WorldImpl& w, b2Vec2 lo, b2Vec2 hi, uint32_t mask, F f) {
    placedAabb(w, lo, hi, f);
    b2AABB box;
    box.lowerBound = lo;
    box.upperBound = hi;
    movedAnchors(w, mask, [&](physics_detail::Anchor& a, const b2Transform& xf) {
        TreeVisit visit{&a.tree, [&](b2Fixture* fx) {
                            b2AABB own;
                            fx->GetShape()->ComputeAABB(&own, xf, 0);
                            if (b2TestOverlap(physics_detail::grown(own, kCullMargin), box)) f(fx);
                        }};
        a.tree.Query(&visit, physics_detail::grown(intoFrame(box, xf), kCullMargin));
    });
}

// The fixture's shape contains the point, where the shape is.
bool containsPoint(const b2Fixture* f, b2Vec2 p) { return f->GetShape()->TestPoint(placementOf(f), p); }

}  // namespace

// ---- rays and segments

namespace {
struct RayCollector : b2RayCastCallback {
    uint32_t mask;
    bool triggers;
    bool firstOnly;
    Vec2 origin, dir;
    float maxDistance;
    std::vector<RaycastHit>* hits;
    float ReportFixture(b2Fixture* f, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
        if (unplaced(f) || !eligible(f, mask, triggers)) return -1.f;
        Collider* c = colliderOf(f);
        float dist = fraction * maxDistance;
        hits->push_back({c, &c->object(), fromB2(point), fromB2(normal), dist, fraction});
        return firstOnly ? fraction : 1.f;
    }
};
}  // namespace

namespace {
// Every hit of the ray, unordered; with `firstOnly` Box2D may leave out hits beyond the nearest one.
void castRay(physics_detail::WorldImpl& world, bool startInside, Vec2 origin, Vec2 dir, float maxDistance,
             uint32_t mask, bool triggers, bool firstOnly, std::vector<RaycastHit>& hits) {
    if (startInside) {
        b2Vec2 p = toB2(origin);
        queryAabb(world, p, p, mask, [&](b2Fixture* f) {
            if (!eligible(f, mask, triggers) || !containsPoint(f, p)) return;
            Collider* c = colliderOf(f);
            hits.push_back({c, &c->object(), origin, -dir, 0.f, 0.f});
        });
    }
    if (maxDistance <= 0.f) return;
    RayCollector rc;
    rc.mask = mask;
    rc.triggers = triggers;
    rc.firstOnly = firstOnly;
    rc.origin = origin;
    rc.dir = dir;
    rc.maxDistance = maxDistance;
    rc.hits = &hits;
    const b2Vec2 from = toB2(origin), to = toB2(origin + dir * maxDistance);
    world.world.RayCast(&rc, from, to);
    for (b2Body* body : world.freeBodies) {
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            b2RayCastInput in{from, to, 1.f};
            b2RayCastOutput out;
            if (f->RayCast(&out, in, 0))
                rc.ReportFixture(f, from + out.fraction * (to - from), out.normal, out.fraction);
        }
    }
    // Unplaced carriers: each hit as Box2D's tree reports it.
    movedAnchors(world, mask, [&](physics_detail::Anchor& a, const b2Transform& xf) {
        TreeVisit visit{&a.tree, [&](b2Fixture* f) {
                            if (!eligible(f, mask, triggers)) return;
                            b2RayCastInput in{from, to, 1.f};
                            b2RayCastOutput out;
                            if (!f->GetShape()->RayCast(&out, in, xf, 0)) return;
                            Collider* c = colliderOf(f);
                            const b2Vec2 point = (1.f - out.fraction) * from + out.fraction * to;
                            hits.push_back({c, &c->object(), fromB2(point), fromB2(out.normal),
                                            out.fraction * maxDistance, out.fraction});
                        }};
        a.tree.RayCast(&visit, b2RayCastInput{b2MulT(xf, from), b2MulT(xf, to), 1.f});
    });
}

// Sorts nearest first and keeps one hit per collider (a start-inside hit and a surface hit of one shape).
void finishHits(std::vector<RaycastHit>& hits) {
    std::sort(hits.begin(), hits.end(), hitOrder);
    std::vector<uint64_t> seen;
    seen.reserve(hits.size());
    std::erase_if(hits, [&](const RaycastHit& h) {
        uint64_t s = h.collider->serial();
        if (std::find(seen.begin(), seen.end(), s) != seen.end()) return true;
        seen.push_back(s);
        return false;
    });
}
}  // namespace

std::optional<RaycastHit> PhysicsWorld::raycast(Vec2 origin, Vec2 direction, float maxDistance, uint32_t mask) {
    Vec2 dir = direction.normalized();
    if (dir == Vec2{}) return std::nullopt;
    sync(false);
    std::vector<RaycastHit> hits;
    castRay(*impl_, queriesStartInColliders, origin, dir, maxDistance, mask, queriesHitTriggers, true, hits);
    if (hits.empty()) return std::nullopt;
    return *std::min_element(hits.begin(), hits.end(), hitOrder);
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(Vec2 origin, Vec2 direction, float maxDistance, uint32_t mask) {
    std::vector<RaycastHit> hits;
    Vec2 dir = direction.normalized();
    if (dir == Vec2{}) return hits;
    sync(false);
    castRay(*impl_, queriesStartInColliders, origin, dir, maxDistance, mask, queriesHitTriggers, false, hits);
    finishHits(hits);
    return hits;
}

std::optional<RaycastHit> PhysicsWorld::linecast(Vec2 from, Vec2 to, uint32_t mask) {
    Vec2 d = to - from;
    float len = d.length();
    if (len <= 1e-9f) {
        if (Collider* c = overlapPoint(from, mask)) return RaycastHit{c, &c->object(), from, {}, 0.f, 0.f};
        return std::nullopt;
    }
    return raycast(from, d, len, mask);
}

std::vector<RaycastHit> PhysicsWorld::linecastAll(Vec2 from, Vec2 to, uint32_t mask) {
    Vec2 d = to - from;
    float len = d.length();
    if (len <= 1e-9f) {
        std::vector<RaycastHit> hits;
        if (Collider* c = overlapPoint(from, mask)) hits.push_back({c, &c->object(), from, {}, 0.f, 0.f});
        return hits;
    }
    return raycastAll(from, d, len, mask);
}

// ---- overlaps

std::size_t PhysicsWorld::overlapCircle(Vec2 center, float radius, std::vector<Collider*>& out, uint32_t mask) {
    out.clear();
    if (!(radius >= 0.f)) return 0;
    // A bubble's neighbourhood at once, instead of growing a new list four times.
    constexpr std::size_t kTypical = 16;
    if (out.capacity() < kTypical) out.reserve(kTypical);
    sync(false);
    b2Vec2 c = toB2(center);
    b2Vec2 r(radius, radius);
    bool triggers = queriesHitTriggers;
    auto take = [&](b2Fixture* f) {
        if (eligible(f, mask, triggers) && circleOverlaps(f, c, radius)) out.push_back(colliderOf(f));
    };
    placedAabb(*impl_, c - r, c + r, take);
    // Unplaced carriers: a circle is a circle in the frame's own space too, so their tree is searched
    // around the centre brought into that space, and each shape tested there.
    movedAnchors(*impl_, mask, [&](physics_detail::Anchor& a, const b2Transform& xf) {
        const b2Vec2 local = b2MulT(xf, c);
        b2AABB box;
        box.lowerBound = local - r;
        box.upperBound = local + r;
        TreeVisit visit{&a.tree, [&](b2Fixture* f) {
                            if (!eligible(f, mask, triggers)) return;
                            if (shapeOverlapsCircle(f->GetShape(), local, radius))
                                out.push_back(colliderOf(f));
                        }};
        a.tree.Query(&visit, physics_detail::grown(box, kCullMargin));
    });
    std::sort(out.begin(), out.end(), [](const Collider* a, const Collider* b) { return a->serial() < b->serial(); });
    return out.size();
}

std::vector<Collider*> PhysicsWorld::overlapCircle(Vec2 center, float radius, uint32_t mask) {
    std::vector<Collider*> out;
    overlapCircle(center, radius, out, mask);
    return out;
}

Collider* PhysicsWorld::overlapPoint(Vec2 point, uint32_t mask) {
    sync(false);
    b2Vec2 p = toB2(point);
    Collider* best = nullptr;
    bool triggers = queriesHitTriggers;
    queryAabb(*impl_, p, p, mask, [&](b2Fixture* f) {
        if (!eligible(f, mask, triggers) || !containsPoint(f, p)) return;
        Collider* c = colliderOf(f);
        if (!best || c->serial() < best->serial()) best = c;
    });
    return best;
}

// ---- circle casts

namespace {
// The sweep is cut into pieces along the direction, each searched through its bounding box in turn, so a
// long cast does not gather the whole field at once. A shape first found in a later piece cannot be hit
// before the start of that piece, so a first hit within the pieces searched so far is final.
void castCircle(physics_detail::WorldImpl& world, bool startInside, Vec2 origin, float radius, Vec2 dir,
                float maxDistance, uint32_t mask, bool triggers, bool firstOnly, std::vector<RaycastHit>& hits) {
    b2Vec2 p = toB2(origin), d = toB2(dir);
    float total = std::max(maxDistance, 0.f);
    float piece = std::max({4.f * radius, 2.f, total / 64.f});
    std::vector<const b2Fixture*> seen;
    for (float start = 0.f;; start += piece) {
        float end = std::min(start + piece, total);
        b2Vec2 a = p + start * d, b = p + end * d;
        b2Vec2 lo(std::min(a.x, b.x) - radius, std::min(a.y, b.y) - radius);
        b2Vec2 hi(std::max(a.x, b.x) + radius, std::max(a.y, b.y) + radius);
        queryAabb(world, lo, hi, mask, [&](b2Fixture* f) {
            if (std::find(seen.begin(), seen.end(), f) != seen.end() || !eligible(f, mask, triggers)) return;
            seen.push_back(f);
            Collider* c = colliderOf(f);
            if (circleOverlaps(f, p, radius)) {
                if (startInside) hits.push_back({c, &c->object(), origin, -dir, 0.f, 0.f});
                return;
            }
            if (auto h = sweepCircle(f, p, d, radius, total)) {
                hits.push_back({c, &c->object(), fromB2(h->point), fromB2(h->normal), h->t,
                                total > 0.f ? h->t / total : 0.f});
            }
        });
        if (firstOnly) {
            // Done once the nearest hit so far lies within the searched pieces.
            float nearest = 3.4e38f;
            for (const RaycastHit& h : hits) nearest = std::min(nearest, h.distance);
            if (nearest <= end) return;
        }
        if (end >= total) return;
    }
}
}  // namespace

std::optional<RaycastHit> PhysicsWorld::circleCast(Vec2 origin, float radius, Vec2 direction, float maxDistance,
                                                   uint32_t mask) {
    Vec2 dir = direction.normalized();
    if (dir == Vec2{} || !(radius >= 0.f)) return std::nullopt;
    sync(false);
    std::vector<RaycastHit> hits;
    castCircle(*impl_, queriesStartInColliders, origin, radius, dir, maxDistance, mask, queriesHitTriggers,
               true, hits);
    if (hits.empty()) return std::nullopt;
    return *std::min_element(hits.begin(), hits.end(), hitOrder);
}

std::vector<RaycastHit> PhysicsWorld::circleCastAll(Vec2 origin, float radius, Vec2 direction, float maxDistance,
                                                    uint32_t mask) {
    std::vector<RaycastHit> hits;
    Vec2 dir = direction.normalized();
    if (dir == Vec2{} || !(radius >= 0.f)) return hits;
    sync(false);
    castCircle(*impl_, queriesStartInColliders, origin, radius, dir, maxDistance, mask, queriesHitTriggers,
               false, hits);
    std::sort(hits.begin(), hits.end(), hitOrder);
    return hits;
}

}  // namespace wb
