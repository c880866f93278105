#pragma once
// The desktop's notification service through libnotify (the session D-Bus).
// Its D-Bus work runs on a GLib thread of its own, started at the first
// show(), so a slow or missing service never holds up the main loop. The
// body goes as plain text (escaped where the service reads markup), the
// action as a button where the service offers actions, and the service is
// asked to play no sound of its own: the app plays a notification's sound
// itself. Nothing touches D-Bus before the first show(). Main thread.

#include "platform/services/desktop_notifier.h"

#include <memory>

namespace kest {

class LibnotifyDesktopNotifier : public DesktopNotifier {
public:
    LibnotifyDesktopNotifier();
    ~LibnotifyDesktopNotifier() override;

    void show(const DesktopNotice& notice, Done done, Activated activated) override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace kest
