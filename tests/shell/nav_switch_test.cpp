// The home bar's online/offline switch: the busy overlay while a database
// loads, the success notices, a second tap ignored while a switch runs, and
// the busy overlay always hidden at the end.

#include "tests/support/center_nav_fixture.h"
#include "tests/support/wait_until.h"

#include "platform/foundation/run_loop.h"
#include "platform/ui/progress_hud.h"

namespace kest::testing {
namespace {

// The switch's progress lives in a static flag on CustomNavigationController, so these helpers
// poll it rather than any one controller.
class NavSwitchTest : public HomeTest {
protected:
    // Serves the main loop until the switch's background thread is done,
    // then lets the overlays' fades (0.3 s) end.
    void finishSwitch() {
        // Polls until the background switch clears the flag, then runs what it queued on the main
        // loop and advances 0.5 s, past the overlays' 0.3 s fades.
        ASSERT_TRUE(waitUntil([] { return !CustomNavigationController::isSwitching(); }));
        loop.runPending();
        advance(0.5);
    }
    void tapSwitch() {
        window().layoutTree();
        // Taps the button's centre in window coordinates, the way a user does, instead of calling
        // the controller directly.
        const View* b = nav->onOffLineButton().get();
        window().tap(b->convertRectTo(b->bounds(), nullptr).center());
    }
    // The detail text of the notice overlay, where the success texts appear.
    std::string tipText() const { return app->tipHUD()->detailsLabelText(); }
};

TEST_F(NavSwitchTest, OnlineToOfflineLoadsTheDatabaseBehindTheBusyOverlay) {
    launchHome(true, true);
    ASSERT_FALSE(app->localDB());
    ASSERT_FALSE(nav->onOffLineButton()->isSelected());
    auto before = GlobalData::current();

    tapSwitch();
    // The flag is set synchronously by the tap, and the busy overlay appears at once with its
    // loading text.
    EXPECT_TRUE(CustomNavigationController::isSwitching());
    EXPECT_TRUE(app->hud()->isShowing());
    EXPECT_EQ(app->hud()->detailsLabelText(), "正在加载数据库...");
    Animation::finishAll();  // the overlay's fade-in, without running the loop
    keepShot("home_switch_busy_overlay");
    // A second request while the first runs is ignored.
    nav->willChangeOnOffLine();
    finishSwitch();

    EXPECT_TRUE(app->localDB());
    // A loaded database changes the global data object, so the old pointer no longer matches.
    EXPECT_NE(GlobalData::current(), before) << "the network was loaded";
    EXPECT_TRUE(nav->onOffLineButton()->isSelected());
    EXPECT_FALSE(app->hud()->isShowing());
    EXPECT_TRUE(app->tipHUD()->isShowing());
    EXPECT_EQ(tipText(), "成功切换到离线模式");
    EXPECT_FALSE(Registry::isOnLine());
    EXPECT_FALSE(lastAlert());
    // After the 0.5 s in finishSwitch, 1.4 s more makes 1.9 s, under the notice's 2 s; 0.6 s more
    // passes it and its fade.
    advance(1.4);
    EXPECT_TRUE(app->tipHUD()->isShowing()) << "the notice stays 2 s";
    advance(0.6);
    EXPECT_FALSE(app->tipHUD()->isShowing());
}

TEST_F(NavSwitchTest, OfflineToOnlineShowsNoBusyOverlayAndIgnoresASecondTap) {
    launchHome(true, false);
    ASSERT_TRUE(app->localDB());
    ASSERT_TRUE(nav->onOffLineButton()->isSelected());

    tapSwitch();
    // Going online needs no database load, so no busy overlay appears.
    EXPECT_FALSE(app->hud()->isShowing());
    tapSwitch();  // while the first switch runs: ignored
    finishSwitch();

    EXPECT_FALSE(app->localDB());
    EXPECT_FALSE(nav->onOffLineButton()->isSelected());
    EXPECT_EQ(tipText(), "成功切换到在线模式");
    EXPECT_TRUE(Registry::isOnLine());
    EXPECT_FALSE(app->hud()->isShowing());
}

TEST_F(NavSwitchTest, OfflineWithoutDatabaseFallsBackOnlineWithTheAlertOnly) {
    launchHome(false, true);
    ASSERT_FALSE(app->localDB());
    tapSwitch();
    EXPECT_TRUE(app->hud()->isShowing());
    finishSwitch();

    // The switch falls back to online when no database is found, hides the busy overlay and offers
    // a download through the alert instead of a notice.
    EXPECT_FALSE(app->hud()->isShowing()) << "the busy overlay is hidden";
    EXPECT_FALSE(app->localDB());
    EXPECT_FALSE(nav->onOffLineButton()->isSelected()) << "the switch keeps its online look";
    EXPECT_TRUE(Registry::isOnLine());
    EXPECT_FALSE(app->tipHUD()->isShowing()) << "no success notice";
    auto alert = lastAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), 10000);
    EXPECT_EQ(alert->message(), "切换到离线模式查询需要数据库支持，是否下载演示市数据库？");
}

// With no current city nothing completes, yet the overlay hides and the flag clears; the mode
// asked for stays stored as offline.
TEST_F(NavSwitchTest, WithoutACityTheBusyOverlayIsStillHidden) {
    launchHome(false, true, false);
    ASSERT_FALSE(app->currentCity().has_value());
    ASSERT_FALSE(app->localDB());
    nav->willChangeOnOffLine();
    EXPECT_TRUE(app->hud()->isShowing());
    finishSwitch();

    EXPECT_FALSE(app->hud()->isShowing()) << "nothing completes, yet the overlay goes";
    EXPECT_FALSE(app->localDB());
    EXPECT_FALSE(Registry::isOnLine()) << "the mode asked for stays stored";
    EXPECT_FALSE(lastAlert());
    EXPECT_FALSE(CustomNavigationController::isSwitching());
    // The next tap is accepted again.
    nav->willChangeOnOffLine();
    EXPECT_TRUE(CustomNavigationController::isSwitching());
    finishSwitch();
    EXPECT_FALSE(app->hud()->isShowing());
}

TEST_F(NavSwitchTest, NoticeTextsOfTheStatusOperation) {
    launchHome(true, false);
    for (bool online : {true, false}) {
        nav->changeOnOffLineStatus(online);
        EXPECT_EQ(tipText(), online ? "成功切换到在线模式" : "成功切换到离线模式");
        EXPECT_TRUE(app->tipHUD()->isShowing());
        // At 1.9 s the notice still shows; at 2.4 s it has faded, for both texts alike.
        advance(1.9);
        EXPECT_TRUE(app->tipHUD()->isShowing());
        advance(0.5);
        EXPECT_FALSE(app->tipHUD()->isShowing());
    }
}

}  // namespace
}  // namespace kest::testing
