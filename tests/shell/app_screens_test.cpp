// Screenshots of the launched app, kept as test artefacts: the demo city's
// home page offline, the city chooser over it, and the busy overlay while
// the home bar switches the query mode.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/ui/headless_driver.h"
#include "platform/ui/progress_hud.h"
#include "tests/support/app_fixture.h"

namespace kest::testing {
namespace {

class AppScreensTest : public AppTest {
protected:
    void launchOnDemoCity(bool online) {
        installDemoCity();
        saveDemoCity(online);
        Registry::markTipSeen(DefaultsKey::kIsHomePageTip);
        launch();
        advance(3);  // the notices and slides are over
    }
    // Distinct colours in a band of rows of the window drawn at 2x (a blank
    // screen or one of missing-glyph boxes has few).
    std::size_t coloursIn(int y0, int y1) {
        window().layoutTree();
        Renderer renderer(window().bounds().size, 2);
        renderer.render(window());
        std::set<unsigned> colours;
        for (int y = y0; y < y1 && y < renderer.pixelHeight(); ++y) {
            for (int x = 0; x < renderer.pixelWidth(); ++x) colours.insert(renderer.pixel(x, y));
        }
        return colours.size();
    }
    bool shows(const std::string& text) {
        window().layoutTree();
        return HeadlessDriver::findViewShowingText(window(), text) != nullptr;
    }
};

TEST_F(AppScreensTest, TheDemoCityHomePageOffline) {
    launchOnDemoCity(false);
    ASSERT_TRUE(app->localDB());
    EXPECT_TRUE(shows("演示市 ▾"));
    EXPECT_TRUE(app->centerNavigationController()->onOffLineButton()->isSelected());  // offline look
    EXPECT_TRUE(std::filesystem::exists(keepShot("app_home_demo_city_offline")));
    EXPECT_GT(coloursIn(0, 64 * 2), 20u);     // the bar: images and the city name
    EXPECT_GT(coloursIn(64 * 2, 1136), 10u);  // the tabs and the page
}

TEST_F(AppScreensTest, TheCityChooserOverTheHomePage) {
    launchOnDemoCity(false);
    app->presentViewType(kOverlayChangeCity, true, nullptr);
    advance(0.5);
    EXPECT_EQ(app->defaultViewController()->view()->frame().y(), 0);
    EXPECT_TRUE(shows(DemoCity::kName));  // the chooser lists the cities of the city list
    EXPECT_TRUE(std::filesystem::exists(keepShot("app_city_chooser")));
    EXPECT_GT(coloursIn(0, 1136), 20u);
}

TEST_F(AppScreensTest, TheBusyOverlayWhileTheHomeBarSwitchesOffline) {
    launchOnDemoCity(true);
    ASSERT_FALSE(app->localDB());
    // Shown at once, so that the screenshot catches it before the switch ends.
    Animation::setEnabled(false);
    app->centerNavigationController()->willChangeOnOffLine();
    loop.runPending();
    ASSERT_TRUE(app->hud()->isShowing());
    EXPECT_EQ(app->hud()->detailsLabelText(), "正在加载数据库...");
    EXPECT_TRUE(shows("正在加载数据库..."));
    EXPECT_TRUE(std::filesystem::exists(keepShot("app_busy_overlay_switch")));
    EXPECT_GT(coloursIn(400, 700), 10u);
    Animation::setEnabled(true);

    // The switch ends offline, with its notice, and the overlay goes.
    ASSERT_TRUE(waitUntil([] { return !CustomNavigationController::isSwitching(); }));
    advance(0.5);
    EXPECT_TRUE(app->localDB());
    EXPECT_FALSE(app->hud()->isShowing());
    EXPECT_EQ(app->tipHUD()->detailsLabelText(), "成功切换到离线模式");
    EXPECT_FALSE(Registry::isOnLine());
}

}  // namespace
}  // namespace kest::testing
