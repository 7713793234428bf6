#include "game/field/lock_level_rounded.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "game/field/field_hooks.h"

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
    if (qa.w * qb.w + qa.z * qb.z < 0.f) qb = {-qb.w, -qb.z};
    t = clamp01(t);
    float w = qa.w + (qb.w - qa.w) * t, z = qa.z + (qb.z - qa.z) * t;
    float len = std::sqrt(w * w + z * z);
    if (len < 1e-12f) return b;
    return 2.f * std::atan2(z / len, w / len) * kRadToDeg;
}

bool LockLevelRounded::sameRotation(float a, float b) {
    Quat2 qa = toQuat(a), qb = toQuat(b);
    return std::fabs(qa.w * qb.w + qa.z * qb.z) > 1.f - 1e-6f;
}

void LockLevelRounded::start() {
    Instance = this;
    staticPos = transform().position();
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
    angle = Vec2::angle(v1, v2) * 0.25f;
    if (transform().position().x < ballPos.x) angle = -angle;
    // A turn by `angle` about the axis pointing into the screen is a clockwise turn in the view.
    newRot = transform().rotation() - angle;
    addForce = true;
    if (FieldHooks::playSound) FieldHooks::playSound("kreakWheel");
}

void LockLevelRounded::update() {
    float current = transform().rotation();
    if (sameRotation(current, newRot)) return;
    transform().setRotation(nlerpDegrees(current, newRot, object().engine().time().deltaTime));
}

}  // namespace wb
