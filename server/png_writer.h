// A minimal PNG encoder (8-bit RGB, uncompressed deflate blocks) for the pictures the development
// identity provider hands out.
#pragma once

#include <cstdint>
#include <string>

namespace wbserver {

// A size x size picture: a disc of `foreground` on `background`.
std::string avatarPng(int size, uint32_t background, uint32_t foreground);

}  // namespace wbserver
