// Drawing the metro map screen (320 x 568 points at 2x) while it pans, at
// zoom 1, 2 and 5: each frame scrolls to the next point of a path across the
// whole map and renders the window. Target: a median under 16 ms per frame
// at zoom 5.0. The picture is drawn for the part on screen only, so the
// resident memory must not grow with the zoom: rss_growth_kb is what the
// process gained over the timed frames (after a warm-up frame at that zoom),
// rss_mb the resident size at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/renderer.h"
#include "platform/ui/window.h"
#include "query/metro/metro_view_controller.h"

namespace kest {
namespace {

// Resident set size in KiB.
double residentKiB() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / 1024.0;
}

struct MetroScreen {
    std::shared_ptr<Window> window;
    std::shared_ptr<MetroViewController> metro;

    MetroScreen() {
        Log::setSink([](std::string_view) {});
        Log::setStdoutSink([](std::string_view) {});
        RunLoop::setMainThread();
        RunLoop::main().setClock(std::make_shared<ManualClock>(0.0));
        Application::shared().setScreen(568, 2);
        window = Application::shared().window();
        metro = std::make_shared<MetroViewController>();
        auto nav = std::make_shared<NavigationController>(metro);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        RunLoop::main().runPending();
        window->layoutTree();
    }
    ~MetroScreen() {
        RunLoop::main().clear();
        RunLoop::main().setClock(nullptr);
    }
};

MetroScreen& screen() {
    static MetroScreen s;
    return s;
}

void BM_MetroMapFrame(benchmark::State& state) {
    MetroScreen& s = screen();
    ScrollView& scroll = *s.metro->scrollView();
    const double zoom = double(state.range(0));
    scroll.setZoomScale(zoom);
    Renderer renderer(s.window->frame().size, 2);
    // A path of offsets across the whole zoomed map, a few points per frame
    // as a drag would move it.
    const Point maxOffset = scroll.maxContentOffset();
    std::vector<Point> path;
    for (int i = 0; i < 240; ++i) {
        const double t = double(i) / 239.0;
        path.push_back(Point{maxOffset.x * t, maxOffset.y * (0.5 + 0.5 * std::sin(t * 6.28318))});
    }
    scroll.setContentOffset(path.front());
    s.window->layoutTree();
    renderer.render(*s.window);  // warm the font caches and the picture at this zoom
    const double before = residentKiB();
    std::vector<double> millis;
    std::size_t step = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        scroll.setContentOffset(path[step++ % path.size()]);
        s.window->layoutTree();
        renderer.render(*s.window);
        benchmark::DoNotOptimize(renderer.pixel(160, 300));
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(millis.begin(), millis.end());
    state.counters["median_ms"] = millis[millis.size() / 2];
    state.counters["max_ms"] = millis.back();
    state.counters["zoom"] = zoom;
    state.counters["rss_growth_kb"] = residentKiB() - before;
    state.counters["rss_mb"] = residentKiB() / 1024.0;
}
BENCHMARK(BM_MetroMapFrame)->Arg(1)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace kest
BENCHMARK_MAIN();
