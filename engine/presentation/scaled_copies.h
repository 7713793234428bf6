#pragma once
// Copies of small art made at the whole-pixel size it is drawn at, for SDL's software renderer.
//
// Art textures are filtered linearly. That renderer draws such a texture at another size than its own,
// blended or tinted, by making an intermediate picture at the drawn size (converted, then stretched
// linearly) and blending that unscaled, for every copy it draws (a field of bubbles drawn from a slightly
// larger size bucket spends about half of a whole frame there). These copies are that intermediate
// picture made once (the texture stretched unblended and untinted at the drawn size, the same linear
// stretch), then blended unscaled each time it is drawn: the same pixels to the bit, kept while drawn.
// A copy cut by a clip rectangle is then cut exactly, where a scaled one is stretched again from its cut
// part.
#include <cstdint>
#include <map>
#include <set>
#include <tuple>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;

namespace wb::detail {

class ScaledCopies {
public:
    explicit ScaledCopies(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~ScaledCopies();
    ScaledCopies(const ScaledCopies&) = delete;
    ScaledCopies& operator=(const ScaledCopies&) = delete;

    // `texture` holds art (its copies may be made) until `forget` is called for it.
    void add(SDL_Texture* texture) { sources_.insert(texture); }
    // Before `texture` is destroyed: its copies go with it.
    void forget(SDL_Texture* texture);
    // The part `src` of `texture` (w 0: all of it) at `w` x `h` pixels, made now if it is not there;
    // nullptr when it is not needed (drawn at its own size), not art added here, too large, or beyond
    // the memory kept for copies (then it is drawn scaled as before). Call with the renderer's state as
    // drawing leaves it: the target and clip rectangle in force are put back.
    SDL_Texture* get(SDL_Texture* texture, const SDL_Rect& src, int w, int h, uint64_t frame);
    // Drops the copies not used in the frames since `frame` - kKeepFrames.
    void expire(uint64_t frame);
    std::size_t size() const { return copies_.size(); }

    static constexpr long kMaxArea = 512 * 512;          // pixels of a texture part or a copy
    static constexpr long kMaxPixels = 4 * 1024 * 1024;  // of all copies together (16 MB)
    static constexpr uint64_t kKeepFrames = 2;           // drawn frames an unused copy survives

private:
    using Key = std::tuple<SDL_Texture*, int, int, int, int, int, int>;  // texture, part, size
    struct Copy {
        SDL_Texture* texture = nullptr;
        long pixels = 0;
        uint64_t lastUsed = 0;
    };
    void destroy(Copy& c);

    SDL_Renderer* renderer_;
    std::set<SDL_Texture*> sources_;
    std::map<Key, Copy> copies_;
    long pixels_ = 0;
};

}  // namespace wb::detail
