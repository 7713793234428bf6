#pragma once
// Which parts of the screen a frame must draw again: the old and the new bounds of every element that
// moved, changed, appeared or disappeared since the last frame, gathered into a few rectangles.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/math.h"

namespace wb::detail {

// Joins overlapping rectangles, and rectangles whose common bounding box adds fewer than `joinCost` pixels
// to what they cover alone (drawing a rectangle on its own has a set-up cost worth that many pixels), so
// that at most `maxAreas` remain. Rectangles are whole pixels.
void joinAreas(std::vector<Rect>& areas, float joinCost, std::size_t maxAreas);

class DamageTracker {
public:
    // `joinCost`: see joinAreas. `wholeShare`: above this share of the screen changed, all of it is drawn.
    explicit DamageTracker(float joinCost = 20000.f, float wholeShare = 0.5f)
        : joinCost_(joinCost), wholeShare_(wholeShare) {}

    // The parts of `screen` (whole pixels) whose pixels may differ from the last frame given: empty when
    // nothing changed, `screen` alone when `everything` or when most of it changed. `frame` lists the
    // elements drawn (each with a `key`, its `bounds` and its `signature`).
    template <class Element>
    std::vector<Rect> update(const std::vector<Element>& frame, const Rect& screen, bool everything) {
        begin(screen, everything);
        for (const Element& e : frame) see(e.key, e.bounds, e.signature);
        return finish();
    }
    // The next update draws everything (the picture was lost).
    void forget() {
        seen_.clear();
        known_ = false;
    }
    void setJoinCost(float pixels) { joinCost_ = pixels; }

    static constexpr std::size_t kMaxAreas = 12;

private:
    void begin(const Rect& screen, bool everything);
    void see(uint64_t key, const Rect& bounds, uint64_t signature);
    std::vector<Rect> finish();
    void add(const Rect& r);

    struct Seen {
        Rect bounds;
        uint64_t signature = 0;
        uint64_t frame = 0;
    };
    float joinCost_, wholeShare_;
    std::unordered_map<uint64_t, Seen> seen_;
    uint64_t frame_ = 0;
    bool known_ = false;  // seen_ holds the last frame drawn
    // The frame being compared.
    Rect screen_;
    bool everything_ = false;
    std::vector<Rect> changed_;
};

}  // namespace wb::detail
