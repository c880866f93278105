/*
 * Tests History, which stores recent station, line, start–end and other entries per city in one
 * keyed archive under the caches folder, with a kept previous copy. The fixture points Paths at a
 * temporary home, installs a CityData as the shared current city and gives History a manual clock,
 * so lastUpdate values are predictable. The tests cover: file naming, when two entries count as
 * one, the per-type cap, filtering by city and mode, which fields survive the archive, and
 * deletes. They also check recovery from damaged archives through the kept copy, and importing a
 * legacy SQLite file that is removed only once the import is saved.
 */
#include "core/history.h"

#include "core/city_data.h"
#include "core/sqlite_control.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/digest.h"
#include "platform/foundation/paths.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/damaged_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace kest {
namespace {

class HistoryTest : public ::testing::Test {
protected:
    // Home is set first so every History path resolves inside dir_; entries then default to
    // Shanghai.
    void SetUp() override {
        Paths::setHome(dir_.path());
        CityData::setShared(&app_);
        useCity("上海", "shanghai");
        History::setClock(clock_);
    }
    // Both globals point at fixture-owned objects, so they are cleared before the fixture dies.
    void TearDown() override {
        History::setClock(nullptr);
        CityData::setShared(nullptr);
    }

    // Sets both the name and the pinyin of the current city that History reads.
    void useCity(const std::string& name, const std::string& pinyin) {
        app_.setCurrentCity(name);
        app_.setECity(pinyin);
    }

    // onLine is the mode the tests compare: 1 and 0 are stored as separate station entries.
    static History stationEntry(const std::string& name, int positionId = 0, int onLine = 1) {
        History h = History::initHistoryWithType(History::kTypeStation);
        h.station = name;
        h.positionId = positionId;
        h.onLine = onLine;
        return h;
    }
    static History lineEntry(const std::string& name, int lineId, int onLine = 1) {
        History h = History::initHistoryWithType(History::kTypeLine);
        h.lineName = name;
        h.lineId = lineId;
        h.onLine = onLine;
        return h;
    }
    static History pairEntry(const std::string& start, const std::string& end, int onLine = 1) {
        History h = History::initHistoryWithType(History::kTypeStartEnd);
        h.startStation = start;
        h.endStation = end;
        h.onLine = onLine;
        return h;
    }

    // An entry without a station shows as "<absent>", so lists holding other types still compare.
    static std::vector<std::string> stations(const std::vector<History>& list) {
        std::vector<std::string> out;
        for (const auto& h : list) out.push_back(h.station.value_or("<absent>"));
        return out;
    }

    // A failed read is reported, and an empty list is returned so the test can go on.
    std::vector<History> current(int type) {
        auto list = History::getCurrentCityHistoriesWithType(type);
        EXPECT_TRUE(list.has_value());
        return list.value_or(std::vector<History>());
    }

