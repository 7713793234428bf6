#pragma once
// LevelEditorBase: the one game-settings object of the run. It lives on the object "LevelEditorBase",
// kept across scene loads, and holds the game settings read from content/settings.json when it wakes; the
// profile, the menus and the rules all read these same values through current(). A later copy destroys
// its own object at once.
//
// Main thread only.
#include "engine/component.h"
#include "game/level/game_settings.h"

namespace wb {

class Engine;

class LevelEditorBase : public Component {
  public:
    static LevelEditorBase* Instance;  // the live settings object; null when none exists

    GameSettings settings;

    // The settings of the live object. Without one, one is made on the current engine (the profile's
    // start-up normally makes it first); without an engine, the built-in values.
    static const GameSettings& current();
    // The live settings object of `engine`, made (and its file read) when there is none yet.
    static LevelEditorBase& ensure(Engine& engine);

    void awake() override;
    void onDestroy() override;
};

}  // namespace wb
