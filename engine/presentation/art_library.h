#pragma once
// The art library: SVG files found by name, rasterised by SDL2_image (nanosvg) at the pixel size asked for,
// plus the built-in shapes and the pictures registered from bytes (engine/image.h), scaled to the size asked
// for. Rasterised surfaces are handed to the caller; the library keeps the file texts and
// one small rasterised copy per sprite for colour sampling. A missing or broken file is reported once and
// stands in as "@circle".
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

struct SDL_Surface;

namespace wb::detail {

// The SVG text with the root element's width and height set to `width` x `height` pixels. A root without
// a viewBox gets one from its old width and height, so that the drawing scales instead of being cropped.
// Returns an empty string when there is no <svg> root element.
std::string resizeSvg(std::string_view svg, int width, int height);

// Pixel size buckets: a requested size is rounded up to the next step of a ~1.25x series (8 to 2048), so
// that slowly scaling sprites reuse a few textures.
int sizeBucket(float pixels);

class ArtLibrary {
public:
    static ArtLibrary& instance();
    ArtLibrary() = default;
    ArtLibrary(const ArtLibrary&) = delete;
    ArtLibrary& operator=(const ArtLibrary&) = delete;
    ~ArtLibrary();  // the sampling copies and pictures are plain surfaces, freed with the library

    void addDirectory(const std::filesystem::path& dir);
    void clearDirectories();
    bool has(std::string_view name);
    // Width / height of the art (1 for the built-in shapes and for missing art).
    float aspect(std::string_view name);
    // A new RGBA32 surface of the art at width x height pixels (the caller frees it), or nullptr if the
    // size is not positive. Missing or broken art gives the "@circle" shape.
    SDL_Surface* rasterize(std::string_view name, int width, int height);
    // Rows [firstRow, firstRow + rows) of the art drawn at width x height pixels, as a new RGBA32 surface of
    // width x rows pixels (the caller frees it): the same pixels as those rows of rasterize(), without
    // holding the whole picture in memory at once. nullptr if the sizes or rows are out of range.
    SDL_Surface* rasterizeRows(std::string_view name, int width, int height, int firstRow, int rows);
    Color sample(std::string_view name, Vec2 uv);
    // Forgets the files read so far (tests that rewrite fixture files); registered pictures stay.
    void reset();

    // Registers a decoded picture (an RGBA32 surface, owned by the library from now on) as `name`,
    // replacing one registered before.
    void addImage(const std::string& name, SDL_Surface* rgba);
    bool hasImage(std::string_view name) const;

private:
    struct Entry {
        bool ok = false;
        std::string text;
        float width = 1.f, height = 1.f;
        SDL_Surface* sample = nullptr;
    };
    Entry& entry(std::string_view name);
    std::vector<std::filesystem::path> dirs();

    std::vector<std::filesystem::path> extraDirs_;
    std::map<std::string, Entry, std::less<>> entries_;
    std::map<std::string, SDL_Surface*, std::less<>> images_;
};

// A new RGBA32 copy of `rgba` (an RGBA32 surface) at width x height pixels, filtered: halved by 2 x 2
// averages while at least twice the size asked for, then stretched bilinearly. nullptr for sizes below 1.
SDL_Surface* scaledCopy(SDL_Surface* rgba, int width, int height);

bool isBuiltinArt(std::string_view name);
SDL_Surface* rasterizeBuiltin(std::string_view name, int width, int height);
// Rows [firstRow, firstRow + rows) of rasterizeBuiltin(name, width, height).
SDL_Surface* rasterizeBuiltinRows(std::string_view name, int width, int height, int firstRow, int rows);
// The SVG text (already sized by resizeSvg to width x height) cut down to the rows [firstRow, firstRow + rows):
// the root's height becomes `rows` and its viewBox the matching strip of the drawing, mapped exactly as the
// loader maps the whole picture (the viewBox stretched over width x height). Empty when the root has no
// usable viewBox or asks for its own preserveAspectRatio.
std::string svgRows(std::string_view sizedSvg, int width, int height, int firstRow, int rows);

}  // namespace wb::detail
