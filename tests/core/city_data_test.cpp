/*
 * Checks CityData's station and line look-ups, stop order, positions, nearby-station search, metro
 * proximity and line search against small databases built with CityDbBuilder. Each test makes the
 * fixture's object the shared one, marks it local with city "testcity", installs a built database,
 * and loads it through baseDataSet. Online paths are fed by FakeNearStations and by setOnlineLine
 * values in place of the service. Distances are placed with helpers that find points whose
 * truncated distance falls exactly on a radius, so the boundary cases (499 against 500, 200
 * against 201) are tested exactly.
 */
#include "core/city_data.h"

#include "core/near_station_source.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/map/distance.h"
#include "tests/support/city_db_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace kest {
namespace {

// Degrees as the loader keeps them: a whole number of 1e-5 degree in single precision.
float loaded(long long units) { return static_cast<float>(units) / 100000.0f; }

// Latitude of a centre, due south of the point, whose distance to the point
// truncates to `metres` (found by bisection on the same formula).
double centreLatitudeAt(double lat, double lon, double metres) {
    // The search starts 0.1 degree south of the point. The distance shrinks as mid moves north, so
    // a mid that is still too far moves lo up; after 200 halvings the result sits where the
    // distance crosses `metres`.
    double lo = lat - 0.1, hi = lat;
    for (int i = 0; i < 200; ++i) {
        double mid = (lo + hi) / 2;
        if (measureDistance({mid, lon}, {lat, lon}) > metres)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2;
}

// Records every request and answers at once: failure with "no network" when fail is set, otherwise
// success with reply.
class FakeNearStations : public NearStationSource {
public:
    void getNearStationsWithCoordinate(Coordinate center, int distance, const std::string& cityPinyin, Success success,
                                       Failure failure) override {
        asked = {center, distance, cityPinyin};
        if (fail) {
            if (failure) failure("no network");
            return;
        }
        success(reply);
    }
    struct Asked {
        Coordinate center;
        int distance = 0;
        std::string city;
    } asked;
    Value reply = Value::array();
    bool fail = false;
};

class CityDataTest : public ::testing::Test {
protected:
    // The shared pointer is set before anything else, so code that reads CityData::shared() sees
    // this fixture's object.
    void SetUp() override {
        CityData::setShared(&app_);
        app_.setECity("testcity");
        app_.setLocalDB(true);
    }
    void TearDown() override { CityData::setShared(nullptr); }

    void install(const CityDbBuilder& b) {
        home_.install(b, "testcity");
        // The database must be loaded by baseDataSet after installing; installing alone changes
        // nothing in memory.
        app_.baseDataSet("testcity");
    }

    CityTestHome home_;
    CityData app_;
};

CityDbBuilder lineCity() {
    CityDbBuilder b;
    b.category(1, "公交线路");
    b.line(3, "3路").line(5, "5路").line(8, "8路").line(9, "无站线");
    b.station(1, "甲", "JIA").station(2, "乙", "YI").station(3, "丙", "BING").station(4, "丁", "DING");
    // Line 3 (new 1) stops twice at 甲: first with pm 2/5, then with pm 6/1.
    b.stop(2, 3, 1, 6).stop(1, 3, 2, 5).stop(3, 3, 3, 4).stop(1, 3, 6, 1);
    // Line 5 (new 2): table order 丙, 甲, 乙.
    b.stop(3, 5, 2, 0, 1).stop(1, 5, 1, 3).stop(2, 5, 3, 2);
    b.stop(4, 8, 1, 1);
    return b;
}

TEST_F(CityDataTest, NamesAndIds) {
    install(lineCity());
    // Id 0, unknown ids and negative ids give an empty name, and an unknown name gives id 0.
    EXPECT_EQ(app_.stationNameWithId(0), "");
    EXPECT_EQ(app_.stationNameWithId(2), "乙");
    EXPECT_EQ(app_.stationNameWithId(99), "");
    EXPECT_EQ(app_.stationIdWithName(""), 0);
    EXPECT_EQ(app_.stationIdWithName("丁"), 4);
    EXPECT_EQ(app_.stationIdWithName("戊"), 0);
    EXPECT_EQ(app_.lineNameWithId(2), "5路");
    EXPECT_EQ(app_.lineNameWithId(0), "");
    EXPECT_EQ(app_.lineNameWithId(-1), "");
    EXPECT_EQ(app_.originalLineIdWithId(2), 0);
    EXPECT_EQ(app_.stationsAndLines()->size(), 5);
    EXPECT_EQ(app_.linesAndStations()->size(), 5);
    // Look-ups add nothing to the maps.
    EXPECT_EQ(GlobalData::current()->cityStationsNameToId.size(), 5u);
}

TEST_F(CityDataTest, LinesOfAStationTakeThePmOfTheFirstRecordOnEachLine) {
    install(lineCity());
    auto tuples = app_.getStationAndLinesWithStationId(1);
    ASSERT_TRUE(tuples);
    std::vector<StationLineTuple> expected = {{1, 1, 2, 5, 0}, {1, 1, 2, 5, 0}, {1, 2, 1, 3, 0}};
    EXPECT_EQ(*tuples, expected);
    // Station ids 0 and 5 are outside the four stations, so both give no result.
    EXPECT_FALSE(app_.getStationAndLinesWithStationId(0));
    EXPECT_FALSE(app_.getStationAndLinesWithStationId(5));
}

TEST_F(CityDataTest, StopsOfALineInTableOrder) {
    install(lineCity());
    auto tuples = app_.getLineAndStationsWithLineId(2);
    ASSERT_TRUE(tuples);
    // The stops keep their table order 丙, 甲, 乙, not the order given by the sequence field.
    std::vector<StationLineTuple> expected = {{3, 2, 2, 0, 1}, {1, 2, 1, 3, 0}, {2, 2, 3, 2, 0}};
    EXPECT_EQ(*tuples, expected);
    EXPECT_FALSE(app_.getLineAndStationsWithLineId(4));  // a line without stops
    EXPECT_FALSE(app_.getLineAndStationsWithLineId(0));
    EXPECT_FALSE(app_.getLineAndStationsWithLineId(5));
}

TEST_F(CityDataTest, StationWithoutBlockIsLogged) {
    CityDbBuilder b = lineCity();
    b.station(7, "孤", "GU");
    install(b);
    std::vector<std::string> log;
    Log::setSink([&](std::string_view l) { log.emplace_back(l); });
    EXPECT_FALSE(app_.getStationAndLinesWithStationId(5));
    EXPECT_FALSE(app_.getLineAndStationsWithLineId(4));
    // The sink is cleared before the checks because it captures the local vector by reference.
    Log::setSink(nullptr);
    EXPECT_NE(std::find(log.begin(), log.end(), "crash globalData->stationsAndLines[stationId]:5"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "empty data globalData->linesAndStations[lineId]:4"), log.end());
}

TEST_F(CityDataTest, DistanceIsTruncatedTowardZero) {
    Coordinate a{30.0, 120.0};
    // For each case the centre is placed due south, and the result must be the floor of the exact
    // distance; for example, 0.4 gives 0 and 199.99 gives 199.
    for (double m : {0.4, 199.99, 200.0, 500.7, 12345.9}) {
        Coordinate b{centreLatitudeAt(30.0, 120.0, m), 120.0};
        EXPECT_EQ(app_.measureDistanceFrom(a, b), static_cast<int>(std::floor(measureDistance(a, b)))) << m;
    }
    EXPECT_EQ(app_.measureDistanceFrom(a, a), 0);
}

TEST_F(CityDataTest, ExchangeSortOrder) {
    NearStationsResult r;
    r.distances = {300, 100, 300, 200};
    r.stations = {{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}};
    app_.sortStationsByDistance(r);
    // The two 300 entries swap places ('a' came first but ends last), so a short input is not
    // sorted stably.
    EXPECT_EQ(r.distances, (std::vector<int>{100, 200, 300, 300}));
    std::vector<std::string> names;
    for (auto& s : r.stations) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "d", "c", "a"}));  // the first 300 ends last
}

