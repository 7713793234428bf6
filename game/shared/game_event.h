#pragma once
// GameEvent: holds the one current GameState of the application and is the only place where it changes.
// Every part asks it for the state before acting and changes it only through setGameStatus, which runs the
// entry effects of the state table (game_state.h), logs the state and raises OnStatus.
//
// One live instance per scene, reachable as GameEvent::Instance; a second one destroys its own object at
// once. The events are static so that parts can subscribe before any instance exists and keep their
// handlers across scene loads; a part removes its handler when it goes away (or holds a wb::Subscription).
// The events and hooks are static objects: subscribe from awake/onEnable or later, never from another
// file's static initialiser.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "game/shared/game_state.h"
#include "game/shared/game_state_hooks.h"

namespace wb {

class GameEvent : public Component {
  public:
    using OnStatusChanged = Event<GameState>;  // the new state
    using GameStateEvents = Event<>;
    using AfterTurn = Event<>;

    // The live instance, empty when none exists (or its object has been destroyed).
    static Ref<GameEvent> Instance;

    // Raised on every real state change, with the new state. While it is raised, GameStatus() still gives
    // the previous state; the new one is the argument.
    static OnStatusChanged OnStatus;
    // Raised on entering Map (after the "Won" check).
    static GameStateEvents OnMapState;
    // Raised when the scene "game" has finished loading.
    static GameStateEvents OnEnterGame;
    // Raised when the state goes from BlockedGame to Playing: one finished shot.
    static AfterTurn OnNextTurn;

    // The calls into other parts made on entering states (game_state_hooks.h). Filled by the wiring code.
    static GameStateHooks Hooks;
    // Removes every listener of the class-wide events and empties Hooks (tests, a fresh start).
    static void resetStatics();

    GameEvent() = default;
    // Templates copy the designer's values only; state, subscriptions and routines start fresh.
    GameEvent(const GameEvent& other);

    // The current state of Instance (this object's own when there is no instance).
    GameState GameStatus() const;
    // The transition operation, always applied to Instance:
    //   1. a value equal to the current state skips 2 to 5;
    //   2. oldStatus := current state; the table's entry effects that come before OnStatus (Map: "Won"
    //      check, OnMapState; OutOfMoves: lose routine; GameOver: boosts cleared; WinProccess: boosts
    //      cleared, win routine unless winStarted; Tutorial: the tutorial on a level that has one (Hooks.levelHasTutorial,
    //      level 1 when empty), otherwise the value
    //      becomes Playing);
    //   3. the value is logged by name;  4. OnStatus(value);
    //   5. Playing after BlockedGame: NextTurn();
    //   6. WaitAfterClose: one more WaitAfterClose routine (also on a repeated WaitAfterClose);
    //   7. the state takes the value.
    // A change requested while another is being applied (by a listener, a hook or a routine's first steps)
    // is applied right after it, in the order requested, so every listener sees the changes in order and
    // the last one requested is the one that stays. A number outside the enumeration is refused and logged.
    // With no live instance the change is dropped with a warning.
    void setGameStatus(GameState value);

    // Instance's state, or Loading when there is no instance.
    static GameState currentStatus();
    // setGameStatus on Instance; dropped with a warning when there is none.
    static void changeStatus(GameState value);

    GameState oldStatus() const { return oldStatus_; }

    // Raises OnNextTurn (nothing when it has no handler).
    static void NextTurn();
    // Asks the tutorial menu to show (Hooks.showTutorial).
    static void ShowTutorial();
    // Activates "PreTutorial" under the scene object "Canvas"; logs a warning when either is missing.
    static void ShowPreTutorial();

    // The scene hook: told the name of every scene that finished loading. "map" sets Map; "game" raises
    // OnEnterGame and resets the creatures' landing places. Connected while the instance is enabled.
    void sceneLoaded(std::string_view name);

    // Multiplier of the bonus bubbles fired in the win sequence.
    int32_t remainingBallsScoreMultipler = 3;
    // Set when the win sequence starts; it runs at most once per level.
    bool winStarted = false;

    // WaitAfterClose routines started and not yet finished.
    int pendingWaitAfterClose() const { return pendingWaitAfterClose_; }

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

  private:
    void apply(GameState value);
    void checkWonOnMap();
    Routine waitAfterClose();

    GameState gameStatus_ = GameState::Loading;
    GameState oldStatus_ = GameState::Loading;
    std::deque<GameState> queued_;  // changes requested while one is being applied
    bool applying_ = false;
    bool duplicate_ = false;  // a second instance, destroying itself
    int pendingWaitAfterClose_ = 0;
    Subscription sceneHook_;
};

}  // namespace wb
