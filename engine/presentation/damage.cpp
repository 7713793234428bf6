#include "engine/presentation/damage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/presentation/ui_tree.h"

namespace wb::detail {

namespace {

// Beyond this many rectangles they are first gathered into bands (gatherInBands), so that the joining
// below works on a few per band: a pop's particles over a turning field are some 400.
constexpr std::size_t kBandedAbove = 32;
constexpr float kBand = 64.f;  // pixels: the height of a band, from the top of the screen

float area(const Rect& r) {
    return r.w * r.h;
}

Rect join(const Rect& a, const Rect& b) {
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const float x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

// The pixels joining `a` and `b` into their common box adds to drawing each (negative where they overlap).
float joinGrowth(const Rect& a, const Rect& b) {
    return area(join(a, b)) - area(a) - area(b);
}

// Whole pixels round `r`, cut to `screen`.
Rect wholePixels(const Rect& r, const Rect& screen) {
    // Rounding outwards keeps partly covered pixels: x 1.5 with width 2 becomes 1 to 4.
    const float x0 = std::floor(r.x), y0 = std::floor(r.y);
    const float x1 = std::ceil(r.x + r.w), y1 = std::ceil(r.y + r.h);
    return intersect({x0, y0, x1 - x0, y1 - y0}, screen);
}

// Each rectangle cut into the bands it crosses; in each band the pieces, from left to right, joined while
// that costs less than `joinCost` (overlapping or close ones), each joined piece as tall as its parts reach
// in the band. What is left covers every pixel the rectangles covered, in a few rectangles a band: the
// outline of a turning field of many elements, or the spots a pop's particles fly through, instead of one
// box round them all.
void gatherInBands(std::vector<Rect>& areas, float joinCost) {
    struct Piece {
        int band;
        Rect r;
    };
    std::vector<Piece> pieces;
    pieces.reserve(areas.size() * 2);
    for (const Rect& r : areas) {
        const int first = static_cast<int>(std::floor(r.y / kBand));
        const int last = static_cast<int>(std::ceil((r.y + r.h) / kBand)) - 1;
        for (int b = first; b <= last; ++b) {
            const float top = std::max(r.y, static_cast<float>(b) * kBand);
            const float bottom = std::min(r.y + r.h, static_cast<float>(b + 1) * kBand);
            if (bottom > top) pieces.push_back({b, {r.x, top, r.w, bottom - top}});
        }
    }
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return a.band != b.band ? a.band < b.band : a.r.x < b.r.x;
    });
    areas.clear();
    for (std::size_t i = 0; i < pieces.size();) {
        Rect span = pieces[i].r;
        std::size_t j = i + 1;
        for (; j < pieces.size() && pieces[j].band == pieces[i].band; ++j) {
            if (joinGrowth(span, pieces[j].r) >= joinCost) break;
            span = join(span, pieces[j].r);
        }
        areas.push_back(span);
        i = j;  // the piece that broke the span starts the next
    }
}

}  // namespace

