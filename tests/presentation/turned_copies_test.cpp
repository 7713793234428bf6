// The software renderer's turned copies of art: drawn from a copy turned once, art lands where SDL's own
// turned copy lands and looks the same within a few levels (its outline drawn a little differently), for
// every angle, flip and tint; the same art at nearly the same angle shares one copy, a destroyed texture
// takes its copies with it, and the memory kept for copies is bounded. Uses a software renderer on a
// surface, so no window is needed.
#include "engine/presentation/turned_copies.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using wb::detail::TurnedCopies;

namespace {

constexpr int kScreen = 160;

struct Screen {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    Screen() {
        surface = SDL_CreateRGBSurfaceWithFormat(0, kScreen, kScreen, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        // A sky-like gradient, so that blending shows.
        auto* p = static_cast<uint32_t*>(surface->pixels);
        for (int y = 0; y < kScreen; ++y)
            for (int x = 0; x < kScreen; ++x)
                p[y * kScreen + x] = 0xff000000u | static_cast<uint32_t>(100 + y / 2) << 16 |
                                     static_cast<uint32_t>(160 + x / 3) << 8 | 230u;
    }
    ~Screen() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    // A bubble of `size` pixels: a shaded disc with a soft outline, a bright shine up left and a dark
    // mark off its centre (so that a turn the wrong way or a flip shows), filtered linearly as the
    // renderer's art is; `flip` (SDL_RendererFlip bits): mirrored so.
    SDL_Texture* art(int size, int flip = SDL_FLIP_NONE) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
        auto* b = static_cast<uint8_t*>(s->pixels);
        const float r = size * 0.5f;
        for (int row = 0; row < size; ++row) {
            for (int col = 0; col < size; ++col) {
                const int x = flip & SDL_FLIP_HORIZONTAL ? size - 1 - col : col;
                const int y = flip & SDL_FLIP_VERTICAL ? size - 1 - row : row;
                const float dx = x + 0.5f - r, dy = y + 0.5f - r, d = std::sqrt(dx * dx + dy * dy);
                const float a = std::clamp(r - 0.5f - d, 0.f, 1.f);
                float red = 200.f - 60.f * d / r, green = 60.f + 40.f * dy / r, blue = 90.f;
                const float shine =
                    std::max(0.f, 1.f - std::hypot(dx + r * 0.4f, dy + r * 0.4f) / (r * 0.3f));
                red += (255.f - red) * shine;
                green += (255.f - green) * shine;
                blue += (255.f - blue) * shine;
                if (std::fabs(dx - r * 0.35f) < r * 0.12f && std::fabs(dy) < r * 0.35f)
                    red = green = blue = 20.f;
                uint8_t* p = b + (row * size + col) * 4;
                p[0] = static_cast<uint8_t>(red);
                p[1] = static_cast<uint8_t>(green);
                p[2] = static_cast<uint8_t>(blue);
                p[3] = static_cast<uint8_t>(std::lround(a * 255.f));
            }
        }
        SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, s);
        SDL_FreeSurface(s);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        return t;
    }
    std::vector<uint8_t> pixels() {
        SDL_RenderFlush(renderer);
        auto* b = static_cast<uint8_t*>(surface->pixels);
        return {b, b + kScreen * kScreen * 4};
    }
};

struct Difference {
    double mean = 0.;  // of the colour channels, over the pixels either picture drew
    int most = 0;      // the largest difference of a channel
    double share = 0;  // of those pixels, the share differing by more than 24 levels in some channel
};

Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                   const std::vector<uint8_t>& back) {
    Difference d;
    long drawn = 0, far = 0;
    double sum = 0.;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        if (std::equal(&a[i], &a[i] + 3, &back[i]) && std::equal(&b[i], &b[i] + 3, &back[i])) continue;
        ++drawn;
        int worst = 0;
        for (int k = 0; k < 3; ++k) {
            const int diff = std::abs(a[i + k] - b[i + k]);
            sum += diff;
            worst = std::max(worst, diff);
        }
        d.most = std::max(d.most, worst);
        if (worst > 24) ++far;
    }
    if (drawn) {
        d.mean = sum / (3.0 * static_cast<double>(drawn));
        d.share = static_cast<double>(far) / static_cast<double>(drawn);
    }
    return d;
}

