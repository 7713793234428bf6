#include "engine/engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/log.h"

namespace wb {

namespace {
const std::string kUntagged = "Untagged";
Engine* gCurrent = nullptr;
}  // namespace

// Engines nest: each remembers the one that was current before it and the destructor puts that one
// back, so they must end in the reverse order of their creation.
Engine::Engine() : previous_(gCurrent) { gCurrent = this; }

Engine::~Engine() {
    // Kept objects go too. This comes first because onDestroy hooks run in here and may still use
    // the tweens, the modules and Engine::current().
    clearScene(true);
    scheduler_.sweep();
    tweens_.clear();
    templates_.clear();
    modules_.clear();
    gCurrent = previous_;
}

Engine& Engine::current() {
    WB_ASSERT(gCurrent, "no engine is running");
    return *gCurrent;
}

bool Engine::hasCurrent() { return gCurrent != nullptr; }

SettingsStore& Engine::settings() const {
    WB_ASSERT(settings_, "the settings store has not been opened");
    return *settings_;
}

// ---- objects

Object& Engine::createObject(std::string name, Object* parent) {
    auto owned = std::unique_ptr<Object>(new Object(*this, std::move(name), nextSerial_++, false));
    Object& o = *owned;
    objects_.push_back(std::move(owned));
    if (parent) o.setParent(parent, false);
    // Wakes a root object. For a child, setParent has already refreshed the state and this finds
    // nothing to change.
    refreshActive(o);
    return o;
}

Object& Engine::createTemplate(std::string name) {
    auto owned = std::unique_ptr<Object>(new Object(*this, std::move(name), nextSerial_++, true));
    Object& o = *owned;
    // Templates stay out of objects_ and are never activated, so find and the tag lookups do not
    // see them and none of their hooks run.
    templates_.push_back(std::move(owned));
    return o;
}

// Copies the object, its components and its children recursively by writing the fields directly.
// No hook runs and no component is registered here: copyForScene and its callers do that once the
// whole tree exists.
Object& Engine::cloneInto(const Object& original, Object* parent, bool asTemplate) {
    auto owned = std::unique_ptr<Object>(new Object(*this, original.name_, nextSerial_++, asTemplate));
    Object& o = *owned;
    (asTemplate ? templates_ : objects_).push_back(std::move(owned));
    o.activeSelf_ = original.activeSelf_;
    o.tag_ = original.tag_;
    // Passing kUntagged as the previous tag files the copy without marking the tag lists stale,
    // since it was in no list before.
    if (!asTemplate) retag(o, kUntagged);
    o.layer_ = original.layer_;
    o.transform_.localPosition_ = original.transform_.localPosition_;
    o.transform_.localRotation_ = original.transform_.localRotation_;
    o.transform_.localScale_ = original.transform_.localScale_;
    if (parent) {
        // Linked by hand: setParent would refresh the active state and could wake a copy that is
        // only half built.
        o.parent_ = parent;
        parent->children_.push_back(&o);
    }
    for (const auto& c : original.components_) {
        if (c->destroyed_) continue;
        WB_ASSERT(c->cloner_, "a component of a copied object is not copyable");
        std::unique_ptr<Component> copy = c->cloner_(*c);
        // The component's copy constructor leaves the bookkeeping fresh, so the cloner and the
        // owner are filled in here. Keeping the cloner lets the copy be copied in turn.
        copy->cloner_ = c->cloner_;
        copy->owner_ = &o;
        o.components_.push_back(std::move(copy));
    }
    for (const Object* child : original.children_) {
        if (!child->destroyed_) cloneInto(*child, &o, asTemplate);
    }
    return o;
}

Object& Engine::instantiate(const Object& original, Object* parent) {
    WB_ASSERT(!original.destroyed_, "instantiate of a destroyed object");
    WB_ASSERT(!parent || !parent->template_, "copies are made into the scene");
    Object& o = copyForScene(original);
    if (parent) o.setParent(parent, false);
    refreshActive(o);
    return o;
}

Object& Engine::copyForScene(const Object& original) {
    Object& o = cloneInto(original, nullptr, false);
    // Only the root gets the suffix; children keep their names, so a findChild path from the root
    // works in the copy as in the original.
    o.name_ += "(Clone)";
    // Register every copied component; the caller then wakes the copy as a whole, so awake() sees all of it.
    std::vector<Object*> stack{&o};
    while (!stack.empty()) {
        Object* at = stack.back();
        stack.pop_back();
        for (auto& c : at->components_) registerComponent(*c);
        for (Object* child : at->children_) stack.push_back(child);
    }
    return o;
}

// Position and rotation are in world space and are applied after parenting, so awake and onEnable
// already see the final place. Under a parent turned by 30 degrees, a rotation of 90 is stored as
// a local 60.
Object& Engine::instantiate(const Object& original, Vec2 position, float rotation, Object* parent) {
    bool active = original.activeSelf_;
    Object& o = copyForScene(original);
    o.activeSelf_ = false;  // place the copy before it wakes
    if (parent) o.setParent(parent, false);
    o.transform_.setPosition(position);
    o.transform_.setRotation(rotation);
    // Wakes the copy now that it is placed. If the original was inactive this changes nothing and
    // the copy stays asleep.
    o.setActive(active);
    return o;
}

void Engine::registerComponent(Component& c) {
    components_.push_back(&c);
    for (auto& list : steppers_) list.push_back(&c);
    pendingStart_.push_back(&c);
    ++startables_;
}

// Marks the whole subtree at once, so handles see it gone from the moment of the destroy call
// although the memory lives on until flushDestroyed.
void Engine::markDestroyed(Object& o) {
    ++Object::destroys_;
    o.destroyed_ = true;
    o.life_->alive = false;
    for (auto& c : o.components_) {
        c->destroyed_ = true;
        c->life_->alive = false;
    }
    for (Object* child : o.children_) markDestroyed(*child);
}

void Engine::destroy(Object& o) {
    if (o.destroyed_) return;
    WB_ASSERT(!o.template_, "templates live as long as the engine");
    markDestroyed(o);
    // Only the root of the destroyed subtree is queued; finalDestroy reaches the children from it.
    pendingDestroy_.push_back(&o);
}

// The delay counts scaled game time: 2 seconds at a time scale of 0.5 take 4 real seconds. The
// target is held as a Ref, so an object that goes earlier for another reason is simply dropped
// from the list.
void Engine::destroy(Object& o, float delaySeconds) {
    if (delaySeconds <= 0.f) return destroy(o);
    delayedDestroy_.push_back({Ref<Object>(o), time_.time + delaySeconds});
}

void Engine::destroy(Component& c) {
    if (c.destroyed_) return;
    ++Object::destroys_;
    c.destroyed_ = true;
    c.life_->alive = false;
    pendingComponentDestroy_.push_back(&c);
}

// Compares the state the object should have with the one it has and acts only on a difference, so
// repeated calls are harmless. An object is active only if it and all its ancestors are switched
// on.
void Engine::refreshActive(Object& o) {
    bool want = !o.template_ && !o.destroyed_ && o.activeSelf_ && (!o.parent_ || o.parent_->activeInHierarchy_);
    if (want == o.activeInHierarchy_) return;
    if (want) {
        activate(o);
    } else {
        deactivate(o);
    }
}

void Engine::activate(Object& o) {
    o.activeInHierarchy_ = true;
    ++startables_;
    for (std::size_t i = 0; i < o.components_.size() && o.activeInHierarchy_; ++i) {
        Component* c = o.components_[i].get();
        if (c->destroyed_) continue;
        if (!c->awoken_) {
            c->awoken_ = true;
            c->awake();
        }
        if (c->enabled_ && !c->enabledState_ && o.activeInHierarchy_ && !c->destroyed_) {
            c->enabledState_ = true;
            c->onEnable();
        }
    }
    std::vector<Object*> children = o.children_;
    for (Object* child : children) refreshActive(*child);
}

void Engine::deactivate(Object& o) {
    o.activeInHierarchy_ = false;
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
        Component* c = o.components_[i].get();
        if (c->enabledState_) {
            c->enabledState_ = false;
            c->onDisable();
        }
        // Routines stop even for disabled components: only the object's activity keeps them going.
        scheduler_.stopAll(c);
    }
    std::vector<Object*> children = o.children_;
    for (Object* child : children) {
        if (child->activeInHierarchy_) deactivate(*child);
    }
}

