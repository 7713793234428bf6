#pragma once
// GameStateHooks: the calls GameEvent makes into other parts of the game when a state is entered or a scene
// has loaded. Each part fills its own slot when it is wired up (GameEvent::Hooks); an empty slot does
// nothing, and the state change itself, its log line and its events still happen in the same order.
//
// Reactions that other parts make by listening to GameEvent::OnStatus are NOT hooks and are listed here only
// so the whole picture is in one place:
//   PlayMenu   MenuManager shows MenuPlay and raises OnMenuLeadboard
//   GameOver   MenuManager shows MenuFailed, spends one life (InitScript.SpendLife(1)), raises
//   OnMenuLeadboard PreFailed  MenuManager decides between PreFailedBanner and GameOver
//   ("OutOfMovesShownCount" against the
//              remote number_of_times_out_of_moves_per_level)
//   Pause      MenuManager shows MenuPause
//   WinMenu    MenuManager shows MenuWin and raises OnMenuLeadboard
//   PrePlayBanner  MenuManager shows the goal banner PrePlayBanner
//   Playing / OutOfMoves / WinBanner  the launcher character (CharAnim, char_anim.h)
//   every change  AdsEvents (interstitial and banner pacing)
// and OnEnterGame is what the cloud progress sync and the out-of-moves offer count listen to.
//
// Slots are called on the main thread, from inside the state setter. A slot may set the state again: that
// change is applied after the current one has finished (see GameEvent::setGameStatus).
#include <functional>

#include "engine/routine.h"

namespace wb {

class GameEvent;

struct GameStateHooks {
    // ---- entering Map (after a won level, when the stored "Won" was 1)
    // The number of levels on the level map. When the stored "OpenLevel" is greater, every level has been
    // won and the congratulations menu is shown. Empty: no congratulations check.
    std::function<int()> levelsOnMap;
    // MenuManager.CongratulationsMenu: shows the "all levels done" menu.
    std::function<void()> showCongratulationsMenu;

    // ---- entering OutOfMoves
    // LoseAction, the lose routine: plays SoundBase.OutOfMoves, shows "OutOfMoves" under "Canvas", waits
    // 2.1 s, hides it, sets PreFailed if LimitAmount is still 0 or less, waits 0.1 s. GameEvent starts the
    // returned routine as its own (it stops when the GameEvent goes away).
    std::function<Routine(GameEvent&)> loseAction;

    // ---- entering WinProccess (once per level: GameEvent::winStarted)
    // WinAction, the win sequence: gives back a life, fires the remaining moves as bonus bubbles (scoreCombo
    // = counter x GameEvent::remainingBallsScoreMultipler), drops the field, sets WinBanner, stores "Won" =
    // 1, the best stars and score, reports the level end, sends the result to the cloud, sets WinMenu.
    // Started as a routine of the GameEvent, like loseAction.
    std::function<Routine(GameEvent&)> winAction;

    // ---- entering GameOver or WinProccess
    // BoostVariables.ResetBoosts: clears the boosts armed for this level.
    std::function<void()> resetBoosts;

    // ---- entering Tutorial
    // mainscript.currentLevel, the level being played. Empty: the stored "OpenLevel" (default 1) is used,
    // which is where the game controller reads it from.
    std::function<int()> currentLevel;
    // GameEvent::ShowTutorial: MenuManager shows its tutorial menu MenuTutorial.
    std::function<void()> showTutorial;
    // Whether a level shows the tutorial when it starts. Empty: level 1 only.
    std::function<bool(int level)> levelHasTutorial;

    // ---- the scene "game" finished loading (after OnEnterGame)
    // Cub.ReSet: clears the landing places of rescued creatures.
    std::function<void()> resetCubLandings;

    // ---- the "PreTutorial" banner (pre_tutorial.h)
    // Plays clip `index` (0 or 1) of SoundBase.swish.
    std::function<void(int index)> playSwish;
};

}  // namespace wb
