#include "game/scenes/visuals.h"

#include "engine/object.h"

namespace wb {

void attachSprite(Object& o, const std::string& artName, Vec2 sizeWorld, int sortingOrder,
                  const char* sortingLayer, Vec2 offset) {
    auto* s = o.getComponent<SpriteInfo>();
    if (!s) s = &o.addComponent<SpriteInfo>();
    s->art = artName;
    s->size = sizeWorld;
    s->offset = offset;
    s->sortingOrder = sortingOrder;
    s->sortingLayer = sortingLayer ? sortingLayer : SortingLayers::kDefault;
    s->visible = true;
}

void setSpriteArt(Object& o, const std::string& artName) {
    if (auto* s = o.getComponent<SpriteInfo>()) s->art = artName;
}

void setSpriteVisible(Object& o, bool visible) {
    if (auto* s = o.getComponent<SpriteInfo>()) s->visible = visible;
}

void setSpriteOrder(Object& o, int sortingOrder) {
    if (auto* s = o.getComponent<SpriteInfo>()) s->sortingOrder = sortingOrder;
}

void setSpriteLayer(Object& o, const std::string& sortingLayer) {
    if (auto* s = o.getComponent<SpriteInfo>()) s->sortingLayer = sortingLayer;
}

const SpriteInfo* spriteOf(const Object& o) {
    return o.getComponent<SpriteInfo>();
}

bool spriteVisible(const Object& o) {
    const auto* s = spriteOf(o);
    return s && s->visible;
}

int spriteOrder(const Object& o) {
    const auto* s = spriteOf(o);
    return s ? s->sortingOrder : 0;
}

std::string spriteArt(const Object& o) {
    const auto* s = spriteOf(o);
    return s ? s->art : std::string();
}

}  // namespace wb
