// The plan detail on the generated metropolis, offline, for the plans of a
// question whose best plan has two transfers:
//
//   BM_BuildAndMeasurePage  building the page of the two-transfer plan (rows,
//                           flags, candidates, share texts) and measuring its
//                           rows as the page table does. Target: median under
//                           5 ms, as it runs while a person swipes.
//   BM_SwipeFrame           one frame of a person swiping through the pages:
//                           the pager moves one page (a view is moved and
//                           refilled), then the window is laid out and drawn
//                           (320 x 568 points at 2x). Target: median under
//                           8 ms per frame.
//
// Figures per item as counters: median, 99th percentile and maximum (µs).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

#include "core/global_data.h"
#include "core/transfer_search.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/renderer.h"
#include "platform/ui/rich_text_label.h"
#include "platform/ui/window.h"
#include "results/plan_page_builder.h"
#include "results/transfer_detail_view_controller.h"
#include "results/transfer_plan.h"
#include "home/home_screens.h"
#include "shell/app_delegate.h"
#include "shell/custom_view_controller.h"

namespace kest {
namespace {

// One name serves as the generated database's file name under the build directory, as its copy's
// name in the scratch DBFiles folder, and as the city key given to the app delegate, so the three
// stay in step.
constexpr const char* kPinyin = "metropolis";

// Shared by both benchmarks through bench(). The constructor copies the generated city into a
// scratch home for this process and starts the app delegate on it. It then searches for a question
// whose first plan has two transfers and puts a navigation stack with an empty root in the window.
// When the city file is absent, or no such question turns up, ready stays false and both
// benchmarks skip.
struct PlanDetailBench {
    std::unique_ptr<AppDelegate> app;
    std::shared_ptr<NavigationController> nav;
    std::string start, end;
    Value plans;                   // the question's plans, unbuilt
    // Stays 0: the search loop keeps a question only when its first plan has two transfers.
    std::size_t twoTransfers = 0;  // index of the two-transfer plan
    bool ready = false;

