// Local notifications while the app is in the background go to the desktop's
// notification service (a fake of it here) with their texts and their own
// sound; in the foreground, and where the desktop has no service, they show
// in the window. The real libnotify client without a session bus falls back
// to the window too.

#include "platform/services/libnotify_desktop_notifier.h"
#include "platform/services/local_notifications.h"

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/services/audio_player.h"
#include "tests/support/fake_desktop_notifier.h"
#include "tests/support/manual_main_loop.h"
#include "tests/support/no_dbus.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kest {
namespace desktop_notifications_test {

class DesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        center().cancelAll();
        center().clearDelivered();
        center().setPresenter([this](const LocalNotification& n) { banners.push_back(n.alertBody); });
        center().setDesktopNotifier(desktop, [this] { return inBackground; });
        center().setActivationHandler([this] { ++activations; });
        Log::setSink([this](std::string_view line) { log.emplace_back(line); });
    }
    void TearDown() override {
        Log::setSink({});
        center().cancelAll();
        center().clearDelivered();
        center().setPresenter(nullptr);
        center().setDesktopNotifier(nullptr, nullptr);
        center().setActivationHandler(nullptr);
    }
    static LocalNotifications& center() { return LocalNotifications::shared(); }
    static LocalNotification notice(std::string body, std::string sound = "") {
        LocalNotification n;
        n.alertBody = std::move(body);
        n.alertAction = "好的";
        n.soundName = std::move(sound);
        return n;
    }
    bool logged(std::string_view text) const {
        for (const std::string& line : log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    ManualMainLoop loop;
    std::shared_ptr<FakeDesktopNotifier> desktop = std::make_shared<FakeDesktopNotifier>();
    bool inBackground = false;
    std::vector<std::string> banners;
    std::vector<std::string> log;
    int activations = 0;
};

TEST_F(DesktopNotificationsTest, InTheBackgroundTheDesktopShowsEachNoticeOnceAndTheWindowNone) {
    inBackground = true;
    center().presentNow(notice("距离420米即将到达“人民广场”\n"));
    LocalNotification later = notice("末班车 22:30");
    later.fireDate = loop.clock().wallTime() + 1;
    center().schedule(later);
    loop.runPending();
    ASSERT_EQ(desktop->notices.size(), 1u);
    EXPECT_EQ(desktop->notices[0].appName, "Kest");
    EXPECT_EQ(desktop->notices[0].body, "距离420米即将到达“人民广场”\n");
    EXPECT_EQ(desktop->notices[0].action, "好的");
    loop.advance(1);
    ASSERT_EQ(desktop->notices.size(), 2u) << "a scheduled one too, when it fires";
    EXPECT_EQ(desktop->notices[1].body, "末班车 22:30");
    EXPECT_TRUE(banners.empty());
    EXPECT_EQ(center().delivered().size(), 2u);
    EXPECT_EQ(center().soundPlayer(), nullptr) << "silent notices play nothing";

    // Picking the action brings the app back, on the main loop.
    desktop->pickAction();
    EXPECT_EQ(activations, 0);
    loop.runPending();
    EXPECT_EQ(activations, 1);
}

TEST_F(DesktopNotificationsTest, InTheForegroundTheBannerShowsAndTheDesktopHearsNothing) {
    center().presentNow(notice("距离300米即将到达“徐家汇”\n"));
    loop.runPending();
    EXPECT_TRUE(desktop->notices.empty());
    EXPECT_EQ(banners, std::vector<std::string>{"距离300米即将到达“徐家汇”\n"});

    // Without a desktop notifier (headless, other tests) the banner shows
    // whatever the state.
    center().setDesktopNotifier(nullptr, nullptr);
    inBackground = true;
    center().presentNow(notice("second"));
    EXPECT_EQ(banners.size(), 2u);
    EXPECT_TRUE(desktop->notices.empty());
}

TEST_F(DesktopNotificationsTest, WithoutAServiceTheBannerShowsAfterAll) {
    inBackground = true;
    desktop->available = false;
    center().presentNow(notice("距离120米即将到达“静安寺”\n"));
    EXPECT_EQ(desktop->notices.size(), 1u);
    loop.runPending();
    EXPECT_EQ(banners, std::vector<std::string>{"距离120米即将到达“静安寺”\n"});
    EXPECT_EQ(center().delivered().size(), 1u);
    EXPECT_TRUE(logged("no notification service")) << "the log says why";
}

TEST_F(DesktopNotificationsTest, ANoticesOwnSoundPlaysOnTheAudioPlayerInTheBackground) {
    inBackground = true;
    center().presentNow(notice("闹钟", "山"));
    AudioPlayer* player = center().soundPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->isValid());
    EXPECT_TRUE(player->isPlaying());
    const double length = player->duration();
    EXPECT_GT(length, 0);
    EXPECT_EQ(desktop->notices.size(), 1u);

    // A second sound replaces the first; a named type is kept; an unknown
    // sound plays nothing and says so, and the notice still goes out.
    center().presentNow(notice("闹钟", "未来.wav"));
    ASSERT_NE(center().soundPlayer(), nullptr);
    EXPECT_TRUE(center().soundPlayer()->isPlaying());
    EXPECT_NE(center().soundPlayer()->duration(), length);
    center().presentNow(notice("闹钟", "no-such-sound"));
    EXPECT_EQ(center().soundPlayer(), nullptr);
    EXPECT_TRUE(logged("no-such-sound"));
    EXPECT_EQ(desktop->notices.size(), 3u);

    // In the foreground the banner shows and no sound plays.
    inBackground = false;
    center().presentNow(notice("前台", "山"));
    EXPECT_EQ(center().soundPlayer(), nullptr);
}

TEST_F(DesktopNotificationsTest, TheRealClientWithoutASessionBusFallsBackToTheBanner) {
    NoDBus none("DBUS_SESSION_BUS_ADDRESS");

    center().setDesktopNotifier(std::make_shared<LibnotifyDesktopNotifier>(), [] { return true; });
    center().presentNow(notice("距离80米即将到达“龙阳路”\n"));
    EXPECT_TRUE(waitUntil([this] { return !banners.empty(); }));
    center().setDesktopNotifier(nullptr, nullptr);  // joins the client's thread
    loop.runPending();
    EXPECT_EQ(banners, std::vector<std::string>{"距离80米即将到达“龙阳路”\n"});
    EXPECT_TRUE(logged("shown in the window instead"));
}

}  // namespace desktop_notifications_test
}  // namespace kest
