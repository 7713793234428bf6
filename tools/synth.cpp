/*
 * Builds clips as float buffers and turns them into 16-bit mono WAV bytes. A buffer starts in
 * render or noise, is shaped in place by envelopes, filters, echo and fades, and is layered with
 * mixInto or mixIntoLoop. It then goes through encodeWav, which writeWav calls before it opens the
 * file. Buffers carry no sample rate, so a clip must use the same rate at every step or its pitch
 * and timing shift.
 */
#include "tools/synth.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

namespace wb::synth {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Emits the lowest byte first whatever the host's byte order, as RIFF requires: 0x12345678 becomes
// 78 56 34 12.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    }
}

void putU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Copies exactly four characters without the terminator, so a shorter tag needs padding, as in
// "fmt ".
void putTag(std::vector<std::uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

// Rounds to the nearest sample, and negative times become 0: 0.0001 s at 44100 Hz is 4.41, so
// index 4.
std::size_t sampleIndex(double seconds, int rate) {
    return seconds <= 0.0 ? 0 : static_cast<std::size_t>(std::llround(seconds * rate));
}

}  // namespace

float oscillator(Wave wave, double phase) {
    // floor rather than truncation keeps p in [0, 1) for negative phases too: -0.25 becomes 0.75.
    const double p = phase - std::floor(phase);
    switch (wave) {
        case Wave::Sine:
            return static_cast<float>(std::sin(kTwoPi * p));
        case Wave::Triangle:
            // Starts at -1, peaks at +1 at half a cycle and falls back, so unlike the sine it does
            // not begin at 0.
            return static_cast<float>(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
        case Wave::Square:
            return p < 0.5 ? 1.0f : -1.0f;
        case Wave::Saw:
            return static_cast<float>(2.0 * p - 1.0);
    }
    return 0.0f;
}

float Envelope::at(double t, double length) const {
    if (t < 0.0 || t >= length) {
        return 0.0f;
    }
    double level;
    if (attack > 0.0 && t < attack) {
        level = t / attack;
    } else if (decay > 0.0 && t < attack + decay) {
        // With the default envelope, t = 0.03 is halfway through the decay, giving 1 - 0.3 * 0.5 =
        // 0.85.
        level = 1.0 - (1.0 - sustain) * ((t - attack) / decay);
    } else {
        level = sustain;
    }
    // The release scales whatever level was reached, so a note too short to finish its attack or
    // decay still fades out.
    const double untilEnd = length - t;
    if (release > 0.0 && untilEnd < release) {
        level *= untilEnd / release;
    }
    return static_cast<float>(std::clamp(level, 0.0, 1.0));
}

Buffer render(const Tone& tone, int rate) {
    const std::size_t count = sampleIndex(tone.seconds, rate);
    Buffer out(count);
    double phase = 0.0;
    // startHz must not be 0. Equal steps in time give equal musical intervals: from 220 to 880 Hz
    // the ratio is 4, and halfway the pitch is 220 * 2 = 440.
    const double ratio = tone.endHz / tone.startHz;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double progress = tone.seconds > 0.0 ? t / tone.seconds : 0.0;
        double hz = tone.startHz * std::pow(ratio, progress);
        if (tone.vibratoHz > 0.0) {
            hz *= 1.0 + tone.vibratoDepth * std::sin(kTwoPi * tone.vibratoHz * t);
        }
        out[i] = tone.gain * oscillator(tone.wave, phase) * tone.envelope.at(t, tone.seconds);
        // Phase is accumulated because the frequency changes from sample to sample; computing it
        // as hz * t would make the waveform jump during sweeps and vibrato.
        phase += hz / rate;
    }
    return out;
}

Buffer noise(double seconds, std::uint32_t seed, int rate) {
    Buffer out(sampleIndex(seconds, rate));
    // Xorshift never leaves state 0, so a zero seed is replaced by a fixed nonzero one.
    std::uint32_t state = seed ? seed : 0x9E3779B9u;
    for (float& s : out) {
        // xorshift32: fast, deterministic and good enough for audio noise.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The divisor is half the largest 32-bit value, which maps the state onto -1 to 1.
        s = static_cast<float>(state / 2147483647.5 - 1.0);
    }
    return out;
}

void applyEnvelope(Buffer& buffer, const Envelope& envelope, int rate) {
    const double length = static_cast<double>(buffer.size()) / rate;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] *= envelope.at(static_cast<double>(i) / rate, length);
    }
}

void lowPass(Buffer& buffer, double cutoffHz, int rate) {
    // Share of the gap to the input closed per sample: 1000 Hz at 44100 gives about 0.13. A higher
    // cutoff follows the input faster.
    const double a = 1.0 - std::exp(-kTwoPi * cutoffHz / rate);
    double y = 0.0;
    for (float& s : buffer) {
        y += a * (s - y);
        s = static_cast<float>(y);
    }
}

void highPass(Buffer& buffer, double cutoffHz, int rate) {
    const double a = 1.0 - std::exp(-kTwoPi * cutoffHz / rate);
    double low = 0.0;
    for (float& s : buffer) {
        low += a * (s - low);
        // What the low-pass state has not followed is the high-frequency part.
        s = static_cast<float>(s - low);
    }
}