    CityTestDir dir_;
    CityData app_;
    // The clock's second value is the wall time History stamps on adds; the .5 lets tests see
    // lastUpdate cut to whole seconds.
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(0.0, 1700000000.5);
};

// The archive's name is the MD5 hex digest of "HistoryAppType" (32 characters), under
// Caches/interface_caches; nothing is written until the first add.
TEST_F(HistoryTest, ArchiveIsNamedByTheDigestOfItsKey) {
    EXPECT_EQ(History::cacheFileName(), md5("HistoryAppType"));
    EXPECT_EQ(History::cacheFileName().size(), 32u);
    EXPECT_EQ(History::cacheFileName(), History::md5("HistoryAppType"));
    EXPECT_EQ(History::filePath(), dir_.path() / "Caches" / "interface_caches" / History::cacheFileName());
    EXPECT_FALSE(Files::exists(History::filePath()));
    History::addNewHistoryWithHistory(stationEntry("人民广场"));
    EXPECT_TRUE(Files::exists(History::filePath()));
    // The file is our keyed archive with its root under "SomeKeyValue".
    auto root = unarchiveObjectWithFile(History::filePath(), "SomeKeyValue");
    ASSERT_TRUE(root.has_value());
    // Key 2 holds the station list; its first entry encodes 20 fields.
    ASSERT_NE(root->find(ArchiveValue::Key(2LL)), nullptr);
    const ArchiveValue& entry = (*root)[ArchiveValue::Key(2LL)].items().at(0);
    EXPECT_EQ(entry.entries().size(), 20u);
    EXPECT_EQ(entry[std::string("station")].textValue(), "人民广场");
}

// With no archive, every query answers absent and every delete answers false.
TEST_F(HistoryTest, QueriesBeforeAnyHistoryAnswerNothing) {
    EXPECT_FALSE(History::getCurrentCityHistoriesWithType(2).has_value());
    EXPECT_FALSE(History::getCurrentCityHistoriesWithType(2, 1).has_value());
    EXPECT_FALSE(History::getAllHistoriesExceptType(0).has_value());
    EXPECT_FALSE(History::readCacheHistories().has_value());
    EXPECT_FALSE(History::deleteHistoryWithHistory(stationEntry("A")));
    EXPECT_FALSE(History::deleteHistoryWithCityPinyin("shanghai"));
    EXPECT_FALSE(History::deleteAllHistories());
    // Reading creates the shared folder.
    EXPECT_TRUE(Files::isDirectory(History::cacheDirPath()));
}

// Once any city has entries the archive exists, so other cities read an empty list instead of
// absent.
TEST_F(HistoryTest, OtherCitiesOnlyGiveAnEmptyList) {
    useCity("北京", "beijing");
    History::addNewHistoryWithHistory(stationEntry("天安门"));
    useCity("上海", "shanghai");
    auto list = History::getCurrentCityHistoriesWithType(2);
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(list->empty());
    ASSERT_TRUE(History::getCurrentCityHistoriesWithType(1).has_value());
    EXPECT_TRUE(History::getCurrentCityHistoriesWithType(1)->empty());
}

// Re-adding A moves it to the front: its lastUpdate becomes the later add's time and its placeName
// the later value.
TEST_F(HistoryTest, SameStationTwiceMovesToTheFrontWithTheLaterTime) {
    History::addNewHistoryWithHistory(stationEntry("A"));
    clock_->advance(10);
    History::addNewHistoryWithHistory(stationEntry("B"));
    clock_->advance(10);
    History again = stationEntry("A");
    again.placeName = "新地点";
    History::addNewHistoryWithHistory(again);
    auto list = current(2);
    ASSERT_EQ(stations(list), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(list[0].lastUpdate, 1700000020);  // whole seconds, fraction cut off
    EXPECT_EQ(list[1].lastUpdate, 1700000010);
    EXPECT_EQ(list[0].placeName, "新地点");
}

struct EqualityCase {
    const char* name;
    History first;
    History second;
    // Size of the type's list after adding first and then second to an empty store.
    size_t expected;  // entries of the type after both adds
};

TEST_F(HistoryTest, EqualityFollowsTheTypeRules) {
    // Sets the city fields explicitly; such entries keep their own city instead of the current
    // one.
    auto inCity = [](History h, const char* name, const char* pinyin) {
        h.cityName = name;
        h.cityPinyin = pinyin;
        return h;
    };
    // Type 2 with no station set; two adds of it make two entries.
    History absentStation = History::initHistoryWithType(2);
    History otherPlace = stationEntry("A", 7);
    History pairOtherPlace = pairEntry("A", "B");
    pairOtherPlace.endPositionId = 3;
    // Stations match on name, mode, position id and city pinyin. Lines match on name and id in
    // either mode. Pairs match in either mode, but only in the same direction and with the same
    // position ids.
    const std::vector<EqualityCase> cases = {
        {"station offline and online stay apart", stationEntry("A", 0, 1), stationEntry("A", 0, 0), 2},
        {"station same mode is one", stationEntry("A", 0, 0), stationEntry("A", 0, 0), 1},
        {"station other place id", stationEntry("A", 0), otherPlace, 2},
        {"station in two cities", stationEntry("A"), inCity(stationEntry("A"), "北京", "beijing"), 2},
        {"city compared by pinyin", stationEntry("A"), inCity(stationEntry("A"), "魔都", "shanghai"), 1},
        {"absent station never matches", absentStation, absentStation, 2},
        {"line in both modes is one", lineEntry("1路", 5, 1), lineEntry("1路", 5, 0), 1},
        {"line with another id", lineEntry("1路", 0), lineEntry("1路", 5), 2},
        {"pair in both modes is one", pairEntry("A", "B", 1), pairEntry("A", "B", 0), 1},
        {"pair reversed", pairEntry("A", "B"), pairEntry("B", "A"), 2},
        {"pair with another place id", pairEntry("A", "B"), pairOtherPlace, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // deleteAllHistories answers false when no file exists, so an empty start is accepted
        // either way.
        ASSERT_TRUE(History::deleteAllHistories() || !Files::exists(History::filePath()));
        History::addNewHistoryWithHistory(c.first);
        History::addNewHistoryWithHistory(c.second);
        auto all = History::readCacheHistories();
        ASSERT_TRUE(all.has_value());
        EXPECT_EQ((*all)[c.first.type].size(), c.expected);
    }
}

TEST_F(HistoryTest, HundredAndFirstEntryDropsTheOldestAndMovingDropsNothing) {
    // S0 is added first, so it ends at the back.
    for (int i = 0; i < 100; ++i) History::addNewHistoryWithHistory(stationEntry("S" + std::to_string(i)));
    auto list = current(2);
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list.front().station, "S99");
    EXPECT_EQ(list.back().station, "S0");

    // Moving the oldest to the front keeps all 100.
    History::addNewHistoryWithHistory(stationEntry("S0"));
    list = current(2);
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list.front().station, "S0");
    EXPECT_EQ(list.back().station, "S1");

    // A new entry pushes out the oldest (now S1).
    History::addNewHistoryWithHistory(stationEntry("S100"));
    list = current(2);
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list.front().station, "S100");
    EXPECT_EQ(list.back().station, "S2");
    EXPECT_EQ(list[1].station, "S0");
}

