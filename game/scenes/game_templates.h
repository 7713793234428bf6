#pragma once
// The object templates of the scene "game", registered as resources by path:
//   "Prefabs/Ball"         a bubble: Ball, picture, box collider 0.65 x 0.65, circle collider (off),
//                          tag "Ball", layer 9 "Ball", object name "ball"
//   "Prefabs/Mesh"         a grid cell: Square, box collider 1 x 1 (scaled to 0.67 x 0.58 by the builder),
//                          tag "Mesh", layer 10 "Mesh"
//   "Prefabs/TargetStar"   the goal star shown in an empty top-row cell of a Top level
//   "Prefabs/CubInBubble"  the creature drawn over a creature bubble (its picture follows the colour)
//   "Prefabs/Chains"       the chains drawn over a breakable block
//   "Prefabs/FlameTrail"   the flame streaming behind a fire shot (game/bubbles/flame_trail.h)
#include "engine/engine.h"

namespace wb {

// Registers the templates above with the engine's resources; registering again replaces nothing.
void registerGameTemplates(Engine& engine);

}  // namespace wb