// SDL's own turned copy of the art, and the one drawn from a turned copy, on two screens alike. A flipped
// copy is flipped, then turned: SDL's is made of art mirrored beforehand (SDL's software renderer lands
// a flipped copy turned by other than right angles a pixel off along the flip).
struct Drawn {
    std::vector<uint8_t> sdl, copied, background;
};
Drawn drawBoth(int size, float w, float h, double angle, int flip, SDL_Color tint, double sdlAngle) {
    Screen direct, copied;
    Drawn d;
    d.background = Screen().pixels();
    TurnedCopies copies(copied.renderer);
    SDL_Texture* a = direct.art(size, flip);
    SDL_Texture* b = copied.art(size);
    copies.add(b);
    const SDL_FRect dst{37.f, 29.f, w, h};
    SDL_SetTextureColorMod(a, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(a, tint.a);
    SDL_RenderCopyExF(direct.renderer, a, nullptr, &dst, sdlAngle, nullptr, SDL_FLIP_NONE);
    auto turned = copies.get(b, SDL_Rect{}, static_cast<int>(w), static_cast<int>(h), angle, flip, 1);
    if (turned) {
        const SDL_FRect at{dst.x + static_cast<float>(turned->dx), dst.y + static_cast<float>(turned->dy),
                           static_cast<float>(turned->w), static_cast<float>(turned->h)};
        SDL_SetTextureColorMod(turned->texture, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(turned->texture, tint.a);
        SDL_RenderCopyF(copied.renderer, turned->texture, nullptr, &at);
    }
    d.sdl = direct.pixels();
    d.copied = copied.pixels();
    return d;
}

constexpr double kMean = 3.0, kShare = 0.08;
constexpr int kMost = 80;

TEST(TurnedCopies, LookLikeTheRenderersTurnedCopyAtEveryAngle) {
    // Tolerance: the colour channels of the pixels drawn differ by at most 3 levels on average (0.6 is
    // usual; shrunk art turned past a right angle, where SDL lands its copy half a pixel off, 2.5), at most
    // 8 % of those pixels by more than 24 levels, and none by more than 80.
    struct Case {
        const char* name;
        int art;
        float w, h;
        int flip;
        SDL_Color tint;
    };
    const Case cases[] = {
        {"at its own size", 64, 64.f, 64.f, SDL_FLIP_NONE, {255, 255, 255, 255}},
        {"shrunk, tinted and faded", 80, 61.4f, 61.4f, SDL_FLIP_NONE, {255, 190, 120, 170}},
        {"grown, not square", 48, 70.f, 52.f, SDL_FLIP_NONE, {255, 255, 255, 255}},
        {"flipped across", 64, 64.f, 64.f, SDL_FLIP_HORIZONTAL, {255, 255, 255, 255}},
        {"flipped both ways", 64, 57.f, 57.f, SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        for (double angle : {0.0, 3.0, 17.25, 45.0, 90.0, 101.5, 161.3, 180.0, 222.0, 270.0, 333.3, -12.5}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(angle) + " degrees");
            const Drawn d = drawBoth(c.art, c.w, c.h, angle, c.flip, c.tint, angle);
            ASSERT_NE(d.copied, d.background) << "nothing was drawn";
            const Difference diff = compare(d.sdl, d.copied, d.background);
            EXPECT_LE(diff.mean, kMean);
            EXPECT_LE(diff.share, kShare);
            EXPECT_LE(diff.most, kMost);
        }
    }
}

TEST(TurnedCopies, AreTellinglyWrongWhenTurnedTheOtherWay) {
    // The comparison above sees a wrong turn: against SDL's copy turned the other way, or not flipped, the
    // same art is far off.
    const Difference otherWay = [] {
        const Drawn d = drawBoth(64, 64.f, 64.f, 40.0, SDL_FLIP_NONE, {255, 255, 255, 255}, -40.0);
        return compare(d.sdl, d.copied, d.background);
    }();
    EXPECT_GT(otherWay.share, kShare);
    EXPECT_GT(otherWay.mean, kMean);
    EXPECT_GT(otherWay.most, kMost);
}

TEST(TurnedCopies, AreSharedByNearlyTheSameAngleAndMadeOnlyForArt) {
    Screen s;
    ASSERT_NE(s.renderer, nullptr) << SDL_GetError();
    TurnedCopies copies(s.renderer);
    SDL_Texture* art = s.art(40);
    SDL_Texture* text = s.art(40);  // a texture never added: a text, say
    copies.add(art);
    EXPECT_FALSE(copies.get(text, SDL_Rect{}, 40, 40, 30.0, 0, 1));
    auto first = copies.get(art, SDL_Rect{}, 40, 40, 30.0, 0, 1);
    ASSERT_TRUE(first);
    EXPECT_GE(first->w, 40 * std::cos(30.0 * M_PI / 180.0) + 40 * 0.5);
    EXPECT_EQ(first->w - 40, -2 * first->dx) << "centred on the art";
    EXPECT_EQ(copies.get(art, SDL_Rect{}, 40, 40, 30.0 + TurnedCopies::kAngleStep * 0.4, 0, 2)->texture,
              first->texture)
        << "within a step: the same copy";
    EXPECT_EQ(copies.get(art, SDL_Rect{}, 40, 40, 390.0, 0, 2)->texture, first->texture) << "a turn further";
    EXPECT_NE(copies.get(art, SDL_Rect{}, 40, 40, 30.0 + TurnedCopies::kAngleStep, 0, 2)->texture,
              first->texture);
    EXPECT_NE(copies.get(art, SDL_Rect{}, 40, 40, 30.0, SDL_FLIP_HORIZONTAL, 2)->texture, first->texture);
    EXPECT_NE(copies.get(art, SDL_Rect{}, 36, 36, 30.0, 0, 2)->texture, first->texture);
    EXPECT_NE(copies.get(art, SDL_Rect{0, 0, 20, 20}, 40, 40, 30.0, 0, 2)->texture, first->texture);
    EXPECT_FALSE(copies.get(art, SDL_Rect{}, 500, 500, 30.0, 0, 2)) << "too large";
    EXPECT_FALSE(copies.get(art, SDL_Rect{}, 40, 40, std::nan(""), 0, 2));
    // A destroyed texture's copies go with it: a new texture at the same address never gets them.
    copies.forget(art);
    EXPECT_EQ(copies.size(), 0u);
    EXPECT_FALSE(copies.get(art, SDL_Rect{}, 40, 40, 30.0, 0, 3));
    SDL_DestroyTexture(art);
    SDL_DestroyTexture(text);
}

TEST(TurnedCopies, RoundAnglesToTheirStep) {
    struct Case {
        double angle, rounded;
    };
    const double step = TurnedCopies::kAngleStep;
    const Case cases[] = {{0.0, 0.0},       {step * 0.4, 0.0},         {-step * 0.4, 0.0},
                          {33.3, 33.25},    {360.0 + 10.1, 10.0},      {-190.0, 170.0},
                          {180.0, 180.0},   {-180.0, 180.0},           {179.95, 180.0},
                          {-179.95, 180.0}, {720.0 - step * 0.3, 0.0}, {-33.3, -33.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_DOUBLE_EQ(TurnedCopies::roundAngle(c.angle), c.rounded);
    }
    EXPECT_FALSE(std::signbit(TurnedCopies::roundAngle(-step * 0.4))) << "upright is 0, not -0";
}

TEST(TurnedCopies, KeepWhatWasDrawnLatelyWithinTheirMemory) {
    Screen s;
    ASSERT_NE(s.renderer, nullptr) << SDL_GetError();
    TurnedCopies copies(s.renderer);
    SDL_Texture* art = s.art(64);
    copies.add(art);
    // A wheel turning one way and back, an angle a frame: the angles it passed are found, not made again.
    for (uint64_t frame = 1; frame <= 80; ++frame) {
        const double angle = 0.7 * static_cast<double>(frame <= 40 ? frame : 81 - frame);
        ASSERT_TRUE(copies.get(art, SDL_Rect{}, 64, 64, angle, 0, frame)) << "frame " << frame;
        copies.expire(frame);
    }
    EXPECT_EQ(copies.made(), 40u);
    // Unused for kKeepFrames frames, they go.
    copies.expire(80 + TurnedCopies::kKeepFrames + 1);
    EXPECT_EQ(copies.size(), 0u);

    // More copies than the memory holds, each drawn in a frame of its own: the one drawn longest ago makes
    // room for a new one.
    const int side = 380;
    uint64_t frame = 1000;
    for (int i = 1; i <= 40; ++i) ASSERT_TRUE(copies.get(art, SDL_Rect{}, side, side, i, 0, ++frame)) << i;
    EXPECT_LT(copies.size(), 40u);
    EXPECT_LE(static_cast<long>(copies.size()) * side * side, TurnedCopies::kMaxPixels);
    std::size_t made = copies.made();
    ASSERT_TRUE(copies.get(art, SDL_Rect{}, side, side, 40.0, 0, ++frame));
    EXPECT_EQ(copies.made(), made) << "the newest is kept";
    ASSERT_TRUE(copies.get(art, SDL_Rect{}, side, side, 1.0, 0, ++frame));
    EXPECT_EQ(copies.made(), made + 1) << "the oldest went";
    // In one frame the copies drawn in it stay: beyond the memory, art is turned by the renderer instead.
    made = copies.made();
    long refused = 0;
    const uint64_t busy = ++frame;
    for (int i = 0; i < 80; ++i) {
        if (!copies.get(art, SDL_Rect{}, side, side, 100.0 + i, 0, busy)) ++refused;
    }
    EXPECT_GT(copies.made(), made);
    EXPECT_GT(refused, 0);
    EXPECT_LE(static_cast<long>(copies.size()) * side * side, TurnedCopies::kMaxPixels);
    SDL_DestroyTexture(art);
}

}  // namespace
