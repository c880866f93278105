/*
 * Checks that the shared LocalNotifications center fires scheduled notices in date order on the
 * ManualMainLoop clock and keeps the delivered ones, and that BackgroundTasks expires tasks after
 * kAllowedSeconds unless they are ended. The center is a process-wide singleton, so the fixture
 * clears its schedule and history before each test and removes its handlers afterward. Time moves
 * only when a test calls advance, so each firing point is set exactly by the seconds advanced.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/services/background_tasks.h"
#include "platform/services/local_notifications.h"
#include "tests/support/manual_main_loop.h"

namespace kest {
namespace {

class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocalNotifications::shared().cancelAll();
        LocalNotifications::shared().clearDelivered();
    }
    void TearDown() override {
        LocalNotifications::shared().cancelAll();
        LocalNotifications::shared().setPresenter(nullptr);
        LocalNotifications::shared().setReceiveHandler(nullptr);
    }
    ManualMainLoop loop_;
};

TEST_F(NotificationsTest, ScheduledNoticesFireAtTheirDateInOrder) {
    auto& center = LocalNotifications::shared();
    std::vector<std::string> shown, received;
    center.setPresenter([&](const LocalNotification& n) { shown.push_back(n.alertBody); });
    center.setReceiveHandler([&](const LocalNotification& n) { received.push_back(n.alertBody); });
    double wall = loop_.clock().wallTime();
    // In aggregate order the fire date comes first, the body second, the sound name fourth and the
    // user info last; late is scheduled first but fires second.
    LocalNotification late{wall + 20, "到站提醒：人民广场", "", "ring.wav", 1, Value{{"station", 7}}};
    LocalNotification early{wall + 5, "early", "", "", 0, Value()};
    center.schedule(late);
    center.schedule(early);
    EXPECT_EQ(center.scheduled().size(), 2u);
    // 4.9 s is just before early's date at wall + 5; 0.2 s more passes it, and 15 more reach 20.1
    // s, past late's date.
    loop_.advance(4.9);
    EXPECT_TRUE(shown.empty());
    loop_.advance(0.2);
    EXPECT_EQ(shown, std::vector<std::string>{"early"});
    loop_.advance(15);
    EXPECT_EQ(shown, (std::vector<std::string>{"early", "到站提醒：人民广场"}));
    EXPECT_EQ(received, shown);
    ASSERT_EQ(center.delivered().size(), 2u);
    EXPECT_EQ(center.delivered()[1].userInfo["station"], 7);
    EXPECT_EQ(center.delivered()[1].soundName, "ring.wav");
    EXPECT_TRUE(center.scheduled().empty());
}

TEST_F(NotificationsTest, CancelAllAndPastDates) {
    auto& center = LocalNotifications::shared();
    double wall = loop_.clock().wallTime();
    center.schedule({wall + 10, "cancelled", "", "", 0, Value()});
    center.cancelAll();
    // cancelAll dropped the wall + 10 notice, so only this one fires; its date is already past, so
    // even the zero advance delivers it.
    center.schedule({wall - 100, "past", "", "", 0, Value()});  // due at once
    loop_.advance(0);
    loop_.advance(30);
    ASSERT_EQ(center.delivered().size(), 1u);
    EXPECT_EQ(center.delivered()[0].alertBody, "past");
    // presentNow records the delivery at once, with no advance of the loop.
    center.presentNow({0, "now", "", "", 0, Value()});
    EXPECT_EQ(center.delivered().back().alertBody, "now");
}

TEST(BackgroundTasksTest, TasksExpireUnlessEnded) {
    ManualMainLoop loop;
    auto& tasks = BackgroundTasks::shared();
    int expired1 = 0, expired2 = 0;
    int t1 = tasks.begin([&] { ++expired1; });
    loop.advance(100);
    int t2 = tasks.begin([&] { ++expired2; });
    EXPECT_NE(t1, BackgroundTasks::kInvalid);
    EXPECT_NE(t1, t2);
    // The remaining time counts down from t1's begin, 100 s earlier, not from t2's.
    EXPECT_DOUBLE_EQ(tasks.backgroundTimeRemaining(), BackgroundTasks::kAllowedSeconds - 100);
    tasks.end(t2);
    tasks.end(t2);  // twice: harmless
    // This brings t1 exactly to kAllowedSeconds, so its expiry handler runs; t2 was ended and
    // never expires.
    loop.advance(BackgroundTasks::kAllowedSeconds - 100);
    EXPECT_EQ(expired1, 1);
    EXPECT_EQ(expired2, 0);
    EXPECT_FALSE(tasks.isActive(t1));
    EXPECT_EQ(tasks.activeCount(), 0u);
    loop.advance(1000);
    EXPECT_EQ(expired1, 1);
}

TEST(BackgroundTasksTest, AListGoneBeforeItsTasksExpireLeavesNoTimerBehind) {
    ManualMainLoop loop;
    int expired = 0;
    auto tasks = std::make_unique<BackgroundTasks>();
    tasks->begin([&] { ++expired; });
    tasks->begin([&] { ++expired; });
    // Each begin posts one expiry timer on the main run loop; destroying the list removes both.
    EXPECT_EQ(RunLoop::main().pendingCount(), 2u);
    tasks.reset();
    EXPECT_EQ(RunLoop::main().pendingCount(), 0u);
    loop.advance(BackgroundTasks::kAllowedSeconds + 1);
    EXPECT_EQ(expired, 0);
}

}  // namespace
}  // namespace kest
