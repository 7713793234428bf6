/*
 * Draws named art into new 32-bit RGBA SDL surfaces of a requested size and reads single colours
 * from it. A name is tried as a built-in shape computed by formula, then as a registered picture,
 * then as an .svg file in the art folders, and entry() caches the outcome, failures included. SVG
 * art is kept as text: its root tag is rewritten for each size or strip of rows, then SDL_image
 * rasterises it. Art that cannot be had is drawn as a circle and sampled as white. The caches are
 * shared by all callers and used without a lock, so calls must not overlap.
 */
#include "engine/presentation/art_library.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/log.h"

namespace wb::detail {

namespace {

constexpr int kSampleSize = 64;  // pixels of the copy kept for colour sampling

// Finds the attribute `name="..."` (or '...') inside the tag text; returns the value's position and length.
bool findAttribute(std::string_view tag, std::string_view name, std::size_t& start, std::size_t& len,
                   std::size_t& attrStart, std::size_t& attrEnd) {
    std::size_t pos = 0;
    while ((pos = tag.find(name, pos)) != std::string_view::npos) {
        // Whitespace must come before the name and '=' after it, so looking for "width" passes
        // over "stroke-width" and goes on searching.
        bool boundary = pos > 0 && std::isspace(static_cast<unsigned char>(tag[pos - 1]));
        std::size_t eq = pos + name.size();
        while (eq < tag.size() && std::isspace(static_cast<unsigned char>(tag[eq]))) ++eq;
        if (boundary && eq < tag.size() && tag[eq] == '=') {
            std::size_t q = eq + 1;
            while (q < tag.size() && std::isspace(static_cast<unsigned char>(tag[q]))) ++q;
            if (q < tag.size() && (tag[q] == '"' || tag[q] == '\'')) {
                char quote = tag[q];
                std::size_t close = tag.find(quote, q + 1);
                if (close == std::string_view::npos) return false;
                start = q + 1;
                len = close - start;
                // Offsets count from the start of `tag`, and attrEnd is one past the closing
                // quote, so erasing attrEnd - attrStart characters removes the attribute. In `<svg
                // width="64"` the value starts at 12 with length 2, and the attribute spans 5 to
                // 15.
                attrStart = pos;
                attrEnd = close + 1;
                return true;
            }
        }
        pos += name.size();
    }
    return false;
}

// A length in pixels ("64", "64px", "64.5"); 0 for percentages and other units.
float parseLength(std::string_view v) {
    std::string s(v);
    char* end = nullptr;
    float f = std::strtof(s.c_str(), &end);
    if (end == s.c_str()) return 0.f;
    std::string_view unit(end);
    // Callers read 0 as "no size given": "50%" leaves the unit "%" and "2em" leaves "em", so both
    // give 0.
    if (!unit.empty() && unit != "px") return 0.f;
    return f;
}

// The root <svg ...> tag's range in the text: the first element, after any declaration, processing
// instruction or comment.
bool findRootTag(std::string_view svg, std::size_t& begin, std::size_t& end) {
    std::size_t pos = 0;
    while ((pos = svg.find('<', pos)) != std::string_view::npos) {
        std::string_view rest = svg.substr(pos);
        std::string_view closer;
        // The comment test must come before the "<!" one: a comment may contain '>', which would
        // end the skip too early, and a "<svg" inside it would then pass for the root.
        if (rest.starts_with("<!--")) {
            closer = "-->";
        } else if (rest.starts_with("<?")) {
            closer = "?>";
        } else if (rest.starts_with("<!")) {
            closer = ">";
        }
        if (!closer.empty()) {
            std::size_t skip = svg.find(closer, pos + 2);
            if (skip == std::string_view::npos) return false;
            pos = skip + closer.size();
            continue;
        }
        // The four characters of "<svg" must be followed by whitespace, '>' or '/', otherwise a
        // longer element name such as "<svgfoo" would match.
        std::size_t after = pos + 4;
        if (!rest.starts_with("<svg") || after >= svg.size() ||
            !(std::isspace(static_cast<unsigned char>(svg[after])) || svg[after] == '>' || svg[after] == '/')) {
            return false;  // the first element is not <svg>
        }
        std::size_t close = svg.find('>', after);
        if (close == std::string_view::npos) return false;
        begin = pos;
        // The range leaves out '>' but keeps the '/' of a self-closing tag, so code that appends
        // attributes has to take that slash off first and put it back afterwards.
        end = close;  // position of '>'
        return true;
    }
    return false;
}

// The art's natural size. The viewBox wins because resizeSvg keeps it as the drawn area: with
// viewBox "0 0 48 24" the result is 48 by 24 whatever width and height say. These two count only
// when the viewBox gives no positive size.
bool rootSize(std::string_view svg, float& w, float& h) {
    std::size_t b, e;
    if (!findRootTag(svg, b, e)) return false;
    std::string_view tag = svg.substr(b, e - b);
    std::size_t s, l, as, ae;
    w = h = 0.f;
    if (findAttribute(tag, "viewBox", s, l, as, ae)) {
        std::istringstream in{std::string(tag.substr(s, l))};
        std::string part;
        float v[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4 && in >> part; ++i) {
            for (char& c : part) {
                if (c == ',') c = ' ';
            }
            v[i] = std::strtof(part.c_str(), nullptr);
        }
        w = v[2];
        h = v[3];
    }
    if (w <= 0.f || h <= 0.f) {
        if (findAttribute(tag, "width", s, l, as, ae)) w = parseLength(tag.substr(s, l));
        if (findAttribute(tag, "height", s, l, as, ae)) h = parseLength(tag.substr(s, l));
    }
    return w > 0.f && h > 0.f;
}

// Takes over `s`: it is either returned as it is or freed after conversion. Null passes through,
// so the result of a failed load can be handed in directly.
SDL_Surface* toRgba(SDL_Surface* s) {
    if (!s) return nullptr;
    if (s->format->format == SDL_PIXELFORMAT_RGBA32) return s;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    return c;
}

// RGBA32 means the bytes lie in the order r, g, b, a on any machine. Rows are stepped by pitch,
// since they may be padded.
Color pixelOf(const SDL_Surface* s, int x, int y) {
    // Clamping repeats the border pixels, which sample() relies on when it asks for column -1 or
    // one past the last.
    x = std::clamp(x, 0, s->w - 1);
    y = std::clamp(y, 0, s->h - 1);
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4;
    return Color::rgb(p[0], p[1], p[2], p[3]);
}

}  // namespace

// Gives the root tag a new pixel size while the same drawing area fills it. `<svg width="64"
// height="32">` resized to 128 by 64 gets the new width and height plus viewBox "0 0 64 32", so
// the drawing scales by two. Returns an empty string when there is no root tag.
std::string resizeSvg(std::string_view svg, int width, int height) {
    std::size_t b, e;
    if (!findRootTag(svg, b, e)) return {};
    std::string tag(svg.substr(b, e - b));
    bool selfClosing = !tag.empty() && tag.back() == '/';
    if (selfClosing) tag.pop_back();
    std::size_t s, l, as, ae;
    float oldW = 0.f, oldH = 0.f;
    if (findAttribute(tag, "width", s, l, as, ae)) {
        oldW = parseLength(std::string_view(tag).substr(s, l));
        tag.erase(as, ae - as);
    }
    // Searched again in the shortened tag, because the offsets found for the width no longer hold
    // after the erase.
    if (findAttribute(tag, "height", s, l, as, ae)) {
        oldH = parseLength(std::string_view(tag).substr(s, l));
        tag.erase(as, ae - as);
    }
    std::string extra = str(" width=\"", width, "\" height=\"", height, "\"");
    // Without a viewBox the old size becomes the drawn area; without it the larger size would only
    // add empty space around the drawing. If the old size is unknown too, the target size stands
    // in and one unit is one pixel.
    if (!findAttribute(tag, "viewBox", s, l, as, ae)) {
        if (oldW <= 0.f) oldW = static_cast<float>(width);
        if (oldH <= 0.f) oldH = static_cast<float>(height);
        extra += str(" viewBox=\"0 0 ", oldW, " ", oldH, "\"");
    }
    tag += extra;
    if (selfClosing) tag += "/";
    std::string out;
    out.reserve(svg.size() + extra.size());
    out.append(svg.substr(0, b));
    out.append(tag);
    out.append(svg.substr(e));
    return out;
}

// Cuts a horizontal strip out of an SVG already sized to width x height by narrowing its viewBox,
// so only those rows get rasterised. An empty result tells rasterizeRows to draw the whole picture
// and copy the rows instead.
std::string svgRows(std::string_view sizedSvg, int width, int height, int firstRow, int rows) {
    std::size_t b, e;
    if (width <= 0 || height <= 0 || rows <= 0 || !findRootTag(sizedSvg, b, e)) return {};
    std::string tag(sizedSvg.substr(b, e - b));
    std::size_t s, l, as, ae;
    // The strip has to set this attribute to "none" itself, which would override the placing the
    // art asks for.
    if (findAttribute(tag, "preserveAspectRatio", s, l, as, ae)) return {};
    if (!findAttribute(tag, "viewBox", s, l, as, ae)) return {};
    std::string box = tag.substr(s, l);
    for (char& c : box) {
        if (c == ',') c = ' ';
    }
    std::istringstream in(box);
    double vx = 0, vy = 0, vw = 0, vh = 0;
    if (!(in >> vx >> vy >> vw >> vh) || vw <= 0 || vh <= 0) return {};
    tag.erase(as, ae - as);
    // The width stays, as a strip is as wide as the picture; only the height is replaced by the
    // number of rows.
    if (findAttribute(tag, "height", s, l, as, ae)) tag.erase(as, ae - as);
    // The loader stretches the viewBox over width x height; the strip keeps exactly that mapping.
    double unitsPerRow = vh / height;
    char extra[256];
    std::snprintf(extra, sizeof extra, " height=\"%d\" viewBox=\"%.6f %.6f %.6f %.6f\" preserveAspectRatio=\"none\"",
                  rows, vx, vy + firstRow * unitsPerRow, vw, rows * unitsPerRow);
    bool selfClosing = !tag.empty() && tag.back() == '/';
    if (selfClosing) tag.pop_back();
    tag += extra;
    if (selfClosing) tag += "/";
    std::string out;
    out.reserve(sizedSvg.size() + 128);
    out.append(sizedSvg.substr(0, b));
    out.append(tag);
    out.append(sizedSvg.substr(e));
    return out;
}

// Rounds a size up to one of a few steps, each about a quarter larger than the last: 8, 10, 13,
// 17, 22 and so on. A size of 20 gives 22, anything up to 8 gives 8, and 2048 is the ceiling even
// for larger requests.
int sizeBucket(float pixels) {
    float b = 8.f;
    while (b < pixels && b < 2048.f) b = std::ceil(b * 1.25f);
    return static_cast<int>(std::min(b, 2048.f));
}

bool isBuiltinArt(std::string_view name) { return name == "@circle" || name == "@disc" || name == "@rect"; }

SDL_Surface* rasterizeBuiltin(std::string_view name, int width, int height) {
    return rasterizeBuiltinRows(name, width, height, 0, height);
}

// Returns a surface of `rows` rows which the caller must free, or null when the strip is empty or
// does not lie inside the picture.
SDL_Surface* rasterizeBuiltinRows(std::string_view name, int width, int height, int firstRow, int rows) {
    if (width <= 0 || height <= 0 || rows <= 0 || firstRow < 0 || firstRow + rows > height) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, rows, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    // Centre and radius come from the full height, not from the strip, so strips drawn separately
    // join into the same shape. The smaller side sets the radius: on 100 by 50 the circle has
    // radius 25 and the sides stay transparent.
    const float cx = width * 0.5f, cy = height * 0.5f, r = std::min(width, height) * 0.5f;
    for (int y = firstRow; y < firstRow + rows; ++y) {
        uint8_t* row = static_cast<uint8_t*>(s->pixels) + (y - firstRow) * s->pitch;
        for (int x = 0; x < width; ++x) {
            uint8_t* p = row + x * 4;
            if (name == "@rect") {
                p[0] = p[1] = p[2] = p[3] = 255;
                continue;
            }
            float dx = (x + 0.5f - cx) / r, dy = (y + 0.5f - cy) / r;
            float d = std::sqrt(dx * dx + dy * dy);
            // (1 - d) * r is the distance inside the rim in pixels: a pixel centre 0.25 pixels
            // inside gets alpha 63, one on or beyond the rim gets 0.
            float edge = std::clamp((1.f - d) * r, 0.f, 1.f);  // one pixel of anti-aliasing
            float shade = 1.f;
            if (name == "@circle") {
                // A ball lit from the top left: darker towards the lower right, a soft highlight spot.
                float lx = dx + 0.35f, ly = dy + 0.4f;
                float spot = std::max(0.f, 1.f - std::sqrt(lx * lx + ly * ly) * 2.2f);
                shade = 0.72f + 0.28f * (1.f - d * d) + 0.6f * spot * spot;
                shade = std::min(shade, 1.f);
                // The highlight is capped at 1 before this, so it cannot cancel the dark rim. The
                // rim starts at d = 0.88 and at d = 1 multiplies the shade by 1 - 0.35 * 0.96 =
                // 0.664.
                float rim = std::clamp((d - 0.88f) * 8.f, 0.f, 1.f);
                shade *= 1.f - 0.35f * rim;
            }
            uint8_t v = static_cast<uint8_t>(std::clamp(shade, 0.f, 1.f) * 255.f);
            // The colour is not multiplied by the alpha, so edge pixels keep their full shade.
            p[0] = p[1] = p[2] = v;
            p[3] = static_cast<uint8_t>(edge * 255.f);
        }
    }
    return s;
}

// Returns a new surface for the caller to free; `rgba` stays the caller's and must have four bytes
// per pixel, as the halving reads the bytes directly.
SDL_Surface* scaledCopy(SDL_Surface* rgba, int width, int height) {
    if (!rgba || width < 1 || height < 1) return nullptr;
    SDL_Surface* src = rgba;
    SDL_Surface* owned = nullptr;  // an intermediate halved copy
    // A linear stretch blends only neighbouring pixels, so a large reduction would skip source
    // pixels. Halving first averages them in: 256 to 40 goes through 128 and 64, and the stretch
    // does only 64 to 40.
    while (src->w >= 2 * width && src->h >= 2 * height) {
        SDL_Surface* half = SDL_CreateRGBSurfaceWithFormat(0, src->w / 2, src->h / 2, 32, SDL_PIXELFORMAT_RGBA32);
        // If memory runs out, the stretch simply starts from the last size reached.
        if (!half) break;
        for (int y = 0; y < half->h; ++y) {
            const uint8_t* a = static_cast<const uint8_t*>(src->pixels) + 2 * y * src->pitch;
            const uint8_t* b = a + src->pitch;
            uint8_t* out = static_cast<uint8_t*>(half->pixels) + y * half->pitch;
            for (int x = 0; x < half->w; ++x) {
                for (int c = 0; c < 4; ++c) {
                    const int i = 8 * x + c;
                    // Each channel is the mean of a 2 by 2 block, four bytes apart in two rows;
                    // the + 2 rounds to nearest, so a sum of 10 gives 3 rather than 2.
                    out[4 * x + c] = static_cast<uint8_t>((a[i] + a[i + 4] + b[i] + b[i + 4] + 2) / 4);
                }
            }
        }
        if (owned) SDL_FreeSurface(owned);
        owned = half;
        src = half;
    }
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (out && (src->w != width || src->h != height)) {
        if (SDL_SoftStretchLinear(src, nullptr, out, nullptr) != 0) {
            SDL_FreeSurface(out);
            out = nullptr;
        }
    } else if (out) {
        // With blending on, the copy would mix the pixels into the empty target by their alpha;
        // switched off, colour and alpha arrive unchanged.
        SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(src, nullptr, out, nullptr);
    }
    if (owned) SDL_FreeSurface(owned);
    return out;
}

ArtLibrary& ArtLibrary::instance() {
    static ArtLibrary lib;
    return lib;
}

// Names already looked up, including those not found, may resolve differently with another folder,
// so the cache is dropped.
void ArtLibrary::addDirectory(const std::filesystem::path& dir) {
    extraDirs_.push_back(dir);
    reset();
}

void ArtLibrary::clearDirectories() {
    extraDirs_.clear();
    reset();
}

// Frees the colour samples and forgets all lookups, so references handed out by entry() end here.
// Registered pictures live in images_ and stay.
void ArtLibrary::reset() {
    for (auto& [name, e] : entries_) {
        if (e.sample) SDL_FreeSurface(e.sample);
    }
    entries_.clear();
}

ArtLibrary::~ArtLibrary() {
    reset();
    for (auto& [name, s] : images_) SDL_FreeSurface(s);
}

// Takes ownership of the surface: it is freed when another picture replaces it under the same name
// or when the library is destroyed. Null is ignored.
void ArtLibrary::addImage(const std::string& name, SDL_Surface* rgba) {
    if (!rgba) return;
    if (auto it = entries_.find(name); it != entries_.end()) {
        // What was known under the name before (a missing file, an older picture) gives way.
        if (it->second.sample) SDL_FreeSurface(it->second.sample);
        entries_.erase(it);
    }
    // emplace leaves an existing picture in place, so the old surface is freed and swapped by
    // hand.
    auto [it, added] = images_.emplace(name, rgba);
    if (!added) {
        SDL_FreeSurface(it->second);
        it->second = rgba;
    }
}

bool ArtLibrary::hasImage(std::string_view name) const { return images_.find(name) != images_.end(); }

// The order is the search order: the content folder's "art" comes first, then the added
// directories as they were added, and the first match wins.
std::vector<std::filesystem::path> ArtLibrary::dirs() {
    std::filesystem::path content =
        Engine::hasCurrent() ? Engine::current().resources().contentDir() : Resources::defaultContentDir();
    std::vector<std::filesystem::path> out{content / "art"};
    out.insert(out.end(), extraDirs_.begin(), extraDirs_.end());
    return out;
}

namespace {
// Art names are plain names below the art folders: no climbing out, no absolute paths.
bool safeName(std::string_view name) {
    // A leading '/' must be refused because joining an absolute path to a folder discards the
    // folder. Slashes further in, as in "ui/heart", are allowed; ".." is refused anywhere, even in
    // "a..b".
    return !name.empty() && name.find("..") == std::string_view::npos && name.front() != '/' &&
           name.find('\\') == std::string_view::npos;
}
}  // namespace

ArtLibrary::Entry& ArtLibrary::entry(std::string_view name) {
    auto it = entries_.find(name);
    if (it != entries_.end()) return it->second;
    // Stored before the search, so a name that fails is remembered as well: the warning comes
    // once, and the disk is not searched again until reset() or addImage() drops the entry.
    Entry& e = entries_[std::string(name)];
    if (isBuiltinArt(name)) {
        e.ok = true;
        return e;
    }
    if (auto image = images_.find(name); image != images_.end()) {
        e.ok = true;
        e.width = static_cast<float>(image->second->w);
        e.height = static_cast<float>(image->second->h);
        return e;
    }
    bool safe = safeName(name);
    std::filesystem::path found;
    if (safe) {
        for (const auto& d : dirs()) {
            std::filesystem::path p = d / (std::string(name) + ".svg");
            std::error_code ec;
            if (std::filesystem::is_regular_file(p, ec)) {
                found = p;
                break;
            }
        }
    }
    if (found.empty()) {
        logWarning(str("art \"", name, "\" not found (", name, ".svg); drawing a plain circle instead"));
        return e;
    }
    std::ifstream in(found, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    e.text = text.str();
    if (!rootSize(e.text, e.width, e.height)) {
        logWarning(str("art \"", found.string(), "\" is not a usable SVG (no <svg> root with a size); drawing a plain "
                       "circle instead"));
        e.text.clear();
        return e;
    }
    e.ok = true;
    return e;
}

// Creates no entry, so asking neither loads the file nor warns. For a name not looked up yet the
// file's existence is enough; afterwards the cached outcome decides.
bool ArtLibrary::has(std::string_view name) {
    if (isBuiltinArt(name) || hasImage(name)) return true;
    if (auto it = entries_.find(name); it != entries_.end()) return it->second.ok;
    if (!safeName(name)) return false;
    for (const auto& d : dirs()) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(d / (std::string(name) + ".svg"), ec)) return true;
    }
    return false;
}

