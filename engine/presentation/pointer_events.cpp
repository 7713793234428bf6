#include "engine/presentation/pointer_events.h"

#include <algorithm>
#include <cmath>

namespace wb::detail {

namespace {

Vec2 fingerPixels(const SDL_TouchFingerEvent& f, Vec2 drawable) {
    return {f.x * drawable.x, f.y * drawable.y};
}

// Window points -> drawable pixels, so that pointer positions match what is drawn.
Vec2 mousePixels(int x, int y, Vec2 drawable, Vec2 window) {
    return {static_cast<float>(x) * drawable.x / std::max(window.x, 1.f),
            static_cast<float>(y) * drawable.y / std::max(window.y, 1.f)};
}

}  // namespace

bool PointerEvents::handle(const SDL_Event& e, Input& input, Vec2 drawable, Vec2 window) {
    switch (e.type) {
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return true;
            const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
            input.queue({InputEvent::Type::wheel,
                         {static_cast<float>(e.wheel.x) * flip, static_cast<float>(e.wheel.y) * flip}});
            return true;
        }
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return true;  // touches come as finger events
            input.queue(
                {InputEvent::Type::pointerMove, mousePixels(e.motion.x, e.motion.y, drawable, window)});
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return true;
            input.queue(
                {e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Type::pointerDown : InputEvent::Type::pointerUp,
                 mousePixels(e.button.x, e.button.y, drawable, window)});
            return true;
        case SDL_FINGERDOWN:
            fingerDown(e.tfinger, input, drawable);
            return true;
        case SDL_FINGERMOTION:
            fingerMoved(e.tfinger, input, drawable);
            return true;
        case SDL_FINGERUP:
            fingerUp(e.tfinger, input, drawable);
            return true;
        default:
            return false;
    }
}

void PointerEvents::reset(Input& input) {
    if (touch_ == Touch::pointer) input.queue({InputEvent::Type::pointerCancel});
    fingers_.clear();
    touch_ = Touch::none;
}

PointerEvents::Finger* PointerEvents::find(const SDL_TouchFingerEvent& f) {
    for (Finger& finger : fingers_) {
        if (finger.device == f.touchId && finger.id == f.fingerId) return &finger;
    }
    return nullptr;
}

bool PointerEvents::travelled(const Finger& finger, const SDL_TouchFingerEvent& f, Vec2 drawable) const {
    const Vec2 d{(f.x - finger.start.x) * drawable.x, (f.y - finger.start.y) * drawable.y};
    return d.length() > kTapTravel * std::max(1.f, std::min(drawable.x, drawable.y));
}

void PointerEvents::fingerDown(const SDL_TouchFingerEvent& f, Input& input, Vec2 drawable) {
    if (find(f)) return;  // a repeated down of a finger already down
    fingers_.push_back({f.touchId, f.fingerId, {f.x, f.y}});
    switch (touch_) {
        case Touch::none:
            if (fingers_.size() > 1) return;  // not all lifted since the last gesture
            touch_ = Touch::pointer;
            pointerDevice_ = f.touchId;
            pointerFinger_ = f.fingerId;
            gestureStart_ = f.timestamp;
            pointerMoved_ = false;
            input.queue({InputEvent::Type::pointerDown, fingerPixels(f, drawable)});
            return;
        case Touch::pointer:
            // A second finger: no aim, no press; perhaps a two-finger tap.
            touch_ = Touch::gesture;
            gestureFingers_ = 2;
            gestureMoved_ = pointerMoved_;
            input.queue({InputEvent::Type::pointerCancel});
            return;
        case Touch::gesture:
            gestureFingers_ = std::max(gestureFingers_, static_cast<int>(fingers_.size()));
            return;
    }
}

void PointerEvents::fingerMoved(const SDL_TouchFingerEvent& f, Input& input, Vec2 drawable) {
    Finger* finger = find(f);
    if (!finger) return;
    if (touch_ == Touch::pointer && f.touchId == pointerDevice_ && f.fingerId == pointerFinger_) {
        input.queue({InputEvent::Type::pointerMove, fingerPixels(f, drawable)});
        pointerMoved_ = pointerMoved_ || travelled(*finger, f, drawable);
    } else if (touch_ == Touch::gesture && travelled(*finger, f, drawable)) {
        gestureMoved_ = true;
    }
}

void PointerEvents::fingerUp(const SDL_TouchFingerEvent& f, Input& input, Vec2 drawable) {
    Finger* finger = find(f);
    if (!finger) return;  // went down before the window saw it, or forgotten
    if (touch_ == Touch::gesture && travelled(*finger, f, drawable)) gestureMoved_ = true;
    fingers_.erase(fingers_.begin() + (finger - fingers_.data()));
    if (touch_ == Touch::pointer) {
        if (f.touchId == pointerDevice_ && f.fingerId == pointerFinger_) {
            input.queue({InputEvent::Type::pointerUp, fingerPixels(f, drawable)});
            touch_ = Touch::none;
        }
        return;
    }
    if (touch_ == Touch::gesture && fingers_.empty()) {
        touch_ = Touch::none;
        if (gestureFingers_ == 2 && !gestureMoved_ && f.timestamp - gestureStart_ <= kTapMilliseconds) {
            input.queue({InputEvent::Type::keyDown, {}, Key::escape});
            input.queue({InputEvent::Type::keyUp, {}, Key::escape});
        }
    }
}

}  // namespace wb::detail
