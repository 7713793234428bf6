#include "engine/presentation/text_atlas.h"

#include <SDL.h>

#include <algorithm>

namespace wb::detail {

namespace {
constexpr int kWhite = 4;                                      // side of the white block, pixels
constexpr int kFirstShelf = kWhite + 2 * TextAtlas::kPadding;  // the shelf that starts with the white block

// Fills the kPadding-wide border of `s` (RGBA32) with copies of the pixels just inside it.
void repeatEdges(SDL_Surface* s) {
    const int p = TextAtlas::kPadding, w = s->w, h = s->h;
    auto row = [s](int y) {
        return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    };
    for (int y = p; y < h - p; ++y) {
        uint32_t* r = row(y);
        for (int x = 0; x < p; ++x) {
            r[x] = r[p];
            r[w - 1 - x] = r[w - 1 - p];
        }
    }
    for (int y = 0; y < p; ++y) {
        std::copy_n(row(p), w, row(y));
        std::copy_n(row(h - 1 - p), w, row(h - 1 - y));
    }
}
}  // namespace

TextAtlas::~TextAtlas() {
    for (auto& p : pages_) {
        if (p.texture) SDL_DestroyTexture(p.texture);
    }
}

int TextAtlas::pageCount() const {
    return static_cast<int>(
        std::count_if(pages_.begin(), pages_.end(), [](const Page& p) { return p.texture; }));
}

int TextAtlas::newPage() {
    Page page;
    page.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, kPageWidth,
                                     kPageHeight);
    if (!page.texture) return -1;
    SDL_SetTextureBlendMode(page.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(page.texture, SDL_ScaleModeLinear);
    // The white block with its transparent padding, at the start of the first shelf.
    uint32_t pixels[kFirstShelf * kFirstShelf] = {};
    for (int y = kPadding; y < kPadding + kWhite; ++y) {
        for (int x = kPadding; x < kPadding + kWhite; ++x) pixels[y * kFirstShelf + x] = 0xffffffffu;
    }
    SDL_Rect r{0, 0, kFirstShelf, kFirstShelf};
    SDL_UpdateTexture(page.texture, &r, pixels, kFirstShelf * 4);
    Shelf first;
    first.y = 0;
    first.h = kFirstShelf;
    first.free.push_back({kFirstShelf, kPageWidth - kFirstShelf});
    page.shelves.push_back(first);
    page.top = kFirstShelf;
    auto slot = std::find_if(pages_.begin(), pages_.end(), [](const Page& p) { return !p.texture; });
    if (slot == pages_.end()) slot = pages_.insert(pages_.end(), Page{});
    *slot = std::move(page);
    return static_cast<int>(slot - pages_.begin());
}

int TextAtlas::addShelf(Page& p, int h) {
    const int shelfH = std::min(kPageHeight - p.top, (h + 3) / 4 * 4);
    if (shelfH < h) return -1;
    Shelf sh;
    sh.y = p.top;
    sh.h = shelfH;
    sh.free.push_back({0, kPageWidth});
    p.top += shelfH;
    p.shelves.push_back(sh);
    return static_cast<int>(p.shelves.size()) - 1;
}

bool TextAtlas::takeSpan(Shelf& shelf, int w, int& x) {
    for (auto it = shelf.free.begin(); it != shelf.free.end(); ++it) {
        if (it->second < w) continue;
        x = it->first;
        it->first += w;
        it->second -= w;
        if (it->second == 0) shelf.free.erase(it);
        ++shelf.used;
        return true;
    }
    return false;
}

AtlasSlot TextAtlas::place(SDL_Surface* s, Border border) {
    if (!s || s->w <= 0 || s->h <= 0) return {};
    const int w = s->w + 2 * kPadding, h = s->h + 2 * kPadding;
    if (w > kPageWidth || h > kTallestShared) {
        // Too large to share a page well: a texture of its own, of just its size (a page's memory is all
        // taken at once, and a tall piece would leave most of a new page empty).
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_Texture* t = rgba ? SDL_CreateTextureFromSurface(renderer_, rgba) : nullptr;
        if (rgba) SDL_FreeSurface(rgba);
        if (!t) return {};
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        return {t, -1, 0, 0, s->w, s->h};
    }
    int pageIndex = -1, shelfIndex = -1, x = 0;
    // A shelf of about the right height with room; else a new shelf below the others; else room in any
    // shelf tall enough, the lowest first (rows left empty above a short piece cost less than a new page,
    // whose memory is all taken at once); else a new page.
    for (std::size_t pi = 0; pi < pages_.size() && pageIndex < 0; ++pi) {
        Page& p = pages_[pi];
        if (!p.texture) continue;
        for (std::size_t si = 0; si < p.shelves.size() && pageIndex < 0; ++si) {
            Shelf& sh = p.shelves[si];
            if (sh.h >= h && sh.h <= h + h / 4 + 4 && takeSpan(sh, w, x)) {
                pageIndex = static_cast<int>(pi);
                shelfIndex = static_cast<int>(si);
            }
        }
        if (pageIndex < 0 && (shelfIndex = addShelf(p, h)) >= 0 && takeSpan(p.shelves.back(), w, x))
            pageIndex = static_cast<int>(pi);
    }
    if (pageIndex < 0) {
        Shelf* best = nullptr;
        for (std::size_t pi = 0; pi < pages_.size(); ++pi) {
            if (!pages_[pi].texture) continue;
            for (std::size_t si = 0; si < pages_[pi].shelves.size(); ++si) {
                Shelf& sh = pages_[pi].shelves[si];
                if (sh.h < h || (best && sh.h >= best->h) ||
                    std::none_of(sh.free.begin(), sh.free.end(),
                                 [w](const auto& span) { return span.second >= w; }))
                    continue;
                best = &sh;
                pageIndex = static_cast<int>(pi);
                shelfIndex = static_cast<int>(si);
            }
        }
        if (best) takeSpan(*best, w, x);
    }
    if (pageIndex < 0) {
        pageIndex = newPage();
        if (pageIndex < 0) return {};
        Page& p = pages_[static_cast<std::size_t>(pageIndex)];
        shelfIndex = addShelf(p, h);
        if (shelfIndex < 0 || !takeSpan(p.shelves.back(), w, x)) return {};
    }
    Page& p = pages_[static_cast<std::size_t>(pageIndex)];
    Shelf& sh = p.shelves[static_cast<std::size_t>(shelfIndex)];
    AtlasSlot slot{p.texture, pageIndex, x + kPadding, sh.y + kPadding, s->w, s->h};
    // The pixels with a border, so that filtering never reads a neighbour's pixels.
    SDL_Surface* padded = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    bool ok = padded != nullptr;
    if (ok) {
        SDL_FillRect(padded, nullptr, 0);
        SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
        SDL_Rect inner{kPadding, kPadding, s->w, s->h};
        ok = SDL_BlitSurface(s, nullptr, padded, &inner) == 0;
        if (ok && border == Border::edge) repeatEdges(padded);
        SDL_Rect dst{x, sh.y, w, h};
        ok = ok && SDL_UpdateTexture(p.texture, &dst, padded->pixels, padded->pitch) == 0;
        SDL_FreeSurface(padded);
    }
    ++p.live;
    if (!ok) {
        release(slot);
        return {};
    }
    return slot;
}

void TextAtlas::release(AtlasSlot& slot) {
    if (slot.texture && slot.page < 0) SDL_DestroyTexture(slot.texture);
    if (!slot.texture || slot.page < 0 || slot.page >= static_cast<int>(pages_.size())) {
        slot = {};
        return;
    }
    Page& p = pages_[static_cast<std::size_t>(slot.page)];
    const int x = slot.x - kPadding, y = slot.y - kPadding, w = slot.w + 2 * kPadding;
    for (Shelf& sh : p.shelves) {
        if (sh.y != y) continue;
        auto at = std::lower_bound(sh.free.begin(), sh.free.end(), std::make_pair(x, 0));
        at = sh.free.insert(at, {x, w});
        // Merge with the free spans on either side.
        if (at + 1 != sh.free.end() && at->first + at->second == (at + 1)->first) {
            at->second += (at + 1)->second;
            sh.free.erase(at + 1);
        }
        if (at != sh.free.begin() && (at - 1)->first + (at - 1)->second == at->first) {
            (at - 1)->second += at->second;
            sh.free.erase(at);
        }
        --sh.used;
        break;
    }
    if (--p.live == 0 && slot.page != 0) {
        SDL_DestroyTexture(p.texture);
        p = Page{};
    }
    slot = {};
}

TextAtlas::White TextAtlas::white(int page) {
    if (page < 0 || page >= static_cast<int>(pages_.size()) ||
        !pages_[static_cast<std::size_t>(page)].texture) {
        page = -1;
        for (std::size_t i = 0; i < pages_.size() && page < 0; ++i) {
            if (pages_[i].texture) page = static_cast<int>(i);
        }
        if (page < 0) page = newPage();
        if (page < 0) return {};
    }
    // The middle of the block: the four texels around it are all white.
    constexpr float c = static_cast<float>(kPadding + kWhite / 2);
    return {pages_[static_cast<std::size_t>(page)].texture, c / kPageWidth, c / kPageHeight};
}

}  // namespace wb::detail
