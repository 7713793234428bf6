// The headless backend: no window and no display; SDL's software renderer draws into a surface in memory.
#include <SDL.h>

#include "engine/graphics.h"
#include "engine/log.h"
#include "engine/presentation/graphics_backend.h"

namespace wb {

namespace {

// Owns the surface and the renderer that draws into it, and frees both.
class HeadlessBackend : public detail::GraphicsBackend {
public:
    HeadlessBackend(SDL_Surface* surface, SDL_Renderer* renderer) : surface_(surface), renderer_(renderer) {}
    ~HeadlessBackend() override {
        // The renderer goes first because it still refers to the surface.
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
    }
    bool headless() const override { return true; }
    SDL_Renderer* renderer() override { return renderer_; }
    uint32_t pixelFormat() const override { return surface_->format->format; }
    Vec2 drawableSize() const override { return {static_cast<float>(surface_->w), static_cast<float>(surface_->h)}; }
    bool movePixels(const SDL_Rect& area, int dx, int dy) override {
        // SDL may hold drawing commands in a queue; without the flush they would land after the
        // move, on pixels already shifted.
        SDL_RenderFlush(renderer_);
        return detail::moveSurfacePixels(surface_, area, dx, dy);
    }

private:
    SDL_Surface* surface_;
    SDL_Renderer* renderer_;
};

}  // namespace

Result<Graphics*> makeHeadlessGraphics(Engine& engine, const GraphicsOptions& options) {
    if (options.width <= 0 || options.height <= 0) return Error{"the offscreen surface needs a positive size"};
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, options.width, options.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return Error{str("no offscreen surface: ", SDL_GetError())};
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        // No backend owns the surface yet, so it is freed by hand on this path.
        SDL_FreeSurface(surface);
        return Error{str("no software renderer: ", SDL_GetError())};
    }
    // From here on the backend's destructor frees the surface and the renderer, and the backend
    // itself passes to the Graphics module.
    auto backend = std::make_unique<HeadlessBackend>(surface, renderer);
    return &engine.addModule<Graphics>(std::move(backend), options.drawHeadlessFrames);
}

}  // namespace wb
