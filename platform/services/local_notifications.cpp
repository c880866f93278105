#include "platform/services/local_notifications.h"

#include <algorithm>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"

namespace kest {

LocalNotifications& LocalNotifications::shared() {
    static auto* center = new LocalNotifications;
    return *center;
}

void LocalNotifications::schedule(const LocalNotification& n) {
    auto clock = RunLoop::main().clock();
    double delay = std::max(0.0, n.fireDate - clock->wallTime());
    auto pending = std::make_shared<Pending>();
    pending->notification = n;
    std::weak_ptr<Pending> weak = pending;
    pending->timer = RunLoop::main().addTimer(delay, false, [this, weak](Timer&) {
        auto p = weak.lock();
        if (!p) return;
        pending_.erase(std::remove(pending_.begin(), pending_.end(), p), pending_.end());
        fire(p->notification);
    });
    pending_.push_back(pending);
}

void LocalNotifications::presentNow(const LocalNotification& n) { fire(n); }

void LocalNotifications::cancelAll() {
    for (auto& p : pending_) p->timer->invalidate();
    pending_.clear();
}

std::vector<LocalNotification> LocalNotifications::scheduled() const {
    std::vector<LocalNotification> out;
    for (auto& p : pending_) out.push_back(p->notification);
    return out;
}

void LocalNotifications::fire(const LocalNotification& n) {
    delivered_.push_back(n);
    Log::info("local notification: %s", n.alertBody.c_str());
    if (presenter_) presenter_(n);
    if (receive_) receive_(n);
}

}  // namespace kest