// Width over height, so 64 by 32 gives 2. Art that cannot be used gives 1, which fits the circle
// drawn in its place.
float ArtLibrary::aspect(std::string_view name) {
    Entry& e = entry(name);
    return e.ok && e.height > 0.f ? e.width / e.height : 1.f;
}

// Returns a new surface that the caller must free; null comes back for an empty size or when a
// surface cannot be created.
SDL_Surface* ArtLibrary::rasterize(std::string_view name, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    if (isBuiltinArt(name)) return rasterizeBuiltin(name, width, height);
    if (auto image = images_.find(name); image != images_.end()) return scaledCopy(image->second, width, height);
    Entry& e = entry(name);
    if (!e.ok) return rasterizeBuiltin("@circle", width, height);
    std::string sized = resizeSvg(e.text, width, height);
    // The stream reads straight from `sized` without copying it, so the string has to live until
    // the load is done. The 1 passed to the loader makes it close the stream, on failure too.
    SDL_RWops* rw = SDL_RWFromConstMem(sized.data(), static_cast<int>(sized.size()));
    SDL_Surface* s = rw ? toRgba(IMG_LoadTyped_RW(rw, 1, "SVG")) : nullptr;
    if (!s) {
        logWarning(str("art \"", name, "\" could not be rasterised (", IMG_GetError(), "); drawing a plain circle"));
        // Marking the entry as failed sends later calls straight to the circle, without another
        // parse or warning.
        e.ok = false;
        e.text.clear();
        return rasterizeBuiltin("@circle", width, height);
    }
    return s;
}

