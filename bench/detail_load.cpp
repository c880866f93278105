// The line and station detail screen on the generated metropolis, offline:
// the load of its busiest station and of its longest line, from the start of
// the load to the installed lists, plus one drawn frame of the screen
// (320 x 568 points at 2x). A person waits for this on every tap: target
// median under 30 ms.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/global_data.h"
#include "detail/query_detail_view_controller.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/renderer.h"
#include "platform/ui/window.h"
#include "home/home_screens.h"
#include "shell/app_delegate.h"

namespace kest {
namespace {

// Times the detail screen for the busiest station and the longest line of the generated
// metropolis. One shared setup copies the city database into a temporary home, loads it offline
// through an app delegate and finds the two queries by scanning ids. Each iteration reloads the
// screen, waits until the load it started is installed, then lays out and draws the window. Both
// captured benchmarks use the same setup and push their own screen onto its navigation controller.
constexpr const char* kPinyin = "metropolis";

// Holds the delegate, the navigation controller and the two query names for the whole process;
// ready is false when the city database is missing or no station or line was found.
struct DetailBench {
    std::unique_ptr<AppDelegate> app;
    std::shared_ptr<NavigationController> nav;
    std::string station, line;
    bool ready = false;

    DetailBench() {
        const std::filesystem::path source = std::string(KEST_BUILD_DIR) + "/generated/cities/" + kPinyin;
        if (!std::filesystem::exists(source)) return;
        const auto home = std::filesystem::temp_directory_path() / ("kest-bench-detail-" + std::to_string(::getpid()));
        // The database must sit under Caches/DBFiles in the home, and the DBFiles default names
        // that folder, before the delegate loads the city.
        std::filesystem::create_directories(home / "Caches" / "DBFiles");
        Paths::setHome(home);
        UserDefaults::standard().reload();
        UserDefaults::standard().setString("DBFiles", "DBFiles");
        std::filesystem::copy_file(source, home / "Caches" / "DBFiles" / kPinyin,
                                   std::filesystem::copy_options::overwrite_existing);
        RunLoop::setMainThread();
        installHomeScreens();
        app = std::make_unique<AppDelegate>();
        app->setECity(kPinyin);
        app->setCurrentCity("都市");
        app->baseDataSet(kPinyin);
        app->setLocalDB(true);
        // The busiest station and the longest line of the network.
        std::size_t most = 0, longest = 0;
        // Ids are scanned from 1 and the scan stops at the first id with no name. Because the
        // comparison is strict, the first of several equally large entries is kept: stations with
        // 4, 7 and 7 lines keep the second one.
        for (int id = 1;; ++id) {
            const std::string name = app->stationNameWithId(id);
            if (name.empty()) break;
            const auto lines = app->getStationAndLinesWithStationId(id);
            if (lines && lines->size() > most) most = lines->size(), station = name;
        }
        for (int id = 1;; ++id) {
            const std::string name = app->lineNameWithId(id);
            if (name.empty()) break;
            const auto stops = app->getLineAndStationsWithLineId(id);
            if (stops && stops->size() > longest) longest = stops->size(), line = name;
        }
        // A 568-point screen at scale 2, matching the 320 x 568 renderer used in the benchmark.
        Application::shared().setScreen(568, 2);
        auto window = Application::shared().window();
        nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        ready = !station.empty() && !line.empty();
    }
};

// A function-local static, so the setup runs once, on first use, and both benchmarks share it.
DetailBench& bench() {
    static DetailBench b;
    return b;
}

void BM_DetailLoad(benchmark::State& state, bool isStation) {
    DetailBench& b = bench();
    if (!b.ready) {
        state.SkipWithError("metropolis missing: build the target kest_metropolis_db");
        return;
    }
    auto screen = std::make_shared<QueryDetailViewController>();
    screen->setQueryString(isStation ? b.station : b.line);
    screen->setIsStation(isStation);
    b.nav->pushViewController(screen, false);
    // The screen is pushed and its first load is awaited before timing starts, so only reloads are
    // measured.
    MainQueue::runMainUntil([&] { return screen->installedGeneration() == screen->loadGeneration(); }, 30);
    Renderer renderer(Size{320, 568}, 2);
    for (auto _ : state) {
        screen->reloadData();
        // The screen is settled only when the generation it installed equals the one it last
        // started.
        MainQueue::runMainUntil([&] { return screen->installedGeneration() == screen->loadGeneration(); }, 30);
        Application::shared().window()->layoutTree();
        renderer.render(*Application::shared().window());
    }
    state.counters["rows"] = static_cast<double>(screen->listData().size());
    // The screen is popped and pending main-loop work is run, so the next benchmark starts from
    // the bare root screen.
    b.nav->popViewController(false);
    RunLoop::main().runPending();
}

BENCHMARK_CAPTURE(BM_DetailLoad, busiest_station, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DetailLoad, longest_line, false)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kest

BENCHMARK_MAIN();
