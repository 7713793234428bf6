#pragma once
// What the level data needs from the rest of the game. The game wires these once at start-up (the resource
// loader, the game's random generator, the controller's stars, the settings store); tests set their own.
// An empty function falls back to the behaviour noted beside it.
#include <functional>
#include <optional>
#include <string>

#include "engine/result.h"

namespace wb {

struct LevelServices {
    // The whole text of a resource such as "Levels/12", or why it cannot be had ("not found", "is a
    // folder", "cannot be read (Permission denied)"). Empty: nothing is ever found.
    std::function<Result<std::string>(const std::string& path)> loadText;
    // A uniformly random integer in [lo, hi], both bounds included. Empty: always lo.
    std::function<int(int lo, int hi)> randomInt;
    // Stars reached so far in the running level (0 to 3). Empty: 0.
    std::function<int()> stars;
    // The stored "OpenLevel" value, 0 when none is stored. Empty: 0.
    std::function<int()> openLevel;
    // Told the level number that the full load for the game scene opens. Empty: nobody is told.
    std::function<void(int level)> setCurrentLevel;
};

// Loads resource "Levels/12" from `<dir>/Levels/12.txt`, or says why it cannot.
std::function<Result<std::string>(const std::string& path)> contentTextLoader(std::string dir);

// Services for running without the engine: texts from the game's content folder, a fixed-seed generator,
// no stars, no stored level.
LevelServices defaultLevelServices();

}  // namespace wb
