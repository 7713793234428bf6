#pragma once
// Objects of a scene: a name, a tag, a physics layer, an active flag, a place in a hierarchy, a transform and
// components. Objects are made and destroyed through the Engine (engine.h): createObject, instantiate, destroy.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/math.h"
#include "engine/ref.h"

namespace wb {

class Component;
class Engine;
class Object;

// Position, rotation (degrees, counter-clockwise) and scale, relative to the parent; the world values are
// derived through the parent chain. Changing a transform moves all of its children with it.
class Transform {
public:
    explicit Transform(Object& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    Vec2 localPosition() const { return localPosition_; }
    float localRotation() const { return localRotation_; }
    Vec2 localScale() const { return localScale_; }
    void setLocalPosition(Vec2 p);
    void setLocalRotation(float degrees);
    void setLocalScale(Vec2 s);

    // World values.
    Vec2 position() const { return localToWorld().apply({0.f, 0.f}); }
    float rotation() const;
    Vec2 lossyScale() const;  // the product of the scales up the chain (exact without rotated non-uniform parents)
    void setPosition(Vec2 world);
    void setRotation(float worldDegrees);
    void translate(Vec2 worldDelta) { setPosition(position() + worldDelta); }
    void rotate(float degrees) { setLocalRotation(localRotation_ + degrees); }

    const Affine& localToWorld() const;
    Affine worldToLocal() const { return localToWorld().inverse(); }
    Vec2 transformPoint(Vec2 local) const { return localToWorld().apply(local); }
    Vec2 inverseTransformPoint(Vec2 world) const { return worldToLocal().apply(world); }
    // A local direction turned into world space (rotation only, no scale), and back.
    Vec2 transformDirection(Vec2 local) const { return local.rotated(rotation()); }

    // Changes whenever this transform's world placement may have changed (its own or an ancestor's change).
    uint64_t version() const { return version_; }
    // Changes whenever its place within its parent may have changed: its own local values, its parent, or
    // the scale of a transform above it; not when an ancestor only moves or turns (a collider's shape in
    // its parent's space depends on nothing else, so a turning field of bubbles leaves it as it is).
    uint64_t localVersion() const { return localVersion_; }
    // Grows with every version change of any transform on this thread: equal readings mean that no
    // transform has changed in between (lets a system skip its scan of the transforms it follows).
    static uint64_t changeCount() { return changes_; }

    Object& object() const { return *owner_; }
    Transform* parent() const;

private:
    friend class Object;
    friend class Engine;
    void markDirty();
    void markRescaled();  // this transform and every one below it: their local versions change

    Object* owner_;
    Vec2 localPosition_{};
    float localRotation_ = 0.f;
    Vec2 localScale_{1.f, 1.f};
    mutable Affine world_{};
    mutable bool dirty_ = true;
    uint64_t version_ = 1;
    uint64_t localVersion_ = 1;
    static inline thread_local uint64_t changes_ = 0;
};

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object();

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag);
    bool compareTag(std::string_view tag) const { return tag_ == tag; }
    // Physics layer, 0 to 31.
    int layer() const { return layer_; }
    void setLayer(int layer);
    // Grows with every layer change of any object on this thread (lets a system skip its scan of layers).
    static uint64_t layerChangeCount() { return layerChanges_; }
    // Grows with every object or component destroyed on this thread (lets a system skip its scan for them).
    static uint64_t destroyCount() { return destroys_; }

    bool activeSelf() const { return activeSelf_; }
    // Active itself and every ancestor active (never for templates and destroyed objects).
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    Object* parent() const { return parent_; }
    const std::vector<Object*>& children() const { return children_; }
    // Makes this object a child of `parent` (nullptr: a root). With worldPositionStays the world placement
    // is kept, otherwise the local values are kept.
    void setParent(Object* parent, bool worldPositionStays = true);
    // Moves this object after its siblings: drawn above them and hit before them.
    void setAsLastSibling();
    // A direct child by name, or a path of names separated by '/'; skips destroyed children.
    Object* findChild(std::string_view path) const;
    bool isChildOf(const Object& ancestor) const;

