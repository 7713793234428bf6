#include "game/shared/game_state.h"

#include "engine/assert.h"

namespace wb {

namespace {

using E = EntryEffect;
using S = GameState;

// One row per state, in the enumeration's order (checked below). `effects` is what GameEvent's setter
// runs; the texts record who enters each state and what every part does on entry.
constexpr std::array<GameStateInfo, kGameStateCount> kTable{{
    {S::Loading, "Loading", true, E::None, "initial value", "nothing"},
    {S::Map, "Map", true, E::WonCheck | E::RaiseMapState,
     "the scene \"map\" finished loading; the pre-level menu MenuPlay was closed",
     "\"Won\" check and congratulations; OnMapState"},
    {S::PlayMenu, "PlayMenu", true, E::None,
     "a level was chosen on the map, or the next level was requested from the win menu",
     "MenuManager shows MenuPlay and raises OnMenuLeadboard"},
    {S::Playing, "Playing", true, E::NextTurnFromBlocked,
     "the WaitAfterClose routine; the game controller when the field has settled after a shot (not from "
     "OutOfMoves, PrePlayBanner, Tutorial, PreFailed); the falling pass at the end of a shot if BlockedGame; "
     "the tutorial menu closed while Tutorial; the tutorial's play button; the tutorial menu opened on a "
     "level without tutorial content; Tutorial requested on a level without a tutorial",
     "OnNextTurn if coming from BlockedGame; the character's \"Idle\" flag is set"},
    {S::Highscore, "Highscore", false, E::None, "never", "-"},
    {S::OutOfMoves, "OutOfMoves", true, E::StartLoseAction, "the level-end rule",
     "LoseAction; the character's \"Idle\" flag is cleared"},
    {S::GameOver, "GameOver", true, E::ResetBoosts,
     "PreFailedBanner closed; PreFailed with the banner quota used up",
     "boosts cleared; MenuFailed shown; one life spent; OnMenuLeadboard"},
    {S::PreFailed, "PreFailed", true, E::None, "LoseAction, 2.1 s after OutOfMoves, if no moves were added",
     "banner-or-game-over decision"},
    {S::Pause, "Pause", true, E::None,
     "the pause button; the Escape key while Playing in the scene \"game\", 0.5 s after the key",
     "MenuManager shows MenuPause"},
    {S::WinProccess, "WinProccess", true, E::ResetBoosts | E::StartWinActionOnce, "the level-end rule",
     "boosts cleared; WinAction once"},
    {S::WinBanner, "WinBanner", true, E::None, "WinAction, once the result is stored",
     "the character's trigger \"Win\""},
    {S::WinMenu, "WinMenu", true, E::None, "WinAction at its end; the end of the PreWinBanner animation",
     "MenuWin shown; OnMenuLeadboard"},
    {S::WaitForPopup, "WaitForPopup", true, E::None,
     "the game controller's start; the start of a field move that is not part of a shot", "nothing"},
    {S::WaitAfterClose, "WaitAfterClose", true, E::StartWaitAfterClose,
     "MenuPause closed; any menu closed in the scene \"game\" while Pause; extra moves bought or granted on "
     "PreFailedBanner",
     "WaitAfterClose routine"},
    {S::BlockedGame, "BlockedGame", true, E::None, "each player shot, unless WinProccess", "nothing"},
    {S::Tutorial, "Tutorial", true, E::TutorialOnFirstLevel, "end of the \"PreTutorial\" banner animation",
     "level 1 and the teaching levels: the tutorial menu; other levels: turned into Playing"},
    {S::PrePlayBanner, "PrePlayBanner", true, E::None,
     "the field has finished moving into view while still WaitForPopup; at once at the start of a Round "
     "level",
     "MenuManager shows PrePlayBanner"},
    {S::WaitForTarget2, "WaitForTarget2", false, E::None, "never", "-"},
}};

constexpr bool tableInOrder() {
    for (int i = 0; i < kGameStateCount; ++i) {
        if (static_cast<int>(kTable[i].state) != i) return false;
    }
    return true;
}
static_assert(tableInOrder(), "the state table is indexed by the state's number");

}  // namespace

const std::array<GameStateInfo, kGameStateCount>& gameStateTable() {
    return kTable;
}

const GameStateInfo& gameStateInfo(GameState state) {
    const auto n = static_cast<int32_t>(state);
    WB_ASSERT(isGameState(n), "not a GameState");
    return kTable[n];
}

std::string_view gameStateName(GameState state) {
    const auto n = static_cast<int32_t>(state);
    return isGameState(n) ? kTable[n].name : std::string_view("?");
}

std::optional<GameState> gameStateFromName(std::string_view name) {
    for (const auto& row : kTable) {
        if (row.name == name) return row.state;
    }
    return std::nullopt;
}

}  // namespace wb
