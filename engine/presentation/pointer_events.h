#pragma once
// The window's mouse and touch events as the engine's one pointer.
//
// The mouse is the pointer (its left button presses). Touch is played as on a phone:
//   - the first finger down is the pointer until it lifts: drag to aim, lift to shoot, tap a button, drag a
//     scrolled view;
//   - a second finger turns the touch into a gesture: the pointer is cancelled (it goes up without a
//     release, so nothing is shot or pressed) and no finger is the pointer until all have lifted;
//   - two fingers that come down and lift again within kTapSeconds, without moving further than
//     kTapTravel of the window's shorter side, are a two-finger tap: the back key (Escape goes down and up).
// SDL copies touches as mouse events of its own (SDL_TOUCH_MOUSEID); those are ignored, so a touch is never
// seen twice.
#include <SDL2/SDL.h>

#include <vector>

#include "engine/input.h"
#include "engine/math.h"

namespace wb::detail {

class PointerEvents {
public:
    static constexpr Uint32 kTapMilliseconds = 500;  // first finger down to last finger up
    static constexpr float kTapTravel = 0.05f;

    // Queues what `e` means for the pointer (or the back key) into `input`; false for other events.
    // `drawable` is the window's drawable size in pixels, `window` its size in window points.
    bool handle(const SDL_Event& e, Input& input, Vec2 drawable, Vec2 window);

    // Forgets the fingers (the window lost the focus: their lifts may never come).
    void reset(Input& input);

private:
    struct Finger {
        SDL_TouchID device;
        SDL_FingerID id;
        Vec2 start;  // window fractions 0..1
    };
    enum class Touch { none, pointer, gesture };

    void fingerDown(const SDL_TouchFingerEvent& f, Input& input, Vec2 drawable);
    void fingerMoved(const SDL_TouchFingerEvent& f, Input& input, Vec2 drawable);
    void fingerUp(const SDL_TouchFingerEvent& f, Input& input, Vec2 drawable);
    Finger* find(const SDL_TouchFingerEvent& f);
    bool travelled(const Finger& finger, const SDL_TouchFingerEvent& f, Vec2 drawable) const;

    std::vector<Finger> fingers_;  // down now
    Touch touch_ = Touch::none;
    SDL_TouchID pointerDevice_ = 0;
    SDL_FingerID pointerFinger_ = 0;
    Uint32 gestureStart_ = 0;  // the first finger's down time
    int gestureFingers_ = 0;   // fingers down at once, at most
    bool gestureMoved_ = false;
    bool pointerMoved_ = false;  // the pointer's finger went further than a tap's travel
};

}  // namespace wb::detail
