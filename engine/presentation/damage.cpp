#include "engine/presentation/damage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/presentation/ui_tree.h"

namespace wb::detail {

namespace {

constexpr std::size_t kManyAreas = 256;  // beyond this many changed elements, one box round them all

float area(const Rect& r) {
    return r.w * r.h;
}

Rect join(const Rect& a, const Rect& b) {
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const float x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

bool touches(const Rect& a, const Rect& b) {
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

// Whole pixels round `r`, cut to `screen`.
Rect wholePixels(const Rect& r, const Rect& screen) {
    const float x0 = std::floor(r.x), y0 = std::floor(r.y);
    const float x1 = std::ceil(r.x + r.w), y1 = std::ceil(r.y + r.h);
    return intersect({x0, y0, x1 - x0, y1 - y0}, screen);
}

}  // namespace

void joinAreas(std::vector<Rect>& areas, float joinCost, std::size_t maxAreas) {
    std::erase_if(areas, [](const Rect& r) { return r.w <= 0.f || r.h <= 0.f; });
    if (areas.size() > kManyAreas) {
        Rect all = areas.front();
        for (const Rect& r : areas) all = join(all, r);
        areas.assign(1, all);
        return;
    }
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < areas.size(); ++i) {
            for (std::size_t j = i + 1; j < areas.size(); ++j) {
                const Rect u = join(areas[i], areas[j]);
                if (touches(areas[i], areas[j]) || area(u) - area(areas[i]) - area(areas[j]) < joinCost) {
                    areas[i] = u;
                    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                    j = i;  // the grown rectangle may now reach those already passed
                }
            }
        }
    }
    while (areas.size() > std::max<std::size_t>(maxAreas, 1)) {
        // The pair whose common box adds the fewest pixels.
        std::size_t bi = 0, bj = 1;
        float best = std::numeric_limits<float>::max();
        for (std::size_t i = 0; i < areas.size(); ++i) {
            for (std::size_t j = i + 1; j < areas.size(); ++j) {
                const float grow = area(join(areas[i], areas[j])) - area(areas[i]) - area(areas[j]);
                if (grow < best) {
                    best = grow;
                    bi = i;
                    bj = j;
                }
            }
        }
        areas[bi] = join(areas[bi], areas[bj]);
        areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(bj));
    }
}

void DamageTracker::begin(const Rect& screen, bool everything) {
    ++frame_;
    screen_ = screen;
    everything_ = everything || !known_;
    changed_.clear();
}

void DamageTracker::add(const Rect& r) {
    if (!everything_ && r.w > 0.f && r.h > 0.f) changed_.push_back(wholePixels(r, screen_));
}

void DamageTracker::see(uint64_t key, const Rect& bounds, uint64_t signature) {
    auto [it, fresh] = seen_.try_emplace(key);
    Seen& s = it->second;
    if (fresh) {
        add(bounds);
    } else if (s.signature != signature || s.frame + 1 != frame_) {
        add(bounds);
        if (s.frame + 1 == frame_) add(s.bounds);
    }
    s.bounds = bounds;
    s.signature = signature;
    s.frame = frame_;
}

std::vector<Rect> DamageTracker::finish() {
    for (auto it = seen_.begin(); it != seen_.end();) {
        if (it->second.frame != frame_) {
            add(it->second.bounds);  // gone since the last frame
            it = seen_.erase(it);
        } else {
            ++it;
        }
    }
    known_ = true;
    if (everything_) return {screen_};
    std::vector<Rect> changed = std::move(changed_);
    changed_.clear();
    joinAreas(changed, joinCost_, kMaxAreas);
    float total = 0.f;
    for (const Rect& r : changed) total += area(r);
    if (total > wholeShare_ * area(screen_)) return {screen_};
    return changed;
}

}  // namespace wb::detail
