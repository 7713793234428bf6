#include "engine/presentation/scene_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/particles.h"
#include "engine/presentation/art_library.h"
#include "engine/presentation/registry.h"
#include "engine/presentation/ui_tree.h"
#include "engine/presentation/unused.h"
#include "engine/sprite.h"
#include "engine/ui.h"

namespace wb::detail {

namespace {

uint8_t byte(float v) {
    return static_cast<uint8_t>(std::lround(clamp01(v) * 255.f));
}

void setTint(SDL_Texture* t, Color c) {
    SDL_SetTextureColorMod(t, byte(c.r), byte(c.g), byte(c.b));
    SDL_SetTextureAlphaMod(t, byte(c.a));
}

SDL_Rect toSdl(const Rect& r) {
    int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
    int x1 = static_cast<int>(std::ceil(r.x + r.w)), y1 = static_cast<int>(std::ceil(r.y + r.h));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

Rect fromSdl(const SDL_Rect& r) {
    return {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w),
            static_cast<float>(r.h)};
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

struct WorldItem {
    int layer, order;
    uint64_t serial;
    SpriteRenderer* sprite;
    ParticleSystem* particles;
};

constexpr uint64_t kKeepTextureFrames = 600;  // drawn frames an unused texture survives
constexpr int kAtlasMaxBucket = 137;          // art up to this bucket shares atlas pages

SDL_Color sdlColor(Color c) {
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

constexpr int kLargeArt = 1024;  // above this bucket, sizes go in kLargeStep steps
constexpr int kLargeStep = 64;
constexpr long kHalfResolutionArea = 1'000'000;  // pixels; larger art is rasterised at half size
constexpr int kStripRows = 256;                  // rows per strip when large art is uploaded in strips

const std::string kRectArt = "@rect";

// Whether every pixel of the 32-bit surface is fully opaque.
bool opaquePixels(SDL_Surface* s) {
    if (s->format->BytesPerPixel != 4 || !s->format->Amask) return s->format->BytesPerPixel == 4;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            if ((row[x] & s->format->Amask) != s->format->Amask) return false;
        }
    }
    return true;
}

}  // namespace

SceneRenderer::SceneRenderer(SDL_Renderer* renderer, uint32_t pixelFormat)
    : renderer_(renderer), pixelFormat_(pixelFormat), text_(renderer), scaled_(renderer), turned_(renderer),
      scratch_(renderer) {
    SDL_RendererInfo info{};
    // The software renderer draws geometry with nearest sampling: it keeps one texture per art and
    // filtered copies.
    batching_ = SDL_GetRendererInfo(renderer, &info) == 0 && !(info.flags & SDL_RENDERER_SOFTWARE);
}

SceneRenderer::~SceneRenderer() {
    for (auto& [name, sizes] : textures_) {
        for (auto& [b, t] : sizes) releaseTex(t);
    }
    releasePending();
    if (picture_) SDL_DestroyTexture(picture_);
}

void SceneRenderer::releaseTex(Tex& t) {
    if (t.texture) pendingRelease_.push_back(t);
    t.texture = nullptr;
}

void SceneRenderer::releasePending() {
    for (Tex& t : pendingRelease_) {
        if (t.texture && t.texture == batchTexture_) flushBatch();  // queued quads still sample it
        if (t.slot.texture) {
            text_.atlas().release(t.slot);
        } else if (t.texture) {
            scaled_.forget(t.texture);
            turned_.forget(t.texture);
            SDL_DestroyTexture(t.texture);
        }
    }
    pendingRelease_.clear();
}

uint32_t SceneRenderer::artFormat() const {
    // The software renderer blends and copies art in the window's order of colours along its fast paths;
    // from another order a blend takes a generic path pixel by pixel and a copy goes byte by byte (the
    // background's copy was a fifth of a turning field's CPU). Art is rasterised as RGBA32, which is
    // ABGR8888 on a little-endian machine: red and blue change places (toArtOrder).
    const bool swaps = !batching_ && SDL_PIXELFORMAT_RGBA32 == SDL_PIXELFORMAT_ABGR8888;
    return swaps ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGBA32;
}

void SceneRenderer::toArtOrder(SDL_Surface* s) const {
    if (!s || artFormat() == SDL_PIXELFORMAT_RGBA32 || s->format->format != SDL_PIXELFORMAT_RGBA32) return;
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            const Uint32 v = row[x];
            row[x] = (v & 0xff00ff00u) | (v & 0xffu) << 16 | (v >> 16 & 0xffu);
        }
    }
}

SDL_Texture* SceneRenderer::artTexture(SDL_Surface* s, uint32_t format) const {
    if (batching_ || s->format->format != SDL_PIXELFORMAT_RGBA32) return SDL_CreateTextureFromSurface(renderer_, s);
    SDL_Texture* t = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STATIC, s->w, s->h);
    if (t && SDL_UpdateTexture(t, nullptr, s->pixels, s->pitch) != 0) {
        SDL_DestroyTexture(t);
        t = nullptr;
    }
    return t;
}

bool SceneRenderer::placeInAtlas(Tex& t, const std::string& name) {
    SDL_Surface* s = ArtLibrary::instance().rasterize(name, t.width, t.height);
    if (!s) return false;
    AtlasSlot slot = text_.atlas().place(s, TextAtlas::Border::edge);
    SDL_FreeSurface(s);
    if (!slot.texture) return false;
    if (slot.page < 0) {
        text_.atlas().release(slot);  // larger than a page: the art gets a texture of its own instead
        return false;
    }
    t.slot = slot;
    t.texture = slot.texture;
    t.texW = TextAtlas::kPageWidth;
    t.texH = TextAtlas::kPageHeight;
    t.x = slot.x;
    t.y = slot.y;
    return true;
}

