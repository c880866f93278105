// Route search on the metropolis preset over 1,000 fixed random station pairs.
//
// Each benchmark runs the whole pair list per iteration and reports per-query
// figures as counters: median, 99th percentile and maximum time (µs; wall
// time, and the thread's CPU time as cpu_*, which a busy machine does not
// inflate by preempting the query), the
// largest heap growth of a single query and the working memory kept between
// queries (KiB), and the share of pairs per kind of answer (%). The fast
// search and the plain reference search are measured alike.

#include "core/global_data.h"
#include "core/transfer_search.h"
#include "platform/foundation/log.h"
#include "tools/reference/transfer_reference.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <new>
#include <random>
#include <vector>

// The replaced operators below pair malloc with free; GCC sees the inlined
// free beside a new-expression and warns without cause.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Heap bytes in use and the highest value since the last reset.
std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};

void noteAlloc(void* p) {
    if (!p) return;
    const long long now = gLive.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long peak = gPeak.load(std::memory_order_relaxed);
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
}

void noteFree(void* p) {
    if (p) gLive.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}

}  // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    noteAlloc(p);
    return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
    noteFree(p);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

struct City {
    std::shared_ptr<const kest::CityNetwork> network;
    std::vector<std::pair<std::string, std::string>> pairs;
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
            std::fprintf(stderr, "bench_transfer_search: the metropolis database is missing (build kest_metropolis_db)\n");
            std::exit(1);
        }
        std::mt19937 rng(1000u);
        std::uniform_int_distribution<int> station(1, out.network->stationsCount - 1);
        for (int i = 0; i < 1000; ++i) {
            out.pairs.emplace_back(out.network->stationName(station(rng)), out.network->stationName(station(rng)));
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

template <class Query>
void measure(benchmark::State& state, Query&& query, const kest::TransferSearch* fast) {
    const City& c = city();
    kest::TransferSearch classifier;
    classifier.setProgressOutput(false);
    std::vector<int> kinds(6, 0);
    for (const auto& [start, end] : c.pairs) {
        classifier.run(*c.network, start, end, 0);
        ++kinds[static_cast<std::size_t>(classifier.lastKind())];
    }
    std::vector<double> micros, cpuMicros;
    long long peakGrowth = 0;
    for (auto _ : state) {
        for (const auto& [start, end] : c.pairs) {
            const long long before = gLive.load();
            gPeak.store(before);
            const double c0 = threadCpuMicros();
            const auto t0 = std::chrono::steady_clock::now();
            auto text = query(start, end);
            const auto t1 = std::chrono::steady_clock::now();
            cpuMicros.push_back(threadCpuMicros() - c0);
            benchmark::DoNotOptimize(text);
            peakGrowth = std::max(peakGrowth, gPeak.load() - before);
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
    std::sort(micros.begin(), micros.end());
    std::sort(cpuMicros.begin(), cpuMicros.end());
    const double n = static_cast<double>(c.pairs.size());
    state.counters["median_us"] = at(micros, 0.5);
    state.counters["p99_us"] = at(micros, 0.99);
    state.counters["max_us"] = micros.back();
    state.counters["cpu_median_us"] = at(cpuMicros, 0.5);
    state.counters["cpu_p99_us"] = at(cpuMicros, 0.99);
    state.counters["cpu_max_us"] = cpuMicros.back();
    state.counters["peak_growth_KiB"] = static_cast<double>(peakGrowth) / 1024.0;
    state.counters["kept_KiB"] = fast ? static_cast<double>(fast->scratchBytes()) / 1024.0 : 0.0;
    state.counters["walk_pct"] = 100.0 * kinds[static_cast<int>(kest::TransferAnswerKind::WalkOnly)] / n;
    state.counters["direct_pct"] = 100.0 * kinds[static_cast<int>(kest::TransferAnswerKind::Direct)] / n;
    state.counters["one_pct"] = 100.0 * kinds[static_cast<int>(kest::TransferAnswerKind::OneTransfer)] / n;
    state.counters["two_pct"] = 100.0 * kinds[static_cast<int>(kest::TransferAnswerKind::TwoTransfers)] / n;
    state.counters["none_pct"] = 100.0 * kinds[static_cast<int>(kest::TransferAnswerKind::NoRoute)] / n;
    state.SetItemsProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(c.pairs.size()));
}

void BM_TransferSearchFast(benchmark::State& state) {
    const City& c = city();
    kest::TransferSearch search;
    search.setProgressOutput(false);
    measure(state, [&](const std::string& s, const std::string& e) { return search.run(*c.network, s, e, 0); },
            &search);
}

void BM_TransferSearchReference(benchmark::State& state) {
    const City& c = city();
    measure(state,
            [&](const std::string& s, const std::string& e) {
                return kest::TransferReference::getTransferResult(*c.network, s, e, 0);
            },
            nullptr);
}

}  // namespace

BENCHMARK(BM_TransferSearchFast)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TransferSearchReference)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
