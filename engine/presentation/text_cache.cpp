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
// For letters DejaVu lacks (Japanese, Chinese, Korean): the first of these that is installed, regular and
// bold (an empty bold: the regular face drawn bold). fonts-ipafont-gothic is the one the game depends on.
struct FallbackFace {
    const char* regular;
    const char* bold;
};
constexpr FallbackFace kFallbackFonts[] = {
    {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", ""},
    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"},
    {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", ""},
};
// A text that does not fit its box is drawn smaller, in steps of this share, down to kMinShrink of its size.
constexpr float kShrinkStep = 0.92f;
constexpr float kMinShrink = 0.45f;

const FallbackFace* fallbackFace() {
    static const FallbackFace* found = [] () -> const FallbackFace* {
        for (const FallbackFace& f : kFallbackFonts) {
            if (SDL_RWops* rw = SDL_RWFromFile(f.regular, "rb")) {
                SDL_RWclose(rw);
                return &f;
            }
        }
        return nullptr;
    }();
    return found;
}

// The next code point of UTF-8 `s` at `i` (advanced past it); a broken byte reads as U+FFFD.
Uint32 nextCodePoint(const std::string& s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i++]);
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (b >= 0x80 && more == 0) return 0xFFFD;
    Uint32 cp = more == 3 ? (b & 0x07u) : more == 2 ? (b & 0x0Fu) : more == 1 ? (b & 0x1Fu) : b;
    for (; more > 0; --more) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3Fu);
    }
    return cp;
}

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
    while (fonts_.size() > kMaxFonts) {
        auto oldest = std::min_element(fonts_.begin(), fonts_.end(),
                                       [](const auto& a, const auto& b) { return a.second.lastUsed < b.second.lastUsed; });
        if (oldest->second.font) TTF_CloseFont(oldest->second.font);
        fonts_.erase(oldest);
    }
}

TTF_Font* TextCache::font(bool bold, int px, int outline, bool fallback) {
    auto key = std::make_tuple(bold, px, outline, fallback);
    if (auto it = fonts_.find(key); it != fonts_.end()) {
        it->second.lastUsed = ++fontClock_;
        return it->second.font;
    }
    const FallbackFace* face = fallback ? fallbackFace() : nullptr;
    if (fallback && !face) return font(bold, px, outline, false);
    const bool ownBold = face && *face->bold;
    const char* path = face ? (bold && ownBold ? face->bold : face->regular) : (bold ? kBoldFont : kRegularFont);
    TTF_Font* f = TTF_OpenFont(path, px);
    if (!f) {
        if (!fontMissingReported_) {
            logError(str("font ", path, " could not be opened (", TTF_GetError(),
                         "); texts are not drawn (install fonts-dejavu-core and fonts-ipafont-gothic)"));
            fontMissingReported_ = true;
        }
    } else {
        TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
        if (face && bold && !ownBold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
        if (outline > 0) TTF_SetFontOutline(f, outline);
    }
    fonts_[key] = {f, ++fontClock_};
    return f;
}

bool TextCache::needsFallback(const std::string& text, bool bold, int px) {
    TTF_Font* f = font(bold, px, 0, false);
    if (!f || !fallbackFace()) return false;
    for (std::size_t i = 0; i < text.size();) {
        const Uint32 cp = nextCodePoint(text, i);
        if (cp >= 0x20 && cp != 0xFFFD && !TTF_GlyphIsProvided32(f, cp)) return true;
    }
    return false;
}

const TextPixels* TextCache::get(const UiText& text, int px, int outlinePx, int wrapPx, uint64_t frame, int boxW, int boxH) {
    if (text.text().empty() || px <= 0) return nullptr;
    Entry& e = entries_[&text];
    e.lastUsed = frame;
    int align = static_cast<int>(text.align());
    if (e.pixels.fill.texture && e.text == text.text() && e.px == px && e.outlinePx == outlinePx && e.wrapPx == wrapPx &&
        e.bold == text.bold() && e.align == align && e.boxW == boxW && e.boxH == boxH) {
        return &e.pixels;
    }
    release(e);
    e.text = text.text();
    e.px = px;
    e.outlinePx = outlinePx;
    e.wrapPx = wrapPx;
    e.bold = text.bold();
    e.align = align;
    e.boxW = boxW;
    e.boxH = boxH;
    ++rebuilds_;
    closeOldFonts();  // before opening: the fonts used below stay open until this text is made
    const bool fallback = needsFallback(e.text, e.bold, px);
    int ttfAlign = align == 0 ? TTF_WRAPPED_ALIGN_LEFT : (align == 1 ? TTF_WRAPPED_ALIGN_CENTER : TTF_WRAPPED_ALIGN_RIGHT);
    // A text wider than its box on one line wraps; a text that still leaves its box (a word longer than
    // the box is wide, more lines than it is high) is drawn smaller until it fits.
    SDL_Surface* s = nullptr;
    bool wraps = false;
    int usedPx = px, usedOutline = outlinePx;
    const int minPx = std::max(1, static_cast<int>(static_cast<float>(px) * kMinShrink));
    for (;;) {
        TTF_Font* f = font(e.bold, usedPx, 0, fallback);
        if (!f) return nullptr;
        TTF_SetFontWrappedAlign(f, ttfAlign);
        // Whether the fill wraps decides for the outline too, so that both have the same lines.
        int w = 0, h = 0;
        wraps = wrapPx > 0 && (e.text.find('\n') != std::string::npos ||
                               (TTF_SizeUTF8(f, e.text.c_str(), &w, &h) == 0 && w > wrapPx));
        s = renderText(f, e.text, wraps ? wrapPx : 0);
        if (!s) return nullptr;
        const bool fits = (boxW <= 0 || s->w <= boxW) && (boxH <= 0 || s->h <= boxH);
        const int smaller = static_cast<int>(static_cast<float>(usedPx) * kShrinkStep);
        if (fits || smaller < minPx || smaller == usedPx) break;
        SDL_FreeSurface(s);
        s = nullptr;
        usedOutline = outlinePx > 0 ? std::max(1, outlinePx * smaller / px) : 0;
        usedPx = smaller;
        closeOldFonts();
    }
    e.pixels.width = s->w;
    e.pixels.height = s->h;
    e.pixels.fits = (boxW <= 0 || s->w <= boxW) && (boxH <= 0 || s->h <= boxH);
    e.pixels.fill = upload(atlas_, s);
    if (usedOutline > 0) {
        if (TTF_Font* of = font(e.bold, usedPx, usedOutline, fallback)) {
            TTF_SetFontWrappedAlign(of, ttfAlign);
            e.pixels.outline = upload(atlas_, renderText(of, e.text, wraps ? wrapPx + 2 * usedOutline : 0));
            e.pixels.outlinePx = usedOutline;
        }
    }
    return e.pixels.fill.texture ? &e.pixels : nullptr;
}

std::vector<std::string> TextCache::notFitting(uint64_t frame) const {
    std::vector<std::string> out;
    for (const auto& [k, e] : entries_) {
        if (e.lastUsed == frame && e.pixels.fill.texture && !e.pixels.fits) out.push_back(e.text);
    }
    return out;
}

void TextCache::evict(uint64_t frame, uint64_t keepFrames) {
    dropUnused(entries_, frame, keepFrames, [this](auto& e) { release(e); });
}

}  // namespace wb::detail