void Engine::finalDestroy(Object& o) {
    // This sends onDisable through the whole active subtree before the first onDestroy is sent
    // below.
    if (o.activeInHierarchy_) deactivate(o);
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
        Component* c = o.components_[i].get();
        scheduler_.stopAll(c);
        // Only a component that was awake hears onDestroy. Clearing the flag first keeps it to one
        // call, even when a child and its parent were both destroyed in this frame and the child
        // is reached twice.
        if (c->awoken_) {
            c->awoken_ = false;
            c->onDestroy();
        }
    }
    std::vector<Object*> children = o.children_;
    for (Object* child : children) finalDestroy(*child);
}

void Engine::flushDestroyed() {
    bool any = false, anyObject = false;
    // The live objects that lost a component on their own (an object's end takes all of its components).
    std::vector<Object*> losing;
    while (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty()) {
        any = true;
        auto comps = std::move(pendingComponentDestroy_);
        pendingComponentDestroy_.clear();
        for (Component* c : comps) {
            losing.push_back(c->owner_);
            if (c->enabledState_) {
                c->enabledState_ = false;
                c->onDisable();
            }
            scheduler_.stopAll(c);
            if (c->awoken_) {
                c->awoken_ = false;
                c->onDestroy();
            }
        }
        auto roots = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        anyObject = anyObject || !roots.empty();
        // Each surviving parent closes up its children once, however many of them went.
        std::vector<Object*> parents;
        for (Object* o : roots) {
            finalDestroy(*o);
            Object* p = o->parent_;
            if (p && !p->destroyed_ && std::find(parents.begin(), parents.end(), p) == parents.end())
                parents.push_back(p);
            o->parent_ = nullptr;
        }
        for (Object* p : parents) std::erase_if(p->children_, [](const Object* c) { return c->destroyed_; });
    }
    if (any || tagsStale_) {
        // Entries of another tag are only in the lists of the tags objects left; elsewhere only the
        // destroyed go (no tag comparisons over the whole field).
        for (auto& [tag, list] : tagged_) {
            const bool left = std::find(staleTags_.begin(), staleTags_.end(), tag) != staleTags_.end();
            if (left) {
                std::erase_if(list, [&tag](const Object* o) { return o->destroyed_ || o->tag_ != tag; });
            } else if (any) {
                std::erase_if(list, [](const Object* o) { return o->destroyed_; });
            }
        }
        tagsStale_ = false;
        staleTags_.clear();
    }
    if (!any) return;
    scheduler_.sweep();  // coroutine frames may hold locals that refer to what is freed below
    auto gone = [](const Component* c) { return c->destroyed_; };
    std::erase_if(components_, gone);
    for (auto& list : steppers_) std::erase_if(list, gone);
    std::erase_if(pendingStart_, gone);
    std::sort(losing.begin(), losing.end());
    losing.erase(std::unique(losing.begin(), losing.end()), losing.end());
    for (Object* o : losing) {
        if (o && !o->destroyed_) {
            std::erase_if(o->components_, [](const auto& c) { return c->destroyed_; });
            o->lookupType_ = nullptr;
        }
    }
    if (anyObject) std::erase_if(objects_, [](const auto& o) { return o->destroyed_; });
}

