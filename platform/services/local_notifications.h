#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

namespace kest {

class AudioPlayer;
class DesktopNotifier;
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
// presenter (the window host shows them as a banner in the window) and to
// the app's receive handler.
//
// With a desktop notifier (window mode), a notification that fires while
// the app is in the background goes to the desktop instead of the
// presenter, with the app's name (Info "CFBundleDisplayName"), its body and
// its action, and its own sound, if it names one (a file of the resources'
// sounds folder; ".wav" when it names no type), plays on the app's audio
// player. When the desktop cannot show it, the presenter gets it after all.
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

    // The desktop's notification service (null: none, the presenter shows
    // everything) and what tells whether the app is in the background.
    void setDesktopNotifier(std::shared_ptr<DesktopNotifier> notifier, std::function<bool()> inBackground);
    // Called when the user picks the action of a notice on the desktop (set
    // by the window host, which brings the window back).
    void setActivationHandler(std::function<void()> handler) { activate_ = std::move(handler); }
    // The player of the last notification sound played (null before any).
    AudioPlayer* soundPlayer() const { return soundPlayer_.get(); }

private:
    struct Pending {
        LocalNotification notification;
        std::shared_ptr<Timer> timer;
    };
    void fire(const LocalNotification& n);
    void showOnDesktop(const LocalNotification& n);
    void playSound(const std::string& soundName);

    std::vector<std::shared_ptr<Pending>> pending_;
    std::vector<LocalNotification> delivered_;
    std::function<void(const LocalNotification&)> presenter_;
    std::function<void(const LocalNotification&)> receive_;
    std::shared_ptr<DesktopNotifier> desktop_;
    std::function<bool()> inBackground_;
    std::function<void()> activate_;
    std::shared_ptr<AudioPlayer> soundPlayer_;
};

}  // namespace kest