    PlanDetailBench() {
        const std::filesystem::path source = std::string(KEST_BUILD_DIR) + "/generated/cities/" + kPinyin;
        // Without the generated database, ready stays false and nothing below is set up: no
        // delegate, window or plans.
        if (!std::filesystem::exists(source)) return;
        GlobalData::setProgressEnabled(false);
        Log::setStdoutSink([](std::string_view) {});
        // The process id keeps concurrent runs apart; the database copy goes into Caches/DBFiles,
        // and the DBFiles default is set to that folder name.
        const auto home = std::filesystem::temp_directory_path() / ("kest-bench-plan-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home / "Caches" / "DBFiles");
        Paths::setHome(home);
        // Reloaded after the home changes and before any default is set.
        UserDefaults::standard().reload();
        UserDefaults::standard().setString("DBFiles", "DBFiles");
        UserDefaults::standard().setString("adSwitch", "on");
        std::filesystem::copy_file(source, home / "Caches" / "DBFiles" / kPinyin,
                                   std::filesystem::copy_options::overwrite_existing);
        RunLoop::setMainThread();
        installHomeScreens();
        app = std::make_unique<AppDelegate>();
        app->setECity(kPinyin);
        app->setCurrentCity("都市");
        app->baseDataSet(kPinyin);
        app->setLocalDB(true);
        // A question whose first plan has two transfers, with several plans.
        auto network = GlobalData::current();
        TransferSearch search;
        search.setProgressOutput(false);
        // Fixed seed: the same pairs are tried on every run. Ids are drawn from 1 to stationsCount
        // − 1, so id 0 is never chosen.
        std::mt19937 rng(2025u);
        std::uniform_int_distribution<int> station(1, network->stationsCount - 1);
        // Up to 2000 random pairs; the loop stops at the first accepted question. A failed search
        // passes an empty text to rebuildOffline.
        for (int tries = 0; tries < 2000 && !ready; ++tries) {
            const int a = station(rng), b = station(rng);
            const std::string json =
                search.run(*network, network->stationName(a), network->stationName(b), 0).value_or("");
            Value found = TransferPlans::rebuildOffline(json, a, b);
            // Accepts only answers with at least three plans whose first plan reports two
            // transfers in times.
            if (found.size() < 3 || intValue(found[0]["times"]) != 2) continue;
            while (found.size() > 7) found.erase(found.size() - 1);
            plans = std::move(found);
            start = network->stationName(a);
            end = network->stationName(b);
            ready = true;
        }
        // Screen height 568 at scale 2, matching the renderer in BM_SwipeFrame. The plain root
        // controller is what BM_SwipeFrame pushes the detail screen over.
        Application::shared().setScreen(568, 2);
        auto window = Application::shared().window();
        nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        // With animation off, the push and pop in BM_SwipeFrame are not animated.
        Animation::setEnabled(false);
    }

    // Builds the inputs for the two-transfer plan's page offline: its page index, the question's
    // two stations, the city name, the current network and the link used in share texts.
    PlanPageContext context() const {
        PlanPageContext c;
        c.offline = true;
        c.pageIndex = int(twoTransfers);
        c.cityName = "都市";
        c.startStation = start;
        c.endStation = end;
        c.storeLink = "https://apps.example.invalid/app/id739206158";
        c.network = GlobalData::current();
        return c;
    }
};

// Built on the first call, so the setup and the search run once per process and before any timed
// loop.
PlanDetailBench& bench() {
    static PlanDetailBench b;
    return b;
}

// Nearest-rank quantile of a sorted, non-empty list: the index is q·(n − 1) rounded half up and
// clamped to the last item. For 200 items at q 0.99: 0.99·199 + 0.5 = 197.51, so index 197.
double at(const std::vector<double>& sorted, double q) {
    const auto i = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

// Takes the list by value so it can sort it. With no samples the counters are left unset, which
// keeps at() from reading an empty list.
void report(benchmark::State& state, std::vector<double> micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = at(micros, 0.5);
    state.counters["p99_us"] = at(micros, 0.99);
    state.counters["max_us"] = micros.back();
}

// What the page table measures: each step row at its width, plus 30.
double measure(const Value& content, RichTextLabel& measurer, double width) {
    double total = 0;
    const std::size_t c = content.size();
    for (std::size_t r = 0; r < c; ++r) {
        // One label is reused for every row; each row replaces its text before it is measured.
        measurer.setText(stringValue(content[r]));
        // The first and last rows use width − 46 and the middle rows width − 61, which at 320 is
        // 274 and 259 points. A page with a single row counts it as first.
        total += measurer.optimumHeight(r == 0 || r + 1 == c ? width - 46 : width - 61) + 30;
    }
    return total;
}

// Each iteration rebuilds the page from the same plan and context and measures its rows. Only that
// span goes into micros; rows records the row count of the last page built.
void BM_BuildAndMeasurePage(benchmark::State& state) {
    PlanDetailBench& b = bench();
    if (!b.ready) {
        state.SkipWithError("no two-transfer question on the metropolis (build the target kest_metropolis_db)");
        return;
    }
    const Value& plan = b.plans[b.twoTransfers];
    const PlanPageContext context = b.context();
    RichTextLabel measurer;
    std::vector<double> micros;
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        PlanPage page = PlanPageBuilder::build(plan, context);
        const double height = measure(page.content, measurer, 320);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(height);
        rows = page.content.size();
        micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    report(state, std::move(micros));
    state.counters["rows"] = static_cast<double>(rows);
}

// Pushes a detail screen over the shared navigation stack and builds every page in advance. It
// then times moving the pager by one page, laying out the window and rendering it. The screen is
// popped at the end, so a later run starts from the bare root again.
void BM_SwipeFrame(benchmark::State& state) {
    PlanDetailBench& b = bench();
    if (!b.ready) {
        state.SkipWithError("no two-transfer question on the metropolis (build the target kest_metropolis_db)");
        return;
    }
    auto list = std::make_shared<Value>(b.plans);
    auto screen = std::make_shared<TransferDetailViewController>();
    screen->setListData(list);
    screen->setCurrentPage(int(b.twoTransfers));
    screen->setStartStation(b.start);
    screen->setEndStation(b.end);
    b.nav->pushViewController(screen, false);
    // Every page built before the frames are timed.
    for (int i = 0; i < int(list->size()); ++i) screen->loadContentsInBackground(i);
    // Waits, with the limit 60, until no detached background run is in flight. runPending then
    // runs whatever is still queued on the main loop.
    MainQueue::runMainUntil([] { return detachedRunsInFlight().load() == 0; }, 60);
    RunLoop::main().runPending();
    Window& window = *Application::shared().window();
    Renderer renderer(Size{320, 568}, 2);
    ScrollView& pager = *screen->cycleScrollView()->listScrollView();
    const int pages = int(list->size());
    // Page n sits at content offset n·w.
    const double w = pager.bounds().width();
    int page = 0, step = 1;
    std::vector<double> micros;
    for (auto _ : state) {
        // Bounces between the two ends. With 4 pages the order is 1, 2, 3, 2, 1, 0, 1, and so on.
        // Reversing before the move keeps page within 0 to pages − 1, and with at least three
        // pages a move is always possible.
        if (page + step < 0 || page + step >= pages) step = -step;
        page += step;
        const auto t0 = std::chrono::steady_clock::now();
        // Only the scroll, layout and render are timed; choosing the page is not.
        pager.setContentOffset(Point{w * page, 0});
        window.layoutTree();
        renderer.render(window);
        const auto t1 = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    report(state, std::move(micros));
    state.counters["pages"] = pages;
    b.nav->popViewController(false);
    RunLoop::main().runPending();
}

// Times are wall-clock, so work this thread waits on elsewhere is counted too.
BENCHMARK(BM_BuildAndMeasurePage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SwipeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kest

BENCHMARK_MAIN();
