#pragma once
// Text textures for interface texts: one entry per text component, made again only when what shapes the
// pixels changes (text, pixel size, boldness, outline, wrap width, alignment). The pixels are white;
// colours are applied when drawing, so colour changes and fades cost nothing here.
#include <map>
#include <string>
#include <tuple>

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace wb {
class UiText;
}

namespace wb::detail {

struct TextPixels {
    SDL_Texture* fill = nullptr;
    SDL_Texture* outline = nullptr;  // larger by `outlinePx` on every side
    int width = 0, height = 0;       // of the fill texture
    int outlinePx = 0;
};

class TextCache {
public:
    explicit TextCache(SDL_Renderer* renderer);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // The pixels of `text` at `px` pixels per em, or nullptr for an empty text or an unusable font.
    const TextPixels* get(const UiText& text, int px, int outlinePx, int wrapPx, uint64_t frame);
    // Frees entries not used since `frame - keepFrames`.
    void evict(uint64_t frame, uint64_t keepFrames);
    std::size_t rebuilds() const { return rebuilds_; }

private:
    struct Entry {
        std::string text;
        int px = 0, outlinePx = 0, wrapPx = 0, align = 0;
        bool bold = false;
        TextPixels pixels;
        uint64_t lastUsed = 0;
    };
    TTF_Font* font(bool bold, int px, int outline);
    void release(Entry& e);

    SDL_Renderer* renderer_;
    std::map<std::tuple<bool, int, int>, TTF_Font*> fonts_;
    std::map<const UiText*, Entry> entries_;
    bool fontMissingReported_ = false;
    std::size_t rebuilds_ = 0;
};

}  // namespace wb::detail
