#pragma once
// Ball: the component of every bubble on screen (field bubbles, launcher bubbles, shots).
//
// A bubble object carries, besides Ball: a picture (SpriteInfo through game/scenes/visuals.h), a box
// collider (its contact shape in the field, 0.65 x 0.65), a circle collider (on only while flying or
// falling) and, in the launcher and in flight, a rigid body. Its object name contains "ball" and it is
// tagged "Ball" while alive. Physics layers: 9 "Ball" resting in the field, 17 "NewBall" in the launcher and
// in flight, 31 falling, 0 destroyed.
//
// Fields are in the order of the bubble record; those used only by the flight, matching, falling and
// power-up rules keep their initial values until those rules run.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "game/field/cell_occupant.h"
#include "game/level/item_kind.h"
#include "game/progress/boosts.h"

namespace wb {

// True while the player's shots are played out (Playing, or BlockedGame while a shot resolves): the
// special bubbles act then, never during the win sequence or once the level is over.
bool shotInPlay();

class Square;
class Object;
class RigidBody;
class BoxCollider;
class CircleCollider;
class Collider;
class OverlapBatch;
struct Collision;

// The bubbles one shock ripple has nudged, by object serial (each at most once per shot).
using AnimTable = std::unordered_map<uint64_t, Ref<Object>>;

class Ball : public CellOccupant {
  public:
    // Box collider sizes, world units.
    static constexpr Vec2 kFieldColliderSize{0.65f, 0.65f};  // a bubble built by the level builder
    static constexpr Vec2 kStoppedShotSize{0.6f, 0.6f};      // a shot that came to rest
    static constexpr Vec2 kPushedOutSize{0.5f, 0.5f};        // a bubble pushed out after a win
    // Edge bubbles reach to the wall: width and x shift of their widened collider.
    static constexpr float kEdgeColliderWidth = 1.f;
    static constexpr float kEdgeColliderShift = 0.2f;

    Ball() = default;
    Ball(const Ball&) = default;
    Ball* asBall() override { return this; }
    void takeKind(const ItemKind& kind) override;

    std::vector<std::string> boosts;  // art names for boosted bubbles; [0] is the rainbow picture
    bool isTarget = false;            // counts toward the level goal
    Vec2 speed{};                     // unit launch direction
    Vec2 target{};                    // the point the bubble flies to; zero when not flying
    Vec2 worldPos{};                  // pointer position at release
    bool setTarget = false;           // flying
    bool findMesh = false;            // stopped and searching for a cell
    Vec2 dropTarget{};                // where the flight started
    float mTouchOffsetX = 0.f, mTouchOffsetY = 0.f;  // aim point minus launcher position
    float xOffset = 0.f, yOffset = 0.f;              // cosine and sine of the aim angle
    bool stopedBall = false;               // a cell was chosen; moved onto it at the next physics step
    std::vector<Ref<Ball>> fireballArray;  // bubbles collected by a fire shot
    std::vector<Ref<Ball>> nearBalls;      // up to 8 touching field bubbles (connect pass)
    Ref<Object> Meshes;                    // the bubble container "-Ball"
    int countNEarBalls = 0;
    float bottomBorder = 0.f, topBorderForTouchInput = 0.f, leftBorder = 0.f, rightBorder = 0.f;
    bool isPaused = false;
    Vec2 meshPos{-1000.f, -1000.f};  // centre of the chosen cell
    bool fireBall = false;
    int fireBallLimit = 10;  // contacts a fire shot may still make
    bool launched = false;
    bool animStarted = false;
    Ref<Ball> targetBall;  // the field bubble the aim line predicted this shot would hit
    Vec2 finalPosition{};  // predicted landing cell centre, or zero
    Ref<RigidBody> rb;     // the body while in the launcher and flying
    Ref<Component> anim;   // the bubble's animation player (presentation)
    bool touchBegin = false;
    bool touchTheBorder = false;
    int num = 0;                          // predicted path: 0 main shot, 1 and 2 the side bubbles of a triple
    bool colorBoost = false;              // rainbow bubble
    std::vector<Ref<Object>> prefabList;  // every decoration ever attached (removed ones stay listed)
    std::string LeafEffect, waterEffect;  // effect template paths of GROW and WATER
    bool executed = false;                // the power-up has run
    int scoreCombo = 1;
    bool disableBasicExplosion = false;

