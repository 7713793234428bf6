#pragma once
// What the field needs from the rest of the game (the game controller, the game states, the launcher and
// the sound player), as replaceable functions. The game scene wires them when those parts exist; tests set
// their own. An empty function means "nobody to tell" or the fallback noted beside it.
#include <functional>
#include <optional>
#include <string>

#include "game/level/item_types.h"

namespace wb {

class Ball;

struct FieldHooks {
    // The field has been built and moved into view: the game leaves WaitForPopup for PrePlayBanner.
    // Called at the end of a fit while isWaitingForPopup() answers true, and once when a Round field is
    // built (it needs no fit).
    static inline std::function<void()> onFieldReady;
    // The game state is WaitForPopup. Empty: never (so a fit alone never calls onFieldReady).
    static inline std::function<bool()> isWaitingForPopup;
    // The controller's BlockGame: a field fit has started moving the field.
    static inline std::function<void()> blockGame;
    // The controller's connect pass over every field bubble, once the level's bubbles exist.
    static inline std::function<void()> connectNearBallsGlobal;
    // The launcher slot "boxCatapult" took this bubble (the controller's lauchingBall).
    static inline std::function<void(Ball*)> setLaunchingBall;
    // The launcher's colour for a new launcher bubble while coloured bubbles are left on the field;
    // nothing when the field holds none. Empty: a random palette colour.
    static inline std::function<std::optional<ItemColor>()> launcherColor;
    // Plays a sound clip by name ("kreakWheel").
    static inline std::function<void(const std::string&)> playSound;
    // The level load opened this level (the controller's currentLevel).
    static inline std::function<void(int level)> setCurrentLevel;

    // Clears every hook (tests).
    static void reset() {
        onFieldReady = {};
        isWaitingForPopup = {};
        blockGame = {};
        connectNearBallsGlobal = {};
        setLaunchingBall = {};
        launcherColor = {};
        playSound = {};
        setCurrentLevel = {};
    }
};

}  // namespace wb
