#pragma once
// The game's sound clips as synthesiser recipes. Each clip is named after the sound board entry that plays it
// and renders to a mono buffer at its own sample rate.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/synth.h"

namespace wb::synth {

struct Clip {
    std::string name;  // file name without ".wav"
    int rate = kEffectRate;
    bool loops = false;  // a music loop: no fades at the ends, the last sample runs on into the first
    std::function<Buffer()> make;
};

// A sound effect (effect rate, no loop) made by `make`.
inline Clip effect(std::string name, std::function<Buffer()> make) {
    return Clip{std::move(name), kEffectRate, false, std::move(make)};
}

// Every clip of the game, in a fixed order.
std::vector<Clip> allClips();

// The clips of the power-ups, blocks, lamps and boosts (part of allClips).
std::vector<Clip> powerClips();

}  // namespace wb::synth