void bandPass(Buffer& buffer, const std::function<double(double)>& centreHz, double q, int rate) {
    // Chamberlin state-variable filter; the coefficient is limited to keep it stable at high centre
    // frequencies.
    double low = 0.0, band = 0.0;
    const double damping = 1.0 / std::max(0.5, q);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        // At the upper limit, rate / 6, f is 2 * sin(30 degrees) = 1. The rate must be at least
        // 120 for the clamp bounds to stay in order.
        const double hz = std::clamp(centreHz(static_cast<double>(i) / rate), 20.0, rate / 6.0);
        const double f = 2.0 * std::sin(std::numbers::pi * hz / rate);
        // The order matters: low uses the previous sample's band, while high uses the low just
        // updated.
        low += f * band;
        const double high = buffer[i] - low - damping * band;
        band += f * high;
        buffer[i] = static_cast<float>(band);
    }
}

void mixInto(Buffer& target, const Buffer& source, double atSeconds, float gain, int rate) {
    const std::size_t start = sampleIndex(atSeconds, rate);
    // A gap between the old end and start is filled with silence.
    if (target.size() < start + source.size()) {
        target.resize(start + source.size(), 0.0f);
    }
    for (std::size_t i = 0; i < source.size(); ++i) {
        target[start + i] += gain * source[i];
    }
}

void mixIntoLoop(Buffer& loop, const Buffer& source, double atSeconds, float gain, int rate) {
    if (loop.empty()) {
        return;
    }
    const std::size_t start = sampleIndex(atSeconds, rate);
    for (std::size_t i = 0; i < source.size(); ++i) {
        // With a loop of 10 samples and start 8, four source samples land on 8, 9, 0 and 1. A
        // source longer than the loop wraps repeatedly and adds onto itself.
        loop[(start + i) % loop.size()] += gain * source[i];
    }
}

void echo(Buffer& buffer, double delaySeconds, float feedback, int rate) {
    // A delay of at least one sample keeps the loop below from reading the sample it is writing.
    const std::size_t delay = std::max<std::size_t>(1, sampleIndex(delaySeconds, rate));
    feedback = std::clamp(feedback, 0.0f, 0.95f);
    // Tail until the repeats have fallen below -60 dB.
    const int repeats =
        feedback > 0.0f ? static_cast<int>(std::ceil(std::log(0.001) / std::log(feedback))) : 0;
    // Feedback 0.5 needs 10 repeats, since 0.5^10 is just under 0.001.
    buffer.resize(buffer.size() + delay * static_cast<std::size_t>(std::max(0, repeats)), 0.0f);
    // Must run forwards: buffer[i - delay] already holds its own echoes, which is what makes the
    // repeats continue.
    for (std::size_t i = delay; i < buffer.size(); ++i) {
        buffer[i] += feedback * buffer[i - delay];
    }
}

void fadeEdges(Buffer& buffer, double seconds, int rate) {
    // Capping at half the buffer keeps the two fades from overlapping; with fewer than two samples
    // n is 0 and nothing changes.
    const std::size_t n = std::min(buffer.size() / 2, std::max<std::size_t>(1, sampleIndex(seconds, rate)));
    for (std::size_t i = 0; i < n; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(n);
        buffer[i] *= g;
        buffer[buffer.size() - 1 - i] *= g;
    }
}

float peakOf(const Buffer& buffer) {
    float peak = 0.0f;
    for (float s : buffer) {
        peak = std::max(peak, std::fabs(s));
    }
    return peak;
}

void normalize(Buffer& buffer, float peak) {
    const float current = peakOf(buffer);
    if (current <= 0.0f) {
        return;
    }
    const float scale = peak / current;
    for (float& s : buffer) {
        s *= scale;
    }
}

std::vector<std::uint8_t> encodeWav(const Buffer& buffer, int rate) {
    const auto dataBytes = static_cast<std::uint32_t>(buffer.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 header bytes minus 8 is 36.
    putU32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    putU32(out, 16);                                    // fmt chunk size
    putU16(out, 1);                                     // PCM
    putU16(out, 1);                                     // mono
    putU32(out, static_cast<std::uint32_t>(rate));      // samples per second
    putU32(out, static_cast<std::uint32_t>(rate) * 2);  // bytes per second
    putU16(out, 2);                                     // bytes per frame
    putU16(out, 16);                                    // bits per sample
    putTag(out, "data");
    putU32(out, dataBytes);
    for (float s : buffer) {
        const double clamped = std::clamp(static_cast<double>(s), -1.0, 1.0);
        // Scaling by 32767 keeps both extremes in range, with -1 becoming -32767.
        const auto v = static_cast<std::int16_t>(std::lround(clamped * 32767.0));
        putU16(out, static_cast<std::uint16_t>(v));
    }
    return out;
}

bool writeWav(const std::string& path, const Buffer& buffer, int rate, std::string& error) {
    const auto bytes = encodeWav(buffer, rate);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        error = "cannot open " + path + " for writing";
        return false;
    }
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

double noteHz(double midiNote) {
    // Twelve semitones double the frequency, so note 81 gives 880 Hz; fractional notes give
    // pitches in between.
    return 440.0 * std::pow(2.0, (midiNote - 69.0) / 12.0);
}

}  // namespace wb::synth
