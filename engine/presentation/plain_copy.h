#pragma once
// Copies part of a texture into a picture of its own, as its texels are: no blending, no tint, no clip. The
// renderer's target and clip rectangle and the texture's blend mode and tint are as they were afterwards.
// Used by the cached copies of art (scaled_copies, turned_copies).
#include <SDL.h>

#include <vector>

namespace wb::detail {

// Draws `part` of `texture` stretched over the whole of `into` (a target texture `w` x `h`); with `pixels`,
// also reads the result back as ARGB8888 rows of `w`. False when the renderer refused any step.
bool copyPlain(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect& part, SDL_Texture* into, int w, int h,
               std::vector<Uint32>* pixels = nullptr);

}  // namespace wb::detail
