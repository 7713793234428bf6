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
    const Rect o = outline(c);
    const float x0 = std::floor(o.x) - 1.f, y0 = std::floor(o.y) - 1.f;
    const float x1 = std::ceil(o.x + o.w) + 1.f, y1 = std::ceil(o.y + o.h) + 1.f;
    c.bounds = intersect({x0, y0, x1 - x0, y1 - y0}, c.clip);
    Hasher h;
    h.add(static_cast<uint64_t>(c.op)).add(c.texture).add(extra);
    h.add(c.clip.x).add(c.clip.y).add(c.clip.w).add(c.clip.h);
    if (c.op == DrawCommand::Op::quad) {
        for (const SDL_Vertex& v : c.quad) {
            h.add(v.position.x).add(v.position.y).add(v.tex_coord.x).add(v.tex_coord.y);
            h.add(static_cast<uint64_t>(v.color.r) | static_cast<uint64_t>(v.color.g) << 8 |
                  static_cast<uint64_t>(v.color.b) << 16 | static_cast<uint64_t>(v.color.a) << 24);
        }
    } else {
        h.add(static_cast<uint64_t>(static_cast<uint32_t>(c.src.x)) << 32 | static_cast<uint32_t>(c.src.y));
        h.add(static_cast<uint64_t>(static_cast<uint32_t>(c.src.w)) << 32 | static_cast<uint32_t>(c.src.h));
        h.add(c.dst.x).add(c.dst.y).add(c.dst.w).add(c.dst.h);
        h.add(static_cast<float>(c.angle)).add(static_cast<uint64_t>(c.flip)).add(c.amount);
        h.add(static_cast<uint64_t>(c.replaces));
        h.add(c.color.r).add(c.color.g).add(c.color.b).add(c.color.a);
    }
    c.signature = h.value();
}

}  // namespace wb::detail
