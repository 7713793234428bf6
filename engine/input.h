#pragma once
// Input: one pointer (the mouse or the first touch; see engine/presentation/pointer_events.h for touch), keys, gamepad buttons and the left stick, sampled once
// per frame. A backend (the window, a replay, the bot, a test's key script) queues events; the engine
// applies them at the frame's input stage, so a press and its release that arrive between two frames are both
// seen, on consecutive frames.
//
// Gamepad buttons are keys of their own (Key::padA ...) and also press the key they stand for on a keyboard:
// A is Return, B and Start are Escape, the d-pad is the arrows, either shoulder is Tab. Code that listens for
// the keyboard key therefore serves the gamepad too; code that wants the button alone asks for it.
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "engine/math.h"

namespace wb {

enum class Key {
    escape, f11, space, enter, left, right, up, down, tab,
    padA, padB, padX, padY, padStart, padBack, padLeftShoulder, padRightShoulder,
    padUp, padDown, padLeft, padRight,
    backspace,
};

// Engine names of keys ("escape", "space", "left", "pad_a", "pad_left_shoulder" ...), for scripts and logs.
std::string_view keyName(Key k);
std::optional<Key> keyFromName(std::string_view name);
// The keyboard key a gamepad button also presses, if any.
std::optional<Key> keyboardAlias(Key k);

enum class Axis { leftX, leftY };  // -1 (left, up) .. 1 (right, down)

struct InputEvent {
    // pointerCancel: the pointer goes up without a release (a touch became a two-finger gesture, the window
    // lost the focus): nothing is pressed or shot.
    enum class Type { pointerDown, pointerUp, pointerMove, pointerCancel, keyDown, keyUp, axisMotion, text, wheel } type;
    Vec2 position{};  // screen pixels, origin at the top left; for `wheel` the turn (y > 0: away from the user)
    Key key = Key::escape;
    Axis axis = Axis::leftX;
    float value = 0.f;  // axisMotion: the stick's position on `axis`
    std::string text;   // text: what was typed (UTF-8)
};

class Input {
public:
    // Stick positions nearer the centre than this read as 0.
    static constexpr float kStickDeadZone = 0.25f;

    void queue(const InputEvent& e) { queue_.push_back(e); }
    // The events queued and not yet applied (a press after a press waits for the next frame).
    std::size_t queuedCount() const { return queue_.size(); }
    // Takes every queued event out (a replay that drives the game on its own takes the devices' events).
    std::deque<InputEvent> takeQueued() { return std::exchange(queue_, {}); }
    // Applies queued events for a new frame: at most one press and one release per frame.
    void beginFrame();

    bool pointerPressed() const { return pressed_; }    // went down this frame
    bool pointerReleased() const { return released_; }  // went up this frame
    bool pointerHeld() const { return held_; }
    bool pointerCancelled() const { return cancelled_; }  // went up this frame without a release
    Vec2 pointerPosition() const { return position_; }  // screen pixels
    bool keyPressed(Key k) const { return keysPressed_.count(k) > 0; }
    bool keyHeld(Key k) const { return keysHeld_.count(k) > 0; }
    bool backPressed() const { return keyPressed(Key::escape); }
    // The mouse wheel's turn this frame, in notches (y > 0: away from the user).
    Vec2 wheel() const { return wheel_; }
    // The stick on `a`, 0 inside the dead zone, else rescaled so that the edge of the zone is 0.
    float axis(Axis a) const;
    // The stick on `a` as the device last reported it (-1 to 1), before the dead zone.
    float rawAxis(Axis a) const { return axes_[a == Axis::leftX ? 0 : 1]; }
    // The text typed this frame (UTF-8), for text fields; empty most frames.
    const std::string& textTyped() const { return text_; }
    // Takes a key press of this frame away from later readers (a focused button used Return).
    void consumeKey(Key k) { keysPressed_.erase(k); }
    // Takes this frame's typed text away from later readers (a text field typed it).
    void consumeText() { text_.clear(); }

private:
    void press(Key k);
    void lift(Key k);

    std::deque<InputEvent> queue_;
    bool pressed_ = false, released_ = false, held_ = false, cancelled_ = false;
    Vec2 position_{};
    Vec2 wheel_{};
    std::set<Key> keysPressed_, keysHeld_;
    float axes_[2] = {0.f, 0.f};
    std::string text_;
};

}  // namespace wb
