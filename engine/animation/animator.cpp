// Animator: named states playing clips, transitions on triggers and flags, and the per-frame advance.
#include <algorithm>
#include <cmath>

#include "engine/animation.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"

namespace wb {

namespace {
// More wraps than this in one advance (a tiny looping clip and a long frame) skip to the final time.
constexpr int kMaxWrapsPerAdvance = 64;

// A static inside a function is created on first use, so a binder can be installed even while
// other globals are still being initialised.
std::function<void(Animator&)>& sinkBinder() {
    static std::function<void(Animator&)> binder;
    return binder;
}
// currentState() returns a reference, so the empty name needs an object that outlives the call.
const std::string kNoState;
}  // namespace

// Clips are shared through their pointers, not duplicated. Members not listed here keep their
// defaults, so the copy has no current state until it is enabled or played.
Animator::Animator(const Animator& other)
    : Component(other),
      states_(other.states_),
      transitions_(other.transitions_),
      bools_(other.bools_),
      defaultState_(other.defaultState_),
      speed_(other.speed_) {}

void Animator::setSinkBinder(std::function<void(Animator&)> binder) {
    sinkBinder() = std::move(binder);
}

// ---- states and transitions

Animator& Animator::addState(AnimationClip clip, std::string name) {
    // The name has to be read before the clip is moved from below.
    if (name.empty()) name = clip.name();
    if (name.empty()) {
        logError("animator state needs a name (neither the state nor its clip has one)");
        return *this;
    }
    auto shared = std::make_shared<const AnimationClip>(std::move(clip));
    if (int i = findState(name); i >= 0) {
        // Replacing the clip in place keeps the state's index, so current_ stays valid even when
        // this state is playing.
        states_[static_cast<std::size_t>(i)].clip = std::move(shared);
        return *this;
    }
    states_.push_back({name, std::move(shared)});
    if (defaultState_.empty()) defaultState_ = name;
    return *this;
}

bool Animator::hasState(const std::string& name) const {
    return findState(name) >= 0;
}

void Animator::setDefaultState(const std::string& name) {
    if (!hasState(name)) {
        logError(str("animator has no state \"", name, "\" to make its default"));
        return;
    }
    defaultState_ = name;
}

Animator& Animator::addTransition(AnimatorTransition transition) {
    if (transition.conditions.empty() && !transition.afterEnd) {
        logError(str("animator transition to \"", transition.to,
                     "\" has no condition and no afterEnd; it would fire every frame and was refused"));
        return *this;
    }
    transitions_.push_back(std::move(transition));
    return *this;
}

int Animator::findState(const std::string& name) const {
    for (std::size_t i = 0; i < states_.size(); ++i) {
        if (states_[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

// ---- parameters

void Animator::setTrigger(const std::string& name) {
    // A trigger is held at most once: setting it twice before an update still allows only one
    // transition.
    if (!isTriggerSet(name)) triggers_.push_back(name);
}

void Animator::resetTrigger(const std::string& name) {
    std::erase(triggers_, name);
}

bool Animator::isTriggerSet(const std::string& name) const {
    return std::find(triggers_.begin(), triggers_.end(), name) != triggers_.end();
}

void Animator::setBool(const std::string& name, bool value) {
    for (auto& [n, v] : bools_) {
        if (n == name) {
            v = value;
            return;
        }
    }
    bools_.emplace_back(name, value);
}

bool Animator::getBool(const std::string& name) const {
    for (const auto& [n, v] : bools_) {
        if (n == name) return v;
    }
    return false;
}

// ---- playback

void Animator::play(const std::string& state) {
    const int i = findState(state);
    if (i < 0) {
        logError(str("animator on \"", object().name(), "\" has no state \"", state, "\""));
        return;
    }
    // A state chosen explicitly must not be overridden by the default state that update() would
    // otherwise still enter.
    pendingDefault_ = false;
    enter(i);
}

void Animator::stop() {
    // The current state and time remain, so update() still checks transitions and one of them can
    // start playback again.
    running_ = false;
}

const std::string& Animator::currentState() const {
    return current_ >= 0 ? states_[static_cast<std::size_t>(current_)].name : kNoState;
}

bool Animator::isPlaying() const {
    return current_ >= 0 && running_;
}

void Animator::setSpeed(float speed) {
    speed_ = std::isnan(speed) ? 0.f : std::max(0.f, speed);
}

// Resets all playback fields and shows the first pose at once. Events at time 0 do not fire here
// but in the next advance().
void Animator::enter(int state) {
    current_ = state;
    time_ = 0.f;
    freshStart_ = true;
    running_ = true;
    cycleDone_ = false;
    // No key has index -1, so the first sample sends its sprite even if the previous state ended
    // on the same index.
    lastSpriteKey_ = -1;
    // Changes even when the same state is entered again, which lets fireEvents() notice a restart
    // that comparing current_ would miss.
    ++entered_;
    sample(0.f);
}

// An empty list holds, which is how a transition with only afterEnd gets through.
bool Animator::conditionsHold(const AnimatorTransition& t) const {
    for (const AnimatorCondition& c : t.conditions) {
        switch (c.kind) {
            case AnimatorCondition::Kind::trigger:
                if (!isTriggerSet(c.parameter)) return false;
                break;
            case AnimatorCondition::Kind::isTrue:
                if (!getBool(c.parameter)) return false;
                break;
            case AnimatorCondition::Kind::isFalse:
                if (getBool(c.parameter)) return false;
                break;
        }
    }
    return true;
}

bool Animator::tryTransitions() {
    const std::string& here = currentState();
    for (const AnimatorTransition& t : transitions_) {
        // A transition from any state is skipped while its target is already current, and its
        // trigger stays set. It also applies when no state has been entered yet.
        if (t.from.empty() ? (current_ >= 0 && here == t.to) : (current_ < 0 || here != t.from)) continue;
        if (t.afterEnd && !cycleDone_) continue;
        if (!conditionsHold(t)) continue;
        const int target = findState(t.to);
        // Checked before the triggers are consumed, so a transition to an unknown state uses
        // nothing up and later ones still get their turn.
        if (target < 0) continue;
        for (const AnimatorCondition& c : t.conditions) {
            if (c.kind == AnimatorCondition::Kind::trigger) resetTrigger(c.parameter);
        }
        enter(target);
        return true;
    }
    return false;
}

// Writes only what the clip has keys for; anything else on the object keeps the value it had from
// other code or an earlier state.
void Animator::sample(float time) {
    if (current_ < 0) return;
    const AnimationClip& clip = *states_[static_cast<std::size_t>(current_)].clip;
    Transform& t = transform();
    if (!clip.positions().empty()) t.setLocalPosition(clip.positions().sample(time));
    if (!clip.rotations().empty()) t.setLocalRotation(clip.rotations().sample(time));
    if (!clip.scales().empty()) t.setLocalScale(clip.scales().sample(time));
    if (colorSink_ && !clip.colors().empty()) colorSink_(clip.colors().sample(time));
    if (spriteSink_ && !clip.sprites().empty()) {
        // Before the first sprite key the first sprite shows, as for the other tracks.
        const int key = std::max(0, clip.sprites().keyIndexAt(time));
        // Sprites step, so the sink is called only when the key changes, not every frame.
        if (key != lastSpriteKey_) {
            lastSpriteKey_ = key;
            spriteSink_(clip.sprites().keys()[static_cast<std::size_t>(key)].value);
        }
    }
}

bool Animator::fireEvents(float from, float to, bool inclusiveFrom) {
    const auto clip = states_[static_cast<std::size_t>(current_)].clip;  // kept alive through the handlers
    const uint64_t entry = entered_;
    for (const AnimationEvent& e : clip->events()) {
        // Stopping at the first later event relies on the clip holding its events in time order.
        if (e.time > to) break;
        // The start is normally excluded because the previous advance already covered it: after a
        // step ending at 0.2, the next step to 0.4 skips an event at 0.2.
        if (inclusiveFrom ? e.time < from : e.time <= from) continue;
        eventFired.raise(e.name);
        // Tested after each of the two calls, since either may enter a state; the remaining events
        // belong to the old one and are dropped.
        if (entered_ != entry) return false;
        if (e.action) e.action(object());
        if (entered_ != entry) return false;
    }
    return true;
}

// Holding the clip here keeps its name and end action valid even if a handler replaces the state's
// clip or enters another state.
void Animator::fireEnd() {
    // Both are told even when the first one starts another state: the clip did end.
    const auto clip = states_[static_cast<std::size_t>(current_)].clip;
    if (clip->endAction()) clip->endAction()(object());
    clipEnded.raise(clip->name());
}

void Animator::advance(float dt) {
    if (current_ < 0 || !running_) return;
    const auto clip = states_[static_cast<std::size_t>(current_)].clip;
    const float length = clip->length();
    // Negative or non-finite deltas count as 0, so time never runs backwards or becomes NaN
    // through them.
    const float step = (std::isfinite(dt) ? std::max(0.f, dt) : 0.f) * speed_;
    bool inclusive = freshStart_;
    freshStart_ = false;
    float from = time_;
    float to = time_ + step;

    // A length of 0 cannot wrap, because subtracting it would never bring the time below the end.
    if (clip->loop() && length > 0.f) {
        int wraps = 0;
        while (to >= length) {
            // Each wrap fires up to the end, then restarts inclusively at 0. With length 1, time
            // 0.9 and step 0.3, the events in (0.9, 1] fire, then those in [0, 0.2]. After a state
            // change the return leaves the new state's time alone.
            if (!fireEvents(from, length, inclusive)) return;
            cycleDone_ = true;
            to -= length;
            from = 0.f;
            inclusive = true;
            if (++wraps == kMaxWrapsPerAdvance) {
                // Brings the time into the clip in one step; events of the skipped cycles do not
                // fire.
                to = std::fmod(to, length);
                break;
            }
        }
        // Time and pose are set before the events, so handlers see the new pose and a state
        // entered by one is not overwritten.
        time_ = to;
        sample(time_);
        fireEvents(from, to, inclusive);
        return;
    }

    // Clamped to the end: with length 0.5, time 0.45 and step 0.1, the clip stops at 0.5 and not
    // 0.55.
    time_ = std::min(to, length);
    sample(time_);
    if (!fireEvents(from, time_, inclusive)) return;
    if (time_ >= length) {
        // Must come before fireEnd(): a handler that calls play() sets running_ again, and
        // clearing it afterwards would stop the new state.
        running_ = false;
        cycleDone_ = true;
        fireEnd();
    }
}

// ---- lifecycle

void Animator::awake() {
    // The binder runs when either sink is missing, so it may be handed an Animator that already
    // has the other one.
    if (sinkBinder() && (!colorSink_ || !spriteSink_)) sinkBinder()(*this);
}

void Animator::onEnable() {
    // Each activation starts over from the default state (when there is none yet, the first update enters
    // it).
    const int d = findState(defaultState_);
    if (d >= 0) {
        pendingDefault_ = false;
        enter(d);
    } else {
        pendingDefault_ = true;
    }
}

void Animator::update() {
    if (pendingDefault_) {
        pendingDefault_ = false;
        // Looked up again because states may have been added since onEnable(); if the default is
        // still missing, nothing is entered.
        if (const int d = findState(defaultState_); d >= 0) enter(d);
    }
    // Transitions come before the advance, so a clip that ends in this frame takes its afterEnd
    // transition in the next update. A state entered here already advances by this frame's delta.
    tryTransitions();
    advance(object().engine().time().deltaTime);
}

}  // namespace wb
