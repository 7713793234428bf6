#include "engine/presentation/text_cache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include "engine/log.h"
#include "engine/ui.h"

namespace wb::detail {

namespace {
constexpr const char* kRegularFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

SDL_Texture* upload(SDL_Renderer* r, SDL_Surface* s) {
    if (!s) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    SDL_FreeSurface(s);
    if (t) {
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    return t;
}
}  // namespace

TextCache::TextCache(SDL_Renderer* renderer) : renderer_(renderer) {
    if (!TTF_WasInit() && TTF_Init() != 0) logError(str("SDL_ttf could not start: ", TTF_GetError()));
}

TextCache::~TextCache() {
    for (auto& [k, e] : entries_) release(e);
    for (auto& [k, f] : fonts_) {
        if (f) TTF_CloseFont(f);
    }
}

void TextCache::release(Entry& e) {
    if (e.pixels.fill) SDL_DestroyTexture(e.pixels.fill);
    if (e.pixels.outline) SDL_DestroyTexture(e.pixels.outline);
    e.pixels = {};
}

TTF_Font* TextCache::font(bool bold, int px, int outline) {
    auto key = std::make_tuple(bold, px, outline);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(bold ? kBoldFont : kRegularFont, px);
    if (!f) {
        if (!fontMissingReported_) {
            logError(str("font ", bold ? kBoldFont : kRegularFont, " could not be opened (", TTF_GetError(),
                         "); texts are not drawn (install fonts-dejavu-core)"));
            fontMissingReported_ = true;
        }
    } else {
        TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
        if (outline > 0) TTF_SetFontOutline(f, outline);
    }
    fonts_[key] = f;
    return f;
}

const TextPixels* TextCache::get(const UiText& text, int px, int outlinePx, int wrapPx, uint64_t frame) {
    if (text.text().empty() || px <= 0) return nullptr;
    Entry& e = entries_[&text];
    e.lastUsed = frame;
    int align = static_cast<int>(text.align());
    if (e.pixels.fill && e.text == text.text() && e.px == px && e.outlinePx == outlinePx && e.wrapPx == wrapPx &&
        e.bold == text.bold() && e.align == align) {
        return &e.pixels;
    }
    release(e);
    e.text = text.text();
    e.px = px;
    e.outlinePx = outlinePx;
    e.wrapPx = wrapPx;
    e.bold = text.bold();
    e.align = align;
    ++rebuilds_;
    TTF_Font* f = font(e.bold, px, 0);
    if (!f) return nullptr;
    int ttfAlign = align == 0 ? TTF_WRAPPED_ALIGN_LEFT : (align == 1 ? TTF_WRAPPED_ALIGN_CENTER : TTF_WRAPPED_ALIGN_RIGHT);
    const SDL_Color white{255, 255, 255, 255};
    TTF_SetFontWrappedAlign(f, ttfAlign);
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, e.text.c_str(), white, static_cast<Uint32>(std::max(0, wrapPx)));
    if (!s) return nullptr;
    e.pixels.width = s->w;
    e.pixels.height = s->h;
    e.pixels.fill = upload(renderer_, s);
    if (outlinePx > 0) {
        if (TTF_Font* of = font(e.bold, px, outlinePx)) {
            TTF_SetFontWrappedAlign(of, ttfAlign);
            e.pixels.outline = upload(
                renderer_, TTF_RenderUTF8_Blended_Wrapped(of, e.text.c_str(), white,
                                                          static_cast<Uint32>(wrapPx > 0 ? wrapPx + 2 * outlinePx : 0)));  // 0: no wrapping
            e.pixels.outlinePx = outlinePx;
        }
    }
    return e.pixels.fill ? &e.pixels : nullptr;
}

void TextCache::evict(uint64_t frame, uint64_t keepFrames) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.lastUsed + keepFrames < frame) {
            release(it->second);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace wb::detail
