#pragma once
// componentCast<T>(c): dynamic_cast<T*>(c) for components, remembered per concrete class.
//
// Lookups by type (getComponent, findObjectsOfType, ...) cast every component they pass; a failed
// dynamic_cast walks the class hierarchy and compares type names, which made it the largest single cost
// of the game's busiest frames. The answer only depends on the component's concrete class: the first cast
// of each concrete class to T asks the runtime, and later casts reuse its answer (the offset from the
// Component base to the T part, or "not a T") from a small per-thread table.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace wb {

class Component;

namespace detail {

struct CastEntry {
    const std::type_info* type = nullptr;
    std::ptrdiff_t offset = 0;
    bool isT = false;
};

// Open addressing over the type_info addresses; a full neighbourhood falls back to the runtime.
inline constexpr std::size_t kCastSlots = 64;
inline constexpr std::size_t kCastProbes = 8;

inline std::size_t castSlot(const std::type_info* type) {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(type) >> 4) * 0x9E3779B97F4A7C15ull >>
                                    58);
}

}  // namespace detail

template <class T, class C>
T* componentCast(C* c) {
    static_assert(std::is_base_of_v<Component, std::remove_cv_t<C>>, "componentCast takes a component");
    using Wanted = std::remove_cv_t<T>;
    if constexpr (std::is_base_of_v<Wanted, std::remove_cv_t<C>>) {
        return c;  // an upcast needs no lookup
    } else {
        if (!c) return nullptr;
        thread_local detail::CastEntry table[detail::kCastSlots];
        const std::type_info* type = &typeid(*c);
        const std::size_t home = detail::castSlot(type);
        for (std::size_t i = 0; i < detail::kCastProbes; ++i) {
            detail::CastEntry& e = table[(home + i) % detail::kCastSlots];
            if (e.type == type) {
                if (!e.isT) return nullptr;
                auto* bytes = reinterpret_cast<std::conditional_t<std::is_const_v<C>, const char*, char*>>(c);
                return reinterpret_cast<T*>(bytes + e.offset);
            }
            if (!e.type) {
                T* t = dynamic_cast<T*>(c);
                e.type = type;
                e.isT = t != nullptr;
                if (t) e.offset = reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(c);
                return t;
            }
        }
        return dynamic_cast<T*>(c);
    }
}

}  // namespace wb
