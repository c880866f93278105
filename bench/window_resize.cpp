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
// rss_growth_mb at most 40 for either walk. Each walk runs in a process of
// its own, forked before the app or SDL starts, and reports back through a
// pipe, so a run without a filter measures each walk from a fresh process as
// a run of that walk alone does. The time shown is the walk's own (the
// sizes and the way back), measured in its process.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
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

// The app in its window, launched in the process of a walk.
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

std::vector<std::pair<int, int>> largeSizes() {
    return {{4000, 3000}, {3840, 2160}, {3000, 4000}, {2560, 1600}, {5000, 2800}, {3200, 3600}};
}

std::vector<std::pair<int, int>> manySizes() {
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < 60; ++i) sizes.emplace_back(700 + (i * 97) % 3300, 1000 + (i * 61) % 3000);
    return sizes;
}

// What a walk's process reports back.
struct WalkReport {
    double before = 0, after = 0, peak = 0, rasters = 0, scale = 0, seconds = 0;
    char error[240] = {};
};

// The walk in the process it runs in: the app launched there, then the sizes.
WalkReport walk(const std::vector<std::pair<int, int>>& sizes) {
    WalkReport report;
    WindowedApp& w = *new WindowedApp;  // the window stays open to the end of the process
    if (!w.error.empty()) {
        std::snprintf(report.error, sizeof report.error, "%s", w.error.c_str());
        return report;
    }
    w.resize(kSmallWidth, kSmallHeight);
    const auto start = std::chrono::steady_clock::now();
    report.before = residentMiB();
    report.peak = report.before;
    for (const auto& [width, height] : sizes) {
        w.resize(width, height);
        report.peak = std::max(report.peak, residentMiB());
    }
    w.resize(kSmallWidth, kSmallHeight);
    report.after = residentMiB();
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report.rasters = double(ImageLoader::cachedRasterBytes()) / (1024.0 * 1024.0);
    report.scale = w.host->scale();
    return report;
}

// Runs the walk in a child process forked from this one, which has started
// neither the app nor SDL, and returns what it reported.
WalkReport walkInItsOwnProcess(const std::vector<std::pair<int, int>>& sizes) {
    WalkReport report;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        std::snprintf(report.error, sizeof report.error, "pipe: %s", std::strerror(errno));
        return report;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const WalkReport done = walk(sizes);
        const char* bytes = reinterpret_cast<const char*>(&done);
        for (std::size_t sent = 0; sent < sizeof done;) {
            const ssize_t n = ::write(fds[1], bytes + sent, sizeof done - sent);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ::_exit(1);
            sent += std::size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        std::snprintf(report.error, sizeof report.error, "fork: %s", std::strerror(errno));
        return report;
    }
    char* bytes = reinterpret_cast<char*>(&report);
    std::size_t got = 0;
    while (got < sizeof report) {
        const ssize_t n = ::read(fds[0], bytes + got, sizeof report - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += std::size_t(n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (got < sizeof report) {
        report = WalkReport();
        std::snprintf(report.error, sizeof report.error, "the walk's process ended without a report (status %d)",
                      status);
    }
    return report;
}

void BM_WindowResizeWalk(benchmark::State& state, const std::vector<std::pair<int, int>>& sizes) {
    WalkReport report;
    for (auto _ : state) {
        report = walkInItsOwnProcess(sizes);
        if (report.error[0]) {
            state.SkipWithError(report.error);
            break;
        }
        state.SetIterationTime(report.seconds);
    }
    if (report.error[0]) return;
    state.counters["rss_before_mb"] = report.before;
    state.counters["rss_after_mb"] = report.after;
    state.counters["rss_growth_mb"] = report.after - report.before;
    state.counters["rss_peak_mb"] = report.peak;
    state.counters["rasters_mb"] = report.rasters;
    state.counters["scale"] = report.scale;
}

BENCHMARK_CAPTURE(BM_WindowResizeWalk, six_large_sizes, largeSizes())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_WindowResizeWalk, sixty_sizes, manySizes())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace kest

BENCHMARK_MAIN();
