// The offline transfer journey as a person makes it, on the metropolis
// preset and on the dense preset (as dense as a real metropolitan bus
// network): the whole app launched headless (the real screens, the real
// route search, the real rendering of nothing but what the driver needs),
// the city's database installed as the current city, and each step timed
// from the tap (or the typing) until the next screen has settled: the
// driver's wait lets the animations run on the manual clock and every
// background search finish, so the figure is what a person waits for.
//
// Steps: the start field, typing the start (suggestions), picking it, the
// end field, typing the end, picking it (the plan list: route search and
// list), a plan (the plan detail) and back twice to the home page (the
// alarm steps need the network, which a benchmark does not have). Counters
// per step: its time in milliseconds (one journey per run: a second round
// would find the fields filled); and the process's peak resident
// memory (MB). Target: no step over 16 ms offline (one frame), peak memory
// under 80 MB. The app is launched once per process, so a run takes one
// city: the metropolis, or the dense city with --city=dense.

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/headless_driver.h"
#include "home/home_screens.h"
#include "shell/app_delegate.h"
#include "shell/demo_city.h"
#include "shell/registry.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The n-th station name of a city database (by id), empty when none.
std::string stationName(const fs::path& db, int n) {
    sqlite3* handle = nullptr;
    std::string name;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, "select name from station order by id limit 1 offset ?", -1, &statement,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_int(statement, 1, n);
            if (sqlite3_step(statement) == SQLITE_ROW) {
                if (const unsigned char* text = sqlite3_column_text(statement, 0))
                    name = reinterpret_cast<const char*>(text);
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(handle);
    return name;
}

struct Journey {
    std::unique_ptr<kest::AppDelegate> app;
    std::unique_ptr<kest::HeadlessDriver> driver;
    std::string start, end;
};

// The app launched once on a home whose current city holds the data of a
// generated city, with the first-run tips seen.
Journey& journey(const std::string& preset) {
    static Journey j = [&] {
        Journey out;
        const fs::path metropolis = fs::path(KEST_BUILD_DIR) / "generated" / "cities" / preset;
        if (!fs::is_regular_file(metropolis)) {
            std::fprintf(stderr, "bench_tour: %s is missing (build kest_%s_db)\n", metropolis.c_str(), preset.c_str());
            std::exit(1);
        }
        char scratch[] = "/tmp/kest-bench-tour-XXXXXX";
        const char* home = mkdtemp(scratch);
        if (!home) std::exit(1);
        kest::Log::setStdoutSink([](std::string_view) {});
        kest::Log::setSink([](std::string_view) {});
        kest::Paths::setHome(home);
        fs::create_directories(kest::Paths::caches() / "DBFiles");
        fs::copy_file(metropolis, kest::Paths::caches() / "DBFiles" / kest::DemoCity::kPinyin);
        kest::Registry::setString(kest::DefaultsKey::kDBFiles, "DBFiles");
        kest::Registry::setString(kest::DefaultsKey::kECity, kest::DemoCity::kPinyin);
        kest::Registry::setString(kest::DefaultsKey::kMCity, kest::DemoCity::kName);
        kest::Registry::setBoolean(kest::DefaultsKey::kIsOnLine, false);
        kest::Registry::markTipSeen(kest::DefaultsKey::kIsHomePageTip);
        kest::Registry::markTipSeen(kest::DefaultsKey::kIsDownloadTip);
        kest::Registry::synchronize();
        out.start = stationName(metropolis, 10);
        out.end = stationName(metropolis, 2500);

        kest::RunLoop::setMainThread();
        kest::RunLoop::main().setClock(std::make_shared<kest::ManualClock>());
        kest::installHomeScreens();
        out.app = std::make_unique<kest::AppDelegate>();
        kest::Application& application = kest::Application::shared();
        application.setScreen(application.screenBounds().height(), 2);
        application.setDelegate(out.app.get());
        application.launch();
        out.driver = std::make_unique<kest::HeadlessDriver>();
        out.driver->waitSettled(2);
        return out;
    }();
    return j;
}

struct Step {
    const char* name;
    std::string command;
    double settle;  // seconds of the manual clock after the command
    bool timed = true;
};

void BM_OfflineTransferJourney(benchmark::State& state, const std::string& preset) {
    Journey& j = journey(preset);
    const std::vector<Step> steps = {
        {"start_field", "tap 140 145", 0.5},
        // The last round's text goes with the field's clear button.
        {"clear_start", "tap 229 57", 0.2, false},
        {"type_start", "type " + j.start, 1.0},
        {"pick_start", "tap-text " + j.start, 0.5},
        {"end_field", "tap 140 187", 0.5},
        {"clear_end", "tap 229 100", 0.2, false},
        {"type_end", "type " + j.end, 1.0},
        {"plan_list", "tap-text " + j.end, 1.0},
        // Each timed screen is the one a person expects: a figure for
        // anything else would measure nothing.
        {"shows_list", "expect-text 换乘方案(离线)", 0, false},
        {"shows_plans", "expect-text " + j.start + " →", 0, false},
        {"plan_detail", "tap 160 170", 1.0},
        {"shows_detail", "expect-text 方案详情(离线)", 0, false},
        {"back_to_list", "tap 24 42", 0.5},
        {"back_home", "tap 24 42", 0.5},
    };
    std::map<std::string, std::vector<double>> millis;
    for (auto _ : state) {
        for (const Step& step : steps) {
            const auto t0 = std::chrono::steady_clock::now();
            const int status = j.driver->run(step.command);
            const bool settled = j.driver->waitSettled(step.settle);
            const auto t1 = std::chrono::steady_clock::now();
            if (status != kest::HeadlessDriver::kOk || !settled) {
                // What the screen showed, for the person reading the error.
                j.driver->setShotsDirectory(fs::temp_directory_path());
                j.driver->run(std::string("shot kest-bench-tour-") + step.name);
                state.SkipWithError((std::string(step.name) + ": " + j.driver->lastError()).c_str());
                return;
            }
            if (step.timed) millis[step.name].push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
    }
    double worst = 0;
    for (auto& [name, values] : millis) {
        std::sort(values.begin(), values.end());
        state.counters[name + "_ms"] = values[values.size() / 2];
        worst = std::max(worst, values.back());
    }
    state.counters["worst_step_ms"] = worst;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string preset = "metropolis";
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--city=", 0) == 0) {
            preset = arg.substr(7);
        } else {
            rest.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RegisterBenchmark(("BM_OfflineTransferJourney/" + preset).c_str(),
                                 [preset](benchmark::State& state) { BM_OfflineTransferJourney(state, preset); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
