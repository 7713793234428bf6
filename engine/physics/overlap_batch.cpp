// Circle overlaps asked many times over a world that does not change meanwhile, through a grid made once.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/assert.h"
#include "engine/physics/world_impl.h"

namespace wb {

namespace {
// Far more than the rounding of a shape's placement, far less than anything a game places on purpose: the
// circles about a shape's centre decide a query only by more than this, else the exact test does.
constexpr float kSure = 1e-3f;
// A shape reaching farther than this from its centre is looked at by every query instead of filed.
constexpr float kWide = 1.f;
constexpr float kLeastCell = 0.25f;

// Radii of a circle inside the shape and one around it, both about `centre` (the shape's own space).
std::pair<float, float> radiiOf(const b2Shape* s, b2Vec2& centre) {
    if (s->GetType() == b2Shape::e_circle) {
        const auto* c = static_cast<const b2CircleShape*>(s);
        centre = c->m_p;
        return {c->m_radius, c->m_radius};
    }
    const auto* poly = static_cast<const b2PolygonShape*>(s);
    centre = poly->m_centroid;
    float inner = 3.4e38f, outer2 = 0.f;
    for (int i = 0; i < poly->m_count; ++i) {
        const b2Vec2 v = poly->m_vertices[i] - centre;
        inner = std::min(inner, b2Dot(poly->m_normals[i], v));
        outer2 = std::max(outer2, v.LengthSquared());
    }
    return {std::max(inner, 0.f), std::sqrt(outer2)};
}
}  // namespace

OverlapBatch PhysicsWorld::overlapBatch(uint32_t mask) {
    sync(false);
    OverlapBatch batch(*this, mask);
    batch.stamp_ = {Transform::changeCount(), Object::layerChangeCount(), Object::destroyCount(),
                    shapeChanges_, queriesHitTriggers};
    auto& entries = batch.entries_;
    // Where the fixtures of an unplaced carrier are: its frame's placement, worked out once per frame.
    std::vector<std::pair<const physics_detail::Anchor*, b2Transform>> frames;
    for (Collider* c : colliders_) {
        // After the sync every fixture's layer is its object's: most colliders are on other layers.
        const b2Fixture* f = c->fixture_;
        if (!f || !(mask & Layers::bit(c->syncedLayer_)) ||
            !physics_detail::eligible(f, mask, queriesHitTriggers))
            continue;
        // What overlapCircle looks at: Box2D's tree (enabled bodies and placed carriers), the bodies in free
        // flight and the fixtures of unplaced carriers, each where placementOf has it.
        const physics_detail::Carrier* carrier = physics_detail::carrierOf(f);
        b2Transform xf = f->GetBody()->GetTransform();
        if (carrier && carrier->stale()) {
            auto it = std::find_if(frames.begin(), frames.end(),
                                   [&](auto& p) { return p.first == carrier->anchor; });
            if (it == frames.end())
                it = frames.insert(frames.end(), {carrier->anchor, carrier->anchor->placement()});
            xf = it->second;
        } else if (!f->GetBody()->IsEnabled() && !(c->body_ && c->body_->freeFlight_)) {
            continue;
        }
        b2Vec2 centre;
        const auto [inner, outer] = radiiOf(f->GetShape(), centre);
        const b2Vec2 at = b2Mul(xf, centre);
        entries.push_back({c, f->GetShape(), xf.p.x, xf.p.y, xf.q.s, xf.q.c, at.x, at.y, inner, outer});
    }
    if (entries.empty()) return batch;
    std::sort(entries.begin(), entries.end(), [](const OverlapBatch::Entry& a, const OverlapBatch::Entry& b) {
        return a.collider->serial() < b.collider->serial();
    });
    float x0 = 3.4e38f, y0 = 3.4e38f, x1 = -3.4e38f, y1 = -3.4e38f;
    std::size_t filed = 0;
    for (uint32_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        if (e.outer > kWide) {
            batch.wide_.push_back(i);
            continue;
        }
        ++filed;
        batch.reach_ = std::max(batch.reach_, e.outer);
        x0 = std::min(x0, e.cx);
        y0 = std::min(y0, e.cy);
        x1 = std::max(x1, e.cx);
        y1 = std::max(y1, e.cy);
    }
    if (filed == 0) return batch;
    // Cells about as wide as the shapes reach from their centres (a query then looks at few shapes beyond
    // its reach), larger when stray shapes would make the grid far bigger than what it holds.
    const float area = std::max((x1 - x0) * (y1 - y0), 1.f);
    const float most = 4.f * static_cast<float>(filed) + 64.f;
    batch.cell_ = std::max({batch.reach_, kLeastCell, std::sqrt(area / most) * 1.01f});
    batch.originX_ = x0;
    batch.originY_ = y0;
    batch.cols_ = static_cast<int>((x1 - x0) / batch.cell_) + 1;
    batch.rows_ = static_cast<int>((y1 - y0) / batch.cell_) + 1;
    // Each filed entry in the cell of its centre, counted first, then listed in entry order.
    std::vector<uint32_t> home(entries.size(), ~uint32_t{0});
    auto& start = batch.start_;
    start.assign(static_cast<std::size_t>(batch.cols_ * batch.rows_) + 1, 0);
    for (uint32_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        if (e.outer > kWide) continue;
        const int col = std::min(static_cast<int>((e.cx - x0) / batch.cell_), batch.cols_ - 1);
        const int row = std::min(static_cast<int>((e.cy - y0) / batch.cell_), batch.rows_ - 1);
        home[i] = static_cast<uint32_t>(row * batch.cols_ + col);
        ++start[home[i] + 1];
    }
    for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    batch.items_.resize(start.back());
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (uint32_t i = 0; i < entries.size(); ++i) {
        if (home[i] != ~uint32_t{0}) batch.items_[fill[home[i]]++] = i;
    }
    for (uint32_t i : batch.items_) {
        batch.itemX_.push_back(entries[i].cx);
        batch.itemY_.push_back(entries[i].cy);
        batch.itemFar_.push_back(entries[i].outer + kSure);
    }
    return batch;
}

bool OverlapBatch::current() const {
    const Stamp now{Transform::changeCount(), Object::layerChangeCount(), Object::destroyCount(),
                    world_->shapeChanges_, world_->queriesHitTriggers};
    return now == stamp_;
}

void OverlapBatch::refresh() {
    if (!current()) *this = world_->overlapBatch(mask_);
}

std::size_t OverlapBatch::overlapCircle(Vec2 center, float radius, std::vector<Collider*>& out) {
    if (!current()) return world_->overlapCircle(center, radius, out, mask_);
    overlapPositions(center, radius, found_);
    out.clear();
    if (out.capacity() < found_.size()) out.reserve(std::max<std::size_t>(found_.size(), 16));
    for (uint32_t i : found_) out.push_back(entries_[i].collider);
    return out.size();
}

std::size_t OverlapBatch::overlapPositions(Vec2 center, float radius, std::vector<uint32_t>& found) const {
    WB_ASSERT(current(), "an overlap batch is used as the world was when it was made");
    found.clear();
    if (!(radius >= 0.f)) return 0;
    const b2Vec2 p(center.x, center.y);
    // A shape whose centre is within its inner radius of the circle (less a margin) overlaps it, one whose
    // centre is beyond its outer radius (plus a margin) does not; between them the exact test decides.
    auto test = [&](uint32_t i, float d2) {
        const Entry& e = entries_[i];
        const float near = e.inner + radius - kSure;
        if (near > 0.f && d2 < near * near) {
            found.push_back(i);
            return;
        }
        // Between the two circles: the world's own exact test, where the world has the shape.
        b2Transform xf;
        xf.p.Set(e.px, e.py);
        xf.q.s = e.qs;
        xf.q.c = e.qc;
        if (physics_detail::shapeOverlapsCircle(e.shape, b2MulT(xf, p), radius)) found.push_back(i);
    };
    if (!start_.empty()) {
        // A filed shape reaching the circle has its centre within reach_ + radius of the circle's centre.
        const float by = reach_ + radius + kSure;
        // The cell a centre at `v` is filed in (as the build does), clamped to the grid.
        auto cellOf = [this](float v, float o, int n) {
            const float at = (v - o) / cell_;
            return at <= 0.f ? 0 : static_cast<int>(std::min(at, static_cast<float>(n - 1)));
        };
        const float x0 = center.x - by, x1 = center.x + by, y0 = center.y - by, y1 = center.y + by;
        if (x1 >= originX_ && y1 >= originY_) {
            const int c0 = cellOf(x0, originX_, cols_), c1 = cellOf(x1, originX_, cols_);
            const int r0 = cellOf(y0, originY_, rows_), r1 = cellOf(y1, originY_, rows_);
            // Cells go row by row, so the items of one row's run of cells lie together.
            for (int r = r0; r <= r1; ++r) {
                const uint32_t from = start_[static_cast<std::size_t>(r * cols_ + c0)];
                const uint32_t to = start_[static_cast<std::size_t>(r * cols_ + c1) + 1];
                for (uint32_t j = from; j < to; ++j) {
                    const float dx = center.x - itemX_[j], dy = center.y - itemY_[j];
                    const float d2 = dx * dx + dy * dy, far = itemFar_[j] + radius;
                    if (d2 <= far * far) test(items_[j], d2);
                }
            }
        }
    }
    for (uint32_t i : wide_) {
        const Entry& e = entries_[i];
        const float dx = center.x - e.cx, dy = center.y - e.cy;
        const float d2 = dx * dx + dy * dy, far = e.outer + kSure + radius;
        if (d2 <= far * far) test(i, d2);
    }
    // In entry order, which is creation order (mostly a handful: an insertion sort).
    if (found.size() > 32) std::sort(found.begin(), found.end());
    for (std::size_t i = 1; i < found.size(); ++i) {
        const uint32_t v = found[i];
        std::size_t j = i;
        for (; j > 0 && found[j - 1] > v; --j) found[j] = found[j - 1];
        found[j] = v;
    }
    return found.size();
}

}  // namespace wb
