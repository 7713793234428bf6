#include "engine/presentation/registry.h"

#include "engine/graphics.h"

namespace wb::detail {

PresentationRegistry& registry() {
    static PresentationRegistry r;
    return r;
}

}  // namespace wb::detail

namespace wb {

void requestRedraw() { detail::markChanged(); }

}  // namespace wb
