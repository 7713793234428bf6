#include "engine/presentation/text_cache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <vector>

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
bool isCjk(Uint32 cp) { return cp >= 0x2E80 && cp < 0xFFF0; }

// Japanese line-breaking rules, in short: these never begin a line (closing marks, small kana, the long
// vowel mark) and these never end one (opening brackets).
bool noLineStart(Uint32 cp) {
    static constexpr Uint32 kClosing[] = {0x3001, 0x3002, 0xFF0C, 0xFF0E, 0xFF01, 0xFF1F, 0xFF09, 0x300D, 0x300F,
                                          0x3011, 0x3015, 0x30FC, 0x2026, 0x3005, 0x3041, 0x3043, 0x3045, 0x3047,
                                          0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x30A1, 0x30A3, 0x30A5, 0x30A7,
                                          0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0xFF1A, 0xFF1B, '!', '?', ')',
                                          '.', ',', ':', ';'};
    for (Uint32 c : kClosing) {
        if (cp == c) return true;
    }
    return false;
}
bool noLineEnd(Uint32 cp) { return cp == 0x300C || cp == 0x300E || cp == 0xFF08 || cp == 0x3010 || cp == '('; }

// `text` with its lines broken at `wrapPx` for a text with Japanese (or Chinese) letters: between any two
// of those letters, at spaces, never inside a Latin word, and by the rules above; the C library's own
// wrapping knows only spaces and would start lines with "。".
}  // namespace

std::string breakCjkLines(const std::string& text, int wrapPx, const std::function<int(const std::string&)>& widthOf) {
    struct Unit {
        std::string text;
        Uint32 first = 0, last = 0;
        bool space = false;
    };
    std::string out;
    std::size_t paraStart = 0;
    while (paraStart <= text.size()) {
        std::size_t paraEnd = text.find('\n', paraStart);
        if (paraEnd == std::string::npos) paraEnd = text.size();
        // Units: one CJK letter, one space, or a run of other letters (a word).
        std::vector<Unit> units;
        for (std::size_t i = paraStart; i < paraEnd;) {
            const std::size_t at = i;
            const Uint32 cp = nextCodePoint(text, i);
            const bool space = cp == ' ';
            const bool joinsWord = !space && !isCjk(cp) && !units.empty() && !units.back().space &&
                                   !isCjk(units.back().last);
            if (joinsWord) {
                units.back().text += text.substr(at, i - at);
                units.back().last = cp;
            } else {
                units.push_back({text.substr(at, i - at), cp, cp, space});
            }
        }
        std::string line;
        std::vector<std::string> lines;
        Uint32 lineLast = 0;
        for (std::size_t u = 0; u < units.size(); ++u) {
            const Unit& unit = units[u];
            if (line.empty() && unit.space) continue;
            const bool over = !line.empty() && widthOf(line + unit.text) > wrapPx;
            if (over && !unit.space && !noLineStart(unit.first)) {
                // An opening bracket at the line's end goes down with what it opens.
                std::string carry;
                if (noLineEnd(lineLast)) {
                    std::size_t cut = line.size();
                    while (cut > 0 && (static_cast<unsigned char>(line[cut - 1]) & 0xC0) == 0x80) --cut;
                    if (cut > 0) --cut;
                    carry = line.substr(cut);
                    line.erase(cut);
                }
                while (!line.empty() && line.back() == ' ') line.pop_back();
                if (!line.empty()) lines.push_back(line);
                line = carry;
            }
            if (over && unit.space) {
                lines.push_back(line);
                line.clear();
                continue;
            }
            line += unit.text;
            lineLast = unit.last;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
        for (std::size_t l = 0; l < lines.size(); ++l) {
            if (!out.empty() || l > 0 || paraStart > 0) out += '\n';
            out += lines[l];
        }
        if (paraEnd == text.size()) break;
        paraStart = paraEnd + 1;
    }
    return out;
}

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

bool TextCache::wordsFit(TTF_Font* f, const std::string& text, int wrapPx) {
    // Lines may break between words only: a word wider than the line would be cut in two. Japanese and
    // Chinese break between any two letters, so a run of theirs is no such word.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(" \n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            const std::string word = text.substr(start, end - start);
            bool breakable = false;
            for (std::size_t i = 0; i < word.size() && !breakable;) breakable = nextCodePoint(word, i) >= 0x2E80;
            int w = 0, h = 0;
            if (!breakable && TTF_SizeUTF8(f, word.c_str(), &w, &h) == 0 && w > wrapPx) return false;
        }
        start = end + 1;
    }
    return true;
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
    // A new box keeps pixels drawn at their full size that fit it too (a popup squeezed sideways).
    const bool sameBox = (e.boxW == boxW && e.boxH == boxH) ||
                         (!e.shrunk && e.pixels.fits && (boxW <= 0 || e.pixels.width <= boxW) &&
                          (boxH <= 0 || e.pixels.height <= boxH) && (e.boxW > 0) == (boxW > 0));
    if (e.pixels.fill.texture && e.text == text.text() && e.px == px && e.outlinePx == outlinePx && e.wrapPx == wrapPx &&
        e.bold == text.bold() && e.align == align && sameBox) {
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
    bool wraps = false, fits = true;
    std::string lines;  // the text as drawn: with its own line breaks where it has Japanese letters
    int lineWidth = wrapPx;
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
        // Broken by its own rules, a line may end past the wrap width by a closing mark. The C library must
        // not break the lines again: it would, at a line as wide as its wrap width (and then leave an
        // empty line after the break), so it gets an em more; the lines are measured for the fit.
        lineWidth = wrapPx;
        int widest = 0;
        const auto measure = [f, &lineWidth](const std::string& t) {
            int tw = 0, th = 0;
            return TTF_SizeUTF8(f, t.c_str(), &tw, &th) == 0 ? tw : 0;
        };
        lines = wraps && fallback ? breakCjkLines(e.text, wrapPx, measure) : e.text;
        if (wraps && fallback) {
            for (std::size_t at = 0; at <= lines.size();) {
                std::size_t end = lines.find('\n', at);
                if (end == std::string::npos) end = lines.size();
                widest = std::max(widest, measure(lines.substr(at, end - at)));
                at = end + 1;
            }
            lineWidth = std::max(wrapPx, widest) + usedPx;
        }
        s = renderText(f, lines, wraps ? lineWidth : 0);
        if (!s) return nullptr;
        fits = (boxW <= 0 || (wraps && fallback ? widest : s->w) <= boxW) && (boxH <= 0 || s->h <= boxH) &&
                          (!wraps || boxW <= 0 || wordsFit(f, e.text, wrapPx));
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
    e.pixels.fits = fits;
    e.shrunk = usedPx != px;
    e.pixels.fill = upload(atlas_, s);
    if (usedOutline > 0) {
        if (TTF_Font* of = font(e.bold, usedPx, usedOutline, fallback)) {
            TTF_SetFontWrappedAlign(of, ttfAlign);
            e.pixels.outline = upload(atlas_, renderText(of, lines, wraps ? lineWidth + 2 * usedOutline : 0));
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
    // Dropping an Entry does not free its place in the atlas; the callback does that.
    dropUnused(entries_, frame, keepFrames, [this](auto& e) { release(e); });
}

}  // namespace wb::detail
