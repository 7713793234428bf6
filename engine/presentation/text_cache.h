#pragma once
// Text pixels for interface texts: one entry per text component, made again only when what shapes the
// pixels changes (text, pixel size, boldness, outline, wrap width, alignment). The pixels are white and live
// in the shared pages of a TextAtlas; colours are applied when drawing, so colour changes and fades cost
// nothing here. A text that fits on one line is kept as wide as its letters, not as wide as its box.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/presentation/text_atlas.h"

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace wb {
class UiText;
}

namespace wb::detail {

struct TextPixels {
    AtlasSlot fill;
    AtlasSlot outline;          // larger by `outlinePx` on every side; no texture: no outline
    int width = 0, height = 0;  // of the fill pixels
    int outlinePx = 0;
    bool fits = true;  // inside the box it was made for (false: too big even at the smallest size tried)
};

// `text` with line breaks ('\n') for `wrapPx` when it holds Japanese or Chinese letters: a line may break
// between any two of them or at a space, never inside a Latin word; closing marks ("。", "、", "）", small
// kana, "ー") never begin a line and opening brackets never end one. `widthOf` measures a line in pixels.
std::string breakCjkLines(const std::string& text, int wrapPx, const std::function<int(const std::string&)>& widthOf);

class TextCache {
public:
    explicit TextCache(SDL_Renderer* renderer);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // The pixels of `text` at `px` pixels per em, or nullptr for an empty text or an unusable font. A text
    // with a letter DejaVu lacks is drawn wholly in the fallback face (Japanese and other CJK scripts). One
    // that would leave its box (`boxW` by `boxH` pixels; 0 for no limit) is drawn smaller until it fits.
    const TextPixels* get(const UiText& text, int px, int outlinePx, int wrapPx, uint64_t frame, int boxW = 0, int boxH = 0);
    // Frees entries not used since `frame - keepFrames`.
    void evict(uint64_t frame, uint64_t keepFrames);
    std::size_t rebuilds() const { return rebuilds_; }
    // The texts drawn at `frame` that leave their box even drawn smaller.
    std::vector<std::string> notFitting(uint64_t frame) const;
    std::size_t openFonts() const { return fonts_.size(); }
    TextAtlas& atlas() { return atlas_; }

private:
    struct Entry {
        std::string text;
        int px = 0, outlinePx = 0, wrapPx = 0, align = 0, boxW = 0, boxH = 0;
        bool bold = false;
        bool shrunk = false;  // drawn smaller than `px` to fit its box
        TextPixels pixels;
        uint64_t lastUsed = 0;
    };
    struct Font {
        TTF_Font* font = nullptr;
        uint64_t lastUsed = 0;
    };
    TTF_Font* font(bool bold, int px, int outline, bool fallback);
    bool needsFallback(const std::string& text, bool bold, int px);
    static bool wordsFit(TTF_Font* f, const std::string& text, int wrapPx);
    // Closes the least recently used fonts beyond kMaxFonts (texts of many pixel sizes, such as a label
    // zooming far, would keep each size open; each open font holds its face and its glyph cache).
    void closeOldFonts();
    void release(Entry& e);

    static constexpr std::size_t kMaxFonts = 8;

    TextAtlas atlas_;
    std::map<std::tuple<bool, int, int, bool>, Font> fonts_;
    uint64_t fontClock_ = 0;
    std::map<const UiText*, Entry> entries_;
    bool fontMissingReported_ = false;
    std::size_t rebuilds_ = 0;
};

}  // namespace wb::detail