// A long answer (a faulty service's) is sorted in n log n: nearest first,
// stations at equal distances in the order they came.
TEST_F(CityDataTest, ALongAnswerIsSortedStablyNearestFirst) {
    NearStationsResult r;
    const int n = 5000;
    for (int i = 0; i < n; ++i) {
        // Because 97 is prime and 7919 is not a multiple of it, i mod 97 alone decides the
        // distance, giving 97 values with about 51 stations each.
        r.distances.push_back((i * 7919) % 97);  // many ties
        r.stations.push_back({std::to_string(i), {}});
    }
    app_.sortStationsByDistance(r);
    ASSERT_EQ(r.distances.size(), static_cast<std::size_t>(n));
    ASSERT_EQ(r.stations.size(), static_cast<std::size_t>(n));
    for (int i = 1; i < n; ++i) {
        ASSERT_LE(r.distances[i - 1], r.distances[i]) << i;
        // Within a tie the original indices must rise, which is what a stable sort gives.
        if (r.distances[i - 1] == r.distances[i]) {
            ASSERT_LT(std::stoi(r.stations[i - 1].name), std::stoi(r.stations[i].name)) << "tie at " << i;
        }
    }
    for (int i = 0; i < n; ++i)
        ASSERT_EQ((std::stoi(r.stations[i].name) * 7919) % 97, r.distances[i]) << "pairs stay together";
}

