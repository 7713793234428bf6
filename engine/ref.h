#pragma once
// Ref<T>: a weak handle to an object or a component. It turns empty the moment its target is destroyed,
// so code that keeps a reference across frames asks `if (ref)` instead of holding a dangling pointer.
#include <cstddef>
#include <memory>
#include <type_traits>

#include "engine/assert.h"

namespace wb {

namespace detail {
// Shared between a target and its handles; `alive` is cleared when the target is destroyed.
struct Life {
    bool alive = true;
};
}  // namespace detail

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : target_(target), life_(target ? target->lifeline() : nullptr) {}
    Ref(T& target) : Ref(&target) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : target_(other.get()), life_(other.get() ? other.get()->lifeline() : nullptr) {}

    // The target, or nullptr once it is destroyed.
    T* get() const { return life_ && life_->alive ? target_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const {
        T* t = get();
        WB_ASSERT(t, "use of an empty Ref");
        return t;
    }
    T& operator*() const { return *operator->(); }
    void reset() {
        target_ = nullptr;
        life_.reset();
    }

    // Two handles are equal when they lead to the same live target (two empty handles are equal).
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

private:
    T* target_ = nullptr;
    std::shared_ptr<detail::Life> life_;
};

}  // namespace wb
