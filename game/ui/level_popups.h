#pragma once
// The popups and banners of a level, built under the scene's "Canvas" object, every one inactive until the
// menu router, a sequence or a button opens it:
//   "PrePlayBanner"   the goal before play ("Free 3 creatures"); ends by itself (or on a tap) and then
//                     sets Tutorial (PreTutorial::Stop)
//   "MenuPause"       continue, retry, quit to the map, sound and music switches ("SoundOn", "MusicOn")
//   "OutOfMoves"      the "Out of moves!" banner (shown and hidden by the lose sequence)
//   "PreFailedBanner" the offer: "+5 moves" for gems, a video, or "No thanks" (GameOver)
//   "MenuFailed"      retry or the map
//   "MenuGameOver"    back to the map
//   "LevelCleared"    the "Level cleared!" banner (shown by the win sequence; hides itself)
//   "PreWinBanner"    "Well done!"; ends by itself and then opens the win menu (PreWinBanner::Stop)
//   "MenuWin"         stars, score and best (MenuComplete), next level, retry, map
//   "Tutorial"        the tutorial page of the level and "Got it" (the router's MenuTutorial)
// Every popup carries an AnimationManager whose actions its buttons call, and a dimmed backdrop that takes
// every tap while it is open. The Canvas object gets the Canvas component (drawn above the score strip)
// and the level's MenuManager with its fields pointing at these popups.
#include "engine/engine.h"
#include "game/ui/menu_manager.h"

namespace wb {

// Builds the popups under `canvas` and returns the router placed on it.
MenuManager& buildLevelPopups(Engine& engine, Object& canvas);

}  // namespace wb
