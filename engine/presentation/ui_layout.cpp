// Canvas, RectTransform, the graphics' setters, the layout walk and the pointer-over-interface test.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/camera.h"
#include "engine/component_cast.h"
#include "engine/engine.h"
#include "engine/presentation/registry.h"
#include "engine/presentation/ui_tree.h"
#include "engine/ui.h"

namespace wb {

// ---- Canvas

float Canvas::scale() const {
    // Height alone decides: a viewport twice the reference height gives 2, however wide it is.
    return currentViewport().h / kReferenceResolution.y;
}

void Canvas::awake() {
    // Breaks ties between canvases of equal sorting order in forEachUiGraphic().
    serial_ = detail::nextSerial();
}

void Canvas::onEnable() {
    auto& list = detail::registry().canvases;
    // A canvas listed twice would be walked, and so drawn, twice.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
    detail::markChanged();
}

void Canvas::onDisable() {
    std::erase(detail::registry().canvases, this);
    detail::markChanged();
}

// ---- RectTransform

void RectTransform::setAnchors(Vec2 min, Vec2 max) {
    anchorMin_ = min;
    anchorMax_ = max;
    detail::markChanged();
}

void RectTransform::setPivot(Vec2 p) {
    pivot_ = p;
    detail::markChanged();
}

void RectTransform::setPosition(Vec2 p) {
    // Setting the same value again is not reported as a change, so callers may set it every frame.
    if (p == position_) return;
    position_ = p;
    detail::markChanged();
}

void RectTransform::setSize(Vec2 s) {
    if (s == size_) return;
    size_ = s;
    detail::markChanged();
}

// With the anchors at the parent's corners, size is added to the parent's own, hence the negative
// value: an inset of 10 in a parent 200 wide gives 200 - 20 = 180, and the centred pivot leaves 10
// on either side.
void RectTransform::stretch(float inset) {
    anchorMin_ = {0.f, 0.f};
    anchorMax_ = {1.f, 1.f};
    pivot_ = {0.5f, 0.5f};
    position_ = {};
    size_ = {-2.f * inset, -2.f * inset};
    detail::markChanged();
}

// Places the element in `parent`, in reference pixels with y up. Example: parent {0, 0, 200, 100},
// anchors and pivot all 0.5, position (10, 0), size 40 x 20, scales 1. The anchors meet at (100,
// 50), the pivot lands at (110, 50), and the result is {90, 40, 40, 20}.
Rect RectTransform::rectIn(const Rect& parent, Vec2 scale) const {
    Vec2 amin{parent.x + anchorMin_.x * parent.w, parent.y + anchorMin_.y * parent.h};
    Vec2 amax{parent.x + anchorMax_.x * parent.w, parent.y + anchorMax_.y * parent.h};
    // Offsets and sizes are reference pixels of this element's parent space; scales of ancestors are already
    // in `parent`, so they are applied here as the ratio `scale` between parent space and reference pixels.
    Vec2 size{(amax.x - amin.x) + size_.x * scale.x, (amax.y - amin.y) + size_.y * scale.y};
    Vec2 anchorPivot = amin + Vec2{(amax.x - amin.x) * pivot_.x, (amax.y - amin.y) * pivot_.y};
    Vec2 pivotPos = anchorPivot + Vec2{position_.x * scale.x, position_.y * scale.y};
    // The element's own scale is applied last and about the pivot, which stays put: a scale of 2
    // in the example above gives {70, 30, 80, 40}.
    Vec2 own = transform().localScale();
    Vec2 drawn{size.x * own.x, size.y * own.y};
    return {pivotPos.x - pivot_.x * drawn.x, pivotPos.y - pivot_.y * drawn.y, drawn.x, drawn.y};
}

namespace {

// The rectangle of `o` in reference pixels and the accumulated scale of its space, or false when `o` is not
// under a canvas.
bool layoutOf(const Object& o, Rect& out, Vec2& scale) {
    // The recursion climbs to the nearest canvas, which stands for the whole reference area, and
    // then resolves each rectangle on the way back down.
    if (o.getComponent<Canvas>()) {
        out = {0.f, 0.f, kReferenceResolution.x, kReferenceResolution.y};
        scale = {1.f, 1.f};
        return true;
    }
    if (!o.parent()) return false;
    Rect parent;
    Vec2 ps;
    if (!layoutOf(*o.parent(), parent, ps)) return false;
    if (auto* rt = o.getComponent<RectTransform>()) {
        out = rt->rectIn(parent, ps);
        // `out` already includes this element's own scale; `scale` passes it on for the offsets
        // and sizes of its children.
        Vec2 own = o.transform().localScale();
        scale = {ps.x * own.x, ps.y * own.y};
    } else {
        // An object without a RectTransform is transparent to layout: its children are placed as
        // if directly in its parent.
        out = parent;
        scale = ps;
    }
    return true;
}

// Reference y grows upwards and screen y downwards, so the top edge, r.y + r.h, becomes the screen
// y. A rectangle touching the top of the reference area lands at viewport.y.
Rect toScreen(const Rect& r, const Rect& viewport) {
    float s = viewport.h / kReferenceResolution.y;
    return {viewport.x + r.x * s, viewport.y + (kReferenceResolution.y - r.y - r.h) * s, r.w * s, r.h * s};
}

}  // namespace

Rect RectTransform::rect() const {
    Rect r;
    Vec2 s;
    // Outside a canvas the full reference area stands in as the parent, so the caller still gets a
    // rectangle.
    if (!layoutOf(object(), r, s))
        return rectIn({0.f, 0.f, kReferenceResolution.x, kReferenceResolution.y}, {1, 1});
    return r;
}

Rect RectTransform::screenRect() const {
    return toScreen(rect(), currentViewport());
}

// ---- graphics

void UiGraphic::setColor(Color c) {
    if (c == color_) return;
    color_ = c;
    detail::markChanged();
}

void UiGraphic::setVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    detail::markChanged();
}

