#pragma once
// The scene "map": where the game starts. Its objects:
//   "GameEvent"      the game state (Map once the scene has loaded, PlayMenu while a level is chosen)
//   "Canvas"         the interface: the level map "Levels" (one marker per level file), the top strip,
//                    the popups (map_popups.h, shop_popups.h), the menu router and the key router
//   "InitScript"     the profile, made after the map so that a pending "next level" finds its markers
//   "CanvasLoading"  the loading overlay
// The profile's map services (the level-selected event, the markers, the pre-level menu, the gems popup)
// and the state's congratulations check are wired to these objects.
#include <string>

#include "engine/engine.h"
#include "engine/settings_store.h"

namespace wb {

// Registers the scene "map" (and the level reader's services) with the engine. `levelCount` markers are
// built when it is above 0; otherwise one for every level file ("Levels/1", "Levels/2" ... up to the
// first one missing).
void registerMapScene(Engine& engine, int levelCount = 0);

// The next time the map opens, it opens with the lives popup (a level was asked for with no life left).
void openMapWithLivesPopup();

// The scene to open for a level asked for on the command line: "game", or with no life left (a player
// who has played before and holds none) "map" with the lives popup open.
std::string sceneForRequestedLevel(const SettingsStore& store);

// The number of level files, counted from 1 up to the first one missing.
int countLevelFiles(Engine& engine);

}  // namespace wb
