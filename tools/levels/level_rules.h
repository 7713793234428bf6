#pragma once
// The level check uses the game's own level rules (game/level/level_rules.h).
#include "game/level/level_rules.h"

namespace wb::levels {
using wb::checkLevelRules;
}  // namespace wb::levels
