// wb_svg_preview: renders SVG sprites into one contact-sheet PNG, to check the art without starting the game.
//
//   wb_svg_preview OUT.png SIZE FILE.svg [FILE.svg ...]
//   wb_svg_preview --icon OUT.png SIZE FILE.svg
//
// Every sprite is rasterised so that its longer side is SIZE pixels, placed in a grid of SIZE x SIZE cells
// over a light/dark checkerboard (so transparent parts and white tintable sprites both show), and labelled
// with its file name when the DejaVu font is installed. With --icon, the one picture alone on a transparent
// SIZE x SIZE square (the desktop icon's PNG sizes are made so at build time).
//
// Rendering an SVG at a chosen size with SDL2_image 2.6:
//   SDL2_image's SVG loader (nanosvg) rasterises at the size given by the root element's width and height
//   attributes (falling back to the viewBox), at scale 1; there is no sized loader in 2.6.3
//   (IMG_LoadSizedSVG_RW only arrived in 2.8). So the caller reads the file text, replaces (or adds)
//   width="W" height="H" on the root <svg> element, keeps the viewBox, and loads the rewritten text from
//   memory with IMG_LoadTyped_RW(SDL_RWFromConstMem(text), 1, "SVG"). nanosvg then scales the viewBox to W x
//   H. The game's renderer uses the same trick to make textures at the display's resolution. See
//   withPixelSize() below.
//
// Gradients: this nanosvg reads bare bounding-box fractions (cx="0.5") as pixels, so the art writes them
// as percentages (cx="50%"); a sprite that comes out in one flat dark colour has fallen into that trap.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ViewBox {
    double width = 0.0;
    double height = 0.0;
};

// Reads the width and height of the root element's viewBox ("minx miny w h"); nullopt when it has none.
std::optional<ViewBox> readViewBox(const std::string& root) {
    const auto at = root.find("viewBox=\"");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    std::string numbers = root.substr(at + 9, root.find('"', at + 9) - (at + 9));
    std::replace(numbers.begin(), numbers.end(), ',', ' ');
    std::istringstream in(numbers);
    double minX = 0, minY = 0;
    ViewBox box;
    if (!(in >> minX >> minY >> box.width >> box.height) || box.width <= 0 || box.height <= 0) {
        return std::nullopt;
    }
    return box;
}

// Removes the attribute `name="..."` from the root element text, if present.
void dropAttribute(std::string& root, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const auto at = root.find(key);
    if (at == std::string::npos) {
        return;
    }
    const auto end = root.find('"', at + key.size());
    if (end != std::string::npos) {
        root.erase(at, end + 1 - at);
    }
}

// Returns the SVG text with the root element's width/height set so that nanosvg rasterises the viewBox with
// its longer side at `pixels` (aspect ratio kept). Returns nullopt when the text has no <svg> element or no
// viewBox.
std::optional<std::string> withPixelSize(const std::string& svg, int pixels, int& outWidth, int& outHeight) {
    const auto start = svg.find("<svg");
    if (start == std::string::npos) {
        return std::nullopt;
    }
    const auto end = svg.find('>', start);
    if (end == std::string::npos) {
        return std::nullopt;
    }
    std::string root = svg.substr(start, end - start);
    const auto box = readViewBox(root);
    if (!box) {
        return std::nullopt;
    }
    const double scale = pixels / std::max(box->width, box->height);
    outWidth = std::max(1, static_cast<int>(std::lround(box->width * scale)));
    outHeight = std::max(1, static_cast<int>(std::lround(box->height * scale)));
    dropAttribute(root, "width");
    dropAttribute(root, "height");
    root += " width=\"" + std::to_string(outWidth) + "\" height=\"" + std::to_string(outHeight) + "\"";
    return svg.substr(0, start) + root + svg.substr(end);
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

void fillChecker(SDL_Surface* sheet, SDL_Rect cell, int square) {
    for (int y = 0; y < cell.h; y += square) {
        for (int x = 0; x < cell.w; x += square) {
            const bool dark = ((x / square) + (y / square)) % 2 == 1;
            SDL_Rect r{cell.x + x, cell.y + y, std::min(square, cell.w - x), std::min(square, cell.h - y)};
            SDL_FillRect(
                sheet, &r,
                dark ? SDL_MapRGB(sheet->format, 70, 78, 96) : SDL_MapRGB(sheet->format, 150, 160, 176));
        }
    }
}

}  // namespace