TEST_F(HistoryTest, QueriesFilterByCityNameAndMode) {
    History::addNewHistoryWithHistory(stationEntry("A", 0, 1));
    History::addNewHistoryWithHistory(stationEntry("B", 0, 0));
    History::addNewHistoryWithHistory(stationEntry("C", 0, 1));
    History other = stationEntry("D");
    // This entry's city has Shanghai's pinyin but another name, and the queries below leave it
    // out; matching for queries needs both the name and the pinyin.
    other.cityName = "北京";  // another Chinese name with the same pinyin
    History::addNewHistoryWithHistory(other);
    EXPECT_EQ(stations(current(2)), (std::vector<std::string>{"C", "B", "A"}));
    // The second argument keeps only entries of that mode.
    EXPECT_EQ(stations(History::getCurrentCityHistoriesWithType(2, 1).value()), (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(stations(History::getCurrentCityHistoriesWithType(2, 0).value()), (std::vector<std::string>{"B"}));
    EXPECT_TRUE(History::getCurrentCityHistoriesWithType(1).value().empty());
    // Without a current city nothing matches.
    app_.setCurrentCity(std::nullopt);
    EXPECT_TRUE(current(2).empty());
}

// Every field set here round-trips except startCode, endCode and code, which read back absent;
// station and lineName are absent because a pair never sets them.
TEST_F(HistoryTest, EveryFieldButTheCodesSurvivesTheArchive) {
    History h = pairEntry("起点", "终点", 1);
    h.startPositionId = 11;
    h.endPositionId = -4;
    h.startPlaceName = "起点地址";
    h.endPlaceName = "";
    h.startCoordinate = {31.25f, 121.5f};
    h.endCoordinate = {-1.125f, 0.1f};
    h.appType = 3;
    h.startCode = "S1";
    h.endCode = "E1";
    h.code = "C1";
    History::addNewHistoryWithHistory(h);
    History s = stationEntry("站", 9, 0);
    s.coordinate = {30.5f, 120.25f};
    s.placeName = "地方";
    s.code = "X";
    History::addNewHistoryWithHistory(s);

    auto pair = current(0);
    ASSERT_EQ(pair.size(), 1u);
    const History& p = pair[0];
    EXPECT_EQ(p.type, 0);
    EXPECT_EQ(p.cityName, "上海");
    EXPECT_EQ(p.cityPinyin, "shanghai");
    EXPECT_EQ(p.startStation, "起点");
    EXPECT_EQ(p.endStation, "终点");
    EXPECT_EQ(p.startPositionId, 11);
    EXPECT_EQ(p.endPositionId, -4);
    EXPECT_EQ(p.startPlaceName, "起点地址");
    EXPECT_EQ(p.endPlaceName, "");  // an empty text stays a text
    EXPECT_EQ(p.startCoordinate, (ArchivePoint{31.25f, 121.5f}));
    EXPECT_EQ(p.endCoordinate, (ArchivePoint{-1.125f, 0.1f}));
    EXPECT_EQ(p.appType, 3);
    EXPECT_EQ(p.onLine, 1);
    EXPECT_EQ(p.lastUpdate, 1700000000);
    EXPECT_FALSE(p.station.has_value());
    EXPECT_FALSE(p.lineName.has_value());
    EXPECT_FALSE(p.startCode.has_value());
    EXPECT_FALSE(p.endCode.has_value());
    EXPECT_FALSE(p.code.has_value());

    auto st = current(2);
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(st[0].coordinate, (ArchivePoint{30.5f, 120.25f}));
    EXPECT_EQ(st[0].positionId, 9);
    EXPECT_EQ(st[0].placeName, "地方");
    EXPECT_EQ(st[0].onLine, 0);
    EXPECT_FALSE(st[0].code.has_value());
}

// Several entries added at once land as if added one after the other: each
// at the front of its type's list, an equal one moved instead of repeated.
TEST_F(HistoryTest, EntriesAddedTogetherLandAsIfAddedOneByOne) {
    // B and the pair X–Y exist before the batch.
    History::addNewHistoryWithHistory(stationEntry("B"));
    History::addNewHistoryWithHistory(pairEntry("X", "Y"));
    clock_->advance(10);
    // Added in order, A lands in front, then B moves ahead of it with the batch's time; the new
    // pair A–B goes in front of X–Y.
    History::addNewHistoriesWithHistories({stationEntry("A"), stationEntry("B"), pairEntry("A", "B")});
    EXPECT_EQ(stations(current(History::kTypeStation)), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(current(History::kTypeStation)[0].lastUpdate, 1700000010);
    const auto pairs = current(History::kTypeStartEnd);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].startStation, "A");
    EXPECT_EQ(pairs[1].startStation, "X");
    // An empty batch leaves the store as it was.
    History::addNewHistoriesWithHistories({});
    EXPECT_EQ(current(History::kTypeStation).size(), 2u);
}

// Entries from every city and type but the excluded one come back newest first: 2路 at +15, X–Y at
// +10, 1路 at +0.
TEST_F(HistoryTest, AllHistoriesExceptATypeAreOrderedByTime) {
    History::addNewHistoryWithHistory(lineEntry("1路", 1));
    clock_->advance(5);
    History::addNewHistoryWithHistory(stationEntry("A"));
    clock_->advance(5);
    useCity("北京", "beijing");
    History::addNewHistoryWithHistory(pairEntry("X", "Y"));
    clock_->advance(5);
    History::addNewHistoryWithHistory(lineEntry("2路", 2));

    auto all = History::getAllHistoriesExceptType(2);
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ((*all)[0].lineName, "2路");
    EXPECT_EQ((*all)[1].startStation, "X");
    EXPECT_EQ((*all)[2].lineName, "1路");
    auto noLines = History::getAllHistoriesExceptType(1);
    ASSERT_EQ(noLines->size(), 2u);
    EXPECT_EQ((*noLines)[0].type, 0);
    EXPECT_EQ((*noLines)[1].station, "A");
}

// The offline A is added after the online A, so it sits nearer the front.
TEST_F(HistoryTest, DeleteOneEntryRemovesTheNewestMatchInEitherMode) {
    History::addNewHistoryWithHistory(stationEntry("A", 0, 1));
    History::addNewHistoryWithHistory(stationEntry("A", 0, 0));
    History::addNewHistoryWithHistory(stationEntry("B"));
    History::addNewHistoryWithHistory(lineEntry("1路", 3));

    // Deletion ignores the mode, so the nearer-front offline A is removed and the online one
    // stays.
    EXPECT_TRUE(History::deleteHistoryWithHistory(stationEntry("A", 0, 1)));
    auto list = current(2);
    ASSERT_EQ(stations(list), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(list[1].onLine, 1);  // the newer (online) one went first

    // Nothing matches: still rewritten, still true.
    EXPECT_TRUE(History::deleteHistoryWithHistory(stationEntry("Z")));
    History elsewhere = stationEntry("B");
    elsewhere.cityName = "别处";  // the city must match by name and pinyin
    EXPECT_TRUE(History::deleteHistoryWithHistory(elsewhere));
    EXPECT_EQ(stations(current(2)), (std::vector<std::string>{"B", "A"}));

    EXPECT_TRUE(History::deleteHistoryWithHistory(lineEntry("1路", 3)));
    EXPECT_TRUE(current(1).empty());
}

// For the other type, an add never matches an existing entry.
TEST_F(HistoryTest, OtherTypeAddsNeverMatchAndDeletesTheNewestOfTheCity) {
    auto other = [](const char* name) {
        History h = History::initHistoryWithType(History::kTypeOther);
        h.station = name;
        return h;
    };
    History::addNewHistoryWithHistory(other("A"));
    History::addNewHistoryWithHistory(other("A"));  // the same fields: still a second entry
    useCity("北京", "beijing");
    History::addNewHistoryWithHistory(other("B"));
    useCity("上海", "shanghai");
    History::addNewHistoryWithHistory(other("C"));
    EXPECT_EQ(stations(current(3)), (std::vector<std::string>{"C", "A", "A"}));

    // A delete takes the first entry of the same city, whatever its fields.
    EXPECT_TRUE(History::deleteHistoryWithHistory(other("Z")));
    EXPECT_EQ(stations(current(3)), (std::vector<std::string>{"A", "A"}));
    useCity("北京", "beijing");
    EXPECT_EQ(stations(current(3)), (std::vector<std::string>{"B"}));
}

// Only Shanghai entries go, from every type; the rewritten archive keeps a list for each of types
// 0 to 3, even when empty.
TEST_F(HistoryTest, DeleteByCityLeavesEveryTypeWithAList) {
    History::addNewHistoryWithHistory(stationEntry("A"));
    History::addNewHistoryWithHistory(lineEntry("1路", 1));
    useCity("北京", "beijing");
    History::addNewHistoryWithHistory(stationEntry("天安门"));

    EXPECT_TRUE(History::deleteHistoryWithCityPinyin("shanghai"));
    auto all = History::readCacheHistories();
    ASSERT_TRUE(all.has_value());
    for (int type : {0, 1, 2, 3}) EXPECT_EQ(all->count(type), 1u) << type;
    EXPECT_TRUE((*all)[0].empty());
    EXPECT_TRUE((*all)[1].empty());
    ASSERT_EQ((*all)[2].size(), 1u);
    EXPECT_EQ((*all)[2][0].station, "天安门");
}

// A second deleteAll answers false, since the file is already gone; the next add starts a fresh
// archive holding only B.
TEST_F(HistoryTest, DeleteAllRemovesTheFileAndTheNextAddStartsAgain) {
    History::addNewHistoryWithHistory(stationEntry("A"));
    EXPECT_TRUE(History::deleteAllHistories());
    EXPECT_FALSE(Files::exists(History::filePath()));
    EXPECT_FALSE(History::deleteAllHistories());
    EXPECT_FALSE(History::getCurrentCityHistoriesWithType(2).has_value());
    History::addNewHistoryWithHistory(stationEntry("B"));
    EXPECT_EQ(stations(current(2)), (std::vector<std::string>{"B"}));
}

TEST_F(HistoryTest, UndecodableArchiveReadsAsAbsentAndIsReplacedByTheNextAdd) {
    History::addNewHistoryWithHistory(stationEntry("A"));
    // Without a good kept copy.
    ASSERT_TRUE(Files::remove(Files::previousPath(History::filePath())));
    std::string bytes = Files::read(History::filePath()).value();
    bytes[bytes.size() / 2] ^= 0x5A;  // breaks the checksum
    ASSERT_TRUE(Files::writeAtomic(History::filePath(), bytes));

    // Undecodable reads as absent, a delete answers false, and the next add writes a new list
    // holding only B; A is lost.
    EXPECT_FALSE(History::getCurrentCityHistoriesWithType(2).has_value());
    EXPECT_FALSE(History::deleteHistoryWithHistory(stationEntry("A")));
    History::addNewHistoryWithHistory(stationEntry("B"));
    EXPECT_EQ(stations(current(2)), (std::vector<std::string>{"B"}));

    // A valid archive whose root is not the history dictionary counts as absent too.
    ASSERT_TRUE(Files::remove(Files::previousPath(History::filePath())));
    // Writes a well-formed archive whose root is text, not the type dictionary.
    ASSERT_TRUE(archiveRootObject(ArchiveValue::text("no dictionary"), History::filePath()));
    EXPECT_FALSE(History::readCacheHistories().has_value());
}

// Even-numbered threads add stations and odd-numbered threads add lines with distinct ids, 48
// entries per type, which stays under the cap. Any add lost to a racing rewrite shows up as a
// short list.
TEST_F(HistoryTest, ConcurrentAddsLoseNothing) {
    constexpr int kThreads = 8;
    constexpr int kEach = 12;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                History h = History::initHistoryWithType(t % 2 == 0 ? 2 : 1);
                if (h.type == 2) {
                    h.station = "T" + std::to_string(t) + "-" + std::to_string(i);
                } else {
                    h.lineName = "L" + std::to_string(t) + "-" + std::to_string(i);
                    h.lineId = t * 100 + i;
                }
                History::addNewHistoryWithHistory(h);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(current(2).size(), static_cast<size_t>(kThreads / 2 * kEach));
    EXPECT_EQ(current(1).size(), static_cast<size_t>(kThreads / 2 * kEach));
}

class HistoryLegacyTest : public HistoryTest {
protected:
    // Location of the legacy SQLite history that convertAllOldHistories imports and then removes.
    std::filesystem::path legacyPath() const { return dir_.path() / "Caches" / "history2.sql"; }
    // The caches folder must exist before SQLiteControl creates the file there.
    void writeLegacy(const std::string& sql) {
        ASSERT_TRUE(Files::createDirectories(Paths::caches()));
        SQLiteControl db;
        db.initDatabaseWithFullPath(legacyPath());
        ASSERT_TRUE(db.executeSql(sql));
    }
};

TEST_F(HistoryLegacyTest, ImportsRowsInIdOrderAndSkipsUnknownKinds) {
    // Kinds 2, 1 and 0 become station, line and pair entries; kind 7 is skipped. Each row keeps
    // its own city fields.
    writeLegacy("create table history (id integer primary key, kind integer, startStation text, startPositionId "
                "integer, endStation text, endPositionId integer, lineName text, station text, positionId integer, "
                "cityName text, cityPinyin text);"
                "insert into history values (3, 2, '', 0, '', 0, '', 'B站', 0, '上海', 'shanghai');"
                "insert into history values (1, 2, '', 0, '', 0, '', 'A站', 12, '上海', 'shanghai');"
                "insert into history values (2, 1, '', 0, '', 0, '5路', '', 0, '上海', 'shanghai');"
                "insert into history values (4, 0, '甲', 3, '乙', 4, '', '', 0, '上海', 'shanghai');"
                "insert into history values (5, 7, '', 0, '', 0, '', 'C站', 0, '上海', 'shanghai');"
                "insert into history values (6, 2, '', 0, '', 0, '', 'D站', 0, '北京', 'beijing');");
    useCity("广州", "guangzhou");  // the rows keep their own city
    History::convertAllOldHistories();
    // A successful import removes the legacy file.
    EXPECT_FALSE(Files::exists(legacyPath()));

    useCity("上海", "shanghai");
    auto st = current(2);
    // Rows are imported in id order, each added at the front, so B站 (id 3) ends ahead of A站 (id
    // 1). Imported entries get mode 0, and lines get id 0.
    ASSERT_EQ(stations(st), (std::vector<std::string>{"B站", "A站"}));
    EXPECT_EQ(st[1].positionId, 12);
    EXPECT_EQ(st[0].onLine, 0);
    EXPECT_EQ(st[0].cityPinyin, "shanghai");
    auto lines = current(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].lineName, "5路");
    EXPECT_EQ(lines[0].lineId, 0);
    auto pairs = current(0);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].startStation, "甲");
    EXPECT_EQ(pairs[0].endStation, "乙");
    EXPECT_EQ(pairs[0].startPositionId, 3);
    EXPECT_EQ(pairs[0].endPositionId, 4);
    useCity("北京", "beijing");
    EXPECT_EQ(stations(current(2)), (std::vector<std::string>{"D站"}));

    // The imported line (id 0) and the same line with its real id are two entries.
    useCity("上海", "shanghai");
    History::addNewHistoryWithHistory(lineEntry("5路", 42));
    EXPECT_EQ(current(1).size(), 2u);

    // Once imported, a second run finds nothing to do.
    History::convertAllOldHistories();
    // Nothing is imported twice: the station count stays 2.
    EXPECT_EQ(current(2).size(), 2u);
}

