#pragma once
// Draws one frame of the current engine's scene with an SDL renderer: the letterbox, the camera's
// background, world sprites and particles sorted by layer, order and creation, then the interface.
// Owns the textures made from art and texts for that renderer.
//
// A frame is listed whole (draw commands), compared with the last one, and only the parts of the screen
// where it differs are drawn again, with the same pixels as drawing it all: the accelerated renderers keep
// the picture in a texture of the screen's size (a window's back buffer is undefined after presenting) and
// draw each changed part with the scissor set to it; the software renderer keeps the picture in its
// surface and draws each changed part there with the clip rectangle set to it, or, where the part holds
// art it would stretch or turn itself, into a scratch surface of that part's size, copied over at the end
// (such copies are cut exactly at a surface's edges, not at a clip rectangle's).
//
// A scrolled part (a clip rectangle whose elements all moved by the same whole pixels) is moved as it is
// where the picture's owner can move pixels (setPixelMover), and only the band it uncovers and what did
// not move with it are drawn: the same pixels as drawing it all. Where what the screen shows can be moved
// instead (setShownPixelMover: the window system copies the window's pixels), that is moved and the
// picture in memory is left behind there: the parts drawn are whole in it, the rest is made again by a
// frame drawn whole (repair(), any frame that cannot be moved on the screen, a lost picture).
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/presentation/damage.h"
#include "engine/presentation/draw_command.h"
#include "engine/presentation/scaled_copies.h"
#include "engine/presentation/scratch_textures.h"
#include "engine/presentation/text_cache.h"
#include "engine/presentation/turned_copies.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Vertex;
struct SDL_Rect;

namespace wb::detail {

struct DrawStats {
    int sprites = 0, particles = 0, uiElements = 0, texturesMade = 0, batches = 0;
    int areas = 0;           // parts of the screen drawn (1 for a whole frame)
    bool moved = false;      // a scrolled part was moved rather than drawn
    bool movedShown = false;  // and it was moved on the screen (the picture in memory is behind)
    double areaPixels = 0.;  // pixels in them
};

class SceneRenderer {
public:
    // `pixelFormat`: of the screen's pixels (an SDL_PixelFormatEnum).
    SceneRenderer(SDL_Renderer* renderer, uint32_t pixelFormat);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Brings the picture up to date; false when nothing in it changed (then nothing was drawn).
    // `everything`: draws it all whatever changed (the window's picture was lost). `inMemory`: the
    // picture in memory is brought up to date (to be read back): drawn whole if it is behind, and not
    // moved on the screen alone.
    bool render(const Rect& viewport, Vec2 screenSize, Color letterbox, Color noCameraColor,
                bool everything = false, bool inMemory = false);
    // Puts the picture on the screen's target (from the kept texture on accelerated renderers); call
    // before presenting or reading pixels back.
    void show();
    // Off: every frame that changed is drawn whole (the same pixels, for comparison).
    void setPartialRedraw(bool on) { partial_ = on; }
    // Moves the pixels of `area` of the screen's picture by whole pixels; false when it cannot. Set by
    // the backend that owns those pixels (the software renderer's surface).
    using PixelMover = std::function<bool(const SDL_Rect& area, int dx, int dy)>;
    void setPixelMover(PixelMover mover) { mover_ = std::move(mover); }
    // Moves the pixels the screen shows of `area` by whole pixels, leaving the picture in memory as it is;
    // false when it cannot. Set by the backend whose window system can copy what a window shows. Tried
    // before the pixel mover.
    using ShownPixelMover = PixelMover;
    void setShownPixelMover(ShownPixelMover mover) { shownMover_ = std::move(mover); }
    // Off: scrolled parts are moved in memory (setPixelMover) even where the screen could move them.
    void setShownMoves(bool on) { shownMoves_ = on; }
    // The picture in memory is behind what the screen shows (moved there, not here): only the parts
    // drawn since are up to date in it. A frame drawn whole brings it up to date; until then it is not
    // moved in memory, and render() with `everything` is what reading it back needs first.
    bool behind() const { return behind_; }
    // Off: scrolled parts are drawn again instead of moved.
    void setMoves(bool on) { moves_ = on; }
    // Off: the software renderer turns every turned copy itself, each time it is drawn, instead of drawing
    // it from a turned copy made once (TurnedCopies; for comparison).
    void setTurnedCopies(bool on) { turnedCopies_ = on; }
    bool partialRedraw() const { return partial_; }
    const DrawStats& stats() const { return stats_; }
    // The parts of the screen the last drawn frame drew again (the whole screen when drawn whole).
    const std::vector<Rect>& shownAreas() const { return shownAreas_; }
    // Pictures made so far: art rasterised at a size, and texts rendered.
    // The texts drawn in the last frame that leave their box even drawn smaller.
    std::vector<std::string> textsNotFitting() const { return text_.notFitting(frame_); }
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
        bool opaque = false;  // every pixel fully opaque
        bool stretched = false;  // made at a drawn size of another shape than the art's
    };
    // The art at a size bucket for `pixels` on its longer side.
    // `drawnW` x `drawnH` (both or neither): the whole pixels a stretched picture is drawn at. Large art
    // is then made at that size on the software renderer, so that it is copied unscaled.
    const Tex* art(const std::string& name, float pixels, int drawnW = 0, int drawnH = 0);
    // Small art shares the pages of the texts (with a border copied from its edge), so that a field of
    // sprites of any sizes and the interface over it are drawn with a few geometry batches.
    bool placeInAtlas(Tex& t, const std::string& name);
    // Textures are released after the frame is drawn: commands listed earlier in the frame may use them.
    void releaseTex(Tex& t);
    void releasePending();
    // Lists the frame's commands.
    void listWorld(const Rect& viewport);
    void listUi(const Rect& viewport);
    // Lists `c` with its key and what else shapes its pixels; a command that touches no pixel is dropped.
    void list(DrawCommand c, uint64_t key, uint64_t extra);
    // The ring round the widget that has the keyboard focus (UiFocus), over the whole interface.
    void listFocusRing(const Rect& viewport);
    // A plain rectangle in screen pixels: from the white block of a text page when batching.
    DrawCommand fillCommand(const Rect& r, Color c);
    // One textured quad (centre, size, clockwise screen angle in degrees, flips).
    DrawCommand quadCommand(const Tex& tex, Vec2 centre, float w, float h, float angleDeg, bool flipX,
                            bool flipY, Color c) const;
    // An upright quad covering `dst` (screen pixels) with the texture coordinates [u0, u1] x [v0, v1].
    DrawCommand rectCommand(SDL_Texture* texture, float u0, float v0, float u1, float v1, const Rect& dst,
                            Color c) const;
    // The texture part `src` (texture pixels) over `dst`: a quad, or a copy on renderers that do not batch.
    DrawCommand partCommand(SDL_Texture* texture, int texW, int texH, const Rect& src, const Rect& dst,
                            Color c) const;
    // Draws the listed commands that reach into `area` (whole pixels), over the background; what is drawn
    // is offset by -`origin` (the scratch surface of the software renderer starts there). `background`:
    // the colour the area is filled with first (none: it is filled already).
    void drawArea(const SDL_Rect& area, SDL_Point origin, const Color* background);
    void emit(const DrawCommand& c, SDL_Point origin);
    // Whether the software renderer draws `c` as an unscaled copy or a fill (from a scaled or turned copy
    // where there is one, made now if need be): cut by a clip rectangle, its pixels are then those of the
    // whole copy. A stretched or turned copy made by the renderer itself is not cut exactly.
    bool cutExactly(const DrawCommand& c);
    // Whether the first of the listed commands reaching into `area` copies opaque art over all of it,
    // replacing what is under it (the game's background): filling the area first would show nowhere.
    bool replacedWhole(const Rect& area) const;
    // The pixel format art textures are made in (an SDL_PixelFormatEnum); `s`, rasterised art, put in its
    // order of colours in place (nothing when it is nullptr or that order already); a texture of `format`
    // with the pixels of `s` (in that order).
    uint32_t artFormat() const;
    void toArtOrder(SDL_Surface* s) const;
    SDL_Texture* artTexture(SDL_Surface* s, uint32_t format) const;
    // The kept picture of accelerated renderers, made (again) at the screen's size; nullptr when the
    // renderer cannot draw into textures.
    SDL_Texture* picture(int w, int h);
    // Sends what is queued when `texture` is another than the batch's, and makes it the batch's.
    void useBatchTexture(SDL_Texture* texture);
    // Queues a quad (corners in order round it), cut to `batchBounds_`; one wholly outside is left out.
    void batchPolygon(const std::array<SDL_Vertex, 4>& quad);
    void flushBatch();
    void evict();

