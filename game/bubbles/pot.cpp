#include "game/bubbles/pot.h"

#include "engine/physics.h"
#include "game/bubbles/ball.h"
#include "game/shared/sound_base.h"

namespace wb {

void Pot::onTriggerEnter(Collider& other) {
    Object& o = other.object();
    if (o.name().find("ball") == std::string::npos) return;
    Ball* b = o.getComponent<Ball>();
    if (!b || !b->falling || b->destroyStarted) return;
    playLimitSound(&SoundBase::bubble_cannon);
    // Cleared before destroy, so the bubble carries no power-up when its destruction starts.
    b->PowerUp(Powerups::NONE);
    b->destroy(true, nullptr, {});
    if (RigidBody* body = o.getComponent<RigidBody>()) body->setKinematic(true);
}

}  // namespace wb
