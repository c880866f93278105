// Route search on the dense preset (as dense as a real metropolitan bus
// network) over 2,000 fixed random station pairs, each answered five times.
//
// Each benchmark runs the whole pair list per iteration and reports per-query
// figures as counters: median, 90th and 99th percentile and maximum time (µs;
// wall time, and the thread's CPU time as cpu_*, which a busy machine does
// not inflate by preempting the query). A query's figure is the fastest of
// its five answers, so a query preempted once is not taken for a slow one.
// Also: the largest heap growth of a single query and the working memory
// kept between queries (KiB), and the share of pairs per kind of answer (%).
// The fast search and the plain reference search (answering each pair once:
// it is slow) are measured alike, and beside them the yardstick: a plain
// enumeration that only counts the line combinations of the first stage
// that has any (one line; two lines meeting at a stop; three lines), which a
// search that builds and groups real answers should beat on its slow tail.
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
    const long long now =
        gLive.fetch_add(static_cast<long long>(malloc_usable_size(p))) + static_cast<long long>(malloc_usable_size(p));
    long long peak = gPeak.load(std::memory_order_relaxed);
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {}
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

constexpr int kPairs = 2000;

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
        const std::string path = kest::TransferReference::presetCityPath("dense", dir ? dir : "/tmp");
        if (!path.empty()) out.network = kest::TransferReference::loadCity(path);
        if (!out.network || out.network->stationsCount < 2) {
            std::fprintf(stderr, "bench_transfer_search: the dense database is missing (build kest_dense_db)\n");
            std::exit(1);
        }
        std::mt19937 rng(1000u);
        std::uniform_int_distribution<int> station(1, out.network->stationsCount - 1);
        for (int i = 0; i < kPairs; ++i) {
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

// Counts the combinations of distinct lines of the first stage that has
// any: a line through both sides (a side is the station and its walking
// neighbours), else a start-side line and an end-side line that meet at a
// stop, else a start-side line, a line it meets and an end-side line that
// one meets. Nothing is built, sorted or written, the direction of travel is
// not looked at, and what a line meets is found once per query.
class Enumeration {
public:
    explicit Enumeration(const kest::CityNetwork& net)
        : net_(net), startLine_(line0(), 0), endLine_(line0(), 0), metMark_(line0(), 0), endMet_(line0(), -1) {}

    long long count(const std::string& startName, const std::string& endName) {
        const int start = net_.stationId(startName);
        const int end = net_.stationId(endName);
        const std::vector<int> startLines = sideLines(start, startLine_);
        const std::vector<int> endLines = sideLines(end, endLine_);
        long long combinations = 0;
        for (int line : startLines) combinations += endLine_[at(line)];
        if (combinations == 0) {
            for (int first : startLines) combinations += endLinesMet(first);
        }
        if (combinations == 0) {
            for (int first : startLines)
                for (int second : linesMet(first)) combinations += endLinesMet(second);
        }
        for (int line : startLines) startLine_[at(line)] = 0;
        for (int line : endLines) endLine_[at(line)] = 0;
        for (int line : memo_) endMet_[at(line)] = -1;
        memo_.clear();
        return combinations;
    }

private:
    std::size_t line0() const { return static_cast<std::size_t>(net_.linesCount); }
    static std::size_t at(int line) { return static_cast<std::size_t>(line); }

    // The lines through a station and its walking neighbours, marked in `mark`.
    std::vector<int> sideLines(int station, std::vector<char>& mark) const {
        std::vector<int> lines;
        auto visit = [&](int s) {
            for (const kest::stationDetail& r : net_.stationsAndLines.records(s)) {
                if (mark[at(r.line)] == 0) lines.push_back(r.line);
                mark[at(r.line)] = 1;
            }
        };
        if (station <= 0) return lines;
        visit(station);
        for (int n : net_.cityWalkStationsId.values(station))
            if (n > 0) visit(n);
        return lines;
    }

    // The other lines stopping at a stop of `line`, each once.
    std::vector<int> linesMet(int line) {
        std::vector<int> met;
        for (const kest::stationDetail& stop : net_.linesAndStations.records(line))
            for (const kest::stationDetail& r : net_.stationsAndLines.records(stop.station)) {
                if (r.line == line || metMark_[at(r.line)]) continue;
                metMark_[at(r.line)] = 1;
                met.push_back(r.line);
            }
        for (int m : met) metMark_[at(m)] = 0;
        return met;
    }

    // How many end-side lines `line` meets (once per query and line).
    long long endLinesMet(int line) {
        long long& n = endMet_[at(line)];
        if (n < 0) {
            n = 0;
            for (int m : linesMet(line)) n += endLine_[at(m)];
            memo_.push_back(line);
        }
        return n;
    }

    const kest::CityNetwork& net_;
    std::vector<char> startLine_, endLine_, metMark_;
    std::vector<long long> endMet_;
    std::vector<int> memo_;
};

// Runs every pair `repeat` times per iteration; a pair's figure is its
// fastest answer.
template <class Query>
void measure(benchmark::State& state, Query&& query, const kest::TransferSearch* fast, int repeat) {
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
            double best = 0, bestCpu = 0;
            for (int r = 0; r < repeat; ++r) {
                const long long before = gLive.load();
                gPeak.store(before);
                const double c0 = threadCpuMicros();
                const auto t0 = std::chrono::steady_clock::now();
                auto text = query(start, end);
                const auto t1 = std::chrono::steady_clock::now();
                const double cpu = threadCpuMicros() - c0;
                benchmark::DoNotOptimize(text);
                peakGrowth = std::max(peakGrowth, gPeak.load() - before);
                const double wall = std::chrono::duration<double, std::micro>(t1 - t0).count();
                best = r == 0 ? wall : std::min(best, wall);
                bestCpu = r == 0 ? cpu : std::min(bestCpu, cpu);
            }
            micros.push_back(best);
            cpuMicros.push_back(bestCpu);
        }
    }
    std::sort(micros.begin(), micros.end());
    std::sort(cpuMicros.begin(), cpuMicros.end());
    const double n = static_cast<double>(c.pairs.size());
    state.counters["median_us"] = at(micros, 0.5);
    state.counters["p90_us"] = at(micros, 0.9);
    state.counters["p99_us"] = at(micros, 0.99);
    state.counters["max_us"] = micros.back();
    state.counters["cpu_median_us"] = at(cpuMicros, 0.5);
    state.counters["cpu_p90_us"] = at(cpuMicros, 0.9);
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
    measure(
        state, [&](const std::string& s, const std::string& e) { return search.run(*c.network, s, e, 0); }, &search, 5);
}

void BM_TransferSearchReference(benchmark::State& state) {
    const City& c = city();
    measure(
        state,
        [&](const std::string& s, const std::string& e) {
            return kest::TransferReference::getTransferResult(*c.network, s, e, 0);
        },
        nullptr, 1);
}

void BM_LineCombinationCount(benchmark::State& state) {
    const City& c = city();
    Enumeration enumeration(*c.network);
    measure(
        state, [&](const std::string& s, const std::string& e) { return enumeration.count(s, e); }, nullptr, 5);
}

}  // namespace

BENCHMARK(BM_TransferSearchFast)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LineCombinationCount)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TransferSearchReference)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
