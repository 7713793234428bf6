#pragma once
// Keyframe animation: clips of keyed tracks that drive an object's transform, colour and sprite, with events
// at given times, and the Animator component that plays them as named states switched by triggers and flags.
//
// Time is game time in seconds (Engine::time().deltaTime, so a time scale of 0 freezes animations). The
// Animator advances in update(); position, rotation and scale are written to the object's local transform at
// once, colour and sprite go to sinks that the sprite side installs (the animation code knows no renderer).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/tween.h"

namespace wb {

class Object;

// A key of a track: at `time` (seconds from the clip's start) the track has `value`. `ease` shapes the way
// from the previous key to this one (linear unless set).
template <class T>
struct Keyframe {
    float time = 0.f;
    T value{};
    Ease ease = Ease::linear;
};

// A track of keys sorted by time. Between two keys the value is interpolated; before the first key it is the
// first value, after the last key the last value. An empty track drives nothing.
template <class T>
class Track {
public:
    void add(Keyframe<T> key);  // keeps the keys sorted; a key at the time of another replaces it
    bool empty() const { return keys_.empty(); }
    const std::vector<Keyframe<T>>& keys() const { return keys_; }
    // The value at `time` (the track must not be empty).
    T sample(float time) const;
    // The index of the last key at or before `time`, or -1 before the first key (for step tracks).
    int keyIndexAt(float time) const;

private:
    std::vector<Keyframe<T>> keys_;
};

// A point in a clip at which something happens: the Animator raises its `eventFired` with `name` and calls
// `action` (if any) with the animated object.
struct AnimationEvent {
    float time = 0.f;
    std::string name;
    std::function<void(Object&)> action;
};

// A named clip: a length, a loop flag, keyed tracks and events. Clips are values; the Animator shares one
// immutable copy of each between an object and its copies.
class AnimationClip {
public:
    AnimationClip() = default;
    explicit AnimationClip(std::string name, float length = 0.f, bool loop = false);

    const std::string& name() const { return name_; }
    // The clip's length in seconds: the one given, or (when 0 was given) the time of its last key or event.
    float length() const;
    AnimationClip& setLength(float seconds);
    bool loop() const { return loop_; }
    AnimationClip& setLoop(bool loop) {
        loop_ = loop;
        return *this;
    }

    // Keys. Position and scale are local to the parent, rotation in degrees (interpolated as numbers, so 0 to
    // 360 turns once). The sprite track steps: a sprite key holds until the next one.
    AnimationClip& positionKey(float time, Vec2 position, Ease ease = Ease::linear);
    AnimationClip& rotationKey(float time, float degrees, Ease ease = Ease::linear);
    AnimationClip& scaleKey(float time, Vec2 scale, Ease ease = Ease::linear);
    AnimationClip& colorKey(float time, Color color, Ease ease = Ease::linear);
    AnimationClip& spriteKey(float time, std::string sprite);

    // An event at `time`; events at the same time fire in the order they were added.
    AnimationClip& event(float time, std::string name, std::function<void(Object&)> action = {});
    // Called when the clip reaches its end (non-looping clips only; a looping clip never ends).
    AnimationClip& onEnd(std::function<void(Object&)> action);

    const Track<Vec2>& positions() const { return position_; }
    const Track<float>& rotations() const { return rotation_; }
    const Track<Vec2>& scales() const { return scale_; }
    const Track<Color>& colors() const { return color_; }
    const Track<std::string>& sprites() const { return sprite_; }
    const std::vector<AnimationEvent>& events() const { return events_; }
    const std::function<void(Object&)>& endAction() const { return onEnd_; }

private:
    std::string name_;
    float length_ = 0.f;
    bool loop_ = false;
    Track<Vec2> position_;
    Track<float> rotation_;
    Track<Vec2> scale_;
    Track<Color> color_;
    Track<std::string> sprite_;
    std::vector<AnimationEvent> events_;
    std::function<void(Object&)> onEnd_;
};

// A condition on the Animator's parameters. A trigger condition holds while the trigger is set and consumes
// it when its transition fires.
struct AnimatorCondition {
    enum class Kind { trigger, isTrue, isFalse };
    Kind kind = Kind::trigger;
    std::string parameter;

    static AnimatorCondition trigger(std::string name) { return {Kind::trigger, std::move(name)}; }
    static AnimatorCondition isTrue(std::string name) { return {Kind::isTrue, std::move(name)}; }
    static AnimatorCondition isFalse(std::string name) { return {Kind::isFalse, std::move(name)}; }
};

// A move from state `from` (empty: from any state other than `to`) to state `to`, taken when all conditions
// hold and, with `afterEnd`, once the current clip has reached its end (for a looping clip: completed a
// cycle). A transition needs at least one condition or `afterEnd`.
struct AnimatorTransition {
    std::string from;
    std::string to;
    std::vector<AnimatorCondition> conditions;
    bool afterEnd = false;
};

// Plays one state at a time. States are named and each plays one clip; the first state added is the default,
// entered whenever the component becomes enabled and active (a popup's opening animation plays each time it
// is shown). Triggers stay set until a transition consumes them (or resetTrigger); flags keep their value.
//
// Each update: transitions are checked in the order they were added (at most one is taken per update), then
// the clip advances by deltaTime x speed, its events between the previous and the new time fire, and a
// non-looping clip that reaches its end stops there, calls its end action and raises clipEnded once.
class Animator : public Component {
public:
    Animator() = default;
    // Copies the states, transitions, flags, default state and speed; playback, triggers, sinks and event
    // handlers start fresh on the copy.
    Animator(const Animator& other);