    template <class T, class... Args>
    T& addComponent(Args&&... args);
    // The first component of type T (or derived from it), or nullptr.
    template <class T>
    T* getComponent() const;
    template <class T>
    std::vector<T*> getComponents() const;
    // The first T on this object or a descendant (depth first); inactive descendants only when asked.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    template <class T>
    T* getComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Destroyed objects are skipped by every lookup at once; their memory goes at the end of the frame.
    bool isDestroyed() const { return destroyed_; }
    bool isTemplate() const { return template_; }
    // Keeps this root object (and its children) when another scene loads.
    void dontDestroyOnLoad();
    bool keptAcrossLoads() const;

    // Creation order, unique for the engine's lifetime; lookups that return many objects use it.
    uint64_t serial() const { return serial_; }
    Engine& engine() const { return *engine_; }
    const std::shared_ptr<detail::Life>& lifeline() const { return life_; }

private:
    friend class Engine;
    friend class Transform;
    Object(Engine& engine, std::string name, uint64_t serial, bool isTemplate);
    Component& attach(std::unique_ptr<Component> c);

    Engine* engine_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    static inline thread_local uint64_t layerChanges_ = 0;
    static inline thread_local uint64_t destroys_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyed_ = false;
    bool template_ = false;
    bool keep_ = false;
    uint64_t serial_;
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    // The last getComponent hit and the type it was asked for: lookups mostly ask the same object for the
    // same type again (a bubble for its Ball), and a hit stays the first match until it is destroyed
    // (components only join at the end, and leave after being destroyed).
    mutable const void* lookupType_ = nullptr;
    mutable const Component* lookupHit_ = nullptr;
    mutable void* lookupAs_ = nullptr;  // the hit as the type asked for
    Transform transform_{*this};
    std::shared_ptr<detail::Life> life_ = std::make_shared<detail::Life>();
};

}  // namespace wb

#include "engine/component.h"
#include "engine/component_cast.h"

namespace wb {

template <class T, class... Args>
T& Object::addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "components derive from wb::Component");
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    if constexpr (std::is_copy_constructible_v<T>) {
        c->cloner_ = [](const Component& from) -> std::unique_ptr<Component> {
            return std::make_unique<T>(static_cast<const T&>(from));
        };
    }
    return static_cast<T&>(attach(std::move(c)));
}

template <class T>
T* Object::getComponent() const {
    static const char type = 0;  // one per type asked for
    if (lookupType_ == &type && !lookupHit_->destroyed_) return static_cast<T*>(lookupAs_);
    for (const auto& c : components_) {
        if (c->destroyed_) continue;
        if (auto* t = componentCast<T>(c.get())) {
            lookupType_ = &type;
            lookupHit_ = c.get();
            lookupAs_ = const_cast<std::remove_cv_t<T>*>(t);
            return t;
        }
    }
    return nullptr;
}

template <class T>
std::vector<T*> Object::getComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_) {
        if (c->destroyed_) continue;
        if (auto* t = componentCast<T>(c.get())) out.push_back(t);
    }
    return out;
}

template <class T>
T* Object::getComponentInChildren(bool includeInactive) const {
    if (destroyed_ || (!includeInactive && !activeInHierarchy_ && !template_)) return nullptr;
    if (T* t = getComponent<T>()) return t;
    for (Object* child : children_) {
        if (T* t = child->getComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <class T>
void Object::getComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (destroyed_ || (!includeInactive && !activeInHierarchy_ && !template_)) return;
    for (const auto& c : components_) {
        if (c->destroyed_) continue;
        if (auto* t = componentCast<T>(c.get())) out.push_back(t);
    }
    for (Object* child : children_) child->getComponentsInChildren<T>(out, includeInactive);
}

template <class T>
T* Object::getComponentInParent() const {
    for (const Object* o = this; o; o = o->parent_) {
        if (T* t = o->getComponent<T>()) return t;
    }
    return nullptr;
}

}  // namespace wb
