/*
 * Tests how GlobalData loads a city database built by CityDbBuilder into a CityNetwork snapshot,
 * which is then read through GlobalData::current(). Each test builds a database, writes it under
 * the fixture's temporary folder and loads it through the shared instance. The fixture captures
 * every stdout log line, so tests can count the progress messages a load prints. The tests cover:
 * renumbering from database ids to compact ids, block layout, category lists, line flags, walking
 * arrays and coordinates. They also check that a reload replaces the previous city wholly, that a
 * failed load keeps it, and that readers querying during reloads always see one whole city.
 */
#include "core/global_data.h"

#include "platform/foundation/log.h"
#include "tests/support/city_db_builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kest {
namespace {

// Copies a span into a vector so EXPECT_EQ can compare it with a vector literal and print both
// sides on failure.
std::vector<int> toVector(std::span<const int> s) { return {s.begin(), s.end()}; }

// Holds the block-record fields the tests compare; the defaulted == lets whole vectors of records
// be compared at once.
struct Rec {
    int station, line, pm1, pm2, pm3;
    bool operator==(const Rec&) const = default;
};

// Collects the records of block `id` in the order the block yields them, so table order can be
// checked.
std::vector<Rec> records(const DetailBlocks& blocks, int id) {
    std::vector<Rec> out;
    for (const auto& r : blocks.records(id)) out.push_back({r.station, r.line, r.pm1, r.pm2, r.pm3});
    return out;
}

class GlobalDataTest : public ::testing::Test {
protected:
    // Progress logging is switched on and every stdout line is appended to out_; the mutex keeps
    // appends and printed() from racing if the sink runs on another thread.
    void SetUp() override {
        GlobalData::setProgressEnabled(true);  // other fixtures turn it off
        Log::setStdoutSink([this](std::string_view line) {
            std::lock_guard<std::mutex> lock(outMutex_);
            out_.emplace_back(line);
        });
    }
    // The sink lambda captures this, so it must be cleared before the fixture is destroyed, or
    // later log lines would reach a dead vector.
    void TearDown() override { Log::setStdoutSink(nullptr); }

    // Writes the builder to dir_/name, loads that path and returns whatever snapshot is current
    // afterwards; the load's result is ignored, so after a failed load this returns the earlier
    // city.
    std::shared_ptr<const CityNetwork> load(const CityDbBuilder& city, const std::string& name = "city") {
        auto path = city.write(dir_ / name);
        GlobalData::sharedInstance()->baseDataSettingWithCityPinyin(path.string());
        return GlobalData::current();
    }
    // Counts exact matches among captured lines; a message logged by two loads gives 2, which
    // tests use to tell loads apart.
    int printed(const std::string& line) {
        std::lock_guard<std::mutex> lock(outMutex_);
        int n = 0;
        for (const auto& l : out_) n += l == line;
        return n;
    }