TEST_F(CityDataTest, NearbyOfflineRadiusIsStrict) {
    // Three stations on one meridian; the centre is placed so that they lie
    // 499.x, 500.x and 120.x metres away.
    CityDbBuilder b;
    b.category(1, "公交线路").line(1, "1路");
    b.station(1, "近", "JIN").station(2, "边", "BIAN").station(3, "中", "ZHONG").station(4, "无位", "WUWEI");
    b.stop(1, 1, 1).stop(2, 1, 2).stop(3, 1, 3).stop(4, 1, 4);
    const long long lon = 12000000;
    // Coordinates are whole units of 1e-5 degree: 12000000 is 120 degrees of longitude, and
    // 3000500 is 30.005 degrees of latitude.
    b.coordinateRow(1, lon, 3000500).coordinateRow(2, lon, 3000600).coordinateRow(3, lon, 3000100);
    install(b);
    double lonDeg = loaded(lon);
    // Centre below the stations so that station 1 is at 499.5 m.
    double centreLat = centreLatitudeAt(loaded(3000500), lonDeg, 499.5);
    Coordinate centre{centreLat, lonDeg};
    int d1 = app_.measureDistanceFrom({loaded(3000500), lonDeg}, centre);
    int d2 = app_.measureDistanceFrom({loaded(3000600), lonDeg}, centre);
    ASSERT_EQ(d1, 499);
    ASSERT_GT(d2, 500);
    auto near = app_.getNearStationsWithCenter(centre, 500);
    // With radius 500, 中 comes first as the nearest and 近 at 499 m follows; 边 is beyond 500 m, and
    // 无位 has no coordinate row.
    ASSERT_EQ(near.stations.size(), 2u);
    EXPECT_EQ(near.stations[0].name, "中");
    EXPECT_EQ(near.stations[1].name, "近");
    EXPECT_EQ(near.distances[1], 499);
    EXPECT_FLOAT_EQ(near.stations[1].point.x, loaded(3000500));  // x is the latitude
    EXPECT_FLOAT_EQ(near.stations[1].point.y, loaded(lon));
    // With the radius equal to a distance, that station is out.
    auto exact = app_.getNearStationsWithCenter(centre, 499);
    EXPECT_EQ(exact.stations.size(), 1u);
    EXPECT_EQ(app_.getNearStationsWithCenter(centre, 0).stations.size(), 0u);
}