const SceneRenderer::Tex* SceneRenderer::art(const std::string& name, float pixels, int drawnW, int drawnH) {
    int bucket = sizeBucket(pixels);
    // Screen-sized art (backgrounds, walls) in steps of kLargeStep pixels instead of 25 %: a 1920-pixel
    // background is not made 2017 pixels tall.
    if (bucket > kLargeArt)
        bucket = std::max(kLargeArt, kLargeStep * static_cast<int>(std::ceil(pixels / kLargeStep)));
    // The software renderer draws screen-sized art at its own size: a copy that is not scaled is cut
    // exactly at a changed part's edges, where a scaled one is stretched whole first (the full screen for
    // every part the background reaches). Its size is cut to whole pixels as the renderer cuts the size
    // it is drawn at: a scroll moves it then exactly where its clip cuts it (DrawCommand::movable).
    const bool ownSize = !batching_ && pixels > static_cast<float>(kLargeArt);
    if (ownSize) bucket = static_cast<int>(pixels);
    const bool stretched = ownSize && drawnW > 0 && drawnH > 0 && std::max(drawnW, drawnH) == bucket;
    auto& sizes = textures_[name];
    if (auto it = sizes.find(bucket); it != sizes.end() && ownSize && it->second.texture) {
        // Drawn at this size with another shape (stretched, or no longer): made again.
        const bool fits = stretched ? it->second.width == drawnW && it->second.height == drawnH
                                    : it->second.stretched == false;
        if (!fits) {
            releaseTex(it->second);
            sizes.erase(it);
        }
    }
    auto large = [](const Tex& t) { return static_cast<long>(t.width) * t.height > kStripRows * kStripRows; };
    // Large art sizes it had before and no longer uses (a resized window, a popup of another size) go at
    // once, not after kKeepTextureFrames, so that screen-sized textures never stack up.
    // A size that `keep` would now serve goes even if it was drawn this frame (its quads are sent first),
    // so that a popup opening over a closing one never holds both panels.
    auto dropUnusedLarge = [&](int keep) {
        for (auto it = sizes.begin(); it != sizes.end();) {
            const bool served = it->first < keep && keep * 2 <= it->first * 3;
            if (it->first != keep && (it->second.lastUsed < frame_ || served) && large(it->second)) {
                releaseTex(it->second);
                it = sizes.erase(it);
            } else {
                ++it;
            }
        }
    };
    // Large art (popup panels) is drawn from a larger size already made when that is at most half as
    // large again: two popups of different sizes, one closing as the other opens, share one texture.
    auto shared = sizes.end();
    for (auto it = sizes.upper_bound(bucket); it != sizes.end() && it->first * 2 <= bucket * 3; ++it) {
        if (it->second.texture && large(it->second)) shared = it;
    }
    if (shared != sizes.end()) {
        shared->second.lastUsed = frame_;
        dropUnusedLarge(shared->first);
        return &shared->second;
    }
    if (auto it = sizes.find(bucket); it != sizes.end()) {
        it->second.lastUsed = frame_;
        return it->second.texture ? &it->second : nullptr;
    }
    dropUnusedLarge(bucket);
    ArtLibrary& lib = ArtLibrary::instance();
    float a = lib.aspect(name);
    int w = a >= 1.f ? bucket : std::max(1, static_cast<int>(std::lround(bucket * a)));
    int h = a >= 1.f ? std::max(1, static_cast<int>(std::lround(bucket / a))) : bucket;
    if (stretched) {
        w = drawnW;
        h = drawnH;
    }
    if (batching_ && static_cast<long>(w) * h > kHalfResolutionArea) {
        // Screen-filling art (the backgrounds: soft gradients and clouds) is rasterised at half the linear
        // size and stretched with linear filtering: a quarter of the memory, with no visible loss (not on
        // the software renderer, see above).
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    Tex t;
    t.width = w;
    t.height = h;
    t.stretched = stretched;
    t.lastUsed = frame_;
    if (batching_ && bucket <= kAtlasMaxBucket && placeInAtlas(t, name)) {
        ++stats_.texturesMade;
        return &(sizes[bucket] = t);
    }
    if (static_cast<long>(w) * h > kStripRows * kStripRows) {
        // Large art (backgrounds, walls) is drawn and uploaded a strip at a time, so that the picture never
        // exists twice in memory (once rasterised, once in the texture).
        // On the software renderer, art opaque all over (the backgrounds) is kept in the screen's own format
        // where that is the art's without alpha (X11's RGB888): copied onto the screen, it is then a plain
        // copy of memory rather than a copy pixel by pixel. The first strip tells (popup panels show their
        // round corners in it); a later strip found not opaque starts it again with alpha.
        SDL_Surface* first = lib.rasterizeRows(name, w, h, 0, std::min(kStripRows, h));
        toArtOrder(first);
        const bool screenOrder = !batching_ && pixelFormat_ == SDL_PIXELFORMAT_RGB888 &&
                                 artFormat() == SDL_PIXELFORMAT_ARGB8888;
        for (bool asScreen = screenOrder && first && opaquePixels(first);; asScreen = false) {
            t.texture = SDL_CreateTexture(renderer_, asScreen ? pixelFormat_ : artFormat(),
                                          SDL_TEXTUREACCESS_STATIC, w, h);
            t.opaque = true;
            bool again = false;
            for (int y = 0; t.texture && y < h; y += kStripRows) {
                int rows = std::min(kStripRows, h - y);
                SDL_Surface* s = y == 0 ? std::exchange(first, nullptr) : nullptr;
                if (!s) {
                    s = lib.rasterizeRows(name, w, h, y, rows);
                    toArtOrder(s);
                }
                if (s && t.opaque) t.opaque = opaquePixels(s);
                again = asScreen && s && !t.opaque;
                SDL_Rect strip{0, y, w, rows};
                if (!s || again || SDL_UpdateTexture(t.texture, &strip, s->pixels, s->pitch) != 0) {
                    SDL_DestroyTexture(t.texture);
                    t.texture = nullptr;
                }
                if (s) SDL_FreeSurface(s);
            }
            if (!again) break;
        }
        if (first) SDL_FreeSurface(first);  // no texture could be made
        ++stats_.texturesMade;
    } else if (SDL_Surface* s = lib.rasterize(name, w, h)) {
        toArtOrder(s);
        t.opaque = opaquePixels(s);
        t.texture = artTexture(s, artFormat());
        SDL_FreeSurface(s);
        ++stats_.texturesMade;
    }
    if (t.texture) {
        SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeLinear);
        SDL_QueryTexture(t.texture, nullptr, nullptr, &t.texW, &t.texH);
        if (!batching_) {
            scaled_.add(t.texture);
            turned_.add(t.texture);
        }
    }
    auto& stored = sizes[bucket] = t;
    return stored.texture ? &stored : nullptr;
}

