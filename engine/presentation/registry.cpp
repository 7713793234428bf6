#include "engine/presentation/registry.h"

#include "engine/graphics.h"

namespace wb::detail {

PresentationRegistry& registry() {
    static PresentationRegistry r;
    return r;
}

}  // namespace wb::detail

namespace wb {

void requestRedraw() {
    detail::registry().redrawAll = true;  // a change the engine cannot see: the frame is drawn whole
    detail::markChanged();
}

}  // namespace wb