// The tint is kept apart from the colour and multiplied in on reading, so a widget can change its
// tint without losing the colour that was set.
Color UiGraphic::drawColor() const {
    return {color_.r * widgetTint_.r, color_.g * widgetTint_.g, color_.b * widgetTint_.b,
            color_.a * widgetTint_.a};
}

void UiGraphic::setWidgetTint(Color tint) {
    if (tint == widgetTint_) return;
    widgetTint_ = tint;
    detail::markChanged();
}

void UiGraphic::onEnable() {
    detail::track(detail::registry().graphics, this);
}
void UiGraphic::onDisable() {
    detail::untrack(detail::registry().graphics, this);
}

void UiImage::setSprite(std::string name) {
    if (name == sprite_) return;
    sprite_ = std::move(name);
    detail::markChanged();
}

void UiImage::setFillMethod(FillMethod m) {
    fillMethod_ = m;
    detail::markChanged();
}

void UiImage::setFillAmount(float a) {
    // Clamped before the comparison, so passing 1.5 to an image that is already full is no change.
    a = clamp01(a);
    if (a == fillAmount_) return;
    fillAmount_ = a;
    detail::markChanged();
}

void UiText::setText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    detail::markChanged();
}

void UiText::setFontSize(float s) {
    if (s == fontSize_) return;
    fontSize_ = s;
    detail::markChanged();
}

void UiText::setBold(bool b) {
    if (b == bold_) return;
    bold_ = b;
    detail::markChanged();
}

void UiText::setOutline(float width, Color color) {
    outlineWidth_ = std::max(0.f, width);
    outlineColor_ = color;
    detail::markChanged();
}

void UiText::setAlign(TextAlign h, TextVAlign v) {
    align_ = h;
    valign_ = v;
    detail::markChanged();
}

// ---- the walk

namespace detail {

// Rectangles that do not meet give a size of zero, never a negative one: spans 0 to 10 and 20 to
// 30 give x0 = 20 and x1 = 10, so the width is 0.
Rect intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

namespace {

bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

void walk(Object& o, const Rect& parent, Vec2 scale, const Rect& clip, const Rect& viewport, float pxPerRef,
          const std::function<void(const UiVisit&)>& fn, const Rect* seen) {
    if (!o.activeInHierarchy()) return;
    Rect r = parent;
    Vec2 s = scale;
    auto* rt = o.getComponent<RectTransform>();
    if (rt) {
        r = rt->rectIn(parent, scale);
        Vec2 own = o.transform().localScale();
        s = {scale.x * own.x, scale.y * own.y};
        if (seen && rt->drawnWithin >= 0.f) {
            // The clips below are inside this one: nothing of the branch can show outside both.
            const float mx = rt->drawnWithin * std::fabs(s.x), my = rt->drawnWithin * std::fabs(s.y);
            const Rect bound = toScreen({r.x - mx, r.y - my, r.w + 2.f * mx, r.h + 2.f * my}, viewport);
            if (!overlap(bound, intersect(clip, *seen))) return;
        }
    }
    Rect screen = toScreen(r, viewport);
    for (const auto& c : o.components()) {
        auto* g = componentCast<UiGraphic>(c.get());
        if (!g || !g->isActiveAndEnabled() || !g->visible() || g->isDestroyed()) continue;
        fn(UiVisit{g, screen, clip, pxPerRef * std::fabs(s.y), std::fabs(s.y)});
    }
    Rect childClip = rt && rt->clipChildren ? intersect(clip, screen) : clip;
    for (Object* child : o.children()) {
        if (!child->isDestroyed()) walk(*child, r, s, childClip, viewport, pxPerRef, fn, seen);
    }
}

}  // namespace

void forEachUiGraphic(const std::function<void(const UiVisit&)>& fn, const Rect* seen) {
    if (!Engine::hasCurrent()) return;
    Engine* e = &Engine::current();
    std::vector<Canvas*> canvases;
    for (Canvas* c : registry().canvases) {
        if (&c->object().engine() == e && c->isActiveAndEnabled()) canvases.push_back(c);
    }
    std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return a->creationSerial() < b->creationSerial();
    });
    Rect viewport = currentViewport();
    float pxPerRef = viewport.h / kReferenceResolution.y;
    Rect full{0.f, 0.f, kReferenceResolution.x, kReferenceResolution.y};
    for (Canvas* c : canvases) walk(c->object(), full, {1.f, 1.f}, viewport, viewport, pxPerRef, fn, seen);
}

}  // namespace detail

// ---- pointer over the interface

UiGraphic* raycastUi(Vec2 p) {
    UiGraphic* hit = nullptr;
    detail::forEachUiGraphic([&](const detail::UiVisit& v) {
        if (!v.graphic->raycastTarget) return;
        // Later visits lie on top, so each hit replaces the one before and the last is the
        // topmost. The clip test keeps parts cut off by an ancestor from catching the pointer.
        if (v.screen.contains(p) && v.clip.contains(p)) hit = v.graphic;
    });
    return hit;
}

bool isPointerOverUi(Vec2 screenPos) {
    return raycastUi(screenPos) != nullptr;
}

bool pointerOverUi() {
    // The check comes first because there may be no current engine to ask for input.
    return Engine::hasCurrent() && isPointerOverUi(Engine::current().input().pointerPosition());
}

}  // namespace wb