    // Temporary folder holding the database files that tests write.
    CityTestDir dir_;
    std::mutex outMutex_;
    std::vector<std::string> out_;
};

// Stations 10, 20, 30 and lines 5, 7 in scrambled table order.
CityDbBuilder smallCity() {
    CityDbBuilder b;
    // Station rows are added out of id order, so renumbering by ascending database id gives 10→1,
    // 20→2, 30→3 whatever the row order.
    b.station(20, "乙站", "YIZHAN").station(10, "甲站", "JIAZHAN").station(30, "丙站", "BINGZHAN");
    // Category 3 gets no line, which CategoriesListTheirLinesAscending relies on.
    b.category(1, "公交线路").category(2, "地铁线路", 1).category(3, "空类别");
    b.line(7, "7路", 1).line(5, "地铁1号线", 2);
    b.stop(20, 7, 1, 3).stop(10, 7, 2, 2).stop(30, 7, 3, 1);  // line 7: B, A, C in table order
    b.stop(25, 7, 4, 0);                                      // station 25 does not exist: skipped
    b.stop(10, 5, 1, 2).stop(20, 5, 2, 1);
    b.stop(10, 99, 1);  // line 99 does not exist: skipped
    return b;
}

// Slot 0 is counted: three stations give stationsCount 4 and two lines give linesCount 3, matching
// the block array sizes and each flag array's length; slot 0's header count equals its array's
// size.
TEST_F(GlobalDataTest, CountsAndHeadersOfTheArrays) {
    auto net = load(smallCity());
    EXPECT_EQ(net->stationsCount, 4);
    EXPECT_EQ(net->linesCount, 3);
    ASSERT_EQ(net->stationsAndLines.size(), 4);
    ASSERT_EQ(net->linesAndStations.size(), 3);
    EXPECT_EQ(net->stationsAndLines[0]->count, 4);
    EXPECT_EQ(net->linesAndStations[0]->count, 3);
    EXPECT_EQ(net->stationsAndLines[0]->station, 0);
    EXPECT_EQ(net->cityLinesFlags[0].size(), 3u);
    EXPECT_EQ(net->cityLinesFlags[1].size(), 3u);
}

// Unknown database ids map to 0: id 25 has stop rows but no station row, and 0 and -1 never occur.
TEST_F(GlobalDataTest, RenumberingFollowsDatabaseIdOrder) {
    auto net = load(smallCity());
    struct Case {
        long long db;
        int station;
    } stations[] = {{10, 1}, {20, 2}, {30, 3}, {25, 0}, {0, 0}, {-1, 0}};
    for (auto c : stations) EXPECT_EQ(net->cityStationsNewId.find(c.db), c.station) << c.db;
    EXPECT_EQ(net->cityLinesNewId.find(5), 1);
    EXPECT_EQ(net->cityLinesNewId.find(7), 2);
    EXPECT_EQ(net->cityLinesNewId.find(99), 0);
    EXPECT_EQ(net->stationName(1), "甲站");
    EXPECT_EQ(net->stationName(2), "乙站");
    EXPECT_EQ(*net->cityStationsIdToPinyin.find(3), "BINGZHAN");
    // Pinyin lookup of id 0 yields null, whereas the name maps hold "" for id 0, as the checks
    // below show.
    EXPECT_EQ(net->cityStationsIdToPinyin.find(0), nullptr);
    EXPECT_EQ(net->lineName(1), "地铁1号线");
    EXPECT_EQ(net->lineName(2), "7路");
    EXPECT_EQ(*net->cityLinesIdToName.find(0), "");
    EXPECT_EQ(*net->cityStationsIdToName.find(0), "");
    // The empty name resolves to 0.
    EXPECT_EQ(net->stationId(""), 0);
    EXPECT_EQ(net->stationId("丙站"), 3);
}

TEST_F(GlobalDataTest, BlocksKeepTableOrderAndSkipUnknownRows) {
    auto net = load(smallCity());
    // Line 7 (new 2): rows B, A, C whatever their pm values; the row naming station 25 is gone.
    EXPECT_EQ(net->linesAndStations[2]->count, 4);
    EXPECT_EQ(records(net->linesAndStations, 2), (std::vector<Rec>{{2, 2, 1, 3, 0}, {1, 2, 2, 2, 0}, {3, 2, 3, 1, 0}}));
    EXPECT_EQ(records(net->linesAndStations, 1), (std::vector<Rec>{{1, 1, 1, 2, 0}, {2, 1, 2, 1, 0}}));
    // Station 10 (new 1): its rows on line 7 then line 5; line 99's row is gone.
    EXPECT_EQ(records(net->stationsAndLines, 1), (std::vector<Rec>{{1, 2, 2, 2, 0}, {1, 1, 1, 2, 0}}));
    EXPECT_EQ(net->stationsAndLines[3]->count, 2);
    // The compact line ids follow the records of every block.
    for (int i = 1; i < net->stationsAndLines.size(); ++i) {
        std::vector<int> lines;
        for (const auto& r : net->stationsAndLines.records(i)) lines.push_back(r.line);
        const auto ids = net->stationsAndLines.lineIds(i);
        EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), lines) << i;
    }
    // Both slot 0 and one past the end answer an empty span rather than failing.
    EXPECT_TRUE(net->stationsAndLines.lineIds(0).empty());
    EXPECT_TRUE(net->stationsAndLines.lineIds(net->stationsAndLines.size()).empty());
    // Loaded records carry no links.
    for (const auto& r : net->linesAndStations.block(2)) {
        EXPECT_EQ(r.chain, nullptr);
        EXPECT_EQ(r.next, nullptr);
        EXPECT_EQ(r.reserved, 0);
    }
}

