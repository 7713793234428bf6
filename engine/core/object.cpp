#include "engine/object.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"

namespace wb {

// ---- Transform

Transform* Transform::parent() const { return owner_->parent_ ? &owner_->parent_->transform_ : nullptr; }

void Transform::markDirty() {
    ++version_;
    ++changes_;
    // Relies on a rule: below a dirty transform everything is dirty. It holds because localToWorld
    // cleans the ancestors before the transform itself.
    if (dirty_) return;  // the subtree is already waiting for a recompute
    dirty_ = true;
    for (Object* child : owner_->children_) child->transform_.markDirty();
}

void Transform::markRescaled() {
    ++localVersion_;
    for (Object* child : owner_->children_) child->transform_.markRescaled();
}

// Setting what a transform already has changes nothing: its version stays, so what draws or collides
// with it is not done again (a routine easing the field to where it already is, every frame).
void Transform::setLocalPosition(Vec2 p) {
    if (p == localPosition_) return;
    localPosition_ = p;
    ++localVersion_;
    markDirty();
}

void Transform::setLocalRotation(float degrees) {
    if (degrees == localRotation_) return;
    localRotation_ = degrees;
    ++localVersion_;
    markDirty();
}

void Transform::setLocalScale(Vec2 s) {
    if (s == localScale_) return;
    localScale_ = s;
    markRescaled();
    markDirty();
}

const Affine& Transform::localToWorld() const {
    if (dirty_) {
        Affine local = Affine::trs(localPosition_, localRotation_, localScale_);
        const Transform* p = parent();
        // Asking the parent first brings the whole chain above up to date.
        world_ = p ? p->localToWorld() * local : local;
        dirty_ = false;
    }
    return world_;
}

// Adds up the local angles without wrapping, so 350 under a parent at 20 gives 370.
float Transform::rotation() const {
    float r = localRotation_;
    for (const Transform* p = parent(); p; p = p->parent()) r += p->localRotation_;
    return r;
}

// Multiplies the scales axis by axis and ignores rotation, so it is exact only where no turned
// parent is scaled unevenly.
Vec2 Transform::lossyScale() const {
    Vec2 s = localScale_;
    for (const Transform* p = parent(); p; p = p->parent()) s = {s.x * p->localScale_.x, s.y * p->localScale_.y};
    return s;
}

void Transform::setPosition(Vec2 world) {
    const Transform* p = parent();
    // The parent's inverse turns the world point into a local one; a root's local and world
    // positions are the same.
    setLocalPosition(p ? p->inverseTransformPoint(world) : world);
}

void Transform::setRotation(float worldDegrees) {
    const Transform* p = parent();
    setLocalRotation(p ? worldDegrees - p->rotation() : worldDegrees);
}

// ---- Object

Object::Object(Engine& engine, std::string name, uint64_t serial, bool isTemplate)
    : engine_(&engine), name_(std::move(name)), template_(isTemplate), serial_(serial) {}

// Handles to an object that goes with its engine (never destroyed on its own) see it gone too.
Object::~Object() { life_->alive = false; }

void Object::setTag(std::string tag) {
    if (tag == tag_) return;
    std::string previous = std::move(tag_);
    tag_ = std::move(tag);
    // Called after tag_ has changed, because retag files the object under its current tag.
    // Templates are in no tag list.
    if (!template_) engine_->retag(*this, previous);
}

void Object::setLayer(int layer) {
    WB_ASSERT(layer >= 0 && layer < 32, "layers are 0 to 31");
    if (layer == layer_) return;
    layer_ = layer;
    ++layerChanges_;
}

void Object::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    // The engine decides what follows: under an inactive parent the object stays inactive, and
    // only its own switch is remembered.
    if (!template_ && !destroyed_) engine_->refreshActive(*this);
}

bool Object::isChildOf(const Object& ancestor) const {
    for (const Object* p = parent_; p; p = p->parent_) {
        if (p == &ancestor) return true;
    }
    return false;
}

void Object::setAsLastSibling() {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    if (auto it = std::find(siblings.begin(), siblings.end(), this); it != siblings.end())
        std::rotate(it, it + 1, siblings.end());
}

