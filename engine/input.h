#pragma once
// Input: one pointer (the mouse or the first touch) and a few keys, sampled once per frame.
// A backend (the window, a replay, the bot) queues events; the engine applies them at the frame's input stage,
// so a press and its release that arrive between two frames are both seen, on consecutive frames.
#include <deque>
#include <set>

#include "engine/math.h"

namespace wb {

enum class Key { escape, f11, space, enter, left, right, up, down };

struct InputEvent {
    enum class Type { pointerDown, pointerUp, pointerMove, keyDown, keyUp, wheel } type;
    Vec2 position{};  // screen pixels, origin at the top left; for `wheel` the turn (y > 0: away from the user)
    Key key = Key::escape;
};

class Input {
public:
    void queue(const InputEvent& e) { queue_.push_back(e); }
    // Applies queued events for a new frame: at most one press and one release per frame.
    void beginFrame();

    bool pointerPressed() const { return pressed_; }    // went down this frame
    bool pointerReleased() const { return released_; }  // went up this frame
    bool pointerHeld() const { return held_; }
    Vec2 pointerPosition() const { return position_; }  // screen pixels
    bool keyPressed(Key k) const { return keysPressed_.count(k) > 0; }
    bool keyHeld(Key k) const { return keysHeld_.count(k) > 0; }
    bool backPressed() const { return keyPressed(Key::escape); }
    // The mouse wheel's turn this frame, in notches (y > 0: away from the user).
    Vec2 wheel() const { return wheel_; }

private:
    std::deque<InputEvent> queue_;
    bool pressed_ = false, released_ = false, held_ = false;
    Vec2 position_{};
    Vec2 wheel_{};
    std::set<Key> keysPressed_, keysHeld_;
};

}  // namespace wb
