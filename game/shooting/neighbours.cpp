// The connect pass over the whole field in one go (see mainscript::connectNeighbours).
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/engine.h"
#include "engine/physics.h"
#include "game/bubbles/ball.h"
#include "game/shooting/mainscript.h"

namespace wb {

namespace {
constexpr float kRadius = 0.5f;
constexpr std::size_t kMax = 8;
constexpr float kBucket = 1.f;

// A collider's shape in world units, read once per pass: a circle (centre, radius) or a box tested in its
// own frame.
struct Shape {
    bool valid = false, circle = false;
    Vec2 at{};  // circle centre
    float radius = 0.f;
    Affine toLocal{};  // box: world to the object's frame
    Vec2 offset{}, half{}, scale{};

    explicit Shape(const Collider& c) {
        const Transform& t = c.object().transform();
        if (const auto* circ = componentCast<const CircleCollider>(&c)) {
            valid = circle = true;
            at = t.transformPoint(circ->offset());
            radius = circ->worldRadius();
        } else if (const auto* box = componentCast<const BoxCollider>(&c)) {
            valid = true;
            toLocal = t.worldToLocal();
            offset = box->offset();
            half = {box->size().x * 0.5f, box->size().y * 0.5f};
            const Vec2 s = t.lossyScale();
            scale = {std::fabs(s.x), std::fabs(s.y)};
        }
    }

    // True when the shape overlaps the circle.
    bool overlaps(Vec2 center, float r) const {
        if (!valid) return false;
        if (circle) return Vec2::distance(at, center) <= r + radius;
        const Vec2 local = toLocal.apply(center) - offset;
        const Vec2 closest{std::clamp(local.x, -half.x, half.x), std::clamp(local.y, -half.y, half.y)};
        const Vec2 d{(local.x - closest.x) * scale.x, (local.y - closest.y) * scale.y};
        return d.length() <= r;
    }
};

// The entries' bounds filed in a grid of square cells, each cell listing (in entry order) the entries
// whose bounds reach into it.
class Grid {
public:
    Grid(const std::vector<Rect>& bounds) {
        if (bounds.empty()) return;
        float x0 = bounds.front().x, y0 = bounds.front().y, x1 = x0, y1 = y0;
        for (const Rect& r : bounds) {
            x0 = std::min(x0, r.x);
            y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.x + r.w);
            y1 = std::max(y1, r.y + r.h);
        }
        origin_ = {x0, y0};
        // Cells of one unit, larger when stray bounds would make the grid far bigger than the field.
        const float area = std::max((x1 - x0) * (y1 - y0), 1.f);
        const float most = 16.f * static_cast<float>(bounds.size()) + 64.f;
        cell_ = std::max(kBucket, std::sqrt(area / most) * 1.01f);
        cols_ = static_cast<int>((x1 - x0) / cell_) + 1;
        rows_ = static_cast<int>((y1 - y0) / cell_) + 1;
        start_.assign(static_cast<std::size_t>(cols_ * rows_) + 1, 0);
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<std::size_t> fill;
            if (pass == 1) {
                for (std::size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
                items_.resize(start_.back());
                fill.assign(start_.begin(), start_.end() - 1);
            }
            for (std::size_t i = 0; i < bounds.size(); ++i) {
                const Rect& r = bounds[i];
                forCells(r.x, r.y, r.x + r.w, r.y + r.h, [&](std::size_t c) {
                    if (pass == 0) {
                        ++start_[c + 1];
                    } else {
                        items_[fill[c]++] = i;
                    }
                });
            }
        }
    }

    // The entries filed in the cells the square around `p` reaches, in entry order, each once.
    void near(Vec2 p, float radius, std::vector<std::size_t>& out) const {
        out.clear();
        if (start_.empty()) return;
        forCells(p.x - radius, p.y - radius, p.x + radius, p.y + radius, [&](std::size_t c) {
            out.insert(out.end(), items_.begin() + static_cast<std::ptrdiff_t>(start_[c]),
                       items_.begin() + static_cast<std::ptrdiff_t>(start_[c + 1]));
        });
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

private:
    template <class F>
    void forCells(float x0, float y0, float x1, float y1, F&& f) const {
        auto at = [this](float v, float o, int n) {
            return std::clamp(static_cast<int>(std::floor((v - o) / cell_)), 0, n - 1);
        };
        if (x1 < origin_.x || y1 < origin_.y) return;
        const int c0 = at(x0, origin_.x, cols_), c1 = at(x1, origin_.x, cols_);
        const int r0 = at(y0, origin_.y, rows_), r1 = at(y1, origin_.y, rows_);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) f(static_cast<std::size_t>(r * cols_ + c));
    }

    Vec2 origin_{};
    float cell_ = kBucket;
    int cols_ = 0, rows_ = 0;
    std::vector<std::size_t> start_;  // cell c lists items_[start_[c], start_[c + 1])
    std::vector<std::size_t> items_;
};
}  // namespace

void mainscript::connectNeighbours(const std::vector<Ball*>& balls) {
    // Every enabled collider of the field's bubbles, in creation order, with its bounds.
    struct Entry {
        Collider* c;
        Ball* b;
        Shape shape;
    };
    if (balls.empty()) return;
    // The bounds come from the physics world: it takes over moved transforms first, as a query would.
    PhysicsWorld::of(balls.front()->object().engine()).syncTransforms();
    // Candidates are the colliders of every bubble on layer "Ball", whatever its tag (the centre piece too).
    std::vector<Entry> entries;
    entries.reserve(balls.size() * 2);
    for (Ball* b : balls.front()->object().engine().findObjectsOfType<Ball>()) {
        if (b->object().layer() != Layers::kBall) continue;
        for (const auto& comp : b->object().components()) {
            Collider* c = componentCast<Collider>(comp.get());
            if (c && !c->isDestroyed() && c->isActiveAndEnabled()) entries.push_back({c, b, Shape(*c)});
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.c->serial() < b.c->serial(); });
    std::vector<Rect> bounds;
    bounds.reserve(entries.size());
    for (const Entry& e : entries) bounds.push_back(e.c->bounds());
    const Grid grid(bounds);

    std::vector<std::size_t> near;
    for (Ball* b : balls) {
        const Vec2 p = b->transform().position();
        grid.near(p, kRadius, near);
        b->nearBalls.clear();
        for (std::size_t i : near) {
            if (b->nearBalls.size() >= kMax) break;
            const Entry& e = entries[i];
            if (e.b == b || !e.shape.overlaps(p, kRadius)) continue;
            b->nearBalls.emplace_back(e.b);
        }
        b->countNEarBalls = static_cast<int>(b->nearBalls.size());
    }
}

}  // namespace wb