// A station with no stop rows still takes a new id (here 4, so the count becomes 5), but no block
// exists for it.
TEST_F(GlobalDataTest, StationWithoutStopRowsHasNoBlock) {
    CityDbBuilder b = smallCity();
    b.station(40, "孤站", "GUZHAN");
    auto net = load(b);
    EXPECT_EQ(net->stationsCount, 5);
    EXPECT_FALSE(net->stationsAndLines.has(4));
    EXPECT_TRUE(net->stationsAndLines.block(4).empty());
    EXPECT_TRUE(net->stationsAndLines.lineIds(4).empty());
    // Each progress step is logged exactly once per load. The summary line prints 4 and 2, one
    // less than stationsCount 5 and linesCount 3.
    EXPECT_EQ(printed("tempStationsAndLines:"), 1);
    for (const char* line :
         {"begin", "cityStationsNewId", "cityLinesNewId",
          "cityStationsIdToName, cityStationsNameToId, cityStationsIdToPinyin", "cityLineCategoryListData",
          "cityLinesIdToName", "tempLinesAndStations, tempStationsAndLines", "tempWalk", "cityWalkStationsId",
          "linesAndStations", "stationsAndLines", "end", "Extra end", "staitonsCount:4 linesCount:2"})
        EXPECT_EQ(printed(line), 1) << line;
}

TEST_F(GlobalDataTest, CategoriesListTheirLinesAscending) {
    CityDbBuilder b = smallCity();
    b.line(3, "3路", 1);
    auto net = load(b);
    // Lines 3, 5, 7 -> new 1, 2, 3.
    ASSERT_EQ(net->cityLineCategoryListData.size(), 3u);
    // Each category array starts with one more than its number of lines, then lists their new ids
    // in ascending order: two lines give {3, 1, 3}, one gives {2, 2}.
    EXPECT_EQ(net->cityLineCategoryListData.at(1), (std::vector<int>{3, 1, 3}));
    EXPECT_EQ(net->cityLineCategoryListData.at(2), (std::vector<int>{2, 2}));
    EXPECT_TRUE(net->cityLineCategoryListData.at(3).empty());  // a category without lines: no array
}

TEST_F(GlobalDataTest, LineFlagsHoldIsshowAndMetro) {
    CityDbBuilder b = smallCity();
    b.line(8, "旅游线", 1, 1).line(9, "怪线", 1, 2);
    auto net = load(b);
    // Lines 5, 7, 8, 9 -> new 1, 2, 3, 4.
    EXPECT_EQ(net->cityLinesFlags[0], (std::vector<int>{0, 0, 0, 1, 2}));
    EXPECT_EQ(net->cityLinesFlags[1], (std::vector<int>{0, 1, 0, 0, 0}));
    EXPECT_TRUE(net->isHiddenLine(3));
    EXPECT_FALSE(net->isHiddenLine(4));
    EXPECT_TRUE(net->isMetroLine(1));
}

