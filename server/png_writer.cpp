/*
 * Builds a PNG in memory, with no compression library. encodePng puts a filter byte before each
 * row, wraps the rows in a zlib stream of stored blocks and emits the header, data and end chunks,
 * each with its own checksum. avatarPng only draws the RGB pixels of a disc and hands them to
 * encodePng.
 */
#include "server/png_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace wbserver {

namespace {

// The table is built once, on first use. Passing an earlier result as `crc` continues that
// checksum over more data.
uint32_t crc32(const unsigned char* data, size_t size, uint32_t crc = 0) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The length counts only the data, whereas the checksum covers the type and the data.
void chunk(std::string& out, const char* type, const std::string& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    put32(out, crc32(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
}

}  // namespace

std::string avatarPng(int size, uint32_t background, uint32_t foreground) {
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<size_t>(size) * size * 3);
    // The middle lies between pixels when the size is even. With size 5 the centre is 2 and the
    // radius 1.8: pixel (3,3) has squared distance 2, within 3.24, but (4,2) has 4 and stays
    // background.
    float centre = (size - 1) / 2.0f;
    float radius = size * 0.36f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float dx = x - centre, dy = y - centre;
            uint32_t colour = dx * dx + dy * dy <= radius * radius ? foreground : background;
            rgb.push_back((colour >> 16) & 0xFF);
            rgb.push_back((colour >> 8) & 0xFF);
            rgb.push_back(colour & 0xFF);
        }
    }
    return encodePng(size, size, rgb, false);
}

// `pixels` must hold at least width * height * 3 bytes, or * 4 with `alpha`, with no padding
// between rows.
std::string encodePng(int width, int height, const std::vector<unsigned char>& pixels, bool alpha) {
    const size_t stride = static_cast<size_t>(width) * (alpha ? 4 : 3);
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<size_t>(height) * (stride + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), pixels.begin() + static_cast<std::ptrdiff_t>(y * stride),
                   pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
    }
    // zlib stream of stored blocks.
    std::string z = "\x78\x01";
    // Adler-32 of the unpacked bytes, which ends the zlib stream.
    uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block holds at most 65535 bytes. For example, 70000 bytes become a block of 65535
    // and a final one of 4465, whose length is written low byte first as 71 11, then its
    // complement 8E EE. Empty input still needs one final block, hence the extra condition and the
    // break.
    for (size_t offset = 0; offset < raw.size() || raw.empty();) {
        size_t length = std::min<size_t>(65535, raw.size() - offset);
        bool last = offset + length >= raw.size();
        z += static_cast<char>(last ? 1 : 0);
        z += static_cast<char>(length & 0xFF);
        z += static_cast<char>(length >> 8);
        z += static_cast<char>(~length & 0xFF);
        z += static_cast<char>((~length >> 8) & 0xFF);
        z.append(reinterpret_cast<const char*>(raw.data() + offset), length);
        offset += length;
        if (raw.empty()) break;
    }
    put32(z, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    // The explicit length 5 keeps the zero bytes, at which a plain C string would end.
    header += std::string(alpha ? "\x08\x06\x00\x00\x00" : "\x08\x02\x00\x00\x00", 5);  // 8-bit RGB(A)
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

}  // namespace wbserver
