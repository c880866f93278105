#pragma once
// Shared set-up of the application-object tests: a temporary home, the main
// run loop on a manual clock, a fresh application with a new window, empty
// online configuration and analytics, no alerts left over, and helpers to
// launch the app, install the demo city and keep screenshots.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/global_data.h"
#include "geo/map_control.h"
#include "home/home_screens.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/analytics.h"
#include "platform/services/social_client.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/renderer.h"
#include "platform/ui/window.h"
#include "shell/app_delegate.h"
#include "shell/custom_navigation_controller.h"
#include "shell/custom_view_controller.h"
#include "shell/demo_city.h"
#include "shell/registry.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/manual_main_loop.h"
#include "tests/support/wait_until.h"

namespace kest::testing {

// 2024-01-01 10:00:00 in Beijing (02:00 UTC).
inline constexpr double kTenOClock = 1704074400.0;

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::shared().reset();
        Application::shared().setScreen(568, 2);
        Application::shared().setExternalOpener([this](const std::string& url) {
            externallyOpened.push_back(url);
            return true;
        });
        Analytics::reset();
        Files::writeAtomic(home.home() / "online_config.json", "{}");
        Analytics::setOnlineConfigFile(home.home() / "online_config.json");
        SocialClient::resetScripts();
        Animation::setEnabled(true);
        // An empty network, so that a load shows as a new snapshot.
        GlobalData::sharedInstance()->publish(std::make_shared<CityNetwork>());
        emptyNetwork = GlobalData::current();
        loop.clock().setWallTime(kTenOClock);
    }

    void TearDown() override {
        for (const auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        Animation::finishAll();
        loop.runPending();
        // Background loads of the screens read the application object: let
        // them end (serving the main queue they may wait on) before it goes.
        EXPECT_TRUE(waitUntil([] { return detachedRunsInFlight().load() == 0; }));
        loop.runPending();
        if (app) app->teardown();
        app.reset();
        Application::shared().reset();
        Analytics::reset();
        SocialClient::resetScripts();
    }

    // Writes the online configuration the analytics client reads.
    void configure(const Value& values) {
        ASSERT_TRUE(Files::writeAtomic(home.home() / "online_config.json", dumpJson(values)));
        ASSERT_TRUE(Analytics::updateOnlineConfig());
    }

    // Installs the demo city's database as a downloaded city.
    void installDemoCity() {
        const auto source = Paths::resource(DemoCity::kResource);
        ASSERT_TRUE(source) << "the build makes " << DemoCity::kResource;
        ASSERT_TRUE(Files::copy(*source, home.cityDbPath(DemoCity::kPinyin)));
    }

    void saveDemoCity(bool online) {
        Registry::setString(DefaultsKey::kECity, DemoCity::kPinyin);
        Registry::setString(DefaultsKey::kMCity, DemoCity::kName);
        Registry::setBoolean(DefaultsKey::kIsOnLine, online);
    }

    // Makes the application object and runs the launch.
    void launch() {
        installHomeScreens();
        app = std::make_unique<AppDelegate>();
        Application::shared().setDelegate(app.get());
        ASSERT_TRUE(Application::shared().launch());
        loop.runPending();
    }

    // Ends this run of the app as a close of its window or a kill does (the
    // screen shown never disappears) and launches it again over the same
    // home, reading the user defaults from their file as a new process does.
    // The test drops its own references to the screens first.
    void closeAndLaunchAgain() {
        for (const auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        Animation::finishAll();
        loop.runPending();
        ASSERT_TRUE(waitUntil([] { return detachedRunsInFlight().load() == 0; }));
        loop.runPending();
        app->teardown();
        app.reset();
        Application::shared().reset();
        Application::shared().setScreen(568, 2);
        MapControl::sharedMap().reset();
        UserDefaults::standard().reload();
        launch();
    }

    // Lets every animation and delayed step of `seconds` run, and at each
    // step the background work the app started end (but what a fake holds on
    // purpose) and what it hands to the main queue run, as the driver's
    // `wait` does.
    void advance(double seconds) {
        const bool settled = RunLoop::main().advance(seconds, [] { return waitSettled(); });
        EXPECT_TRUE(settled) << "background work still running: " << ::testing::PrintToString(BackgroundWork::labels());
    }

    Window& window() { return *Application::shared().window(); }

    // The alert shown last, or null.
    std::shared_ptr<AlertView> lastAlert() const {
        auto alerts = AlertView::visibleAlerts();
        return alerts.empty() ? nullptr : alerts.back();
    }

    // The folder of the test artefacts: KEST_TEST_OUTPUT, else the build folder's test-output.
    static std::filesystem::path shotsDirectory() {
        const char* out = std::getenv("KEST_TEST_OUTPUT");
        std::filesystem::path dir =
            out && *out ? std::filesystem::path(out) : std::filesystem::path(KEST_BUILD_DIR) / "test-output";
        std::filesystem::create_directories(dir);
        return dir;
    }

    // Keeps a PNG of the window among the test artefacts (KEST_TEST_OUTPUT,
    // else the build folder) and returns its path.
    std::filesystem::path keepShot(const std::string& name) {
        const auto file = shotsDirectory() / (name + ".png");
        window().layoutTree();
        Renderer renderer(window().bounds().size, 2);
        renderer.render(window());
        EXPECT_TRUE(renderer.writePng(file)) << file;
        return file;
    }

    // The window drawn at `scale`, kept among the test artefacts as
    // NAME_<scale in percent>.png, for a test to read its pixels.
    std::unique_ptr<Renderer> keepShotAt(double scale, const std::string& name) {
        window().layoutTree();
        auto renderer = std::make_unique<Renderer>(window().bounds().size, scale);
        renderer->render(window());
        const auto file = shotsDirectory() / (name + "_" + std::to_string(std::lround(scale * 100)) + ".png");
        EXPECT_TRUE(renderer->writePng(file)) << file;
        return renderer;
    }

    ManualMainLoop loop;
    CityTestHome home;
    std::unique_ptr<AppDelegate> app;
    std::shared_ptr<const CityNetwork> emptyNetwork;
    std::vector<std::string> externallyOpened;
};

}  // namespace kest::testing