void Object::setParent(Object* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    WB_ASSERT(parent != this && !(parent && parent->isChildOf(*this)), "an object cannot be its own ancestor");
    WB_ASSERT(!parent || parent->template_ == template_, "templates and scene objects do not mix");
    Vec2 worldPos = transform_.position();
    float worldRot = transform_.rotation();
    Vec2 worldScale = transform_.lossyScale();
    if (parent_) {
        // One entry, found and closed up (a whole-vector erase pass costs a drop of hundreds of bubbles
        // from the field's container a quadratic time).
        auto& siblings = parent_->children_;
        if (auto it = std::find(siblings.begin(), siblings.end(), this); it != siblings.end())
            siblings.erase(it);
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (worldPositionStays) {
        if (parent_) {
            const Transform& pt = parent_->transform_;
            Vec2 ps = pt.lossyScale();
            transform_.localPosition_ = pt.inverseTransformPoint(worldPos);
            transform_.localRotation_ = worldRot - pt.rotation();
            transform_.localScale_ = {ps.x != 0.f ? worldScale.x / ps.x : 0.f, ps.y != 0.f ? worldScale.y / ps.y : 0.f};
        } else {
            transform_.localPosition_ = worldPos;
            transform_.localRotation_ = worldRot;
            transform_.localScale_ = worldScale;
        }
    }
    transform_.dirty_ = false;  // force the walk below to reach every descendant
    transform_.markRescaled();
    transform_.markDirty();
    if (!template_ && !destroyed_) engine_->refreshActive(*this);
}

// Follows names separated by slashes, one level of children per part, and returns this object for
// an empty path. Inactive children are found too. The first child with a matching name is taken,
// with no return to a later one of the same name if the rest of the path fails.
Object* Object::findChild(std::string_view path) const {
    const Object* at = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Object* next = nullptr;
        for (const Object* c : at->children_) {
            if (!c->destroyed_ && c->name_ == part) {
                next = c;
                break;
            }
        }
        if (!next) return nullptr;
        at = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Object*>(at);
}

void Object::dontDestroyOnLoad() {
    Object* root = this;
    while (root->parent_) root = root->parent_;
    // The mark goes on the root because clearScene only looks there; the whole tree is kept with
    // it.
    root->keep_ = true;
}

bool Object::keptAcrossLoads() const {
    const Object* root = this;
    while (root->parent_) root = root->parent_;
    // The answer follows the present root, so it can change when the object gets another parent.
    return root->keep_;
}

Component& Object::attach(std::unique_ptr<Component> c) {
    Component& ref = *c;
    ref.owner_ = this;
    components_.push_back(std::move(c));
    // Components of templates are neither registered nor woken; their copies are, once they are in
    // the scene.
    if (template_) return ref;
    if (destroyed_) {
        // Added to an object that is already going: it goes with it, without ever waking or starting
        // (the engine's lists must never hold a component the object's end frees).
        ref.destroyed_ = true;
        ref.life_->alive = false;
        return ref;
    }
    engine_->registerComponent(ref);
    // On an inactive object the component stays registered and asleep until activate wakes it.
    if (activeInHierarchy_) {
        ref.awoken_ = true;
        ref.awake();
        // Checked again, since awake may have disabled or destroyed the component or deactivated
        // its object.
        if (ref.enabled_ && !ref.enabledState_ && activeInHierarchy_ && !ref.destroyed_) {
            ref.enabledState_ = true;
            ref.onEnable();
        }
    }
    return ref;
}

// ---- Component

Transform& Component::transform() const { return owner_->transform(); }

void Component::fixedUpdate() { noFixedUpdate_ = true; }
void Component::update() { noUpdate_ = true; }
void Component::lateUpdate() { noLateUpdate_ = true; }

bool Component::isActiveAndEnabled() const {
    return owner_ && enabled_ && !destroyed_ && owner_->activeInHierarchy();
}

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (enabled && owner_) ++owner_->engine().startables_;  // it may start now
    if (!owner_ || owner_->isTemplate() || destroyed_ || !owner_->activeInHierarchy()) return;
    if (enabled && !enabledState_) {
        enabledState_ = true;
        onEnable();
    } else if (!enabled && enabledState_) {
        enabledState_ = false;
        onDisable();
    }
}

RoutineId Component::startRoutine(Routine routine) {
    // The component's own enabled flag is not asked: a disabled component on an active object may
    // start routines. A refused start returns 0.
    if (!owner_ || destroyed_ || !owner_->activeInHierarchy()) {
        logWarning(str("a routine cannot start on the inactive object \"", owner_ ? owner_->name() : "?", "\""));
        return 0;
    }
    return owner_->engine().scheduler().start(this, std::move(routine));
}

void Component::stopRoutine(RoutineId id) {
    if (owner_) owner_->engine().scheduler().stop(id);
}

void Component::stopAllRoutines() {
    if (owner_) owner_->engine().scheduler().stopAll(this);
}

bool Component::isRoutineRunning(RoutineId id) const {
    // A component that is not attached yet has no engine to ask, so the answer is false.
    return owner_ && owner_->engine().scheduler().running(id);
}

}  // namespace wb
