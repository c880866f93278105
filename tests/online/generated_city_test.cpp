// The fake bus service over a city made by the city generator: its online
// answers must agree with what the offline network says about the same city.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "core/global_data.h"
#include "core/transfer_control.h"
#include "platform/map/distance.h"
#include "tests/online/online_fixture.h"

namespace kest::testing {
namespace {

// Replaces the small test city with one made by the city generator, so the fake service and the
// offline network answer from the same file.
class GeneratedCityTest : public OnlineTest {
protected:
    std::filesystem::path cityDatabase(const std::filesystem::path& folder) override {
        Files::createDirectories(folder);
        std::filesystem::path out = folder / kCity;
        std::string tool = std::string(KEST_BUILD_DIR) + "/tools/kest-citygen/kest-citygen";
        // Both paths are wrapped in single quotes and the tool's output is discarded; a nonzero
        // exit fails the test, yet the path is still returned.
        std::string command = "'" + tool + "' demo 1 '" + out.string() + "' > /dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return out;
    }

    // For calls that answer before returning; an absent failure message becomes "(none)" so the
    // expectation still prints something.
    Value sync(const std::function<void(UserControl::SuccessBlock, UserControl::FailureBlock)>& call) {
        Value data;
        std::optional<std::string> failure;
        call([&](const Value& reply) { data = reply; },
             [&](std::optional<std::string> m) { failure = m.value_or("(none)"); });
        EXPECT_FALSE(failure) << *failure;
        return data;
    }

    // For calls that answer later: no failure block is passed, the main loop is pumped until a
    // reply arrives, and a timeout gives an empty Value.
    Value async(const std::function<void(UserControl::SuccessBlock, UserControl::FailureBlock)>& call) {
        std::optional<Value> data;
        call([&](const Value& reply) { data = reply; }, {});
        EXPECT_TRUE(pumpUntil([&] { return data.has_value(); }));
        return data.value_or(Value());
    }