TEST_F(CityDataTest, NearbyOnlineAsksTheServiceAndSorts) {
    FakeNearStations fake;
    // The coordinates come both as strings and as numbers, and both forms must be read.
    fake.reply = Value::array({Value{{"zhan", "远站"}, {"xzhan", "12000000"}, {"yzhan", "3000900"}},
                               Value{{"zhan", "近站"}, {"xzhan", 12000000}, {"yzhan", 3000100}}});
    app_.setNearStationSource(&fake);
    app_.setLocalDB(false);
    app_.setECity("shanghai");
    Coordinate centre{30.0, 120.0};
    auto near = app_.getNearStationsWithCenter(centre, 800);
    EXPECT_EQ(fake.asked.distance, 800);
    EXPECT_EQ(fake.asked.city, "shanghai");
    EXPECT_EQ(fake.asked.center, centre);
    ASSERT_EQ(near.stations.size(), 2u);
    EXPECT_EQ(near.stations[0].name, "近站");
    // yzhan fills x (the latitude) in units of 1e-5 degree, and the distance is measured from the
    // centre to that loaded point.
    EXPECT_FLOAT_EQ(near.stations[0].point.x, 3000100 / 100000.0f);
    EXPECT_EQ(near.distances[0],
              app_.measureDistanceFrom(centre, {near.stations[0].point.x, near.stations[0].point.y}));
    EXPECT_GT(near.distances[1], 800);  // no radius test: the server applied it

    fake.fail = true;
    // A failed request gives empty station and distance lists.
    auto failed = app_.getNearStationsWithCenter(centre, 800);
    EXPECT_TRUE(failed.stations.empty());
    EXPECT_TRUE(failed.distances.empty());
    // The source is cleared so that the object does not keep a pointer to the fake after it goes
    // out of scope.
    app_.setNearStationSource(nullptr);
}

// Integer offsets (1e-5 degree) of a point north-east of (lat, lon) whose
// loaded distance truncates to `metres`.
std::pair<long long, long long> offsetAt(long long lat, long long lon, int metres, const CityData& app) {
    // The search scans 100 to 199 units north and 0 to 299 units east and returns the first offset
    // whose truncated distance equals `metres`; {0, 0} means none was found, which the callers'
    // ASSERT_NE rejects.
    for (long long dy = 100; dy < 200; ++dy)
        for (long long dx = 0; dx < 300; ++dx) {
            int d = app.measureDistanceFrom({loaded(lat), loaded(lon)}, {loaded(lat + dy), loaded(lon + dx)});
            if (d == metres) return {dy, dx};
        }
    return {0, 0};
}

TEST_F(CityDataTest, MetroTestAt200And201Metres) {
    const long long lat = 3000000, lon = 12000000;
    auto at200 = offsetAt(lat, lon, 200, app_);
    auto at201 = offsetAt(lat, lon, 201, app_);
    ASSERT_NE(at200.first, 0);
    ASSERT_NE(at201.first, 0);
    CityDbBuilder b;
    b.category(1, "公交线路").category(2, "地铁线路", 1);
    b.line(1, "1路", 1).line(2, "地铁1号线", 2);
    b.station(1, "地铁站", "DITIE").station(2, "近处", "JINCHU").station(3, "远处", "YUANCHU");
    b.station(4, "无位", "WUWEI").station(5, "零位", "LINGWEI");
    b.stop(1, 2, 1).stop(2, 1, 1).stop(3, 1, 2).stop(4, 1, 3).stop(5, 1, 4);
    // 地铁站 is the metro stop at the base point. 近处 is placed 200 m away and 远处 201 m away; 无位 has
    // no row, and 零位 is stored at 0, 0.
    b.coordinateRow(1, lon, lat);
    b.coordinateRow(2, lon + at200.second, lat + at200.first);
    b.coordinateRow(3, lon + at201.second, lat + at201.first);
    b.coordinateRow(5, 0, 0);
    install(b);
    EXPECT_TRUE(app_.checkIsNearMetroStationWithId(1));   // a metro station itself
    // 200 m still counts as near, so the limit includes 200.
    EXPECT_TRUE(app_.checkIsNearMetroStationWithId(2));   // 200 m
    EXPECT_FALSE(app_.checkIsNearMetroStationWithId(3));  // 201 m
    EXPECT_FALSE(app_.checkIsNearMetroStationWithId(4));  // no position
    EXPECT_FALSE(app_.checkIsNearMetroStationWithId(5));  // no usable position
    EXPECT_FALSE(app_.checkIsNearMetroStationWithId(0));
}

