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
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/physics.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "game/level/item_types.h"
#include "game/shooting/shot_hooks.h"

namespace wb {

class AudioSource;
class Ball;
class Engine;
class Object;
class Square;
class creatorBall;

class mainscript : public Component {
public:
    static inline Ref<mainscript> inst;
    static mainscript* Instance() { return inst.get(); }

    mainscript() = default;
    // Scene values only; lists, flags and routines start fresh.
    mainscript(const mainscript& other);

    // ---- the controller's own state
    int currentLevel = 1;
    Ref<wb::creatorBall> creatorBall;  // the builder on "Creator"
    bool block = false;
    bool blockCheckStarted = false;
    std::vector<Ref<Ball>> destroyingBalls;
    bool gameOver = false, gameOverShown = false;
    bool noSound = false;
    float deltaTime = 0.f;                   // smoothed frame time, seconds
    double dropDownTime = 0.0;               // game time until which a flight is not regulated; 0: none
    static inline bool StopControl = false;  // input lock: no aiming, no release
    Ref<Object> TopBorder;
    Ref<Object> Balls;  // "-Ball"
    std::vector<Ref<Object>> fixedBalls;

    // ---- the shot
    Ref<Ball> lauchingBall;       // the bubble in "boxCatapult"
    Ref<Ball> newBall, newBall2;  // the shot in progress: newBall2 until the pass starts, newBall to its end
    Ref<Ball> checkBall, latestLaunchedBall;
    static inline Vec2 lastBall{};  // where the last shot stopped
    std::array<Ref<Square>, 3> reverseMesh{};
    std::unordered_map<uint64_t, Ref<Object>> animTable;  // bubbles nudged by one shock ripple (by serial)

    // ---- the playing area, world units (set on the scene object)
    float bottomBorder = -6.f;            // a shot moving down is lost below this y
    float topBorder = 6.9f;               // the top of the view
    float topBorderForTouchInput = 6.2f;  // no aiming or release above this y
    float leftBorder = -3.35f;            // a shot's centre reflects at or left of this x
    float rightBorder = 3.68f;            // ... at or right of this x
    float gameOverBorder = -2.5f;         // bubbles below this y end the level (the level-end rule)

    // ---- aim line results (one entry per line: 0 the main shot, 1 and 2 the side shots of a triple)
    float lowerLineAngle = -2.5f;  // world y below which a touch neither aims nor shoots
    std::array<Ref<Ball>, 3> BallOnLine{};
    std::array<bool, 3> touchTheBorder{};
    std::array<Vec2, 3> collidingPoints{};
    Vec2 finalTargetPosition{};  // centre of the predicted landing cell; zero for none

    // ---- launcher
    Ref<Square> boxCatapult, boxSecond, boxFirst;
    bool swapInProgress = false;
    std::vector<ItemColor> freedBugs;  // bugs that reached the launcher and wait for a plain bubble there
    static inline std::map<int, ItemColor> colorsDict;  // colours on the field, keys 0..n-1

    // ---- matching and falling
    std::vector<Ref<Ball>> destroryColorList;  // handed to a batch during this shot
    std::vector<Ref<Ball>> controlArray;       // known anchored during the current pass
    int countOfPreparedToDestroy = 0;
    int bounceCounter = 0;  // consecutive shots that popped nothing

    // ---- score
    static inline int score = 0;
    static inline int doubleScore = 1;
    int _ComboCount = 0;
    int ComboCount() const { return _ComboCount; }
    void ComboCount(int value) {
        _ComboCount = value;
        if (ShotHooks::comboChanged) ShotHooks::comboChanged(value);
    }
    static int Score() { return score; }
    bool bonusScoreOn = true;
    int bonusScoreCounter = 0;
    int stars = 0;
    Ref<Object> starsObject;
    Ref<Object> perfect;           // the cheer after a big shot
    Object* popupScore = nullptr;  // the bonus popup template
    bool showPopupScores = false;  // the game settings' showPopupScores (content/settings.json)

    // ---- creatures (later part)
    Object* cubPrefab = nullptr;
    Object* cubFlyTargetPrefab = nullptr;

