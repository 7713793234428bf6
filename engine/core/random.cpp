#include "engine/random.h"

#include <cmath>

namespace wb {
namespace {
constexpr uint64_t kMultiplier = 6364136223846793005ull;
// The stream (odd increment) is fixed: one seed number is all a replay needs. It is stream 54 of the PCG
// reference code, so Random(42) reproduces the reference's published sequence.
constexpr uint64_t kIncrement = (54ull << 1u) | 1u;
}  // namespace

void Random::seed(uint64_t s) {
    // The reference seeding: one step from zero, add the seed, one more step.
    state_ = 0;
    next();
    state_ += s;
    next();
}

uint32_t Random::next() {
    uint64_t old = state_;
    state_ = old * kMultiplier + kIncrement;
    auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

uint32_t Random::below(uint32_t bound) {
    // Lemire's multiply-and-reject: the high word of next() * bound, rejecting the few low words that
    // would make some results more likely than others.
    uint64_t m = static_cast<uint64_t>(next()) * bound;
    auto low = static_cast<uint32_t>(m);
    if (low < bound) {
        uint32_t threshold = (0u - bound) % bound;  // 2^32 mod bound
        while (low < threshold) {
            m = static_cast<uint64_t>(next()) * bound;
            low = static_cast<uint32_t>(m);
        }
    }
    return static_cast<uint32_t>(m >> 32u);
}

int Random::range(int lo, int hi) {
    if (lo > hi) std::swap(lo, hi);
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1u;  // 1 .. 2^32
    uint32_t offset = span > UINT32_MAX ? next() : below(static_cast<uint32_t>(span));
    return static_cast<int>(static_cast<int64_t>(lo) + offset);
}

float Random::value() {
    return static_cast<float>(next() >> 8u) * 0x1.0p-24f;
}

float Random::rangeFloat(float lo, float hi) {
    if (lo > hi) std::swap(lo, hi);
    if (!(lo < hi)) return lo;  // empty interval (or NaN bounds)
    // In double, so that hi - lo cannot overflow; rounding to float may land on hi, which is excluded.
    double x = static_cast<double>(lo) + (static_cast<double>(hi) - lo) * static_cast<double>(value());
    auto f = static_cast<float>(x);
    if (f >= hi) f = std::nextafter(hi, lo);
    if (f < lo) f = lo;
    return f;
}

bool Random::chance(float p) {
    return value() < p;
}

Random& Random::global() {
    static Random generator;
    return generator;
}

}  // namespace wb
