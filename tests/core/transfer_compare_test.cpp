// The fast search against the plain reference: every pair of stations of
// many small generated cities and of the demo city (a fixed quarter of them
// under the sanitizers), a few thousand fixed random pairs of the metropolis
// (150 under the sanitizers) and a few of the dense city.

#include "core/global_data.h"
#include "core/transfer_control.h"
#include "core/transfer_search.h"
#include "platform/foundation/log.h"
#include "tools/reference/transfer_reference.h"
#include "tests/support/city_db_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace kest {
namespace {

struct Shape {
    int minStations, maxStations;
    int minLines, maxLines;
    int maxStops;
    int walksPerStation;  // walking links per station, on average (times 10)
};

int pick(std::mt19937& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
bool chance(std::mt19937& rng, int percent) { return pick(rng, 1, 100) <= percent; }

// A small city with the irregularities real data has: hidden lines, lines
// stopping twice at a station, directions served in part, unsorted stop rows,
// one-way, repeated and self walking links, stations without lines.
CityDbBuilder randomCity(std::mt19937& rng, const Shape& shape) {
    CityDbBuilder b;
    const int stations = pick(rng, shape.minStations, shape.maxStations);
    const int lines = pick(rng, shape.minLines, shape.maxLines);
    for (int i = 1; i <= stations; ++i) b.station(i * 3, "S" + std::to_string(i), "S");
    b.category(1, "公交线路");
    for (int l = 1; l <= lines; ++l) b.line(l * 7, "L" + std::to_string(l), 1, chance(rng, 15) ? 1 : 0);
    struct Row {
        int station, line, pm1, pm2, pm3;
    };
    std::vector<Row> rows;
    for (int l = 1; l <= lines; ++l) {
        const int length = pick(rng, 2, shape.maxStops);
        const bool back = chance(rng, 60);
        const bool third = chance(rng, 20);
        for (int k = 0; k < length; ++k) {
            Row r{pick(rng, 1, stations) * 3, l * 7, k + 1, back ? length - k : 0, third ? pick(rng, 0, length) : 0};
            if (chance(rng, 8)) r.pm1 = 0;
            if (back && chance(rng, 10)) r.pm2 = -1;
            rows.push_back(r);
        }
    }
    std::shuffle(rows.begin(), rows.end(), rng);
    for (const Row& r : rows) b.stop(r.station, r.line, r.pm1, r.pm2, r.pm3);
    const int walks = stations * shape.walksPerStation / 10;
    for (int w = 0; w < walks; ++w) {
        const int from = pick(rng, 1, stations);
        const int to = chance(rng, 3) ? from : pick(rng, 1, stations);
        if (chance(rng, 60)) {
            b.walkBoth(from * 3, to * 3);
        } else {
            b.walk(from * 3, to * 3);
        }
        if (chance(rng, 5)) b.walk(from * 3, to * 3);
    }
    return b;
}

// The share of a city's pairs that allPairs compares, in percent.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kPairPercent = 25;
#else
constexpr int kPairPercent = 100;
#endif

class TransferCompareTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalData::setProgressEnabled(false);
        Log::setStdoutSink([](std::string_view) {});
        search.setProgressOutput(false);
    }
    void TearDown() override { Log::setStdoutSink(nullptr); }

    // Compares the two searches on one pair; false after a mismatch.
    bool same(const CityNetwork& net, const std::string& start, const std::string& end) {
        const auto fast = search.run(net, start, end, 0);
        ++kinds[search.lastKind()];
        const auto reference = TransferReference::getTransferResult(net, start, end, 0, 1 << 30);
        const std::string problem = TransferReference::compareAnswers(fast, reference);
        EXPECT_EQ(problem, "") << start << " -> " << end;
        return problem.empty();
    }
    // Every pair of stations; under the sanitizers, several times slower, a
    // fixed sample of them (the same for the same city).
    bool allPairs(const CityNetwork& net) {
        std::mt19937 sample(static_cast<unsigned>(net.stationsCount));
        for (int a = 1; a < net.stationsCount; ++a) {
            for (int b = 1; b < net.stationsCount; ++b) {
                if (kPairPercent < 100 && !chance(sample, kPairPercent)) continue;
                if (!same(net, net.stationName(a), net.stationName(b))) return false;
            }
        }
        return true;
    }

    // Compares `count` fixed random pairs of a generated preset city (of
    // more than `minStations` stations); with `againFresh`, the search that
    // answered the pairs before must also answer each exactly as a new one.
    void randomPairs(const std::string& preset, int minStations, int count, unsigned seed, bool againFresh) {
        const std::string path = TransferReference::presetCityPath(preset, dir.path().string());
        ASSERT_FALSE(path.empty()) << "the " << preset << " database is missing and cannot be generated";
        auto net = TransferReference::loadCity(path);
        ASSERT_TRUE(net);
        ASSERT_GT(net->stationsCount, minStations);
        std::mt19937 rng(seed);
        int mismatches = 0;
        for (int i = 0; i < count && mismatches < 3; ++i) {
            const std::string start = net->stationName(pick(rng, 1, net->stationsCount - 1));
            const std::string end = net->stationName(pick(rng, 1, net->stationsCount - 1));
            if (!same(*net, start, end)) ++mismatches;
            if (!againFresh) continue;
            const auto reused = search.run(*net, start, end, 0);
            TransferSearch fresh;
            fresh.setProgressOutput(false);
            EXPECT_EQ(reused, fresh.run(*net, start, end, 0)) << start << " -> " << end;
            EXPECT_EQ(search.lastWork(), fresh.lastWork()) << start << " -> " << end;
        }
        EXPECT_GT(kinds[TransferAnswerKind::TwoTransfers], 0);
        EXPECT_GT(kinds[TransferAnswerKind::OneTransfer], 0);
    }