    // ---- operations
    void BlockGame(ItemColor col);
    // A launcher bubble at `position`: the builder's createBall(position, random, true, 1, none).
    Ball* createFirstBall(Vec2 position);
    void connectNearBallsGlobal();
    // Every bubble's connect pass at once: the same lists as Ball::connectNearBalls gives each of them
    // (the colliders on layer "Ball" overlapping a 0.5 circle around its centre, in collider creation
    // order, at most 8, any bubble on that layer), asked of one filing of the field (`field`, made anew
    // if the world changed since) instead of the world's trees.
    static void connectNeighbours(const std::vector<Ball*>& balls);
    static void connectNeighbours(const std::vector<Ball*>& balls, OverlapBatch& field);
    // The field's bubbles (layer "Ball") filed for circle queries, made anew once anything changed: the
    // connect pass and the shock ripple of one landing share it.
    OverlapBatch& fieldOverlaps();
    Routine getBallsForMesh();
    Routine WaitForPause();

    // Launcher colours.
    void GetColorsInGame();
    void SetColorsForNewBall();
    // Swaps the launch-slot and the next bubble.
    void ChangeBoost();

    // Matching and popping.
    void destroyBallsArray(std::vector<Ref<Ball>> b, float speed, bool byPower,
                           std::function<void()> callback);
    void DestroySingle(Object& obj, float speed = 0.f);
    void PopupScore(int value, Vec2 pos, Color color, bool bonus);
    void PopUpBonusScore(int scoreCounter);
    void destroyAllballs();

    // Power-up effects (mainscript_powerups.cpp). Each holds the end of the shot until it is over, then
    // runs the alone-bubble pass so that what it cut off falls.
    std::string fireEffect = "Prefabs/FireEffect";  // the flame copied onto each cell of a fire ring
    // Gives the bubble in the launcher slot the power-up.
    void SetPower(Powerups p);
    // The fire ring: the cells within `radius` steps burn, nearest first; then `callback`.
    void DestroyAround(Ball& thisBall, int radius, std::function<void()> callback);
    // Leaves grow up a column from the aimed cell (or above the bubble) and remove what they cover.
    void GrowEffectPub(Ball& thisBall, std::function<void()> callback);
    // With `waterEffect` the wave washes the whole row of `ball` (unbreakable bubbles too); without, the
    // bubbles on a horizontal line through `ball` are batch-destroyed.
    void DestroyLine(Ball* ball, bool waterEffect, std::function<void()> callback);
    // `ball` first, then every field bubble crossed by a horizontal line through it, each once.
    std::vector<Ball*> GetLine(Ball* ball);

    // Falling clusters.
    void SeekAndDestroyAloneBall();
    void FallBalls(const std::vector<Ref<Ball>>& b);
    static bool findInArray(const std::vector<Ref<Ball>>& list, const Ball* ball);
    // The objects of the field's bubbles: those tagged "Ball", then the special bubbles (light, cloud,
    // black hole), each group in creation order.
    static std::vector<Object*> fieldBubbles(Engine& e);
    bool inControlArray(const Ball* b) const { return controlSet_.count(b) > 0; }
    void addToControlArray(const std::vector<Ref<Ball>>& b);

    // Bubbles dropped from the field, for the clean-up of fallen bubbles (y <= -16 without a parent).
    void trackFalling(Ball& b);

    // A shot is resolved and the launcher may fire: Playing, no shot in progress, the launch bubble ready.
    bool readyToShoot() const;
    // Whether the pointer held now may shoot when it is released: it went down while the level was being
    // played, not over the interface (a button, a popup or the banner a tap closes) and not on the swap
    // button. Decided once, on the frame of the press.
    bool shotArmed();
    // A release here shoots: the press armed the shot and the pointer is not over the interface.
    bool releaseShoots();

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
    std::unordered_set<const Ball*> controlSet_;
    std::vector<Ref<Ball>> fallingTracked_;
    uint64_t poppedSubscription_ = 0;
    uint32_t wiredHooks_ = 0;  // the field hooks this controller set
    Ref<AudioSource> sound_;
};

}  // namespace wb