// A legacy file without the history table is removed, and no archive is created.
TEST_F(HistoryLegacyTest, FileWithoutTheTableIsStillRemoved) {
    writeLegacy("create table other (id integer);");
    History::convertAllOldHistories();
    EXPECT_FALSE(Files::exists(legacyPath()));
    EXPECT_FALSE(History::readCacheHistories().has_value());
}

// A damaged archive loses nothing stored: the kept copy, written with every
// change, answers with the newest entry too; the damaged file is kept aside,
// and a file that cannot be read is never written over.
//
// The archives of the wrong type are rows of their own: each decodes, but
// holds what the store never writes.

// One entry as the store writes it, with some fields replaced (a nil value
// removes the field).
ArchiveValue historyRecord(ArchiveValue::Entries fields, const char* className = "History") {
    // Builds an ordinary Shanghai station entry and encodes it exactly as the store does.
    // withFields then overrides the named fields, or removes those given nil, on an object of
    // className.
    History entry;
    entry.type = History::kTypeStation;
    entry.cityName = "上海";
    entry.cityPinyin = "shanghai";
    entry.station = "Z";
    entry.onLine = 1;
    const ArchiveValue record = entry.encodeWithCoder();
    return withFields(ArchiveValue::object(className, record.entries()), std::move(fields));
}