// Returns the first match in creation order. This scans all objects, so the cost grows with the
// scene.
Object* Engine::find(std::string_view name, bool includeInactive) const {
    for (const auto& o : objects_) {
        if (o->destroyed_ || (!includeInactive && !o->activeInHierarchy_)) continue;
        if (o->name_ == name) return o.get();
    }
    return nullptr;
}

// Files the object in the list of its tag, in creation order. It stays in the list of its previous tag
// until the end of the frame (lookups check the tag; flushDestroyed drops it), so dropping hundreds of
// bubbles from "Ball" costs no list surgery; an object that takes its old tag back is found in place.
void Engine::retag(Object& o, const std::string& previous) {
    if (previous != kUntagged) {
        tagsStale_ = true;
        if (std::find(staleTags_.begin(), staleTags_.end(), previous) == staleTags_.end())
            staleTags_.push_back(previous);
    }
    if (o.tag_ == kUntagged) return;
    std::vector<Object*>& list = tagged_[o.tag_];
    if (list.empty() || list.back()->serial_ < o.serial_) {
        list.push_back(&o);  // the usual case: the newest object
        return;
    }
    auto at = std::lower_bound(list.begin(), list.end(), o.serial_,
                               [](const Object* a, uint64_t serial) { return a->serial_ < serial; });
    if (at == list.end() || *at != &o) list.insert(at, &o);
}

// Calls f for each active object with the tag, in creation order, until f returns false. The list
// is walked directly, so f must not create or retag objects.
template <class F>
void Engine::forEachWithTag(std::string_view tag, F&& f) const {
    // Untagged objects have no list of their own, so finding them takes a scan of everything.
    if (tag == kUntagged) {
        for (const auto& o : objects_) {
            if (!o->destroyed_ && o->activeInHierarchy_ && o->tag_ == tag && !f(o.get())) return;
        }
        return;
    }
    auto it = tagged_.find(tag);
    if (it == tagged_.end()) return;
    for (Object* o : it->second) {
        // Entries left by a change of tag are skipped (only while some may be there).
        if (!o->destroyed_ && o->activeInHierarchy_ && (!tagsStale_ || o->tag_ == tag) && !f(o)) return;
    }
}

