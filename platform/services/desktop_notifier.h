#pragma once
// The desktop's notification service, which shows the app's local
// notifications while its window is hidden or minimised (see
// LocalNotifications::setDesktopNotifier). The libnotify client is the real
// one (libnotify_desktop_notifier.h); tests use a fake.
//
// Contract: show() hands a notice to the service and must not block on it.
// It calls `done` exactly once: with true when the service took the notice,
// with false and a reason fit for the log when there is no service or it
// refused. `activated` is called when the user picks the notice's action,
// at most once. Both may be called on any thread; LocalNotifications carries
// them to the main loop. show() is called on the main thread.

#include <functional>
#include <string>

namespace kest {

struct DesktopNotice {
    std::string appName;  // the summary line: who speaks
    std::string body;     // the alert body, as plain text
    std::string action;   // the label of the notice's one action; "" for none
};

class DesktopNotifier {
public:
    using Done = std::function<void(bool shown, const std::string& reason)>;
    using Activated = std::function<void()>;

    virtual ~DesktopNotifier() = default;
    virtual void show(const DesktopNotice& notice, Done done, Activated activated) = 0;
};

}  // namespace kest
