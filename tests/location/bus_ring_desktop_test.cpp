// The arrival alarm with the desktop's notification service (a fake of it):
// in the background a firing alarm reaches the desktop once, silent, with the
// alarm's texts; in the foreground it rings in the window as before; where
// the desktop has no service, its notice shows in the window.

#include "tests/location/alarm_fixture.h"

#include "platform/services/local_notifications.h"
#include "platform/ui/alert_view.h"
#include "tests/support/fake_desktop_notifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kest::testing {
namespace bus_ring_desktop_test {

class DesktopAlarmTest : public AlarmTest {
protected:
    void SetUp() override {
        AlarmTest::SetUp();
        LocalNotifications::shared().setDesktopNotifier(
            desktop, [] { return Application::shared().state() == ApplicationState::Background; });
        LocalNotifications::shared().setPresenter(
            [this](const LocalNotification& n) { banners.push_back(n.alertBody); });
    }
    void TearDown() override {
        LocalNotifications::shared().setDesktopNotifier(nullptr, nullptr);
        LocalNotifications::shared().setPresenter(nullptr);
        AlarmTest::TearDown();
    }
    std::size_t ringAlerts() const {
        std::size_t n = 0;
        for (const auto& a : AlertView::visibleAlerts()) n += a->tag() == BusRingViewController::kRingAlertTag;
        return n;
    }
    // Launches, arms an alarm 500 m round the first station and puts the user
    // `metres` from it once the app is where `background` says.
    void armAndApproach(bool background, int metres) {
        launchCity();
        store(alarmAt(0, 500, 4));  // a ring type with a sound: the background notice stays silent all the same
        monitor->refreshBusRingList();
        if (background) Application::shared().enterBackground();
        locate(pointAt(0, metres));
        advance(15);
        advance(30);  // later ticks: the alarm is off by then
    }

    std::shared_ptr<FakeDesktopNotifier> desktop = std::make_shared<FakeDesktopNotifier>();
    std::vector<std::string> banners;
};

TEST_F(DesktopAlarmTest, InTheBackgroundTheDesktopGetsTheAlarmOnceAndSilent) {
    armAndApproach(true, 420);
    ASSERT_EQ(desktop->notices.size(), 1u);
    EXPECT_EQ(desktop->notices[0].appName, "Kest");
    EXPECT_EQ(desktop->notices[0].body, "距离420米即将到达“" + stations[0].first + "”\n");
    EXPECT_EQ(desktop->notices[0].action, "好的");
    EXPECT_TRUE(banners.empty());
    EXPECT_EQ(ringAlerts(), 0u);
    EXPECT_EQ(LocalNotifications::shared().soundPlayer(), nullptr);
    EXPECT_EQ(monitor->audioPlayer(), nullptr);
    EXPECT_EQ(storedNames(), std::vector<std::string>{stations[0].first + "-"});
    Application::shared().enterForeground();
    loop.runPending();
    EXPECT_EQ(desktop->notices.size(), 1u);
}

TEST_F(DesktopAlarmTest, InTheForegroundTheAlarmRingsInTheWindowOnly) {
    armAndApproach(false, 420);
    EXPECT_TRUE(desktop->notices.empty());
    EXPECT_TRUE(banners.empty());
    EXPECT_EQ(ringAlerts(), 1u);
    ASSERT_NE(monitor->audioPlayer(), nullptr);
    run("expect-text 距离420米即将到达");
}

TEST_F(DesktopAlarmTest, WithoutAServiceTheNoticeShowsInTheWindow) {
    desktop->available = false;
    armAndApproach(true, 300);
    EXPECT_EQ(desktop->notices.size(), 1u);
    EXPECT_EQ(banners, std::vector<std::string>{"距离300米即将到达“" + stations[0].first + "”\n"});
    Application::shared().enterForeground();
    loop.runPending();
}

}  // namespace bus_ring_desktop_test
}  // namespace kest::testing