// A whole archive whose station list holds one good entry and `record`.
std::string historyArchive(ArchiveValue record, long long type = History::kTypeStation) {
    // The station list always starts with one good entry. A record of another type gets its own
    // list under that type's key; otherwise it is appended to the station list.
    ArchiveValue::List stations{historyRecord({})};
    if (type != History::kTypeStation) {
        ArchiveValue::List other{std::move(record)};
        return KeyedArchive::encode(ArchiveValue::dictionary(
            {{static_cast<long long>(History::kTypeStation), ArchiveValue::list(std::move(stations))},
             {type, ArchiveValue::list(std::move(other))}}));
    }
    stations.push_back(std::move(record));
    return KeyedArchive::encode(ArchiveValue::dictionary(
        {{static_cast<long long>(History::kTypeStation), ArchiveValue::list(std::move(stations))}}));
}

std::string wrongHistoryArchive(const std::string& shape) {
    // Each shape decodes as an archive but holds content the store never writes: a text root,
    // entries of another class, fields of the wrong kind, a wrong or missing type, or a list of
    // lists.
    if (shape == "TextRoot") return KeyedArchive::encode(ArchiveValue::text("not the history"));
    if (shape == "EntriesOfAnotherClass") {
        ArchiveValue::List others{ArchiveValue::object("BusRing", {{"stationName", ArchiveValue::text("A")}}),
                                  ArchiveValue::object("BusRing", {{"stationName", ArchiveValue::text("B")}})};
        return KeyedArchive::encode(ArchiveValue::dictionary(
            {{static_cast<long long>(History::kTypeStation), ArchiveValue::list(std::move(others))}}));
    }
    if (shape == "NumberForAText") return historyArchive(historyRecord({{"station", ArchiveValue::integer(7)}}));
    if (shape == "ListForAText") return historyArchive(historyRecord({{"cityName", ArchiveValue::list()}}));
    if (shape == "TextForANumber") return historyArchive(historyRecord({{"positionId", ArchiveValue::text("3")}}));
    if (shape == "NumberForAPoint") return historyArchive(historyRecord({{"coordinate", ArchiveValue::real32(1)}}));
    if (shape == "EntryWithoutAType") return historyArchive(historyRecord({{"type", ArchiveValue::nil()}}));
    if (shape == "EntryOfAnotherType") return historyArchive(historyRecord({{"type", ArchiveValue::integer(1)}}));
    // Type 9 appears both in the entry and as the dictionary key.
    if (shape == "TypeOutOfRange") return historyArchive(historyRecord({{"type", ArchiveValue::integer(9)}}), 9);
    if (shape == "ListOfLists") {
        ArchiveValue::List lists{ArchiveValue::list(), ArchiveValue::list()};
        return KeyedArchive::encode(ArchiveValue::dictionary(
            {{static_cast<long long>(History::kTypeStation), ArchiveValue::list(std::move(lists))}}));
    }
    // An unknown shape fails the test and yields empty bytes.
    ADD_FAILURE() << "no such shape " << shape;
    return {};
}

