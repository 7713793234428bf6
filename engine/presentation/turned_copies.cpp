#include "engine/presentation/turned_copies.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/presentation/plain_copy.h"
#include "engine/presentation/unused.h"

namespace wb::detail {

namespace {

constexpr double kPiD = 3.14159265358979323846;

// A premultiplied texel: alpha, red, green, blue.
typedef float Texel __attribute__((vector_size(16)));
typedef int Lanes __attribute__((vector_size(16)));

Texel texel(const float* t) {
    Texel v;
    std::memcpy(&v, t, sizeof v);
    return v;
}

}  // namespace

void TurnedCopies::Source::load(const std::vector<Uint32>& argb, int width, int height) {
    // Premultiplied, with a transparent texel round the art: the filter then reads no texel outside.
    w = width;
    h = height;
    const int pw = w + 2;
    texels.assign(static_cast<std::size_t>(pw) * (h + 2) * 4, 0.f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Uint32 v = argb[static_cast<std::size_t>(y) * w + x];
            const float a = static_cast<float>(v >> 24) * (1.f / 255.f);
            float* t = &texels[(static_cast<std::size_t>(y + 1) * pw + (x + 1)) * 4];
            t[0] = a;
            t[1] = a * static_cast<float>((v >> 16) & 0xff);
            t[2] = a * static_cast<float>((v >> 8) & 0xff);
            t[3] = a * static_cast<float>(v & 0xff);
        }
    }
}

void TurnedCopies::Source::turn(double angleDeg, int flip, std::vector<Uint32>& out, int ow, int oh) const {
    const double rad = angleDeg * kPiD / 180.0;
    const double cs = std::cos(rad), sn = std::sin(rad);
    const double icx = w * 0.5, icy = h * 0.5, ocx = ow * 0.5, ocy = oh * 0.5;
    // Art coordinates (texel centres at whole numbers + 0.5) of an output pixel's centre, turned back (the
    // picture turns clockwise on a screen whose y goes down), then flipped: linear in the pixel's place.
    const double fx = (flip & SDL_FLIP_HORIZONTAL) ? -1.0 : 1.0, fy = (flip & SDL_FLIP_VERTICAL) ? -1.0 : 1.0;
    const float dux = static_cast<float>(fx * cs), dvx = static_cast<float>(-fy * sn);
    const int pw = w + 2;
    for (int oy = 0; oy < oh; ++oy) {
        const double qy = oy + 0.5 - ocy, qx = 0.5 - ocx;
        // Shifted by the border texel and by half a texel to the filter's corner texel.
        float u = static_cast<float>(fx * (qx * cs + qy * sn) + icx + 0.5);
        float v = static_cast<float>(fy * (-qx * sn + qy * cs) + icy + 0.5);
        Uint32* row = &out[static_cast<std::size_t>(oy) * ow];
        for (int ox = 0; ox < ow; ++ox, u += dux, v += dvx) {
            row[ox] = 0;
            // Between the four texel centres round it; outside the bordered art nothing shows.
            if (!(u >= 0.f && v >= 0.f && u < static_cast<float>(w + 1) && v < static_cast<float>(h + 1)))
                continue;
            const int x0 = static_cast<int>(u), y0 = static_cast<int>(v);
            const float tx = u - static_cast<float>(x0), ty = v - static_cast<float>(y0);
            const float* t00 = &texels[(static_cast<std::size_t>(y0) * pw + x0) * 4];
            const float* t01 = t00 + static_cast<std::size_t>(pw) * 4;
            const float w00 = (1.f - tx) * (1.f - ty), w10 = tx * (1.f - ty), w01 = (1.f - tx) * ty,
                        w11 = tx * ty;
            // The four channels of a texel at once (alpha, then the colours times alpha), each summed in the
            // same order as one at a time would be.
            const Texel sum =
                w00 * texel(t00) + w10 * texel(t00 + 4) + w01 * texel(t01) + w11 * texel(t01 + 4);
            const float a = sum[0];
            if (a <= 1e-6f) continue;
            const float inv = 1.f / a;
            // Alpha (at most 1) to 0-255, the colours unpremultiplied (at most 255), each rounded.
            const Texel value = sum * Texel{1.f, inv, inv, inv};
            const Texel most = {1.f, 255.f, 255.f, 255.f};
            const Texel capped = value < most ? value : most;
            const Lanes c = __builtin_convertvector(capped * Texel{255.f, 1.f, 1.f, 1.f} + 0.5f, Lanes);
            row[ox] = static_cast<Uint32>(c[0]) << 24 | static_cast<Uint32>(c[1]) << 16 |
                      static_cast<Uint32>(c[2]) << 8 | static_cast<Uint32>(c[3]);
        }
    }
}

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
    auto s = sized_.lower_bound(
        SizedKey{texture, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN});
    while (s != sized_.end() && std::get<0>(s->first) == texture) s = sized_.erase(s);
}

