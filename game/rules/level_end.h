#pragma once
// How a level ends: the level-end rule the controller runs every frame, the lose sequence (the
// out-of-moves banner, the offer of extra moves, game over) and the win sequence (the moves left are fired
// as bonus bubbles, the result is stored, the win menu opens), and the way on from the end screens.
//
// The level-end rule, in this order ("complete" = LevelData::CheckTargetComplete(): the goal counter is
// full AND the level has at least one star):
//   1. complete while Playing or BlockedGame             -> WinProccess (also in the middle of a shot, so
//                                                           the shot that completes the goal wins)
//   2. Playing, the controller's block clear, no moves left, no shot in flight, not complete
//                                                        -> OutOfMoves
// A full goal counter without a star therefore never wins: play goes on until a star comes or the moves
// run out. The three goal types (Top, Round, RescuePets) are decided by the same rule (targets.h says how
// each one counts).
//
// Main thread only; the sequences are routines of the GameEvent object.
#include "engine/routine.h"
#include "game/shared/game_state.h"

namespace wb {

class Engine;
class GameEvent;

enum class LevelEndVerdict { None, Win, OutOfMoves };

// What the rule looks at, gathered once per frame.
struct LevelEndInputs {
    GameState state = GameState::Loading;
    bool goalComplete = false;  // LevelData::CheckTargetComplete()
    bool block = false;         // mainscript::block: a shot's consequences are still being resolved
    float movesLeft = 0.f;      // LevelData::LimitAmount()
    bool shotInFlight = false;  // mainscript::newBall is set
};
LevelEndVerdict levelEndRule(const LevelEndInputs& in);

// ShotHooks::levelEndRule: the Round goal check, then the rule on the live controller; sets the state it
// decides. Nothing without a controller.
void evaluateLevelEnd();

// ---- the lose sequence
// GameStateHooks::loseAction, on entering OutOfMoves: the out-of-moves sound and banner ("OutOfMoves"
// under "Canvas", when the scene has it) for 2.1 s, then PreFailed unless moves were added meanwhile.
inline constexpr double kOutOfMovesBannerSeconds = 2.1;
Routine loseAction(GameEvent& ge);

// The extra-moves offer, on entering PreFailed: while the offers shown in this level attempt (stored
// "OutOfMovesShownCount") are fewer than the remote number_of_times_out_of_moves_per_level, the count goes
// up by one and the offer opens (LevelRulesHooks::showOfferBanner); otherwise the count is stored as 0 and
// the state becomes GameOver.
enum class OfferDecision { ShowOffer, GameOver };
OfferDecision decideOutOfMovesOffer(Engine& engine);
// The offer's buttons. Play on for gems: with at least the game settings' FailedCost gems, spends them
// (OUT_OF_MOVES), adds ExtraFailedMoves moves and resumes (WaitAfterClose), true; with fewer gems the
// click sounds and the gems shop opens (LevelRulesHooks::showCurrencyShop), false.
bool playOnForGems();
// A rewarded video was watched: adds the remote reward_moves when 25 or less, else 5, and resumes.
void addVideoMoves();
// The offer was closed: GameOver.
void declineOffer();
// Moves a watched video adds.
int videoMoves();

// On entering GameOver: one life is spent and the fail menu opens (LevelRulesHooks::showFailedMenu).
void enterGameOver();

// ---- the win sequence
// GameStateHooks::winAction, on entering WinProccess (once per level). The k-th bubble it fires scores
// k x GameEvent::remainingBallsScoreMultipler times its points: 3, 6, 9 ... for the moves left, then the
// loose bubbles in the same running order.
Routine winAction(GameEvent& ge);
// The second launcher box stays empty this long while moves remain: the sequence makes the bubble itself.
inline constexpr double kLauncherRefillWaitSeconds = 1.0;

// ---- on from the end screens
// The first level not won yet (no stored star) whose level file exists; the last level when all are won.
int nextLevelToPlay(Engine& engine);
int nextLevelToPlay();  // on Engine::current()
// The level after the one played (or, past the last level, nextLevelToPlay()): stores it as "OpenLevel"
// and loads the scene "game" at the end of the frame.
void goToNextLevel();
// The same level again: "OpenLevel" stays, the scene "game" is loaded at the end of the frame.
void retryLevel();

}  // namespace wb