bool SceneRenderer::render(const Rect& viewport, Vec2 screenSize, Color letterbox, Color noCameraColor,
                           bool everything, bool inMemory) {
    ++frame_;
    stats_ = {0, 0, 0, stats_.texturesMade};
    Camera* cam = Camera::main();
    const FrameSetup setup{viewport, screenSize, letterbox, cam ? cam->backgroundColor : noCameraColor};
    commands_.clear();
    lastUiKey_ = 0;
    if (cam) listWorld(viewport);
    listUi(viewport);
    const int sw = static_cast<int>(screenSize.x), sh = static_cast<int>(screenSize.y);
    SDL_Texture* kept = batching_ ? picture(sw, sh) : nullptr;
    // Without a kept picture (an accelerated renderer that cannot draw into textures) every frame is
    // drawn whole on the screen.
    const bool keeps = !batching_ || kept;
    everything = everything || !partial_ || !keeps || !(setup == setup_) || (inMemory && behind_);
    setup_ = setup;
    const SDL_Rect vp = toSdl(viewport);
    // Only the software renderer moves parts of its picture (in its surface).
    const bool moves = moves_ && mover_ && !batching_;
    std::vector<Rect> areas = damage_.update(commands_, fromSdl(vp), everything, moves);
    if (areas.empty()) {
        releasePending();
        return false;
    }
    const DamageTracker::Move& move = damage_.lastMove();
    stats_.moved = stats_.movedShown = false;
    if (move.any()) {
        // On the screen first (the window system copies what it shows; the picture in memory stays
        // behind), else in memory, which only a picture up to date can be.
        if (shownMoves_ && !inMemory && shownMover_ && shownMover_(toSdl(move.area), move.dx, move.dy)) {
            stats_.moved = stats_.movedShown = true;
        } else if (!behind_ && mover_(toSdl(move.area), move.dx, move.dy)) {
            stats_.moved = true;
        } else {
            areas.assign(1, fromSdl(vp));  // drawn whole after all
        }
    }
    if (kept) SDL_SetRenderTarget(renderer_, kept);
    const bool whole = areas.size() == 1 && areas.front().w >= vp.w && areas.front().h >= vp.h;
    if (whole) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        // The whole screen is cleared to the background colour and only the letterbox bars (if any) are
        // filled over: a full-screen fill of the viewport would cost as much as drawing a background picture.
        const Color bg = setup.background;
        SDL_SetRenderDrawColor(renderer_, byte(bg.r), byte(bg.g), byte(bg.b), 255);
        SDL_RenderClear(renderer_);
        const SDL_Rect bars[] = {{0, 0, vp.x, sh},
                                 {vp.x + vp.w, 0, sw - (vp.x + vp.w), sh},
                                 {vp.x, 0, vp.w, vp.y},
                                 {vp.x, vp.y + vp.h, vp.w, sh - (vp.y + vp.h)}};
        SDL_SetRenderDrawColor(renderer_, byte(letterbox.r), byte(letterbox.g), byte(letterbox.b), 255);
        for (const SDL_Rect& bar : bars) {
            if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer_, &bar);
        }
        drawArea(vp, {0, 0}, nullptr);
    } else {
        for (const Rect& a : areas) {
            const SDL_Rect area = toSdl(a);
            if (area.w <= 0 || area.h <= 0) continue;
            if (batching_) {
                drawArea(area, {0, 0}, &setup.background);
                continue;
            }
            // Software: the part is drawn in place, cut by a clip rectangle, when all that reaches into it
            // is cut exactly so (no memory to clear and copy for it: a turning field's box is a quarter of
            // a million pixels and more); else into a scratch surface of its size (kept for the parts of
            // that size in the next frames), then copied over.
            const Rect inArea = fromSdl(area);
            const bool inPlace = std::all_of(commands_.begin(), commands_.end(), [&](const DrawCommand& c) {
                return !overlaps(c.bounds, inArea) || cutExactly(c);
            });
            if (inPlace) {
                drawArea(area, {0, 0}, &setup.background);
                continue;
            }
            SDL_Texture* scratch = scratch_.get(area.w, area.h, pixelFormat_, frame_);
            if (!scratch || SDL_SetRenderTarget(renderer_, scratch) != 0) {
                SDL_RenderSetClipRect(renderer_, &area);
                drawArea(area, {0, 0}, &setup.background);  // cut by a clip rectangle instead
                continue;
            }
            drawArea(area, {area.x, area.y}, &setup.background);
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderSetClipRect(renderer_, nullptr);
            SDL_SetTextureBlendMode(scratch, SDL_BLENDMODE_NONE);
            SDL_RenderCopy(renderer_, scratch, nullptr, &area);
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (kept) SDL_SetRenderTarget(renderer_, nullptr);
    stats_.areas = static_cast<int>(areas.size());
    shownAreas_ = whole ? std::vector<Rect>{{0.f, 0.f, screenSize.x, screenSize.y}} : areas;
    // Moved in memory, the moved part goes to the screen too; moved on the screen it is there already.
    if (stats_.moved && !stats_.movedShown) shownAreas_.push_back(move.area);
    // The parts drawn are whole in memory (each is filled and drawn from the bottom up); what the screen
    // moved is not, until a frame is drawn whole.
    if (whole) behind_ = false;
    if (stats_.movedShown) behind_ = true;
    for (const Rect& a : areas) stats_.areaPixels += static_cast<double>(a.w) * a.h;
    releasePending();
    scaled_.expire(frame_);
    turned_.expire(frame_);
    scratch_.expire(frame_);
    if (frame_ % 120 == 0) evict();
    return true;
}

SDL_Texture* SceneRenderer::picture(int w, int h) {
    if (picture_ && pictureW_ == w && pictureH_ == h) return picture_;
    if (picture_) SDL_DestroyTexture(picture_);
    picture_ = nullptr;
    if (pictureFailed_ || w <= 0 || h <= 0) return nullptr;
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!picture_) {
        pictureFailed_ = true;  // not asked again: the frames are drawn whole instead
        return nullptr;
    }
    SDL_SetTextureBlendMode(picture_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    pictureW_ = w;
    pictureH_ = h;
    damage_.forget();
    return picture_;
}

void SceneRenderer::show() {
    if (!picture_) return;
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
}

void SceneRenderer::drawArea(const SDL_Rect& area, SDL_Point origin, const Color* background) {
    const SDL_Rect local{area.x - origin.x, area.y - origin.y, area.w, area.h};
    const Rect inArea = fromSdl(area);
    if (background) {
        SDL_RenderSetClipRect(renderer_, &local);
        if (!replacedWhole(inArea)) {
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer_, byte(background->r), byte(background->g), byte(background->b),
                                   255);
            SDL_RenderFillRect(renderer_, &local);
        }
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    Rect clip{-1.f, -1.f, -1.f, -1.f};
    for (const DrawCommand& c : commands_) {
        if (!overlaps(c.bounds, inArea)) continue;
        if (c.clip.x != clip.x || c.clip.y != clip.y || c.clip.w != clip.w || c.clip.h != clip.h) {
            flushBatch();  // what is queued was cut by the clip rectangle before
            clip = c.clip;
            SDL_Rect cut = toSdl(intersect(clip, inArea));
            cut.x -= origin.x;
            cut.y -= origin.y;
            SDL_RenderSetClipRect(renderer_, &cut);
            // Quads are cut to the element's own clip rectangle, as when the frame is drawn whole, so that
            // the same triangles are drawn; the clip rectangle of the area does the rest.
            batchBounds_ = clip;
        }
        emit(c, origin);
    }
    flushBatch();
}

void SceneRenderer::list(DrawCommand c, uint64_t key, uint64_t extra) {
    finishCommand(c, extra);
    if (c.bounds.w <= 0.f || c.bounds.h <= 0.f) return;
    // Upright art at another size than its own, at whole pixels, goes out from its scaled copy (emit):
    // cut by its clip, that is the copy's own pixels there, so it moves with a scroll like art at its own
    // size. The copy is made as the art is listed (the same copy emit then draws), and kept while it is
    // listed, drawn or not; art the copies have no room for is drawn scaled and does not move.
    if (!batching_ && !c.movable && c.op == DrawCommand::Op::copy && c.angle == 0.0 && c.flip == SDL_FLIP_NONE &&
        c.texture && c.dst.x == std::floor(c.dst.x) && c.dst.y == std::floor(c.dst.y) &&
        scaled_.get(c.texture, c.src, static_cast<int>(c.dst.w), static_cast<int>(c.dst.h), frame_)) {
        c.movable = true;
    }
    c.key = key;
    commands_.push_back(c);
}

void SceneRenderer::listWorld(const Rect& viewport) {
    Camera* cam = Camera::main();
    Engine* engine = &Engine::current();
    PresentationRegistry& reg = registry();
    std::vector<WorldItem> items;
    items.reserve(reg.sprites.size() + reg.particles.size());
    for (auto& t : reg.sprites) {
        SpriteRenderer* s = t.item;
        if (&s->object().engine() != engine || !s->visible() || !s->isActiveAndEnabled()) continue;
        items.push_back({s->sortingLayerIndex(), s->orderInLayer(), s->creationSerial(), s, nullptr});
    }
    for (auto& t : reg.particles) {
        ParticleSystem* p = t.item;
        if (&p->object().engine() != engine || !p->isActiveAndEnabled() || p->particles().empty()) continue;
        items.push_back(
            {wb::sortingLayerIndex(p->sortingLayer), p->orderInLayer, p->creationSerial(), nullptr, p});
    }
    std::sort(items.begin(), items.end(), [](const WorldItem& a, const WorldItem& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
        return a.serial < b.serial;
    });
    const float ppu = viewport.h / (2.f * std::max(cam->orthographicSize, 1e-4f));
    const Rect clip = fromSdl(toSdl(viewport));
    for (const WorldItem& it : items) {
        // Where it stands among the others: sprites keep their place by layer, order and creation.
        const uint64_t order = Hasher()
                                   .add(static_cast<uint64_t>(static_cast<uint32_t>(it.layer)))
                                   .add(static_cast<uint64_t>(static_cast<uint32_t>(it.order)))
                                   .add(it.serial)
                                   .value();
        if (SpriteRenderer* s = it.sprite) {
            const Transform& tr = s->transform();
            Vec2 scale = tr.lossyScale();
            float w = s->size().x * std::fabs(scale.x) * ppu, h = s->size().y * std::fabs(scale.y) * ppu;
            if (w < 0.05f || h < 0.05f) continue;
            Vec2 c = cam->worldToScreen(tr.position(), viewport);
            float ext = std::max(w, h) * 0.75f;
            if (!overlaps({c.x - ext, c.y - ext, 2 * ext, 2 * ext}, viewport)) continue;
            const std::string& name = s->sprite().empty() ? kRectArt : s->sprite();
            const Tex* tex = art(name, std::max(w, h));
            if (!tex) continue;
            bool flipX = s->flipX() != (scale.x < 0.f), flipY = s->flipY() != (scale.y < 0.f);
            double angle = -tr.rotation();  // world turns counter-clockwise, SDL clockwise on screen
            // The software renderer draws turned art from copies at whole steps of an angle: listed at its
            // step, a field turning by less than a step a frame (a turn easing out) changes no pixel of it
            // until a step or a whole pixel is crossed, and art within half a step of upright is upright.
            if (!batching_ && turnedCopies_) angle = TurnedCopies::roundAngle(angle);
            ++stats_.sprites;
            DrawCommand cmd = quadCommand(*tex, c, w, h, static_cast<float>(angle), flipX, flipY, s->color());
            // Opaque art drawn untinted and upright replaces what is under it: the software renderer copies
            // it without blending (the same pixels; the game's background costs a third as much).
            cmd.replaces = !batching_ && tex->opaque && s->color() == Color::white() && cmd.angle == 0.0;
            cmd.clip = clip;
            list(cmd, Hasher().add(s).value(), Hasher().add(order).add(name).value());
        } else if (ParticleSystem* p = it.particles) {
            uint64_t index = 0;
            for (const auto& part : p->particles()) {
                ++index;
                float size = p->sizeAt(part) * ppu;
                if (size < 0.5f) continue;
                const Tex* tex = art(p->sprite, size);
                if (!tex) continue;
                Vec2 c = cam->worldToScreen(part.position, viewport);
                ++stats_.particles;
                DrawCommand cmd = quadCommand(*tex, c, size, size, 0.f, false, false, p->colorAt(part));
                cmd.clip = clip;
                list(cmd, Hasher().add(p).add(index).value(), Hasher().add(order).add(p->sprite).value());
            }
        }
    }
}

namespace {

// The point where a ray from the rectangle's centre, `theta` radians clockwise from straight up, leaves it.
SDL_FPoint boundaryPoint(const SDL_FRect& r, float theta) {
    float dx = std::sin(theta), dy = -std::cos(theta);
    float hw = r.w * 0.5f, hh = r.h * 0.5f;
    float tx = std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : 1e9f;
    float ty = std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : 1e9f;
    float t = std::min(tx, ty);
    return {r.x + hw + dx * t, r.y + hh + dy * t};
}

// `src` is the art's rectangle inside `tex` (texture pixels). The vertices are drawn offset by -`origin`;
// `wholePixels`: at whole pixels (the software renderer keeps only those, cutting towards zero, which
// would move a vertex left of the origin by one pixel).
void drawRadial(SDL_Renderer* renderer, SDL_Texture* tex, const SDL_Rect& src, const SDL_FRect& r, Color c,
                float amount, SDL_Point origin, bool wholePixels) {
    int tw = 1, th = 1;
    SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
    float end = amount * 2.f * kPi;
    std::vector<float> angles{0.f};
    // The corners' angles, so that the fan follows the rectangle's outline exactly.
    float hw = r.w * 0.5f, hh = r.h * 0.5f;
    for (float a : {std::atan2(hw, hh), kPi - std::atan2(hw, hh), kPi + std::atan2(hw, hh),
                    2 * kPi - std::atan2(hw, hh)}) {
        if (a < end) angles.push_back(a);
    }
    angles.push_back(end);
    SDL_Color col{byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
    auto vertex = [&](SDL_FPoint p) {
        float u = (src.x + (p.x - r.x) / r.w * src.w) / tw, v = (src.y + (p.y - r.y) / r.h * src.h) / th;
        if (wholePixels) p = {std::floor(p.x), std::floor(p.y)};
        return SDL_Vertex{
            {p.x - static_cast<float>(origin.x), p.y - static_cast<float>(origin.y)}, col, {u, v}};
    };
    std::vector<SDL_Vertex> v;
    SDL_Vertex centre = vertex({r.x + hw, r.y + hh});
    for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
        v.push_back(centre);
        v.push_back(vertex(boundaryPoint(r, angles[i])));
        v.push_back(vertex(boundaryPoint(r, angles[i + 1])));
    }
    if (!v.empty()) SDL_RenderGeometry(renderer, tex, v.data(), static_cast<int>(v.size()), nullptr, 0);
}

}  // namespace

DrawCommand SceneRenderer::quadCommand(const Tex& tex, Vec2 centre, float w, float h, float angleDeg,
                                       bool flipX, bool flipY, Color c) const {
    DrawCommand cmd;
    cmd.texture = tex.texture;
    if (!batching_) {
        // The software renderer copies: whole pixels, so that the copy lands on the same pixels wherever
        // the surface it is drawn into starts.
        cmd.op = DrawCommand::Op::copy;
        cmd.dst = {std::floor(centre.x - w * 0.5f), std::floor(centre.y - h * 0.5f), w, h};
        cmd.angle = angleDeg;
        cmd.flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
        cmd.color = c;
        return cmd;
    }
    const float tw = static_cast<float>(std::max(1, tex.texW)),
                th = static_cast<float>(std::max(1, tex.texH));
    float u0 = static_cast<float>(tex.x) / tw, u1 = static_cast<float>(tex.x + tex.width) / tw;
    float v0 = static_cast<float>(tex.y) / th, v1 = static_cast<float>(tex.y + tex.height) / th;
    if (flipX) std::swap(u0, u1);
    if (flipY) std::swap(v0, v1);
    // Clockwise on screen (y down), as SDL_RenderCopyEx turns.
    float rad = angleDeg * kPi / 180.f;
    float cs = std::cos(rad), sn = std::sin(rad);
    SDL_Color col = sdlColor(c);
    auto corner = [&](float dx, float dy, float u, float v) {
        return SDL_Vertex{{centre.x + dx * cs - dy * sn, centre.y + dx * sn + dy * cs}, col, {u, v}};
    };
    const float hw = w * 0.5f, hh = h * 0.5f;
    cmd.quad = {corner(-hw, -hh, u0, v0), corner(hw, -hh, u1, v0), corner(hw, hh, u1, v1),
                corner(-hw, hh, u0, v1)};
    return cmd;
}

void SceneRenderer::useBatchTexture(SDL_Texture* texture) {
    if (texture == batchTexture_) return;
    flushBatch();
    batchTexture_ = texture;
}

DrawCommand SceneRenderer::rectCommand(SDL_Texture* texture, float u0, float v0, float u1, float v1,
                                       const Rect& dst, Color c) const {
    DrawCommand cmd;
    cmd.texture = texture;
    SDL_Color col = sdlColor(c);
    cmd.quad = {SDL_Vertex{{dst.x, dst.y}, col, {u0, v0}}, SDL_Vertex{{dst.x + dst.w, dst.y}, col, {u1, v0}},
                SDL_Vertex{{dst.x + dst.w, dst.y + dst.h}, col, {u1, v1}},
                SDL_Vertex{{dst.x, dst.y + dst.h}, col, {u0, v1}}};
    return cmd;
}

namespace {

// One Sutherland-Hodgman pass: the part of the convex polygon `in` on the inside of one edge of the
// clip rectangle, `inside(v)` >= 0 there. Texture coordinates are interpolated along the cut edges, which
// is exact for the affine mapping of a sprite's quad.
template <typename Distance>
int clipPolygon(const SDL_Vertex* in, int n, SDL_Vertex* out, Distance inside) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const SDL_Vertex& a = in[i];
        const SDL_Vertex& b = in[(i + 1) % n];
        float da = inside(a), db = inside(b);
        if (da >= 0.f) out[m++] = a;
        if ((da >= 0.f) != (db >= 0.f)) {
            float t = da / (da - db);
            SDL_Vertex v = a;
            v.position = {a.position.x + (b.position.x - a.position.x) * t,
                          a.position.y + (b.position.y - a.position.y) * t};
            v.tex_coord = {a.tex_coord.x + (b.tex_coord.x - a.tex_coord.x) * t,
                           a.tex_coord.y + (b.tex_coord.y - a.tex_coord.y) * t};
            out[m++] = v;
        }
    }
    return m;
}

}  // namespace

