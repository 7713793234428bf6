/*
 * Translates between layer numbers and names through one table built at compile time, and folds
 * lists of names into layer bit masks.
 */
#include <array>

#include "engine/log.h"
#include "engine/physics.h"

namespace wb {

namespace {
constexpr std::array<std::string_view, Layers::kCount> kNames = [] {
    std::array<std::string_view, Layers::kCount> n{};
    n[Layers::kDefault] = "Default";
    n[Layers::kUI] = "UI";
    n[Layers::kSideBorder] = "SideBorder";
    n[Layers::kBall] = "Ball";
    n[Layers::kMesh] = "Mesh";
    n[Layers::kTopBorder] = "TopBorder";
    n[Layers::kPot] = "Pot";
    n[Layers::kNewBall] = "NewBall";
    n[Layers::kFallingBall] = "FallingBall";
    return n;
}();
}  // namespace

int Layers::nameToLayer(std::string_view name) {
    // Slots given no name hold an empty string, which an empty argument would otherwise match.
    if (name.empty()) return -1;
    for (int i = 0; i < kCount; ++i) {
        if (kNames[static_cast<std::size_t>(i)] == name) return i;
    }
    return -1;
}

// An empty result means an out-of-range number or a layer without a name.
std::string_view Layers::layerToName(int layer) {
    if (layer < 0 || layer >= kCount) return {};
    return kNames[static_cast<std::size_t>(layer)];
}

uint32_t Layers::mask(std::initializer_list<std::string_view> names) {
    uint32_t m = 0;
    for (std::string_view n : names) {
        int l = nameToLayer(n);
        // An unknown name adds no bit, so a list with no known names gives 0, which selects no
        // layer.
        if (l < 0) {
            logWarning(str("there is no physics layer named \"", n, "\""));
            continue;
        }
        m |= bit(l);
    }
    return m;
}

}  // namespace wb
