// Load of the benchmark city (about 3,200 stations, 310 lines): the whole
// network and its positions, as a switch to offline mode does it.
//
// Reported counters: stations, lines, stop records and the bytes held by the
// loaded network (network_MB), measured from its structures.

#include "core/global_data.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const std::string kCity = std::string(KEST_BUILD_DIR) + "/generated/cities/metropolis";

void BM_CityLoad(benchmark::State& state) {
    if (!std::filesystem::exists(kCity)) {
        state.SkipWithError("metropolis city missing: build the target kest_metropolis_db");
        return;
    }
    kest::GlobalData::setProgressEnabled(false);
    auto* data = kest::GlobalData::sharedInstance();
    for (auto _ : state) {
        data->baseDataSettingWithCityPinyin(kCity);
        benchmark::DoNotOptimize(kest::GlobalData::current().get());
    }
    auto net = kest::GlobalData::current();
    std::size_t records = 0;
    for (int l = 1; l < net->linesCount; ++l) records += net->linesAndStations.records(l).size();
    state.counters["stations"] = net->stationsCount - 1;
    state.counters["lines"] = net->linesCount - 1;
    state.counters["stop_records"] = static_cast<double>(records);
    state.counters["network_MB"] = static_cast<double>(net->memoryBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CityLoad)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// Only the network part (no positions).
void BM_CityLoadNetworkOnly(benchmark::State& state) {
    if (!std::filesystem::exists(kCity)) {
        state.SkipWithError("metropolis city missing: build the target kest_metropolis_db");
        return;
    }
    kest::GlobalData::setProgressEnabled(false);
    for (auto _ : state) {
        kest::CityNetwork net;
        kest::GlobalData::loadNetwork(kCity, net);
        benchmark::DoNotOptimize(net.stationsCount);
    }
}
BENCHMARK(BM_CityLoadNetworkOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
