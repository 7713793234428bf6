#include "engine/presentation/plain_copy.h"

namespace wb::detail {

bool copyPlain(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect& part, SDL_Texture* into, int w, int h,
               std::vector<Uint32>* pixels) {
    SDL_Texture* target = SDL_GetRenderTarget(renderer);
    const bool clipped = SDL_RenderIsClipEnabled(renderer) == SDL_TRUE;
    SDL_Rect clip{};
    SDL_RenderGetClipRect(renderer, &clip);
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(texture, &mode);
    Uint8 r = 255, g = 255, b = 255, a = 255;
    SDL_GetTextureColorMod(texture, &r, &g, &b);
    SDL_GetTextureAlphaMod(texture, &a);
    bool done = SDL_SetRenderTarget(renderer, into) == 0;
    if (done) {
        SDL_RenderSetClipRect(renderer, nullptr);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
        const SDL_Rect all{0, 0, w, h};
        done = SDL_RenderCopy(renderer, texture, &part, &all) == 0;
        if (done && pixels) {
            pixels->assign(static_cast<std::size_t>(w) * h, 0);
            done = SDL_RenderReadPixels(renderer, &all, SDL_PIXELFORMAT_ARGB8888, pixels->data(), w * 4) == 0;
        }
        SDL_SetTextureBlendMode(texture, mode);
        SDL_SetTextureColorMod(texture, r, g, b);
        SDL_SetTextureAlphaMod(texture, a);
    }
    SDL_SetRenderTarget(renderer, target);
    SDL_RenderSetClipRect(renderer, clipped ? &clip : nullptr);
    return done;
}

}  // namespace wb::detail
