#include "engine/presentation/turned_copies.h"

#include <SDL.h>

#include <cmath>
#include <vector>

#include "engine/presentation/unused.h"

namespace wb::detail {

namespace {

constexpr double kPiD = 3.14159265358979323846;

// The art's pixels (ARGB8888, straight alpha) turned into `out` (`ow` x `oh`, the same centre).
void turnPixels(const std::vector<Uint32>& in, int w, int h, double angleDeg, int flip, std::vector<Uint32>& out,
                int ow, int oh) {
    const double rad = angleDeg * kPiD / 180.0;
    const double cs = std::cos(rad), sn = std::sin(rad);
    const double icx = w * 0.5, icy = h * 0.5, ocx = ow * 0.5, ocy = oh * 0.5;
    const bool flipX = (flip & SDL_FLIP_HORIZONTAL) != 0, flipY = (flip & SDL_FLIP_VERTICAL) != 0;
    // A texel's channels premultiplied by its alpha (0 outside the art).
    auto texel = [&](int x, int y, double* p) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        const Uint32 v = in[static_cast<std::size_t>(y) * w + x];
        const double a = static_cast<double>(v >> 24) / 255.0;
        p[0] += a;
        p[1] += a * static_cast<double>((v >> 16) & 0xff);
        p[2] += a * static_cast<double>((v >> 8) & 0xff);
        p[3] += a * static_cast<double>(v & 0xff);
    };
    for (int oy = 0; oy < oh; ++oy) {
        for (int ox = 0; ox < ow; ++ox) {
            // The pixel's centre, turned back (the picture turns clockwise on a screen whose y goes down).
            const double qx = ox + 0.5 - ocx, qy = oy + 0.5 - ocy;
            double u = qx * cs + qy * sn + icx, v = -qx * sn + qy * cs + icy;
            if (flipX) u = w - u;
            if (flipY) v = h - v;
            // Bilinear between the four texel centres round it.
            const double fx = u - 0.5, fy = v - 0.5;
            const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
            Uint32 result = 0;
            if (x0 >= -1 && y0 >= -1 && x0 < w && y0 < h) {
                const double tx = fx - x0, ty = fy - y0;
                double sum[4] = {0, 0, 0, 0};
                const double weights[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
                const int xs[4] = {x0, x0 + 1, x0, x0 + 1}, ys[4] = {y0, y0, y0 + 1, y0 + 1};
                for (int k = 0; k < 4; ++k) {
                    if (weights[k] <= 0.0) continue;
                    double p[4] = {0, 0, 0, 0};
                    texel(xs[k], ys[k], p);
                    for (int c = 0; c < 4; ++c) sum[c] += weights[k] * p[c];
                }
                const double a = sum[0];
                if (a > 1e-9) {
                    auto channel = [&](double premultiplied) {
                        return static_cast<Uint32>(std::lround(std::min(255.0, premultiplied / a)));
                    };
                    const Uint32 alpha = static_cast<Uint32>(std::lround(std::min(1.0, a) * 255.0));
                    result = alpha << 24 | channel(sum[1]) << 16 | channel(sum[2]) << 8 | channel(sum[3]);
                }
            }
            out[static_cast<std::size_t>(oy) * ow + ox] = result;
        }
    }
}

}  // namespace

TurnedCopies::~TurnedCopies() {
    for (auto& [key, c] : copies_) destroy(c);
}

void TurnedCopies::destroy(Copy& c) {
    if (c.turned.texture) SDL_DestroyTexture(c.turned.texture);
    c.turned.texture = nullptr;
    pixels_ -= c.pixels;
    c.pixels = 0;
}

void TurnedCopies::forget(SDL_Texture* texture) {
    if (!sources_.erase(texture)) return;
    auto it = copies_.lower_bound(
        Key{texture, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN});
    while (it != copies_.end() && std::get<0>(it->first) == texture) {
        destroy(it->second);
        it = copies_.erase(it);
    }
}

std::optional<TurnedCopies::Turned> TurnedCopies::get(SDL_Texture* texture, const SDL_Rect& src, int w, int h,
                                                      double angleDeg, int flip, uint64_t frame) {
    if (w <= 0 || h <= 0 || !sources_.count(texture) || !std::isfinite(angleDeg)) return std::nullopt;
    if (static_cast<long>(w) * h > kMaxArea) return std::nullopt;
    SDL_Rect part = src;
    if (part.w <= 0 || part.h <= 0) {
        part = {0, 0, 0, 0};
        if (SDL_QueryTexture(texture, nullptr, nullptr, &part.w, &part.h) != 0) return std::nullopt;
    }
    // The angle in whole steps of a turn, from 0 up.
    const int steps = static_cast<int>(std::lround(360.0 / kAngleStep));
    int step = static_cast<int>(std::lround(std::fmod(angleDeg, 360.0) / kAngleStep)) % steps;
    if (step < 0) step += steps;
    const Key key{texture, part.x, part.y, part.w, part.h, w, h, step, flip};
    if (auto it = copies_.find(key); it != copies_.end()) {
        it->second.lastUsed = frame;
        return it->second.turned;
    }
    Turned t;
    if (!make(texture, part, w, h, step * kAngleStep, flip, t)) return std::nullopt;
    const long area = static_cast<long>(t.w) * t.h;
    copies_[key] = {t, area, frame};
    pixels_ += area;
    return t;
}

SDL_Texture* TurnedCopies::make(SDL_Texture* texture, const SDL_Rect& part, int w, int h, double angleDeg,
                                int flip, Turned& out) {
    // The turned box with a pixel round it for the filtered edge, as much larger than the art on either
    // side: the copy's centre is then the art's, on whole pixels.
    const double rad = angleDeg * kPiD / 180.0;
    const double cs = std::fabs(std::cos(rad)), sn = std::fabs(std::sin(rad));
    const double bw = w * cs + h * sn, bh = w * sn + h * cs;
    const int mx = static_cast<int>(std::ceil((bw - w) * 0.5 - 1e-6)) + 1;
    const int my = static_cast<int>(std::ceil((bh - h) * 0.5 - 1e-6)) + 1;
    const int ow = w + 2 * mx, oh = h + 2 * my;
    if (ow <= 0 || oh <= 0) return nullptr;
    const long area = static_cast<long>(ow) * oh;
    if (pixels_ + area > kMaxPixels) return nullptr;

    // The art at its drawn size, as the renderer would stretch it: copied unblended and untinted into a
    // picture of that size, then read back.
    SDL_Texture* sized = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!sized) return nullptr;
    SDL_Texture* target = SDL_GetRenderTarget(renderer_);
    const bool clipped = SDL_RenderIsClipEnabled(renderer_) == SDL_TRUE;
    SDL_Rect clip{};
    SDL_RenderGetClipRect(renderer_, &clip);
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(texture, &mode);
    Uint8 r = 255, g = 255, b = 255, a = 255;
    SDL_GetTextureColorMod(texture, &r, &g, &b);
    SDL_GetTextureAlphaMod(texture, &a);
    std::vector<Uint32> pixels(static_cast<std::size_t>(w) * h);
    bool read = SDL_SetRenderTarget(renderer_, sized) == 0;
    if (read) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
        const SDL_Rect all{0, 0, w, h};
        read = SDL_RenderCopy(renderer_, texture, &part, &all) == 0 &&
               SDL_RenderReadPixels(renderer_, &all, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4) == 0;
        SDL_SetTextureBlendMode(texture, mode);
        SDL_SetTextureColorMod(texture, r, g, b);
        SDL_SetTextureAlphaMod(texture, a);
    }
    SDL_SetRenderTarget(renderer_, target);
    SDL_RenderSetClipRect(renderer_, clipped ? &clip : nullptr);
    SDL_DestroyTexture(sized);
    if (!read) return nullptr;

    std::vector<Uint32> turned(static_cast<std::size_t>(area));
    turnPixels(pixels, w, h, angleDeg, flip, turned, ow, oh);
    SDL_Texture* copy = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, ow, oh);
    if (!copy) return nullptr;
    if (SDL_UpdateTexture(copy, nullptr, turned.data(), ow * 4) != 0) {
        SDL_DestroyTexture(copy);
        return nullptr;
    }
    SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_BLEND);
    out = {copy, -mx, -my, ow, oh};
    return copy;
}

void TurnedCopies::expire(uint64_t frame) {
    dropUnused(copies_, frame, kKeepFrames, [this](Copy& c) { destroy(c); });
}

}  // namespace wb::detail
