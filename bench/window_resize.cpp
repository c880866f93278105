// The memory a desktop window holds after it was made large and small again.
// The whole app starts on the demo city in a window on SDL's off-screen
// driver at 1.5 pixels a point (480 x 852), its first-run tip over the home
// page (a picture of the whole screen), and settles. The window is then
// resized through a walk of large sizes, each drawn at the scale that fits
// it, and back to 480 x 852. Every size draws the screen's pictures at its
// own scale: what the process kept of them once back is the growth.
//
// Walks: the six large sizes a person maximising and dragging might reach
// (4000 x 3000 first), and sixty sizes from 700 x 1000 to about 4000 x 4000.
// Counters: rss_before_mb and rss_after_mb (resident memory read from
// /proc/self/statm before the walk and once back, after two frames),
// rss_growth_mb (their difference), rss_peak_mb (the largest reading during
// the walk) and rasters_mb (what the images keep once back). Target:
// rss_growth_mb at most 40 for either walk. One walk per run: the second
// starts where the first left the process.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "home/home_screens.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/window.h"
#include "platform/ui/window_host.h"
#include "shell/app_delegate.h"
#include "shell/demo_city.h"

namespace kest {
namespace {

namespace fs = std::filesystem;

constexpr int kSmallWidth = 480, kSmallHeight = 852;

// Resident set size in MiB.
double residentMiB() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The app in its window, launched once per process.
struct WindowedApp {
    std::unique_ptr<AppDelegate> app;
    std::unique_ptr<WindowHost> host;
    std::unique_ptr<HeadlessDriver> driver;
    std::string error;

    WindowedApp() {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        char scratch[] = "/tmp/kest-bench-resize-XXXXXX";
        const char* home = ::mkdtemp(scratch);
        if (!home) {
            error = "no temporary home";
            return;
        }
        Log::setStdoutSink([](std::string_view) {});
        Log::setSink([](std::string_view) {});
        Paths::setHome(home);
        RunLoop::setMainThread();
        RunLoop::main().setClock(std::make_shared<ManualClock>());
        if (!DemoCity::seedHome(error)) {
            if (error.empty()) error = "the demo city was not chosen";
            return;
        }
        installHomeScreens();
        app = std::make_unique<AppDelegate>();
        host = std::make_unique<WindowHost>(nullptr, 1.5);
        if (!host->open("Kest bench")) {
            error = "SDL's off-screen video driver is not available";
            return;
        }
        Application& application = Application::shared();
        application.setScreen(application.screenBounds().height(), host->scale());
        application.setDelegate(app.get());
        application.launch();
        driver = std::make_unique<HeadlessDriver>();
        driver->waitSettled(2);
        frames(3);
    }

    // Serves the window until it has drawn `count` more frames (or gave up).
    void frames(int count) {
        for (int turn = 0; turn < 4 * count; ++turn) {
            const long before = host->framesDrawn();
            Application::shared().window()->setNeedsDisplayFlag();
            host->serveOnce();
            if (host->framesDrawn() > before && --count == 0) return;
        }
    }

    void resize(int width, int height) {
        host->resize(width, height);
        frames(2);
    }
};

WindowedApp& windowedApp() {
    static WindowedApp* app = new WindowedApp;  // the window stays open to process end
    return *app;
}

std::vector<std::pair<int, int>> largeSizes() {
    return {{4000, 3000}, {3840, 2160}, {3000, 4000}, {2560, 1600}, {5000, 2800}, {3200, 3600}};
}

std::vector<std::pair<int, int>> manySizes() {
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < 60; ++i) sizes.emplace_back(700 + (i * 97) % 3300, 1000 + (i * 61) % 3000);
    return sizes;
}

void BM_WindowResizeWalk(benchmark::State& state, const std::vector<std::pair<int, int>>& sizes) {
    WindowedApp& w = windowedApp();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    double before = 0, after = 0, peak = 0;
    for (auto _ : state) {
        w.resize(kSmallWidth, kSmallHeight);
        before = residentMiB();
        peak = before;
        for (const auto& [width, height] : sizes) {
            w.resize(width, height);
            peak = std::max(peak, residentMiB());
        }
        w.resize(kSmallWidth, kSmallHeight);
        after = residentMiB();
    }
    state.counters["rss_before_mb"] = before;
    state.counters["rss_after_mb"] = after;
    state.counters["rss_growth_mb"] = after - before;
    state.counters["rss_peak_mb"] = peak;
    state.counters["rasters_mb"] = double(ImageLoader::cachedRasterBytes()) / (1024.0 * 1024.0);
    state.counters["scale"] = w.host->scale();
}

BENCHMARK_CAPTURE(BM_WindowResizeWalk, six_large_sizes, largeSizes())->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_WindowResizeWalk, sixty_sizes, manySizes())->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace kest

BENCHMARK_MAIN();
