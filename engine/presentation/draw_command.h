#pragma once
// One element of a frame as it goes to the renderer: what to draw, the pixels it can touch, and what it is
// from frame to frame. A frame is first listed whole, then only the parts of the screen where the list
// differs from the last frame's are drawn again (damage.h).
#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/math.h"

namespace wb::detail {

struct DrawCommand {
    enum class Op : uint8_t {
        quad,    // `quad` from `texture`, batched (accelerated renderers)
        copy,    // `src` of `texture` over `dst`, turned by `angle` and flipped (software renderer)
        fill,    // `dst` in `color`
        radial,  // the part `amount` of a turn of `src` of `texture` over `dst`, clockwise from straight up
    };
    Op op = Op::quad;
    SDL_Texture* texture = nullptr;
    std::array<SDL_Vertex, 4> quad{};  // corners in order round it, screen pixels
    SDL_Rect src{};
    SDL_FRect dst{};
    double angle = 0.0;  // clockwise degrees about the centre of `dst`
    int flip = SDL_FLIP_NONE;
    Color color{};
    float amount = 1.f;
    bool replaces = false;  // copy: opaque art copied without blending
    Rect clip;               // the clip rectangle it is drawn in, whole pixels
    Rect bounds;             // every pixel it can touch (whole pixels, with a margin), inside `clip`
    uint64_t key = 0;        // the same element in every frame
    uint64_t signature = 0;  // differs whenever its pixels, its place or its order among the others may
    // For a scrolled part of the screen (damage.h): the signature without the place, the place (the
    // top-left corner on copies and fills, the first corner on quads), and whether its drawn pixels, moved
    // by whole pixels, are what drawing it moved would give, where its clip cuts it too.
    uint64_t look = 0;
    Vec2 at{};
    bool movable = false;
};

// A 64-bit mix of values, the same on every run.
class Hasher {
public:
    Hasher& add(uint64_t v) {
        h_ ^= v + 0x9e3779b97f4a7c15ull + (h_ << 6) + (h_ >> 2);
        h_ *= 0xff51afd7ed558ccdull;
        h_ ^= h_ >> 32;
        return *this;
    }
    Hasher& add(float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return add(static_cast<uint64_t>(bits));
    }
    Hasher& add(const void* p) { return add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))); }
    Hasher& add(std::string_view s) {
        uint64_t fnv = 0xcbf29ce484222325ull;
        for (unsigned char c : s) fnv = (fnv ^ c) * 0x100000001b3ull;
        return add(fnv ^ s.size());
    }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 0x2545f4914f6cdd1dull;
};

// Fills in `bounds` (cut to `clip`) and `signature` from the command's drawing data and `extra` (what else
// shapes its pixels: the art's name, the text's letters, its order among the others).
void finishCommand(DrawCommand& c, uint64_t extra);

}  // namespace wb::detail
