#pragma once
// The scene "game": the objects the rules find by name, placed for the framing of game/scenes/framing.h.
//   "Main Camera"              the view (and the parent of launcher bubbles)
//   "Background"               the sky picture behind everything
//   "-Meshes"                  the field container; children "-Ball" (bubble container) and "TopBorder"
//   "Creator"                  the level builder creatorBall, at the position of cell (0, 0)
//   "WallLeft", "WallRight"    the side walls; "Pot1" .. "Pot4" the pots; "Launcher" the launcher picture
//   "Canvas", "CanvasScore"    the interface roots
// The state object of the game rules is added by the rules themselves.
#include <string>

#include "engine/engine.h"
#include "engine/result.h"

namespace wb {

// Registers the scene "game" (and its templates) with the engine.
void registerGameScenes(Engine& engine);

// Points the level reader at the running engine: level texts from its resources, "OpenLevel" from its
// settings store (0 without one), numbers from wb::Random::global(). Loads the item catalogue from the
// content folder when none is loaded yet; an unreadable catalogue is reported (the level then fails to
// read, with its own message).
Result<void> wireLevelServices(Engine& engine);

}  // namespace wb
