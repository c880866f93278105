#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

namespace kest {

struct Notification {
    std::string name;
    Value object;                  // optional payload (null when not given)
    Value userInfo;                // optional dictionary (null when not given)
    const void* sender = nullptr;  // set by postFrom()
};

// Identifies one registration; 0 is never a valid token.
using ObserverToken = std::uint64_t;

// Broadcasts named notifications to the observers registered for that name.
// Delivery is synchronous on the posting thread, in registration order.
// Observers may be added and removed from any thread, also during delivery: a
// removed observer is not called afterwards (even within the delivery in
// progress); one added during delivery gets the next post.
class NotificationCenter {
public:
    using Block = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();

    static NotificationCenter& defaultCenter();

    // Observes every notification with `name`.
    ObserverToken addObserver(std::string name, Block block);

    // Observes `name` only when posted with postFrom(sender, ...).
    ObserverToken addObserver(std::string name, const void* sender, Block block);

    void removeObserver(ObserverToken token);

    void post(std::string name, Value object = {}, Value userInfo = {});
    void postFrom(const void* sender, std::string name, Value object = {}, Value userInfo = {});

    // Number of registrations for `name` (for tests and diagnostics).
    std::size_t observerCount(const std::string& name) const;

private:
    struct Observer;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Observer>> observers_;
    ObserverToken nextToken_ = 1;
};

// Removes its registration when destroyed (owners keep one per observation).
class ScopedObserver {
public:
    ScopedObserver() = default;
    ScopedObserver(NotificationCenter& center, ObserverToken token) : center_(&center), token_(token) {}
    ~ScopedObserver() { reset(); }
    ScopedObserver(ScopedObserver&& other) noexcept;
    ScopedObserver& operator=(ScopedObserver&& other) noexcept;
    ScopedObserver(const ScopedObserver&) = delete;
    ScopedObserver& operator=(const ScopedObserver&) = delete;

    void reset();
    ObserverToken token() const { return token_; }

private:
    NotificationCenter* center_ = nullptr;
    ObserverToken token_ = 0;
};

}  // namespace kest
