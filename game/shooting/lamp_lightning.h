#pragma once
// LightContainerLamp: the lightning of a power-up lamp, shown for a moment when the lamp's power goes to
// the launcher bubble. It is a world object at the lamp's place on screen: a bolt (the child "Bolt", its
// picture running along the object's x axis) that every frame turns from the lamp toward the launcher slot
// "boxCatapult" and stretches to reach it, flickering and fading, with sparks (`ps`) where it strikes.
// Once the sparks are over it hides its own object.
#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"

namespace wb {

class Object;
class ParticleSystem;

class LightContainerLamp : public Component {
public:
    static constexpr float kFlickerSeconds = 0.06f;
    LightContainerLamp() = default;
    LightContainerLamp(const LightContainerLamp&) = default;

    Ref<ParticleSystem> ps;  // the first particle system among its children, taken when it starts
    Ref<Object> catapult;    // the launcher slot "boxCatapult", taken when it starts
    Ref<Object> lamp;        // where it leaves from: the lamp's interface element (or any object)
    Ref<Object> bolt;        // the bolt's picture, found among its children when it starts

    // The world point the lightning leaves from: the centre of the lamp on screen.
    Vec2 origin() const;
    // Places, turns and stretches the lightning from its origin to the launcher slot.
    void aim();

    void onEnable() override;
    void start() override;
    void update() override;

private:
    float elapsed_ = 0.f;
};

}  // namespace wb
