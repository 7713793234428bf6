#pragma once
// LockLevelRounded: on Round levels the field container turns around its own origin (where the centre
// piece sits) each time a shot comes to rest, instead of scrolling. Rotations are angles in degrees,
// counter-clockwise; the easing combines them as unit quaternions about the view axis.
//
// The wheel sweeps a disc about that origin as it turns, so the whole disc must stay under the score strip
// along the top of the view: the level builder places the wheel so (wheelHeight), and when a shot that
// sticks grows the wheel, the field sinks until the grown disc is clear again. It never climbs back, and
// never sinks so far that the lowest point of the sweep passes kLowestSweep: a wheel grown too big for the
// room between the strip and that height turns some bubbles behind the strip rather than sweep down onto
// the launcher, where no shot could be aimed past it.
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace wb {

class Camera;

class LockLevelRounded : public Component {
  public:
    static inline Ref<LockLevelRounded> Instance;

    LockLevelRounded() = default;
    LockLevelRounded(const LockLevelRounded&) = default;

    Vec2 staticPos{};       // the container's position when this started
    float angle = 0.f;      // the last turn, degrees
    float newRot = 0.f;     // the orientation the field turns towards, degrees; 0 (identity) at start
    bool addForce = false;  // set by every turn
    float restY = 0.f;      // the container's height; a grown wheel lowers it, the container sinks to it

    // Starts a turn for a shot that came to rest at `ballPos`: a quarter of the angle between the line
    // from the shot to the launcher slot "boxCatapult" and the line from the field's centre to the shot,
    // clockwise when the shot lies right of the centre. `dir` is not used.
    void Rotate(Vec2 dir, Vec2 ballPos);

    void start() override;
    // Eases the rotation towards newRot, closing the frame time's fraction of the gap each frame.
    void update() override;

    // Normalised linear interpolation of the rotations a and b (degrees) taken as quaternions about the
    // view axis, along the shorter arc; the result in degrees.
    static float nlerpDegrees(float a, float b, float t);
    // True when two rotations are the same within the engine's quaternion tolerance.
    static bool sameRotation(float a, float b);

    // ---- keeping the turning wheel under the score strip
    // How far a turning wheel reaches from its pivot: the farthest bubble centre plus a bubble's radius
    // (centres relative to the pivot). 0 for no bubbles.
    static float reach(const std::vector<Vec2>& centres);
    // The lowest world height of the view that the score strip leaves clear, for `camera` (the game's own
    // framing without one). It follows the camera, so it holds at any window size and when the camera
    // makes room for a banner.
    static float clearTop(const Camera* camera);
    // The pivot height for a wheel of `reach` that would like to sit at `wanted`: lowered, if need be, so
    // that the wheel turned any way stays under `top`; never below `floor` (the lowest its caller lets the
    // wheel hang: below it the sweep would come too near the launcher), and never above `wanted`.
    static float wheelHeight(float wanted, float reach, float top, float floor);
    // The reach of the wheel's bubbles as they hang now (settled ones: not popped, falling or in flight).
    float currentReach() const;

  private:
    Routine measureAfterLanding();
    static constexpr float kSinkSpeed = 3.f;    // world units a second
    // The lowest a grown wheel's sweep may reach when it sinks (world y): 2.2 units above the launcher's
    // centre, three bubbles of room to aim past the turning wheel.
    static constexpr float kLowestSweep = -2.0f;
    static constexpr double kSettleTime = 0.05;  // after a shot comes to rest, before the wheel is measured
};

}  // namespace wb