TEST_F(GlobalDataTest, WalkingArrays) {
    CityDbBuilder b;
    b.station(1, "一", "YI").station(2, "二", "ER").station(3, "三", "SAN");
    b.category(1, "公交线路").line(1, "1路");
    // Rows pointing at or from station 9 are dropped, since it has no station row.
    b.walk(2, 1).walk(1, 3).walk(1, 2).walk(1, 9).walk(9, 1);  // station 9 does not exist
    auto net = load(b);
    // The first element is one more than the number of neighbours, which follow in ascending
    // order: station 1's rows to 3 and 2 give {3, 2, 3}.
    EXPECT_EQ(toVector(net->cityWalkStationsId.array(1)), (std::vector<int>{3, 2, 3}));
    EXPECT_EQ(toVector(net->cityWalkStationsId.array(2)), (std::vector<int>{2, 1}));
    EXPECT_FALSE(net->cityWalkStationsId.has(3));
    // Only stations with at least one walk row get an entry; station 3 has none.
    EXPECT_EQ(net->cityWalkStationsId.ids(), (std::vector<int>{1, 2}));
    EXPECT_EQ(net->cityWalkStationsId[1][0], 3);
}

TEST_F(GlobalDataTest, FirstRowWinsForRepeatedNames) {
    CityDbBuilder b;
    // Database ids 2, 5, 7 become new ids 1, 2, 3.
    b.station(5, "同名", "TONGMING1").station(2, "同名", "TONGMING2").station(7, "", "");
    b.category(1, "公交线路").line(1, "1路");
    auto net = load(b);
    EXPECT_EQ(net->stationId("同名"), 2);  // the row of id 5 (new id 2) comes first in the table
    EXPECT_EQ(net->stationName(1), "同名");
    EXPECT_EQ(net->stationId(""), 0);  // an empty name does not replace "" -> 0
    EXPECT_EQ(net->stationName(3), "");
}

// Raw values are divided by 100000, so 12100000 becomes 121.0. The first pair with both values
// nonzero is used. The third case's first two pairs each hold a zero, so the third pair wins; with
// no usable pair, a record with 0, 0 is still made.
TEST_F(GlobalDataTest, CoordinatePairChoice) {
    CityDbBuilder b;
    b.category(1, "公交线路").line(1, "1路");
    struct Case {
        double v[6];
        float lon, lat;
    } cases[] = {
        {{12100000, 3100000, 1, 1, 1, 1}, 121.0f, 31.0f},               // first pair
        {{0, 0, 11650000, 3990000, 1, 1}, 116.5f, 39.9f},               // second pair
        {{12100000, 0, 0, 3990000, 11000000, 3000000}, 110.0f, 30.0f},  // third pair
        {{0, 0, 12000000, 0, 0, 0}, 0.0f, 0.0f},                        // no usable position
    };
    int k = 0;
    for (const auto& c : cases) {
        ++k;
        b.station(k, "站" + std::to_string(k), "ZHAN").stop(k, 1, k);
        b.coordinateRow(b.lastStopId(), c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]);
    }
    auto net = load(b);
    ASSERT_TRUE(net->cityStationsCoordinate);
    for (int i = 1; i <= k; ++i) {
        const coordinate* rec = net->cityStationsCoordinate->find(i);
        ASSERT_NE(rec, nullptr) << i;
        EXPECT_EQ(rec->station, i);
        EXPECT_FLOAT_EQ(rec->longitude, cases[i - 1].lon) << i;
        EXPECT_FLOAT_EQ(rec->latitude, cases[i - 1].lat) << i;
    }
    EXPECT_EQ(net->cityStationsCoordinate->find(0), nullptr);
}

