/*
 * Turns a text component's string into white pixels in the atlas and keeps them, keyed by the
 * component's address, until an input that shapes them changes. A request enters through get():
 * when the stored inputs all match, the entry comes back at once; otherwise its slots are given
 * up, fonts are found or opened, and SDL_ttf renders a fill and perhaps an outline for upload. Two
 * clocks run side by side: the caller's frame number ages entries for evict(), while a private
 * counter orders fonts by use.
 */
#include "engine/presentation/text_cache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "engine/log.h"
#include "engine/presentation/unused.h"
#include "engine/ui.h"

namespace wb::detail {

namespace {
constexpr const char* kRegularFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Takes ownership of `s` and frees it even when the atlas finds no place, so the caller must read
// its size beforehand. A failed render arrives here as null and gives an empty slot.
AtlasSlot upload(TextAtlas& atlas, SDL_Surface* s) {
    if (!s) return {};
    AtlasSlot slot = atlas.place(s);
    SDL_FreeSurface(s);
    return slot;
}

// `text` wrapped at `wrapPx`, or on one line as wide as its letters (`wrapPx` 0); the caller aligns a
// single line in its box.
SDL_Surface* renderText(TTF_Font* f, const std::string& text, int wrapPx) {
    const SDL_Color white{255, 255, 255, 255};
    if (wrapPx > 0) return TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), white, static_cast<Uint32>(wrapPx));
    return TTF_RenderUTF8_Blended(f, text.c_str(), white);
}
}  // namespace

TextCache::TextCache(SDL_Renderer* renderer) : atlas_(renderer) {
    if (!TTF_WasInit() && TTF_Init() != 0) logError(str("SDL_ttf could not start: ", TTF_GetError()));
}

// Slots and fonts are plain handles that nothing else gives back. The atlas is a member, so it is
// still alive while this body runs.
TextCache::~TextCache() {
    for (auto& [k, e] : entries_) release(e);
    for (auto& [k, f] : fonts_) {
        if (f.font) TTF_CloseFont(f.font);
    }
}

void TextCache::release(Entry& e) {
    atlas_.release(e.pixels.fill);
    atlas_.release(e.pixels.outline);
    e.pixels = {};
}

void TextCache::closeOldFonts() {
    // Runs before fonts are opened, so the map can pass the limit for a while: 6 kept, plus a new
    // fill font and a new outline font, makes 8 until the next rebuild trims it.
    while (fonts_.size() > kMaxFonts) {
        auto oldest = std::min_element(fonts_.begin(), fonts_.end(),
                                       [](const auto& a, const auto& b) { return a.second.lastUsed < b.second.lastUsed; });
        if (oldest->second.font) TTF_CloseFont(oldest->second.font);
        fonts_.erase(oldest);
    }
}

TTF_Font* TextCache::font(bool bold, int px, int outline) {
    auto key = std::make_tuple(bold, px, outline);
    if (auto it = fonts_.find(key); it != fonts_.end()) {
        it->second.lastUsed = ++fontClock_;
        // May be null: a failed open is remembered too, so the file is not tried again for every
        // text while that key stays in the map.
        return it->second.font;
    }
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
    fonts_[key] = {f, ++fontClock_};
    return f;
}

const TextPixels* TextCache::get(const UiText& text, int px, int outlinePx, int wrapPx, uint64_t frame) {
    if (text.text().empty() || px <= 0) return nullptr;
    // Creates the entry on first use. Map nodes do not move, so the returned pointer outlasts the
    // adding of other texts, but not this entry's eviction, and its contents change on a rebuild.
    Entry& e = entries_[&text];
    e.lastUsed = frame;
    int align = static_cast<int>(text.align());
    // The texture test makes a text whose last attempt failed try again, even with unchanged
    // inputs.
    if (e.pixels.fill.texture && e.text == text.text() && e.px == px && e.outlinePx == outlinePx && e.wrapPx == wrapPx &&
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
    closeOldFonts();  // before opening: the two fonts used below stay open until this text is made
    TTF_Font* f = font(e.bold, px, 0);
    if (!f) return nullptr;
    int ttfAlign = align == 0 ? TTF_WRAPPED_ALIGN_LEFT : (align == 1 ? TTF_WRAPPED_ALIGN_CENTER : TTF_WRAPPED_ALIGN_RIGHT);
    // Alignment is state of the font object, which texts of the same size and weight share, so it
    // is set again before each render.
    TTF_SetFontWrappedAlign(f, ttfAlign);
    // Whether the fill wraps decides for the outline too, so that both have the same lines.
    int w = 0, h = 0;
    // A line break forces wrapping without measuring. Otherwise the measured width decides: at
    // `wrapPx` 200, a text 150 wide stays on one line and one 230 wide wraps.
    bool wraps = wrapPx > 0 && (e.text.find('\n') != std::string::npos ||
                                (TTF_SizeUTF8(f, e.text.c_str(), &w, &h) == 0 && w > wrapPx));
    SDL_Surface* s = renderText(f, e.text, wraps ? wrapPx : 0);
    if (!s) return nullptr;
    // Read before upload(), which frees the surface.
    e.pixels.width = s->w;
    e.pixels.height = s->h;
    e.pixels.fill = upload(atlas_, s);
    if (outlinePx > 0) {
        if (TTF_Font* of = font(e.bold, px, outlinePx)) {
            TTF_SetFontWrappedAlign(of, ttfAlign);
            // The outlined letters reach `outlinePx` further on both sides, so the wrap width
            // grows to match: 300 with an outline of 2 becomes 304.
            e.pixels.outline = upload(atlas_, renderText(of, e.text, wraps ? wrapPx + 2 * outlinePx : 0));
            e.pixels.outlinePx = outlinePx;
        }
    }
    return e.pixels.fill.texture ? &e.pixels : nullptr;
}

void TextCache::evict(uint64_t frame, uint64_t keepFrames) {
    // Dropping an Entry does not free its place in the atlas; the callback does that.
    dropUnused(entries_, frame, keepFrames, [this](auto& e) { release(e); });
}

}  // namespace wb::detail
