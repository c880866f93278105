// The line tab offline on the metropolis preset (巨城, about 310 lines):
// pressing the header of its largest category, which inserts all of that
// category's lines, and drawing the next frame of the screen (320 x 568
// points at 2x) with the inserted rows in place. The category is closed
// again, untimed, between presses.
// Target: a median under 16 ms, since a person waits for the list to open.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/global_data.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/renderer.h"
#include "platform/ui/window.h"
#include "query/query_line_view_controller.h"
#include "home/home_screens.h"
#include "shell/app_delegate.h"
#include "tools/reference/transfer_reference.h"

namespace kest {
namespace {

// Times opening the line tab's largest category on the metropolis preset: the header press,
// finishing the animations, layout and one rendered frame. The LineTabScreen constructor builds a
// temporary home with the city database, loads it offline, installs the line tab under the root
// view and picks the category with the most lines. Each timed press is followed by an untimed
// press on the same header that closes the category again, so every iteration opens from the same
// closed state. Medians and maxima are gathered from the benchmark's own wall-clock samples.
constexpr const char* kPinyin = "jucheng";

struct LineTabScreen {
    std::filesystem::path home;
    std::unique_ptr<AppDelegate> app;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<QueryLineViewController> tab;
    int largest = -1;  // the section of the largest category
    int largestLines = 0;

    LineTabScreen() {
        // Logs and load progress are silenced so that console output does not add to the timings.
        Log::setSink([](std::string_view) {});
        Log::setStdoutSink([](std::string_view) {});
        GlobalData::setProgressEnabled(false);
        home = std::filesystem::temp_directory_path() / ("kest-bench-linetab-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home);
        const std::string city = TransferReference::presetCityPath("metropolis", home.string());
        // A missing database ends the process with status 1 instead of skipping the benchmark.
        if (city.empty()) {
            std::fprintf(stderr, "bench_line_tab: the metropolis database is missing (build kest_metropolis_db)\n");
            std::exit(1);
        }
        Paths::setHome(home);
        const std::filesystem::path installed = Paths::caches() / "DBFiles" / kPinyin;
        std::filesystem::create_directories(installed.parent_path());
        std::filesystem::copy_file(city, installed, std::filesystem::copy_options::overwrite_existing);

        RunLoop::setMainThread();
        // Runs the main loop on a manual clock at 0 so that time-based work does not advance
        // between iterations.
        RunLoop::main().setClock(std::make_shared<ManualClock>(0.0));
        Application::shared().setScreen(568, 2);
        installHomeScreens();
        app = std::make_unique<AppDelegate>();
        app->setECity(std::string(kPinyin));
        app->setCurrentCity(std::string("巨城"));
        if (!GlobalData::sharedInstance()->baseDataSettingWithCityPinyin(installed.string())) {
            std::fprintf(stderr, "bench_line_tab: the metropolis database does not load\n");
            std::exit(1);
        }
        app->setLocalDB(true);

        window = Application::shared().window();
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        tab = std::make_shared<QueryLineViewController>();
        // The tab fills the root view below a 44-point top band.
        const Rect frame{0, 44, 320, root->view()->bounds().height() - 44};
        tab->setViewWithBackgroundColor(240, frame, nullptr);
        root->view()->addSubview(tab->view());
        tab->getDataInBackground();  // here on the main thread; it hands the list over
        RunLoop::main().runPending();
        window->layoutTree();

        const auto network = GlobalData::current();
        const Value& categories = tab->dataList();
        for (std::size_t s = 0; s < categories.size(); ++s) {
            // The number of lines comes from the first element of the category's entry minus 1; a
            // category with no entry or an empty entry counts as 0. Because the comparison is
            // strict, the first of equally large categories wins, and largest stays -1 when every
            // category counts 0.
            auto it = network->cityLineCategoryListData.find(intValue(member(categories[s], "id")));
            const int lines =
                it == network->cityLineCategoryListData.end() || it->second.empty() ? 0 : it->second[0] - 1;
            if (lines > largestLines) {
                largestLines = lines;
                largest = int(s);
            }
        }
    }
    ~LineTabScreen() {
        tab.reset();
        root.reset();
        RunLoop::main().clear();
        RunLoop::main().setClock(nullptr);
        // Removal errors go to ec and are ignored, so a leftover folder never makes teardown
        // throw.
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }

    // Lays the window out first so the header for the current state exists, then finds its button
    // by the tag kHeaderButtonTag plus the section; returns null when either is absent.
    Button* headerButton() {
        window->layoutTree();
        View* header = tab->listTableView()->headerView(largest);
        return header ? header->viewWithTagAs<Button>(QueryLineViewController::kHeaderButtonTag + largest) : nullptr;
    }
};

void BM_OpenLargestCategory(benchmark::State& state) {
    LineTabScreen s;
    if (s.largest < 0 || !s.headerButton()) {
        state.SkipWithError("no category to open");
        return;
    }
    Renderer renderer(s.window->frame().size, 2);
    // The first render fills the font and image caches so the first timed frame does not pay for
    // that.
    renderer.render(*s.window);  // warm the font and image caches
    std::vector<double> millis;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        s.tab->tableViewHeaderPressed(*s.headerButton());
        // The frame with the inserted rows in place.
        Animation::finishAll();
        s.window->layoutTree();
        renderer.render(*s.window);
        // Reading a pixel keeps the render from being optimised away.
        benchmark::DoNotOptimize(renderer.pixel(160, 300));
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        state.PauseTiming();
        Animation::finishAll();
        s.tab->tableViewHeaderPressed(*s.headerButton());  // closes it again
        Animation::finishAll();
        RunLoop::main().runPending();
        s.window->layoutTree();
        state.ResumeTiming();
    }
    std::sort(millis.begin(), millis.end());
    // Median of the sorted samples at index size/2: with 5 samples it is the third, and with 4 it
    // is the third, the upper middle.
    state.counters["median_ms"] = millis[millis.size() / 2];
    state.counters["max_ms"] = millis.back();
    state.counters["lines"] = s.largestLines;
}
// Runs for at least 2 seconds of measured time, so the paused closing presses make the run take
// longer in wall time.
BENCHMARK(BM_OpenLargestCategory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace kest
BENCHMARK_MAIN();