    // Raised at every launch (three times for a triple shot).
    static inline Event<> OnThrew;
    // The bubble-popped event: raised by every destroyed bubble with its colour.
    static inline Event<ItemColor> OnBallDestroyed;

    // ---- Destroyed property: true turns off the box collider, hides the picture and removes the
    // decorations; false turns the box collider on and shows the picture when decorations exist and the
    // kind does not replace the picture. The flag is stored either way.
    bool Destroyed() const { return destroyed; }
    void Destroyed(bool value);

    // ---- flight and snapping (ball_flight.cpp)
    // Launches this bubble toward `worldPos`; `targetBall_` is the aimed bubble (may be null); `loseMove`
    // costs a move.
    void StartBall(Vec2 worldPos, Ball* targetBall_, bool touchTheBorder_, bool loseMove);
    // Ends the flight; with `pulltoMesh` the cell search starts. `otherBall` is the touched bubble, if any.
    void StopBall(bool pulltoMesh, Object* otherBall);
    // Match check, power-ups around the shot, breakable blocks next to a plain shot.
    void AfterStopBall();
    // The shock ripple from a landed shot: the bubbles around, and theirs in turn, nudged away from
    // `newBallPos`; `field` answers the neighbourhood queries of the whole ripple.
    void PlayHitAnim(Vec2 newBallPos, AnimTable& animTable, OverlapBatch& field);
    void PlayHitAnimCorStart(Vec2 newBallPos, float force, AnimTable& animTable, OverlapBatch& field);
    // Throws the bubble out of the field at the end of a won level.
    void PushBallAFterWin();
    // A cell was chosen and the bubble has not been moved onto it yet, or the search is running.
    bool searchingCell() const { return findMesh || stopedBall; }

    // ---- matching and popping (ball_match.cpp)
    void DestroyMatchColors();
    void checkNearestColor(std::function<void()> callback);
    void checkNextNearestColor(std::vector<Ref<Ball>>& b, int counter);
    // Bubbles tagged "Ball" that may join this bubble's group (ColorComparision, Simple or Cub).
    std::vector<Ball*> FindBallsByColor(ItemColor color);
    // True if this is a rainbow bubble or `ball` has colour `color`.
    bool ColorComparision(const Ball& ball, ItemColor color) const;
    // The destroy sequence. `disablePower`: power-ups that must not run for this bubble (null: none).
    void destroy(bool destroyAnyway = false, const std::vector<Powerups>* disablePower = nullptr,
                 std::function<void()> callback = {});
    // Adds to the score and shows a pooled popup.
    void PopupScore(int value, Vec2 pos);
    void ExplEffect();
    // The score label colour of a kind.
    static Color popupColor(const ItemKind& kind);

    // ---- neighbours and falling (ball_fall.cpp)
    void connectNearBalls();
    // The support search; true when it reached an anchor.
    bool checkNearestBall(std::vector<Ref<Ball>>& b);
    static std::vector<Ref<Ball>>& addFrom(const std::vector<Ref<Ball>>& b, std::vector<Ref<Ball>>& b2);
    // A new working list for checkNearestBall: membership of the list is kept as a mark on each bubble,
    // so the search tests "already on the list" at once instead of walking it.
    static void newSupportSearch() { ++searchGeneration_; }
    void StartFall();

    void update() override;
    void fixedUpdate() override;
    void onTriggerEnter(Collider& other) override;
    void onCollisionEnter(const Collision& c) override;

    // ---- kind
    const ItemKind& itemKind() const { return ItemKind_; }
    // Applies a kind: picture, stored kind, decoration, box collider on, destroyed cleared.
    void itemKind(const ItemKind& k);
    Powerups PowerUp() const { return powerUp_; }
    // Gives the bubble a power-up: stored, the catalogue's Extra kind of that power-up applied (NONE and
    // a power-up without a kind keep the kind), then the current kind's decoration attached.
    void PowerUp(Powerups p);
    void SetPower(Powerups p) { PowerUp(p); }

