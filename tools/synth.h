#pragma once
// A small offline synthesiser for the game's sound effects: oscillators, noise, envelopes, pitch sweeps,
// simple filters and a 16-bit mono WAV writer. Samples are floats in [-1, 1] at a given sample rate (Hz);
// times are in seconds. Everything is deterministic (noise comes from seeded generators), so re-rendering
// gives the same files.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wb::synth {

constexpr int kEffectRate = 44100;  // sample rate of the effects
constexpr int kMusicRate = 22050;   // sample rate of the music loop

using Buffer = std::vector<float>;

enum class Wave { Sine, Triangle, Square, Saw };

// One cycle of a waveform; `phase` is in cycles (any real value; only the fraction matters). Range [-1, 1].
float oscillator(Wave wave, double phase);

// Attack-decay-sustain-release envelope over a note of known length. The attack rises from 0 and the release
// falls to exactly 0 at the note's end, so a note never starts or stops with a click.
struct Envelope {
    double attack = 0.005;  // seconds from 0 to full level
    double decay = 0.05;    // seconds from full level to the sustain level
    double sustain = 0.7;   // level held after the decay, in [0, 1]
    double release = 0.05;  // seconds at the end of the note falling to 0

    // Level at time `t` of a note lasting `length` seconds.
    float at(double t, double length) const;
};

// A tone whose frequency sweeps exponentially from startHz to endHz, with optional vibrato.
struct Tone {
    Wave wave = Wave::Sine;
    double startHz = 440.0;
    double endHz = 440.0;
    double seconds = 0.2;
    Envelope envelope;
    float gain = 1.0f;
    double vibratoHz = 0.0;     // vibrato rate
    double vibratoDepth = 0.0;  // vibrato depth as a fraction of the frequency (0.02 = 2%)
};

Buffer render(const Tone& tone, int rate);

// White noise in [-1, 1] from a seeded generator.
Buffer noise(double seconds, std::uint32_t seed, int rate);

// Multiplies the buffer by the envelope over its whole length.
void applyEnvelope(Buffer& buffer, const Envelope& envelope, int rate);

// One-pole filters (6 dB per octave) with a fixed cut-off frequency in Hz.
void lowPass(Buffer& buffer, double cutoffHz, int rate);
void highPass(Buffer& buffer, double cutoffHz, int rate);

// State-variable band-pass filter whose centre frequency follows `centreHz(t)`; `q` is the resonance
// (0.5..10).
void bandPass(Buffer& buffer, const std::function<double(double)>& centreHz, double q, int rate);

// Adds `source` × gain into `target` starting at `atSeconds`; the target grows when the source runs past its
// end.
void mixInto(Buffer& target, const Buffer& source, double atSeconds, float gain, int rate);

// Adds `source` into a loop of fixed length: samples past the end wrap round to the start, so tails of late
// notes ring on into the beginning and the loop joins without a gap.
void mixIntoLoop(Buffer& loop, const Buffer& source, double atSeconds, float gain, int rate);

// Feedback echo: delay in seconds, feedback in [0, 1). The buffer grows by the audible tail.
void echo(Buffer& buffer, double delaySeconds, float feedback, int rate);

// Short linear fades at both ends, so the first and last samples are 0.
void fadeEdges(Buffer& buffer, double seconds, int rate);

// Scales the buffer so that its largest absolute sample is `peak` (does nothing to silence).
void normalize(Buffer& buffer, float peak);

// Largest absolute sample.
float peakOf(const Buffer& buffer);

// 16-bit PCM mono RIFF/WAVE bytes. Samples are clamped to [-1, 1] before conversion (never wrapped).
std::vector<std::uint8_t> encodeWav(const Buffer& buffer, int rate);

// Writes encodeWav's bytes to `path`; returns false and fills `error` on failure.
bool writeWav(const std::string& path, const Buffer& buffer, int rate, std::string& error);

// Frequency in Hz of a MIDI note number (69 = A4 = 440 Hz).
double noteHz(double midiNote);

}  // namespace wb::synth
