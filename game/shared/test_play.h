#pragma once
// The level editor's test play: the level runs from the editor's sketch as it stands (its file is not
// written), spends no life and stores no result, and leaving it (the map it would go to, the next level)
// goes back to the editor, which takes the sketch up again with its unsaved edits.
//
// The editor (game/scenes/editor_scene.cpp) starts one; the level's text is served by the scene's level
// services (game/scenes/game_scene.cpp); the profile, the level end and the menus read `active`.
// Main thread only.
#include <string>

namespace wb {

struct TestPlay {
    static inline bool active = false;
    static inline int level = 0;
    static inline std::string text;  // the sketch's level text; kept after the play for the editor
    static void reset() {
        active = false;
        level = 0;
        text.clear();
    }
};

}  // namespace wb
