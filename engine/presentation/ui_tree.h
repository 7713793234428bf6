#pragma once
// Walks the interface trees in drawing order, with every element's rectangle in screen pixels and the clip
// rectangle of its scroll-view ancestors. Drawing walks it forwards; the pointer test looks for the last hit.
#include <functional>

#include "engine/math.h"

namespace wb {
class Canvas;
class Object;
class UiGraphic;
}  // namespace wb

namespace wb::detail {

struct UiVisit {
    UiGraphic* graphic;
    Rect screen;  // the element's rectangle, screen pixels, top-left corner
    Rect clip;    // visible part allowed by clipping ancestors (the whole viewport when none)
    float scale;  // screen pixels per reference pixel, element scale included
    // The element's own scale with its ancestors' (not the canvas's), on the axis `scale` is taken from:
    // below 1 while a popup grows into view or a button is pressed in.
    float ownScale = 1.f;
};

// Calls `fn` for every enabled, visible graphic on an active object under an enabled canvas, in drawing
// order. With `seen` (screen pixels), branches whose RectTransform::drawnWithin rectangle lies outside
// `seen` or their clip are passed over: for drawing, which leaves out what it could not show anyway.
void forEachUiGraphic(const std::function<void(const UiVisit&)>& fn, const Rect* seen = nullptr);

Rect intersect(const Rect& a, const Rect& b);

}  // namespace wb::detail
