// Buttons, toggles, sliders and scroll views: pointer handling on top of the layout walk.
#include <algorithm>

#include "engine/engine.h"
#include "engine/presentation/registry.h"
#include "engine/ui.h"

namespace wb {

namespace {

// A scroll view took the current press as a drag: widgets under it do not click on release.
bool gDragClaimed = false;

// The nearest widget of type T at or above the graphic the pointer is over.
template <class T>
T* widgetUnderPointer(Vec2 screen) {
    UiGraphic* hit = raycastUi(screen);
    if (!hit) return nullptr;
    for (Object* o = &hit->object(); o; o = o->parent()) {
        for (T* w : o->getComponents<T>()) {
            if (w->isActiveAndEnabled()) return w;
        }
    }
    return nullptr;
}

// True when the pointer is over a graphic belonging to `target`'s object or its descendants, and no
// nearer widget of the kind sits between.
bool overWidget(const UiSelectable* target, Vec2 screen) { return widgetUnderPointer<UiSelectable>(screen) == target; }

}  // namespace

// ---- UiSelectable

void UiSelectable::setInteractable(bool on) {
    if (on == interactable_) return;
    interactable_ = on;
    if (!on) pressed_ = false;
    applyTint();
}

void UiSelectable::applyTint() {
    Color tint = !interactable_ ? disabledTint : (pressed_ ? pressedTint : Color::white());
    for (UiGraphic* g : object().getComponents<UiGraphic>()) g->setWidgetTint(tint);
}

void UiSelectable::update() {
    Input& in = object().engine().input();
    Vec2 p = in.pointerPosition();
    if (in.pointerPressed()) {
        gDragClaimed = false;
        if (interactable_ && overWidget(this, p)) {
            pressed_ = true;
            applyTint();
            onPress(p);
        }
    } else if (pressed_ && in.pointerHeld()) {
        onDrag(p);
    }
    if (pressed_ && (in.pointerReleased() || !in.pointerHeld())) {
        pressed_ = false;
        applyTint();
        // A cancelled touch (it became a two-finger gesture) presses nothing.
        bool over = interactable_ && !gDragClaimed && !in.pointerCancelled() && overWidget(this, p);
        onRelease(p, over);
    }
}

void UiSelectable::onDisable() {
    pressed_ = false;
    for (UiGraphic* g : object().getComponents<UiGraphic>()) g->setWidgetTint(interactable_ ? Color::white() : disabledTint);
}

// ---- UiButton

void UiButton::onRelease(Vec2, bool over) {
    if (over) onClick.raise();
}

// ---- UiToggle

void UiToggle::setIsOn(bool on, bool notify) {
    if (checkmark) checkmark->setActive(on);
    if (on == isOn_) return;
    isOn_ = on;
    detail::markChanged();
    if (notify) onValueChanged.raise(on);
}

void UiToggle::onEnable() {
    if (checkmark) checkmark->setActive(isOn_);
}

void UiToggle::onRelease(Vec2, bool over) {
    if (over) setIsOn(!isOn_);
}

// ---- UiSlider

void UiSlider::setValue(float v, bool notify) {
    v = clamp01(v);
    if (v == value_) return;
    value_ = v;
    layout();
    if (notify) onValueChanged.raise(v);
}

void UiSlider::layout() {
    if (fill) fill->setAnchors({0.f, fill->anchorMin().y}, {value_, fill->anchorMax().y});
    if (handle) handle->setAnchors({value_, handle->anchorMin().y}, {value_, handle->anchorMax().y});
    detail::markChanged();
}

void UiSlider::onEnable() { layout(); }

void UiSlider::setFromPointer(Vec2 screen) {
    auto* rt = object().getComponent<RectTransform>();
    if (!rt) return;
    Rect r = rt->screenRect();
    if (r.w <= 0.f) return;
    setValue((screen.x - r.x) / r.w);
}

void UiSlider::onPress(Vec2 screen) { setFromPointer(screen); }
void UiSlider::onDrag(Vec2 screen) { setFromPointer(screen); }

// ---- UiScrollView

void UiScrollView::awake() {
    if (auto* rt = object().getComponent<RectTransform>()) rt->clipChildren = true;
}

Vec2 UiScrollView::normalizedPosition() const {
    auto* view = object().getComponent<RectTransform>();
    if (!view || !content) return {};
    Rect v = view->rect(), c = content->rect();
    float spanX = c.w - v.w, spanY = c.h - v.h;
    // At the left end the content's left edge is at the view's left edge; at the right end, right at right.
    float nx = spanX > 0.f ? clamp01((v.x - c.x) / spanX) : 0.f;
    float ny = spanY > 0.f ? clamp01((v.y - c.y) / spanY) : 0.f;
    return {nx, ny};
}

void UiScrollView::clamp() {
    auto* view = object().getComponent<RectTransform>();
    if (!view || !content) return;
    Rect v = view->rect(), c = content->rect();
    Vec2 shift{};
    // Keep the content covering the view: no gap on either side (a content smaller than the view stays at
    // its left / top edge).
    if (c.w <= v.w) {
        shift.x = v.x - c.x;
    } else if (c.x > v.x) {
        shift.x = v.x - c.x;
    } else if (c.x + c.w < v.x + v.w) {
        shift.x = (v.x + v.w) - (c.x + c.w);
    }
    if (c.h <= v.h) {
        shift.y = (v.y + v.h) - (c.y + c.h);
    } else if (c.y > v.y) {
        shift.y = v.y - c.y;
    } else if (c.y + c.h < v.y + v.h) {
        shift.y = (v.y + v.h) - (c.y + c.h);
    }
    if (!horizontal) shift.x = 0.f;
    if (!vertical) shift.y = 0.f;
    if (shift.x != 0.f || shift.y != 0.f) {
        // Rectangles are in canvas pixels; the content's position is in its parent's space.
        Vec2 parentScale{1.f, 1.f};
        if (Object* p = content->object().parent()) {
            for (Object* a = p; a && !a->getComponent<Canvas>(); a = a->parent()) {
                parentScale.x *= a->transform().localScale().x;
                parentScale.y *= a->transform().localScale().y;
            }
        }
        Vec2 pos = content->position();
        content->setPosition({pos.x + shift.x / std::max(parentScale.x, 1e-6f),
                              pos.y + shift.y / std::max(parentScale.y, 1e-6f)});
    }
}

void UiScrollView::update() {
    Input& in = object().engine().input();
    Vec2 p = in.pointerPosition();
    if (in.pointerPressed()) {
        tracking_ = dragging_ = false;
        UiScrollView* under = widgetUnderPointer<UiScrollView>(p);
        if (under == this && content) {
            tracking_ = true;
            pressScreen_ = p;
            startContent_ = content->position();
        }
    }
    if (tracking_ && in.pointerHeld() && content) {
        auto* canvas = object().getComponentInParent<Canvas>();
        float s = canvas ? canvas->scale() : 1.f;
        Vec2 d = (p - pressScreen_) / std::max(s, 1e-6f);
        Vec2 delta{horizontal ? d.x : 0.f, vertical ? -d.y : 0.f};  // screen y down, reference y up
        if (!dragging_ && delta.length() >= dragThreshold) {
            dragging_ = true;
            gDragClaimed = true;
        }
        if (dragging_) {
            content->setPosition(startContent_ + delta);
            clamp();
        }
    }
    if (tracking_ && !in.pointerHeld()) tracking_ = dragging_ = false;
}

void UiScrollView::onDisable() { tracking_ = dragging_ = false; }

}  // namespace wb
