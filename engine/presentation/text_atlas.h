#pragma once
// Shared texture pages for the pixels of texts and of small art, so that a whole field of sprites and an
// interface of labels are drawn from one texture in a few geometry batches instead of one draw (and one
// texture switch) per sprite or text. (On a software GL every draw also stores a copy of the whole shader
// state, about 33 KB, in the frame's command memory.) Space is handed out in shelves (rows of one height)
// and given back when a text changes or art goes; a page whose pieces are all gone is freed.
// Every page also holds a small white block: plain filled rectangles sample it, so that they join the same
// batch as the texts around them.
//
// Pages are RGBA32 textures of the renderer that owns the atlas. A software GL takes a page's whole memory
// when the page is made (measured: ten empty 1024 x 512 pages cost 20 MB), hence small pages, pieces
// packed before a new page is made, and large pieces in textures of their own size.
#include <cstdint>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace wb::detail {

struct AtlasSlot {
    SDL_Texture* texture = nullptr;  // the page (or the slot's own texture); nullptr: no slot
    int page = -1;                   // -1: a texture of its own, for pixels larger than a page
    int x = 0, y = 0, w = 0, h = 0;  // the pixels placed, in the page (the padding around them excluded)
};

class TextAtlas {
public:
    // A page's memory is all taken when it is made (1 MB), so pages are small: a line of text or a piece
    // of art wider than a page gets a texture of just its size; the pages' number grows with the pieces.
    static constexpr int kPageWidth = 512;
    static constexpr int kPageHeight = 512;
    static constexpr int kPadding = 1;  // transparent pixels kept around every slot
    // Pieces taller than this (with their padding), such as a paragraph of several lines, get a texture of
    // their own; small art (up to about 140 pixels) and single lines of text share pages.
    static constexpr int kTallestShared = 160;

    explicit TextAtlas(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~TextAtlas();
    TextAtlas(const TextAtlas&) = delete;
    TextAtlas& operator=(const TextAtlas&) = delete;

    // What surrounds a piece in its page: transparent pixels (texts, and art that fades out at its edges),
    // or copies of the piece's own edge pixels (art that is opaque up to its edge keeps a sharp edge when
    // it is filtered).
    enum class Border { transparent, edge };
    // Copies `s` (any pixel format) into a free place of a page; pixels larger than a page get a texture of
    // their own. An empty slot when no texture can be made.
    AtlasSlot place(SDL_Surface* s, Border border = Border::transparent);
    void release(AtlasSlot& slot);
    // A page's texture and the texture coordinates of the centre of its white block; makes a page if there
    // is none yet. `page` < 0 or a freed page: the first live page.
    struct White {
        SDL_Texture* texture = nullptr;
        float u = 0.f, v = 0.f;
    };
    White white(int page = -1);
    int pageCount() const;

private:
    struct Shelf {
        int y = 0, h = 0;
        std::vector<std::pair<int, int>> free;  // free spans [x, x + w), sorted by x
        int used = 0;                           // slots living in the shelf
    };
    struct Page {
        SDL_Texture* texture = nullptr;
        std::vector<Shelf> shelves;
        int top = 0;  // first row below the last shelf
        int live = 0;
    };
    int newPage();
    // A new shelf for pieces `h` rows tall (with padding) below the others of `p`: its index, or -1 when
    // the page has no room left.
    int addShelf(Page& p, int h);
    bool takeSpan(Shelf& shelf, int w, int& x);

    SDL_Renderer* renderer_;
    std::vector<Page> pages_;
};

}  // namespace wb::detail
