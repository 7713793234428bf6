#pragma once
// ShotRecord: the part of the game controller (mainscript, game/shooting/) that the bubbles read and
// write: the shot in flight, the launcher slots, the aim predictions, the bubbles being destroyed, the
// score, and the playing area's borders. A bubble reaches the controller only through this record: its
// data here, and the operations below, which the controller provides.
//
// One live record per scene (the live mainscript); Instance() is null without one (tests that build a
// field alone).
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
#include "game/bubbles/shot_hooks.h"
#include "game/level/item_types.h"

namespace wb {

class AudioSource;
class Ball;
class Engine;
class Object;
class Square;
class creatorBall;

// This frame's shot request as the controller's aim sees it (pointer or keys).
struct ShotAim {
    bool released = false;  // the shot is asked for this frame
    bool byKeys = false;    // aimed by keys or a gamepad (fires without the pointer's checks)
    Vec2 aim{};             // world point aimed at
};

class ShotRecord : public Component {
public:
    // The live controller's record, or null.
    static ShotRecord* Instance() { return current_.get(); }

    ShotRecord() = default;
    // Scene values only; lists, flags and routines start fresh.
    ShotRecord(const ShotRecord& o);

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

    // ---- what the controller does for the bubbles (game/shooting/mainscript*.cpp)
    virtual void BlockGame(ItemColor col) = 0;
    // A launcher bubble at `position`.
    virtual Ball* createFirstBall(Vec2 position) = 0;
    virtual void connectNearBallsGlobal() = 0;
    // The field's bubbles filed for circle queries (the connect pass and the shock ripple share it).
    virtual OverlapBatch& fieldOverlaps() = 0;
    virtual void destroyBallsArray(std::vector<Ref<Ball>> b, float speed, bool byPower,
                                   std::function<void()> callback) = 0;
    virtual void DestroySingle(Object& obj, float speed = 0.f) = 0;
    // Power-up effects: the fire ring, the leaves, the wave or line.
    virtual void DestroyAround(Ball& thisBall, int radius, std::function<void()> callback) = 0;
    virtual void GrowEffectPub(Ball& thisBall, std::function<void()> callback) = 0;
    virtual void DestroyLine(Ball* ball, bool waterEffect, std::function<void()> callback) = 0;
    // The alone-bubble pass: what hangs from nothing falls.
    virtual void SeekAndDestroyAloneBall() = 0;
    // Bubbles dropped from the field, for the clean-up of fallen bubbles.
    virtual void trackFalling(Ball& b) = 0;
    // A release here shoots: the press armed the shot and the pointer is not over the interface.
    virtual bool releaseShoots() = 0;
    // This frame's aim of the launcher.
    virtual ShotAim shotAim() = 0;
    // The aim-boost effect on "boxCatapult": shown while the boost is on / hidden.
    virtual void checkAimBoost(Square& slot) = 0;
    virtual void hideAimBoost() = 0;

    static bool findInArray(const std::vector<Ref<Ball>>& list, const Ball* ball);
    bool inControlArray(const Ball* b) const { return controlSet_.count(b) > 0; }
    virtual void addToControlArray(const std::vector<Ref<Ball>>& b) = 0;

protected:
    static inline Ref<ShotRecord> current_;
    std::unordered_set<const Ball*> controlSet_;
};

}  // namespace wb
