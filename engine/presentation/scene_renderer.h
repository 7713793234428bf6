#pragma once
// Draws one frame of the current engine's scene with an SDL renderer: the letterbox, the camera's
// background, world sprites and particles sorted by layer, order and creation, then the interface.
// Owns the textures made from art and texts for that renderer.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/presentation/text_cache.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;

namespace wb::detail {

struct DrawStats {
    int sprites = 0, particles = 0, uiElements = 0, texturesMade = 0, batches = 0;
};

class SceneRenderer {
public:
    explicit SceneRenderer(SDL_Renderer* renderer);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    void render(const Rect& viewport, Vec2 screenSize, Color letterbox, Color noCameraColor);
    const DrawStats& stats() const { return stats_; }
    // Pictures made so far: art rasterised at a size, and texts rendered.
    std::size_t picturesMade() const {
        return static_cast<std::size_t>(stats_.texturesMade) + text_.rebuilds();
    }
    SDL_Renderer* sdl() const { return renderer_; }

private:
    struct Tex {
        SDL_Texture* texture = nullptr;  // its own texture, or the shared page it lives in
        int width = 0, height = 0;       // of the art's pixels
        int x = 0, y = 0;                // where those pixels start in `texture`
        int texW = 0, texH = 0;          // of `texture`
        AtlasSlot slot;                  // its place in a shared page (no texture: a texture of its own)
        uint64_t lastUsed = 0;
    };
    // The art at a size bucket for `pixels` on its longer side.
    const Tex* art(const std::string& name, float pixels);
    // Small art shares the pages of the texts (with a border copied from its edge), so that a field of
    // sprites of any sizes and the interface over it are drawn with a few geometry batches.
    bool placeInAtlas(Tex& t, const std::string& name);
    void releaseTex(Tex& t);
    void drawWorld(const Rect& viewport);
    void drawUi(const Rect& viewport);
    // The ring round the widget that has the keyboard focus (UiFocus), over the whole interface.
    void drawFocusRing(const Rect& viewport);
    // A plain rectangle in screen pixels: batched with the white block of a text page when batching.
    void fillRect(const Rect& r, Color c);
    // Queues one textured quad (centre, size, clockwise screen angle in degrees, flips) into the batch.
    void batchQuad(const Tex& tex, Vec2 centre, float w, float h, float angleDeg, bool flipX, bool flipY,
                   Color c);
    // Sends what is queued when `texture` is another than the batch's, and makes it the batch's.
    void useBatchTexture(SDL_Texture* texture);
    // Queues an upright quad covering `dst` (screen pixels) with the texture coordinates [u0, u1] x [v0, v1].
    void batchRect(SDL_Texture* texture, float u0, float v0, float u1, float v1, const Rect& dst, Color c);
    // Draws the texture part `src` (texture pixels) over `dst`: batched, or one copy on renderers that
    // do not batch.
    void drawPart(SDL_Texture* texture, int texW, int texH, const Rect& src, const Rect& dst, Color c);
    // Queues a quad (corners in order round it), cut to `batchBounds_`; one wholly outside is left out.
    void batchPolygon(const std::array<SDL_Vertex, 4>& quad);
    void flushBatch();
    void evict();

    SDL_Renderer* renderer_;
    bool batching_ = false;  // accelerated renderers: sprites go out as batched geometry from atlas pages
    std::map<std::string, std::map<int, Tex>, std::less<>> textures_;
    std::vector<SDL_Vertex> batchVertices_;
    std::vector<int> batchIndices_;
    SDL_Texture* batchTexture_ = nullptr;
    Rect batchBounds_;  // the clip rectangle in force (screen pixels): nothing queued reaches out of it
    TextCache text_;
    uint64_t frame_ = 0;
    DrawStats stats_;
};

}  // namespace wb::detail