// damagesWithShapes receives these shape names; the ShapedDamage values it returns drive the
// parameterized test below.
std::vector<ShapedDamage> historyArchiveDamages() {
    return damagesWithShapes({"TextRoot", "EntriesOfAnotherClass", "NumberForAText", "ListForAText", "TextForANumber",
                              "NumberForAPoint", "EntryWithoutAType", "EntryOfAnotherType", "TypeOutOfRange",
                              "ListOfLists"});
}

class HistoryDamageTest : public HistoryTest, public ::testing::WithParamInterface<ShapedDamage> {
protected:
    // The damage may leave the archive path unreadable or read-only, so permissions are restored
    // before the base teardown.
    void TearDown() override {
        restorePermissions(History::filePath());
        HistoryTest::TearDown();
    }
};

TEST_P(HistoryDamageTest, LosesNothingStored) {
    // Six adds leave F newest and A oldest.
    for (const char* name : {"A", "B", "C", "D", "E", "F"}) History::addNewHistoryWithHistory(stationEntry(name));
    const std::vector<std::string> all{"F", "E", "D", "C", "B", "A"};
    ASSERT_EQ(stations(current(2)), all);
    std::vector<std::string> withG{"G"};
    withG.insert(withG.end(), all.begin(), all.end());

    // Wrong-type damage uses the shaped archive; other damages receive a text-root archive for
    // damageFile to use if it needs one.
    const std::string wrongType = GetParam().damage == FileDamage::WrongType
                                      ? wrongHistoryArchive(GetParam().shape)
                                      : KeyedArchive::encode(ArchiveValue::text("not the history"));
    const DamagedFile damaged = damageFile(GetParam().damage, History::filePath(), wrongType);
    // damageFile reports when the damage could not take effect, giving the reason.
    if (!damaged.effective) {
        GTEST_SKIP() << damaged.why;
    }

    const std::vector<std::string> afterDamage = stations(current(2));
    History::addNewHistoryWithHistory(stationEntry("G"));
    const std::vector<std::string> afterAdd = stations(current(2));
    // Restored before the checks, so the reads below see the real file.
    restorePermissions(History::filePath());

    EXPECT_EQ(afterDamage, all) << "the newest entry too";
    switch (damageKind(GetParam().damage)) {
        case DamageKind::Damaged: {
            // Damaged: the add lands on top of the six, the kept copy is rewritten to equal the
            // new file, and exactly one file moved aside holds the damaged bytes.
            EXPECT_EQ(afterAdd, withG);
            EXPECT_EQ(Files::read(Files::previousPath(History::filePath())), Files::read(History::filePath()));
            auto aside = movedAside(History::filePath());
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(Files::read(aside[0]), damaged.bytes);
            break;
        }
        case DamageKind::Unreadable:
            // Unreadable: nothing is moved aside and the file is not written over. A folder keeps
            // its content; a file holds all six once readable again.
            EXPECT_EQ(afterAdd, all);  // the add could not be saved
            EXPECT_TRUE(movedAside(History::filePath()).empty());
            if (GetParam().damage == FileDamage::FolderInPlace) {
                EXPECT_EQ(Files::read(History::filePath() / "inside"), "kept");
            } else {
                // Readable again, the file holds every entry it had.
                EXPECT_EQ(stations(current(2)), all);
            }
            break;
        case DamageKind::Blocked: {
            // Blocked: whether the add lands depends on the user's rights, but nothing is moved
            // aside.
            EXPECT_EQ(afterDamage, all);
            // Root writes into a read-only folder; anyone else keeps the six.
            EXPECT_TRUE(afterAdd == all || afterAdd == withG) << ::testing::PrintToString(afterAdd);
            EXPECT_TRUE(movedAside(History::filePath()).empty());
            break;
        }
    }
}

