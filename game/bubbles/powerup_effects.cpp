/*
 * Scales effect pictures by accumulated frame time: one grows once to full size and stops, the
 * other swings around full size while it is updated.
 */
#include "game/bubbles/powerup_effects.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace wb {

namespace {
constexpr float kBudScale = 0.2f;
}

void BeginLeafAnimation::awake() {
    transform().setLocalScale({kBudScale, kBudScale});
}

void BeginLeafAnimation::update() {
    if (finished) return;
    elapsed_ += object().engine().time().deltaTime;
    const float t = std::min(elapsed_ / kSeconds, 1.f);
    // Halfway, at t = 0.5, the scale is 0.2 + 0.8 * 0.5 = 0.6.
    const float s = kBudScale + (1.f - kBudScale) * t;
    transform().setLocalScale({s, s});
    if (t >= 1.f) OnFinishedAnimation();
}

void EffectPulse::update() {
    elapsed_ += object().engine().time().deltaTime;
    const float s = 1.f + 0.12f * std::sin(elapsed_ / period * 6.2831853f);
    transform().setLocalScale({s, s});
}

}  // namespace wb
