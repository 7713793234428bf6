#include "game/bubbles/cub_in_bubble.h"

#include "engine/animation.h"
#include "engine/engine.h"
#include "engine/random.h"
#include "game/bubbles/ball.h"
#include "game/shared/visuals.h"

namespace wb {

namespace {
// The fidgets' own generator: how creatures look leaves the game's random numbers (and so the course of a
// seeded game) as they are.
Random& fidgets() {
    static Random r(0xC0B1D1E);
    return r;
}
}  // namespace

AnimationClip cub_in_bubble::idleClip() {
    AnimationClip clip(kIdle, 0.6f);
    clip.rotationKey(0.f, 0.f)
        .rotationKey(0.12f, -9.f, Ease::outQuad)
        .rotationKey(0.28f, 7.f, Ease::inOutQuad)
        .rotationKey(0.44f, -3.f, Ease::inOutQuad)
        .rotationKey(0.6f, 0.f, Ease::inQuad);
    clip.scaleKey(0.f, {1.f, 1.f})
        .scaleKey(0.15f, {1.07f, 0.93f}, Ease::outQuad)
        .scaleKey(0.32f, {0.96f, 1.05f}, Ease::inOutQuad)
        .scaleKey(0.6f, {1.f, 1.f}, Ease::inQuad);
    return clip;
}

void cub_in_bubble::awake() {
    // A copy of the template points at the template's animator: each creature takes its own.
    anim = object().getComponent<Animator>();
}

void cub_in_bubble::onEnable() {
    startRoutine(idleLoop());
}

bool cub_in_bubble::idle() const {
    const Object* parent = object().parent();
    const Ball* b = parent ? parent->getComponent<Ball>() : nullptr;
    if (!b || b->destroyed || b->falling || !b->square || !spriteVisible(object())) return false;
    const Animator* a = anim.get();
    return a && !(a->currentState() == kIdle && a->isPlaying());
}

Routine cub_in_bubble::idleLoop() {
    for (;;) {
        co_await seconds(fidgets().range(kFirstSecond, kLastSecond));
        if (!idle()) continue;
        if (Animator* a = anim.get()) a->setTrigger(kIdle);
    }
}

}  // namespace wb
