#include "engine/presentation/scene_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/particles.h"
#include "engine/presentation/art_library.h"
#include "engine/presentation/registry.h"
#include "engine/presentation/ui_tree.h"
#include "engine/sprite.h"
#include "engine/ui.h"

namespace wb::detail {

namespace {

uint8_t byte(float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.f)); }

void setTint(SDL_Texture* t, Color c) {
    SDL_SetTextureColorMod(t, byte(c.r), byte(c.g), byte(c.b));
    SDL_SetTextureAlphaMod(t, byte(c.a));
}

SDL_Rect toSdl(const Rect& r) {
    int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
    int x1 = static_cast<int>(std::ceil(r.x + r.w)), y1 = static_cast<int>(std::ceil(r.y + r.h));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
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
constexpr int kStripRows = 256;               // rows per strip when large art is uploaded in strips

}  // namespace

SceneRenderer::SceneRenderer(SDL_Renderer* renderer) : renderer_(renderer), text_(renderer) {}

SceneRenderer::~SceneRenderer() {
    for (auto& [name, sizes] : textures_) {
        for (auto& [b, t] : sizes) {
            if (t.texture) SDL_DestroyTexture(t.texture);
        }
    }
}

const SceneRenderer::Tex* SceneRenderer::art(const std::string& name, float pixels) {
    int bucket = sizeBucket(pixels);
    auto& sizes = textures_[name];
    if (auto it = sizes.find(bucket); it != sizes.end()) {
        it->second.lastUsed = frame_;
        return it->second.texture ? &it->second : nullptr;
    }
    ArtLibrary& lib = ArtLibrary::instance();
    float a = lib.aspect(name);
    int w = a >= 1.f ? bucket : std::max(1, static_cast<int>(std::lround(bucket * a)));
    int h = a >= 1.f ? std::max(1, static_cast<int>(std::lround(bucket / a))) : bucket;
    Tex t;
    t.width = w;
    t.height = h;
    t.lastUsed = frame_;
    if (static_cast<long>(w) * h > kStripRows * kStripRows) {
        // Large art (backgrounds, walls) is drawn and uploaded a strip at a time, so that the picture never
        // exists twice in memory (once rasterised, once in the texture).
        t.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
        for (int y = 0; t.texture && y < h; y += kStripRows) {
            int rows = std::min(kStripRows, h - y);
            SDL_Surface* s = lib.rasterizeRows(name, w, h, y, rows);
            SDL_Rect strip{0, y, w, rows};
            if (!s || SDL_UpdateTexture(t.texture, &strip, s->pixels, s->pitch) != 0) {
                SDL_DestroyTexture(t.texture);
                t.texture = nullptr;
            }
            if (s) SDL_FreeSurface(s);
        }
        ++stats_.texturesMade;
    } else if (SDL_Surface* s = lib.rasterize(name, w, h)) {
        t.texture = SDL_CreateTextureFromSurface(renderer_, s);
        SDL_FreeSurface(s);
        ++stats_.texturesMade;
    }
    if (t.texture) {
        SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeLinear);
    }
    auto& stored = sizes[bucket] = t;
    return stored.texture ? &stored : nullptr;
}

void SceneRenderer::render(const Rect& viewport, Vec2 screenSize, Color letterbox, Color noCameraColor) {
    ++frame_;
    stats_ = {0, 0, 0, stats_.texturesMade};
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, byte(letterbox.r), byte(letterbox.g), byte(letterbox.b), 255);
    SDL_RenderClear(renderer_);
    (void)screenSize;
    Camera* cam = Camera::main();
    Color bg = cam ? cam->backgroundColor : noCameraColor;
    SDL_SetRenderDrawColor(renderer_, byte(bg.r), byte(bg.g), byte(bg.b), 255);
    SDL_Rect vp = toSdl(viewport);
    SDL_RenderFillRect(renderer_, &vp);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderSetClipRect(renderer_, &vp);
    if (cam) drawWorld(viewport);
    drawUi(viewport);
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (frame_ % 120 == 0) evict();
}

