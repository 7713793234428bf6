#pragma once
// Pictures from bytes: a PNG or JPEG (a downloaded picture, a file read from a cache) decoded and kept in the
// art library under a name, so that sprites and interface images draw it like any SVG art.
//
// The bytes are outside input. They are checked before anything is decoded: their count against a byte
// limit, their format (PNG or JPEG only, by their signature) and the width and height read from their header
// against a size limit. A picture that fails a check or does not decode is an error value, never a crash,
// and leaves the art library as it was. A decoded picture larger than `keepPixels` on its long side is kept
// scaled down to that (the drawn sizes are made from the kept copy).
//
// A name holds its picture for the rest of the run. Registering a name again replaces its pixels, but what
// was already drawn from the old ones may stay on screen: use a new name for new pixels (a name made from
// the bytes' hash does that by itself). A registered picture hides an SVG file of the same name.
//
// Main thread only.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/result.h"

namespace wb {

enum class ImageFormat { png, jpeg };

struct ImageInfo {
    ImageFormat format = ImageFormat::png;
    int width = 0;  // pixels, as the picture's header says
    int height = 0;
};

struct ImageLimits {
    std::size_t maxBytes = 1u << 20;
    int maxWidth = 1024;
    int maxHeight = 1024;
    int keepPixels = 256;  // long side of the copy kept in the art library
};

// The format and the size from the header, without decoding. An error for anything but a PNG or JPEG whose
// header gives a size of at least 1 x 1.
Result<ImageInfo> readImageHeader(std::string_view bytes);

// Checks and decodes `bytes`, then registers the picture as art `name` (a plain name as for art files: no
// "..", no leading '/'). Returns the picture's header information.
Result<ImageInfo> registerImage(const std::string& name, std::string_view bytes,
                                const ImageLimits& limits = {});

// A picture registered with registerImage (SVG art files do not count).
bool hasImage(std::string_view name);

}  // namespace wb
