#pragma once
// Which parts of the screen a frame must draw again: the old and the new bounds of every element that
// moved, changed, appeared or disappeared since the last frame, gathered into a few rectangles.
//
// A scrolled part of the screen (the elements of one clip rectangle all moved by the same whole pixels)
// can instead be moved as it is drawn: the tracker then names that move, and the parts to draw again are
// the band the move uncovers, what did not move with the rest, and what lies over the moved part.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/math.h"

namespace wb::detail {

// Joins rectangles whose common bounding box adds fewer than `joinCost` pixels to what they cover alone
// (drawing a rectangle on its own has a set-up cost worth that many pixels; the pixels two share count
// as saved), so that at most `maxAreas` remain. Many rectangles are first gathered into bands across the
// screen, so that a round outline or scattered spots are not drawn as one box round them all.
// Rectangles are whole pixels.
void joinAreas(std::vector<Rect>& areas, float joinCost, std::size_t maxAreas);

class DamageTracker {
public:
    // `joinCost`: see joinAreas. `wholeShare`: above this share of the screen changed, all of it is drawn.
    explicit DamageTracker(float joinCost = 20000.f, float wholeShare = 0.5f)
        : joinCost_(joinCost), wholeShare_(wholeShare) {}

    // The parts of `screen` (whole pixels) whose pixels may differ from the last frame given: empty when
    // nothing changed, `screen` alone when `everything` or when most of it changed. `frame` lists the
    // elements drawn (each with a `key`, its `bounds` and its `signature`).
    //
    // `moves`: the picture can be moved (movePicture below); elements that say how they move (a `look`,
    // an `at` and a `clip`, and `movable`) may then make a move of their clip rectangle, named by
    // lastMove(), which the caller makes before drawing the parts returned.
    template <class Element>
    std::vector<Rect> update(const std::vector<Element>& frame, const Rect& screen, bool everything,
                             bool moves = false) {
        entries_.clear();
        entries_.reserve(frame.size());
        for (const Element& e : frame) {
            Entry n{e.key, e.bounds, e.signature};
            if constexpr (requires { e.look; }) {
                n.look = e.look;
                n.at = e.at;
                n.clip = e.clip;
                n.movable = e.movable;
            }
            entries_.push_back(n);
        }
        return compare(screen, everything, moves);
    }

    // The move of the last update: the pixels of `area` go `dx`, `dy` whole pixels (none when both are 0).
    struct Move {
        Rect area;
        int dx = 0, dy = 0;
        bool any() const { return dx != 0 || dy != 0; }
    };
    const Move& lastMove() const { return move_; }
    // The next update draws everything (the picture was lost).
    void forget() {
        seen_.clear();
        known_ = false;
    }
    void setJoinCost(float pixels) { joinCost_ = pixels; }

    static constexpr std::size_t kMaxAreas = 24;

private:
    struct Entry {
        uint64_t key = 0;
        Rect bounds;
        uint64_t signature = 0;
        uint64_t look = 0;
        Vec2 at{};
        Rect clip;
        bool movable = false;
    };
    struct Seen {
        Rect bounds;
        uint64_t signature = 0;
        uint64_t frame = 0;
        uint64_t look = 0;
        Vec2 at{};
        Rect clip;
        bool movable = false;
    };
    std::vector<Rect> compare(const Rect& screen, bool everything, bool moves);
    // The move most of a clip rectangle's elements made since the last frame, if it is worth making.
    Move findMove() const;
    void see(const Entry& e);
    // The pixels an element of the last frame left where the picture now has them: those the move
    // carried, and (`stayed`) those outside the moved part.
    void addOld(const Seen& s, bool stayed);
    void add(const Rect& r);
    float joinCost_, wholeShare_;
    std::unordered_map<uint64_t, Seen> seen_;
    uint64_t frame_ = 0;
    bool known_ = false;  // seen_ holds the last frame drawn
    // The frame being compared.
    Rect screen_;
    bool everything_ = false;
    std::vector<Rect> changed_;
    std::vector<Entry> entries_;
    Move move_;
};

}  // namespace wb::detail