void SceneRenderer::drawWorld(const Rect& viewport) {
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
        items.push_back({wb::sortingLayerIndex(p->sortingLayer), p->orderInLayer, p->creationSerial(), nullptr, p});
    }
    std::sort(items.begin(), items.end(), [](const WorldItem& a, const WorldItem& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
        return a.serial < b.serial;
    });
    const float ppu = viewport.h / (2.f * std::max(cam->orthographicSize, 1e-4f));
    for (const WorldItem& it : items) {
        if (SpriteRenderer* s = it.sprite) {
            const Transform& tr = s->transform();
            Vec2 scale = tr.lossyScale();
            float w = s->size().x * std::fabs(scale.x) * ppu, h = s->size().y * std::fabs(scale.y) * ppu;
            if (w < 0.05f || h < 0.05f) continue;
            Vec2 c = cam->worldToScreen(tr.position(), viewport);
            float ext = std::max(w, h) * 0.75f;
            if (!overlaps({c.x - ext, c.y - ext, 2 * ext, 2 * ext}, viewport)) continue;
            const Tex* tex = art(s->sprite().empty() ? std::string("@rect") : s->sprite(), std::max(w, h));
            if (!tex) continue;
            setTint(tex->texture, s->color());
            SDL_FRect dst{c.x - w * 0.5f, c.y - h * 0.5f, w, h};
            int flip = SDL_FLIP_NONE;
            if (s->flipX() != (scale.x < 0.f)) flip |= SDL_FLIP_HORIZONTAL;
            if (s->flipY() != (scale.y < 0.f)) flip |= SDL_FLIP_VERTICAL;
            double angle = -tr.rotation();  // world turns counter-clockwise, SDL clockwise on screen
            if (angle == 0.0 && flip == SDL_FLIP_NONE) {
                SDL_RenderCopyF(renderer_, tex->texture, nullptr, &dst);  // the fast path of every renderer
            } else {
                SDL_RenderCopyExF(renderer_, tex->texture, nullptr, &dst, angle, nullptr,
                                  static_cast<SDL_RendererFlip>(flip));
            }
            ++stats_.sprites;
        } else if (ParticleSystem* p = it.particles) {
            for (const auto& part : p->particles()) {
                float size = p->sizeAt(part) * ppu;
                if (size < 0.5f) continue;
                const Tex* tex = art(p->sprite, size);
                if (!tex) continue;
                Vec2 c = cam->worldToScreen(part.position, viewport);
                setTint(tex->texture, p->colorAt(part));
                SDL_FRect dst{c.x - size * 0.5f, c.y - size * 0.5f, size, size};
                SDL_RenderCopyF(renderer_, tex->texture, nullptr, &dst);
                ++stats_.particles;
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

void drawRadial(SDL_Renderer* renderer, SDL_Texture* tex, const SDL_FRect& r, Color c, float amount) {
    float end = amount * 2.f * kPi;
    std::vector<float> angles{0.f};
    // The corners' angles, so that the fan follows the rectangle's outline exactly.
    float hw = r.w * 0.5f, hh = r.h * 0.5f;
    for (float a : {std::atan2(hw, hh), kPi - std::atan2(hw, hh), kPi + std::atan2(hw, hh), 2 * kPi - std::atan2(hw, hh)}) {
        if (a < end) angles.push_back(a);
    }
    angles.push_back(end);
    SDL_Color col{byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
    auto vertex = [&](SDL_FPoint p) {
        return SDL_Vertex{p, col, {(p.x - r.x) / r.w, (p.y - r.y) / r.h}};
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

void SceneRenderer::drawUi(const Rect& viewport) {
    SDL_Rect current{-1, -1, -1, -1};
    forEachUiGraphic([&](const UiVisit& v) {
        Rect clip = intersect(v.clip, viewport);
        if (clip.w <= 0.f || clip.h <= 0.f || !overlaps(v.screen, clip)) return;
        SDL_Rect sc = toSdl(clip);
        if (sc.x != current.x || sc.y != current.y || sc.w != current.w || sc.h != current.h) {
            SDL_RenderSetClipRect(renderer_, &sc);
            current = sc;
        }
        Color color = v.graphic->drawColor();
        if (color.a <= 0.f) return;
        SDL_FRect r{v.screen.x, v.screen.y, v.screen.w, v.screen.h};
        if (auto* img = dynamic_cast<UiImage*>(v.graphic)) {
            ++stats_.uiElements;
            const Tex* tex = img->sprite().empty() ? nullptr : art(img->sprite(), std::max(r.w, r.h));
            if (tex && img->preserveAspect) {
                float a = static_cast<float>(tex->width) / static_cast<float>(tex->height);
                float w = std::min(r.w, r.h * a), h = w / a;
                r = {r.x + (r.w - w) * 0.5f, r.y + (r.h - h) * 0.5f, w, h};
            }
            float amount = img->fillMethod() == FillMethod::none ? 1.f : img->fillAmount();
            if (amount <= 0.f) return;
            SDL_FRect dst = r;
            SDL_Rect src{0, 0, tex ? tex->width : 0, tex ? tex->height : 0};
            if (img->fillMethod() == FillMethod::horizontal) {
                dst.w = r.w * amount;
                src.w = std::max(1, static_cast<int>(std::lround(src.w * amount)));
            } else if (img->fillMethod() == FillMethod::vertical) {
                dst.h = r.h * amount;
                dst.y = r.y + r.h - dst.h;
                int h = std::max(1, static_cast<int>(std::lround(src.h * amount)));
                src.y = src.h - h;
                src.h = h;
            }
            if (img->fillMethod() == FillMethod::radial && amount < 1.f) {
                const Tex* t = tex ? tex : art("@rect", 8.f);
                if (t) drawRadial(renderer_, t->texture, r, color, amount);
                return;
            }
            if (tex) {
                setTint(tex->texture, color);
                SDL_RenderCopyF(renderer_, tex->texture, &src, &dst);
            } else {
                SDL_SetRenderDrawColor(renderer_, byte(color.r), byte(color.g), byte(color.b), byte(color.a));
                SDL_RenderFillRectF(renderer_, &dst);
            }
        } else if (auto* txt = dynamic_cast<UiText*>(v.graphic)) {
            ++stats_.uiElements;
            int px = static_cast<int>(std::lround(txt->fontSize() * v.scale));
            int outline = txt->outlineWidth() > 0.f ? std::max(1, static_cast<int>(std::lround(txt->outlineWidth() * v.scale))) : 0;
            int wrap = txt->wrap ? std::max(1, static_cast<int>(r.w)) : 0;
            const TextPixels* tp = text_.get(*txt, px, outline, wrap, frame_);
            if (!tp) return;
            float w = static_cast<float>(tp->width), h = static_cast<float>(tp->height);
            float x = r.x, y = r.y;
            switch (txt->align()) {
                case TextAlign::left: break;
                case TextAlign::center: x = r.x + (r.w - w) * 0.5f; break;
                case TextAlign::right: x = r.x + r.w - w; break;
            }
            switch (txt->verticalAlign()) {
                case TextVAlign::top: break;
                case TextVAlign::middle: y = r.y + (r.h - h) * 0.5f; break;
                case TextVAlign::bottom: y = r.y + r.h - h; break;
            }
            x = std::round(x);
            y = std::round(y);
            if (tp->outline) {
                Color oc = txt->outlineColor();
                oc.a *= color.a;
                int ow = 0, oh = 0;
                SDL_QueryTexture(tp->outline, nullptr, nullptr, &ow, &oh);
                setTint(tp->outline, oc);
                SDL_FRect od{x - tp->outlinePx, y - tp->outlinePx, static_cast<float>(ow), static_cast<float>(oh)};
                SDL_RenderCopyF(renderer_, tp->outline, nullptr, &od);
            }
            setTint(tp->fill, color);
            SDL_FRect dst{x, y, w, h};
            SDL_RenderCopyF(renderer_, tp->fill, nullptr, &dst);
        }
    });
}

void SceneRenderer::evict() {
    for (auto& [name, sizes] : textures_) {
        for (auto it = sizes.begin(); it != sizes.end();) {
            if (it->second.lastUsed + kKeepTextureFrames < frame_) {
                if (it->second.texture) SDL_DestroyTexture(it->second.texture);
                it = sizes.erase(it);
            } else {
                ++it;
            }
        }
    }
    text_.evict(frame_, kKeepTextureFrames);
}

}  // namespace wb::detail
