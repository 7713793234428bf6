// SVG sizing, art lookup and colour sampling of sprites (no window needed).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine/log.h"
#include "engine/presentation/art_library.h"
#include "presentation_support.h"

using namespace wb;
using wbtest::describe;
using wbtest::near;

namespace {

TEST(SvgResizeTest, RootWidthAndHeightAreRewritten) {
    struct Case {
        const char* svg;
        const char* expectedRoot;  // the root tag after rewriting to 64 x 32
    };
    const Case cases[] = {
        {R"(<svg width="10" height="20" viewBox="0 0 10 20"><rect/></svg>)",
         R"(<svg   viewBox="0 0 10 20" width="64" height="32">)"},
        {R"(<?xml version="1.0"?><svg xmlns="x" width='16px' height='8px'><g/></svg>)",
         R"(<svg xmlns="x"   width="64" height="32" viewBox="0 0 16 8">)"},
        {R"(<svg viewBox="0 0 5 5"><circle/></svg>)", R"(<svg viewBox="0 0 5 5" width="64" height="32">)"},
        {R"(<!-- <svg width="1"> --><svg data-width="3" width="4" height="4"/>)",
         R"(<svg data-width="3"   width="64" height="32" viewBox="0 0 4 4"/>)"},
    };
    for (const Case& c : cases) {
        std::string out = detail::resizeSvg(c.svg, 64, 32);
        EXPECT_NE(out.find(c.expectedRoot), std::string::npos) << c.svg << "\n -> " << out;
    }
    EXPECT_EQ(detail::resizeSvg("no markup here", 8, 8), "");
    EXPECT_EQ(detail::resizeSvg("<svgfoo/>", 8, 8), "");
}

TEST(SvgResizeTest, SizeBucketsRoundUpAndAreBounded) {
    EXPECT_EQ(detail::sizeBucket(0.f), 8);
    EXPECT_EQ(detail::sizeBucket(8.f), 8);
    EXPECT_GE(detail::sizeBucket(100.f), 100);
    EXPECT_LT(detail::sizeBucket(100.f), 130);
    EXPECT_EQ(detail::sizeBucket(1e6f), 2048);
    EXPECT_EQ(detail::sizeBucket(99.f), detail::sizeBucket(100.f)) << "near sizes share a texture";
}

// Large art is rasterised a strip of rows at a time; stacked, the strips must give the whole picture (no
// seams, no shifted or rescaled strips). Odd sizes and a short last strip included.
TEST(ArtStripsTest, StripsStackUpToTheWholePicture) {
    clearArtDirectories();
    addArtDirectory(wbtest::kFixtures);
    struct Case {
        const char* name;
        int width, height, rows;
    };
    const Case cases[] = {
        {"background", 270, 481, 64},       // the game's own, gradients and shapes crossing strip edges
        {"halves", 33, 50, 7},             // the colour edge falls inside a strip
        {"solid_yellow_noviewbox", 40, 30, 16},  // no viewBox: the loader's own one
        {"@circle", 37, 41, 10},
        {"nothing_here", 20, 20, 6},       // missing art draws the stand-in circle in strips too
    };
    LogCapture log;  // the missing name logs once
    for (const Case& c : cases) {
        auto& lib = detail::ArtLibrary::instance();
        SDL_Surface* whole = lib.rasterize(c.name, c.width, c.height);
        ASSERT_NE(whole, nullptr) << c.name;
        int worst = 0, badRow = -1;
        for (int y0 = 0; y0 < c.height; y0 += c.rows) {
            int rows = std::min(c.rows, c.height - y0);
            SDL_Surface* strip = lib.rasterizeRows(c.name, c.width, c.height, y0, rows);
            ASSERT_NE(strip, nullptr) << c.name << " rows from " << y0;
            ASSERT_EQ(strip->w, c.width);
            ASSERT_EQ(strip->h, rows);
            for (int y = 0; y < rows; ++y) {
                const auto* a = static_cast<const uint8_t*>(whole->pixels) + (y0 + y) * whole->pitch;
                const auto* b = static_cast<const uint8_t*>(strip->pixels) + y * strip->pitch;
                for (int i = 0; i < c.width * 4; ++i) {
                    int d = std::abs(a[i] - b[i]);
                    if (d > worst) {
                        worst = d;
                        badRow = y0 + y;
                    }
                }
            }
            SDL_FreeSurface(strip);
        }
        SDL_FreeSurface(whole);
        EXPECT_LE(worst, 4) << c.name << ": strips differ from the whole picture by " << worst << " at row "
                            << badRow;
    }
    auto& lib = detail::ArtLibrary::instance();
    EXPECT_EQ(lib.rasterizeRows("halves", 10, 10, 8, 4), nullptr) << "rows past the bottom";
    EXPECT_EQ(lib.rasterizeRows("halves", 10, 10, -1, 2), nullptr);
    EXPECT_EQ(lib.rasterizeRows("halves", 0, 10, 0, 2), nullptr);
    EXPECT_EQ(detail::svgRows(R"(<svg viewBox="0 0 4 4" preserveAspectRatio="xMinYMin"/>)", 8, 8, 0, 4), "")
        << "art that places itself is not cut into strips";
    clearArtDirectories();
}

TEST(SampleSpriteTest, BilinearColourWithVUpFromTheBottom) {
    clearArtDirectories();
    addArtDirectory(wbtest::kFixtures);
    // halves: red in the upper half, blue in the lower half.
    struct Case {
        Vec2 uv;
        Color expected;
    };
    const Case cases[] = {
        {{0.5f, 0.9f}, {1, 0, 0, 1}},
        {{0.5f, 0.1f}, {0, 0, 1, 1}},
        {{0.f, 1.f}, {1, 0, 0, 1}},       // corners clamp to the edge texels
        {{1.f, 0.f}, {0, 0, 1, 1}},
        {{0.5f, 0.5f}, {0.5f, 0, 0.5f, 1}},  // the seam blends both
        {{-3.f, 7.f}, {1, 0, 0, 1}},      // out of range clamps
    };
    for (const Case& c : cases) {
        Color got = sampleSprite("halves", c.uv);
        EXPECT_TRUE(near(got, c.expected, 0.1f)) << c.uv.x << "," << c.uv.y << " -> " << describe(got);
    }
    // The game's own blue bubble, sampled where the aim line takes its colour: clearly blue.
    Color blue = sampleSprite("ball_blue", {0.5f, 0.15f});
    EXPECT_TRUE(blue.b > blue.r + 0.3f && blue.b > blue.g + 0.2f && blue.a > 0.9f) << describe(blue);
    clearArtDirectories();
}

TEST(SampleSpriteTest, MissingOrBrokenArtAnswersWhiteAndSaysSo) {
    clearArtDirectories();
    addArtDirectory(wbtest::kFixtures);
    LogCapture log;
    EXPECT_EQ(sampleSprite("nothing_here", {0.5f, 0.5f}), Color::white());
    EXPECT_EQ(sampleSprite("broken", {0.5f, 0.5f}), Color::white());
    EXPECT_TRUE(log.contains("nothing_here"));
    EXPECT_TRUE(log.contains("broken"));
    EXPECT_FALSE(hasArt("nothing_here"));
    EXPECT_TRUE(hasArt("solid_red"));
    EXPECT_FALSE(hasArt("../fixtures/solid_red")) << "names do not climb out of the art folders";
    clearArtDirectories();
}

TEST(SampleSpriteTest, WorksWithoutAnEngine) {
    clearArtDirectories();
    addArtDirectory(wbtest::kFixtures);
    ASSERT_FALSE(Engine::hasCurrent());
    EXPECT_TRUE(near(sampleSprite("solid_green", {0.3f, 0.3f}), {0, 1, 0, 1}));
    clearArtDirectories();
}

}  // namespace
