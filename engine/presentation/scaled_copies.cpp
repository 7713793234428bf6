#include "engine/presentation/scaled_copies.h"

#include <SDL.h>

#include "engine/presentation/plain_copy.h"
#include "engine/presentation/unused.h"

namespace wb::detail {

ScaledCopies::~ScaledCopies() {
    // The renderer must still exist here, since the textures belong to it.
    for (auto& [key, c] : copies_) destroy(c);
}

void ScaledCopies::destroy(Copy& c) {
    if (c.texture) SDL_DestroyTexture(c.texture);
    c.texture = nullptr;
    pixels_ -= c.pixels;
    c.pixels = 0;
}

void ScaledCopies::forget(SDL_Texture* texture) {
    if (!sources_.erase(texture)) return;
    // Keys sort by texture first, so its copies lie together; the lowest values in the other
    // fields find the first of them.
    auto it =
        copies_.lower_bound(Key{texture, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN});
    while (it != copies_.end() && std::get<0>(it->first) == texture) {
        destroy(it->second);
        it = copies_.erase(it);
    }
}

SDL_Texture* ScaledCopies::get(SDL_Texture* texture, const SDL_Rect& src, int w, int h, uint64_t frame) {
    if (w <= 0 || h <= 0 || !sources_.count(texture)) return nullptr;
    SDL_Rect part = src;
    if (part.w <= 0 || part.h <= 0) {
        part = {0, 0, 0, 0};
        if (SDL_QueryTexture(texture, nullptr, nullptr, &part.w, &part.h) != 0) return nullptr;
    }
    if (part.w == w && part.h == h) return nullptr;  // drawn at its own size: the fast path already
    const long area = static_cast<long>(w) * h;
    if (static_cast<long>(part.w) * part.h > kMaxArea || area > kMaxArea) return nullptr;
    const Key key{texture, part.x, part.y, part.w, part.h, w, h};
    if (auto it = copies_.find(key); it != copies_.end()) {
        it->second.lastUsed = frame;
        return it->second.texture;
    }
    if (pixels_ + area > kMaxPixels) return nullptr;
    Uint32 format = 0;
    if (SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr) != 0) return nullptr;
    SDL_Texture* copy = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!copy) return nullptr;
    // The texels a scaled copy would sample, copied as they are: no blending, no tint.
    const bool made = copyPlain(renderer_, texture, part, copy, w, h);
    if (!made) {
        SDL_DestroyTexture(copy);
        return nullptr;
    }
    SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_BLEND);
    copies_[key] = {copy, area, frame};
    pixels_ += area;
    return copy;
}

void ScaledCopies::expire(uint64_t frame) {
    dropUnused(copies_, frame, kKeepFrames, [this](Copy& c) { destroy(c); });
}

}  // namespace wb::detail
