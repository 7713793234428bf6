#include "game/scenes/visuals.h"

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/sprite.h"
#include "game/scenes/framing.h"

namespace wb {

namespace {
// The child that carries the picture when it is drawn off the object's centre.
constexpr const char* kArtChild = "Art";

// The renderer that draws an object's picture: on the object itself, or on its "Art" child when the
// picture has an offset.
SpriteRenderer* rendererOf(Object& o) {
    // A renderer on the object itself wins over one on the child. Null means no picture was
    // attached, which the setters below use to do nothing.
    if (auto* r = o.getComponent<SpriteRenderer>()) return r;
    if (Object* art = o.findChild(kArtChild)) return art->getComponent<SpriteRenderer>();
    return nullptr;
}

SpriteRenderer& makeRenderer(Object& o, Vec2 offset) {
    if (SpriteRenderer* r = rendererOf(o)) {
        // Only the child may be moved here; moving the object's own transform would move the
        // object and not just its picture.
        if (r->object().name() == kArtChild) r->object().transform().setLocalPosition(offset);
        return *r;
    }
    if (offset == Vec2{}) return o.addComponent<SpriteRenderer>();
    // The child of a template has to be a template too. Its position is set after parenting, so
    // the offset counts from the object's centre.
    Object& child = o.isTemplate() ? o.engine().createTemplate(kArtChild) : o.engine().createObject(kArtChild);
    child.setParent(&o, false);
    child.transform().setLocalPosition(offset);
    return child.addComponent<SpriteRenderer>();
}
}  // namespace

void useGameSortingLayers() {
    // The names "Effects" and "Foreground" have no constant in the header, so code that uses these
    // layers must spell them exactly as here. Both draw over the front layer.
    setSortingLayers({SortingLayers::kBackground, SortingLayers::kDefault, SortingLayers::kField,
                      SortingLayers::kFront, "Effects", "Foreground"});
}

void attachCamera(Object& o) {
    auto* cam = o.getComponent<Camera>();
    if (!cam) cam = &o.addComponent<Camera>();
    // The orthographic size is half the visible height: 7.2 for a view 14.4 units high. The
    // camera's position is not touched here.
    cam->orthographicSize = framing::kViewHeight * 0.5f;
}

// Attaching again makes a hidden picture visible and replaces its art, size and sorting, but a
// tint set earlier stays. A null sorting layer means the default one.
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
    SpriteRenderer& r = makeRenderer(o, offset);
    r.setSprite(artName);
    r.setSize(sizeWorld);
    r.setOrderInLayer(sortingOrder);
    r.setSortingLayer(s->sortingLayer);
    r.setVisible(true);
}

// The recorded size stays as attachSprite set it. Like the setters below, this updates record and
// renderer side by side; dropping either half would let the readers and the screen disagree.
void setSpriteArt(Object& o, const std::string& artName) {
    if (auto* s = o.getComponent<SpriteInfo>()) s->art = artName;
    if (auto* r = rendererOf(o)) r->setSprite(artName);
}

void setSpriteVisible(Object& o, bool visible) {
    if (auto* s = o.getComponent<SpriteInfo>()) s->visible = visible;
    if (auto* r = rendererOf(o)) r->setVisible(visible);
}

void setSpriteOrder(Object& o, int sortingOrder) {
    if (auto* s = o.getComponent<SpriteInfo>()) s->sortingOrder = sortingOrder;
    if (auto* r = rendererOf(o)) r->setOrderInLayer(sortingOrder);
}

void setSpriteLayer(Object& o, const std::string& sortingLayer) {
    if (auto* s = o.getComponent<SpriteInfo>()) s->sortingLayer = sortingLayer;
    if (auto* r = rendererOf(o)) r->setSortingLayer(sortingLayer);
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
