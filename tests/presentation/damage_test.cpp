// Which parts of the screen a frame draws again: the old and new bounds of what changed, nothing for an
// unchanged frame, everything when most of it changed.
#include "engine/presentation/damage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace wb;
using wb::detail::DamageTracker;

namespace {

struct Drawn {  // what the tracker reads of a drawn element
    uint64_t key = 0;
    Rect bounds;
    uint64_t signature = 0;
};

const Rect kScreen{0.f, 0.f, 1000.f, 2000.f};

Drawn element(uint64_t key, Rect bounds, uint64_t signature = 1) {
    Drawn c;
    c.key = key;
    c.bounds = bounds;
    c.signature = signature ^ static_cast<uint64_t>(bounds.x * 7.f + bounds.y * 13.f);
    return c;
}

float covered(const std::vector<Rect>& areas) {
    float a = 0.f;
    for (const Rect& r : areas) a += r.w * r.h;
    return a;
}

bool inside(const Rect& r, const std::vector<Rect>& areas) {
    for (const Rect& a : areas) {
        if (r.x >= a.x && r.y >= a.y && r.x + r.w <= a.x + a.w && r.y + r.h <= a.y + a.h) return true;
    }
    return false;
}

TEST(DamageTest, ChangedElementsGiveTheirOldAndNewBounds) {
    const Rect far{800.f, 1800.f, 40.f, 40.f};
    const std::vector<Drawn> before = {element(1, {100.f, 100.f, 50.f, 50.f}),
                                       element(2, {400.f, 900.f, 50.f, 50.f}), element(3, far)};
    struct Case {
        const char* what;
        std::function<std::vector<Drawn>()> next;
        std::vector<Rect> mustCover;  // parts that must be drawn again
        float atMost;                 // pixels drawn again at most (0: nothing)
    };
    const std::vector<Case> cases = {
        {"nothing changed", [&] { return before; }, {}, 0.f},
        {"one element moved",
         [&] {
             auto f = before;
             f[0] = element(1, {120.f, 100.f, 50.f, 50.f});
             return f;
         },
         {{100.f, 100.f, 50.f, 50.f}, {120.f, 100.f, 50.f, 50.f}},
         70.f * 50.f},
        {"one element changed in place",
         [&] {
             auto f = before;
             f[1].signature ^= 0x55;
             return f;
         },
         {{400.f, 900.f, 50.f, 50.f}},
         50.f * 50.f},
        {"one element went",
         [&] {
             return std::vector<Drawn>{before[0], before[1]};
         },
         {far},
         40.f * 40.f},
        {"one element appeared",
         [&] {
             auto f = before;
             f.push_back(element(4, {10.f, 10.f, 20.f, 20.f}));
             return f;
         },
         {{10.f, 10.f, 20.f, 20.f}},
         20.f * 20.f},
        {"most of the screen changed",
         [&] {
             auto f = before;
             f.push_back(element(5, {0.f, 0.f, 900.f, 1500.f}));
             return f;
         },
         {kScreen},
         kScreen.w * kScreen.h},
    };
    for (const Case& c : cases) {
        DamageTracker tracker;
        tracker.update(before, kScreen, false);  // the first frame: everything
        const std::vector<Rect> areas = tracker.update(c.next(), kScreen, false);
        for (const Rect& r : c.mustCover) EXPECT_TRUE(inside(r, areas)) << c.what;
        EXPECT_LE(covered(areas), c.atMost) << c.what;
        if (c.atMost == 0.f) {
            EXPECT_TRUE(areas.empty()) << c.what;
        }
    }
}

TEST(DamageTest, TheFirstFrameAndAForgottenPictureAreDrawnWhole) {
    DamageTracker tracker;
    const std::vector<Drawn> frame = {element(1, {10.f, 10.f, 5.f, 5.f})};
    auto whole = [](const std::vector<Rect>& a) {
        return a.size() == 1 && a[0].w == kScreen.w && a[0].h == kScreen.h;
    };
    EXPECT_TRUE(whole(tracker.update(frame, kScreen, false))) << "the first frame";
    EXPECT_TRUE(tracker.update(frame, kScreen, false).empty()) << "the same frame again";
    EXPECT_TRUE(whole(tracker.update(frame, kScreen, true))) << "asked for";
    tracker.forget();
    EXPECT_TRUE(whole(tracker.update(frame, kScreen, false))) << "after the picture was lost";
}

// Many small changes (the dots of the aim line) become a few rectangles that still cover each of them,
// without joining far-apart ones into a box over the whole screen.
TEST(DamageTest, ManySmallPartsAreJoinedIntoFewWithoutCoveringTheScreen) {
    std::vector<Rect> dots, areas;
    for (int i = 0; i < 40; ++i) dots.push_back({500.f + 10.f * i, 1800.f - 40.f * i, 12.f, 12.f});
    areas = dots;
    detail::joinAreas(areas, 2000.f, DamageTracker::kMaxAreas);
    EXPECT_LE(areas.size(), DamageTracker::kMaxAreas);
    for (const Rect& d : dots) EXPECT_TRUE(inside(d, areas));
    EXPECT_LT(covered(areas), 0.1f * kScreen.w * kScreen.h);
}

// Whether every pixel of `r` lies in one of `areas` (looked at every few pixels and at its far edges).
bool coveredBy(const Rect& r, const std::vector<Rect>& areas) {
    auto in = [&](float x, float y) {
        for (const Rect& a : areas) {
            if (x >= a.x && y >= a.y && x < a.x + a.w && y < a.y + a.h) return true;
        }
        return false;
    };
    for (float y = r.y; y < r.y + r.h; y += 3.f) {
        for (float x = r.x; x < r.x + r.w; x += 3.f) {
            if (!in(x, y) || !in(r.x + r.w - 1.f, y) || !in(x, r.y + r.h - 1.f)) return false;
        }
    }
    return true;
}

// Hundreds of changed elements (a turning wheel's bubbles, old and new places, and a pop's particles
// flying off) are drawn as the outline they make, in a few rectangles, not as one box round
// them all that grows to the whole screen.
TEST(DamageTest, ManyElementsAreDrawnAsTheOutlineTheyMake) {
    const Rect screen{0.f, 0.f, 1080.f, 1920.f};
    std::vector<Rect> ring;
    for (int i = 0; i < 90; ++i) {
        for (float turn : {0.f, 0.6f}) {  // degrees: where it was and where it is
            const float a = (static_cast<float>(i) * 4.f + turn) * 3.14159265f / 180.f;
            ring.push_back({std::floor(540.f + 380.f * std::cos(a) - 45.f),
                            std::floor(700.f + 380.f * std::sin(a) - 45.f), 90.f, 90.f});
        }
    }
    const float ringBox = 850.f * 850.f;
    std::vector<Rect> sparks = ring;
    uint32_t seed = 7;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int i = 0; i < 150; ++i) {  // a pop's burst below the ring, each spark where it was and is
        const float x = 200.f + static_cast<float>(next() % 700), y = 900.f + static_cast<float>(next() % 900);
        sparks.push_back({x, y, 24.f, 24.f});
        sparks.push_back({x + 3.f, y + 5.f, 24.f, 24.f});
    }
    struct Case {
        const char* what;
        const std::vector<Rect>* parts;
        float atMost;  // pixels drawn
    };
    for (const Case& c : {Case{"a turning ring", &ring, 0.75f * ringBox},
                          Case{"the ring and a burst of sparks", &sparks, 0.5f * screen.w * screen.h}}) {
        SCOPED_TRACE(c.what);
        std::vector<Rect> areas = *c.parts;
        detail::joinAreas(areas, 20000.f, DamageTracker::kMaxAreas);
        EXPECT_LE(areas.size(), DamageTracker::kMaxAreas);
        EXPECT_LT(covered(areas), c.atMost);
        for (const Rect& r : *c.parts) ASSERT_TRUE(coveredBy(r, areas)) << r.x << "," << r.y;
    }
}

}  // namespace
