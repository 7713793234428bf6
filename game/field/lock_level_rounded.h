#pragma once
// LockLevelRounded: on Round levels the field container turns around its own origin (where the centre
// piece sits) each time a shot comes to rest, instead of scrolling. Rotations are angles in degrees,
// counter-clockwise; the easing combines them as unit quaternions about the view axis.
#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"

namespace wb {

class LockLevelRounded : public Component {
  public:
    static inline Ref<LockLevelRounded> Instance;

    LockLevelRounded() = default;
    LockLevelRounded(const LockLevelRounded&) = default;

    Vec2 staticPos{};       // the container's position when this started
    float angle = 0.f;      // the last turn, degrees
    float newRot = 0.f;     // the orientation the field turns towards, degrees; 0 (identity) at start
    bool addForce = false;  // set by every turn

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
};

}  // namespace wb
