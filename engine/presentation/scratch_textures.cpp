#include "engine/presentation/scratch_textures.h"

#include <SDL.h>

#include "engine/presentation/unused.h"

namespace wb::detail {

ScratchTextures::~ScratchTextures() {
    for (auto& [key, k] : kept_) destroy(k);
}

void ScratchTextures::destroy(Kept& k) {
    if (k.texture) SDL_DestroyTexture(k.texture);
    k.texture = nullptr;
    pixels_ -= k.pixels;
    k.pixels = 0;
}

SDL_Texture* ScratchTextures::get(int w, int h, uint32_t format, uint64_t frame) {
    if (w <= 0 || h <= 0) return nullptr;
    const auto key = std::make_tuple(w, h, format);
    if (auto it = kept_.find(key); it != kept_.end()) {
        it->second.lastUsed = frame;
        return it->second.texture;
    }
    SDL_Texture* t = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!t) return nullptr;
    const long pixels = static_cast<long>(w) * h;
    // Beyond what is kept, the oldest go first; a part larger than all of it is kept for this frame alone.
    while (pixels_ + pixels > kMaxPixels && !kept_.empty()) {
        auto oldest = kept_.begin();
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (it->second.lastUsed < oldest->second.lastUsed) oldest = it;
        }
        if (oldest->second.lastUsed == frame) break;  // in use this frame
        destroy(oldest->second);
        kept_.erase(oldest);
    }
    kept_[key] = {t, pixels, pixels_ + pixels > kMaxPixels ? 0 : frame};
    pixels_ += pixels;
    return t;
}

void ScratchTextures::expire(uint64_t frame) {
    dropUnused(kept_, frame, kKeepFrames, [this](Kept& k) { destroy(k); });
}

}  // namespace wb::detail
