#include "game/bubbles/flame_trail.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/physics.h"
#include "game/bubbles/ball.h"
#include "game/shared/game_event.h"
#include "game/shared/visuals.h"

namespace wb {

namespace {
constexpr const char* kHolder = "FlameTrail";
constexpr const char* kTemplate = "Prefabs/FlameTrail";
constexpr float kMinSpeed = 0.05f;  // slower than this keeps the last direction
constexpr float kFlickerSeconds = 0.18f;

bool levelOver() {
    switch (GameEvent::currentStatus()) {
        case GameState::GameOver:
        case GameState::WinProccess:
        case GameState::WinBanner:
        case GameState::WinMenu:
            return true;
        default:
            return false;
    }
}
}  // namespace

bool fire::wanted(const Ball& b) {
    return !b.destroyed && !b.falling && (b.PowerUp() == Powerups::FIRE || b.fireBall) && b.rb &&
           !levelOver();
}

// Skips destroyed holders, so a trail that has just ended does not count as present.
Object* flameTrailOf(const Ball& b) {
    for (Object* child : b.object().children()) {
        if (child->name() == kHolder && !child->isDestroyed()) return child;
    }
    return nullptr;
}

Object* attachFlameTrail(Ball& b) {
    if (Object* has = flameTrailOf(b)) return has;
    if (!fire::wanted(b)) return nullptr;
    Engine& e = b.object().engine();
    Object* templ = e.resources().loadTemplate(kTemplate);
    if (!templ) return nullptr;
    Object& holder = e.instantiate(*templ);
    holder.setName(kHolder);
    holder.setParent(&b.object(), false);
    holder.transform().setLocalPosition({0.f, 0.f});
    // The copy is made before it hangs under the bubble, so the link is set here rather than left
    // to the parent walk in awake; follow then places the flame without waiting for its first
    // update.
    if (fire* flame = holder.getComponentInChildren<fire>()) {
        flame->ball = &b;
        flame->follow(b);
    }
    return &holder;
}

void fire::awake() {
    if (ball) return;
    Object* holder = object().parent();
    Object* bubble = holder ? holder->parent() : nullptr;
    if (bubble) ball = bubble->getComponent<Ball>();
}

void fire::follow(const Ball& b) {
    if (const RigidBody* body = b.rb.get()) {
        const Vec2 v = body->velocity();
        if (v.length() > kMinSpeed) direction = v.normalized();
    }
    Transform& t = transform();
    t.setPosition(b.transform().position() - direction * kDistance);
    // The flame's picture points up; its tip turns away from the bubble.
    const Vec2 away = direction * -1.f;
    // For a bubble moving straight up, away is (0, -1): atan2 gives -90 degrees, less 90 is -180,
    // so the upward picture points down.
    t.setRotation(std::atan2(away.y, away.x) * kRadToDeg - 90.f);
    // Just behind the bubble's own picture.
    const int order = spriteOrder(b.object()) - 1;
    if (spriteOrder(object()) != order) setSpriteOrder(object(), order);
}

void fire::update() {
    Ball* b = ball.get();
    if (!b || !wanted(*b)) {
        Object* holder = object().parent();
        // Takes the holder too, or flameTrailOf would keep finding an empty one.
        object().engine().destroy(holder ? *holder : object());
        return;
    }
    follow(*b);
    elapsed_ += object().engine().time().deltaTime;
    const float flicker = 1.f + 0.1f * std::sin(elapsed_ / kFlickerSeconds * 2.f * kPi);
    // Width and height change in opposite senses: at flicker 1.1 the scale is 0.9 by 1.1.
    transform().setLocalScale({2.f - flicker, flicker});
}

}  // namespace wb
