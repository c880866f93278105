/*
 * Keeps a mutex-guarded list of shared Observer records and delivers each post by taking a
 * snapshot of the matching ones under the lock, then calling their blocks with the lock released.
 * Removal erases the record and clears its alive flag, so a snapshot already taken by another
 * delivery skips it. Tokens come from a counter starting at 1. ScopedObserver pairs a center with
 * a token, and its destructor or reset() unregisters it.
 */
#include "platform/foundation/notification_center.h"

#include <algorithm>
#include <atomic>

namespace kest {

// One registration, shared by the list and by any delivery snapshot. alive is atomic because
// removeObserver clears it under the mutex while a delivering thread reads it without the lock.
struct NotificationCenter::Observer {
    ObserverToken token;
    std::string name;
    const void* sender;  // nullptr: any sender
    Block block;
    std::atomic<bool> alive{true};
};

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: objects unregistering at process exit find it alive.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

ObserverToken NotificationCenter::addObserver(std::string name, Block block) {
    return addObserver(std::move(name), nullptr, std::move(block));
}

ObserverToken NotificationCenter::addObserver(std::string name, const void* sender, Block block) {
    auto observer = std::make_shared<Observer>();
    observer->name = std::move(name);
    observer->sender = sender;
    observer->block = std::move(block);
    std::lock_guard lock(mutex_);
    // Assigned under the lock so that concurrent adds get distinct, increasing tokens. The counter
    // starts at 1, which leaves 0 free as the empty value ScopedObserver uses.
    observer->token = nextToken_++;
    observers_.push_back(observer);
    return observer->token;
}

void NotificationCenter::removeObserver(ObserverToken token) {
    // Declared outside the locked scope so that, when this is the last reference, the record and
    // whatever its block captures are destroyed after the mutex is released. A destructor that
    // calls back into the center then cannot block on the mutex.
    std::shared_ptr<Observer> removed;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(observers_.begin(), observers_.end(),
                               [token](const auto& observer) { return observer->token == token; });
        // An unknown token, or one already removed, is ignored.
        if (it == observers_.end()) return;
        removed = *it;
        removed->alive = false;
        observers_.erase(it);
    }
}

void NotificationCenter::post(std::string name, Value object, Value userInfo) {
    postFrom(nullptr, std::move(name), std::move(object), std::move(userInfo));
}

void NotificationCenter::postFrom(const void* sender, std::string name, Value object, Value userInfo) {
    const Notification notification{std::move(name), std::move(object), std::move(userInfo), sender};
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& observer : observers_) {
            if (observer->name != notification.name) continue;
            // An observer bound to a sender matches only that sender. post() passes nullptr, so it
            // reaches only observers registered without a sender.
            if (observer->sender && observer->sender != sender) continue;
            targets.push_back(observer);
        }
    }
    // Blocks run without the lock, so they may add, remove or post. The alive check skips an
    // observer removed after the snapshot was taken.
    for (const auto& observer : targets) {
        if (observer->alive && observer->block) observer->block(notification);
    }
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(observers_.begin(), observers_.end(),
                                                  [&](const auto& observer) { return observer->name == name; }));
}

ScopedObserver::ScopedObserver(ScopedObserver&& other) noexcept : center_(other.center_), token_(other.token_) {
    other.center_ = nullptr;
    // Zeroing the source stops its destructor from removing the registration that this object now
    // owns.
    other.token_ = 0;
}

ScopedObserver& ScopedObserver::operator=(ScopedObserver&& other) noexcept {
    if (this != &other) {
        // The registration held so far is dropped before taking over the other's.
        reset();
        center_ = other.center_;
        token_ = other.token_;
        other.center_ = nullptr;
        other.token_ = 0;
    }
    return *this;
}

void ScopedObserver::reset() {
    // A default-constructed or moved-from object has no center and token 0, so nothing is removed.
    if (center_ && token_) center_->removeObserver(token_);
    center_ = nullptr;
    token_ = 0;
}

}  // namespace kest
