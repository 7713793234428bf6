#pragma once
// What the player profile needs from the rest of the game. Each slot is a std::function; an empty slot
// does the default written beside it (mostly nothing), so the profile works before the menus, the map,
// analytics and the online services exist, and tests fill in only what they watch.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/event.h"
#include "engine/result.h"
#include "game/level/game_settings.h"
#include "game/level/target_manager.h"
#include "game/progress/exit_time.h"
#include "game/progress/gem_types.h"

namespace wb {

// One level marker of the level map.
struct MapLevelMarker {
    int number = 0;
    bool locked = true;
};

struct ProfileServices {
    // ---- clocks and settings
    // Wall clock for the lives refill. Empty: the system clock.
    RealClock clock;
    // The game settings (lives cap, refill period, first-run gems, refill price). Empty: the built-in
    // GameSettings defaults. The game wires this to its settings object.
    std::function<const GameSettings&()> gameSettings;

    // ---- sound
    // Plays a one-shot sound of the shared sound player: "coins" on a gem spend, "click" on the refill
    // button. Empty: silent.
    std::function<void(std::string_view clip)> playSound;
    // Sets the volume of the scene's "Music" object (0 or 1). Empty: nothing.
    std::function<void(float volume)> setMusicVolume;
    // Sets the volume of the shared sound player (0 or 1). Empty: nothing.
    std::function<void(float volume)> setSoundVolume;

    // ---- analytics (gem-source and gem-sink events with the kind and the count). Empty: nothing reported.
    std::function<void(GEMS_SOURCE_TYPE source, int count)> reportGemsSource;
    std::function<void(GEMS_SINK_TYPE sink, int count)> reportGemsSink;

    // ---- cloud currency mirror: IncBalance / DecBalance of the "GC" currency. The hook itself skips
    // silently when the player is not signed in or the cloud currency front does not exist. Empty: nothing.
    std::function<void(int count)> cloudIncBalance;
    std::function<void(int count)> cloudDecBalance;

    // ---- level map and menus
    // Subscribes to the map's level-selected event (the level number chosen); the profile holds the
    // subscription while it is enabled. Empty: no map, nothing to subscribe to.
    std::function<Subscription(std::function<void(int level)>)> subscribeLevelSelected;
    // The level markers of the map scene, in any order. Empty: no markers (no map).
    std::function<std::vector<MapLevelMarker>()> mapLevelMarkers;
    // The level being played by the game controller. Empty: the stored "OpenLevel", 0 read as 1.
    std::function<int()> currentLevel;
    // The pointer is over an interface element (a touch meant for a button, not for the map). Empty: never.
    std::function<bool()> pointerOverUi;
    // The goal type of a level, shown by the pre-level menu. Empty: read from the level file by the level
    // data (LevelData::GetTargetOnLevel).
    std::function<Result<TargetType>(int level)> goalOfLevel;
    // Sets the game state PlayMenu, which opens the pre-level menu of `level`. Empty: nothing opens.
    std::function<void(int level, TargetType goal)> openPlayMenu;
    // Opens the gems shop popup (the player could not afford the lives refill). Empty: nothing.
    std::function<void()> showCurrencyShop;
};

}  // namespace wb