TEST_F(CityDataTest, CoordinatesOfStations) {
    CityDbBuilder b = lineCity();
    b.coordinateRow(1, 12100000, 3100000);  // stop row 1 is 乙's
    b.coordinateRow(8, 0, 0);               // 丁: stored without a usable position
    install(b);
    EXPECT_TRUE(app_.checkCoordinate());
    auto p = app_.getCoordinateWithStationName("乙");
    ASSERT_TRUE(p);
    // Values are divided by 100000, so 3100000 gives 31.0 and 12100000 gives 121.0, with x as the
    // latitude.
    EXPECT_FLOAT_EQ(p->x, 31.0f);
    EXPECT_FLOAT_EQ(p->y, 121.0f);
    auto zero = app_.getCoordinateWithStationId(4);
    // A stored 0, 0 position is still returned by id, while 甲 has no coordinate row and gives no
    // value.
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->x, 0.0f);
    EXPECT_FALSE(app_.getCoordinateWithStationId(1));
    EXPECT_FALSE(app_.getCoordinateWithStationName("没有"));
}

TEST_F(CityDataTest, CityWithoutPositions) {
    CityDbBuilder b = lineCity();
    b.withoutCoordinateTable();
    install(b);
    EXPECT_FALSE(app_.checkCoordinate());
    EXPECT_FALSE(app_.getCoordinateWithStationId(1));
    EXPECT_TRUE(app_.getNearStationsWithCenter({30, 120}, 100000).stations.empty());
    EXPECT_FALSE(app_.checkIsNearMetroStationWithId(1));
}

TEST_F(CityDataTest, LineDetailsFromTheCityDatabase) {
    CityDbBuilder b = lineCity();
    b.line(12, "K'1路", 1);
    b.lineOthers(5, "06:00-22:00", 3, "2024-01-02", "早班<br/>晚班", "2元");
    b.lineOthers(12, "07:00", 4, "2024-03-04", "", "1元");
    install(b);
    auto line = app_.getLineByLineName("5路");
    ASSERT_TRUE(line);
    EXPECT_EQ((*line)["id"], 2);  // database id 5 -> new id 2
    EXPECT_EQ((*line)["linetime"], "06:00-22:00");
    EXPECT_EQ((*line)["company"], "3");
    EXPECT_EQ((*line)["lastupdate"], "2024-01-02");
    EXPECT_EQ((*line)["note"], "早班<br/>晚班");
    EXPECT_EQ((*line)["fare"], "2元");
    auto quoted = app_.getLineByLineName("K'1路");  // bound: a quote in the name is found
    ASSERT_TRUE(quoted);
    EXPECT_EQ((*quoted)["id"], 5);
    EXPECT_FALSE(app_.getLineByLineName("3路"));  // no linesothers row
    EXPECT_FALSE(app_.getLineByLineName("不存在"));
    app_.setECity("nocity");
    // The look-up for a missing city returns nothing, and the check below shows it does not create
    // a database file.
    EXPECT_FALSE(app_.getLineByLineName("5路"));
    EXPECT_FALSE(Files::exists(home_.cityDbPath("nocity")));
}