    // Adds a state playing `clip` (named after the clip when `name` is empty). A state of the same name is
    // replaced.
    Animator& addState(AnimationClip clip, std::string name = {});
    bool hasState(const std::string& name) const;
    void setDefaultState(const std::string& name);
    const std::string& defaultState() const { return defaultState_; }
    // Adds a transition; one without conditions and without afterEnd is refused (it would fire every frame).
    Animator& addTransition(AnimatorTransition transition);

    // Parameters.
    void setTrigger(const std::string& name);
    void resetTrigger(const std::string& name);
    bool isTriggerSet(const std::string& name) const;
    void setBool(const std::string& name, bool value);
    bool getBool(const std::string& name) const;  // false for a flag never set

    // Enters `state` from its beginning (also when it is the current one). An unknown state is logged and
    // changes nothing.
    void play(const std::string& state);
    // Stops playback where it is; the object keeps its current pose.
    void stop();
    // The current state's name; empty before any state is entered.
    const std::string& currentState() const;
    // A state is entered and its clip is still running (a looping clip runs until another state or stop()).
    bool isPlaying() const;
    // Seconds into the current clip.
    float time() const { return time_; }
    float speed() const { return speed_; }
    void setSpeed(float speed);  // 1 is normal; 0 pauses; negative values count as 0

    // Advances the current state by `dt` seconds (update() calls it with the frame's game delta).
    void advance(float dt);

    // Where colour and sprite keys go. Sinks belong to one object: copies do not take them; the binder below
    // sets them on every Animator that has none when it wakes.
    void setColorSink(std::function<void(Color)> sink) { colorSink_ = std::move(sink); }
    void setSpriteSink(std::function<void(const std::string&)> sink) { spriteSink_ = std::move(sink); }
    bool hasColorSink() const { return static_cast<bool>(colorSink_); }
    bool hasSpriteSink() const { return static_cast<bool>(spriteSink_); }
    // Installed once by the sprite side (for instance, binding the sinks to the object's sprite renderer);
    // called in awake() of each Animator. Pass an empty function to remove it.
    static void setSinkBinder(std::function<void(Animator&)> binder);

    // Raised with the clip's name when a non-looping clip reaches its end.
    Event<const std::string&> clipEnded;
    // Raised with the event's name for every clip event passed.
    Event<const std::string&> eventFired;

    void awake() override;
    void onEnable() override;
    void update() override;

private:
    struct State {
        std::string name;
        std::shared_ptr<const AnimationClip> clip;
    };
    int findState(const std::string& name) const;
    void enter(int state);
    bool tryTransitions();
    bool conditionsHold(const AnimatorTransition& t) const;
    void sample(float time);
    // Fires the events in (from, to], or [from, to] when `inclusiveFrom`; false when a handler changed the
    // state.
    bool fireEvents(float from, float to, bool inclusiveFrom);
    void fireEnd();

    std::vector<State> states_;
    std::vector<AnimatorTransition> transitions_;
    std::vector<std::string> triggers_;
    std::vector<std::pair<std::string, bool>> bools_;
    std::string defaultState_;
    float speed_ = 1.f;

    int current_ = -1;  // index into states_
    float time_ = 0.f;
    bool freshStart_ = false;  // events at the start time have not fired yet
    bool running_ = false;     // advancing (false once a non-looping clip ended, or after stop())
    bool cycleDone_ = false;   // the current clip reached its end or wrapped since it was entered
    bool pendingDefault_ = false;
    int lastSpriteKey_ = -1;
    uint64_t entered_ = 0;  // counts state entries, so handlers that change the state stop the rest

    std::function<void(Color)> colorSink_;
    std::function<void(const std::string&)> spriteSink_;
};

// ---- track templates

namespace detail {
inline float interpolate(float a, float b, float t) {
    return lerp(a, b, t);
}
inline Vec2 interpolate(Vec2 a, Vec2 b, float t) {
    return Vec2::lerp(a, b, t);
}
inline Color interpolate(Color a, Color b, float t) {
    return Color::lerp(a, b, t);
}
inline const std::string& interpolate(const std::string& a, const std::string&, float) {
    return a;
}
}  // namespace detail

template <class T>
void Track<T>::add(Keyframe<T> key) {
    auto it = keys_.begin();
    while (it != keys_.end() && it->time < key.time) ++it;
    if (it != keys_.end() && it->time == key.time) {
        *it = std::move(key);
    } else {
        keys_.insert(it, std::move(key));
    }
}

template <class T>
int Track<T>::keyIndexAt(float time) const {
    int index = -1;
    for (std::size_t i = 0; i < keys_.size() && keys_[i].time <= time; ++i) index = static_cast<int>(i);
    return index;
}

template <class T>
T Track<T>::sample(float time) const {
    const int i = keyIndexAt(time);
    if (i < 0) return keys_.front().value;
    if (static_cast<std::size_t>(i) + 1 >= keys_.size()) return keys_.back().value;
    const Keyframe<T>& a = keys_[static_cast<std::size_t>(i)];
    const Keyframe<T>& b = keys_[static_cast<std::size_t>(i) + 1];
    if constexpr (std::is_same_v<T, std::string>) {
        return a.value;  // a step track holds each key until the next
    } else {
        const float u = (time - a.time) / (b.time - a.time);
        return detail::interpolate(a.value, b.value, ease(b.ease, clamp01(u)));
    }
}

}  // namespace wb
