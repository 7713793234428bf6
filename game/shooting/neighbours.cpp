// The connect pass over the whole field in one go (see mainscript::connectNeighbours).
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/engine.h"
#include "engine/physics.h"
#include "game/bubbles/ball.h"
#include "game/shooting/mainscript.h"

namespace wb {

namespace {
constexpr float kRadius = 0.5f;
constexpr std::size_t kMax = 8;
constexpr float kBucket = 1.f;

// True when the collider's shape overlaps the circle (world units). Boxes are tested in their own frame.
bool overlaps(const Collider& c, Vec2 center, float radius) {
    const Transform& t = c.object().transform();
    if (const auto* circle = dynamic_cast<const CircleCollider*>(&c)) {
        const Vec2 at = t.transformPoint(circle->offset());
        return Vec2::distance(at, center) <= radius + circle->worldRadius();
    }
    const auto* box = dynamic_cast<const BoxCollider*>(&c);
    if (!box) return false;
    const Vec2 s = t.lossyScale();
    const Vec2 local = t.inverseTransformPoint(center) - box->offset();
    const Vec2 half{box->size().x * 0.5f, box->size().y * 0.5f};
    const Vec2 closest{std::clamp(local.x, -half.x, half.x), std::clamp(local.y, -half.y, half.y)};
    const Vec2 d{(local.x - closest.x) * std::fabs(s.x), (local.y - closest.y) * std::fabs(s.y)};
    return d.length() <= radius;
}

long long key(int x, int y) {
    return (static_cast<long long>(x) << 32) ^ static_cast<unsigned int>(y);
}
}  // namespace

void mainscript::connectNeighbours(const std::vector<Ball*>& balls) {
    // Every enabled collider of the field's bubbles, bucketed by its bounds.
    struct Entry {
        Collider* c;
        Ball* b;
        Rect r;
    };
    if (balls.empty()) return;
    // The bounds come from the physics world: it takes over moved transforms first, as a query would.
    PhysicsWorld::of(balls.front()->object().engine()).syncTransforms();
    // Candidates are the colliders of every bubble on layer "Ball", whatever its tag (the centre piece too).
    std::vector<Entry> entries;
    entries.reserve(balls.size() * 2);
    for (Ball* b : balls.front()->object().engine().findObjectsOfType<Ball>()) {
        if (b->object().layer() != Layers::kBall) continue;
        for (Collider* c : b->object().getComponents<Collider>()) {
            if (c->isActiveAndEnabled()) entries.push_back({c, b, c->bounds()});
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.c->serial() < b.c->serial(); });
    std::unordered_map<long long, std::vector<std::size_t>> buckets;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Rect& r = entries[i].r;
        const int x0 = static_cast<int>(std::floor(r.x / kBucket)),
                  x1 = static_cast<int>(std::floor((r.x + r.w) / kBucket));
        const int y0 = static_cast<int>(std::floor(r.y / kBucket)),
                  y1 = static_cast<int>(std::floor((r.y + r.h) / kBucket));
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y) buckets[key(x, y)].push_back(i);
    }
    std::vector<std::size_t> near;
    for (Ball* b : balls) {
        const Vec2 p = b->transform().position();
        near.clear();
        const int x0 = static_cast<int>(std::floor((p.x - kRadius) / kBucket)),
                  x1 = static_cast<int>(std::floor((p.x + kRadius) / kBucket));
        const int y0 = static_cast<int>(std::floor((p.y - kRadius) / kBucket)),
                  y1 = static_cast<int>(std::floor((p.y + kRadius) / kBucket));
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y) {
                auto it = buckets.find(key(x, y));
                if (it != buckets.end()) near.insert(near.end(), it->second.begin(), it->second.end());
            }
        }
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        b->nearBalls.clear();
        for (std::size_t i : near) {
            if (b->nearBalls.size() >= kMax) break;
            const Entry& e = entries[i];
            if (e.b == b || !overlaps(*e.c, p, kRadius)) continue;
            b->nearBalls.emplace_back(e.b);
        }
        b->countNEarBalls = static_cast<int>(b->nearBalls.size());
    }
}

}  // namespace wb