void SceneRenderer::batchPolygon(const std::array<SDL_Vertex, 4>& quad) {
    const Rect& r = batchBounds_;
    const float x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
    float minX = quad[0].position.x, maxX = minX, minY = quad[0].position.y, maxY = minY;
    for (const SDL_Vertex& v : quad) {
        minX = std::min(minX, v.position.x);
        maxX = std::max(maxX, v.position.x);
        minY = std::min(minY, v.position.y);
        maxY = std::max(maxY, v.position.y);
    }
    if (maxX <= x0 || minX >= x1 || maxY <= y0 || minY >= y1) return;  // nothing of it would be drawn
    const bool inside = minX >= x0 && maxX <= x1 && minY >= y0 && maxY <= y1;
    const int base = static_cast<int>(batchVertices_.size());
    if (inside) {
        batchVertices_.insert(batchVertices_.end(), quad.begin(), quad.end());
        for (int i : {0, 1, 2, 0, 2, 3}) batchIndices_.push_back(base + i);
        return;
    }
    // A quad reaching out of the clip rectangle is cut to it here: the software GL sends a whole batch
    // through its slow clipping pipeline when one vertex lies outside the viewport, which cost a frame
    // with a few sprites at the edge of the screen about a millisecond. Each pass adds at most one vertex.
    std::array<SDL_Vertex, 8> a{}, b{};
    std::copy(quad.begin(), quad.end(), a.begin());
    int n = 4;
    n = clipPolygon(a.data(), n, b.data(), [x0](const SDL_Vertex& v) { return v.position.x - x0; });
    n = clipPolygon(b.data(), n, a.data(), [x1](const SDL_Vertex& v) { return x1 - v.position.x; });
    n = clipPolygon(a.data(), n, b.data(), [y0](const SDL_Vertex& v) { return v.position.y - y0; });
    n = clipPolygon(b.data(), n, a.data(), [y1](const SDL_Vertex& v) { return y1 - v.position.y; });
    if (n < 3) return;
    batchVertices_.insert(batchVertices_.end(), a.begin(), a.begin() + n);
    for (int i = 1; i + 1 < n; ++i) {
        batchIndices_.push_back(base);
        batchIndices_.push_back(base + i);
        batchIndices_.push_back(base + i + 1);
    }
}

