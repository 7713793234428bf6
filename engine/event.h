#pragma once
// Event<Args...>: a multicast event. Handlers are called in the order they were added; raising with no
// handler does nothing; a handler may add or remove handlers (itself included) while the event is raised:
// removed handlers are not called again, handlers added during a raise are called from the next raise on.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace wb {

class Subscription;

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Id = uint64_t;

    Event() : state_(std::make_shared<State>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    Id add(Handler handler) {
        Id id = ++state_->nextId;
        state_->entries.push_back({id, std::move(handler)});
        return id;
    }
    // Adds a handler that is removed when the returned subscription goes away.
    [[nodiscard]] Subscription subscribe(Handler handler);

    void remove(Id id) {
        for (auto& e : state_->entries) {
            if (e.id == id) {
                e.id = 0;
                e.handler = nullptr;
            }
        }
        state_->dirty = true;
        compact();
    }
    void clear() {
        for (auto& e : state_->entries) {
            e.id = 0;
            e.handler = nullptr;
        }
        state_->dirty = true;
        compact();
    }

    void raise(Args... args) {
        auto keep = state_;  // the event may be destroyed by a handler
        ++keep->raising;
        const std::size_t n = keep->entries.size();
        for (std::size_t i = 0; i < n && i < keep->entries.size(); ++i) {
            if (keep->entries[i].id == 0) continue;
            Handler h = keep->entries[i].handler;  // copy: the entry may be removed during the call
            h(args...);
        }
        --keep->raising;
        if (keep->raising == 0 && keep->dirty) {
            std::erase_if(keep->entries, [](const Entry& e) { return e.id == 0; });
            keep->dirty = false;
        }
    }

    std::size_t count() const {
        std::size_t c = 0;
        for (const auto& e : state_->entries) c += e.id != 0;
        return c;
    }

private:
    struct Entry {
        Id id;
        Handler handler;
    };
    struct State {
        std::vector<Entry> entries;
        Id nextId = 0;
        int raising = 0;
        bool dirty = false;
    };
    void compact() {
        if (state_->raising == 0 && state_->dirty) {
            std::erase_if(state_->entries, [](const Entry& e) { return e.id == 0; });
            state_->dirty = false;
        }
    }
    std::shared_ptr<State> state_;
    friend class Subscription;
};

// Removes its handler from its event when destroyed (or on reset()); safe if the event is gone first.
class Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&& o) noexcept : cancel_(std::move(o.cancel_)) { o.cancel_ = nullptr; }
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            reset();
            cancel_ = std::move(o.cancel_);
            o.cancel_ = nullptr;
        }
        return *this;
    }
    ~Subscription() { reset(); }
    void reset() {
        if (cancel_) cancel_();
        cancel_ = nullptr;
    }

private:
    template <class... A>
    friend class Event;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    std::function<void()> cancel_;
};

template <class... Args>
Subscription Event<Args...>::subscribe(Handler handler) {
    Id id = add(std::move(handler));
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
        if (auto s = weak.lock()) {
            for (auto& e : s->entries) {
                if (e.id == id) {
                    e.id = 0;
                    e.handler = nullptr;
                }
            }
            s->dirty = true;
            if (s->raising == 0) {
                std::erase_if(s->entries, [](const Entry& e) { return e.id == 0; });
                s->dirty = false;
            }
        }
    });
}

}  // namespace wb
