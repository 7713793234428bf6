/*
 * Holds what a sprite looks like and registers it for drawing while it is enabled. Setters mark
 * the picture changed, most of them only when the value differs, so that repeating a setting costs
 * no redraw.
 */
#include "engine/sprite.h"

#include <cmath>

#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/presentation/art_library.h"
#include "engine/presentation/registry.h"

namespace wb {

// serial_ is left out: awake() gives the copy its own.
SpriteRenderer::SpriteRenderer(const SpriteRenderer& o)
    : Component(o),
      sprite_(o.sprite_),
      color_(o.color_),
      visible_(o.visible_),
      sortingLayer_(o.sortingLayer_),
      layerIndex_(o.layerIndex_),
      order_(o.order_),
      flipX_(o.flipX_),
      flipY_(o.flipY_),
      size_(o.size_) {}

void SpriteRenderer::setSprite(std::string name) {
    if (name == sprite_) return;
    sprite_ = std::move(name);
    detail::markChanged();
}

void SpriteRenderer::setColor(Color c) {
    if (c == color_) return;
    color_ = c;
    detail::markChanged();
}

void SpriteRenderer::setVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    detail::markChanged();
}

// Has no early return for an equal name, so setting it again looks the index up in the current
// layer list. The lookup must precede the move, which empties `layer`.
void SpriteRenderer::setSortingLayer(std::string layer) {
    layerIndex_ = wb::sortingLayerIndex(layer);
    sortingLayer_ = std::move(layer);
    detail::markChanged();
}

void SpriteRenderer::setOrderInLayer(int order) {
    if (order == order_) return;
    order_ = order;
    detail::markChanged();
}

void SpriteRenderer::setFlipX(bool f) {
    if (f == flipX_) return;
    flipX_ = f;
    detail::markChanged();
}

void SpriteRenderer::setFlipY(bool f) {
    if (f == flipY_) return;
    flipY_ = f;
    detail::markChanged();
}

void SpriteRenderer::setSize(Vec2 s) {
    if (s == size_) return;
    size_ = s;
    detail::markChanged();
}

// Keeps the height: at height 3, an aspect of 2 gives width 6.
void SpriteRenderer::fitArtAspect() { setSize({size_.y * detail::ArtLibrary::instance().aspect(sprite_), size_.y}); }

Rect SpriteRenderer::worldBounds() const {
    const Transform& t = transform();
    Vec2 s = t.lossyScale();
    float w = std::fabs(size_.x * s.x), h = std::fabs(size_.y * s.y);
    float r = t.rotation() * kDegToRad, c = std::fabs(std::cos(r)), si = std::fabs(std::sin(r));
    // The upright box round the turned sprite: 4 x 2 at 90 degrees (c = 0, si = 1) gives 2 x 4.
    // The absolute values keep mirrored scales from making it negative.
    float bw = w * c + h * si, bh = w * si + h * c;
    Vec2 p = t.position();
    return {p.x - bw * 0.5f, p.y - bh * 0.5f, bw, bh};
}

void SpriteRenderer::awake() {
    serial_ = detail::nextSerial();
    layerIndex_ = wb::sortingLayerIndex(sortingLayer_);
}

void SpriteRenderer::onEnable() { detail::track(detail::registry().sprites, this); }
void SpriteRenderer::onDisable() { detail::untrack(detail::registry().sprites, this); }

}  // namespace wb
