/*
 * Fires local notifications from one-shot main-loop timers and records each one it fires. A fired
 * notification goes to the desktop notifier when the app reports being in the background,
 * otherwise to the presenter, and in both cases to the receive handler. Desktop delivery plays the
 * sound locally, and when the notifier reports the notice as not shown, it falls back to the
 * presenter on the main queue.
 */
#include "platform/services/local_notifications.h"

#include <algorithm>

#include "platform/foundation/info.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/services/audio_player.h"
#include "platform/services/desktop_notifier.h"

namespace kest {

LocalNotifications& LocalNotifications::shared() {
    static auto* center = new LocalNotifications;
    return *center;
}

void LocalNotifications::schedule(const LocalNotification& n) {
    auto clock = RunLoop::main().clock();
    // A past fire date clamps to 0, e.g. fireDate 100 at wallTime 130 gives delay 0, so the
    // notification fires on the next timer pass.
    double delay = std::max(0.0, n.fireDate - clock->wallTime());
    auto pending = std::make_shared<Pending>();
    pending->notification = n;
    // The timer holds only a weak pointer, so pending_ stays the owner; the entry leaves pending_
    // before fire() runs, and the lambda does nothing if the entry is gone.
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

void LocalNotifications::setDesktopNotifier(std::shared_ptr<DesktopNotifier> notifier,
                                            std::function<bool()> inBackground) {
    desktop_ = std::move(notifier);
    inBackground_ = std::move(inBackground);
}

void LocalNotifications::fire(const LocalNotification& n) {
    delivered_.push_back(n);
    Log::info("local notification: %s", n.alertBody.c_str());
    // The background check runs only when both a notifier and a predicate were set; without
    // either, the presenter gets the notification.
    if (desktop_ && inBackground_ && inBackground_())
        showOnDesktop(n);
    else if (presenter_)
        presenter_(n);
    if (receive_) receive_(n);
}

void LocalNotifications::showOnDesktop(const LocalNotification& n) {
    if (!n.soundName.empty()) playSound(n.soundName);
    DesktopNotice notice;
    notice.appName = Info::string("CFBundleDisplayName");
    if (notice.appName.empty()) notice.appName = "Kest";
    notice.body = n.alertBody;
    notice.action = n.alertAction;
    // Both answers come back to the main loop; the notice waits there for the
    // presenter when the desktop cannot show it, so nothing is lost.
    auto done = [this, n](bool shown, const std::string& reason) {
        if (shown) return;
        MainQueue::async([this, n, reason] {
            Log::error("desktop notification: %s; shown in the window instead", reason.c_str());
            if (presenter_) presenter_(n);
        });
    };
    auto activated = [this] {
        MainQueue::async([this] {
            if (activate_) activate_();
        });
    };
    // The local copy keeps the notifier alive for the whole call, even if desktop_ is replaced
    // meanwhile.
    const std::shared_ptr<DesktopNotifier> desktop = desktop_;
    desktop->show(notice, std::move(done), std::move(activated));
}

void LocalNotifications::playSound(const std::string& soundName) {
    std::string file = "sounds/" + soundName;
    // A name with no extension gets ".wav": "chime" plays sounds/chime.wav, while "chime.mp3"
    // stays as it is.
    if (std::filesystem::path(soundName).extension().empty()) file += ".wav";
    // The previous sound is stopped and its player dropped first, so only the latest
    // notification's sound plays.
    if (soundPlayer_) soundPlayer_->stop();
    soundPlayer_.reset();
    const std::optional<std::filesystem::path> path = Paths::resource(file);
    if (path) soundPlayer_ = std::make_shared<AudioPlayer>(*path);
    if (!soundPlayer_ || !soundPlayer_->play())
        Log::error("local notification: the sound %s cannot be played", soundName.c_str());
}

}  // namespace kest
