#include "tools/clip_kit.h"

#include <algorithm>
#include <cmath>

namespace wb::synth {

Buffer pluck(Wave wave, double startHz, double endHz, double seconds, double attack, double tau, int rate) {
    Tone tone;
    tone.wave = wave;
    tone.startHz = startHz;
    tone.endHz = endHz;
    tone.seconds = seconds;
    tone.envelope = Envelope{attack, 0.0, 1.0, std::min(0.03, seconds / 4)};
    Buffer b = render(tone, rate);
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] *= static_cast<float>(std::exp(-static_cast<double>(i) / rate / tau));
    }
    return b;
}

Buffer bell(double hz, double seconds, double tau, int rate) {
    Buffer b = pluck(Wave::Sine, hz, hz, seconds, 0.002, tau, rate);
    mixInto(b, pluck(Wave::Sine, hz * 2.01, hz * 2.01, seconds, 0.002, tau * 0.5, rate), 0.0, 0.45f, rate);
    mixInto(b, pluck(Wave::Sine, hz * 3.02, hz * 3.02, seconds, 0.002, tau * 0.3, rate), 0.0, 0.2f, rate);
    return b;
}

Buffer note(Wave wave, double startHz, double endHz, double seconds, Envelope envelope, double vibratoHz,
            double vibratoDepth, int rate) {
    Tone tone;
    tone.wave = wave;
    tone.startHz = startHz;
    tone.endHz = endHz;
    tone.seconds = seconds;
    tone.envelope = envelope;
    tone.vibratoHz = vibratoHz;
    tone.vibratoDepth = vibratoDepth;
    return render(tone, rate);
}

Buffer airy(double seconds, std::uint32_t seed, const std::function<double(double)>& centre, double q,
            Envelope envelope, int rate) {
    Buffer b = noise(seconds, seed, rate);
    bandPass(b, centre, q, rate);
    applyEnvelope(b, envelope, rate);
    return b;
}

Buffer finish(Buffer b, float peak) {
    fadeEdges(b, 0.004, kEffectRate);
    normalize(b, peak);
    return b;
}

}  // namespace wb::synth
