#pragma once
// mainscript: the game controller of the scene "game", and the shared record through which the launcher,
// the aim line and a shot's rules talk to each other (the shot in flight, the aim predictions, the
// launcher slots, the bubbles being destroyed, the score).
//
// One live instance per scene (inst); a second one destroys its own object. It does not read touches: the
// bubble in the launcher detects its own release (ball_flight.cpp). A shot's cycle:
//   Playing -> release -> StartBall (BlockedGame, one move less) -> flight -> cell search -> AfterStopBall
//   (match check, batch destroy) -> alone-bubble pass (drops, cell re-registration, field fit, wait for
//   effects, Playing, launcher colours, bonus) -> the launcher refills.
// BlockGame (called for every popped bubble and by the field fit) keeps `block` set and starts the
// resolution watcher GameBlocker, which sets Playing once nothing is being destroyed and the field stands
// still. `block` only holds back the level-end rule, never a shot.
//
// World values of the playing area are set on the scene object (game/scenes/shooting_scene.cpp).
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/physics.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "game/bubbles/shot_record.h"
#include "game/level/item_types.h"

namespace wb {

class AudioSource;
class Ball;
class Engine;
class Object;
class Square;
class creatorBall;

class mainscript : public ShotRecord {
public:
    static inline Ref<mainscript> inst;
    static mainscript* Instance() { return inst.get(); }

    mainscript() = default;
    // Scene values only; lists, flags and routines start fresh.
    mainscript(const mainscript& other) : ShotRecord(other) {}

    // ---- operations
    void BlockGame(ItemColor col) override;
    // A launcher bubble at `position`: the builder's createBall(position, random, true, 1, none).
    Ball* createFirstBall(Vec2 position) override;
    void connectNearBallsGlobal() override;
    // Every bubble's connect pass at once: the same lists as Ball::connectNearBalls gives each of them
    // (the colliders on layer "Ball" overlapping a 0.5 circle around its centre, in collider creation
    // order, at most 8, any bubble on that layer), asked of one filing of the field (`field`, made anew
    // if the world changed since) instead of the world's trees.
    static void connectNeighbours(const std::vector<Ball*>& balls);
    static void connectNeighbours(const std::vector<Ball*>& balls, OverlapBatch& field);
    // The field's bubbles (layer "Ball") filed for circle queries, made anew once anything changed: the
    // connect pass and the shock ripple of one landing share it.
    OverlapBatch& fieldOverlaps() override;
    Routine getBallsForMesh();
    Routine WaitForPause();

    // Launcher colours.
    void GetColorsInGame();
    void SetColorsForNewBall();
    // Swaps the launch-slot and the next bubble.
    void ChangeBoost();

    // Matching and popping.
    void destroyBallsArray(std::vector<Ref<Ball>> b, float speed, bool byPower,
                           std::function<void()> callback) override;
    void DestroySingle(Object& obj, float speed = 0.f) override;
    void PopupScore(int value, Vec2 pos, Color color, bool bonus);
    void PopUpBonusScore(int scoreCounter);
    void destroyAllballs();

    // Power-up effects (mainscript_powerups.cpp). Each holds the end of the shot until it is over, then
    // runs the alone-bubble pass so that what it cut off falls.
    std::string fireEffect = "Prefabs/FireEffect";  // the flame copied onto each cell of a fire ring
    // Gives the bubble in the launcher slot the power-up.
    void SetPower(Powerups p);
    // The fire ring: the cells within `radius` steps burn, nearest first; then `callback`.
    void DestroyAround(Ball& thisBall, int radius, std::function<void()> callback) override;
    // Leaves grow up a column from the aimed cell (or above the bubble) and remove what they cover.
    void GrowEffectPub(Ball& thisBall, std::function<void()> callback) override;
    // With `waterEffect` the wave washes the whole row of `ball` (unbreakable bubbles too); without, the
    // bubbles on a horizontal line through `ball` are batch-destroyed.
    void DestroyLine(Ball* ball, bool waterEffect, std::function<void()> callback) override;
    // `ball` first, then every field bubble crossed by a horizontal line through it, each once.
    std::vector<Ball*> GetLine(Ball* ball);

    // Falling clusters.
    void SeekAndDestroyAloneBall() override;
    void FallBalls(const std::vector<Ref<Ball>>& b);
    // The objects of the field's bubbles: those tagged "Ball", then the special bubbles (light, cloud,
    // black hole), each group in creation order.
    static std::vector<Object*> fieldBubbles(Engine& e);
    void addToControlArray(const std::vector<Ref<Ball>>& b) override;

    // Bubbles dropped from the field, for the clean-up of fallen bubbles (y <= -16 without a parent).
    void trackFalling(Ball& b) override;

    // A shot is resolved and the launcher may fire: Playing, no shot in progress, the launch bubble ready.
    bool readyToShoot() const;
    // Whether the pointer held now may shoot when it is released: it went down while the level was being
    // played, not over the interface (a button, a popup or the banner a tap closes) and not on the swap
    // button. Decided once, on the frame of the press.
    bool shotArmed();
    // A release here shoots: the press armed the shot and the pointer is not over the interface.
    bool releaseShoots() override;
    ShotAim shotAim() override;
    void checkAimBoost(Square& slot) override;
    void hideAimBoost() override;

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    uint64_t armFrame_ = ~0ull;
    bool armed_ = false;
    Routine GameBlocker();
    Routine batchDestroy(std::vector<Ref<Ball>> b, bool byPower, std::function<void()> callback);
    Routine aloneBallPass();
    Routine fireRing(Ref<Ball> thisBall, int radius, std::function<void()> callback);
    Routine growEffect(Ref<Ball> thisBall, std::function<void()> callback);
    Routine waterEffect(Ref<Ball> centre, std::function<void()> callback);
    Routine lineEffect(std::vector<Ref<Ball>> line, std::function<void()> callback);
    Routine destroyAndWait(std::vector<Ref<Ball>> batch);
    void addDestroying(Ball& b);

    bool alonePassWaiting_ = false;  // an alone-bubble pass is started and has not searched yet
    std::optional<OverlapBatch> fieldOverlaps_;
    std::vector<Ref<Ball>> fallingTracked_;
    uint64_t poppedSubscription_ = 0;
    uint32_t wiredHooks_ = 0;  // the field hooks this controller set
    Ref<AudioSource> sound_;
};

}  // namespace wb
