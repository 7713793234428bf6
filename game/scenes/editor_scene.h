#pragma once
// The scene "editor": the level editor of `wumbleton --edit N`. It opens level N (a blank Top level when
// there is no file yet) and shows its layout as a grid of cells, the item catalogue as a palette below it
// and the level's settings as buttons above it:
//   click a palette item, then click cells to paint it (the empty cell clears one);
//   Goal, Rows-/+, Mv-/+ (moves), Col-/+ (colours), Star-/+ (all three thresholds by a tenth), Fire, Grow,
//   Water, Triple (offered or not);
//   Save (or the S key) writes content/Levels/N.txt, refusing a level the reader or the level rules
//   would reject and saying why; Play (or Return) plays the sketch as it stands without writing it, at no
//   life's cost, and leaving the level (or its end) comes back here with the sketch (game/shared/test_play.h);
//   Check saves it and has the bot play it over a few seeds (EditorHooks::checkLevel), showing what it
//   reached; the wheel or Up/Down scroll a tall layout; Escape leaves the game, asking first (a second
//   Escape) when the sketch differs from its file.
#include <functional>
#include <string>

#include "engine/engine.h"
#include "game/level/level_sketch.h"

namespace wb {

struct EditorHooks {
    // Plays the saved level `level` with the bot and says how it went in a line or two. Set by the
    // application (the bot lives above the scenes); empty: the Check button says there is no bot.
    static std::function<std::string(int level, int moves)> checkLevel;
};

// Registers the scene "editor" with the engine; it edits level `level` (the stored "OpenLevel" when 0).
void registerEditorScene(Engine& engine, int level);

// The file level `level` is saved to: <content>/Levels/<level>.txt.
std::filesystem::path levelFileFor(Engine& engine, int level);

}  // namespace wb