DrawCommand SceneRenderer::partCommand(SDL_Texture* texture, int texW, int texH, const Rect& src,
                                       const Rect& dst, Color c) const {
    if (batching_) {
        const float tw = static_cast<float>(std::max(1, texW)), th = static_cast<float>(std::max(1, texH));
        return rectCommand(texture, src.x / tw, src.y / th, (src.x + src.w) / tw, (src.y + src.h) / th, dst,
                           c);
    }
    DrawCommand cmd;
    cmd.op = DrawCommand::Op::copy;
    cmd.texture = texture;
    cmd.src = {static_cast<int>(src.x), static_cast<int>(src.y), static_cast<int>(src.w),
               static_cast<int>(src.h)};
    cmd.dst = {std::floor(dst.x), std::floor(dst.y), dst.w, dst.h};
    cmd.color = c;
    return cmd;
}

void SceneRenderer::emit(const DrawCommand& c, SDL_Point origin) {
    const float ox = static_cast<float>(origin.x), oy = static_cast<float>(origin.y);
    switch (c.op) {
        case DrawCommand::Op::quad:
            useBatchTexture(c.texture);
            batchPolygon(c.quad);  // accelerated renderers draw in place: no origin
            break;
        case DrawCommand::Op::copy: {
            SDL_FRect dst{c.dst.x - ox, c.dst.y - oy, c.dst.w, c.dst.h};
            SDL_Texture* texture = c.texture;
            const SDL_Rect* src = c.src.w > 0 ? &c.src : nullptr;
            const bool upright = c.angle == 0.0 && c.flip == SDL_FLIP_NONE;
            // Upright art drawn at another size goes out from its copy at that size (the renderer keeps
            // whole pixels of the size, cut towards zero).
            if (SDL_Texture* sized = upright ? scaled_.get(c.texture, c.src, static_cast<int>(dst.w),
                                                           static_cast<int>(dst.h), frame_)
                                             : nullptr) {
                texture = sized;
                src = nullptr;
            }
            // Turned art goes out from its copy turned at that angle, upright and unscaled.
            if (!upright && turnedCopies_) {
                if (auto turned = turned_.get(c.texture, c.src, static_cast<int>(dst.w),
                                              static_cast<int>(dst.h), c.angle, c.flip, frame_)) {
                    const SDL_FRect at{dst.x + static_cast<float>(turned->dx),
                                       dst.y + static_cast<float>(turned->dy), static_cast<float>(turned->w),
                                       static_cast<float>(turned->h)};
                    setTint(turned->texture, c.color);
                    SDL_RenderCopyF(renderer_, turned->texture, nullptr, &at);
                    break;
                }
            }
            setTint(texture, c.color);
            if (c.replaces) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
            if (upright) {
                SDL_RenderCopyF(renderer_, texture, src, &dst);  // the fast path of every renderer
            } else {
                SDL_RenderCopyExF(renderer_, texture, src, &dst, c.angle, nullptr,
                                  static_cast<SDL_RendererFlip>(c.flip));
            }
            if (c.replaces) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            break;
        }
        case DrawCommand::Op::fill: {
            flushBatch();
            SDL_SetRenderDrawColor(renderer_, byte(c.color.r), byte(c.color.g), byte(c.color.b),
                                   byte(c.color.a));
            SDL_FRect dst{c.dst.x - ox, c.dst.y - oy, c.dst.w, c.dst.h};
            SDL_RenderFillRectF(renderer_, &dst);
            break;
        }
        case DrawCommand::Op::radial:
            flushBatch();
            drawRadial(renderer_, c.texture, c.src, c.dst, c.color, c.amount, origin, !batching_);
            break;
    }
}

