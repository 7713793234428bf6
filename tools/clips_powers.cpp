// The clips of the power-ups, the blocks, the lamps and the boosts.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "tools/clip_kit.h"
#include "tools/clips.h"

namespace wb::synth {

namespace {

constexpr int R = kEffectRate;

// Short clicks of bright noise scattered over [from, to) seconds, thinning out toward the end: the crackle
// of fire and electricity.
void crackle(Buffer& b, std::uint32_t seed, int count, double from, double to, double lowCutHz, float gain) {
    Dice dice{seed};
    for (int i = 0; i < count; ++i) {
        const double at = dice.between(from, to);
        Buffer grain = noise(dice.between(0.002, 0.006), seed * 100u + static_cast<std::uint32_t>(i), R);
        highPass(grain, lowCutHz, R);
        applyEnvelope(grain, Envelope{0.0005, 0.0015, 0.3, 0.002}, R);
        const double fade = 1.0 - (at - from) / (to - from) * 0.7;
        mixInto(b, grain, at, static_cast<float>(gain * fade * dice.between(0.4, 1.0)), R);
    }
}

// The snap of a block's shell: a dry noise burst with a hollow knock under it, tuned by `knockHz`.
Buffer crack(double knockHz, std::uint32_t seed) {
    Buffer b = noise(0.03, seed, R);
    bandPass(
        b, [](double) { return 1500.0; }, 2.5, R);
    applyEnvelope(b, Envelope{0.0008, 0.01, 0.25, 0.015}, R);
    mixInto(b, pluck(Wave::Sine, knockHz * 1.1, knockHz, 0.16, 0.001, 0.03), 0.0, 0.8f, R);
    mixInto(b, pluck(Wave::Sine, knockHz * 2.3, knockHz * 2.2, 0.1, 0.001, 0.018), 0.004, 0.35f, R);
    crackle(b, seed + 7u, 8, 0.015, 0.14, 1200.0, 0.5f);
    return b;
}

}  // namespace

std::vector<Clip> powerClips() {
    std::vector<Clip> clips;
    const auto add = [&clips](std::string name, std::function<Buffer()> make) {
        clips.push_back(effect(std::move(name), std::move(make)));
    };
    // A fire ring catching: a roar that flares bright and sinks, a low thud, and crackling embers.
    add("fire_ring", [] {
        const auto centre = [](double t) { return 450.0 + 2600.0 * std::exp(-t / 0.12); };
        Buffer b = airy(0.6, 71, centre, 0.9, Envelope{0.015, 0.1, 0.6, 0.35});
        mixInto(b, note(Wave::Sine, 120, 55, 0.35, Envelope{0.005, 0.08, 0.5, 0.2}), 0.0, 0.7f, R);
        crackle(b, 72, 45, 0.03, 0.55, 2500.0, 0.9f);
        lowPass(b, 9000.0, R);
        return finish(std::move(b), 0.75f);
    });
    // The triple shot's rings: three quick falling zaps, one for each bubble, and a bright ring after.
    add("triple_ring", [] {
        Buffer b;
        for (int i = 0; i < 3; ++i) {
            Buffer zap =
                note(Wave::Square, 1400.0 * (1.0 + 0.2 * i), 360, 0.1, Envelope{0.002, 0.02, 0.6, 0.05});
            lowPass(zap, 4000.0, R);
            lowPass(zap, 6000.0, R);
            Buffer snap = noise(0.01, 80u + static_cast<std::uint32_t>(i), R);
            highPass(snap, 2500.0, R);
            applyEnvelope(snap, Envelope{0.0005, 0.003, 0.2, 0.004}, R);
            mixInto(zap, snap, 0.0, 0.5f, R);
            mixInto(b, zap, 0.08 * i, 0.55f, R);
        }
        mixInto(b, bell(noteHz(93), 0.3, 0.08), 0.2, 0.3f, R);
        return finish(std::move(b), 0.7f);
    });
    // One layer of a block breaking: a dry crack with a hollow knock.
    add("block_crack", [] { return finish(crack(420.0, 91), 0.75f); });
    // A block opening for good: a deeper crack, shards tinkling away and a clear chime of release.
    add("block_open", [] {
        Buffer b = crack(300.0, 95);
        Dice dice{96};
        for (int i = 0; i < 14; ++i) {
            const double hz = dice.between(2500, 5500);
            mixInto(b, pluck(Wave::Sine, hz, hz * 0.97, 0.12, 0.001, 0.04), dice.between(0.03, 0.35), 0.22f,
                    R);
        }
        mixInto(b, bell(noteHz(88), 0.5, 0.15), 0.08, 0.45f, R);
        mixInto(b, bell(noteHz(95), 0.45, 0.12), 0.14, 0.3f, R);
        return finish(std::move(b), 0.75f);
    });
    // A lamp's lightning striking the launcher: a sharp strike, then a gritty electric buzz with crackle.
    add("lightning", [] {
        Tone buzz;
        buzz.wave = Wave::Saw;
        buzz.startHz = 150;
        buzz.endHz = 90;
        buzz.seconds = 0.5;
        buzz.envelope = Envelope{0.003, 0.06, 0.6, 0.25};
        buzz.vibratoHz = 37;
        buzz.vibratoDepth = 0.3;
        Buffer b = render(buzz, R);
        buzz.startHz = 223;
        buzz.endHz = 140;
        buzz.vibratoHz = 23;
        buzz.vibratoDepth = 0.25;
        mixInto(b, render(buzz, R), 0.0, 0.6f, R);
        lowPass(b, 3500.0, R);
        Buffer strike = noise(0.04, 97, R);
        lowPass(strike, 7000.0, R);
        applyEnvelope(strike, Envelope{0.0005, 0.01, 0.4, 0.02}, R);
        mixInto(b, strike, 0.0, 1.6f, R);
        crackle(b, 98, 50, 0.0, 0.45, 3000.0, 1.2f);
        return finish(std::move(b), 0.7f);
    });
    // A boost bought: a quick sparkling run up a pentatonic scale, landing on a bright two-note bell.
    add("boost_bought", [] {
        Buffer b;
        const int run[] = {72, 74, 76, 79, 81, 84, 86, 88};
        for (int i = 0; i < 8; ++i) {
            mixInto(b, bell(noteHz(run[i]), 0.3, 0.07), 0.045 * i, static_cast<float>(0.35 + 0.04 * i), R);
        }
        mixInto(b, bell(noteHz(91), 0.4, 0.14), 0.38, 0.55f, R);
        mixInto(b, bell(noteHz(96), 0.35, 0.1), 0.38, 0.3f, R);
        Buffer shimmer = noise(0.7, 99, R);
        highPass(shimmer, 6000.0, R);
        applyEnvelope(shimmer, Envelope{0.1, 0.1, 0.6, 0.4}, R);
        mixInto(b, shimmer, 0.0, 0.06f, R);
        return finish(std::move(b), 0.7f);
    });
    // The rainbow bubble: a harp glissando up a major scale over a soft, swelling chord.
    add("rainbow", [] {
        Buffer b;
        const int scale[] = {0, 2, 4, 5, 7, 9, 11};
        for (int i = 0; i < 14; ++i) {
            const double hz = noteHz(67 + 12 * (i / 7) + scale[i % 7]);
            Buffer string = pluck(Wave::Triangle, hz, hz, 0.4, 0.002, 0.2);
            lowPass(string, 5000.0, R);
            mixInto(b, string, 0.035 * i, 0.4f, R);
        }
        for (int n : {72, 76, 79}) {
            const double hz = noteHz(n);
            mixInto(b, note(Wave::Sine, hz, hz, 0.8, Envelope{0.25, 0.0, 1.0, 0.4}, 5.0, 0.004), 0.0, 0.12f,
                    R);
        }
        return finish(std::move(b), 0.7f);
    });
    // The aim boost: a scope sweeping up and locking on with two short beeps.
    add("aim_boost", [] {
        Buffer b = note(Wave::Sine, 500, 1400, 0.28, Envelope{0.01, 0.05, 0.8, 0.08}, 12.0, 0.01);
        mixInto(b, note(Wave::Sine, 1000, 2800, 0.28, Envelope{0.01, 0.05, 0.6, 0.08}), 0.0, 0.15f, R);
        for (double at : {0.32, 0.4}) {
            mixInto(b, note(Wave::Sine, 1760, 1760, 0.05, Envelope{0.002, 0.01, 0.8, 0.02}), at, 0.7f, R);
        }
        lowPass(b, 5000.0, R);
        return finish(std::move(b), 0.65f);
    });
    return clips;
}

}  // namespace wb::synth