SDL_Surface* ArtLibrary::rasterizeRows(std::string_view name, int width, int height, int firstRow, int rows) {
    if (width <= 0 || height <= 0 || rows <= 0 || firstRow < 0 || firstRow + rows > height) return nullptr;
    if (isBuiltinArt(name)) return rasterizeBuiltinRows(name, width, height, firstRow, rows);
    Entry& e = entry(name);
    if (!e.ok) return rasterizeBuiltinRows("@circle", width, height, firstRow, rows);
    // A registered picture has no text to cut: it goes the whole-picture way below.
    std::string strip =
        hasImage(name) ? std::string() : svgRows(resizeSvg(e.text, width, height), width, height, firstRow, rows);
    if (strip.empty()) {
        // Art that places itself in its own way: draw the whole picture and keep the rows asked for.
        SDL_Surface* whole = rasterize(name, width, height);
        if (!whole) return nullptr;
        SDL_Surface* part = SDL_CreateRGBSurfaceWithFormat(0, width, rows, 32, SDL_PIXELFORMAT_RGBA32);
        if (part) {
            SDL_Rect src{0, firstRow, width, rows};
            // As in scaledCopy, blending is off so that the rows keep their alpha.
            SDL_SetSurfaceBlendMode(whole, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(whole, &src, part, nullptr);
        }
        SDL_FreeSurface(whole);
        return part;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(strip.data(), static_cast<int>(strip.size()));
    SDL_Surface* s = rw ? toRgba(IMG_LoadTyped_RW(rw, 1, "SVG")) : nullptr;
    // A strip of another size would not fit its place among the other rows, so it counts as a
    // failure.
    if (!s || s->w != width || s->h != rows) {
        if (s) SDL_FreeSurface(s);
        logWarning(str("art \"", name, "\" could not be rasterised (", IMG_GetError(), "); drawing a plain circle"));
        e.ok = false;
        e.text.clear();
        return rasterizeBuiltinRows("@circle", width, height, firstRow, rows);
    }
    return s;
}

Color ArtLibrary::sample(std::string_view name, Vec2 uv) {
    Entry& e = entry(name);
    if (!e.sample) {
        if (!e.ok && !isBuiltinArt(name)) return Color::white();
        // The longer side gets 64 pixels: an aspect of 2 gives 64 by 32, an aspect of 0.5 gives 32
        // by 64. The lower limit of 1 keeps very thin art from rounding to nothing.
        float a = e.width / e.height;
        int w = a >= 1.f ? kSampleSize : std::max(1, static_cast<int>(std::lround(kSampleSize * a)));
        int h = a >= 1.f ? std::max(1, static_cast<int>(std::lround(kSampleSize / a))) : kSampleSize;
        e.sample = rasterize(name, w, h);
        if (!e.sample) return Color::white();
        // Locked once and left so, since later calls read the cached pixels directly.
        if (SDL_MUSTLOCK(e.sample)) SDL_LockSurface(e.sample);
    }
    const SDL_Surface* s = e.sample;
    // Texel centres at (i + 0.5) / size; v counts up from the bottom row.
    float fx = clamp01(uv.x) * s->w - 0.5f;
    float fy = (1.f - clamp01(uv.y)) * s->h - 0.5f;
    // floor, not a plain cast, because the position can be negative: uv.x = 0 gives fx = -0.5, so
    // x0 = -1 and tx = 0.5, and both columns clamp to the first. At uv.x = 0.5 on 64 pixels it
    // mixes columns 31 and 32 equally.
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    float tx = fx - x0, ty = fy - y0;
    Color top = Color::lerp(pixelOf(s, x0, y0), pixelOf(s, x0 + 1, y0), tx);
    Color bottom = Color::lerp(pixelOf(s, x0, y0 + 1), pixelOf(s, x0 + 1, y0 + 1), tx);
    return Color::lerp(top, bottom, ty);
}

}  // namespace wb::detail

namespace wb {

void addArtDirectory(const std::filesystem::path& dir) { detail::ArtLibrary::instance().addDirectory(dir); }
void clearArtDirectories() { detail::ArtLibrary::instance().clearDirectories(); }
// Built-in names count as art, so "@disc" gives true without a file.
bool hasArt(std::string_view name) { return detail::ArtLibrary::instance().has(name); }
Color sampleSprite(std::string_view name, Vec2 uv) { return detail::ArtLibrary::instance().sample(name, uv); }

}  // namespace wb
