#pragma once
// Where the player aims and when the shot goes: by the pointer (hold to aim, release to shoot) or by keys and
// a gamepad (the left and right arrows, the d-pad or the left stick turn the aim around the launcher; space
// or the A button shoots; Tab or a shoulder button swaps the next bubble in). The aim line, the launcher
// bubble and the swap button read this instead of the pointer, so both ways give the same shot.
//
// Aiming by keys starts with the first aim, shoot or swap key in play and lasts until the pointer goes
// down; while it lasts the aim line shows. Outside play (a popup open) the keys leave the aim alone. The shoot key fires once the line has stood still at the current aim for a
// few frames (the landing cell search runs on physics steps), so the shot lands where the line showed.
#include "engine/math.h"

namespace wb {

class Engine;

struct AimInput {
    static constexpr float kTurnSpeed = 70.f;  // degrees per second at a full key or stick
    static constexpr float kTapStep = 2.f;     // degrees a key turns on the frame it goes down
    static constexpr float kMaxAngle = 78.f;   // from straight up, either side
    static constexpr int kSteadyFrames = 4;    // frames the line stands still before a key shot fires

    bool byKeys = false;     // aiming by keys or gamepad
    bool held = false;       // the aim line should be drawn
    bool pressed = false;    // aiming began this frame
    bool released = false;   // the shot is asked for this frame
    bool swap = false;       // the swap key went down this frame
    float angle = 0.f;       // key aim, degrees from straight up, positive to the right
    Vec2 aim{};              // world point aimed at

    // This frame's aim (worked out on the first call of each frame). `origin` is the launcher,
    // `lower`/`upper` the band of world heights in which a point aims.
    static const AimInput& get(Engine& engine, Vec2 origin, float lower, float upper);
    // Back to pointer aiming, straight up (a new level).
    static void reset();
};

// The key aim's point: `angle` degrees from straight up out of `origin`, at the middle of the band.
Vec2 keyAimPoint(Vec2 origin, float angle, float lower, float upper);

}  // namespace wb

namespace wb {
// This frame's aim in the level being played: from the launcher (the aim line's first waypoint) within the
// controller's band. Pointer aiming when there is no controller.
const AimInput& levelAim(Engine& engine);
}  // namespace wb