// Each instance is named after its damage and shape.
INSTANTIATE_TEST_SUITE_P(Damages, HistoryDamageTest, ::testing::ValuesIn(historyArchiveDamages()),
                         [](const auto& info) { return shapedDamageName(info.param); });

// A copy in the way of the archive's copy (a folder where "<file>.bak" goes)
// is moved aside, and the history keeps being written with its copy.
TEST_F(HistoryTest, AFolderInPlaceOfTheCopyIsMovedAsideAndTheAddIsStored) {
    History::addNewHistoryWithHistory(stationEntry("A"));
    // The kept copy is replaced by a folder holding one file.
    const std::filesystem::path copy = Files::previousPath(History::filePath());
    ASSERT_TRUE(Files::remove(copy));
    ASSERT_TRUE(Files::createDirectories(copy));
    ASSERT_TRUE(Files::writeAtomic(copy / "inside", "kept"));

    // The add still lands; the copy is rewritten to match the archive, and the folder, with its
    // file, is moved aside once.
    History::addNewHistoryWithHistory(stationEntry("B"));
    EXPECT_EQ(stations(current(2)), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(Files::read(copy), Files::read(History::filePath()));
    const auto aside = movedAside(copy);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Files::read(aside[0] / "inside"), "kept");
}

TEST_F(HistoryTest, DeleteAllAlsoRemovesTheKeptCopy) {
    History::addNewHistoryWithHistory(stationEntry("A"));
    History::addNewHistoryWithHistory(stationEntry("B"));
    ASSERT_TRUE(Files::exists(Files::previousPath(History::filePath())));
    EXPECT_TRUE(History::deleteAllHistories());
    EXPECT_FALSE(Files::exists(Files::previousPath(History::filePath())));
    // A later damaged archive cannot bring the deleted entries back.
    History::addNewHistoryWithHistory(stationEntry("C"));
    // Only C's archive and copy exist after deleteAll, so unreadable bytes fall back to C alone
    // and never to A or B.
    ASSERT_TRUE(Files::writeAtomic(History::filePath(), "garbage"));
    EXPECT_EQ(stations(current(2)), std::vector<std::string>{"C"});
}

