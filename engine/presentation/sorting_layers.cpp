/*
 * Keeps the ordered list of sorting layer names and turns a name into its position there;
 * replacing the list marks the picture changed.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/graphics.h"
#include "engine/log.h"
#include "engine/presentation/registry.h"

namespace wb {

namespace {
std::vector<std::string>& layers() {
    static std::vector<std::string> l{"Background", "Default", "Field", "Balls", "Effects", "Foreground"};
    return l;
}
}  // namespace

void setSortingLayers(std::vector<std::string> names) {
    layers() = std::move(names);
    detail::markChanged();
}

int sortingLayerIndex(std::string_view name) {
    const auto& l = layers();
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (l[i] == name) return static_cast<int>(i);
    }
    // The insert succeeds only the first time a name is seen, so repeated lookups don't flood the
    // log.
    static std::set<std::string, std::less<>> reported;
    if (reported.insert(std::string(name)).second) {
        logWarning(str("unknown sorting layer \"", name, "\"; drawing it as \"Default\""));
    }
    // Gives 1 with the built-in list, and 0 if "Default" was left out.
    auto it = std::find(l.begin(), l.end(), "Default");
    return it == l.end() ? 0 : static_cast<int>(it - l.begin());
}

}  // namespace wb
