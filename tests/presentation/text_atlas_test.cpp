// Packing of text and art pixels into shared pages: places never overlap, keep their pixels and border, come
// back when released, fill the page before a new one is made, and pixels too large to share a page still
// get a texture. Uses a software renderer on a
// surface, so no window is needed.
#include "engine/presentation/text_atlas.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using wb::detail::AtlasSlot;
using wb::detail::TextAtlas;

namespace {

class TextAtlasTest : public ::testing::Test {
protected:
    TextAtlasTest() {
        target = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
        renderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
    }
    ~TextAtlasTest() override {
        atlas.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (target) SDL_FreeSurface(target);
    }
    void SetUp() override {
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        atlas = std::make_unique<TextAtlas>(renderer);
    }
    // A w x h surface of one opaque colour, in the pixel format SDL_ttf hands out.
    static SDL_Surface* solid(int w, int h, uint32_t argb) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(s, nullptr, argb);
        return s;
    }
    // The page's pixels as RGBA bytes, read back by drawing the page over the whole target.
    std::vector<uint8_t> readPage(SDL_Texture* page) {
        int w = 0, h = 0;
        SDL_QueryTexture(page, nullptr, nullptr, &w, &h);
        SDL_Surface* view = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
        std::vector<uint8_t> out(static_cast<std::size_t>(w) * h * 4);
        if (!view) return out;
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetTextureBlendMode(page, SDL_BLENDMODE_NONE);
        // Draw the page in 8 x 8 tiles into the small target and read each tile back.
        for (int ty = 0; ty < h; ty += 8) {
            for (int tx = 0; tx < w; tx += 8) {
                SDL_Rect src{tx, ty, 8, 8};
                SDL_RenderCopy(renderer, page, &src, nullptr);
                SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, view->pixels, view->pitch);
                for (int y = 0; y < 8 && ty + y < h; ++y) {
                    for (int x = 0; x < 8 && tx + x < w; ++x) {
                        const uint8_t* p =
                            static_cast<const uint8_t*>(view->pixels) + y * view->pitch + x * 4;
                        std::copy(p, p + 4,
                                  out.begin() + ((static_cast<std::size_t>(ty + y) * w + tx + x) * 4));
                    }
                }
            }
        }
        SDL_FreeSurface(view);
        SDL_SetTextureBlendMode(page, SDL_BLENDMODE_BLEND);
        return out;
    }

    // The RGBA bytes of the page pixel (x, y) in what readPage returned.
    static const uint8_t* texel(const std::vector<uint8_t>& page, int x, int y) {
        return page.data() + (static_cast<std::size_t>(y) * TextAtlas::kPageWidth + x) * 4;
    }

    SDL_Surface* target = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<TextAtlas> atlas;
};

bool overlap(const AtlasSlot& a, const AtlasSlot& b, int pad) {
    return a.texture == b.texture && a.x - pad < b.x + b.w + pad && b.x - pad < a.x + a.w + pad &&
           a.y - pad < b.y + b.h + pad && b.y - pad < a.y + a.h + pad;
}

TEST_F(TextAtlasTest, PlacesOfManySizesStayApartAndInsideTheirPage) {
    std::vector<AtlasSlot> slots;
    // Labels of many widths and heights, enough to need more than one shelf and more than one page.
    for (int i = 0; i < 120; ++i) {
        SDL_Surface* s = solid(20 + (i * 37) % (TextAtlas::kPageWidth - 40), 18 + (i * 13) % 90, 0xffffffffu);
        slots.push_back(atlas->place(s));
        SDL_FreeSurface(s);
        ASSERT_NE(slots.back().texture, nullptr) << "slot " << i;
    }
    EXPECT_GT(atlas->pageCount(), 1);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const AtlasSlot& a = slots[i];
        EXPECT_GE(a.x, TextAtlas::kPadding);
        EXPECT_GE(a.y, TextAtlas::kPadding);
        EXPECT_LE(a.x + a.w + TextAtlas::kPadding, TextAtlas::kPageWidth);
        EXPECT_LE(a.y + a.h + TextAtlas::kPadding, TextAtlas::kPageHeight);
        // The white block's place is never handed out.
        EXPECT_FALSE(a.page == 0 && a.x < 6 && a.y < 6) << "slot " << i;
        for (std::size_t j = i + 1; j < slots.size(); ++j) {
            // Not even the transparent padding of two slots shares a pixel.
            EXPECT_FALSE(overlap(a, slots[j], TextAtlas::kPadding)) << "slots " << i << " and " << j;
        }
    }
    for (auto& s : slots) atlas->release(s);
    EXPECT_EQ(atlas->pageCount(), 1) << "emptied pages are freed, the first is kept for the white block";
}

