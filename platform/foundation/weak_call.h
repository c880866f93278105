#pragma once
// Callbacks that may outlive their owner.
//
// The rule every callback follows when it is handed to something that may
// keep it past the current call (a session check waiting behind the login
// screen or the session-expired alert, an alert or sheet, a timer or
// afterDelay, MainQueue::async, an asynchronous HTTP request, a worker
// posting back to the main queue, a listener of the shared map or of a
// control the owner does not own):
//
//   - It never captures a raw `this` or `[&]`. It holds a weak reference to
//     its owner and does nothing once the owner is gone (weakly() below, or
//     a std::weak_ptr from weak_from_this()), or the owner cancels it when
//     it goes (a ScopedObserver, a LifetimeAnchor, a screen's takeOver of a
//     shared control, which is given back when the screen disappears).
//   - What the person asked for is not lost with the frame that asked: a
//     callback run after a later login does the action again through its
//     weak reference (online/session_check.h).
//   - Only callbacks that have run when the call returns (synchronous
//     requests, comparators, visitors) may capture by reference.
//
// Which thread a weak callback runs on is the caller's business: lock() only
// keeps the owner alive while the callback runs.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace kest {

// A callable that calls `fn` on `self` while `self` lives and does nothing
// after. `self` derives from std::enable_shared_from_this (of itself or of a
// base such as ViewController). `fn` is a member function of T, or a
// callable taking T& first; the other arguments are passed on.
template <class T, class Fn>
auto weakly(T* self, Fn fn) {
    auto weak = self->weak_from_this();
    return [weak = std::move(weak), fn = std::move(fn)](auto&&... args) {
        auto strong = weak.lock();
        if (!strong) return;
        T* object = static_cast<T*>(strong.get());
        if constexpr (std::is_member_pointer_v<Fn>)
            std::invoke(fn, object, std::forward<decltype(args)>(args)...);
        else
            std::invoke(fn, *object, std::forward<decltype(args)>(args)...);
    };
}

// Marks the lifetime of an object that is not held by a shared_ptr (a
// delegate, a service part). Whoever keeps a pointer to the object for a
// later call also keeps watch() and calls only while it has not expired.
// For calls on the thread that destroys the object (the main thread for
// screens and delegates). A copy gets an anchor of its own.
class LifetimeAnchor {
public:
    LifetimeAnchor() : token_(std::make_shared<char>()) {}
    LifetimeAnchor(const LifetimeAnchor&) : LifetimeAnchor() {}
    LifetimeAnchor& operator=(const LifetimeAnchor&) { return *this; }

    std::weak_ptr<const void> watch() const { return token_; }

private:
    std::shared_ptr<char> token_;
};

}  // namespace kest
