// Pictures from bytes: what is checked before decoding, what a bad picture gives (an error, the art library
// untouched), and that a registered picture draws as art of its own size and colours.
#include "engine/image.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/graphics.h"
#include "engine/presentation/art_library.h"
#include "support/temp_dir.h"

using namespace wb;

namespace {

// A picture of w x h pixels, red on the left half and blue on the right, saved as PNG or JPEG bytes.
std::string pictureBytes(int w, int h, bool jpeg = false) {
    // RGBA32 means the bytes lie in memory as R, G, B, A on every platform, which the byte indexes
    // below rely on.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < h; ++y) {
        // Rows are reached through the pitch, since a surface may pad them beyond 4 * w bytes.
        auto* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < w; ++x) {
            // The halving is an integer division, so an odd width gives blue the extra column: 5
            // pixels make 2 red and 3 blue.
            const bool left = x < w / 2;
            row[4 * x] = left ? 255 : 0;
            row[4 * x + 1] = 0;
            row[4 * x + 2] = left ? 0 : 255;
            row[4 * x + 3] = 255;
        }
    }
    // The encoders write to a file here, so the bytes take a detour through the disk. The
    // directory object has to live until the stream has been read.
    wbtest::TempDir dir("wb_image_");
    const std::string file = (dir.path() / (jpeg ? "p.jpg" : "p.png")).string();
    const int saved = jpeg ? IMG_SaveJPG(s, file.c_str(), 95) : IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
    EXPECT_EQ(saved, 0) << IMG_GetError();
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A PNG signature and header chunk claiming w x h pixels, followed by nothing usable.
std::string pngHeaderOnly(uint32_t w, uint32_t h) {
    std::string b("\x89PNG\r\n\x1a\n", 8);
    // The explicit length is needed because the literal starts with zero bytes; built from the
    // bare literal, the string would be empty.
    b += std::string("\0\0\0\x0dIHDR", 8);
    for (uint32_t v : {w, h}) {
        // PNG stores sizes with the highest byte first, so 40000 becomes the bytes 00 00 9c 40.
        for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xff);
    }
    b += std::string("\x08\x06\0\0\0", 5);
    b += std::string(4, '\0');  // a CRC that is wrong
    return b;
}

struct Rgba {
    int r, g, b, a;
};

