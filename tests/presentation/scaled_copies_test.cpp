// The software renderer's copies of art at the size it is drawn at: drawn through a copy, linearly
// filtered art lands on the same pixels as drawn scaled, tinted or not, and cut by a clip rectangle the
// same as drawn whole; a destroyed texture takes its copies with it, and the memory kept for copies is
// bounded. Uses a software renderer on a surface, so no window is needed.
#include "engine/presentation/scaled_copies.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using wb::detail::ScaledCopies;

namespace {

constexpr int kScreen = 160;

struct Screen {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    Screen() {
        surface = SDL_CreateRGBSurfaceWithFormat(0, kScreen, kScreen, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        // A busy background, so that every blended pixel shows its arithmetic.
        auto* p = static_cast<uint32_t*>(surface->pixels);
        for (int i = 0; i < kScreen * kScreen; ++i)
            p[i] = 0xff000000u | (static_cast<uint32_t>(i) * 2654435761u >> 8);
    }
    ~Screen() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    // Art of `size` x `size` pixels with every alpha level, filtered linearly as the renderer's art is.
    SDL_Texture* art(int size) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
        auto* b = static_cast<uint8_t*>(s->pixels);
        for (int i = 0; i < size * size * 4; ++i) b[i] = static_cast<uint8_t>((i * 37 + i / 5) & 0xff);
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

// The largest difference of a byte between the two pictures.
int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

TEST(ScaledCopies, DrawTheSamePixelsAsAScaledCopy) {
    struct Case {
        const char* name;
        int art, w, h;
        SDL_Color tint;
        const SDL_Rect* clip;
    };
    const SDL_Rect cut{30, 25, 50, 41};
    const Case cases[] = {
        {"shrunk, tinted", 109, 89, 89, {200, 120, 255, 180}, nullptr},
        {"grown, half transparent", 44, 71, 53, {255, 255, 255, 128}, nullptr},
        {"shrunk, untinted", 109, 89, 89, {255, 255, 255, 255}, nullptr},
        {"shrunk, untinted, cut by a clip rectangle", 109, 89, 89, {255, 255, 255, 255}, &cut},
        {"shrunk, tinted, cut by a clip rectangle", 137, 118, 118, {90, 255, 40, 255}, &cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen direct, copied;
        ASSERT_TRUE(direct.renderer && copied.renderer) << SDL_GetError();
        ScaledCopies copies(copied.renderer);
        SDL_Texture* a = direct.art(c.art);
        SDL_Texture* b = copied.art(c.art);
        copies.add(b);
        const SDL_FRect dst{17.f, 9.f, static_cast<float>(c.w) + 0.6f, static_cast<float>(c.h) + 0.3f};
        // Drawn whole: the scaled copy as the renderer makes it.
        SDL_SetTextureColorMod(a, c.tint.r, c.tint.g, c.tint.b);
        SDL_SetTextureAlphaMod(a, c.tint.a);
        SDL_RenderCopyF(direct.renderer, a, nullptr, &dst);
        SDL_Texture* sized = copies.get(b, SDL_Rect{}, c.w, c.h, 1);
        ASSERT_NE(sized, nullptr);
        if (c.clip) SDL_RenderSetClipRect(copied.renderer, c.clip);
        SDL_SetTextureColorMod(sized, c.tint.r, c.tint.g, c.tint.b);
        SDL_SetTextureAlphaMod(sized, c.tint.a);
        SDL_RenderCopyF(copied.renderer, sized, nullptr, &dst);
        std::vector<uint8_t> want = direct.pixels(), got = copied.pixels();
        if (c.clip) {
            // Only the clip rectangle was drawn: the rest is the background on both sides.
            for (int y = 0; y < kScreen; ++y) {
                for (int x = 0; x < kScreen; ++x) {
                    const bool inside = x >= cut.x && x < cut.x + cut.w && y >= cut.y && y < cut.y + cut.h;
                    if (inside) continue;
                    for (int k = 0; k < 4; ++k)
                        got[(y * kScreen + x) * 4 + k] = want[(y * kScreen + x) * 4 + k] = 0;
                }
            }
        }
        EXPECT_EQ(largestDifference(want, got), 0);
        EXPECT_NE(want, Screen().pixels()) << "nothing was drawn";
    }
}

TEST(ScaledCopies, AreMadeOnlyForArtDrawnAtAnotherSize) {
    Screen s;
    ASSERT_NE(s.renderer, nullptr) << SDL_GetError();
    ScaledCopies copies(s.renderer);
    SDL_Texture* art = s.art(40);
    SDL_Texture* text = s.art(40);  // a texture never added: a text, say
    copies.add(art);
    EXPECT_EQ(copies.get(art, SDL_Rect{}, 40, 40, 1), nullptr) << "drawn at its own size";
    EXPECT_EQ(copies.get(text, SDL_Rect{}, 30, 30, 1), nullptr);
    SDL_Texture* first = copies.get(art, SDL_Rect{}, 30, 30, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(copies.get(art, SDL_Rect{}, 30, 30, 2), first) << "made once, then kept";
    EXPECT_NE(copies.get(art, SDL_Rect{0, 0, 20, 20}, 30, 30, 2), first) << "another part of it";
    EXPECT_EQ(copies.get(art, SDL_Rect{}, 600, 600, 2), nullptr) << "too large";
    // A destroyed texture's copies go with it: a new texture at the same address never gets them.
    copies.forget(art);
    EXPECT_EQ(copies.size(), 0u);
    EXPECT_EQ(copies.get(art, SDL_Rect{}, 30, 30, 3), nullptr);
    SDL_DestroyTexture(art);
    SDL_DestroyTexture(text);
}

TEST(ScaledCopies, KeepOnlyWhatIsInUseWithinTheirMemory) {
    Screen s;
    ASSERT_NE(s.renderer, nullptr) << SDL_GetError();
    ScaledCopies copies(s.renderer);
    SDL_Texture* art = s.art(64);
    copies.add(art);
    // A sprite growing in: a size a frame; the sizes left behind go after kKeepFrames.
    for (uint64_t frame = 1; frame <= 40; ++frame) {
        ASSERT_NE(
            copies.get(art, SDL_Rect{}, 20 + static_cast<int>(frame), 20 + static_cast<int>(frame), frame),
            nullptr);
        copies.expire(frame);
        EXPECT_LE(copies.size(), ScaledCopies::kKeepFrames + 1) << "frame " << frame;
    }
    copies.expire(100);
    EXPECT_EQ(copies.size(), 0u);
    // Beyond the memory for copies, art is drawn scaled instead (no copy is made).
    const int side = 500;  // within kMaxArea
    long kept = 0, made = 0, refused = 0;
    for (int i = 0; i < 40; ++i) {
        const long area = static_cast<long>(side) * (side - i);
        const bool fits = kept + area <= ScaledCopies::kMaxPixels;
        if (copies.get(art, SDL_Rect{}, side, side - i, 100) != nullptr) {
            ++made;
            kept += area;
            EXPECT_TRUE(fits) << i;
        } else {
            ++refused;
            EXPECT_FALSE(fits) << i;
        }
    }
    EXPECT_GT(made, 0);
    EXPECT_GT(refused, 0);
    SDL_DestroyTexture(art);
}

}  // namespace
