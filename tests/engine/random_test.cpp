#include "engine/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// Replays and bot runs depend on these exact numbers: a change of the generator or of the range
// reduction must show up here. The raw values are the published output of the PCG32 reference
// (seed 42, stream 54); the range values follow from them by the multiply-and-reject reduction.
TEST(Random, KnownSequenceForFixedSeed) {
    wb::Random rng(42);
    const std::array<uint32_t, 6> reference = {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u,
                                               0x83d2f293u, 0xbfa4784bu, 0xcbed606eu};
    for (uint32_t expected : reference) EXPECT_EQ(rng.next(), expected);

    rng.seed(42);
    std::vector<int> dice;
    for (int i = 0; i < 8; ++i) dice.push_back(rng.range(1, 6));
    EXPECT_EQ(dice, (std::vector<int>{4, 3, 5, 4, 5, 5, 5, 4}));

    wb::Random byDefault;
    EXPECT_EQ(byDefault.next(), 0x61a7365du);
    EXPECT_EQ(byDefault.next(), 0x91eb6ac4u);
}

TEST(Random, SameSeedSameSequenceAndReseedRestarts) {
    wb::Random a(1234), b(1234), other(1235);
    std::vector<uint32_t> first, second, third;
    for (int i = 0; i < 100; ++i) {
        first.push_back(a.next());
        second.push_back(b.next());
        third.push_back(other.next());
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(first, third);
    a.seed(1234);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.next(), first[i]) << "at " << i;
}

TEST(Random, RangeStaysInsideAndReachesBothEnds) {
    struct Case {
        int lo, hi;
    };
    const Case cases[] = {
        {0, 1},
        {1, 6},
        {5, 5},
        {-3, -3},
        {-10, -1},
        {-5, 5},
        {6, 1},
        {0, 2},
        {INT_MAX, INT_MAX},
        {INT_MIN, INT_MIN},
        {INT_MAX - 2, INT_MAX},
        {INT_MIN, INT_MIN + 2},
    };
    wb::Random rng(7);
    for (const Case& c : cases) {
        int lo = std::min(c.lo, c.hi), hi = std::max(c.lo, c.hi);
        bool sawLo = false, sawHi = false;
        for (int i = 0; i < 2000; ++i) {
            int v = rng.range(c.lo, c.hi);
            ASSERT_GE(v, lo) << "range(" << c.lo << ", " << c.hi << ")";
            ASSERT_LE(v, hi) << "range(" << c.lo << ", " << c.hi << ")";
            sawLo |= v == lo;
            sawHi |= v == hi;
        }
        EXPECT_TRUE(sawLo && sawHi) << "range(" << c.lo << ", " << c.hi << ") missed an end";
    }
}

TEST(Random, FullAndHugeIntRangesCoverBothSigns) {
    wb::Random rng(99);
    for (auto [lo, hi] : {std::pair{INT_MIN, INT_MAX}, std::pair{INT_MIN, 0}, std::pair{-1, INT_MAX}}) {
        int below = 0, above = 0;
        for (int i = 0; i < 4000; ++i) {
            int v = rng.range(lo, hi);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
            long long mid = (static_cast<long long>(lo) + hi) / 2;
            (v < mid ? below : above)++;
        }
        // Each half of the range gets about half of the draws.
        EXPECT_GT(below, 1600) << lo << ".." << hi;
        EXPECT_GT(above, 1600) << lo << ".." << hi;
    }
}

// Chi-square against the uniform distribution; seeded, so the figure is the same on every run. The bound is
// far above the 99.9% quantile, so only a real bias (like modulo reduction with a large span) fails it.
double chiSquare(const std::vector<int>& counts, double expected) {
    double sum = 0;
    for (int c : counts) sum += (c - expected) * (c - expected) / expected;
    return sum;
}

