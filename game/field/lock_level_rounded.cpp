#include "game/field/lock_level_rounded.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "game/field/cell_occupant.h"
#include "game/field/field_hooks.h"
#include "game/field/square.h"
#include "game/shared/framing.h"

namespace wb {

namespace {
struct Quat2 {
    float w, z;  // rotation about +z (counter-clockwise)
};
Quat2 toQuat(float degrees) {
    float h = degrees * kDegToRad * 0.5f;
    return {std::cos(h), std::sin(h)};
}
}  // namespace

float LockLevelRounded::nlerpDegrees(float a, float b, float t) {
    Quat2 qa = toQuat(a), qb = toQuat(b);
    // A quaternion and its negative are the same rotation. From 350 to 10 degrees the product is
    // negative; flipping qb makes the halfway point 360, upright, instead of 180.
    if (qa.w * qb.w + qa.z * qb.z < 0.f) qb = {-qb.w, -qb.z};
    t = clamp01(t);
    float w = qa.w + (qb.w - qa.w) * t, z = qa.z + (qb.z - qa.z) * t;
    float len = std::sqrt(w * w + z * z);
    if (len < 1e-12f) return b;
    return 2.f * std::atan2(z / len, w / len) * kRadToDeg;
}

bool LockLevelRounded::sameRotation(float a, float b) {
    Quat2 qa = toQuat(a), qb = toQuat(b);
    // The absolute value makes 0 and 360 degrees equal. The tolerance amounts to a difference of
    // about 0.16 degrees.
    return std::fabs(qa.w * qb.w + qa.z * qb.z) > 1.f - 1e-6f;
}

void LockLevelRounded::start() {
    Instance = this;
    staticPos = transform().position();
    restY = staticPos.y;
    newRot = 0.f;
}

void LockLevelRounded::Rotate(Vec2 /*dir*/, Vec2 ballPos) {
    Object* catapult = object().engine().find("boxCatapult");
    if (!catapult) {
        logWarning("LockLevelRounded: no launcher slot \"boxCatapult\"; the field does not turn");
        return;
    }
    Vec2 v1 = catapult->transform().position() - ballPos;
    Vec2 v2 = ballPos - transform().position();
    // If the lines are 60 degrees apart and the shot lies to the right, angle becomes -15 and
    // newRot is 15 above the present rotation. An unfinished earlier turn is dropped, not added.
    angle = Vec2::angle(v1, v2) * 0.25f;
    if (transform().position().x < ballPos.x) angle = -angle;
    // A turn by `angle` about the axis pointing into the screen is a clockwise turn in the view.
    newRot = transform().rotation() - angle;
    addForce = true;
    if (FieldHooks::playSound) FieldHooks::playSound("kreakWheel");
    startRoutine(measureAfterLanding());
}

void LockLevelRounded::update() {
    const float dt = object().engine().time().deltaTime;
    const Vec2 p = transform().position();
    // Runs before the early return below, so the wheel goes on sinking after its turn has ended.
    // The max stops it exactly at restY.
    if (p.y > restY) transform().setPosition({p.x, std::max(restY, p.y - kSinkSpeed * dt)});
    float current = transform().rotation();
    if (sameRotation(current, newRot)) return;
    transform().setRotation(nlerpDegrees(current, newRot, dt));
}

// ---- keeping the turning wheel under the score strip ----------------------------------------------------

float LockLevelRounded::reach(const std::vector<Vec2>& centres) {
    float farthest = -1.f;
    for (Vec2 c : centres) farthest = std::max(farthest, c.length());
    return farthest < 0.f ? 0.f : farthest + framing::kBubbleDiameter * 0.5f;
}

float LockLevelRounded::clearTop(const Camera* camera) {
    float top = framing::kCameraPosition.y + framing::kViewHeight * 0.5f;
    float height = framing::kViewHeight;
    if (camera) {
        const Rect view = camera->worldBounds();
        top = view.y + view.h;
        height = view.h;
    }
    return top - height * (framing::kScoreStripHeight / framing::kViewHeight);
}

float LockLevelRounded::wheelHeight(float wanted, float wheelReach, float top, float floor) {
    const float clear = top - wheelReach;
    if (clear >= wanted) return wanted;
    // For wanted 3, top 4 and floor 1, a reach of 2 gives 2, and a reach of 3.5 gives the floor,
    // 1, instead of 0.5.
    return std::max(clear, std::min(floor, wanted));
}

float LockLevelRounded::currentReach() const {
    Object* balls = object().findChild("-Ball");
    if (!balls) return 0.f;
    const Vec2 pivot = transform().position();
    std::vector<Vec2> centres;
    for (Object* child : balls->children()) {
        const CellOccupant* b = child->getComponent<CellOccupant>();
        if (!b || b->destroyed || b->destroyStarted || b->falling || b->newBall) continue;
        centres.push_back(child->transform().position() - pivot);
        if (const Square* cell = b->square.get()) centres.push_back(cell->transform().position() - pivot);
    }
    return reach(centres);
}

Routine LockLevelRounded::measureAfterLanding() {
    // By now a shot that matched has begun to pop and no longer counts; one that stuck does.
    co_await seconds(kSettleTime);
    const float wheelReach = currentReach();
    // A reach of 3 puts the pivot's floor at 1. The min keeps restY from rising when the wheel
    // shrinks.
    restY = std::min(restY, wheelHeight(restY, wheelReach, clearTop(Camera::main()), kLowestSweep + wheelReach));
}

}  // namespace wb
