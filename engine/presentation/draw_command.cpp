#include "engine/presentation/draw_command.h"

#include <algorithm>
#include <cmath>

#include "engine/presentation/ui_tree.h"

namespace wb::detail {

namespace {

Rect outline(const DrawCommand& c) {
    if (c.op == DrawCommand::Op::quad) {
        float x0 = c.quad[0].position.x, x1 = x0, y0 = c.quad[0].position.y, y1 = y0;
        for (const SDL_Vertex& v : c.quad) {
            x0 = std::min(x0, v.position.x);
            x1 = std::max(x1, v.position.x);
            y0 = std::min(y0, v.position.y);
            y1 = std::max(y1, v.position.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
    if (c.op == DrawCommand::Op::copy && c.angle != 0.0) {
        // The box round the turned rectangle.
        const double rad = c.angle * kPi / 180.0;
        const float cs = static_cast<float>(std::fabs(std::cos(rad))),
                    sn = static_cast<float>(std::fabs(std::sin(rad)));
        const float hw = (c.dst.w * cs + c.dst.h * sn) * 0.5f, hh = (c.dst.w * sn + c.dst.h * cs) * 0.5f;
        const float cx = c.dst.x + c.dst.w * 0.5f, cy = c.dst.y + c.dst.h * 0.5f;
        return {cx - hw, cy - hh, 2.f * hw, 2.f * hh};
    }
    return {c.dst.x, c.dst.y, c.dst.w, c.dst.h};
}

}  // namespace

void finishCommand(DrawCommand& c, uint64_t extra) {
    // Whole pixels, one more on every side: renderers round the edges of scaled and turned copies
    // outwards by up to a pixel.
    // A fill at whole pixels covers exactly its rectangle.
    const Rect o = outline(c);
    const bool exactFill = c.op == DrawCommand::Op::fill && o.x == std::floor(o.x) && o.y == std::floor(o.y) &&
                       o.w == std::floor(o.w) && o.h == std::floor(o.h);
    const float margin = exactFill ? 0.f : 1.f;
    const float x0 = std::floor(o.x) - margin, y0 = std::floor(o.y) - margin;
    const float x1 = std::ceil(o.x + o.w) + margin, y1 = std::ceil(o.y + o.h) + margin;
    const Rect reach{x0, y0, x1 - x0, y1 - y0};
    c.bounds = intersect(reach, c.clip);
    bool cutX = c.bounds.w != reach.w, cutY = c.bounds.h != reach.h;
    Hasher h;
    h.add(static_cast<uint64_t>(c.op)).add(c.texture).add(extra);
    h.add(c.clip.x).add(c.clip.y).add(c.clip.w).add(c.clip.h);
    auto addColor = [](Hasher& to, const SDL_Color& k) {
        to.add(static_cast<uint64_t>(k.r) | static_cast<uint64_t>(k.g) << 8 |
               static_cast<uint64_t>(k.b) << 16 | static_cast<uint64_t>(k.a) << 24);
    };
    if (c.op == DrawCommand::Op::quad) {
        Hasher look = h;
        const SDL_FPoint first = c.quad[0].position;
        for (const SDL_Vertex& v : c.quad) {
            h.add(v.position.x).add(v.position.y).add(v.tex_coord.x).add(v.tex_coord.y);
            addColor(h, v.color);
            look.add(v.position.x - first.x)
                .add(v.position.y - first.y)
                .add(v.tex_coord.x)
                .add(v.tex_coord.y);
            addColor(look, v.color);
        }
        c.signature = h.value();
        c.look = look.value();
        c.at = {first.x, first.y};
        // Cut by its clip, a quad is cut into other triangles first.
        c.movable = !cutX && !cutY;
        return;
    }
    h.add(static_cast<uint64_t>(static_cast<uint32_t>(c.src.x)) << 32 | static_cast<uint32_t>(c.src.y));
    h.add(static_cast<uint64_t>(static_cast<uint32_t>(c.src.w)) << 32 | static_cast<uint32_t>(c.src.h));
    h.add(c.dst.w).add(c.dst.h);
    h.add(static_cast<float>(c.angle)).add(static_cast<uint64_t>(c.flip)).add(c.amount);
    h.add(static_cast<uint64_t>(c.replaces));
    h.add(c.color.r).add(c.color.g).add(c.color.b).add(c.color.a);
    c.look = h.value();
    c.at = {c.dst.x, c.dst.y};
    c.signature = h.add(c.dst.x).add(c.dst.y).value();
    switch (c.op) {
        case DrawCommand::Op::fill:
            c.movable = true;
            break;
        case DrawCommand::Op::copy: {
            if (c.angle != 0.0 || c.flip != SDL_FLIP_NONE) break;  // turned through a picture of its own
            // A copy is cut exactly where its clip cuts it across a side it has at its own size; where it is
            // stretched, from a part of its picture rounded to whole pixels.
            // An upright copy covers exactly its whole-pixel rectangle (the renderer cuts its size to whole
            // pixels).
            const Rect exact = {c.dst.x, c.dst.y, std::floor(c.dst.w), std::floor(c.dst.h)};
            const Rect kept = intersect(exact, c.clip);
            cutX = kept.w != exact.w;
            cutY = kept.h != exact.h;
            int w = c.src.w, ht = c.src.h;
            if (w <= 0 && c.texture) SDL_QueryTexture(c.texture, nullptr, nullptr, &w, &ht);
            c.movable =
                (!cutX || static_cast<int>(c.dst.w) == w) && (!cutY || static_cast<int>(c.dst.h) == ht);
            break;
        }
        default:
            break;
    }
}

}  // namespace wb::detail