bool SceneRenderer::replacedWhole(const Rect& area) const {
    auto first = std::find_if(commands_.begin(), commands_.end(),
                              [&](const DrawCommand& c) { return overlaps(c.bounds, area); });
    if (first == commands_.end() || first->op != DrawCommand::Op::copy || !first->replaces ||
        first->angle != 0.0 || first->flip != SDL_FLIP_NONE) {
        return false;
    }
    // The pixels the copy lands on (the renderer cuts its size to whole pixels), inside its clip rectangle.
    const SDL_FRect& d = first->dst;
    const Rect lands = intersect({d.x, d.y, std::trunc(d.w), std::trunc(d.h)}, first->clip);
    return lands.x <= area.x && lands.y <= area.y && lands.x + lands.w >= area.x + area.w &&
           lands.y + lands.h >= area.y + area.h;
}

bool SceneRenderer::cutExactly(const DrawCommand& c) {
    switch (c.op) {
        case DrawCommand::Op::quad:  // accelerated renderers: cut by the scissor alike
        case DrawCommand::Op::fill: return true;
        case DrawCommand::Op::radial: return false;
        case DrawCommand::Op::copy: break;
    }
    // As emit draws it.
    const int w = static_cast<int>(c.dst.w), h = static_cast<int>(c.dst.h);
    if (c.angle != 0.0 || c.flip != SDL_FLIP_NONE) {
        return turnedCopies_ && turned_.get(c.texture, c.src, w, h, c.angle, c.flip, frame_).has_value();
    }
    if (scaled_.get(c.texture, c.src, w, h, frame_)) return true;
    int sw = c.src.w, sh = c.src.h;
    if (sw <= 0 && SDL_QueryTexture(c.texture, nullptr, nullptr, &sw, &sh) != 0) return false;
    return sw == w && sh == h;
}

