#pragma once
// Routines: C++20 coroutines that run across frames, owned by the component that started them.
//
//   wb::Routine Ball::popLater() {
//       co_await wb::seconds(0.2f);        // resumes on the first frame at least 0.2 s of game time later
//       co_await wb::nextFrame();          // resumes on the next frame, after Update
//       co_await wb::nextFixedStep();      // resumes after the next physics step
//       co_await wb::endOfFrame();         // resumes at the end of this frame (after drawing)
//       co_await wb::until([&] { return ready; });  // tested once per frame from the next frame on
//       co_await otherRoutine();           // runs another routine to its end, then goes on
//   }
//   startRoutine(popLater());
//
// A routine stops when its component is destroyed or its object is deactivated, or by stopRoutine /
// stopAllRoutines; a disabled component keeps its routines. Stopping destroys the coroutine frame (and the
// locals in it) at a safe point; a stopped routine never resumes.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

#include "engine/assert.h"

namespace wb {

class Component;
class Scheduler;

using RoutineId = uint64_t;

enum class WaitKind : uint8_t { none, frame, seconds, fixedStep, endOfFrame, condition };

namespace detail {
// The shared state of one running chain of routines (a root and the routines it awaits).
struct RoutineState {
    RoutineId id = 0;
    Scheduler* scheduler = nullptr;
    Component* owner = nullptr;
    std::coroutine_handle<> root;
    std::coroutine_handle<> leaf;  // the innermost routine, the one to resume
    WaitKind wait = WaitKind::none;
    double wakeTime = 0.0;
    std::function<bool()> condition;
    uint64_t suspendedAt = 0;  // the counter of the wait's pass when the routine suspended
    bool running = false;
    bool done = false;
    bool stopped = false;
};
void suspendOn(RoutineState& state, WaitKind kind, double seconds, std::function<bool()> condition);
}  // namespace detail

class [[nodiscard]] Routine {
public:
    struct promise_type {
        detail::RoutineState* state = nullptr;
        std::coroutine_handle<> parent;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto& p = h.promise();
                if (p.parent) {
                    p.state->leaf = p.parent;
                    return p.parent;
                }
                if (p.state) p.state->done = true;
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    // Awaiting a routine runs it at once, inside the awaiting one, until it ends.
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept {
            child.promise().state = parent.promise().state;
            child.promise().parent = parent;
            parent.promise().state->leaf = child;
            return child;
        }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() && noexcept { return Awaiter{handle_}; }

    Handle release() { return std::exchange(handle_, {}); }

private:
    explicit Routine(Handle h) : handle_(h) {}
    Handle handle_;
};

namespace detail {
struct WaitAwaiter {
    WaitKind kind;
    double seconds = 0.0;
    std::function<bool()> condition;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        WB_ASSERT(h.promise().state, "a routine awaited outside startRoutine");
        suspendOn(*h.promise().state, kind, seconds, std::move(condition));
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

// Resumes on the first frame on which at least `s` seconds of game time have passed (never the same frame).
inline detail::WaitAwaiter seconds(double s) { return {WaitKind::seconds, s, {}}; }
// Resumes on the next frame, after every Update.
inline detail::WaitAwaiter nextFrame() { return {WaitKind::frame, 0.0, {}}; }
// Resumes after the next physics step and its contact callbacks.
inline detail::WaitAwaiter nextFixedStep() { return {WaitKind::fixedStep, 0.0, {}}; }
// Resumes at the end of the current frame, after drawing (the next frame's end when already there).
inline detail::WaitAwaiter endOfFrame() { return {WaitKind::endOfFrame, 0.0, {}}; }
// Resumes on the first frame, from the next one on, on which `condition` returns true (tested after Update).
inline detail::WaitAwaiter until(std::function<bool()> condition) {
    return {WaitKind::condition, 0.0, std::move(condition)};
}

}  // namespace wb
