#pragma once
// The game's one seedable random generator: PCG32 (XSH RR, 64-bit state, fixed stream) with its own
// unbiased range reduction, so a seed gives the same numbers on every compiler and standard library.
// Replays, tests and the level bot depend on that; never route game randomness through <random>.
#include <cstdint>
#include <iterator>
#include <utility>

#include "engine/assert.h"

namespace wb {

class Random {
  public:
    explicit Random(uint64_t seed = 0x5eed) { this->seed(seed); }

    // Restarts the sequence: after seed(s) the numbers are those of Random(s).
    void seed(uint64_t s);

    uint32_t next();  // raw 32 bits, uniform

    // Uniform integer in [lo, hi], both ends included; lo > hi is taken as [hi, lo]. Exact (no modulo bias),
    // also for the full int range.
    int range(int lo, int hi);

    // Uniform float in [lo, hi); lo > hi is taken as [hi, lo); lo == hi gives lo. Never returns the upper
    // end, even where rounding would reach it.
    float rangeFloat(float lo, float hi);

    // Uniform in [0, 1) on a grid of 2^-24 (every value is exact as a float).
    float value();

    // True with probability p: p <= 0 (or NaN) is never, p >= 1 always.
    bool chance(float p);

    // Fisher-Yates shuffle of [first, last) with random-access iterators; every order equally likely.
    template <class It>
    void shuffle(It first, It last) {
        auto n = last - first;
        WB_ASSERT(n >= 0 && static_cast<uint64_t>(n) <= UINT32_MAX, "shuffle of a range too large");
        for (auto i = n - 1; i > 0; --i) {
            auto j = static_cast<decltype(i)>(below(static_cast<uint32_t>(i) + 1u));
            if (j != i) {
                using std::swap;
                swap(first[i], first[j]);
            }
        }
    }

    // The game's generator, seeded from --seed by the application (default seed until then).
    static Random& global();

  private:
    uint32_t below(uint32_t bound);  // uniform in [0, bound), bound > 0

    uint64_t state_ = 0;
};

}  // namespace wb
