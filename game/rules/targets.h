#pragma once
// The level goal in play: counting progress toward it, freeing creatures and the values of the goal display.
//
// Every goal type counts toward LevelData's goal counter (target_manager.h):
//   RescuePets  a creature bubble that pops or falls frees its creature (flyToTarget): +1 at once, an icon
//               flies to the goal display and the creature drops on a parachute to the ground by the
//               launcher (Cub).
//   Top         a bubble of the top row (row 0 of the layout; Ball::isTarget) that pops or falls: +1
//               (countTopTarget). The level files hang a Top field from exactly six such bubbles.
//   Round       the centre piece counts as freed (+1, once) as soon as none of the six cells around it holds
//               a bubble of the field (updateRoundGoal, checked every frame). What is left elsewhere on the
//               wheel does not matter.
// Each bubble counts once, however many of the destroy and fall paths it goes through (a bubble that
// starts to fall and is then caught by a pot, a bubble handed to two destroys).
//
// Main thread only.
#include <array>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "game/level/target_manager.h"

namespace wb {

class Ball;
class Engine;
class Object;

// What the goal display shows: the goal's icon and the freed and needed counts ("3/7").
struct GoalDisplay {
    TargetType type = TargetType::Top;
    int count = 0;  // done so far
    int total = 0;  // needed
    // Index of the goal icon's picture: 0 Top, 1 Round, 2 RescuePets (TargetIcon.targets).
    int iconIndex() const { return static_cast<int>(type); }
    // "3/7".
    std::string label() const;
};

// The goal of the level being played, read from LevelData.
GoalDisplay goalDisplay();

// Template paths of the creature and of the icon that flies to the goal display (registered on first use
// when the scene has none).
inline constexpr const char* kCubTemplate = "Prefabs/Cub";
inline constexpr const char* kCubFlyTargetTemplate = "Prefabs/CubFlyTarget";
// The goal display's icon, the point freed creatures fly to. Where the scene has no such object the
// icon flies to kTargetIconFallback, the goal counter's place in the top left corner of the view.
inline constexpr const char* kTargetIconName = "Target_Icon";
inline constexpr Vec2 kTargetIconFallback{-3.2f, 6.6f};
inline constexpr float kFlySeconds = 2.0f;  // the icon's flight, and one full turn of its spin

// ShotHooks::flyToTarget: frees the creature of a RescuePets target bubble that pops or falls. Counts it
// (once per bubble, never above the total), makes the creature and the flying icon and removes the bubble
// a frame later. Returns true (the bubble is handled) for a target bubble of a RescuePets level, false for
// anything else.
bool flyToTarget(Ball& ball);

// ShotHooks::topTargetRemoved: a top-row bubble of a Top level popped or started to fall. Counts it once.
void countTopTarget(Ball& ball);

// The Round goal check: on a Round level whose centre piece (tag "centerball") exists, counts the goal
// done once no field bubble (tag "Ball", on the bubble layer, not destroyed or falling) lies within
// kRoundClearDistance of the piece. Does nothing on other levels or once counted.
inline constexpr float kRoundClearDistance = 0.8f;  // next cells lie 0.67 away, the second ring 1.16
void updateRoundGoal(Engine& engine);

// A freed creature: it waits, then drops on its parachute to a landing place in the strip below the
// launcher, and stays there with its shadow until the scene ends.
class Cub : public Component {
public:
    Cub() = default;
    Cub(const Cub& o) : Component(o), speed(o.speed) {}

    Ref<Object> shadow;     // child "shadow": shown on landing
    Ref<Object> parachute;  // child "Body/parachute": hidden on landing
    Ref<Component> anim;    // its animator, when it has one ("idle" on landing)
    float distance = 0.f;   // least horizontal gap to the other creatures' landing places
    Vec2 targetPos{};       // the landing place
    float targetZ = 0.f;    // its depth (more negative is nearer the viewer)
    float speed = 2.0f;     // seconds the descent takes
    bool landed = false;

    // Corners of the landing strip, shared by all creatures of a level.
    static inline std::array<Vec2, 2> randomPos{Vec2{-0.5f, -4.2f}, Vec2{3.5f, -4.8f}};
    // Landing x values already taken in this level, and the depth of the last creature.
    static inline std::vector<float> xRandomPos;
    static inline float cubZorder = 0.f;

    // Clears the landing places (the scene "game" has loaded).
    static void ReSet();
    // Chooses the landing place and the drawing order of the creature's pictures.
    void Fall();
    // A landing x in the strip at least `distance` from every taken one, and takes it.
    float GetRandomX();
    // On the ground: idle, shadow shown, parachute hidden, exactly at the landing place, upright.
    void Landing();

    void awake() override;
    void start() override;

private:
    Routine descend();
};

// The spinning icon that flies from a freed creature's bubble to the goal display.
class CubFlyTarget : public Component {
public:
    CubFlyTarget() = default;
    CubFlyTarget(const CubFlyTarget&) = default;
};

// Registers the creature and icon templates when the engine's resources have none.
void registerTargetTemplates(Engine& engine);

}  // namespace wb