TEST_F(TextAtlasTest, PixelsArrivePaddedAndTheWhiteBlockIsWhite) {
    SDL_Surface* red = solid(10, 6, 0xffff0000u);
    AtlasSlot a = atlas->place(red);
    SDL_FreeSurface(red);
    ASSERT_NE(a.texture, nullptr);
    std::vector<uint8_t> px = readPage(a.texture);
    auto at = [&](int x, int y) { return texel(px, x, y); };
    for (int y = a.y - 1; y <= a.y + a.h; ++y) {
        for (int x = a.x - 1; x <= a.x + a.w; ++x) {
            const uint8_t* p = at(x, y);
            bool inside = x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h;
            if (inside) {
                EXPECT_TRUE(p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] == 255) << x << "," << y;
            } else {
                EXPECT_EQ(p[3], 0) << "padding at " << x << "," << y;
            }
        }
    }
    TextAtlas::White w = atlas->white(a.page);
    EXPECT_EQ(w.texture, a.texture);
    int wx = static_cast<int>(w.u * TextAtlas::kPageWidth),
        wy = static_cast<int>(w.v * TextAtlas::kPageHeight);
    // The four texels around the sampled point are white, so filtering gives white.
    for (int y = wy - 1; y <= wy; ++y) {
        for (int x = wx - 1; x <= wx; ++x) {
            const uint8_t* p = at(x, y);
            EXPECT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255) << x << "," << y;
        }
    }
    atlas->release(a);
    EXPECT_EQ(a.texture, nullptr);
}

TEST_F(TextAtlasTest, ReleasedSpaceIsReusedAndOversizedPixelsGetTheirOwnTexture) {
    std::vector<AtlasSlot> first;
    for (int i = 0; i < 40; ++i) {
        SDL_Surface* s = solid(90, 40, 0xffffffffu);
        first.push_back(atlas->place(s));
        SDL_FreeSurface(s);
    }
    AtlasSlot freed = first[17];
    atlas->release(first[17]);
    // A text changing every frame (a score) takes the place its old pixels left, not new space.
    for (int round = 0; round < 50; ++round) {
        SDL_Surface* s = solid(90, 40, 0xffffffffu);
        AtlasSlot again = atlas->place(s);
        SDL_FreeSurface(s);
        EXPECT_EQ(again.page, freed.page);
        EXPECT_EQ(again.x, freed.x);
        EXPECT_EQ(again.y, freed.y);
        atlas->release(again);
    }
    EXPECT_EQ(atlas->pageCount(), 1);

    // Wider than a page, or taller than a shared piece may be (a paragraph): a texture of just its size.
    struct Case {
        int w, h;
        bool own;
    };
    const int tallest = TextAtlas::kTallestShared - 2 * TextAtlas::kPadding;
    for (const Case& c : {Case{TextAtlas::kPageWidth + 10, 30, true}, Case{300, tallest + 1, true},
                          Case{300, tallest, false}}) {
        SDL_Surface* big = solid(c.w, c.h, 0xffffffffu);
        AtlasSlot slot = atlas->place(big);
        SDL_FreeSurface(big);
        ASSERT_NE(slot.texture, nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(slot.page < 0, c.own) << c.w << "x" << c.h;
        if (c.own) {
            int w = 0, h = 0;
            SDL_QueryTexture(slot.texture, nullptr, nullptr, &w, &h);
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        }
        atlas->release(slot);
    }
    for (auto& s : first) atlas->release(s);
}

TEST_F(TextAtlasTest, APieceGoesIntoATallerShelfBeforeANewPageIsMade) {
    // Shelves down to the bottom of the first page: one 152 rows tall and half empty, four full ones.
    std::vector<AtlasSlot> slots;
    auto put = [&](int w, int h) {
        SDL_Surface* s = solid(w, h, 0xffffffffu);
        slots.push_back(atlas->place(s));
        SDL_FreeSurface(s);
        return slots.back();
    };
    const int full = TextAtlas::kPageWidth - 24;
    const AtlasSlot tall = put(TextAtlas::kPageWidth / 2, 150);
    for (int i = 0; i < 4; ++i) put(full, 80);
    put(full, 10);
    ASSERT_EQ(atlas->pageCount(), 1);
    // No shelf of about its height has room and no new shelf fits below the others: the half-empty tall
    // shelf takes it, and no second page (all of whose memory is taken at once) is made.
    const AtlasSlot small = put(TextAtlas::kPageWidth / 5, 40);
    EXPECT_EQ(atlas->pageCount(), 1);
    EXPECT_EQ(small.page, tall.page);
    EXPECT_EQ(small.y, tall.y);
    EXPECT_FALSE(overlap(small, tall, TextAtlas::kPadding));
    for (auto& s : slots) atlas->release(s);
}

TEST_F(TextAtlasTest, ArtIsBorderedWithCopiesOfItsEdge) {
    // Red on the left half, blue on the right: the border repeats the pixel next to it, corners included.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 6, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Rect left{0, 0, 4, 6}, right{4, 0, 4, 6};
    SDL_FillRect(s, &left, SDL_MapRGBA(s->format, 255, 0, 0, 255));
    SDL_FillRect(s, &right, SDL_MapRGBA(s->format, 0, 0, 255, 255));
    AtlasSlot a = atlas->place(s, TextAtlas::Border::edge);
    SDL_FreeSurface(s);
    ASSERT_NE(a.texture, nullptr);
    std::vector<uint8_t> px = readPage(a.texture);
    auto at = [&](int x, int y) { return texel(px, x, y); };
    for (int y = a.y - 1; y <= a.y + a.h; ++y) {
        for (int x = a.x - 1; x <= a.x + a.w; ++x) {
            const bool redSide = x < a.x + 4;
            const uint8_t* p = at(x, y);
            EXPECT_EQ(p[0], redSide ? 255 : 0) << x << "," << y;
            EXPECT_EQ(p[2], redSide ? 0 : 255) << x << "," << y;
            EXPECT_EQ(p[3], 255) << x << "," << y;
        }
    }
    atlas->release(a);
}

}  // namespace