// Expects four bytes per pixel in R, G, B, A order and does not check x or y against the surface.
// Plain ints come back so that differences can go below zero.
Rgba pixel(SDL_Surface* s, int x, int y) {
    const auto* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

TEST(ImageTest, HeadersGiveFormatAndSizeWithoutDecoding) {
    const std::string png = pictureBytes(12, 7), jpeg = pictureBytes(20, 10, true);
    auto p = readImageHeader(png);
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_EQ(p->format, ImageFormat::png);
    EXPECT_EQ(p->width, 12);
    EXPECT_EQ(p->height, 7);
    auto j = readImageHeader(jpeg);
    ASSERT_TRUE(j.ok()) << j.error();
    EXPECT_EQ(j->format, ImageFormat::jpeg);
    EXPECT_EQ(j->width, 20);
    EXPECT_EQ(j->height, 10);
    // There is no pixel data behind this header, so success shows that the size comes from the
    // header alone. Reading it applies no size limit either; registerImage refuses 30000 x 30000
    // further down.
    auto big = readImageHeader(pngHeaderOnly(40000, 30000));
    ASSERT_TRUE(big.ok());
    EXPECT_EQ(big->width, 40000);
    // In turn: empty input, another format's signature, a zero width, a PNG cut after its width
    // but before its height, a JPEG cut before its size, and a JPEG that ends right after it
    // starts.
    for (std::string bad : {std::string(), std::string("GIF89a......"), pngHeaderOnly(0, 5),
                            png.substr(0, 20), jpeg.substr(0, 4), std::string("\xff\xd8\xff\xd9", 4)}) {
        EXPECT_FALSE(readImageHeader(bad).ok()) << bad.size() << " bytes";
    }
}

TEST(ImageTest, BadPicturesAreRefusedAndLeaveNothingBehind) {
    const std::string png = pictureBytes(16, 16);
    ImageLimits tight;
    // One byte under the real length, so a picture that is otherwise good can fail on this limit
    // alone.
    tight.maxBytes = png.size() - 1;
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        ImageLimits limits;
        const char* says;  // a piece of the error message
    };
    // Each row is meant to fail at a different check, which the message proves. The truncated PNG
    // still has its whole header and so gets as far as decoding, while the huge one is refused by
    // its claimed size before that.
    const std::vector<Case> cases = {
        {"no bytes", "bad_empty", "", {}, "no picture data"},
        {"not a picture", "bad_text", "<html>nothing to see</html>", {}, "not a PNG or JPEG"},
        {"an SVG is not taken from bytes",
         "bad_svg",
         R"(<svg width="4" height="4"/>)",
         {},
         "not a PNG or JPEG"},
        {"a truncated PNG", "bad_truncated", png.substr(0, png.size() / 2), {}, "could not be decoded"},
        {"huge by its header's size", "bad_huge", pngHeaderOnly(30000, 30000), {}, "30000 x 30000"},
        {"huge by bytes", "bad_bytes", png, tight, "over the limit"},
        {"a name that climbs out", "../bad", png, {}, "not a usable art name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result<ImageInfo> r = registerImage(c.name, c.bytes, c.limits);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find(c.says), std::string::npos) << r.error();
        // A refused picture must not leave its name behind, neither as a registered image nor as
        // art that could be drawn.
        EXPECT_FALSE(hasImage(c.name));
        EXPECT_FALSE(hasArt(c.name));
    }
}

TEST(ImageTest, ARegisteredPictureDrawsAsArt) {
    struct Case {
        const char* name;
        std::string bytes;
        float aspect;
        int tolerance;  // JPEG is lossy
    };
    const std::vector<Case> cases = {
        {"test_picture_png", pictureBytes(40, 20), 2.f, 0},
        {"test_picture_jpeg", pictureBytes(40, 20, true), 2.f, 40},
        // Larger than the kept size: kept at 256 x 128, the same shape.
        {"test_picture_large", pictureBytes(600, 300), 2.f, 0},
    };
    // The library is one shared instance and registered pictures stay in it after a test, so the
    // names used here should not be reused by tests that expect them missing.
    auto& lib = detail::ArtLibrary::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<ImageInfo> r = registerImage(c.name, c.bytes);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_TRUE(hasImage(c.name));
        EXPECT_TRUE(hasArt(c.name));
        EXPECT_FLOAT_EQ(lib.aspect(c.name), c.aspect);
        SDL_Surface* s = lib.rasterize(c.name, 32, 16);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->w, 32);
        EXPECT_EQ(s->h, 16);
        // At 32 pixels wide the colours meet at x = 16. Columns 4 and 27 are far enough away that
        // blending from scaling or JPEG compression at the edge does not reach them.
        const Rgba left = pixel(s, 4, 8), right = pixel(s, 27, 8);
        EXPECT_NEAR(left.r, 255, c.tolerance);
        EXPECT_NEAR(left.b, 0, c.tolerance);
        EXPECT_NEAR(right.r, 0, c.tolerance);
        EXPECT_NEAR(right.b, 255, c.tolerance);
        // This asks for 6 rows starting at row 4, so row 2 of the strip is row 4 + 2 = 6 of the
        // whole picture.
        SDL_Surface* rows = lib.rasterizeRows(c.name, 32, 16, 4, 6);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->h, 6);
        EXPECT_EQ(pixel(rows, 4, 2).r, pixel(s, 4, 6).r) << "rows are the whole picture's rows";
        SDL_FreeSurface(rows);
        SDL_FreeSurface(s);
        // Sampling reads the picture like any art.
        EXPECT_GT(sampleSprite(c.name, {0.1f, 0.5f}).r, 0.8f);
        EXPECT_LT(sampleSprite(c.name, {0.9f, 0.5f}).r, 0.2f);
    }
    // Forgetting the art files keeps registered pictures.
    lib.reset();
    EXPECT_TRUE(hasArt("test_picture_png"));
}

TEST(ImageTest, APictureReplacesArtOfTheSameNameFoundMissingBefore) {
    auto& lib = detail::ArtLibrary::instance();
    // Asking first matters: the library has then already answered for this name as missing, and
    // registering must override anything it kept from that. The aspect goes from the circle's 1 to
    // 30 / 10 = 3.
    EXPECT_FLOAT_EQ(lib.aspect("test_late_picture"), 1.f) << "missing art draws as a circle";
    ASSERT_TRUE(registerImage("test_late_picture", pictureBytes(30, 10)).ok());
    EXPECT_FLOAT_EQ(lib.aspect("test_late_picture"), 3.f);
}

}  // namespace
