#include "tools/clips.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/clip_kit.h"

namespace wb::synth {

namespace {

constexpr int R = kEffectRate;

Buffer pop(double hz, std::uint32_t seed) {
    // The skin snapping: a sine whose pitch jumps up while it dies away, plus a breath of bright noise.
    Buffer b = pluck(Wave::Sine, hz, hz * 2.6, 0.1, 0.0015, 0.022);
    Buffer snap = noise(0.012, seed, R);
    highPass(snap, 1800.0, R);
    applyEnvelope(snap, Envelope{0.0008, 0.004, 0.2, 0.006}, R);
    mixInto(b, snap, 0.0, 0.35f, R);
    mixInto(b, pluck(Wave::Sine, hz * 1.5, hz * 3.2, 0.06, 0.001, 0.012), 0.012, 0.3f, R);
    lowPass(b, 7000.0, R);
    return finish(std::move(b), 0.8f);
}

Buffer combo(int step) {
    Buffer b;
    const double root = 72 + 2 * step;
    const double notes[] = {0, 4, 7, 12};
    for (int i = 0; i < 4; ++i) {
        mixInto(b, bell(noteHz(root + notes[i]), 0.45, 0.14), 0.055 * i, 0.7f, R);
    }
    mixInto(b, bell(noteHz(root + 24), 0.35, 0.08), 0.22, 0.25f, R);
    return finish(std::move(b), 0.75f);
}

Buffer swish(double seconds, double lowHz, double highHz, std::uint32_t seed) {
    const auto centre = [=](double t) {
        return lowHz * std::pow(highHz / lowHz, std::sin(std::numbers::pi * t / seconds));
    };
    return finish(airy(seconds, seed, centre, 1.4, Envelope{seconds * 0.4, 0.0, 1.0, seconds * 0.55}), 0.7f);
}

Buffer powerupClick(double hz) {
    Buffer b = note(Wave::Square, hz, hz * 2, 0.12, Envelope{0.003, 0.03, 0.5, 0.06});
    lowPass(b, 3000.0, R);
    mixInto(b, bell(hz * 2, 0.35, 0.1), 0.04, 0.6f, R);
    return finish(std::move(b), 0.7f);
}

Buffer music() {
    // Sixteen seconds at 120 beats a minute: eight bars over C, Am, F, G, with bass, a pad, an arpeggio,
    // a bell melody and a soft shaker. Tails wrap round into the start, so the loop joins seamlessly.
    constexpr int M = kMusicRate;
    constexpr double beat = 0.5;
    Buffer loop(static_cast<std::size_t>(16.0 * M), 0.0f);
    const int chords[4][3] = {{48, 52, 55}, {45, 48, 52}, {41, 45, 48}, {43, 47, 50}};
    for (int bar = 0; bar < 8; ++bar) {
        const auto& chord = chords[bar % 4];
        const double start = bar * 4 * beat;
        for (int b = 0; b < 4; b += 2) {
            Buffer bass = pluck(Wave::Sine, noteHz(chord[0] - 12), noteHz(chord[0] - 12), 0.95, 0.01, 0.4, M);
            mixInto(bass, pluck(Wave::Triangle, noteHz(chord[0]), noteHz(chord[0]), 0.95, 0.01, 0.25, M), 0.0,
                    0.25f, M);
            mixIntoLoop(loop, bass, start + b * beat, 0.5f, M);
        }
        for (int k = 0; k < 3; ++k) {
            const double hz = noteHz(chord[k] + 12);
            Buffer pad = note(Wave::Sine, hz, hz, 4 * beat + 0.6, Envelope{0.5, 0.3, 0.8, 0.7}, 0.0, 0.0, M);
            mixInto(pad,
                    note(Wave::Triangle, hz * 1.004, hz * 1.004, 4 * beat + 0.6, Envelope{0.5, 0.3, 0.8, 0.7},
                         0.0, 0.0, M),
                    0.0, 0.3f, M);
            mixIntoLoop(loop, pad, start, 0.07f, M);
        }
        const int pattern[8] = {0, 1, 2, 1, 0, 1, 2, 1};
        for (int e = 0; e < 8; ++e) {
            const double hz = noteHz(chord[pattern[e]] + 24);
            Buffer arp = pluck(Wave::Triangle, hz, hz, 0.5, 0.004, 0.16, M);
            lowPass(arp, 2500.0, M);
            mixIntoLoop(loop, arp, start + e * beat / 2, 0.16f, M);
        }
        for (int e = 0; e < 8; ++e) {
            Buffer shaker = noise(0.06, 1000u + static_cast<std::uint32_t>(bar * 8 + e), M);
            highPass(shaker, 5000.0, M);
            applyEnvelope(shaker, Envelope{0.004, 0.02, 0.2, 0.03}, M);
            mixIntoLoop(loop, shaker, start + e * beat / 2 + (e % 2 ? 0.0 : 0.01), e % 2 ? 0.05f : 0.025f, M);
        }
    }
    struct Tune {
        double beat;
        int note;
        double beats;
    };
    const Tune melody[] = {
        {0, 76, 1},     {1, 79, 1},  {2, 81, 0.5}, {2.5, 79, 0.5}, {3, 76, 1},      {4, 72, 1.5},
        {5.5, 74, 0.5}, {6, 76, 2},  {8, 69, 1},   {9, 72, 1},     {10, 74, 1},     {11, 72, 1},
        {12, 71, 1},    {13, 74, 1}, {14, 67, 2},  {16, 76, 0.5},  {16.5, 79, 0.5}, {17, 84, 1},
        {18, 81, 1},    {19, 79, 1}, {20, 76, 1},  {21, 79, 0.5},  {21.5, 76, 0.5}, {22, 81, 2},
        {24, 81, 1},    {25, 79, 1}, {26, 77, 1},  {27, 76, 1},    {28, 74, 1.5},   {29.5, 76, 0.5},
        {30, 74, 1},    {31, 71, 1},
    };
    for (const Tune& t : melody) {
        const double length = t.beats * beat + 0.6;
        Buffer b = bell(noteHz(t.note), length, 0.25 + 0.2 * t.beats, M);
        Buffer soft = note(Wave::Sine, noteHz(t.note), noteHz(t.note), length, Envelope{0.03, 0.1, 0.5, 0.4},
                           5.0, 0.004, M);
        mixInto(b, soft, 0.0, 0.4f, M);
        mixIntoLoop(loop, b, t.beat * beat, 0.22f, M);
    }
    lowPass(loop, 6000.0, M);
    normalize(loop, 0.7f);
    return loop;
}

Buffer levelMusic() {
    // Fifteen seconds at 128 beats a minute for play in a level: eight bars over Am, F, C, G with a pulsing
    // eighth-note bass, a soft kick on the beats, off-beat hats, plucked chords and a saw lead kept mellow by
    // a low-pass. Brighter and busier than the map's tune; tails wrap round so the loop joins seamlessly.
    constexpr int M = kMusicRate;
    constexpr double beat = 60.0 / 128.0;
    Buffer loop(static_cast<std::size_t>(32 * beat * M), 0.0f);
    const int chords[4][3] = {{45, 48, 52}, {41, 45, 48}, {48, 52, 55}, {43, 47, 50}};
    for (int bar = 0; bar < 8; ++bar) {
        const auto& chord = chords[bar % 4];
        const double start = bar * 4 * beat;
        for (int e = 0; e < 8; ++e) {
            const double hz = noteHz(chord[0] - 12 + (e == 7 ? 7 : 0));
            Buffer bass = pluck(Wave::Square, hz, hz, beat / 2 + 0.05, 0.004, 0.12, M);
            lowPass(bass, 500.0, M);
            lowPass(bass, 700.0, M);
            mixIntoLoop(loop, bass, start + e * beat / 2, 0.32f, M);
        }
        for (int b = 0; b < 4; ++b) {
            Buffer kick = pluck(Wave::Sine, 110.0, 42.0, 0.22, 0.002, 0.07, M);
            mixIntoLoop(loop, kick, start + b * beat, 0.55f, M);
            Buffer hat = noise(0.05, 2000u + static_cast<std::uint32_t>(bar * 4 + b), M);
            highPass(hat, 6000.0, M);
            applyEnvelope(hat, Envelope{0.002, 0.015, 0.2, 0.03}, M);
            mixIntoLoop(loop, hat, start + (b + 0.5) * beat, 0.06f, M);
            for (int k = 0; k < 3; ++k) {
                const double hz = noteHz(chord[k] + 12);
                Buffer stab = pluck(Wave::Triangle, hz, hz, 0.35, 0.003, 0.09, M);
                mixIntoLoop(loop, stab, start + (b + 0.5) * beat, 0.07f, M);
            }
        }
    }
    struct Tune {
        double beat;
        int note;
        double beats;
    };
    const Tune lead[] = {
        {0, 69, 0.5},   {0.5, 72, 0.5}, {1, 76, 1},     {2, 74, 0.5},  {2.5, 72, 0.5}, {3, 74, 1},
        {4, 72, 0.5},   {4.5, 69, 0.5}, {5, 72, 1},     {6, 77, 1.5},  {7.5, 76, 0.5}, {8, 72, 0.5},
        {8.5, 76, 0.5}, {9, 79, 1},     {10, 76, 0.5},  {10.5, 74, 0.5}, {11, 72, 1},  {12, 71, 0.5},
        {12.5, 74, 0.5}, {13, 79, 1},   {14, 78, 0.5},  {14.5, 79, 1.5}, {16, 81, 0.5}, {16.5, 79, 0.5},
        {17, 76, 1},    {18, 74, 0.5},  {18.5, 76, 0.5}, {19, 72, 1},   {20, 77, 0.5}, {20.5, 76, 0.5},
        {21, 74, 1},    {22, 72, 1},    {24, 72, 0.5},  {24.5, 74, 0.5}, {25, 76, 1},  {26, 79, 1},
        {27, 76, 1},    {28, 74, 0.5},  {28.5, 71, 0.5}, {29, 74, 1},   {30, 71, 2},
    };
    for (const Tune& t : lead) {
        const double length = t.beats * beat + 0.15;
        const double hz = noteHz(t.note);
        Buffer b = note(Wave::Saw, hz, hz, length, Envelope{0.01, 0.08, 0.55, 0.12}, 5.5, 0.003, M);
        lowPass(b, 1800.0, M);
        lowPass(b, 2600.0, M);
        mixIntoLoop(loop, b, t.beat * beat, 0.2f, M);
    }
    highPass(loop, 30.0, M);
    lowPass(loop, 7000.0, M);
    normalize(loop, 0.7f);
    return loop;
}

}  // namespace

std::vector<Clip> allClips() {
    std::vector<Clip> clips;
    const auto add = [&](std::string name, std::function<Buffer()> make) {
        clips.push_back(Clip{std::move(name), R, false, std::move(make)});
    };

    add("click", [] {
        Buffer b = pluck(Wave::Sine, 1500, 900, 0.06, 0.001, 0.012);
        Buffer tick = noise(0.01, 7, R);
        highPass(tick, 2500.0, R);
        applyEnvelope(tick, Envelope{0.0005, 0.003, 0.1, 0.005}, R);
        mixInto(b, tick, 0.0, 0.2f, R);
        return finish(std::move(b), 0.6f);
    });
    add("swish", [] { return swish(0.36, 500.0, 4000.0, 11); });
    add("swish_2", [] { return swish(0.28, 900.0, 3000.0, 12); });
    add("spark", [] {
        Buffer b = note(Wave::Sine, 1800, 4200, 0.3, Envelope{0.01, 0.05, 0.6, 0.15});
        Dice dice{3};
        for (int i = 0; i < 40; ++i) {
            const double at = dice.between(0.0, 0.35);
            Buffer crack = noise(dice.between(0.003, 0.008), 100u + static_cast<std::uint32_t>(i), R);
            highPass(crack, 3000.0, R);
            applyEnvelope(crack, Envelope{0.0005, 0.002, 0.3, 0.002}, R);
            mixInto(b, crack, at, static_cast<float>(0.9 * (1.0 - at / 0.4)), R);
        }
        return finish(std::move(b), 0.6f);
    });
    add("pops", [] { return pop(600.0, 21); });
    add("pops_1", [] { return pop(520.0, 22); });
    add("pops_2", [] { return pop(700.0, 23); });
    add("pops_3", [] { return pop(830.0, 24); });
    add("combo", [] { return combo(0); });
    add("combo_2", [] { return combo(1); });
    add("combo_3", [] { return combo(2); });
    add("combo_4", [] { return combo(3); });
    add("bubble_cannon", [] {
        Buffer b = pluck(Wave::Sine, 160, 55, 0.22, 0.002, 0.06);
        Buffer air = noise(0.09, 31, R);
        lowPass(air, 900.0, R);
        applyEnvelope(air, Envelope{0.002, 0.02, 0.3, 0.05}, R);
        mixInto(b, air, 0.0, 0.6f, R);
        mixInto(b, pluck(Wave::Sine, 700, 1600, 0.07, 0.001, 0.02), 0.008, 0.35f, R);
        return finish(std::move(b), 0.85f);
    });
    add("winSound", [] {
        Buffer b;
        const int run[] = {72, 76, 79, 84};
        for (int i = 0; i < 4; ++i) {
            Buffer n = pluck(Wave::Triangle, noteHz(run[i]), noteHz(run[i]), 0.3, 0.004, 0.12);
            lowPass(n, 3500.0, R);
            mixInto(b, n, 0.09 * i, 0.6f, R);
        }
        for (int n : {84, 88, 91}) {
            Buffer chord =
                note(Wave::Triangle, noteHz(n), noteHz(n), 0.52, Envelope{0.01, 0.15, 0.5, 0.3}, 6.0, 0.004);
            lowPass(chord, 3500.0, R);
            mixInto(b, chord, 0.36, 0.4f, R);
            mixInto(b, bell(noteHz(n + 12), 0.5, 0.15), 0.38, 0.15f, R);
        }
        return finish(std::move(b), 0.8f);
    });
    add("wave", [] {
        const auto centre = [](double t) { return 300.0 + 900.0 * std::sin(std::numbers::pi * t / 0.85); };
        Buffer b = airy(0.85, 41, centre, 0.8, Envelope{0.3, 0.0, 1.0, 0.45});
        Dice dice{5};
        for (int i = 0; i < 10; ++i) {
            const double hz = dice.between(500, 1100);
            mixInto(b, pluck(Wave::Sine, hz, hz * 2.2, 0.06, 0.002, 0.015), dice.between(0.15, 0.7), 0.12f,
                    R);
        }
        return finish(std::move(b), 0.7f);
    });
    add("powerup_fill", [] {
        Buffer b = note(Wave::Sine, 300, 1500, 0.6, Envelope{0.05, 0.1, 0.8, 0.25});
        mixInto(b, note(Wave::Triangle, 600, 3000, 0.6, Envelope{0.05, 0.1, 0.6, 0.25}), 0.0, 0.2f, R);
        const int shimmer[] = {84, 88, 91, 96, 100};
        for (int i = 0; i < 5; ++i) {
            mixInto(b, bell(noteHz(shimmer[i]), 0.3, 0.08), 0.2 + 0.09 * i, 0.25f, R);
        }
        return finish(std::move(b), 0.7f);
    });
    add("powerup_click", [] { return powerupClick(880.0); });
    add("powerup_click_2", [] { return powerupClick(1175.0); });
    add("leaf", [] {
        Buffer b(static_cast<std::size_t>(0.45 * R), 0.0f);
        Dice dice{9};
        for (int i = 0; i < 26; ++i) {
            const double centre = dice.between(1800, 4200);
            Buffer grain = airy(
                dice.between(0.02, 0.05), 200u + static_cast<std::uint32_t>(i),
                [=](double) { return centre; }, 2.0, Envelope{0.004, 0.01, 0.5, 0.015});
            mixInto(b, grain, dice.between(0.0, 0.38), 1.0f, R);
        }
        applyEnvelope(b, Envelope{0.05, 0.0, 1.0, 0.2}, R);
        return finish(std::move(b), 0.55f);
    });
    add("kreakWheel", [] {
        // Stick-slip friction: a train of impulses at a wandering rate, ringing two wooden resonances.
        const double seconds = 0.65;
        Buffer pulses(static_cast<std::size_t>(seconds * R), 0.0f);
        Dice dice{13};
        double t = 0.0;
        while (t < seconds) {
            pulses[static_cast<std::size_t>(t * R)] = 1.0f;
            const double rate = 70.0 + 50.0 * std::sin(t * 9.0) + dice.between(-10.0, 10.0);
            t += 1.0 / rate;
        }
        Buffer low = pulses, high = pulses;
        bandPass(
            low, [](double s) { return 620.0 + 250.0 * s; }, 9.0, R);
        bandPass(
            high, [](double s) { return 1500.0 - 200.0 * s; }, 7.0, R);
        mixInto(low, high, 0.0, 0.6f, R);
        applyEnvelope(low, Envelope{0.06, 0.0, 1.0, 0.2}, R);
        return finish(std::move(low), 0.6f);
    });
    add("hit", [] {
        Buffer b = pluck(Wave::Sine, 520, 300, 0.1, 0.001, 0.025);
        Buffer tap = noise(0.012, 51, R);
        lowPass(tap, 2500.0, R);
        applyEnvelope(tap, Envelope{0.0008, 0.004, 0.2, 0.006}, R);
        mixInto(b, tap, 0.0, 0.4f, R);
        return finish(std::move(b), 0.7f);
    });
    add("gameOver", [] {
        Buffer b;
        const int fall[] = {67, 66, 65};
        for (int i = 0; i < 3; ++i) {
            Buffer n =
                note(Wave::Triangle, noteHz(fall[i]), noteHz(fall[i]), 0.2, Envelope{0.01, 0.05, 0.7, 0.06});
            lowPass(n, 1800.0, R);
            mixInto(b, n, 0.16 * i, 0.6f, R);
        }
        Buffer last =
            note(Wave::Triangle, noteHz(64), noteHz(63), 0.42, Envelope{0.01, 0.1, 0.7, 0.25}, 5.5, 0.012);
        lowPass(last, 1800.0, R);
        mixInto(b, last, 0.48, 0.7f, R);
        return finish(std::move(b), 0.75f);
    });
    add("coins", [] {
        Buffer b;
        for (double at : {0.0, 0.09}) {
            for (double hz : {1975.0, 2960.0, 4186.0}) {
                mixInto(b, pluck(Wave::Sine, hz, hz, 0.4, 0.001, 0.12), at, 0.3f, R);
            }
        }
        return finish(std::move(b), 0.65f);
    });
    add("black_hole", [] {
        Buffer b = note(Wave::Sine, 700, 50, 0.85, Envelope{0.03, 0.1, 0.8, 0.3}, 9.0, 0.08);
        const auto centre = [](double t) { return 2000.0 * std::pow(0.05, t / 0.85); };
        mixInto(b, airy(0.85, 61, centre, 1.2, Envelope{0.03, 0.1, 0.7, 0.3}), 0.0, 0.5f, R);
        return finish(std::move(b), 0.75f);
    });
    add("baby", [] {
        Buffer b = note(Wave::Triangle, 700, 1300, 0.13, Envelope{0.01, 0.03, 0.8, 0.04}, 30.0, 0.03);
        mixInto(b, note(Wave::Triangle, 850, 1550, 0.17, Envelope{0.01, 0.03, 0.8, 0.06}, 30.0, 0.03), 0.19,
                1.0f, R);
        mixInto(b, note(Wave::Sine, 1700, 3100, 0.17, Envelope{0.01, 0.03, 0.6, 0.06}), 0.19, 0.15f, R);
        lowPass(b, 4000.0, R);
        return finish(std::move(b), 0.65f);
    });
    add("aplauds", [] {
        Buffer b(static_cast<std::size_t>(0.9 * R), 0.0f);
        Dice dice{17};
        for (int i = 0; i < 130; ++i) {
            const double at = dice.between(0.0, 0.82);
            const double centre = dice.between(900, 2600);
            Buffer clap = airy(
                0.025, 300u + static_cast<std::uint32_t>(i), [=](double) { return centre; }, 1.5,
                Envelope{0.001, 0.006, 0.15, 0.012});
            mixInto(b, clap, at, static_cast<float>(dice.between(0.4, 1.0)), R);
        }
        applyEnvelope(b, Envelope{0.08, 0.0, 1.0, 0.35}, R);
        return finish(std::move(b), 0.6f);
    });
    add("alert", [] {
        Buffer b;
        for (double at : {0.0, 0.2}) {
            Buffer beep = note(Wave::Square, 988, 988, 0.13, Envelope{0.006, 0.03, 0.6, 0.05});
            lowPass(beep, 2000.0, R);
            mixInto(b, beep, at, 1.0f, R);
        }
        return finish(std::move(b), 0.55f);
    });
    add("OutOfMoves", [] {
        Buffer b = note(Wave::Triangle, noteHz(72), noteHz(71), 0.18, Envelope{0.01, 0.04, 0.7, 0.06});
        mixInto(
            b, note(Wave::Triangle, noteHz(67), noteHz(66), 0.38, Envelope{0.01, 0.08, 0.7, 0.2}, 6.0, 0.015),
            0.22, 1.0f, R);
        lowPass(b, 2200.0, R);
        return finish(std::move(b), 0.7f);
    });
    // The special bubbles: a bug's chitter, the buzz of a bug flying off, a cloud's soft puff.
    add("bug", [] {
        Buffer b;
        for (double at : {0.0, 0.07, 0.14}) {
            Buffer chirp = note(Wave::Square, 2400, 3100, 0.045, Envelope{0.002, 0.01, 0.5, 0.02});
            lowPass(chirp, 5000.0, R);
            mixInto(b, chirp, at, 0.8f, R);
        }
        return finish(std::move(b), 0.6f);
    });
    add("bugDissapier", [] {
        Buffer b = note(Wave::Saw, 210, 330, 0.55, Envelope{0.02, 0.05, 0.7, 0.3}, 38.0, 0.06);
        lowPass(b, 1800.0, R);
        return finish(std::move(b), 0.55f);
    });
    add("cloud", [] {
        const auto centre = [](double t) { return 900.0 + 1400.0 * t; };
        Buffer b = airy(0.4, 71, centre, 1.4, Envelope{0.04, 0.08, 0.6, 0.22});
        mixInto(b, note(Wave::Sine, 520, 780, 0.3, Envelope{0.02, 0.06, 0.4, 0.18}), 0.02, 0.35f, R);
        return finish(std::move(b), 0.6f);
    });
    for (Clip& c : powerClips()) clips.push_back(std::move(c));
    clips.push_back(Clip{"music_loop", kMusicRate, true, music});
    clips.push_back(Clip{"music_level", kMusicRate, true, levelMusic});
    return clips;
}

}  // namespace wb::synth