// When the import cannot be saved, or the old file cannot be read whole,
// the old file stays for a later launch.
enum class ImportBlock { ArchiveIsAFolder, ArchiveFolderReadOnly, LegacyTruncated, LegacyGarbage };

// Permissions on the archive's path are restored before teardown, since one case makes its folder
// read-only.
class HistoryLegacyBlockedTest : public HistoryLegacyTest, public ::testing::WithParamInterface<ImportBlock> {
protected:
    void TearDown() override {
        restorePermissions(History::filePath());
        HistoryLegacyTest::TearDown();
    }
    // Three hundred rows with long station names make the legacy file larger than 8192 bytes. They
    // also exceed the per-type cap, so a full import keeps only the newest 100.
    void writeManyRows() {
        std::string sql =
            "create table history (id integer primary key, kind integer, startStation text, startPositionId "
            "integer, endStation text, endPositionId integer, lineName text, station text, positionId integer, "
            "cityName text, cityPinyin text);";
        for (int i = 1; i <= 300; ++i) {
            sql += "insert into history values (" + std::to_string(i) + ", 2, '', 0, '', 0, '', '站" +
                   std::to_string(i) + std::string(60, 'x') + "', 0, '上海', 'shanghai');";
        }
        writeLegacy(sql);
    }
};

TEST_P(HistoryLegacyBlockedTest, OldFileIsKeptUntilTheImportIsSaved) {
    // An entry already in the archive shows what survives a blocked import.
    History::addNewHistoryWithHistory(stationEntry("已有"));
    writeManyRows();
    const std::filesystem::path archive = History::filePath();
    bool fixable = true;
    switch (GetParam()) {
        // A folder in place of the archive keeps the import from being saved.
        case ImportBlock::ArchiveIsAFolder:
            ASSERT_TRUE(Files::remove(archive));
            ASSERT_TRUE(Files::createDirectory(archive));
            break;
        case ImportBlock::ArchiveFolderReadOnly: {
            // The probe checks whether the permission bits really block writes; a user who can
            // still write, such as root, makes the case meaningless.
            std::filesystem::permissions(archive.parent_path(),
                                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
            std::ofstream probe(archive.parent_path() / "probe");
            if (probe) {
                GTEST_SKIP() << "permission bits do not stop this user from writing";
            }
            break;
        }
        case ImportBlock::LegacyTruncated:
        case ImportBlock::LegacyGarbage: {
            // The legacy file is either cut to half its size or overwritten with filler of the
            // same size; neither can be read whole, so no later import is expected.
            std::string bytes = Files::read(legacyPath()).value();
            ASSERT_GT(bytes.size(), 8192u);
            bytes = GetParam() == ImportBlock::LegacyTruncated ? bytes.substr(0, bytes.size() / 2)
                                                               : std::string(bytes.size(), '\x5A');
            ASSERT_TRUE(Files::writeAtomic(legacyPath(), bytes));
            fixable = false;
            break;
        }
    }
    // A byte snapshot proves the import attempt leaves the legacy file untouched.
    const std::string legacyBytes = Files::read(legacyPath()).value();

    History::convertAllOldHistories();
    EXPECT_EQ(Files::read(legacyPath()), legacyBytes) << "the old file is kept as it was";
    restorePermissions(archive);
    if (!fixable) {
        // An unreadable legacy file adds nothing, and the existing entry stays.
        EXPECT_EQ(stations(current(2)), std::vector<std::string>{"已有"});
        return;
    }
    // Once the archive can be written, the next launch imports and removes it.
    if (Files::isDirectory(archive)) {
        ASSERT_TRUE(Files::remove(archive));
    }
    History::convertAllOldHistories();
    EXPECT_FALSE(Files::exists(legacyPath()));
    const std::vector<std::string> imported = stations(current(2));
    // 300 imported rows plus the existing entry are capped at kMaxEntriesPerType; the highest id,
    // imported last, is in front.
    ASSERT_EQ(imported.size(), History::kMaxEntriesPerType);
    EXPECT_EQ(imported.front(), "站300" + std::string(60, 'x'));
}

INSTANTIATE_TEST_SUITE_P(Blocks, HistoryLegacyBlockedTest,
                         ::testing::Values(ImportBlock::ArchiveIsAFolder, ImportBlock::ArchiveFolderReadOnly,
                                           ImportBlock::LegacyTruncated, ImportBlock::LegacyGarbage),
                         [](const auto& info) {
                             // Turns each parameter into a readable instance name.
                             switch (info.param) {
                                 case ImportBlock::ArchiveIsAFolder: return std::string("ArchiveIsAFolder");
                                 case ImportBlock::ArchiveFolderReadOnly: return std::string("ArchiveFolderReadOnly");
                                 case ImportBlock::LegacyTruncated: return std::string("LegacyTruncated");
                                 case ImportBlock::LegacyGarbage: return std::string("LegacyGarbage");
                             }
                             return std::string("Unknown");
                         });

}  // namespace
}  // namespace kest