std::vector<Object*> Engine::findWithTag(std::string_view tag) const {
    // The result is a snapshot, so the caller may retag or destroy the objects while going through
    // it.
    std::vector<Object*> out;
    forEachWithTag(tag, [&out](Object* o) {
        out.push_back(o);
        return true;
    });
    return out;
}

Object* Engine::findWithTagFirst(std::string_view tag) const {
    Object* first = nullptr;
    forEachWithTag(tag, [&first](Object* o) {
        first = o;
        return false;
    });
    return first;
}

std::size_t Engine::countWithTag(std::string_view tag) const {
    std::size_t n = 0;
    forEachWithTag(tag, [&n](Object*) {
        ++n;
        return true;
    });
    return n;
}

std::size_t Engine::objectCount() const {
    std::size_t n = 0;
    // Inactive objects count; destroyed ones still waiting to be freed do not.
    for (const auto& o : objects_) n += !o->destroyed_;
    return n;
}

// ---- frames

template <class F>
void Engine::runStep(Step step, F&& f) {
    // A component whose class has no such step of its own notes it the first time (the base version runs)
    // and leaves the list after this pass.
    std::vector<Component*>& list = steppers_[static_cast<int>(step)];
    // Picks the flag that belongs to this step, so one loop serves all three.
    bool Component::*none = step == Step::fixed ? &Component::noFixedUpdate_
                            : step == Step::update ? &Component::noUpdate_
                                                   : &Component::noLateUpdate_;
    bool prune = false;
    // The count is fixed at the start: components registered during the pass are left for the next
    // one. Indexing stays valid when the list grows.
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (c->*none) {
            prune = true;
            continue;
        }
        // Checked right before each call, because an earlier component in the pass may have
        // disabled, deactivated or destroyed this one. No step runs before start.
        if (c->started_ && c->enabled_ && !c->destroyed_ && c->owner_->activeInHierarchy_) {
            f(*c);
            prune = prune || c->*none;
        }
    }
    if (prune) std::erase_if(list, [none](const Component* c) { return c->*none; });
}

void Engine::startPending() {
    // Disabled components and those of inactive objects wait here (a bubble's spare collider, pooled
    // objects, closed popups): most frames start none of them, so the list is closed up only when some
    // started or went. A component registered by a start() is looked at in the same pass; one made
    // startable by a start() earlier in the list, in the next frame's.
    if (startables_ == startablesSeen_) return;
    startablesSeen_ = startables_;
    bool left = false;
    for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i];
        if (c->destroyed_ || c->started_) {
            left = true;
        } else if (c->enabled_ && c->owner_->activeInHierarchy_) {
            c->started_ = true;
            c->start();
            left = true;
        }
    }
    if (left) std::erase_if(pendingStart_, [](const Component* c) { return c->destroyed_ || c->started_; });
}

void FrameTimes::add(double ms) {
    if (!(ms >= 0.0)) ms = 0.0;
    const int step = std::min(kSteps - 1, static_cast<int>(ms / kStepMs));
    ++counts_[static_cast<std::size_t>(step)];
    ++count_;
    longest_ = std::max(longest_, ms);
}

double FrameTimes::percentile(double share) const {
    if (count_ == 0) return 0.0;
    // The frame at that rank (the first one at or above it), counted from the shortest.
    const uint64_t rank = std::max<uint64_t>(
        1, static_cast<uint64_t>(std::ceil(std::clamp(share, 0.0, 1.0) * static_cast<double>(count_))));
    uint64_t seen = 0;
    for (int i = 0; i < kSteps; ++i) {
        seen += counts_[static_cast<std::size_t>(i)];
        // Past the last step only the longest is known.
        if (seen >= rank) return i == kSteps - 1 ? longest_ : std::min(longest_, (i + 1) * kStepMs);
    }
    return longest_;
}

void Engine::restartGameClock() {
    const double by = time_.time;
    time_.time = 0.0;
    time_.fixedTime = 0.0;
    scheduler_.shiftWakeTimes(-by);
    for (Delayed& d : delayedDestroy_) d.at -= by;
}

void Engine::setPlaybackSpeed(int framesPerShownFrame) {
    playbackSpeed_ = std::clamp(framesPerShownFrame, 1, kMaxPlaybackSpeed);
}

