// The generated cities that the route tests and the benchmarks use: the
// sparse city, whose bus lines wander locally, the metropolis, laid out
// along streets with trunk lines across the centre, crossing lines, feeders
// and neighbourhood lines, connected like a real city, and the dense city,
// laid out the same way with four times the lines, as dense as a real
// metropolitan bus network.

#include "core/global_data.h"
#include "core/transfer_search.h"
#include "platform/foundation/log.h"
#include "platform/map/distance.h"
#include "tests/support/city_db_builder.h"
#include "tools/reference/transfer_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kest {
namespace {

struct GeneratedCity {
    const char* preset;
    int minStations, maxStations;
    int minLines, maxLines;
    int metroLines;
    std::size_t minBusStops, maxBusStops;
    // Share of random pairs of stations answered by a walk or a route of at
    // most two transfers.
    double minWithinTwo, maxWithinTwo;
    // Whether a line stops at every station.
    bool everyStationServed;
    // Random pairs searched for the share above.
    int pairs;
};

void PrintTo(const GeneratedCity& city, std::ostream* out) { *out << city.preset; }

const GeneratedCity kCities[] = {
    {"sparse", 12000, 12000, 1220, 1220, 20, 20, 40, 0.0, 0.5, false, 1500},
    {"metropolis", 2500, 4500, 250, 400, 12, 6, 70, 0.92, 1.0, true, 1500},
    {"dense", 4800, 5600, 1250, 1350, 12, 10, 60, 0.96, 1.0, true, 300},
};

class GeneratedCityTest : public ::testing::TestWithParam<GeneratedCity> {
protected:
    static void SetUpTestSuite() {
        GlobalData::setProgressEnabled(false);
        Log::setStdoutSink([](std::string_view) {});
    }
    static void TearDownTestSuite() {
        Log::setStdoutSink(nullptr);
        GlobalData::setProgressEnabled(true);
        networks().clear();
    }
    // The preset's network, loaded once for the whole suite.
    static std::shared_ptr<const CityNetwork> network(const std::string& preset) {
        auto& loaded = networks()[preset];
        if (!loaded) {
            static CityTestDir scratch;
            const std::string path = TransferReference::presetCityPath(preset, scratch.path().string());
            if (!path.empty()) loaded = TransferReference::loadCity(path);
        }
        return loaded;
    }
    static std::map<std::string, std::shared_ptr<const CityNetwork>>& networks() {
        static std::map<std::string, std::shared_ptr<const CityNetwork>> loaded;
        return loaded;
    }
};

TEST_P(GeneratedCityTest, SizeLinesAndStops) {
    const GeneratedCity& city = GetParam();
    auto net = network(city.preset);
    ASSERT_TRUE(net) << "the " << city.preset << " database is missing and cannot be generated";
    EXPECT_GE(net->stationsCount - 1, city.minStations);
    EXPECT_LE(net->stationsCount - 1, city.maxStations);
    EXPECT_GE(net->linesCount - 1, city.minLines);
    EXPECT_LE(net->linesCount - 1, city.maxLines);
    int metro = 0;
    for (int l = 1; l < net->linesCount; ++l) {
        const auto stops = net->linesAndStations.records(l);
        if (net->isMetroLine(l)) {
            ++metro;
            EXPECT_GE(stops.size(), 10u) << l;
            continue;
        }
        EXPECT_GE(stops.size(), city.minBusStops) << net->lineName(l);
        EXPECT_LE(stops.size(), city.maxBusStops) << net->lineName(l);
        // Two directions: the first counts up, the second (where served) down;
        // no line stops twice at a station.
        std::set<int> stations;
        for (std::size_t k = 0; k < stops.size(); ++k) {
            EXPECT_EQ(stops[k].pm1, static_cast<int>(k) + 1) << net->lineName(l);
            EXPECT_TRUE(stations.insert(stops[k].station).second) << net->lineName(l);
        }
    }
    EXPECT_EQ(metro, city.metroLines);
}

// Walking links go both ways between distinct stations within 200 m, and
// every pair of positioned stations clearly within that distance is linked.
TEST_P(GeneratedCityTest, WalkingLinksJoinEveryNearPair) {
    const GeneratedCity& city = GetParam();
    auto net = network(city.preset);
    ASSERT_TRUE(net);
    ASSERT_TRUE(net->cityStationsCoordinate);
    const CoordinateMap& at = *net->cityStationsCoordinate;
    auto metres = [&](int a, int b) {
        const coordinate* p = at.find(a);
        const coordinate* q = at.find(b);
        return measureDistance({p->latitude, p->longitude}, {q->latitude, q->longitude});
    };
    std::set<std::pair<int, int>> links;
    for (int s : net->cityWalkStationsId.ids())
        for (int n : net->cityWalkStationsId.values(s)) links.insert({s, n});
    EXPECT_GT(links.size(), 1000u);
    for (const auto& [a, b] : links) {
        EXPECT_TRUE(links.count({b, a})) << a << "->" << b;
        EXPECT_NE(a, b);
        // Stored positions are rounded to 1e-5 degree (about a metre).
        if (at.contains(a) && at.contains(b)) {
            EXPECT_LE(metres(a, b), 203.0) << a << "-" << b;
        }
    }
    std::vector<int> byLatitude = at.ids();
    std::sort(byLatitude.begin(), byLatitude.end(),
              [&](int a, int b) { return at.find(a)->latitude < at.find(b)->latitude; });
    int close = 0;
    for (std::size_t i = 0; i < byLatitude.size(); ++i)
        for (std::size_t j = i + 1; j < byLatitude.size(); ++j) {
            int a = byLatitude[i], b = byLatitude[j];
            if (at.find(b)->latitude - at.find(a)->latitude > 0.0025f) break;
            if (metres(a, b) < 197.0) {
                ++close;
                EXPECT_TRUE(links.count({a, b})) << a << "-" << b << " " << metres(a, b);
            }
        }
    EXPECT_GT(close, 500);
}

// Along streets a stop stands only where a line serves it; in the sparse
// city some stations have no line, and not even a walking neighbour with one.
TEST_P(GeneratedCityTest, StationsServedByLines) {
    const GeneratedCity& city = GetParam();
    auto net = network(city.preset);
    ASSERT_TRUE(net);
    int withoutLine = 0, stranded = 0;
    for (int s = 1; s < net->stationsCount; ++s) {
        if (net->stationsAndLines.has(s)) continue;
        ++withoutLine;
        const auto near = net->cityWalkStationsId.values(s);
        if (std::none_of(near.begin(), near.end(), [&](int n) { return net->stationsAndLines.has(n); })) ++stranded;
    }
    if (city.everyStationServed) {
        EXPECT_EQ(withoutLine, 0);
    } else {
        EXPECT_GT(withoutLine, 0);
        EXPECT_GT(stranded, 0);
    }
}

// How many random pairs of distinct stations each city answers within two
// transfers: the metropolis nearly all, like a real city; the sparse city few.
TEST_P(GeneratedCityTest, RandomPairsAnsweredWithinTwoTransfers) {
    const GeneratedCity& city = GetParam();
    auto net = network(city.preset);
    ASSERT_TRUE(net);
    TransferSearch search;
    search.setProgressOutput(false);
    std::mt19937 rng(20240612u);
    std::uniform_int_distribution<int> pick(1, net->stationsCount - 1);
    std::map<TransferAnswerKind, int> kinds;
    const int pairs = city.pairs;
    for (int n = 0; n < pairs; ++n) {
        const int a = pick(rng);
        int b = pick(rng);
        while (b == a) b = pick(rng);
        ASSERT_TRUE(search.run(*net, net->stationName(a), net->stationName(b), 0));
        ++kinds[search.lastKind()];
    }
    auto share = [&](TransferAnswerKind kind) { return static_cast<double>(kinds[kind]) / pairs; };
    const double withinTwo = 1.0 - share(TransferAnswerKind::NoRoute);
    EXPECT_GE(withinTwo, city.minWithinTwo);
    EXPECT_LE(withinTwo, city.maxWithinTwo);
    EXPECT_EQ(kinds[TransferAnswerKind::NoStation], 0);
    // Every kind of route occurs.
    EXPECT_GT(kinds[TransferAnswerKind::Direct], 0);
    EXPECT_GT(kinds[TransferAnswerKind::OneTransfer], 0);
    EXPECT_GT(kinds[TransferAnswerKind::TwoTransfers], 0);
    RecordProperty("direct", std::to_string(share(TransferAnswerKind::Direct)));
    RecordProperty("one", std::to_string(share(TransferAnswerKind::OneTransfer)));
    RecordProperty("two", std::to_string(share(TransferAnswerKind::TwoTransfers)));
    RecordProperty("none", std::to_string(share(TransferAnswerKind::NoRoute)));
}

INSTANTIATE_TEST_SUITE_P(Presets, GeneratedCityTest, ::testing::ValuesIn(kCities),
                         [](const auto& info) { return std::string(info.param.preset); });

}  // namespace
}  // namespace kest