    struct FrameSetup {
        Rect viewport;
        Vec2 screen;
        Color letterbox, background;
        bool operator==(const FrameSetup& o) const {
            return viewport.x == o.viewport.x && viewport.y == o.viewport.y && viewport.w == o.viewport.w &&
                   viewport.h == o.viewport.h && screen.x == o.screen.x && screen.y == o.screen.y &&
                   letterbox == o.letterbox && background == o.background;
        }
    };

    SDL_Renderer* renderer_;
    bool batching_ = false;  // accelerated renderers: sprites go out as batched geometry from atlas pages
    bool partial_ = true;
    bool moves_ = true;
    bool turnedCopies_ = true;
    PixelMover mover_;
    ShownPixelMover shownMover_;
    bool shownMoves_ = true;
    bool behind_ = false;
    uint32_t pixelFormat_;
    std::vector<DrawCommand> commands_;
    uint64_t lastUiKey_ = 0;  // the interface element listed before (its order among the others)
    DamageTracker damage_;
    FrameSetup setup_{};
    SDL_Texture* picture_ = nullptr;  // accelerated renderers: the picture kept between frames
    int pictureW_ = 0, pictureH_ = 0;
    bool pictureFailed_ = false;
    std::vector<Tex> pendingRelease_;
    std::vector<Rect> shownAreas_;
    std::map<std::string, std::map<int, Tex>, std::less<>> textures_;
    std::vector<SDL_Vertex> batchVertices_;
    std::vector<int> batchIndices_;
    SDL_Texture* batchTexture_ = nullptr;
    Rect batchBounds_;  // the clip rectangle in force (screen pixels): nothing queued reaches out of it
    TextCache text_;
    ScaledCopies scaled_;  // the software renderer's art at the sizes it is drawn at
    TurnedCopies turned_;  // and at the angles it is drawn at
    ScratchTextures scratch_;  // the software renderer's parts are drawn into these
    uint64_t frame_ = 0;
    DrawStats stats_;
};

}  // namespace wb::detail