void Engine::frame(float dt, bool draw) {
    const auto started = std::chrono::steady_clock::now();
    for (auto& [type, m] : modules_) m->frameStarting();
    inFrame_ = true;
    ++time_.frameCount;
    time_.unscaledDeltaTime = dt;
    time_.realtime += dt;
    time_.deltaTime = dt * time_.timeScale;
    time_.time += time_.deltaTime;

    // 1. start
    startPending();

    // 2. fixed steps
    int steps = 0;
    const float frameDelta = time_.deltaTime;
    while (time_.fixedTime + Time::kFixedStep <= time_.time + 1e-9 && steps < Time::kMaxFixedStepsPerFrame) {
        time_.deltaTime = Time::kFixedStep;
        runStep(Step::fixed, [](Component& c) { c.fixedUpdate(); });
        for (auto& [type, m] : modules_) m->fixedStep(Time::kFixedStep);
        time_.fixedTime += Time::kFixedStep;
        ++time_.fixedStepCount;
        scheduler_.resume(WaitKind::fixedStep);
        ++steps;
    }
    if (time_.fixedTime + Time::kFixedStep <= time_.time) {
        // Too far behind (a long stall): drop the backlog instead of spiralling.
        time_.fixedTime = time_.time - std::fmod(time_.time - time_.fixedTime, static_cast<double>(Time::kFixedStep));
    }
    time_.deltaTime = frameDelta;

    // 3. input
    for (auto& [type, m] : modules_) m->sampleInput(input_);
    input_.beginFrame();
    for (auto& [type, m] : modules_) m->inputApplied(input_);

    // 4. update, routines, late update, tweens
    runStep(Step::update, [](Component& c) { c.update(); });
    scheduler_.resume(WaitKind::frame);
    runStep(Step::late, [](Component& c) { c.lateUpdate(); });
    tweens_.advance(time_.deltaTime);

    // 5. drawing
    if (draw) {
        for (auto& [type, m] : modules_) m->draw();
    }

    // 6. end of frame
    scheduler_.resume(WaitKind::endOfFrame);

    // 7. destruction, scene load
    if (!delayedDestroy_.empty()) {
        auto due = [this](const Delayed& d) { return !d.target || d.at <= time_.time + 1e-9; };
        for (auto& d : delayedDestroy_) {
            if (d.target && d.at <= time_.time + 1e-9) destroy(*d.target);
        }
        std::erase_if(delayedDestroy_, due);
    }
    flushDestroyed();
    scheduler_.sweep();
    inFrame_ = false;
    if (hasPendingScene_) {
        hasPendingScene_ = false;
        loadSceneNow(pendingScene_);
    }
    frameTimes_.add(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
}

// ---- scenes

void Engine::registerScene(std::string name, SceneBuilder builder) { scenes_[std::move(name)] = std::move(builder); }

bool Engine::hasScene(std::string_view name) const { return scenes_.find(name) != scenes_.end(); }

// Only notes the request, so the caller's object outlives the call. The last request in a frame
// wins, and the name is checked only when the load happens.
void Engine::loadScene(std::string name) {
    pendingScene_ = std::move(name);
    hasPendingScene_ = true;
}

void Engine::loadSceneNow(const std::string& name) {
    auto it = scenes_.find(name);
    if (it == scenes_.end()) {
        logError(str("there is no scene named \"", name, "\""));
        // With an unknown name the current scene stays as it is.
        return;
    }
    clearScene(false);
    for (auto& [type, m] : modules_) m->sceneLoading(name);
    // The name is copied before the builder runs: the parameter may refer to pendingScene_, which
    // a loadScene call in the builder overwrites.
    activeScene_ = name;
    SceneBuilder build = it->second;  // a copy: the builder may register scenes
    build(*this);
    sceneLoaded.raise(activeScene_);
}

void Engine::clearScene(bool includeKept) {
    for (auto& o : objects_) {
        // Only roots are looked at, since destroy takes the children along and the keep flag is
        // read on the root. destroy merely marks and queues, so the loop over objects_ stays
        // valid.
        if (!o->destroyed_ && !o->parent_ && (includeKept || !o->keep_)) destroy(*o);
    }
    flushDestroyed();
}

// ---- application

void Engine::pause(bool paused) {
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        // Disabled components are told too, as long as their object is active.
        if (c->awoken_ && !c->destroyed_ && c->owner_->activeInHierarchy_) c->onApplicationPause(paused);
    }
}

void Engine::quit() {
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        // Unlike pause, this also reaches components on inactive objects, provided they have been
        // awake.
        if (c->awoken_ && !c->destroyed_) c->onApplicationQuit();
    }
    quitRequested_ = true;
}

}  // namespace wb
