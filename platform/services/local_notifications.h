#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

namespace kest {

class Timer;

// A notice scheduled by the app for a later time (or for now).
struct LocalNotification {
    double fireDate = 0;  // wall time, seconds since 1970 (the run loop clock's wallTime)
    std::string alertBody;
    std::string alertAction;
    std::string soundName;
    int badgeNumber = 0;
    Value userInfo;
};

// Keeps the local notifications of the app: scheduled ones fire at their date
// on the main run loop's clock; fired ones are recorded and handed to the
// presenter (the window host shows them) and to the app's receive handler.
// Main thread only.
class LocalNotifications {
public:
    static LocalNotifications& shared();

    void schedule(const LocalNotification& n);
    void presentNow(const LocalNotification& n);
    void cancelAll();
    std::vector<LocalNotification> scheduled() const;
    // Every notification fired so far, in order.
    const std::vector<LocalNotification>& delivered() const { return delivered_; }
    void clearDelivered() { delivered_.clear(); }

    // Shows a fired notification (set by the window host).
    void setPresenter(std::function<void(const LocalNotification&)> presenter) { presenter_ = std::move(presenter); }
    // The app's did-receive-local-notification handler.
    void setReceiveHandler(std::function<void(const LocalNotification&)> handler) { receive_ = std::move(handler); }

private:
    struct Pending {
        LocalNotification notification;
        std::shared_ptr<Timer> timer;
    };
    void fire(const LocalNotification& n);

    std::vector<std::shared_ptr<Pending>> pending_;
    std::vector<LocalNotification> delivered_;
    std::function<void(const LocalNotification&)> presenter_;
    std::function<void(const LocalNotification&)> receive_;
};

}  // namespace kest
