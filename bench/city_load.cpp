// Load of the generated cities, the metropolis (about 3,200 stations, 310
// lines) and the larger sparse city (12,000 stations, 1,220 lines): the whole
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

// The database of a generated city; false (and the benchmark skipped) when
// the build has not made it.
bool cityPath(benchmark::State& state, const std::string& preset, std::string& path) {
    path = std::string(KEST_BUILD_DIR) + "/generated/cities/" + preset;
    if (std::filesystem::exists(path)) return true;
    state.SkipWithError(("city " + preset + " missing: build the target kest_" + preset + "_db").c_str());
    return false;
}

void BM_CityLoad(benchmark::State& state, const std::string& preset) {
    std::string city;
    if (!cityPath(state, preset, city)) return;
    kest::GlobalData::setProgressEnabled(false);
    auto* data = kest::GlobalData::sharedInstance();
    for (auto _ : state) {
        data->baseDataSettingWithCityPinyin(city);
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
BENCHMARK_CAPTURE(BM_CityLoad, metropolis, std::string("metropolis"))
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_CityLoad, sparse, std::string("sparse"))
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// Only the network part (no positions).
void BM_CityLoadNetworkOnly(benchmark::State& state, const std::string& preset) {
    std::string city;
    if (!cityPath(state, preset, city)) return;
    kest::GlobalData::setProgressEnabled(false);
    for (auto _ : state) {
        kest::CityNetwork net;
        kest::GlobalData::loadNetwork(city, net);
        benchmark::DoNotOptimize(net.stationsCount);
    }
}
BENCHMARK_CAPTURE(BM_CityLoadNetworkOnly, metropolis, std::string("metropolis"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CityLoadNetworkOnly, sparse, std::string("sparse"))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
