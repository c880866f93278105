// Process entry of the kest executable.
//
//   kest [--home DIR] [--scale N] [--demo-city]         the app in a desktop window (without --scale
//                                                       drawn at the scale that fits the display)
//   kest --headless --script FILE [--shots DIR] [--home DIR] [--scale N]
//                                                       the app driven by a script, no display
//   kest --script FILE [--shots DIR] ...                the same script driving the desktop window
//
// One app runs per home: a second start on a home in use says so in one line
// on standard error (and, in a window, in a message box in Chinese, exiting
// once it is closed) and exits with 3; a home that cannot be used at all (its
// folder cannot be made, its lock can be neither opened nor moved aside) exits
// with 4, the line naming the file and the reason (refuseHome).

#include "shell/launch_options.h"
#include "app/leak_check.h"
#include "platform/foundation/log.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/home_lock.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/map/geoclue_location_client.h"
#include "platform/map/location_source.h"
#include "platform/map/map_kit.h"
#include "platform/services/libnotify_desktop_notifier.h"
#include "platform/services/local_notifications.h"
#include "platform/ui/application.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/window_host.h"
#include "home/home_screens.h"
#include "shell/app_delegate.h"
#include "shell/demo_city.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

void launchApp(kest::AppDelegate& delegate, double scale) {
    kest::Application& app = kest::Application::shared();
    app.setScreen(app.screenBounds().height(), scale);
    app.setDelegate(&delegate);
    app.launch();
}

// The desktop's own services, in window mode only: the position from GeoClue
// (while nothing simulated is configured) and notifications of the app in the
// background through the desktop. Their threads end with this object.
class DesktopServices {
public:
    DesktopServices() {
        kest::LocationSource::shared().setClient(std::make_shared<kest::GeoClueLocationClient>("kest"));
        kest::LocalNotifications::shared().setDesktopNotifier(std::make_shared<kest::LibnotifyDesktopNotifier>(), [] {
            return kest::Application::shared().state() == kest::ApplicationState::Background;
        });
    }
    ~DesktopServices() {
        kest::LocationSource::shared().setClient(nullptr);
        kest::LocalNotifications::shared().setDesktopNotifier(nullptr, nullptr);
    }
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;
};
// Runs the script's commands one by one, drawing the window after each,
// and ends by saving what the window shows as window.png in the shots folder.
int runScriptInWindow(kest::WindowHost& host, const kest::LaunchOptions& options) {
    auto text = kest::Files::read(options.script);
    if (!text) {
        std::fprintf(stderr, "kest: cannot read script %s\n", options.script.c_str());
        return 2;
    }
    kest::HeadlessDriver driver;
    driver.setShotsDirectory(options.shots);
    driver.setScale(host.scale());
    host.serveOnce();
    // An error line names the script and its line, as headless.
    int status = driver.runScript(*text, options.script, [&host] { host.serveOnce(); });
    host.serveOnce();
    if (status != kest::HeadlessDriver::kOk) kest::Log::stdoutLine("window script failed: " + driver.lastError());
    if (!host.saveScreenshot((options.shots / "window.png").string())) {
        kest::Log::error("cannot save the window's screenshot");
        if (status == kest::HeadlessDriver::kOk) status = kest::HeadlessDriver::kCommandFailed;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The usage lists every script command, the map's among them.
    kest::MapKit::addDriverCommands();
    kest::LaunchOptions options;
    std::string error;
    if (!kest::parseLaunchOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "kest: %s\n%s", error.c_str(), kest::launchUsage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kest::launchUsage().c_str(), stdout);
        return 0;
    }
    if (!options.home.empty()) kest::Paths::setHome(options.home);
    // Held until the process ends: two apps on one home lose each other's data.
    std::string lockError;
    kest::HomeLock::Failure lockFailure = kest::HomeLock::Failure::None;
    const std::unique_ptr<kest::HomeLock> homeLock =
        kest::HomeLock::acquire(kest::Paths::configuredHome(), lockError, &lockFailure);
    if (!homeLock) return kest::refuseHome(options, kest::Paths::configuredHome(), lockFailure, lockError);
    kest::RunLoop::setMainThread();
    if (options.demoCity) {
        std::string seedError;
        if (kest::DemoCity::seedHome(seedError)) {
            kest::Log::info("the home %s starts on the demo city", kest::Paths::home().c_str());
        } else if (!seedError.empty()) {
            std::fprintf(stderr, "kest: %s\n", seedError.c_str());
        }
    }

    // The application object lives for the whole process, with the screens it builds.
    kest::installHomeScreens();
    auto delegate = std::make_unique<kest::AppDelegate>();

    if (options.headless) {
        kest::HeadlessOptions headless;
        headless.script = options.script;
        headless.shotsDir = options.shots;
        headless.scale = options.scale;
        headless.launch = [&delegate, &options] { launchApp(*delegate, options.scale); };
        return kest::runHeadless(headless);
    }

    kest::WindowHost host(nullptr, options.scaleGiven ? std::optional<double>(options.scale) : std::nullopt);
    if (!options.script.empty()) {
        // The script drives the window on the run loop's manual clock, as
        // headless; each command's result is drawn in the window.
        kest::RunLoop::main().setClock(std::make_shared<kest::ManualClock>());
    }
    if (!host.open("Kest")) {
        std::fprintf(stderr, "kest: no display to open a window on; try --headless --script FILE\n");
        return 1;
    }
    // A script run is a test: the same answers on every machine, so the
    // desktop's own services stay out of it.
    std::optional<DesktopServices> desktop;
    if (options.script.empty()) desktop.emplace();
    launchApp(*delegate, host.scale());
    const int status = options.script.empty() ? host.run() : runScriptInWindow(host, options);
    // The window's close unloads the drivers SDL loaded.
    kest::keepLoadedLibrariesForLeakCheck();
    return status;
}
