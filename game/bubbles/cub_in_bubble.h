#pragma once
// cub_in_bubble: the creature drawn over a creature bubble (the decoration "CubInBubble"). Now and then it
// fidgets in its bubble: its animator's trigger "idle" fires after a whole number of seconds drawn from 10
// to 19, again and again for as long as it exists. A moment when the creature is not sitting idle in the
// field (its bubble hidden by an effect, falling, popped, or the creature already fidgeting) lets that turn
// pass and draws the next wait. The waits come from a generator of their own, not the game's.
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace wb {

class Animator;
class AnimationClip;

class cub_in_bubble : public Component {
public:
    static constexpr int kFirstSecond = 10, kLastSecond = 19;
    static constexpr const char* kIdle = "idle";  // the trigger and the state it plays
    cub_in_bubble() = default;
    cub_in_bubble(const cub_in_bubble&) = default;

    Ref<Animator> anim;

    // True while the creature sits idle in its bubble in the field.
    bool idle() const;

    // The creature's fidget: a little wobble and squash that ends where it began.
    static AnimationClip idleClip();

    void awake() override;
    void onEnable() override;

private:
    Routine idleLoop();
};

}  // namespace wb
