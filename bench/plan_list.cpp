// The plan list's own work after the route search, on the metropolis preset:
// rebuilding the route JSON text into plans, the row texts and the row
// heights of every plan, for 300 fixed random station pairs.
//
// The route texts are computed once before timing; each benchmark runs the
// whole pair list per iteration and reports per-query figures as counters:
// median, 99th percentile and maximum time (µs, wall and thread CPU time as
// cpu_*), and the mean number of plans per query. Target: a median under
// 15 ms per query, since a person waits for it after pressing query.

#include "core/global_data.h"
#include "core/transfer_search.h"
#include "platform/foundation/log.h"
#include "platform/ui/rich_text_label.h"
#include "results/transfer_plan.h"
#include "tools/reference/transfer_reference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

struct RouteCase {
    int startId = 0;
    int endId = 0;
    std::string routeJson;
};

struct City {
    std::shared_ptr<const kest::CityNetwork> network;
    std::vector<RouteCase> cases;
};

const City& city() {
    static const City c = [] {
        City out;
        kest::GlobalData::setProgressEnabled(false);
        kest::Log::setStdoutSink([](std::string_view) {});
        char scratch[] = "/tmp/kest-bench-XXXXXX";
        const char* dir = mkdtemp(scratch);
        const std::string path = kest::TransferReference::presetCityPath("metropolis", dir ? dir : "/tmp");
        if (!path.empty()) out.network = kest::TransferReference::loadCity(path);
        if (!out.network || out.network->stationsCount < 2) {
            std::fprintf(stderr, "bench_plan_list: the metropolis database is missing (build kest_metropolis_db)\n");
            std::exit(1);
        }
        kest::TransferSearch search;
        search.setProgressOutput(false);
        std::mt19937 rng(2024u);
        std::uniform_int_distribution<int> station(1, out.network->stationsCount - 1);
        for (int i = 0; i < 300; ++i) {
            RouteCase rc;
            rc.startId = station(rng);
            rc.endId = station(rng);
            const std::string& start = out.network->stationName(rc.startId);
            const std::string& end = out.network->stationName(rc.endId);
            rc.routeJson = search.run(*out.network, start, end, 0).value_or("");
            out.cases.push_back(std::move(rc));
        }
        return out;
    }();
    return c;
}

double threadCpuMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double at(const std::vector<double>& sorted, double q) {
    const auto i = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

// What the plan list does with one answer; returns the number of plans.
std::size_t planList(const City& c, const RouteCase& rc, kest::RichTextLabel& measurer, double width) {
    kest::Value plans = kest::TransferPlans::rebuildOffline(rc.routeJson, rc.startId, rc.endId);
    auto nameOf = [&c](int id) { return c.network->stationName(id); };
    double total = 0;
    for (kest::Value& plan : plans) {
        kest::TransferPlans::computeRowTexts(plan, true, nameOf);
        total += kest::TransferPlans::rowHeight(plan, width, measurer);
    }
    benchmark::DoNotOptimize(total);
    return plans.size();
}

void BM_PlanListAfterRouteSearch(benchmark::State& state) {
    const City& c = city();
    kest::RichTextLabel measurer;
    const double width = 320 - 34;  // the row's own labels on a 320-point screen
    std::vector<double> micros, cpuMicros;
    std::size_t plans = 0;
    for (auto _ : state) {
        plans = 0;
        for (const RouteCase& rc : c.cases) {
            const double c0 = threadCpuMicros();
            const auto t0 = std::chrono::steady_clock::now();
            plans += planList(c, rc, measurer, width);
            const auto t1 = std::chrono::steady_clock::now();
            cpuMicros.push_back(threadCpuMicros() - c0);
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
    std::sort(micros.begin(), micros.end());
    std::sort(cpuMicros.begin(), cpuMicros.end());
    state.counters["median_us"] = at(micros, 0.5);
    state.counters["p99_us"] = at(micros, 0.99);
    state.counters["max_us"] = micros.back();
    state.counters["cpu_median_us"] = at(cpuMicros, 0.5);
    state.counters["cpu_p99_us"] = at(cpuMicros, 0.99);
    state.counters["plans_per_query"] = static_cast<double>(plans) / static_cast<double>(c.cases.size());
    state.SetItemsProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(c.cases.size()));
}

}  // namespace

BENCHMARK(BM_PlanListAfterRouteSearch)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