void joinAreas(std::vector<Rect>& areas, float joinCost, std::size_t maxAreas) {
    std::erase_if(areas, [](const Rect& r) { return r.w <= 0.f || r.h <= 0.f; });
    if (areas.size() > kBandedAbove) gatherInBands(areas, joinCost);
    // Joined where that costs fewer pixels than drawing them apart: a rectangle touching another is not
    // joined with it on that alone, so that the bands of a round outline stay apart where their common box
    // would add much.
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < areas.size(); ++i) {
            for (std::size_t j = i + 1; j < areas.size(); ++j) {
                if (joinGrowth(areas[i], areas[j]) < joinCost) {
                    areas[i] = join(areas[i], areas[j]);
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
                const float grow = joinGrowth(areas[i], areas[j]);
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

namespace {

bool sameRect(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

Rect shifted(const Rect& r, float dx, float dy) {
    return {r.x + dx, r.y + dy, r.w, r.h};
}

bool wholeNumber(float v) {
    // The limit keeps the later cast to int in range.
    return v == std::floor(v) && std::fabs(v) < 1e7f;
}

}  // namespace

DamageTracker::Move DamageTracker::findMove() const {
    // Each element that moved unchanged by whole pixels votes for its clip rectangle's move, with its
    // pixels; a move is made when it carries at least half of that rectangle.
    struct Vote {
        Rect clip;
        int dx, dy;
        float pixels;
    };
    std::vector<Vote> votes;
    for (const Entry& e : entries_) {
        if (!e.movable) continue;
        auto it = seen_.find(e.key);
        if (it == seen_.end()) continue;
        const Seen& s = it->second;
        // compare() has already advanced frame_, so the last frame is frame_ - 1.
        if (s.frame != frame_ - 1 || !s.movable || s.look != e.look || !sameRect(s.clip, e.clip)) continue;
        const float dx = e.at.x - s.at.x, dy = e.at.y - s.at.y;
        if ((dx == 0.f && dy == 0.f) || !wholeNumber(dx) || !wholeNumber(dy)) continue;
        const int ix = static_cast<int>(dx), iy = static_cast<int>(dy);
        auto v = std::find_if(votes.begin(), votes.end(), [&](const Vote& o) {
            return o.dx == ix && o.dy == iy && sameRect(o.clip, e.clip);
        });
        if (v == votes.end()) {
            votes.push_back({e.clip, ix, iy, 0.f});
            v = votes.end() - 1;
        }
        v->pixels += area(e.bounds);
    }
    Move best;
    float bestPixels = 0.f;
    for (const Vote& v : votes) {
        const Rect r = intersect(v.clip, screen_);
        // A move as long as the area itself would carry nothing over. In a 400 x 300 area the
        // votes must reach 60000 pixels.
        if (std::abs(v.dx) >= r.w || std::abs(v.dy) >= r.h || v.pixels < 0.5f * area(r)) continue;
        if (v.pixels > bestPixels) {
            bestPixels = v.pixels;
            best = {r, v.dx, v.dy};
        }
    }
    return best;
}

std::vector<Rect> DamageTracker::compare(const Rect& screen, bool everything, bool moves) {
    ++frame_;
    screen_ = screen;
    everything_ = everything || !known_;
    changed_.clear();
    move_ = {};
    if (!everything_ && moves) move_ = findMove();
    // Runs even when everything is redrawn, so that seen_ is ready for the next frame; add() then
    // records nothing.
    for (const Entry& e : entries_) see(e);
    for (auto it = seen_.begin(); it != seen_.end();) {
        if (it->second.frame != frame_) {
            addOld(it->second, true);  // gone since the last frame
            it = seen_.erase(it);
        } else {
            ++it;
        }
    }
    known_ = true;
    if (everything_) {
        move_ = {};
        return {screen_};
    }
    if (move_.any()) {
        // The band the move uncovers.
        const Rect& r = move_.area;
        const float dx = static_cast<float>(move_.dx), dy = static_cast<float>(move_.dy);
        // Moved down by 20, an area at y 100 and 300 high uncovers its top 20 rows; moved up by
        // 20, the rows from y 380.
        if (move_.dy > 0) add({r.x, r.y, r.w, dy});
        if (move_.dy < 0) add({r.x, r.y + r.h + dy, r.w, -dy});
        if (move_.dx > 0) add({r.x, r.y, dx, r.h});
        if (move_.dx < 0) add({r.x + r.w + dx, r.y, -dx, r.h});
    }
    std::vector<Rect> changed = std::move(changed_);
    changed_.clear();
    joinAreas(changed, joinCost_, kMaxAreas);
    float total = 0.f;
    for (const Rect& r : changed) total += area(r);
    if (total > wholeShare_ * area(screen_)) {
        // With the whole screen redrawn, moving pixels first would be wasted.
        move_ = {};
        return {screen_};
    }
    return changed;
}

void DamageTracker::add(const Rect& r) {
    if (!everything_ && r.w > 0.f && r.h > 0.f) changed_.push_back(wholePixels(r, screen_));
}

void DamageTracker::addOld(const Seen& s, bool stayed) {
    if (!move_.any()) {
        if (stayed) add(s.bounds);
        return;
    }
    const Rect& r = move_.area;
    // Inside the moved part its pixels went with the move; outside it they stayed.
    if (stayed && !sameRect(s.clip, r)) add(s.bounds);
    // Old pixels inside the area now lie shifted by the move; whatever slid out of the area is cut
    // off.
    add(intersect(shifted(intersect(s.bounds, r), static_cast<float>(move_.dx), static_cast<float>(move_.dy)),
                  r));
}

void DamageTracker::see(const Entry& e) {
    auto [it, fresh] = seen_.try_emplace(e.key);
    Seen& s = it->second;
    // A key met twice in one frame already has s.frame at frame_, so the second element counts as
    // new.
    const bool before = !fresh && s.frame + 1 == frame_;
    if (!move_.any()) {
        if (!before || s.signature != e.signature) {
            add(e.bounds);
            if (before) add(s.bounds);
        }
    } else {
        const Rect& r = move_.area;
        // An element needs no drawing of its own only if its look is the same and its position
        // shifted by exactly the move; compare() adds the uncovered band.
        const bool movedWith = before && e.movable && s.movable && sameRect(e.clip, r) &&
                               sameRect(s.clip, r) && s.look == e.look &&
                               e.at.x == s.at.x + static_cast<float>(move_.dx) &&
                               e.at.y == s.at.y + static_cast<float>(move_.dy);
        if (!movedWith) {
            const bool changed = !before || s.signature != e.signature;
            if (!sameRect(e.clip, r)) {
                // Over or beside the moved part: where it lies in that part, the move carried other pixels.
                add(intersect(e.bounds, r));
                if (changed) add(e.bounds);
            } else {
                add(e.bounds);
            }
            // Even an unchanged element over the moved part left a shifted copy of itself there,
            // which has to be painted over; its pixels outside that part are still right.
            if (before) addOld(s, changed);
        }
    }
    // Stored last, because the tests above need the previous frame's values; s.frame also keeps
    // compare() from erasing the entry.
    s.bounds = e.bounds;
    s.signature = e.signature;
    s.frame = frame_;
    s.look = e.look;
    s.at = e.at;
    s.clip = e.clip;
    s.movable = e.movable;
}

}  // namespace wb::detail
