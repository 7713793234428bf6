#pragma once
// The flame trail of a fire shot: while a bubble carrying FIRE (or a fire shot) has a physics body, that is
// while it waits in the launcher and while it flies, a flame streams behind it and sheds embers.
//
// The trail is a holder object "FlameTrail" on the bubble with the flame "Flame" under it, so the flame is
// a grandchild of the bubble. Every frame the flame swings round the bubble's centre at a fixed distance,
// to the side opposite the way the bubble moves, with its tip pointing away. It is decoration only and
// goes away by itself when the shot is over: the bubble lands (its body goes), falls, is destroyed or
// loses its fire, or the level is won or lost.
#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"

namespace wb {

class Ball;
class Object;

class fire : public Component {
public:
    static constexpr float kDistance = 0.4f;  // bubble centre to flame centre, world units
    fire() = default;
    fire(const fire&) = default;

    Ref<Ball> ball;            // the bubble, the flame's grandparent
    Vec2 direction{0.f, 1.f};  // the way the bubble last moved; the flame sits on the other side

    // True while a bubble should have a flame trail.
    static bool wanted(const Ball& b);

    // Puts the flame behind the bubble, its tip away from it, just behind the bubble's picture.
    void follow(const Ball& b);

    void awake() override;
    void update() override;

private:
    float elapsed_ = 0.f;
};

// Gives the bubble its flame trail (from the template "Prefabs/FlameTrail") unless it has one or wants
// none. Returns the holder, or null.
Object* attachFlameTrail(Ball& b);
// The bubble's trail holder, or null.
Object* flameTrailOf(const Ball& b);

}  // namespace wb
