#include <algorithm>
#include <limits>

#include "engine/engine.h"

namespace wb {

namespace detail {
void suspendOn(RoutineState& s, WaitKind kind, double seconds, std::function<bool()> condition) {
    Engine& e = s.scheduler->engine();
    s.wait = kind;
    s.condition = std::move(condition);
    // The current counter is kept so that resume can tell a wait begun in this pass from an older
    // one.
    s.suspendedAt = s.scheduler->passCounter(kind);
    s.wakeTime = kind == WaitKind::seconds ? e.time().time + seconds : 0.0;
}
}  // namespace detail

Scheduler::~Scheduler() {
    for (auto& s : routines_) {
        if (s->root) s->root.destroy();
    }
}

uint64_t Scheduler::passCounter(WaitKind kind) const {
    switch (kind) {
        case WaitKind::fixedStep: return engine_->time().fixedStepCount;
        case WaitKind::endOfFrame: return endPass_;
        // Waits on frames, seconds and conditions share the frame count.
        default: return engine_->time().frameCount;
    }
}

RoutineId Scheduler::start(Component* owner, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) return 0;
    if (owner) owner->startedRoutines_ = true;
    auto state = std::make_unique<detail::RoutineState>();
    detail::RoutineState& s = *state;
    s.id = ++nextId_;
    s.scheduler = this;
    s.owner = owner;
    s.root = h;
    s.leaf = h;
    h.promise().state = &s;
    // The list owns the state through a pointer, so s stays valid if the routine starts others and
    // the vector grows.
    routines_.push_back(std::move(state));
    runStep(s);
    return s.id;
}

void Scheduler::runStep(detail::RoutineState& s) {
    // The flag keeps resume from re-entering the routine and sweep from destroying it while it
    // executes. The old wait is cleared first because the body may record a new one before resume
    // returns.
    s.running = true;
    s.wait = WaitKind::none;
    s.condition = nullptr;
    s.leaf.resume();
    s.running = false;
}

void Scheduler::stop(RoutineId id) {
    for (auto& s : routines_) {
        if (s->id == id) s->stopped = true;
    }
}

void Scheduler::stopAll(const Component* owner) {
    if (owner && !owner->startedRoutines_) return;  // most components never start one
    for (auto& s : routines_) {
        if (s->owner == owner) s->stopped = true;
    }
}

bool Scheduler::running(RoutineId id) const {
    for (const auto& s : routines_) {
        if (s->id == id) return !s->done && !s->stopped;
    }
    return false;
}

std::size_t Scheduler::count() const {
    std::size_t n = 0;
    for (const auto& s : routines_) n += !s->done && !s->stopped;
    return n;
}

double Scheduler::nextWakeTime() const {
    // Infinity means that no live routine waits for a time.
    double next = std::numeric_limits<double>::infinity();
    for (const auto& s : routines_) {
        if (!s->done && !s->stopped && s->wait == WaitKind::seconds) next = std::min(next, s->wakeTime);
    }
    return next;
}

bool Scheduler::hasPollingWaits() const {
    for (const auto& s : routines_) {
        if (s->done || s->stopped) continue;
        if (s->wait == WaitKind::frame || s->wait == WaitKind::condition || s->wait == WaitKind::endOfFrame ||
            s->wait == WaitKind::fixedStep) {
            return true;
        }
    }
    return false;
}

void Scheduler::resume(WaitKind kind) {
    const Time& t = engine_->time();
    // Raised before it is read: a routine suspended at count 4 is due in pass 5, and one that
    // suspends again during that pass stores 5 and is held for the next.
    if (kind == WaitKind::endOfFrame) ++endPass_;
    const uint64_t counter = passCounter(kind);
    // Indexing with a fresh size check allows for routines being added to the list during the
    // loop.
    for (std::size_t i = 0; i < routines_.size(); ++i) {
        detail::RoutineState& s = *routines_[i];
        if (s.done || s.stopped || s.running) continue;
        if (s.owner && s.owner->isDestroyed()) {
            s.stopped = true;
            continue;
        }
        if (s.suspendedAt >= counter) continue;
        bool go = false;
        switch (kind) {
            case WaitKind::fixedStep: go = s.wait == WaitKind::fixedStep; break;
            case WaitKind::endOfFrame: go = s.wait == WaitKind::endOfFrame; break;
            default:
                if (s.wait == WaitKind::frame) {
                    go = true;
                } else if (s.wait == WaitKind::seconds) {
                    // The small tolerance absorbs rounding: at time 1.99999995 a wake time of 2.0
                    // is already due.
                    go = t.time + 1e-7 >= s.wakeTime;
                } else if (s.wait == WaitKind::condition) {
                    go = !s.condition || s.condition();
                }
                break;
        }
        // stopped is tested again because the condition just called may have stopped this routine.
        if (go && !s.stopped) runStep(*routines_[i]);
    }
}

void Scheduler::sweep() {
    std::erase_if(routines_, [](const std::unique_ptr<detail::RoutineState>& s) {
        if ((s->done || s->stopped) && !s->running) {
            s->root.destroy();
            return true;
        }
        return false;
    });
}

void Scheduler::shiftWakeTimes(double seconds) {
    for (auto& s : routines_) {
        if (s->wait == WaitKind::seconds) s->wakeTime += seconds;
    }
}

}  // namespace wb
