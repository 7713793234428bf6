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
};

// Calls `fn` for every enabled, visible graphic on an active object under an enabled canvas, in drawing order.
void forEachUiGraphic(const std::function<void(const UiVisit&)>& fn);

Rect intersect(const Rect& a, const Rect& b);

}  // namespace wb::detail
