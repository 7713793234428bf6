#pragma once
// The building blocks the clip recipes share: struck and sustained tones, bells, filtered noise, a dice for
// placing grains, and the common finish of every effect.
#include <cstdint>
#include <functional>

#include "tools/synth.h"

namespace wb::synth {

// A struck or plucked tone: a short attack, then an exponential decay with time constant `tau` seconds.
Buffer pluck(Wave wave, double startHz, double endHz, double seconds, double attack, double tau,
             int rate = kEffectRate);

// A bell: a fundamental with two slightly inharmonic overtones that die away faster.
Buffer bell(double hz, double seconds, double tau, int rate = kEffectRate);

// A sustained tone with an ADSR envelope.
Buffer note(Wave wave, double startHz, double endHz, double seconds, Envelope envelope,
            double vibratoHz = 0.0, double vibratoDepth = 0.0, int rate = kEffectRate);

// Noise shaped by a band-pass whose centre follows `centre(t)`, then by an envelope.
Buffer airy(double seconds, std::uint32_t seed, const std::function<double(double)>& centre, double q,
            Envelope envelope, int rate = kEffectRate);

// A tiny deterministic random generator for placing grains (claps, crackles, bubbles).
struct Dice {
    std::uint32_t state;
    double next() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }
    double between(double lo, double hi) { return lo + (hi - lo) * next(); }
};

// Ends every effect the same way: a few milliseconds of fade at both ends, then the peak set below full
// scale.
Buffer finish(Buffer b, float peak);

}  // namespace wb::synth
