#pragma once
// GameState: the one state of the application, on the map and inside a level, and the table of states that
// the state setter of GameEvent (game_event.h) consults for the effects of entering each state.
//
// The numbers are fixed: other parts compare and store them, so never renumber or reorder.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace wb {

enum class GameState : int32_t {
    Loading = 0,          // initial value before anything has set a state
    Map = 1,              // the level map is shown and idle
    PlayMenu = 2,         // a level was chosen on the map; the pre-level menu is open
    Playing = 3,          // inside a level, the player may aim and shoot
    Highscore = 4,        // defined, never entered
    OutOfMoves = 5,       // the moves are exhausted; the out-of-moves banner is running
    GameOver = 6,         // the level is lost
    PreFailed = 7,        // the offer of extra moves is being decided or shown
    Pause = 8,            // the pause menu is open
    WinProccess = 9,      // the goal is met; the win sequence runs
    WinBanner = 10,       // the win sequence has stored the result
    WinMenu = 11,         // the win menu is open
    WaitForPopup = 12,    // a level is starting (or the field is being moved up); nothing may be shot yet
    WaitAfterClose = 13,  // a menu inside the level was closed; play resumes after a delay
    BlockedGame = 14,     // a shot is under way; the field has not settled
    Tutorial = 15,        // the tutorial is shown (level 1 and the teaching levels)
    PrePlayBanner = 16,   // the level's goal banner is shown before play
    WaitForTarget2 = 17,  // defined, never entered
};

inline constexpr int kGameStateCount = 18;

// What GameEvent itself does on entering a state, as bit flags. Effects of the "before" kind run before
// OnStatus is raised, in the order of the flags below; the "after" kind after it. Reactions of other parts
// (menus, ads, the character) are not listed here: they listen to OnStatus.
enum class EntryEffect : uint32_t {
    None = 0,
    // before OnStatus
    WonCheck = 1u << 0,              // stored "Won" 1 -> 0; past the last map level: congratulations menu
    RaiseMapState = 1u << 1,         // OnMapState
    StartLoseAction = 1u << 2,       // the lose routine (out-of-moves banner, then the offer or game over)
    ResetBoosts = 1u << 3,           // the armed boosts are cleared
    StartWinActionOnce = 1u << 4,    // the win routine, unless it already started in this level
    TutorialOnFirstLevel = 1u << 5,  // a level with a tutorial: its menu; any other: the state becomes Playing
    // after OnStatus
    NextTurnFromBlocked = 1u << 6,  // OnNextTurn when the previous state was BlockedGame
    StartWaitAfterClose = 1u << 7,  // one more 1 s routine that then sets Playing; also on a repeated set
};

constexpr EntryEffect operator|(EntryEffect a, EntryEffect b) {
    return static_cast<EntryEffect>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool hasEffect(EntryEffect set, EntryEffect e) {
    return (static_cast<uint32_t>(set) & static_cast<uint32_t>(e)) != 0;
}

// One row of the state table.
struct GameStateInfo {
    GameState state;
    std::string_view name;       // the state's name as it is written to the log
    bool entered;                // false for states that are defined but nothing ever sets
    EntryEffect effects;         // what the setter does on entry
    std::string_view enteredBy;  // who sets it (for readers and tools; the setter does not check callers)
    std::string_view onEntry;    // everything that happens on entry, including other parts' listeners
};

// The full table, indexed by the state's number.
const std::array<GameStateInfo, kGameStateCount>& gameStateTable();

// True for the numbers 0 to 17.
constexpr bool isGameState(int32_t value) {
    return value >= 0 && value < kGameStateCount;
}

// The table row of a valid state (asserts on a number outside the enumeration).
const GameStateInfo& gameStateInfo(GameState state);

// The name of a state; "?" for a number outside the enumeration.
std::string_view gameStateName(GameState state);

// The state with that exact name, if any.
std::optional<GameState> gameStateFromName(std::string_view name);

}  // namespace wb
