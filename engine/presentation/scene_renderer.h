#pragma once
// Draws one frame of the current engine's scene with an SDL renderer: the letterbox, the camera's
// background, world sprites and particles sorted by layer, order and creation, then the interface.
// Owns the textures made from art and texts for that renderer.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/presentation/text_cache.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace wb::detail {

struct DrawStats {
    int sprites = 0, particles = 0, uiElements = 0, texturesMade = 0;
};

class SceneRenderer {
public:
    explicit SceneRenderer(SDL_Renderer* renderer);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    void render(const Rect& viewport, Vec2 screenSize, Color letterbox, Color noCameraColor);
    const DrawStats& stats() const { return stats_; }
    SDL_Renderer* sdl() const { return renderer_; }

private:
    struct Tex {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        uint64_t lastUsed = 0;
    };
    // The art at a size bucket for `pixels` on its longer side.
    const Tex* art(const std::string& name, float pixels);
    void drawWorld(const Rect& viewport);
    void drawUi(const Rect& viewport);
    void evict();

    SDL_Renderer* renderer_;
    std::map<std::string, std::map<int, Tex>, std::less<>> textures_;
    TextCache text_;
    uint64_t frame_ = 0;
    DrawStats stats_;
};

}  // namespace wb::detail
