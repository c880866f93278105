// Station and line text search on the metropolis preset (about 3,200
// stations). Build the database first: `ninja kest_metropolis_db`.
// Target: a station search answers in under 2 ms (median).

#include "core/bus_search_control.h"
#include "core/city_data.h"
#include "core/global_data.h"
#include "platform/foundation/paths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string kMetropolis = std::string(KEST_BUILD_DIR) + "/generated/cities/metropolis";

kest::CityData& app() {
    static kest::CityData data;
    return data;
}

void loadMetropolis() {
    if (!kest::Files::exists(kMetropolis)) {
        std::fprintf(stderr, "missing %s: build the target kest_metropolis_db first\n", kMetropolis.c_str());
        std::exit(1);
    }
    kest::GlobalData::setProgressEnabled(false);
    kest::GlobalData::sharedInstance()->baseDataSettingWithCityPinyin(kMetropolis);
    app().setLocalDB(true);
    kest::CityData::setShared(&app());
}

template <typename Search>
void runSearch(benchmark::State& state, Search search, const char* text) {
    size_t found = 0;
    for (auto _ : state) {
        auto answer = search(text);
        found = answer.size();
        benchmark::DoNotOptimize(answer);
    }
    state.counters["found"] = static_cast<double>(found);
}

void BM_StationSearch(benchmark::State& state, const char* text) {
    runSearch(state, kest::BusSearchControl::searchStationsWithText, text);
}

void BM_LineSearch(benchmark::State& state, const char* text) {
    runSearch(state, kest::BusSearchControl::searchLinesWithText, text);
}

// Pinyin prefixes of one to three letters.
BENCHMARK_CAPTURE(BM_StationSearch, pinyin_x, "x");
BENCHMARK_CAPTURE(BM_StationSearch, pinyin_xi, "xi");
BENCHMARK_CAPTURE(BM_StationSearch, pinyin_xin, "xin");
BENCHMARK_CAPTURE(BM_StationSearch, pinyin_h, "h");
// Two-character names, simplified and traditional; a Latin text that is no
// pinyin prefix goes through both passes.
BENCHMARK_CAPTURE(BM_StationSearch, name_xincun, "新村");
BENCHMARK_CAPTURE(BM_StationSearch, name_guangchang, "广场");
BENCHMARK_CAPTURE(BM_StationSearch, name_traditional, "廣場");
BENCHMARK_CAPTURE(BM_StationSearch, latin_fallback, "brt");
BENCHMARK_CAPTURE(BM_LineSearch, line_1, "1");
BENCHMARK_CAPTURE(BM_LineSearch, line_10lu, "10路");

}  // namespace

int main(int argc, char** argv) {
    loadMetropolis();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