void SceneRenderer::flushBatch() {
    if (!batchVertices_.empty()) {
        ++stats_.batches;
        SDL_RenderGeometry(renderer_, batchTexture_, batchVertices_.data(),
                           static_cast<int>(batchVertices_.size()), batchIndices_.data(),
                           static_cast<int>(batchIndices_.size()));
    }
    batchVertices_.clear();
    batchIndices_.clear();
    batchTexture_ = nullptr;
}

void SceneRenderer::listUi(const Rect& viewport) {
    forEachUiGraphic([&](const UiVisit& v) {
        Rect clip = intersect(v.clip, viewport);
        if (clip.w <= 0.f || clip.h <= 0.f || !overlaps(v.screen, clip)) return;
        clip = fromSdl(toSdl(clip));
        Color color = v.graphic->drawColor();
        if (color.a <= 0.f) return;
        // The interface is drawn in the order of its trees: an element keeps its place among the others
        // as long as the one drawn before it stays the same.
        const uint64_t before = lastUiKey_;
        auto put = [&](DrawCommand cmd, uint64_t part, uint64_t content) {
            cmd.clip = clip;
            const uint64_t key = Hasher().add(v.graphic).add(part).value();
            list(cmd, key, Hasher().add(before).add(content).value());
            lastUiKey_ = key;
        };
        SDL_FRect r{v.screen.x, v.screen.y, v.screen.w, v.screen.h};
        // An element scaled by its own scale (a popup growing into view and bouncing, a pressed button) is
        // drawn from the pixels of a steady size, scaled: otherwise every frame of the animation would make
        // its art and texts at one more size, several megabytes for a popup. Below full size that is the full
        // size; above it, up to a quarter larger is stretched (a bounce), beyond that quarter steps are made.
        const float own = std::max(v.ownScale, 0.01f);
        const float steady = own <= 1.25f ? 1.f : std::ceil(own * 4.f - 1e-3f) / 4.f;
        const float fromSteady = own / steady;
        if (auto* img = componentCast<UiImage>(v.graphic)) {
            ++stats_.uiElements;
            // A large picture stretched over its rectangle is made at the whole pixels it is drawn at when
            // steady (while it grows into view, that picture is scaled).
            const bool stretch = !img->preserveAspect;
            const Tex* tex = img->sprite().empty() ? nullptr
                                                   : art(img->sprite(), std::max(r.w, r.h) / fromSteady,
                                                         stretch ? static_cast<int>(r.w / fromSteady) : 0,
                                                         stretch ? static_cast<int>(r.h / fromSteady) : 0);
            if (tex && img->preserveAspect) {
                float a = static_cast<float>(tex->width) / static_cast<float>(tex->height);
                float w = std::min(r.w, r.h * a), h = w / a;
                r = {r.x + (r.w - w) * 0.5f, r.y + (r.h - h) * 0.5f, w, h};
            }
            float amount = img->fillMethod() == FillMethod::none ? 1.f : img->fillAmount();
            if (amount <= 0.f) return;
            SDL_FRect dst = r;
            SDL_Rect src = tex ? SDL_Rect{tex->x, tex->y, tex->width, tex->height} : SDL_Rect{0, 0, 0, 0};
            if (img->fillMethod() == FillMethod::horizontal) {
                dst.w = r.w * amount;
                src.w = std::max(1, static_cast<int>(std::lround(src.w * amount)));
            } else if (img->fillMethod() == FillMethod::vertical) {
                dst.h = r.h * amount;
                dst.y = r.y + r.h - dst.h;
                int h = std::max(1, static_cast<int>(std::lround(src.h * amount)));
                src.y += src.h - h;
                src.h = h;
            }
            const uint64_t artName = Hasher().add(img->sprite()).value();
            if (img->fillMethod() == FillMethod::radial && amount < 1.f) {
                const Tex* t = tex ? tex : art(kRectArt, 8.f);
                if (t) {
                    DrawCommand cmd;
                    cmd.op = DrawCommand::Op::radial;
                    cmd.texture = t->texture;
                    cmd.src = SDL_Rect{t->x, t->y, t->width, t->height};
                    cmd.dst = r;
                    cmd.color = color;
                    cmd.amount = amount;
                    put(cmd, 0, artName);
                }
                return;
            }
            const Rect d{dst.x, dst.y, dst.w, dst.h};
            if (tex) {
                DrawCommand cmd = partCommand(tex->texture, tex->texW, tex->texH,
                                              {static_cast<float>(src.x), static_cast<float>(src.y),
                                               static_cast<float>(src.w), static_cast<float>(src.h)},
                                              d, color);
                // Opaque art at full alpha replaces what is under it, tinted or not (the software renderer
                // copies it without blending: the same pixels, the map's tinted scenery at less cost).
                cmd.replaces = cmd.op == DrawCommand::Op::copy && tex->opaque && color.a >= 1.f;
                put(cmd, 0, artName);
            } else {
                put(fillCommand(d, color), 0, 0);
            }
        } else if (auto* txt = componentCast<UiText>(v.graphic)) {
            ++stats_.uiElements;
            const float pxPerRef = v.scale / fromSteady;
            int px = static_cast<int>(std::lround(txt->fontSize() * pxPerRef));
            int outline = txt->outlineWidth() > 0.f
                              ? std::max(1, static_cast<int>(std::lround(txt->outlineWidth() * pxPerRef)))
                              : 0;
            int wrap = txt->wrap ? std::max(1, static_cast<int>(r.w / fromSteady)) : 0;
            // The box a fitting text keeps inside (its outline may reach past the rectangle, as it always did).
            const int boxW = txt->shrinkToFit ? std::max(1, static_cast<int>(r.w / fromSteady)) : 0;
            const int boxH = txt->shrinkToFit ? std::max(1, static_cast<int>(r.h / fromSteady)) : 0;
            const TextPixels* tp = text_.get(*txt, px, outline, wrap, frame_, boxW, boxH);
            if (!tp) return;
            float w = static_cast<float>(tp->width) * fromSteady,
                  h = static_cast<float>(tp->height) * fromSteady;
            // The text's share of the free space left of it and above it.
            const float ax =
                txt->align() == TextAlign::left ? 0.f : (txt->align() == TextAlign::center ? 0.5f : 1.f);
            const float ay = txt->verticalAlign() == TextVAlign::top
                                 ? 0.f
                                 : (txt->verticalAlign() == TextVAlign::middle ? 0.5f : 1.f);
            const float x = std::round(r.x + (r.w - w) * ax), y = std::round(r.y + (r.h - h) * ay);
            // What shapes the letters' pixels beside their place (a slot freed and taken again by a
            // new text may be the same).
            const uint64_t letters = Hasher()
                                         .add(txt->text())
                                         .add(static_cast<uint64_t>(px))
                                         .add(static_cast<uint64_t>(outline))
                                         .add(static_cast<uint64_t>(wrap))
                                         .add(static_cast<uint64_t>(txt->bold()))
                                         .add(static_cast<uint64_t>(txt->align()))
                                         .value();
            auto drawSlot = [&](const AtlasSlot& slot, float at_x, float at_y, Color c, uint64_t part) {
                int tw = TextAtlas::kPageWidth, th = TextAtlas::kPageHeight;
                if (slot.page < 0) SDL_QueryTexture(slot.texture, nullptr, nullptr, &tw, &th);
                const float sw = static_cast<float>(slot.w), sh = static_cast<float>(slot.h);
                put(partCommand(slot.texture, tw, th,
                                {static_cast<float>(slot.x), static_cast<float>(slot.y), sw, sh},
                                {at_x, at_y, sw * fromSteady, sh * fromSteady}, c),
                    part, letters);
            };
            if (tp->outline.texture) {
                Color oc = txt->outlineColor();
                oc.a *= color.a;
                const float o = static_cast<float>(tp->outlinePx) * fromSteady;
                drawSlot(tp->outline, x - o, y - o, oc, 1);
            }
            drawSlot(tp->fill, x, y, color, 2);
        }
    }, &viewport);
    listFocusRing(viewport);
}