TEST_F(GlobalDataTest, MetroSubsetSharesRecordsOfTheFirstMetroNamedCategory) {
    CityDbBuilder b;
    b.category(1, "公交线路").category(2, "地铁线路", 1).category(3, "城际地铁线路", 0);
    b.line(1, "1路", 1).line(2, "地铁1号线", 2).line(3, "城际线", 3);
    b.station(1, "甲", "JIA").station(2, "乙", "YI").station(3, "丙", "BING").station(4, "丁", "DING");
    b.stop(1, 1, 1).stop(2, 2, 1).stop(3, 2, 2).stop(4, 3, 1);
    // Station 3 has no position, so it appears in neither coordinate set.
    b.position(1, 30.0, 120.0).position(2, 30.001, 120.0).position(4, 30.003, 120.0);  // 3 has no position
    auto net = load(b);
    ASSERT_TRUE(net->cityMetroStationsCoordinate);
    EXPECT_EQ(net->cityMetroStationsCoordinate->ids(), (std::vector<int>{2}));
    // Equal pointers show the metro set refers to the same records as the full set, not copies.
    EXPECT_EQ(net->cityMetroStationsCoordinate->find(2), net->cityStationsCoordinate->find(2));
    // Station 1 is not on a metro line, so it appears only in the full set.
    EXPECT_EQ(net->cityStationsCoordinate->ids(), (std::vector<int>{1, 2, 4}));
}

TEST_F(GlobalDataTest, MissingCoordinateAndWalkTables) {
    CityDbBuilder b = smallCity();
    // Without these tables the load still succeeds: blocks are built, coordinates stay null and
    // walk arrays stay empty.
    b.withoutCoordinateTable().withoutWalkTable();
    auto net = load(b);
    EXPECT_EQ(net->stationsCount, 4);
    EXPECT_FALSE(net->cityStationsCoordinate);
    EXPECT_TRUE(!net->cityMetroStationsCoordinate || net->cityMetroStationsCoordinate->empty());
    EXPECT_EQ(net->cityWalkStationsId.entryCount(), 0u);
    EXPECT_TRUE(net->linesAndStations.has(2));
}

// After loading B every lookup answers from B alone; A's names, ids, blocks, walks and coordinates
// are gone.
TEST_F(GlobalDataTest, LoadingCityBLeavesNothingOfCityA) {
    CityDbBuilder a;
    a.category(1, "公交线路").line(1, "A线").line(2, "A2线");
    a.station(1, "A甲", "AJIA").station(2, "A乙", "AYI").station(3, "A丙", "ABING");
    a.stop(1, 1, 1).stop(2, 1, 2).stop(3, 2, 1).walkBoth(1, 2);
    a.position(1, 30, 120).position(3, 30.1, 120.1);
    load(a, "a");
    CityDbBuilder b;
    b.category(1, "公交线路").line(1, "B线");
    b.station(1, "B甲", "BJIA").stop(1, 1, 1);
    b.withoutCoordinateTable();
    auto net = load(b, "b");
    EXPECT_EQ(net->stationsCount, 2);
    EXPECT_EQ(net->linesCount, 2);
    EXPECT_EQ(net->stationId("A甲"), 0);
    EXPECT_EQ(net->stationName(2), "");
    EXPECT_EQ(net->lineName(2), "");
    EXPECT_EQ(net->cityWalkStationsId.entryCount(), 0u);
    EXPECT_FALSE(net->cityStationsCoordinate);
    EXPECT_FALSE(net->linesAndStations.has(2));
    EXPECT_FALSE(net->stationsAndLines.has(2));
    EXPECT_EQ(net->cityStationsNameToId.size(), 2u);  // "" and "B甲"
}

TEST_F(GlobalDataTest, UnreadableFileKeepsTheWholeCity) {
    auto before = load(smallCity());
    // The load reports failure yet logs its "end" line; the snapshot pointer, counts, names and
    // blocks stay those of smallCity.
    EXPECT_FALSE(GlobalData::sharedInstance()->baseDataSettingWithCityPinyin((dir_ / "missing").string()));
    auto net = GlobalData::current();
    EXPECT_EQ(printed("Can't access database"), 1);
    EXPECT_EQ(printed("end"), 2);  // the load before, and this one
    // Nothing is published: counts, names and blocks are the city loaded before.
    EXPECT_EQ(net, before);
    EXPECT_EQ(net->stationsCount, 4);
    EXPECT_EQ(net->linesCount, 3);
    EXPECT_EQ(net->stationId("甲站"), 1);
    EXPECT_TRUE(net->linesAndStations.has(2));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));  // not created
}

