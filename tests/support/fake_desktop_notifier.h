#pragma once
// A desktop notification service for tests: it records each notice, takes
// it or refuses it (no service), and lets the test pick a notice's action.
//
//   auto desktop = std::make_shared<FakeDesktopNotifier>();
//   LocalNotifications::shared().setDesktopNotifier(desktop, [&] { return inBackground; });
//   ... fire a notification ...
//   EXPECT_EQ(desktop->notices.size(), 1u);
//   desktop->available = false;  // the next notice finds no service

#include "platform/services/desktop_notifier.h"

#include <string>
#include <vector>

namespace kest {

class FakeDesktopNotifier : public DesktopNotifier {
public:
    void show(const DesktopNotice& notice, Done done, Activated activated) override {
        notices.push_back(notice);
        if (!available) {
            done(false, "no notification service on the session bus");
            return;
        }
        lastActivated = std::move(activated);
        done(true, "");
    }
    // The user picks the action of the last notice taken.
    void pickAction() {
        if (lastActivated) lastActivated();
    }

    bool available = true;
    std::vector<DesktopNotice> notices;  // every notice handed over, taken or not
    Activated lastActivated;
};

}  // namespace kest