TEST_F(CityDataTest, LineSearchOffline) {
    CityDbBuilder b = lineCity();
    b.line(20, "5路", 1).stop(1, 20, 1);  // same name as line 5
    b.line(21, "15路", 1).stop(2, 21, 1);
    b.line(22, "25路", 1);  // no stops
    install(b);
    std::set<Value> set;
    app_.searchLineWithString("5", set);
    // Two lines named 5路 give one set entry. 25路, which has no stops, is left out, and 3路 does not
    // contain "5".
    EXPECT_EQ(set, (std::set<Value>{Value{{"name", "5路"}}, Value{{"name", "15路"}}}));
    std::set<Value> none;
    app_.searchLineWithString("", none);
    EXPECT_TRUE(none.empty());
    app_.searchLineWithString("路", none);
    // "路" matches 3路, 5路, 8路 and 15路. 无站线 does not contain it, and 25路 has no stops.
    EXPECT_EQ(none.size(), 4u);  // 3路 5路 8路 15路
}

TEST_F(CityDataTest, LineSearchOnline) {
    app_.setLocalDB(false);
    // Only the kinds named here are searched, so 1号专线 under "其他" is not found even though it
    // contains "1".
    app_.setOnlineLineKinds(Value::array({"公交", "地铁"}));
    app_.setOnlineLineData(
        Value{{"公交", Value::array({Value{{"busw", "1路"}, {"code", "a"}}, Value{{"busw", "11路"}, {"code", "b"}},
                                     Value{{"busw", "2路"}, {"code", "c"}}})},
              {"地铁", Value::array({Value{{"busw", "地铁1号线"}, {"code", "d"}}})},
              {"其他", Value::array({Value{{"busw", "1号专线"}, {"code", "e"}}})}});
    std::set<Value> set;
    app_.searchLineWithString("1", set);
    std::set<std::string> codes;
    for (const auto& v : set) codes.insert(v["code"].get<std::string>());
    EXPECT_EQ(codes, (std::set<std::string>{"a", "b", "d"}));  // only kinds that are listed
}

TEST_F(CityDataTest, BaseDataSetNeedsAUsableDatabase) {
    install(lineCity());
    ASSERT_EQ(app_.stationIdWithName("甲"), 1);
    CityDbBuilder old;
    old.category(1, "公交线路").line(1, "旧线").station(1, "旧站", "JIU").stop(1, 1, 1);
    old.withoutWalkTable();
    home_.install(old, "oldcity");
    // The older database without a walk table is refused, and the data loaded before stays in
    // place.
    app_.baseDataSet("oldcity");  // older format: nothing loaded
    EXPECT_EQ(app_.stationIdWithName("甲"), 1);
    app_.baseDataSet("nocity");  // missing: nothing loaded, nothing created
    EXPECT_FALSE(Files::exists(home_.cityDbPath("nocity")));
    // 旧站 was never loaded, because both switches were refused.
    EXPECT_EQ(app_.stationIdWithName("旧站"), 0);
}

TEST_F(CityDataTest, RouteQueryWithUnknownStationIsEmpty) {
    install(lineCity());
    // An unknown or empty station name gives an empty string and no route.
    EXPECT_EQ(app_.getTransferResultWithStartStationName("甲", "没有这个站"), "");
    EXPECT_EQ(app_.getTransferResultWithStartStationName("", "乙"), "");
}

TEST_F(CityDataTest, PropertiesAreKeptPerObject) {
    EXPECT_EQ(app_.eCity(), "testcity");
    app_.setCurrentCity("北京");
    EXPECT_EQ(app_.currentCity(), "北京");
    app_.setCurrentCity(std::nullopt);
    EXPECT_FALSE(app_.currentCity());
    app_.setHasCoordinate(true);
    EXPECT_TRUE(app_.hasCoordinate());
    EXPECT_EQ(CityData::shared(), &app_);
}

TEST(CityDataSharedTest, FirstObjectMadeIsTheSharedOne) {
    CityData::setShared(nullptr);
    {
        CityData first;
        // Making a second object does not take over the shared slot; only setShared changes it.
        CityData second;
        EXPECT_EQ(CityData::shared(), &first);
        CityData::setShared(&second);
        EXPECT_EQ(CityData::shared(), &second);
    }
    EXPECT_EQ(CityData::shared(), nullptr);  // cleared when that object goes
}

}  // namespace
}  // namespace kest
