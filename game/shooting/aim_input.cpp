#include "game/shooting/aim_input.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "game/shared/game_event.h"
#include "game/shared/popup_keys.h"
#include "game/shared/visuals.h"

namespace wb {

namespace {

struct KeyAimState {
    AimInput now;
    uint64_t frame = ~0ull;
    const Engine* engine = nullptr;
    bool pendingShot = false;
    int steady = 0;
};

KeyAimState& state() {
    static KeyAimState s;
    return s;
}

}  // namespace

Vec2 keyAimPoint(Vec2 origin, float angle, float lower, float upper) {
    const float rad = angle * 3.14159265f / 180.f;
    const Vec2 dir{std::sin(rad), std::cos(rad)};
    // The middle of a band from -2.5 to 6.2 is 1.85; the point stays at least 1 above the origin
    // so that it lies ahead of the launcher. std::clamp needs origin.y + 1 to be no greater than
    // upper.
    const float y = std::clamp(0.5f * (lower + upper), origin.y + 1.f, upper);
    const float t = (y - origin.y) / std::max(dir.y, 0.05f);
    return origin + dir * t;
}

void AimInput::reset() { state() = KeyAimState{}; }

const AimInput& AimInput::get(Engine& engine, Vec2 origin, float lower, float upper) {
    KeyAimState& s = state();
    const uint64_t frame = engine.time().frameCount;
    if (s.frame == frame && s.engine == &engine) return s.now;
    if (s.engine != &engine) s = KeyAimState{};
    s.engine = &engine;
    s.frame = frame;
    const Input& in = engine.input();
    AimInput& a = s.now;
    const bool wasHeld = a.held;
    a.pressed = a.released = a.swap = false;

    if (in.pointerPressed()) {
        a.byKeys = false;
        s.pendingShot = false;
    }
    // Keys aim only in play and with no popup open (a popup open during play, such as the boost shop,
    // owns the keys as it owns the pointer): there the arrows, Space and Return belong to the menu.
    const GameState st = GameEvent::currentStatus();
    const bool playing =
        (st == GameState::Playing || st == GameState::WaitForTarget2) && !KeyRouter::anyPopupOpen() &&
        !KeyRouter::keysTakenThisFrame();
    const bool shootKey = playing && (in.keyPressed(Key::space) || in.keyPressed(Key::padA));
    const bool swapKey = playing && in.keyPressed(Key::tab);
    // A key turns by a step on the frame it goes down (a tap moves the aim), then steadily while held.
    const float tap = (in.keyPressed(Key::right) ? 1.f : 0.f) - (in.keyPressed(Key::left) ? 1.f : 0.f);
    float turn = (in.keyHeld(Key::right) ? 1.f : 0.f) - (in.keyHeld(Key::left) ? 1.f : 0.f) + in.axis(Axis::leftX);
    turn = playing ? std::clamp(tap != 0.f ? tap : turn, -1.f, 1.f) : 0.f;
    if (!in.pointerHeld() && (turn != 0.f || shootKey || swapKey)) a.byKeys = true;

    if (a.byKeys) {
        if (shootKey) s.pendingShot = true;
        // The aim holds still while a shot is waiting, so it leaves along the line that was shown.
        if (turn != 0.f && !s.pendingShot) {
            const float by = tap != 0.f ? kTapStep : kTurnSpeed * engine.time().unscaledDeltaTime;
            a.angle = std::clamp(a.angle + turn * by, -kMaxAngle, kMaxAngle);
            s.steady = 0;
        } else {
            ++s.steady;
        }
        a.held = true;
        a.aim = keyAimPoint(origin, a.angle, lower, upper);
        a.swap = swapKey;
        if (s.pendingShot && s.steady >= kSteadyFrames) {
            a.released = true;
            s.pendingShot = false;
        }
    } else {
        a.held = in.pointerHeld();
        a.released = in.pointerReleased();
        a.aim = screenToWorld(in.pointerPosition());
        s.steady = 0;
    }
    a.pressed = a.held && !wasHeld;
    return a;
}

}  // namespace wb

#include "game/shooting/draw_line.h"
#include "game/shooting/mainscript.h"

namespace wb {

// The first waypoint is set by DrawLine::start, so before that the aim starts from the world
// origin.
const AimInput& levelAim(Engine& engine) {
    const mainscript* m = mainscript::Instance();
    const float lower = m ? m->lowerLineAngle : -2.5f;
    const float upper = m ? m->topBorderForTouchInput : 6.2f;
    return AimInput::get(engine, DrawLine::waypoints[0], lower, upper);
}

}  // namespace wb
