#pragma once
// The scratch surfaces SDL's software renderer draws changed parts of the screen into, kept by size from
// frame to frame: a scrolled screen draws parts of the same sizes every frame (the band the scroll
// uncovers, what stays over it). Blitting to another surface than the last makes SDL work out again how
// each picture is blitted (every picture drawn into a part, every frame); a kept surface keeps that.
// A kept surface is filled whole by the part drawn into it, so nothing of its last use shows.
#include <cstdint>
#include <map>
#include <tuple>

struct SDL_Renderer;
struct SDL_Texture;

namespace wb::detail {

class ScratchTextures {
public:
    explicit ScratchTextures(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~ScratchTextures();
    ScratchTextures(const ScratchTextures&) = delete;
    ScratchTextures& operator=(const ScratchTextures&) = delete;

    // A render-target texture of `w` x `h` in `format`, kept or made now; nullptr when it cannot be made.
    // Valid until the next expire().
    SDL_Texture* get(int w, int h, uint32_t format, uint64_t frame);
    // Drops those not used in the frames since `frame` - kKeepFrames.
    void expire(uint64_t frame);
    std::size_t size() const { return kept_.size(); }

    static constexpr uint64_t kKeepFrames = 30;
    // Of all kept together (1 MB; the parts of a scrolled frame take a fraction); beyond it the oldest go,
    // and a part larger than all of it is made for its frame alone.
    static constexpr long kMaxPixels = 256 * 1024;

private:
    struct Kept {
        SDL_Texture* texture = nullptr;
        long pixels = 0;
        uint64_t lastUsed = 0;
    };
    void destroy(Kept& k);

    SDL_Renderer* renderer_;
    std::map<std::tuple<int, int, uint32_t>, Kept> kept_;
    long pixels_ = 0;
};

}  // namespace wb::detail
