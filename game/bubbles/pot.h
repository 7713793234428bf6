#pragma once
// Pot: a catch pot along the bottom of the screen, with a trigger collider. A falling bubble that enters
// it is destroyed and scored like a popped one (its power-up never fires) and stops where it is.
#include "engine/component.h"

namespace wb {

class Pot : public Component {
public:
    Pot() = default;
    Pot(const Pot&) = default;
    void onTriggerEnter(Collider& other) override;
};

}  // namespace wb
