#pragma once
// Copies of art turned by an angle, for SDL's software renderer.
//
// That renderer draws a turned copy by making a new picture every time: the texture's part stretched to
// the drawn size, then turned pixel by pixel into a surface of the turned box, then blended (a Round
// field's bubbles, all turned with their wheel, spent nearly all of a frame there). These copies are that
// turned picture made once for an art, a size and an angle rounded to kAngleStep (a turned field has a
// few kinds of art at one angle: a handful of pictures a frame while it turns, none while it stands), then
// blended upright, unscaled, at its place each time it is drawn: the fast path of the renderer.
//
// The turned picture is sampled bilinearly from the art at its drawn size with premultiplied alpha (no
// dark fringe where the art fades out, as SDL's has), centred exactly on the art's centre. It is not SDL's
// own turning to the bit: against it, a drawn pixel's colour differs by about 0.6 levels on average and a
// few at most; where SDL lands its copy half a pixel off (shrunk art turned past a right angle), by up to
// 2.5 levels on average and 80 at most on the outline (tests/presentation/turned_copies_test.cpp). SDL's
// flipped copies turned by other than right angles land a pixel off along the flip; these do not.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;

namespace wb::detail {

class TurnedCopies {
public:
    explicit TurnedCopies(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~TurnedCopies();
    TurnedCopies(const TurnedCopies&) = delete;
    TurnedCopies& operator=(const TurnedCopies&) = delete;

    // `texture` holds art (its copies may be made) until `forget` is called for it.
    void add(SDL_Texture* texture) { sources_.insert(texture); }
    // Before `texture` is destroyed: its copies go with it.
    void forget(SDL_Texture* texture);

    struct Turned {
        SDL_Texture* texture = nullptr;  // blended, linear: drawn at its own size, upright
        int dx = 0, dy = 0;              // its top-left corner from the upright rectangle's
        int w = 0, h = 0;                // its size (the turned box with a pixel round it)
    };
    // The part `src` of `texture` (w 0: all of it) drawn at `w` x `h` pixels, turned `angleDeg` clockwise
    // about its centre after flipping (SDL_RendererFlip bits), as SDL_RenderCopyEx draws it; made now if it
    // is not there. Nothing when it is not art added here, too large, or when the copies drawn in this frame
    // fill the memory kept for copies
    // (then it is drawn by the renderer as before). Call with the renderer's state as drawing leaves it: the
    // target and clip rectangle in force are put back.
    std::optional<Turned> get(SDL_Texture* texture, const SDL_Rect& src, int w, int h, double angleDeg,
                              int flip, uint64_t frame);
    // The angle at the whole step nearest it, from -180 (excluded) to 180 degrees: the angle a copy is made
    // at.
    static double roundAngle(double angleDeg);
    // Drops the copies not used in the frames since `frame` - kKeepFrames (looking at most every
    // kSweepFrames frames).
    void expire(uint64_t frame);
    std::size_t size() const { return copies_.size(); }
    std::size_t made() const { return made_; }  // copies made so far

    static constexpr double kAngleStep = 0.25;   // degrees: at most 0.1 pixel at the rim of 90-pixel art
    static constexpr long kMaxArea = 384 * 384;  // pixels of the drawn size
    static constexpr long kMaxPixels = 8 * 1024 * 1024;  // of all copies together (32 MB)
    // Drawn frames an unused copy survives: a wheel swings back and forth over the same angles from
    // shot to shot, and finds them made. Beyond kMaxPixels the copy drawn longest ago goes first.
    static constexpr uint64_t kKeepFrames = 1800;
    static constexpr uint64_t kKeepSizedFrames =
        120;  // and the art's pixels at a drawn size, for other angles

private:
    // texture, part, drawn size, angle in steps, flip
    using Key = std::tuple<SDL_Texture*, int, int, int, int, int, int, int, int>;
    struct Copy {
        Turned turned;
        long pixels = 0;
        uint64_t lastUsed = 0;
    };
    // The art at a drawn size, premultiplied, with a transparent texel round it: kept between angles.
    struct Source {
        int w = 0, h = 0;
        std::vector<float> texels;  // (w + 2) x (h + 2) x alpha, red, green, blue times alpha
        uint64_t lastUsed = 0;
        void load(const std::vector<uint32_t>& argb, int width, int height);
        // Turned into `out` (`ow` x `oh` ARGB8888, straight alpha, the same centre), filtered bilinearly.
        void turn(double angleDeg, int flip, std::vector<uint32_t>& out, int ow, int oh) const;
    };
    using SizedKey = std::tuple<SDL_Texture*, int, int, int, int, int, int>;  // texture, part, drawn size
    const Source* sized(SDL_Texture* texture, const SDL_Rect& part, int w, int h);
    void destroy(Copy& c);
    // Whether `area` more pixels of copies fit, once copies not drawn in this frame have gone (the least
    // recently drawn first) if need be.
    bool makeRoom(long area);
    SDL_Texture* make(SDL_Texture* texture, const SDL_Rect& part, int w, int h, double angleDeg, int flip,
                      Turned& out);

    SDL_Renderer* renderer_;
    std::set<SDL_Texture*> sources_;
    std::map<Key, Copy> copies_;
    std::map<SizedKey, Source> sized_;
    uint64_t frame_ = 0;
    long pixels_ = 0;
    std::size_t made_ = 0;
    uint64_t swept_ = 0;  // the frame expire last looked through the copies
    static constexpr uint64_t kSweepFrames = 30;
};

}  // namespace wb::detail