    std::shared_ptr<const CityNetwork> network = nullptr;
    void SetUp() override {
        OnlineTest::SetUp();
        network = GlobalData::current();
        // These bounds ensure the generated city is large enough for the loops below to check
        // something.
        ASSERT_GT(network->stationsCount, 10);
        ASSERT_GT(network->linesCount, 3);
    }
};

TEST_F(GeneratedCityTest, CatalogueHoldsEveryLineOfTheCity) {
    Value kinds = async([](auto s, auto f) { user().getLineKindsWithCityPinyin(kCity, s, f); });
    std::multiset<std::string> online;
    for (const auto& [kind, lines] : kinds.items()) {
        Value ofKind = sync([&](auto s, auto f) { user().getLinesWithKindName(kind, kCity, s, f); });
        EXPECT_EQ(ofKind, lines) << kind;
        // A multiset keeps repeated line names, so a line listed twice, or missing, changes the
        // comparison.
        for (const Value& line : lines) online.insert(line["busw"].get<std::string>());
    }
    std::multiset<std::string> offline;
    for (int id = 1; id < network->linesCount; ++id) offline.insert(network->lineName(id));
    EXPECT_EQ(online, offline);
}

TEST_F(GeneratedCityTest, LineRecordsListTheStopsOfTheOfflineNetwork) {
    for (int id = 1; id < network->linesCount; ++id) {
        const std::string& name = network->lineName(id);
        Value line = sync([&](auto s, auto f) { user().getLineInfo(":" + name, kCity, s, f); });
        // Offline stops of the first direction, in pm1 order.
        std::map<int, std::string> byPosition;
        for (const stationDetail& record : network->linesAndStations.records(id))
            if (record.pm1 >= 1) byPosition[record.pm1] = network->stationName(record.station);
        std::vector<std::string> offline;
        for (const auto& [pm, station] : byPosition) offline.push_back(station);
        const Value& zhans = line["zhans"];
        // The "hx" list is used when present, and "qc" otherwise.
        const Value& first = zhans.contains("hx") ? zhans["hx"] : zhans["qc"];
        std::vector<std::string> online;
        for (const Value& stop : first) online.push_back(stop["zhan"]);
        EXPECT_EQ(online, offline) << name;
    }
}

TEST_F(GeneratedCityTest, StationRecordsListTheLinesOfTheOfflineNetwork) {
    for (int id = 1; id < network->stationsCount; ++id) {
        const std::string& name = network->stationName(id);
        if (network->stationId(name) != id) continue;  // a repeated name asks for its first station
        Value station = sync([&](auto s, auto f) { user().getStationInfo(":" + name, kCity, s, f); });
        std::set<std::string> online, offline;
        // Sets compare the lines without regard to order or repeats.
        for (const Value& line : station["lines"]) online.insert(line["busw"].get<std::string>());
        for (const stationDetail& record : network->stationsAndLines.records(id))
            offline.insert(network->lineName(record.line));
        EXPECT_EQ(online, offline) << name;
    }
}

TEST_F(GeneratedCityTest, NearbyStationsLieWithinTheDistance) {
    ASSERT_TRUE(network->cityStationsCoordinate);
    // The first station in the coordinate table is the centre; at distance zero from itself, it is
    // expected first in the reply.
    int centre = network->cityStationsCoordinate->ids().front();
    const coordinate* where = network->cityStationsCoordinate->find(centre);
    Coordinate point{where->latitude, where->longitude};
    Value stations = sync([&](auto s, auto f) { user().getNearStationsWithCoordinate(point, 1500, kCity, s, f); });
    ASSERT_FALSE(stations.empty());
    EXPECT_LE(stations.size(), 20u);
    EXPECT_EQ(stations[0]["zhan"], network->stationName(centre));
    for (const Value& station : stations) {
        // Positions come as integers in units of 1e-5 degrees, latitude from yzhan and longitude
        // from xzhan; for example 3123456 becomes 31.23456.
        Coordinate at{intValue(station["yzhan"]) / 1e5, intValue(station["xzhan"]) / 1e5};
        // The extra half metre allows for the rounding of those integer positions.
        EXPECT_LE(measureDistance(point, at), 1500.5) << station.dump();
    }
}

TEST_F(GeneratedCityTest, RoutePlansFollowTheOfflineRouteSearch) {
    int asked = 0;
    for (int from = 1; from < network->stationsCount && asked < 12; from += 7) {
        // Pairs run inward from both ends: with 50 stations, from 1, 8, 15 pair with 49, 42, 35,
        // up to 12 pairs.
        int to = network->stationsCount - from;
        if (to <= 0 || to == from) continue;
        std::string start = network->stationName(from), end = network->stationName(to);
        if (network->stationId(start) != from || network->stationId(end) != to) continue;
        std::optional<std::string> text = TransferControl::getTransferResult(start, end, 0);
        std::optional<Value> offline = text ? parseJson(*text) : std::nullopt;
        // Pairs the offline search cannot connect are skipped and not counted.
        if (!offline || (*offline)["result"].empty()) continue;
        ++asked;
        Value plans = sync([&](auto s, auto f) { user().queryTransferFrom(start, end, start, end, kCity, s, f); });
        // The online answer holds the offline plans, capped at 8.
        ASSERT_EQ(plans.size(), std::min<std::size_t>(8, (*offline)["result"].size())) << start << " -> " << end;
        for (const Value& plan : plans) {
            EXPECT_EQ(plan["zhan"].front()["zhan"], start);
            EXPECT_EQ(plan["zhan"].back()["zhan"], end);
            // Each plan has one line between each pair of consecutive stops.
            EXPECT_EQ(plan["line"].size() + 1, plan["zhan"].size());
            for (const Value& stop : plan["zhan"]) EXPECT_NE(network->stationId(stringValue(stop["zhan"])), 0);
        }
    }
    // At least three pairs must have been compared, so the loop did not pass by skipping them all.
    EXPECT_GT(asked, 2);
}

}  // namespace
}  // namespace kest::testing