TEST(Random, RangeIsRoughlyUniform) {
    wb::Random rng(2024);
    const int buckets = 7, draws = 70000;
    std::vector<int> counts(buckets);
    for (int i = 0; i < draws; ++i) counts[rng.range(-3, 3) + 3]++;
    EXPECT_LT(chiSquare(counts, draws / double(buckets)), 30.0);  // 6 degrees of freedom

    // A span of 3 * 2^30: modulo reduction would give the first third twice the weight of the rest.
    const int64_t span = 3ll << 30;
    std::vector<int> thirds(3);
    for (int i = 0; i < 30000; ++i) {
        int64_t v = int64_t{rng.range(INT_MIN, static_cast<int>(INT_MIN + span - 1))} - INT_MIN;
        thirds[static_cast<size_t>(v / (span / 3))]++;
    }
    EXPECT_LT(chiSquare(thirds, 10000.0), 20.0);  // 2 degrees of freedom
}

TEST(Random, FloatsStayInHalfOpenInterval) {
    wb::Random rng(5);
    std::vector<int> counts(10);
    for (int i = 0; i < 50000; ++i) {
        float v = rng.value();
        ASSERT_GE(v, 0.f);
        ASSERT_LT(v, 1.f);
        counts[static_cast<size_t>(v * 10)]++;
    }
    EXPECT_LT(chiSquare(counts, 5000.0), 40.0);

    struct Case {
        float lo, hi;
    };
    const Case cases[] = {{-1.f, 1.f},          {2.f, 3.f},          {3.f, 2.f},
                          {1e6f, 1e6f + 0.25f}, {-FLT_MAX, FLT_MAX}, {0.f, 1e-30f}};
    for (const Case& c : cases) {
        float lo = std::min(c.lo, c.hi), hi = std::max(c.lo, c.hi);
        for (int i = 0; i < 5000; ++i) {
            float v = rng.rangeFloat(c.lo, c.hi);
            ASSERT_GE(v, lo) << c.lo << ", " << c.hi;
            ASSERT_LT(v, hi) << c.lo << ", " << c.hi;
        }
    }
    EXPECT_EQ(rng.rangeFloat(4.5f, 4.5f), 4.5f);
}

TEST(Random, ChanceFollowsProbability) {
    wb::Random rng(11);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_FALSE(rng.chance(0.f));
        ASSERT_FALSE(rng.chance(-1.f));
        ASSERT_FALSE(rng.chance(NAN));
        ASSERT_TRUE(rng.chance(1.f));
        ASSERT_TRUE(rng.chance(2.f));
    }
    int hits = 0;
    for (int i = 0; i < 20000; ++i) hits += rng.chance(0.25f);
    EXPECT_NEAR(hits, 5000, 400);
}

TEST(Random, ShuffleIsAPermutationAndEveryOrderOccurs) {
    wb::Random rng(3);
    std::vector<int> items(50);
    std::iota(items.begin(), items.end(), 0);
    std::vector<int> shuffled = items;
    rng.shuffle(shuffled.begin(), shuffled.end());
    EXPECT_NE(shuffled, items);
    std::vector<int> sorted = shuffled;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, items);

    // All 6 orders of three items, each about equally often.
    std::vector<int> counts(6);
    for (int i = 0; i < 6000; ++i) {
        std::array<int, 3> a = {0, 1, 2};
        rng.shuffle(a.begin(), a.end());
        counts[static_cast<size_t>(a[0] * 2 + (a[1] > a[2] ? 1 : 0))]++;
    }
    EXPECT_LT(chiSquare(counts, 1000.0), 30.0);

    std::vector<int> empty, one = {9};
    rng.shuffle(empty.begin(), empty.end());
    rng.shuffle(one.begin(), one.end());
    EXPECT_EQ(one, std::vector<int>{9});
}

TEST(Random, GlobalIsOneGeneratorThatCanBeSeeded) {
    EXPECT_EQ(&wb::Random::global(), &wb::Random::global());
    wb::Random::global().seed(42);
    EXPECT_EQ(wb::Random::global().next(), 0xa15c02b7u);
}

}  // namespace
