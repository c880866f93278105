#pragma once
// Set-up shared by the home page and navigation bar tests: the application
// launched on a home with the demo city saved, the first-run tips already
// seen, and taps on views through the window.

#include "tests/support/app_fixture.h"

#include "platform/ui/headless_driver.h"
#include "query/center_view_controller.h"
#include "shell/custom_view_controller.h"

namespace kest::testing {

class HomeTest : public AppTest {
protected:
    // Launches with the demo city saved (its database installed or not, the
    // mode saved online or offline, or no city at all), then lets the
    // launch notices go away.
    void launchHome(bool installDatabase, bool savedOnline, bool saveCity = true) {
        Registry::markTipSeen(DefaultsKey::kIsHomePageTip);
        Registry::markTipSeen(DefaultsKey::kIsDownloadTip);
        if (installDatabase) installDemoCity();
        if (saveCity) saveDemoCity(savedOnline);
        launch();
        advance(3);
        nav = app->centerNavigationController();
        home = app->centerViewController();
        ASSERT_TRUE(nav);
        ASSERT_TRUE(home);
    }
    // The demo city, offline.
    void launchDemo() { launchHome(true, false); }

    // A touch down and up in the middle of the view, then what it queued.
    void tapView(const View* v) {
        window().layoutTree();
        window().tap(v->convertRectTo(v->bounds(), nullptr).center());
        loop.runPending();
    }

    // An empty screen titled `title` pushed over the home page, settled by
    // `driver`, which keeps its shots with this test's: a place to show a
    // shared view (the map) on.
    std::shared_ptr<CustomViewController> pushEmptyScreen(const std::string& title, HeadlessDriver& driver) {
        auto screen = std::make_shared<CustomViewController>();
        screen->setTitle(title);
        nav->pushViewController(screen, false);
        driver.setShotsDirectory(shotsDirectory());
        EXPECT_EQ(driver.run("wait 1"), HeadlessDriver::kOk);
        return screen;
    }

    std::shared_ptr<CustomNavigationController> nav;
    std::shared_ptr<CenterViewController> home;
};

}  // namespace kest::testing