DrawCommand SceneRenderer::fillCommand(const Rect& r, Color c) {
    if (TextAtlas::White white = batching_ ? text_.atlas().white() : TextAtlas::White{}; white.texture) {
        // A plain rectangle samples the white block of a text page: it joins the batch of the texts and
        // images around it.
        return rectCommand(white.texture, white.u, white.v, white.u, white.v, r, c);
    }
    DrawCommand cmd;
    cmd.op = DrawCommand::Op::fill;
    // Whole pixels, as for copies: the software renderer cuts a fill's corner towards zero.
    cmd.dst = {std::floor(r.x), std::floor(r.y), r.w, r.h};
    cmd.color = c;
    return cmd;
}

void SceneRenderer::listFocusRing(const Rect& viewport) {
    UiSelectable* w = UiFocus::focused();
    if (!w || !w->isActiveAndEnabled()) return;
    auto* rt = w->object().getComponent<RectTransform>();
    if (!rt) return;
    const Rect clip = fromSdl(toSdl(viewport));
    uint64_t part = 0;
    // A bright band round the widget with a dark line on either side, so it shows on light and dark art.
    const float px = std::max(2.f, UiFocus::kRingWidth * viewport.h / kReferenceResolution.y);
    const float edge = std::max(1.f, std::round(px / 3.f));
    auto fillRect = [&](const Rect& r, Color c) {
        DrawCommand cmd = fillCommand(r, c);
        cmd.clip = clip;
        const uint64_t key = Hasher().add(static_cast<uint64_t>(0xf0c5)).add(++part).value();
        list(cmd, key, Hasher().add(lastUiKey_).value());
        lastUiKey_ = key;
    };
    auto frame = [&](const Rect& r, float t, Color c) {
        fillRect({r.x, r.y, r.w, t}, c);
        fillRect({r.x, r.y + r.h - t, r.w, t}, c);
        fillRect({r.x, r.y + t, t, r.h - 2.f * t}, c);
        fillRect({r.x + r.w - t, r.y + t, t, r.h - 2.f * t}, c);
    };
    const Rect inner = rt->screenRect();
    auto grow = [](const Rect& r, float by) { return Rect{r.x - by, r.y - by, r.w + 2.f * by, r.h + 2.f * by}; };
    const Color dark = Color::rgb(30, 20, 60, 230);
    frame(grow(inner, px + 2.f * edge), edge, dark);
    frame(grow(inner, px + edge), px, UiFocus::kRingColor);
    frame(grow(inner, edge), edge, dark);
}

void SceneRenderer::evict() {
    for (auto& [name, sizes] : textures_) {
        dropUnused(sizes, frame_, kKeepTextureFrames, [this](auto& t) { releaseTex(t); });
    }
    text_.evict(frame_, kKeepTextureFrames);
}

}  // namespace wb::detail
