/*
 * Checks picture bytes and adds them to the art library under a name. registerImage() goes from
 * cheap tests to costly ones: name and byte count, then the size read from the PNG or JPEG header,
 * and decoding last. The limits are tested against the header's size, and the decoded picture has
 * to agree with it. A large picture may be scaled down before it is stored, and a failure comes
 * back as an Error with nothing registered.
 */
#include "engine/image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/log.h"
#include "engine/presentation/art_library.h"

namespace wb {

namespace {

// The caller must know that at + 3 is inside b. Going through unsigned char keeps bytes of 0x80
// and above from being sign-extended into the higher bits.
uint32_t bigEndian32(std::string_view b, std::size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

int bigEndian16(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) << 8 | static_cast<unsigned char>(b[at + 1]);
}

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// A PNG starts with its signature and the IHDR chunk: length 13, "IHDR", width, height (4 bytes each).
Result<ImageInfo> pngHeader(std::string_view b) {
    // The 24 bytes hold the signature (8), the chunk length (4), its type (4), the width (4) and
    // the height (4), which covers the reads below.
    if (b.size() < 24 || bigEndian32(b, 8) != 13 || b.substr(12, 4) != "IHDR") {
        return Error{"a PNG without its header chunk"};
    }
    const uint32_t w = bigEndian32(b, 16), h = bigEndian32(b, 20);
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return Error{"a PNG with an impossible size"};
    return ImageInfo{ImageFormat::png, static_cast<int>(w), static_cast<int>(h)};
}

// A JPEG's size is in its start-of-frame segment: walk the segments from the start-of-image marker until
// one (SOF0 to SOF15 but DHT, JPG and DAC) is found, before the scan starts.
Result<ImageInfo> jpegHeader(std::string_view b) {
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xFF) return Error{"a JPEG whose segments are broken"};
        const int marker = static_cast<unsigned char>(b[at + 1]);
        if (marker == 0xFF) {  // fill byte
            // One step, not two: the second 0xFF may itself begin the real marker.
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) break;  // end of image, start of scan: no frame header
        const int length = bigEndian16(b, at + 2);
        // The length counts its own two bytes, so a smaller value cannot be right.
        if (length < 2) return Error{"a JPEG whose segments are broken"};
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Length (2), precision (1), height (2) and width (2) make the 7; after the two marker
            // bytes, the last byte read is at + 8.
            if (length < 7 || at + 9 > b.size()) break;
            const int h = bigEndian16(b, at + 5), w = bigEndian16(b, at + 7);
            if (w == 0 || h == 0) return Error{"a JPEG with an impossible size"};
            return ImageInfo{ImageFormat::jpeg, w, h};
        }
        // A segment of length 16 at offset 2 leads to offset 20: two marker bytes, then the
        // length, which includes itself.
        at += 2 + static_cast<std::size_t>(length);
    }
    return Error{"a JPEG without a frame header"};
}

}  // namespace

Result<ImageInfo> readImageHeader(std::string_view bytes) {
    if (bytes.starts_with(kPngSignature)) return pngHeader(bytes);
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF) {
        return jpegHeader(bytes);
    }
    return Error{"not a PNG or JPEG picture"};
}

Result<ImageInfo> registerImage(const std::string& name, std::string_view bytes, const ImageLimits& limits) {
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/' ||
        name.find('\\') != std::string::npos) {
        return Error{str("\"", name, "\" is not a usable art name")};
    }
    if (bytes.empty()) return Error{"no picture data"};
    // The INT32_MAX bound keeps the cast to int for SDL_RWFromConstMem below from changing the
    // value.
    if (bytes.size() > limits.maxBytes || bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        return Error{str("a picture of ", bytes.size(), " bytes is over the limit of ", limits.maxBytes)};
    }
    Result<ImageInfo> info = readImageHeader(bytes);
    if (!info) return info;
    // Tested before decoding, so that a small file claiming a huge picture does not cost the
    // memory for its pixels.
    if (info->width > limits.maxWidth || info->height > limits.maxHeight) {
        return Error{str("a picture of ", info->width, " x ", info->height, " pixels is over the limit of ",
                         limits.maxWidth, " x ", limits.maxHeight)};
    }
    // The decoder is named: the bytes are never offered to the other formats SDL_image knows.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The argument 1 has SDL_image close rw, also when decoding fails.
    SDL_Surface* decoded =
        rw ? IMG_LoadTyped_RW(rw, 1, info->format == ImageFormat::png ? "PNG" : "JPG") : nullptr;
    if (!decoded) return Error{str("the picture could not be decoded (", IMG_GetError(), ")")};
    if (decoded->w != info->width || decoded->h != info->height) {
        SDL_FreeSurface(decoded);
        return Error{"the decoded picture does not have the size its header gives"};
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(decoded);
    if (!rgba) return Error{str("the picture could not be converted (", SDL_GetError(), ")")};
    const int longSide = std::max(rgba->w, rgba->h);
    // With keepPixels at 1000, a 4000 x 3000 picture gets f = 0.25 and becomes 1000 x 750; the
    // minimum of 1 keeps a 4000 x 1 strip from rounding to no height.
    if (limits.keepPixels > 0 && longSide > limits.keepPixels) {
        const double f = static_cast<double>(limits.keepPixels) / longSide;
        const int w = std::max(1, static_cast<int>(std::lround(rgba->w * f)));
        const int h = std::max(1, static_cast<int>(std::lround(rgba->h * f)));
        SDL_Surface* kept = detail::scaledCopy(rgba, w, h);
        SDL_FreeSurface(rgba);
        if (!kept) return Error{"the picture could not be scaled down"};
        rgba = kept;
    }
    detail::ArtLibrary::instance().addImage(name, rgba);
    // Still the size from the header, even when a scaled-down copy was stored.
    return info;
}

bool hasImage(std::string_view name) {
    return detail::ArtLibrary::instance().hasImage(name);
}

}  // namespace wb
