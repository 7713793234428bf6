// The connect pass over the whole field in one go (see mainscript::connectNeighbours).
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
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
constexpr float kReach = 0.5f;  // how far a box filed in the grid may reach from its centre
// Room around each shape's box in the grid: the exact test decides, the grid only has to find it.
constexpr float kFileMargin = 1e-3f;

// A collider's shape in world units, read once per pass: a circle (centre, radius) or a box tested in its
// own frame, with a box around it in world units.
struct Shape {
    bool valid = false, circle = false;
    Vec2 at{};  // circle centre
    float radius = 0.f;
    Affine toLocal{};  // box: world to the object's frame
    Vec2 offset{}, half{}, scale{};
    Rect bounds{};

    explicit Shape(const Collider& c) {
        const Transform& t = c.object().transform();
        if (const auto* circ = componentCast<const CircleCollider>(&c)) {
            valid = circle = true;
            at = t.transformPoint(circ->offset());
            radius = circ->worldRadius();
            bounds = {at.x - radius, at.y - radius, 2.f * radius, 2.f * radius};
        } else if (const auto* box = componentCast<const BoxCollider>(&c)) {
            valid = true;
            const Affine& toWorld = t.localToWorld();
            toLocal = toWorld.inverse();
            offset = box->offset();
            half = {box->size().x * 0.5f, box->size().y * 0.5f};
            const Vec2 s = t.lossyScale();
            scale = {std::fabs(s.x), std::fabs(s.y)};
            Vec2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
            for (Vec2 k : {Vec2{-1.f, -1.f}, Vec2{1.f, -1.f}, Vec2{1.f, 1.f}, Vec2{-1.f, 1.f}}) {
                const Vec2 p = toWorld.apply(offset + Vec2{k.x * half.x, k.y * half.y});
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
            }
            bounds = {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
        }
        bounds = {bounds.x - kFileMargin, bounds.y - kFileMargin, bounds.w + 2.f * kFileMargin,
                  bounds.h + 2.f * kFileMargin};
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

// Every enabled collider of the field's bubbles, in creation order, with its shape.
struct Entry {
    Collider* c;
    Ball* b;
    Shape shape;
};

// The entries filed by the centre of their box in a grid of square cells, each cell listing its entries in
// entry order; the few boxes reaching farther than kReach from their centre are kept apart and looked at by
// every search.
class Grid {
public:
    explicit Grid(const std::vector<Entry>& entries) {
        if (entries.empty()) return;
        const Rect& first = entries.front().shape.bounds;
        float x0 = first.x, y0 = first.y, x1 = x0, y1 = y0;
        for (const Entry& e : entries) {
            const Rect& r = e.shape.bounds;
            x0 = std::min(x0, r.x);
            y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.x + r.w);
            y1 = std::max(y1, r.y + r.h);
        }
        origin_ = {x0, y0};
        // Cells of kBucket, larger when stray bounds would make the grid far bigger than the field.
        const float area = std::max((x1 - x0) * (y1 - y0), 1.f);
        const float most = 16.f * static_cast<float>(entries.size()) + 64.f;
        cell_ = std::max(kBucket, std::sqrt(area / most) * 1.01f);
        cols_ = static_cast<int>((x1 - x0) / cell_) + 1;
        rows_ = static_cast<int>((y1 - y0) / cell_) + 1;
        start_.assign(static_cast<std::size_t>(cols_ * rows_) + 1, 0);
        marks_.assign((entries.size() + 63) / 64, 0);
        bounds_.reserve(entries.size());
        std::vector<std::size_t> home(entries.size(), kWide);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Rect& r = entries[i].shape.bounds;
            bounds_.push_back(r);
            if (std::max(r.w, r.h) * 0.5f > kReach) {
                wide_.push_back(static_cast<uint32_t>(i));
                continue;
            }
            const float cx = r.x + r.w * 0.5f, cy = r.y + r.h * 0.5f;
            forCells(cx, cy, cx, cy, [&](std::size_t c) { home[i] = c; });
            ++start_[home[i] + 1];
        }
        for (std::size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
        items_.resize(start_.back());
        std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (home[i] != kWide) items_[fill[home[i]]++] = static_cast<uint32_t>(i);
        }
    }

    // Hands `f` the entries whose bounds reach into the square around `p`, in entry order, each once,
    // until it returns false. They are marked in a bit set over the entries and read back in order.
    template <class F>
    void near(Vec2 p, float radius, F&& f) {
        if (start_.empty()) return;
        const float x0 = p.x - radius, y0 = p.y - radius, x1 = p.x + radius, y1 = p.y + radius;
        std::size_t lo = marks_.size(), hi = 0;
        auto mark = [&](uint32_t i) {
            const Rect& r = bounds_[i];
            if (r.x > x1 || r.y > y1 || r.x + r.w < x0 || r.y + r.h < y0) return;
            const std::size_t word = i >> 6;
            marks_[word] |= uint64_t{1} << (i & 63u);
            lo = std::min(lo, word);
            hi = std::max(hi, word);
        };
        // A filed box reaching the square has its centre within kReach of it.
        forCells(x0 - kReach, y0 - kReach, x1 + kReach, y1 + kReach, [&](std::size_t c) {
            for (uint32_t k = start_[c]; k < start_[c + 1]; ++k) mark(items_[k]);
        });
        for (uint32_t i : wide_) mark(i);
        bool going = true;
        for (std::size_t word = lo; word <= hi && word < marks_.size(); ++word) {
            uint64_t bits = marks_[word];
            marks_[word] = 0;
            while (going && bits) {
                going =
                    f(static_cast<uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
                bits &= bits - 1;
            }
        }
    }

private:
    static constexpr std::size_t kWide = ~std::size_t{0};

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
    std::vector<uint32_t> start_;  // cell c lists items_[start_[c], start_[c + 1])
    std::vector<uint32_t> items_;
    std::vector<Rect> bounds_;
    std::vector<uint32_t> wide_;   // the entries not filed in a cell
    std::vector<uint64_t> marks_;  // one bit per entry, all clear between searches
};

// Whether the handles lead to exactly these bubbles, in this order.
bool sameBalls(const std::vector<Ref<Ball>>& have, Ball* const* want, std::size_t count) {
    if (have.size() != count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (have[i].get() != want[i]) return false;
    }
    return true;
}
}  // namespace

void mainscript::connectNeighbours(const std::vector<Ball*>& balls) {
    if (balls.empty()) return;
    PhysicsWorld& world = PhysicsWorld::of(balls.front()->object().engine());
    // Moved transforms are taken over first, as a query would.
    world.syncTransforms();
    // Candidates are the colliders in the world on layer "Ball" of every bubble, whatever its tag (the
    // centre piece too), in creation order.
    std::vector<Collider*> colliders;
    world.collidersOnLayers(Layers::bit(Layers::kBall), colliders);
    std::vector<Entry> entries;
    entries.reserve(colliders.size());
    for (Collider* c : colliders) {
        if (!c->isActiveAndEnabled()) continue;
        if (Ball* b = c->object().getComponent<Ball>()) entries.push_back({c, b, Shape(*c)});
    }
    Grid grid(entries);

    std::array<Ball*, kMax> found{};
    for (Ball* b : balls) {
        const Vec2 p = b->transform().position();
        std::size_t count = 0;
        grid.near(p, kRadius, [&](uint32_t i) {
            const Entry& e = entries[i];
            if (e.b != b && e.shape.overlaps(p, kRadius)) found[count++] = e.b;
            return count < kMax;
        });
        // Most bubbles keep their neighbours from pass to pass: their handles stay as they are.
        if (!sameBalls(b->nearBalls, found.data(), count)) {
            b->nearBalls.clear();
            for (std::size_t i = 0; i < count; ++i) b->nearBalls.emplace_back(found[i]);
        }
        b->countNEarBalls = static_cast<int>(b->nearBalls.size());
    }
}

}  // namespace wb
