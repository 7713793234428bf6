#pragma once
// GUIAdmin, the developer panel (the command line's --dev): a column of small buttons at the left edge,
// under the top strip, on its own canvas above the popups.
//   "Add 100 coins"  AddGems(100, UNKOWN)
//   "Lose"           in a level: moves left := 3
//   "All levels"     on the map: 3 stars stored for every level but the last, and the map shown again
//   "Clear all"      on the map: the player's store wiped (as on a first run) and the map shown again
#include "engine/engine.h"

namespace wb {

class DevPanel {
  public:
    // Whether scenes build the panel (off unless --dev).
    static inline bool enabled = false;
};

// Builds the panel when DevPanel::enabled; `levelCount` is the number of levels on the map (0 in a level).
void buildDevPanel(Engine& engine, bool onMap, int levelCount);

}  // namespace wb
