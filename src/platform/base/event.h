#pragma once
// Callbacks.
//
//   Event<Args...>    multicast; Subscribe returns a Subscription that unsubscribes when destroyed
//   Slot<Args...>     one callback; the last assignment wins
//
// Handlers may subscribe, unsubscribe or destroy the event's owner's other listeners while the
// event is being raised: a handler removed during Invoke is not called afterwards.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Tessary {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> unsubscribe) : unsubscribe_(std::move(unsubscribe)) {}
    Subscription(Subscription&& o) noexcept : unsubscribe_(std::exchange(o.unsubscribe_, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            Reset();
            unsubscribe_ = std::exchange(o.unsubscribe_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }

    void Reset() {
        if (unsubscribe_) std::exchange(unsubscribe_, nullptr)();
    }
    bool Active() const { return static_cast<bool>(unsubscribe_); }
    // Keeps the handler for the event's whole life.
    void Release() { unsubscribe_ = nullptr; }

private:
    std::function<void()> unsubscribe_;
};

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() : state_(std::make_shared<State>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    [[nodiscard]] Subscription Subscribe(Handler handler) {
        auto entry = std::make_shared<Entry>(Entry{std::move(handler), true});
        state_->entries.push_back(entry);
        std::weak_ptr<State> weakState = state_;
        std::weak_ptr<Entry> weakEntry = entry;
        return Subscription([weakState, weakEntry] {
            auto e = weakEntry.lock();
            if (e) e->alive = false;
            if (auto s = weakState.lock()) std::erase_if(s->entries, [&](auto& x) { return x == e; });
        });
    }
    // A handler that lives as long as the event.
    void AddListener(Handler handler) { Subscribe(std::move(handler)).Release(); }
    void RemoveAllListeners() {
        for (auto& e : state_->entries) e->alive = false;
        state_->entries.clear();
    }
    size_t ListenerCount() const { return state_->entries.size(); }

    void Invoke(Args... args) const {
        auto state = state_;  // the owner may go away inside a handler
        auto snapshot = state->entries;
        for (auto& e : snapshot)
            if (e->alive) e->handler(args...);
    }
    void operator()(Args... args) const { Invoke(args...); }

private:
    struct Entry {
        Handler handler;
        bool alive;
    };
    struct State {
        std::vector<std::shared_ptr<Entry>> entries;
    };
    std::shared_ptr<State> state_;
};

template <class... Args>
class Slot {
public:
    using Handler = std::function<void(Args...)>;

    Slot& operator=(Handler handler) {
        handler_ = std::move(handler);
        return *this;
    }
    explicit operator bool() const { return static_cast<bool>(handler_); }
    void Clear() { handler_ = nullptr; }
    // Calls the callback if one is set; the callback may reassign the slot while it runs.
    void Invoke(Args... args) {
        if (!handler_) return;
        Handler h = handler_;
        h(args...);
    }

private:
    Handler handler_;
};

}  // namespace Tessary
