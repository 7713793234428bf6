#pragma once
// The level editor's Check button: the game itself, run once per seed as `wumbleton --autoplay`, plays the
// saved level and the editor shows the wins, shots, scores and stars.
namespace wb::app {

void installEditorCheck();

}  // namespace wb::app