// The one picture, centred on a transparent square of `size`.
int renderIcon(const std::string& outPath, int size, const std::string& file) {
    if (IMG_Init(IMG_INIT_PNG) == 0) {
        std::fprintf(stderr, "IMG_Init failed: %s\n", IMG_GetError());
        return 1;
    }
    const auto text = readFile(file);
    int w = 0, h = 0;
    const auto sized = text ? withPixelSize(*text, size, w, h) : std::nullopt;
    SDL_Surface* image =
        sized ? IMG_LoadTyped_RW(SDL_RWFromConstMem(sized->data(), static_cast<int>(sized->size())), 1, "SVG")
              : nullptr;
    SDL_Surface* square = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
    int result = 1;
    if (!image || !square) {
        std::fprintf(stderr, "%s: cannot render (%s)\n", file.c_str(), sized ? IMG_GetError() : "unreadable or no viewBox");
    } else {
        SDL_FillRect(square, nullptr, SDL_MapRGBA(square->format, 0, 0, 0, 0));
        SDL_SetSurfaceBlendMode(image, SDL_BLENDMODE_NONE);
        SDL_Rect dst{(size - image->w) / 2, (size - image->h) / 2, image->w, image->h};
        SDL_BlitSurface(image, nullptr, square, &dst);
        result = IMG_SavePNG(square, outPath.c_str()) == 0 ? 0 : 1;
        if (result != 0) std::fprintf(stderr, "cannot write %s: %s\n", outPath.c_str(), IMG_GetError());
    }
    if (image) SDL_FreeSurface(image);
    if (square) SDL_FreeSurface(square);
    IMG_Quit();
    return result;
}

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--icon") {
        const int size = std::atoi(argv[3]);
        if (size < 8 || size > 4096) {
            std::fprintf(stderr, "SIZE must be between 8 and 4096 pixels\n");
            return 2;
        }
        return renderIcon(argv[2], size, argv[4]);
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUT.png SIZE FILE.svg [FILE.svg ...]\n", argv[0]);
        return 2;
    }
    const std::string outPath = argv[1];
    const int size = std::atoi(argv[2]);
    if (size < 8 || size > 4096) {
        std::fprintf(stderr, "SIZE must be between 8 and 4096 pixels\n");
        return 2;
    }
    std::vector<std::string> files(argv + 3, argv + argc);

    if (IMG_Init(IMG_INIT_PNG) == 0) {
        std::fprintf(stderr, "IMG_Init failed: %s\n", IMG_GetError());
        return 1;
    }
    TTF_Font* font = nullptr;
    if (TTF_Init() == 0) {
        font = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 11);
    }

    const int columns = std::max(1, std::min<int>(static_cast<int>(files.size()), std::max(1, 1400 / size)));
    const int rows = (static_cast<int>(files.size()) + columns - 1) / columns;
    const int labelHeight = font ? 16 : 0;
    const int pad = 6;
    const int cellW = size + pad, cellH = size + pad + labelHeight;
    SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, columns * cellW + pad, rows * cellH + pad, 32,
                                                        SDL_PIXELFORMAT_RGBA32);
    if (!sheet) {
        std::fprintf(stderr, "cannot create the sheet: %s\n", SDL_GetError());
        return 1;
    }
    SDL_FillRect(sheet, nullptr, SDL_MapRGB(sheet->format, 30, 32, 40));

    int failures = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        SDL_Rect cell{pad + col * cellW, pad + row * cellH, size, size};
        fillChecker(sheet, cell, std::max(4, size / 8));

        const auto text = readFile(files[i]);
        int w = 0, h = 0;
        const auto sized = text ? withPixelSize(*text, size, w, h) : std::nullopt;
        SDL_Surface* image = nullptr;
        if (sized) {
            image = IMG_LoadTyped_RW(SDL_RWFromConstMem(sized->data(), static_cast<int>(sized->size())), 1,
                                     "SVG");
        }
        if (!image) {
            std::fprintf(stderr, "%s: cannot render (%s)\n", files[i].c_str(),
                         sized ? IMG_GetError() : "unreadable or no viewBox");
            ++failures;
            continue;
        }
        if (image->w != w || image->h != h) {
            std::fprintf(stderr, "%s: rendered %dx%d, asked for %dx%d\n", files[i].c_str(), image->w,
                         image->h, w, h);
        }
        SDL_SetSurfaceBlendMode(image, SDL_BLENDMODE_BLEND);
        SDL_Rect dst{cell.x + (size - image->w) / 2, cell.y + (size - image->h) / 2, image->w, image->h};
        SDL_BlitSurface(image, nullptr, sheet, &dst);
        SDL_FreeSurface(image);

        if (font) {
            SDL_Surface* label =
                TTF_RenderUTF8_Blended(font, baseName(files[i]).c_str(), {235, 235, 240, 255});
            if (label) {
                SDL_Rect at{cell.x, cell.y + size + 1, std::min(label->w, size), label->h};
                SDL_Rect src{0, 0, at.w, label->h};
                SDL_BlitSurface(label, &src, sheet, &at);
                SDL_FreeSurface(label);
            }
        }
    }

    const int saved = IMG_SavePNG(sheet, outPath.c_str());
    if (saved != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", outPath.c_str(), IMG_GetError());
    }
    SDL_FreeSurface(sheet);
    if (font) {
        TTF_CloseFont(font);
    }
    TTF_Quit();
    IMG_Quit();
    return saved != 0 || failures > 0 ? 1 : 0;
}
