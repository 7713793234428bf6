// AnimationClip: building a clip's tracks and events.
#include <algorithm>
#include <cmath>

#include "engine/animation.h"

namespace wb {

namespace {
// Reads only the last key, so the result is the track's end as long as its keys are held in time
// order; an empty track gives 0.
template <class T>
float lastKeyTime(const Track<T>& track) {
    return track.empty() ? 0.f : track.keys().back().time;
}
// Negative, infinite and NaN times all become 0. A NaN let through would break the time ordering
// that event() searches by.
float validTime(float t) {
    return std::isfinite(t) ? std::max(0.f, t) : 0.f;
}
}  // namespace

AnimationClip::AnimationClip(std::string name, float length, bool loop)
    : name_(std::move(name)), length_(validTime(length)), loop_(loop) {}

float AnimationClip::length() const {
    // A set length wins even over later keys. With length 0, a last position key at 1.5 and a last
    // event at 2 give 2.
    if (length_ > 0.f) return length_;
    float end = std::max({lastKeyTime(position_), lastKeyTime(rotation_), lastKeyTime(scale_),
                          lastKeyTime(color_), lastKeyTime(sprite_)});
    if (!events_.empty()) end = std::max(end, events_.back().time);
    return end;
}

// Passing 0, a negative or a non-finite value returns the clip to the length derived from its keys
// and events.
AnimationClip& AnimationClip::setLength(float seconds) {
    length_ = validTime(seconds);
    return *this;
}

AnimationClip& AnimationClip::positionKey(float time, Vec2 position, Ease ease) {
    position_.add({validTime(time), position, ease});
    return *this;
}

AnimationClip& AnimationClip::rotationKey(float time, float degrees, Ease ease) {
    rotation_.add({validTime(time), degrees, ease});
    return *this;
}

AnimationClip& AnimationClip::scaleKey(float time, Vec2 scale, Ease ease) {
    scale_.add({validTime(time), scale, ease});
    return *this;
}

AnimationClip& AnimationClip::colorKey(float time, Color color, Ease ease) {
    color_.add({validTime(time), color, ease});
    return *this;
}

AnimationClip& AnimationClip::spriteKey(float time, std::string sprite) {
    sprite_.add({validTime(time), std::move(sprite), Ease::linear});
    return *this;
}

AnimationClip& AnimationClip::event(float time, std::string name, std::function<void(Object&)> action) {
    AnimationEvent e{validTime(time), std::move(name), std::move(action)};
    // After every event at the same time, so same-time events keep the order they were added in.
    auto at = std::upper_bound(events_.begin(), events_.end(), e.time,
                               [](float t, const AnimationEvent& other) { return t < other.time; });
    // With events at 0.5 and 1, a new one at 0.7 goes between them and a new one at 1 goes last.
    // length() relies on this order when it reads back().
    events_.insert(at, std::move(e));
    return *this;
}

AnimationClip& AnimationClip::onEnd(std::function<void(Object&)> action) {
    onEnd_ = std::move(action);
    return *this;
}

}  // namespace wb
