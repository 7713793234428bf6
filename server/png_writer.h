// A minimal PNG encoder (8-bit RGB or RGBA, uncompressed deflate blocks) for the pictures the server hands
// out: the development identity provider's and the default avatars.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wbserver {

// A size x size picture: a disc of `foreground` on `background`.
std::string avatarPng(int size, uint32_t background, uint32_t foreground);

// A PNG of width x height pixels given row by row, 3 bytes a pixel (RGB) or 4 (RGBA, with `alpha`).
std::string encodePng(int width, int height, const std::vector<unsigned char>& pixels, bool alpha);

}  // namespace wbserver