// setDataFromDBWithPath from B leaves A's coordinates in place; only setExtraDataFromDB from B,
// which has no coordinate table, clears them.
TEST_F(GlobalDataTest, SeparateLoadsKeepPositionsUntilTheExtraLoad) {
    CityDbBuilder a = smallCity();
    a.position(10, 30, 120);
    auto pathA = a.write(dir_ / "a");
    CityDbBuilder b = smallCity();
    b.withoutCoordinateTable();
    auto pathB = b.write(dir_ / "b");
    auto* gd = GlobalData::sharedInstance();
    gd->baseDataSettingWithCityPinyin(pathA.string());
    gd->setDataFromDBWithPath(pathB.string());
    EXPECT_TRUE(GlobalData::current()->cityStationsCoordinate);  // positions belong to the extra load
    gd->setExtraDataFromDB(pathB.string());
    EXPECT_FALSE(GlobalData::current()->cityStationsCoordinate);
}

TEST_F(GlobalDataTest, ReloadWhileReadersQueryIsSafe) {
    // Two cities of different shapes; readers check that every snapshot they
    // take is one whole city, never a mix.
    CityDbBuilder a;
    a.category(1, "公交线路");
    for (int l = 1; l <= 5; ++l) a.line(l, "A" + std::to_string(l));
    // Sixty stations plus slot 0 give stationsCount 61, and five lines plus slot 0 give 6, so
    // readers can tell city A by its count alone.
    for (int s = 1; s <= 60; ++s) {
        a.station(s, "A站" + std::to_string(s), "A");
        a.stop(s, 1 + s % 5, s);
    }
    CityDbBuilder b;
    b.category(1, "公交线路");
    for (int l = 1; l <= 3; ++l) b.line(l, "B" + std::to_string(l));
    for (int s = 1; s <= 25; ++s) {
        b.station(s, "B站" + std::to_string(s), "B");
        // Each station walks to the next, with 25 wrapping to 1; B has 26 station slots and 4 line
        // slots.
        b.stop(s, 1 + s % 3, s).walk(s, s % 25 + 1);
    }
    auto pathA = a.write(dir_ / "a").string();
    auto pathB = b.write(dir_ / "b").string();
    // Progress logging is turned off for the 41 loads below and back on before the checks.
    GlobalData::setProgressEnabled(false);
    GlobalData::sharedInstance()->baseDataSettingWithCityPinyin(pathA);

    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0}, reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                auto net = GlobalData::current();
                // A snapshot is consistent only if its line counts, every station's name and every
                // record's line name all carry the same leading letter.
                char city = net->stationsCount == 61 ? 'A' : 'B';
                int lines = city == 'A' ? 6 : 4;
                bool ok = net->linesCount == lines && net->linesAndStations.size() == lines;
                for (int s = 1; s < net->stationsCount; ++s) {
                    ok = ok && net->stationName(s)[0] == city;
                    for (const auto& r : net->stationsAndLines.records(s))
                        ok = ok && r.station == s && net->lineName(r.line)[0] == city;
                }
                if (!ok) ++mixed;
                ++reads;
            }
        });
    // Forty reloads alternate, starting with B, while four readers keep querying.
    for (int i = 0; i < 40; ++i) GlobalData::sharedInstance()->baseDataSettingWithCityPinyin(i % 2 ? pathA : pathB);
    stop = true;
    for (auto& r : readers) r.join();
    GlobalData::setProgressEnabled(true);
    EXPECT_EQ(mixed.load(), 0);
    // Guarantees the readers ran at least one full check.
    EXPECT_GT(reads.load(), 0);
}

TEST_F(GlobalDataTest, SharedInstanceIsOneObject) {
    std::vector<GlobalData*> seen(8);
    std::vector<std::thread> threads;
    // Eight threads ask at once; each must get the same pointer as a later call on this thread.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = GlobalData::sharedInstance(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, GlobalData::sharedInstance());
}

}  // namespace
}  // namespace kest
