// Moving a part of a surface's pixels in place: the software renderer's picture scrolls this way.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "engine/presentation/graphics_backend.h"

namespace wb::detail {

bool moveSurfacePixels(SDL_Surface* surface, const SDL_Rect& area, int dx, int dy) {
    if (!surface || area.w <= 0 || area.h <= 0) return false;
    if (area.x < 0 || area.y < 0 || area.x + area.w > surface->w || area.y + area.h > surface->h)
        return false;
    if (std::abs(dx) >= area.w || std::abs(dy) >= area.h) return false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    const int bpp = surface->format->BytesPerPixel;
    // The rows and columns that stay inside the area once moved.
    const int rows = area.h - std::abs(dy), cols = area.w - std::abs(dx);
    const int fromX = area.x + (dx < 0 ? -dx : 0), toX = area.x + (dx > 0 ? dx : 0);
    const int fromY = area.y + (dy < 0 ? -dy : 0), toY = area.y + (dy > 0 ? dy : 0);
    auto* pixels = static_cast<Uint8*>(surface->pixels);
    auto row = [&](int y, int x) {
        return pixels + static_cast<std::ptrdiff_t>(y) * surface->pitch + x * bpp;
    };
    const std::size_t bytes = static_cast<std::size_t>(cols) * bpp;
    // Moving down, the lowest row goes first, so that no row is overwritten before it is read.
    if (dy > 0) {
        for (int i = rows - 1; i >= 0; --i) std::memmove(row(toY + i, toX), row(fromY + i, fromX), bytes);
    } else {
        for (int i = 0; i < rows; ++i) std::memmove(row(toY + i, toX), row(fromY + i, fromX), bytes);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return true;
}

}  // namespace wb::detail