    CityTestDir dir;
    TransferSearch search;
    std::map<TransferAnswerKind, int> kinds;
};

TEST_F(TransferCompareTest, EveryPairOfSmallGeneratedCities) {
    const Shape shapes[] = {
        {3, 8, 1, 3, 5, 5},      // tiny, sparse
        {8, 16, 3, 6, 7, 8},     // small
        {12, 24, 6, 12, 9, 15},  // dense: many groups and ties
    };
    int city = 0;
    for (const Shape& shape : shapes) {
        std::mt19937 rng(1234u + static_cast<unsigned>(city));
        for (int n = 0; n < 40; ++n, ++city) {
            const auto path = randomCity(rng, shape).write(dir / ("city" + std::to_string(city)));
            auto net = TransferReference::loadCity(path.string());
            ASSERT_TRUE(net);
            ASSERT_TRUE(allPairs(*net)) << "city " << city;
        }
    }
    // The cities reach every kind of answer.
    for (auto kind : {TransferAnswerKind::WalkOnly, TransferAnswerKind::Direct, TransferAnswerKind::OneTransfer,
                      TransferAnswerKind::TwoTransfers, TransferAnswerKind::NoRoute}) {
        EXPECT_GT(kinds[kind], 0) << static_cast<int>(kind);
    }
}

TEST_F(TransferCompareTest, EveryPairOfTheDemoCity) {
    const std::string path = TransferReference::presetCityPath("demo", dir.path().string());
    ASSERT_FALSE(path.empty()) << "the demo city database is missing and cannot be generated";
    auto net = TransferReference::loadCity(path);
    ASSERT_TRUE(net);
    ASSERT_GT(net->stationsCount, 10);
    EXPECT_TRUE(allPairs(*net));
}

// The plain reference is slow on the connected metropolis; the sanitizer build,
// several times slower again, compares a fixed share of the same pairs.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kMetropolisPairs = 150;
#else
constexpr int kMetropolisPairs = 3000;
#endif

TEST_F(TransferCompareTest, RandomPairsOfTheMetropolis) {
    randomPairs("metropolis", 1000, kMetropolisPairs, 20240611u, false);
}

// The dense city: busy stops where a hundred lines meet, so the start side's
// expansion meets nearly every line and keeps only the ways it can match.
// The reference is slower still there; a search that answered other pairs
// before must answer exactly as a new one.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kDensePairs = 6;
#else
constexpr int kDensePairs = 40;
#endif

TEST_F(TransferCompareTest, RandomPairsOfTheDenseCity) { randomPairs("dense", 4000, kDensePairs, 20261213u, true); }

// The comparison above lets tied groups and members come in any order, but
// the order is what a traveller sees first: the texts of fixed random pairs
// of the two big generated cities are pinned by a digest (FNV-1a over each
// answer and a line feed, "<none>" for no answer). A change to the search
// that moves one tied route fails here; a deliberate change to the answer
// text or to the generator records new digests.
TEST_F(TransferCompareTest, RouteTextsOfTheBigCitiesStayByteForByte) {
    struct Pinned {
        const char* preset;
        std::uint64_t digest;
    };
    for (const Pinned& p : {Pinned{"dense", 0x563d8fd8f9e67de7ULL}, Pinned{"metropolis", 0x6b4e15e7906156a8ULL}}) {
        const std::string path = TransferReference::presetCityPath(p.preset, dir.path().string());
        ASSERT_FALSE(path.empty()) << p.preset;
        auto net = TransferReference::loadCity(path);
        ASSERT_TRUE(net) << p.preset;
        std::mt19937 rng(1000u);
        std::uniform_int_distribution<int> station(1, net->stationsCount - 1);
        std::uint64_t digest = 14695981039346656037ULL;
        for (int i = 0; i < 500; ++i) {
            const std::string start = net->stationName(station(rng));
            const std::string end = net->stationName(station(rng));
            const auto text = search.run(*net, start, end, 0);
            for (unsigned char c : (text ? *text : std::string("<none>")) + "\n") {
                digest = (digest ^ c) * 1099511628211ULL;
            }
        }
        EXPECT_EQ(digest, p.digest) << p.preset;
    }
}

TEST_F(TransferCompareTest, TheEntryAgreesWithTheSearchItRuns) {
    // The thread's search behind TransferControl keeps its memory between
    // queries; answers must not depend on what was asked before.
    const std::string path = TransferReference::presetCityPath("demo", dir.path().string());
    ASSERT_FALSE(path.empty());
    auto net = TransferReference::loadCity(path);
    ASSERT_TRUE(net);
    std::vector<std::optional<std::string>> first;
    for (int a = 1; a < net->stationsCount; a += 3) {
        first.push_back(
            TransferControl::getTransferResult(*net, net->stationName(a), net->stationName(net->stationsCount - a), 0));
    }
    std::size_t k = 0;
    for (int a = 1; a < net->stationsCount; a += 3, ++k) {
        const auto again = search.run(*net, net->stationName(a), net->stationName(net->stationsCount - a), 0);
        EXPECT_EQ(again, first[k]);
    }
}

}  // namespace
}  // namespace kest
