#include "engine/input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace wb {

namespace {

// The size must match the number of rows: with fewer rows, the entries left over would have an
// empty name that keyFromName could match.
constexpr std::array<std::pair<Key, std::string_view>, 22> kNames{{
    {Key::escape, "escape"},
    {Key::f11, "f11"},
    {Key::space, "space"},
    {Key::enter, "enter"},
    {Key::left, "left"},
    {Key::right, "right"},
    {Key::up, "up"},
    {Key::down, "down"},
    {Key::tab, "tab"},
    {Key::padA, "pad_a"},
    {Key::padB, "pad_b"},
    {Key::padX, "pad_x"},
    {Key::padY, "pad_y"},
    {Key::padStart, "pad_start"},
    {Key::padBack, "pad_back"},
    {Key::padLeftShoulder, "pad_left_shoulder"},
    {Key::padRightShoulder, "pad_right_shoulder"},
    {Key::padUp, "pad_up"},
    {Key::padDown, "pad_down"},
    {Key::padLeft, "pad_left"},
    {Key::padRight, "pad_right"},
    {Key::backspace, "backspace"},
}};

}  // namespace

std::string_view keyName(Key k) {
    for (const auto& [key, name] : kNames) {
        if (key == k) return name;
    }
    return "?";
}

// The match is exact, including case; an unknown name gives no key.
std::optional<Key> keyFromName(std::string_view name) {
    for (const auto& [key, n] : kNames) {
        if (n == name) return key;
    }
    return std::nullopt;
}

// Works one way only: a keyboard key never presses a pad button. Pad buttons that are not listed
// have no alias.
std::optional<Key> keyboardAlias(Key k) {
    switch (k) {
        case Key::padA: return Key::enter;
        case Key::padB:
        case Key::padStart: return Key::escape;
        case Key::padUp: return Key::up;
        case Key::padDown: return Key::down;
        case Key::padLeft: return Key::left;
        case Key::padRight: return Key::right;
        case Key::padLeftShoulder:
        case Key::padRightShoulder: return Key::tab;
        default: return std::nullopt;
    }
}

float Input::axis(Axis a) const {
    const float v = axes_[a == Axis::leftX ? 0 : 1];
    const float m = std::fabs(v);
    if (m <= kStickDeadZone) return 0.f;
    // Stretches the range beyond the dead zone to 0 to 1, so the value grows from 0 at its edge
    // instead of jumping. With a dead zone of 0.2, for example, 0.6 would give 0.4 / 0.8 = 0.5.
    const float scaled = std::min(1.f, (m - kStickDeadZone) / (1.f - kStickDeadZone));
    return v < 0.f ? -scaled : scaled;
}

void Input::press(Key k) {
    keysPressed_.insert(k);
    keysHeld_.insert(k);
}

// The pressed mark stays, so a key that goes down and up within one frame is still seen as
// pressed.
void Input::lift(Key k) { keysHeld_.erase(k); }

void Input::beginFrame() {
    pressed_ = released_ = cancelled_ = false;
    keysPressed_.clear();
    wheel_ = {};
    text_.clear();
    while (!queue_.empty()) {
        const InputEvent& e = queue_.front();
        switch (e.type) {
            case InputEvent::Type::pointerMove: position_ = e.position; break;
            case InputEvent::Type::pointerDown:
                if (pressed_ || released_) return;  // the next press belongs to the next frame
                pressed_ = held_ = true;
                position_ = e.position;
                break;
            case InputEvent::Type::pointerUp:
                if (pressed_ || released_) return;  // a release after a press this frame waits a frame
                if (held_) released_ = true;
                held_ = false;
                position_ = e.position;
                break;
            case InputEvent::Type::pointerCancel:
                if (pressed_ || released_) return;  // a press of this frame is seen before it goes
                cancelled_ = held_;
                held_ = false;
                break;
            case InputEvent::Type::keyDown:
                press(e.key);
                if (auto alias = keyboardAlias(e.key)) press(*alias);
                break;
            case InputEvent::Type::keyUp:
                lift(e.key);
                if (auto alias = keyboardAlias(e.key)) lift(*alias);
                break;
            case InputEvent::Type::axisMotion:
                axes_[e.axis == Axis::leftX ? 0 : 1] = std::isfinite(e.value) ? std::clamp(e.value, -1.f, 1.f) : 0.f;
                break;
            case InputEvent::Type::text: text_ += e.text; break;
            case InputEvent::Type::wheel: wheel_ = wheel_ + e.position; break;
        }
        queue_.pop_front();
    }
}

}  // namespace wb
