#pragma once
// Components of the power-up effect objects.
#include "engine/component.h"
#include "engine/ref.h"

namespace wb {

// On the leaf of a GROW effect: the leaf unfolds from a bud, then reports `finished`, which the leaves'
// routine waits for before it moves up a cell.
class BeginLeafAnimation : public Component {
public:
    static constexpr float kSeconds = 0.12f;
    BeginLeafAnimation() = default;
    BeginLeafAnimation(const BeginLeafAnimation&) = default;
    bool finished = false;
    void OnFinishedAnimation() { finished = true; }
    void awake() override;
    void update() override;

private:
    float elapsed_ = 0.f;
};

// On a flame of a fire ring or a drop of a water wave: its picture pulses while it stands.
class EffectPulse : public Component {
public:
    EffectPulse() = default;
    EffectPulse(const EffectPulse&) = default;
    float period = 0.4f;  // one pulse of the picture's size
    void update() override;

private:
    float elapsed_ = 0.f;
};

}  // namespace wb
