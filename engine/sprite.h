#pragma once
// SpriteRenderer: draws a piece of SVG art at its object's place in the world.
//
// The art is stretched to fill `size` world units (default 1 x 1), centred on the object's position, scaled by
// the transform's world scale and turned by its world rotation. The sprite is drawn when the component is
// enabled, its object active and `visible` set. Order: sorting layer, then order in layer, then creation order.
//
// Built-in art needs no file: "@circle" (a shaded ball), "@disc" (a flat disc), "@rect" (a solid square).
// A missing or broken file draws as "@circle" in the tint colour, with one log line per name.
#include <string>

#include "engine/component.h"
#include "engine/math.h"

namespace wb {

class SpriteRenderer : public Component {
public:
    SpriteRenderer() = default;
    explicit SpriteRenderer(std::string sprite) : sprite_(std::move(sprite)) {}
    SpriteRenderer(const SpriteRenderer& o);

    const std::string& sprite() const { return sprite_; }
    void setSprite(std::string name);
    Color color() const { return color_; }  // tint, multiplied with the art; alpha fades it
    void setColor(Color c);
    bool visible() const { return visible_; }
    void setVisible(bool v);
    const std::string& sortingLayer() const { return sortingLayer_; }
    void setSortingLayer(std::string layer);
    int sortingLayerIndex() const { return layerIndex_; }
    int orderInLayer() const { return order_; }
    void setOrderInLayer(int order);
    bool flipX() const { return flipX_; }
    bool flipY() const { return flipY_; }
    void setFlipX(bool f);
    void setFlipY(bool f);
    Vec2 size() const { return size_; }  // world units before the transform's scale
    void setSize(Vec2 s);
    // Keeps the height and sets the width from the art's own aspect ratio.
    void fitArtAspect();

    // The drawn box in world units (axis-aligned bounds of the turned box).
    Rect worldBounds() const;
    uint64_t creationSerial() const { return serial_; }

    void awake() override;
    void onEnable() override;
    void onDisable() override;

private:
    std::string sprite_;
    Color color_ = Color::white();
    bool visible_ = true;
    std::string sortingLayer_ = "Default";
    int layerIndex_ = 1;
    int order_ = 0;
    bool flipX_ = false, flipY_ = false;
    Vec2 size_{1.f, 1.f};
    uint64_t serial_ = 0;
};

}  // namespace wb