    // ---- power-ups (ball_powerups.cpp)
    // Runs the bubble's power-up once (never for a bubble without a cell), then `callback`.
    void ExecutePowerup(std::function<void()> callback);
    // A landed shot: its own power-up, then, for a plain shot, those of the power-up bubbles it touches
    // (`callback` once per bubble set off, or once when there is none).
    void ExecutPowerupsAround(std::function<void()> callback);
    // Hides the bubble's picture and every picture below it; colliders, cell and flags stay.
    void HideBallAndPrefabs();
    // Removes every attached decoration object.
    void DestroyPrefabs();
    // Power-ups run since the counter was last cleared (the bot reports it).
    static inline int powerupsRun = 0;

    // ---- special bubbles (ball_kinds.cpp)
    // Opens the breakable blocks within 1.0 of a landed plain shot; a rainbow shot then removes itself.
    void CheckNearBreakable();
    // Moves a breakable block one entry along its chain (a random colour recolours it), or destroys it.
    void OpenBreakableBall();
    // Light and cloud bubbles within 0.5 of this bubble (only while Playing).
    void FindLight(Object& activatedByBall);
    // A random palette colour's plain kind, decorations removed first; unchanged when there is none.
    void ChangeRandomColor();
    // A cloud's change: a random palette colour's plain kind with the cloud's decoration kept.
    void changeCloudColor();
    // The plain kind of `color`; unchanged when the colour has none.
    void SetColor(ItemColor color);
    // Shows the current kind's destroy effect (a pooled effect at the bubble).
    void SetOnDestroyEffectPrefab();
    // Applies a boost to the launcher bubble: the rainbow for ColorBallBoost.
    void SetBoost(BoostType boost);

    // ---- black holes and bugs (ball_critters.cpp)
    // A shot touching a black hole during play: it spirals into the hole and is gone, and the shot ends.
    void SwallowIntoBlackHole(Object& hole);
    // A field bubble carrying a bug lets it go when it pops or falls during play: the bug flies to the
    // launcher, whose bubble becomes a bug shot of the freed bubble's colour. Once per bubble.
    void ReleaseBug();
    // The launcher bubble takes a freed bug of `color`: it becomes that colour and its name begins "bug".
    void BecomeBug(ItemColor color);
    bool isBugShot() const;
    // A bug shot touching a bubble of its colour: a goal bubble pops as usual (its goal counts), any other
    // is removed at once, without score or burst.
    void EatByBug(Ball& other);
    // A bug shot at the end of its flight (the top border, or above the field) flies off: removed, and
    // the shot ends.
    void BugLeaves();

    // ---- decorations
    // Attaches the current kind's decoration unless one with that name is attached already.
    void AddPrefab() override;
    bool IsPrefabExist(const std::string& prefabName) const;
    // Puts every live decoration 20 sorting steps in front of the bubble's picture.
    void SetOrderPrefabs() override;

    // ---- set-up
    // Prepares a new bubble: a launcher bubble (`newball`) goes on layer 17, under the camera "Main Camera",
    // with a weightless body and its circle collider off; a field bubble has its behaviour disabled, counts
    // toward the goal on row 0 of a Top level or as a creature, and gets the 0.65 x 0.65 box collider.
    void SetupBall(bool newball, int row, const ItemKind& kind) override;
    // Widens the box collider of a bubble at the wall: last column of an unshifted row (shift right) or
    // column 0 of a shifted row (shift left). Others keep their collider.
    void SetupCollider() override;

    BoxCollider* boxCollider() const;
    CircleCollider* circleCollider() const;

  private:
    void contact(Object& other);
    Routine cellSearch(std::function<void()> callback);
    Routine lookAhead(Vec2 firstDirection);
    Routine nudge(Vec2 newBallPos, float force);
    Routine pushOutAfterWin(float delay);
    Routine cubIdle();
    void offerCell(Collider& c);
    Ref<Square> chosenCell_;
    static inline uint64_t searchGeneration_ = 1;
    uint64_t searchMark_ = 0;  // == searchGeneration_: on the current working list

    ItemKind ItemKind_{};  // an empty kind until one is applied
    Powerups powerUp_ = Powerups::NONE;
};

}  // namespace wb
