#include "engine/input.h"

namespace wb {

void Input::beginFrame() {
    pressed_ = released_ = false;
    keysPressed_.clear();
    wheel_ = {};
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
            case InputEvent::Type::keyDown:
                keysPressed_.insert(e.key);
                keysHeld_.insert(e.key);
                break;
            case InputEvent::Type::keyUp: keysHeld_.erase(e.key); break;
            case InputEvent::Type::wheel: wheel_ = wheel_ + e.position; break;
        }
        queue_.pop_front();
    }
}

}  // namespace wb