double TurnedCopies::roundAngle(double angleDeg) {
    if (!std::isfinite(angleDeg)) return angleDeg;
    double a = std::remainder(angleDeg, 360.0);  // -180 to 180
    a = std::round(a / kAngleStep) * kAngleStep;
    if (a <= -180.0) a += 360.0;
    return a == 0.0 ? 0.0 : a;  // never -0: upright is 0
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
    frame_ = frame;
    Turned t;
    if (!make(texture, part, w, h, step * kAngleStep, flip, t)) return std::nullopt;
    const long area = static_cast<long>(t.w) * t.h;
    copies_[key] = {t, area, frame};
    pixels_ += area;
    ++made_;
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
    if (!makeRoom(area)) return nullptr;

    const Source* source = sized(texture, part, w, h);
    if (!source) return nullptr;
    std::vector<Uint32> turned(static_cast<std::size_t>(area));
    source->turn(angleDeg, flip, turned, ow, oh);
    SDL_Texture* copy =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, ow, oh);
    if (!copy) return nullptr;
    if (SDL_UpdateTexture(copy, nullptr, turned.data(), ow * 4) != 0) {
        SDL_DestroyTexture(copy);
        return nullptr;
    }
    SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_BLEND);
    out = {copy, -mx, -my, ow, oh};
    return copy;
}

bool TurnedCopies::makeRoom(long area) {
    if (pixels_ + area <= kMaxPixels) return true;
    // The copies drawn longest ago go (never one drawn in this frame), until an eighth of the memory is free
    // besides: copies are not looked through again for every new one.
    std::vector<std::map<Key, Copy>::iterator> old;
    for (auto it = copies_.begin(); it != copies_.end(); ++it) {
        if (it->second.lastUsed < frame_) old.push_back(it);
    }
    std::sort(old.begin(), old.end(), [](auto a, auto b) { return a->second.lastUsed < b->second.lastUsed; });
    for (auto it : old) {
        if (pixels_ + area <= kMaxPixels - kMaxPixels / 8) break;
        destroy(it->second);
        copies_.erase(it);
    }
    return pixels_ + area <= kMaxPixels;
}

const TurnedCopies::Source* TurnedCopies::sized(SDL_Texture* texture, const SDL_Rect& part, int w, int h) {
    const SizedKey key{texture, part.x, part.y, part.w, part.h, w, h};
    if (auto it = sized_.find(key); it != sized_.end()) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    // The art at its drawn size, as the renderer would stretch it: copied unblended and untinted into a
    // picture of that size, then read back.
    SDL_Texture* picture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!picture) return nullptr;
    std::vector<Uint32> pixels;
    const bool read = copyPlain(renderer_, texture, part, picture, w, h, &pixels);
    SDL_DestroyTexture(picture);
    if (!read) return nullptr;
    Source& source = sized_[key];
    source.load(pixels, w, h);
    source.lastUsed = frame_;
    return &source;
}

void TurnedCopies::expire(uint64_t frame) {
    // Looked through a few times a second, not every frame: a wheel's angles stay many seconds.
    if (swept_ != 0 && frame < swept_ + kSweepFrames) return;
    swept_ = frame;
    dropUnused(copies_, frame, kKeepFrames, [this](Copy& c) { destroy(c); });
    dropUnused(sized_, frame, kKeepSizedFrames, [](Source&) {});
}

}  // namespace wb::detail
