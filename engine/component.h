#pragma once
// Component: the base of every behaviour attached to an object.
//
// Lifecycle, called by the engine on the main thread:
//   awake        once, when the component exists on an active object (at once, or on first activation)
//   onEnable     after awake, and whenever the component or its object becomes enabled and active again
//   start        once, at the beginning of the first frame in which it is enabled and active
//   fixedUpdate  every physics step (0.02 s), before the physics world steps
//   update       every frame; lateUpdate after every update and the frame's routines
//   onDisable    when it or its object stops being enabled and active, and before onDestroy
//   onDestroy    when it is destroyed (at the end of the frame of the destroy call), if it was awake
// A disabled component gets no updates and keeps its routines; an inactive object gets no updates and its
// components' routines stop.
#include <functional>
#include <memory>
#include <string>

#include "engine/ref.h"
#include "engine/routine.h"

namespace wb {

class Object;
class Transform;
class Collider;
struct Collision;

class Component {
public:
    Component() = default;
    // Copies the component's own fields for templates; the engine's bookkeeping starts fresh.
    Component(const Component& other) : enabled_(other.enabled_) {}
    Component& operator=(const Component&) = delete;
    virtual ~Component() { life_->alive = false; }  // handles see it gone, also when it goes with its engine

    Object& object() const { return *owner_; }
    Transform& transform() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const;
    bool isDestroyed() const { return destroyed_; }
    const std::shared_ptr<detail::Life>& lifeline() const { return life_; }

    // Starts a routine owned by this component; it runs at once until its first wait.
    RoutineId startRoutine(Routine routine);
    void stopRoutine(RoutineId id);
    void stopAllRoutines();
    bool isRoutineRunning(RoutineId id) const;

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    // The base versions only note that a component does not use them, so that the engine stops calling
    // them: an override must not call the base version.
    virtual void fixedUpdate();
    virtual void update();
    virtual void lateUpdate();
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onApplicationPause(bool /*paused*/) {}
    virtual void onApplicationQuit() {}

    // Physics contacts, delivered after the physics step. `other` is the collider of the other object.
    virtual void onCollisionEnter(const Collision& /*c*/) {}
    virtual void onCollisionStay(const Collision& /*c*/) {}
    virtual void onCollisionExit(const Collision& /*c*/) {}
    virtual void onTriggerEnter(Collider& /*other*/) {}
    virtual void onTriggerStay(Collider& /*other*/) {}
    virtual void onTriggerExit(Collider& /*other*/) {}

private:
    friend class Object;
    friend class Engine;
    friend class Scheduler;
    using Cloner = std::unique_ptr<Component> (*)(const Component&);

    Object* owner_ = nullptr;
    Cloner cloner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledState_ = false;  // onEnable has run without a matching onDisable
    bool destroyed_ = false;
    // Set by the base fixedUpdate/update/lateUpdate: the component has no such step of its own.
    bool noFixedUpdate_ = false, noUpdate_ = false, noLateUpdate_ = false;
    bool startedRoutines_ = false;  // it has started a routine at some time (stopAll may skip it otherwise)
    std::shared_ptr<detail::Life> life_ = std::make_shared<detail::Life>();
};

}  // namespace wb
