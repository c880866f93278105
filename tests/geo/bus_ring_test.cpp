// The alarm record and the alarm archive on a real file under a temporary
// home: every list operation as one table of cases, the archive's fields
// read back exactly, damaged contents, adds from two threads, and the six
// ring sounds.

#include "geo/bus_ring.h"

#include "core/city_data.h"
#include "platform/foundation/digest.h"
#include "platform/foundation/keyed_archive.h"
#include "platform/foundation/paths.h"
#include "tests/support/failing_writes.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/damaged_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kest {
namespace bus_ring_test {

// Tests the alarm record and its archive store against a real file under a temporary home, with a
// city data object whose current city each test sets. Each test drives the store through its
// static list operations, then reads back with readCacheBusRing. Results are compared as names()
// strings of the form "city:station", with a trailing "-" for a switched-off alarm. ring() builds
// records from that same notation, so the tables of cases and their expected lists read alike. The
// damage tests derive from this fixture and add a parameter and a permission restore on teardown.
class BusRingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Pointing the home at dir_ before anything touches the store makes cacheDirPath and
        // filePath resolve inside the temporary folder, so each test starts with no archive and no
        // kept copy.
        Paths::setHome(dir_.path());
        // The store reads its current city from this shared object; TearDown clears the pointer
        // before app_ is destroyed.
        CityData::setShared(&app_);
        // Default current city for every test; cases that need another city, or none, call useCity
        // again.
        useCity("guangzhou");
    }
    void TearDown() override { CityData::setShared(nullptr); }

public:
    // nullopt means no current city; new records then get an empty city, as
    // NewRecordsStampTheCurrentCity checks.
    void useCity(const std::optional<std::string>& pinyin) { app_.setECity(pinyin); }

    // An alarm of a city: "city:station", armed unless the station ends in "-".
    static BusRing ring(const std::string& text, int distance = 500) {
        // Every caller passes a colon: the city is the text before it and the station the text
        // after, so "guangzhou:A-" gives city "guangzhou" and station "A-".
        const std::size_t colon = text.find(':');
        // All records built here share one point, sound 1 and the given distance, so records from
        // the tables differ only in city, station and switch.
        BusRing r(text.substr(colon + 1), 113.3f, 23.1f, true, 1, distance);
        // Strips one trailing "-" and switches the alarm off, so "A-" becomes station "A", off.
        // The empty check keeps back() off an empty station.
        if (!r.stationName().empty() && r.stationName().back() == '-') {
            r.setStationName(r.stationName().substr(0, r.stationName().size() - 1));
            r.setIsOn(false);
        }
        // The city is set after construction, over whatever the constructor took from the current
        // city, so seeded lists can hold several cities.
        r.setCityPinyin(text.substr(0, colon));
        return r;
    }
    static std::vector<std::string> names(const std::vector<BusRing>& list) {
        std::vector<std::string> out;
        // The inverse of ring(): it writes the same notation, so a list read back compares
        // directly with a table's strings.
        for (const BusRing& r : list) out.push_back(r.cityPinyin() + ":" + r.stationName() + (r.isOn() ? "" : "-"));
        return out;
    }

protected:
    // The temporary folder serves as home for the whole test.
    CityTestDir dir_;
    CityData app_;
};

TEST_F(BusRingTest, NewRecordsStampTheCurrentCity) {
    // A default record takes the current city and zeros for everything else, yet it is armed.
    const BusRing bare;
    EXPECT_EQ(bare.cityPinyin(), "guangzhou");
    EXPECT_EQ(bare.stationName(), "");
    EXPECT_TRUE(bare.isOn());
    EXPECT_EQ(bare.soundType(), 0);
    EXPECT_EQ(bare.distance(), 0);
    EXPECT_EQ(bare.latitude(), 0);
    EXPECT_EQ(bare.longitude(), 0);

    // The factory takes no city argument; it stamps the current city like the default constructor.
    const BusRing full = BusRing::initWithBusRingWithStationName("岗顶", 113.33f, 23.13f, false, 3, 800);
    EXPECT_EQ(full.cityPinyin(), "guangzhou");
    EXPECT_EQ(full.longitude(), 113.33f);
    EXPECT_EQ(full.latitude(), 23.13f);
    EXPECT_FALSE(full.isOn());
    EXPECT_EQ(full.soundType(), 3);
    EXPECT_EQ(full.distance(), 800);
    // With no current city the stamp is the empty string, not an error.
    useCity(std::nullopt);
    EXPECT_EQ(BusRing().cityPinyin(), "");
}

TEST_F(BusRingTest, TheArchiveLivesInTheCacheFolderNamedByTheDigestOfItsType) {
    // "BusRingAppType" is ASCII: its GB18030 bytes are its UTF-8 bytes.
    EXPECT_EQ(BusRing::cacheFileName(), md5Hex("BusRingAppType"));
    // An MD5 digest written as hex is 32 characters.
    EXPECT_EQ(BusRing::cacheFileName().size(), 32u);
    // BusRing::md5 digests the GB18030 bytes of its text, so non-ASCII text shows it does not hash
    // UTF-8.
    EXPECT_EQ(BusRing::md5("到站"), md5Hex(*utf8ToGb18030("到站")));
    EXPECT_EQ(BusRing::cacheDirPath(), Paths::caches() / "interface_caches");
    EXPECT_EQ(BusRing::filePath(), BusRing::cacheDirPath() / BusRing::cacheFileName());
    // A read with no archive yields an empty list; the next lines show it creates the folder but
    // not the file.
    EXPECT_TRUE(BusRing::readCacheBusRing().empty());
    EXPECT_TRUE(std::filesystem::is_directory(BusRing::cacheDirPath())) << "the read makes the folder";
    EXPECT_FALSE(std::filesystem::exists(BusRing::filePath()));
}

TEST_F(BusRingTest, ListOperations) {
    // One row of the table: seed the store, set the city, run act, then check its return, the list
    // read back and whether the file's bytes changed.
    struct Case {
        const char* what;
        std::vector<std::string> stored;  // the list written first; empty: no file
        std::optional<std::string> city;  // the current city
        std::function<bool()> act;
        bool result;
        std::vector<std::string> after;
        bool written;  // the file's content changed
    };
    // Matching goes by city and station: "shanghai:A" is untouched by "guangzhou:A". Replace drops
    // the old record and any record with the new station, then puts the new one first. From A, B,
    // C, replacing C with "A-" leaves A-, B.
    const Case cases[] = {
        {"add to an empty store",
         {},
         "guangzhou",
         [] { return BusRing::addRezEziRingWithBusRing(ring("guangzhou:A")); },
         true,
         {"guangzhou:A"},
         true},
        {"add goes first",
         {"guangzhou:A", "guangzhou:B"},
         "guangzhou",
         [] { return BusRing::addRezEziRingWithBusRing(ring("guangzhou:C")); },
         true,
         {"guangzhou:C", "guangzhou:A", "guangzhou:B"},
         true},
        {"add of the first record arms it again",
         {"guangzhou:A-", "guangzhou:B"},
         "guangzhou",
         [] { return BusRing::addRezEziRingWithBusRing(ring("guangzhou:A")); },
         true,
         {"guangzhou:A", "guangzhou:B"},
         true},
        {"add of a record further down moves it first",
         {"guangzhou:A", "guangzhou:B", "guangzhou:C-"},
         "guangzhou",
         [] { return BusRing::addRezEziRingWithBusRing(ring("guangzhou:C")); },
         true,
         {"guangzhou:C", "guangzhou:A", "guangzhou:B"},
         true},
        {"add of a name known in another city only",
         {"shanghai:A"},
         "guangzhou",
         [] { return BusRing::addRezEziRingWithBusRing(ring("guangzhou:A")); },
         true,
         {"guangzhou:A", "shanghai:A"},
         true},
        {"update changes the record of its own city",
         {"shanghai:A", "guangzhou:A", "guangzhou:B"},
         "guangzhou",
         [] { return BusRing::updateBusRingWithBusRing(ring("guangzhou:A-")); },
         true,
         {"shanghai:A", "guangzhou:A-", "guangzhou:B"},
         true},
        {"update of a record not stored",
         {"guangzhou:A"},
         "guangzhou",
         [] { return BusRing::updateBusRingWithBusRing(ring("guangzhou:Z")); },
         false,
         {"guangzhou:A"},
         false},
        {"delete removes the first match only",
         {"shanghai:A", "guangzhou:A", "guangzhou:B"},
         "guangzhou",
         [] { return BusRing::deleteBusRingWithBusRing(ring("guangzhou:A")); },
         true,
         {"shanghai:A", "guangzhou:B"},
         true},
        {"delete of a record not stored",
         {"guangzhou:A"},
         "guangzhou",
         [] { return BusRing::deleteBusRingWithBusRing(ring("shanghai:A")); },
         false,
         {"guangzhou:A"},
         false},
        {"delete of the current city's records",
         {"shanghai:A", "guangzhou:A", "guangzhou:B-"},
         "guangzhou",
         [] { return BusRing::deleteCurrentCityAllBusRings(); },
         true,
         {"shanghai:A"},
         true},
        {"delete of the current city's records without a city",
         {"shanghai:A", ":B"},
         std::nullopt,
         [] { return BusRing::deleteCurrentCityAllBusRings(); },
         true,
         {"shanghai:A", ":B"},
         false},
        {"delete of everything",
         {"shanghai:A", "guangzhou:A"},
         "guangzhou",
         [] { return BusRing::deleteAllBusRings(); },
         true,
         {},
         true},
        {"replace of an edit with a new station",
         {"guangzhou:A", "guangzhou:B", "guangzhou:C"},
         "guangzhou",
         [] { return BusRing::replaceBusRingWithBusRing(ring("guangzhou:B"), ring("guangzhou:D")); },
         true,
         {"guangzhou:D", "guangzhou:A", "guangzhou:C"},
         true},
        {"replace onto a station already stored",
         {"guangzhou:A", "guangzhou:B", "guangzhou:C"},
         "guangzhou",
         [] { return BusRing::replaceBusRingWithBusRing(ring("guangzhou:C"), ring("guangzhou:A-")); },
         true,
         {"guangzhou:A-", "guangzhou:B"},
         true},
        {"replace of the same station keeps one record",
         {"guangzhou:A", "guangzhou:B"},
         "guangzhou",
         [] { return BusRing::replaceBusRingWithBusRing(ring("guangzhou:B"), ring("guangzhou:B-")); },
         true,
         {"guangzhou:B-", "guangzhou:A"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears through the API, then removes the file and its ".bak" copy directly, so an empty
        // stored list really means no file and no copy.
        BusRing::deleteAllBusRings();
        std::filesystem::remove(BusRing::filePath());
        std::filesystem::remove(BusRing::filePath().string() + ".bak");
        // Nothing is written for an empty stored list, so before is then nullopt and any write
        // shows as a change.
        if (!c.stored.empty()) {
            std::vector<BusRing> list;
            for (const std::string& s : c.stored) list.push_back(ring(s));
            ASSERT_TRUE(BusRing::writeCacheHistoriesWithList(list));
        }
        // The snapshot is taken before the city changes and act runs; written compares whole
        // contents against it.
        const std::optional<std::string> before = Files::read(BusRing::filePath());
        // The city is set after seeding; seeded records carry their own city from ring(), so only
        // act sees this value.
        useCity(c.city);
        EXPECT_EQ(c.act(), c.result);
        EXPECT_EQ(names(BusRing::readCacheBusRing()), c.after);
        // Bytes, not the return, decide written. Deleting the current city's records with no city
        // returns true but writes nothing.
        EXPECT_EQ(Files::read(BusRing::filePath()) != before, c.written);
    }
}

// An edit that moves an alarm to a station with a longer name makes the
// archive grow. When the disk takes no file that large, a delete followed
// by an add loses the alarm (the delete's smaller file is written, the
// add's is not); the one-write replace leaves the list as it was.
TEST_F(BusRingTest, AnEditWhoseWriteFailsKeepsTheEditedAlarm) {
    const std::vector<BusRing> stored = {ring("guangzhou:A"), ring("guangzhou:B")};
    // The longer station name makes any archive holding it larger than before->size().
    const BusRing moved = ring("guangzhou:B站北广场公交总站");
    // The same edit runs two ways from the same starting list, so only the number of writes
    // differs.
    for (const bool oneWrite : {true, false}) {
        SCOPED_TRACE(oneWrite ? "replace" : "delete, then add");
        ASSERT_TRUE(BusRing::writeCacheHistoriesWithList(stored));
        const std::optional<std::string> before = Files::read(BusRing::filePath());
        ASSERT_TRUE(before);
        {
            // Within this scope the limit is the current file's size, so the delete's smaller
            // archive still fits but any archive with the long name does not.
            kest::testing::FailingWrites failing(before->size());
            if (oneWrite) {
                // Replace builds the whole new list and writes once, so its failure leaves the
                // stored list untouched.
                EXPECT_FALSE(BusRing::replaceBusRingWithBusRing(stored[1], moved));
            } else {
                // The delete's write fits under the limit and succeeds, so B is already gone when
                // the add fails.
                EXPECT_TRUE(BusRing::deleteBusRingWithBusRing(stored[1]));
                EXPECT_FALSE(BusRing::addRezEziRingWithBusRing(moved));
            }
        }
        const std::vector<std::string> after = names(BusRing::readCacheBusRing());
        if (oneWrite) {
            EXPECT_EQ(after, (std::vector<std::string>{"guangzhou:A", "guangzhou:B"}));
            // Byte equality: the failed replace wrote nothing at all.
            EXPECT_EQ(Files::read(BusRing::filePath()), before);
        } else {
            EXPECT_EQ(after, std::vector<std::string>{"guangzhou:A"}) << "the alarm is gone";
        }
    }
    // With room on the disk the replace is one change.
    EXPECT_TRUE(BusRing::writeCacheHistoriesWithList(stored));
    EXPECT_TRUE(BusRing::replaceBusRingWithBusRing(stored[1], moved));
    // The replacing record goes first, as an add would place it.
    EXPECT_EQ(names(BusRing::readCacheBusRing()),
              (std::vector<std::string>{"guangzhou:B站北广场公交总站", "guangzhou:A"}));
}

TEST_F(BusRingTest, TheCurrentCitysListKeepsTheStoredOrder) {
    std::vector<BusRing> list;
    for (const char* s : {"guangzhou:A", "shanghai:A", "guangzhou:B-", "shanghai:C", "guangzhou:C"})
        list.push_back(ring(s));
    ASSERT_TRUE(BusRing::writeCacheHistoriesWithList(list));
    // Filtering keeps the stored order and keeps switched-off alarms ("guangzhou:B-").
    EXPECT_EQ(names(BusRing::getAllCurrentCityBusRings()),
              (std::vector<std::string>{"guangzhou:A", "guangzhou:B-", "guangzhou:C"}));
    useCity("shanghai");
    EXPECT_EQ(names(BusRing::getAllCurrentCityBusRings()), (std::vector<std::string>{"shanghai:A", "shanghai:C"}));
    useCity(std::nullopt);
    // With no current city, no stored record matches, even though the store holds records.
    EXPECT_TRUE(BusRing::getAllCurrentCityBusRings().empty());
    // A record read is a copy: changing it stores nothing.
    useCity("guangzhou");
    // front() of a returned vector: a copy of the stored record.
    BusRing first = BusRing::getAllCurrentCityBusRings().front();
    first.setDistance(1500);
    // 500 is ring()'s default distance, so the stored record kept its value.
    EXPECT_EQ(BusRing::getAllCurrentCityBusRings().front().distance(), 500);
}

TEST_F(BusRingTest, TheArchiveKeepsEveryFieldAndReadsMissingKeysAsNothing) {
    // Switched off, sound 6, distance 1500 and many-digit floats, so every field differs from a
    // default record.
    const BusRing stored("岗顶", 113.3312345f, 23.1345678f, false, 6, 1500);
    ASSERT_TRUE(BusRing::addRezEziRingWithBusRing(stored));
    // What the file holds: one BusRing object under the root key, floats as 32-bit values.
    const std::optional<ArchiveValue> root = unarchiveObjectWithFile(BusRing::filePath(), "SomeKeyValue");
    ASSERT_TRUE(root);
    // The root is a list holding the one added record.
    ASSERT_EQ(root->items().size(), 1u);
    const ArchiveValue& item = root->items()[0];
    EXPECT_EQ(item.className(), "BusRing");
    std::vector<std::string> keys;
    for (const auto& [key, value] : item.entries()) keys.push_back(std::get<std::string>(key));
    // Keys come out in this order from the record's entries.
    EXPECT_EQ(keys, (std::vector<std::string>{"cityPinyin", "stationName", "longitude", "latitude", "isOn", "soundType",
                                              "distance"}));
    EXPECT_EQ(item["longitude"].kind(), ArchiveValue::Kind::Float);
    // Exact equality holds because the value is stored as a 32-bit float, the same type as the
    // record's field.
    EXPECT_EQ(item["latitude"].floatValue(), 23.1345678f);
    const std::vector<BusRing> list = BusRing::readCacheBusRing();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], stored);

    // A record written with only a station name.
    ArchiveValue sparse = ArchiveValue::list();
    // Only the station key is present; every other field must take its missing-key value.
    sparse.append(ArchiveValue::object("BusRing", {{"stationName", ArchiveValue::text("体育西路")}}));
    ASSERT_TRUE(archiveRootObject(sparse, BusRing::filePath()));
    const std::vector<BusRing> read = BusRing::readCacheBusRing();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].cityPinyin(), "");
    // A missing switch reads as off, unlike a fresh record, which is armed.
    EXPECT_FALSE(read[0].isOn());
    EXPECT_EQ(read[0].distance(), 0);
    EXPECT_EQ(read[0].latitude(), 0);

    // A root that is no list reads as nothing; an add goes on with an empty list.
    std::filesystem::remove(BusRing::filePath().string() + ".bak");
    // The copy was removed just before, so this non-list root is all there is to read.
    ASSERT_TRUE(archiveRootObject(ArchiveValue::text("no list"), BusRing::filePath()));
    EXPECT_TRUE(BusRing::readCacheBusRing().empty());
    // The add starts from an empty list and succeeds, replacing the bad root with a one-record
    // list.
    ASSERT_TRUE(BusRing::addRezEziRingWithBusRing(BusRing("A", 1, 1, true, 1, 500)));
    EXPECT_EQ(BusRing::readCacheBusRing().size(), 1u);
}

TEST_F(BusRingTest, AddsFromTwoThreadsLoseNothing) {
    constexpr int kEach = 40;
    // Each thread adds kEach alarms with its own prefix, so the two sets can be told apart
    // afterwards.
    auto adder = [](const std::string& prefix) {
        for (int i = 0; i < kEach; ++i)
            EXPECT_TRUE(BusRing::addRezEziRingWithBusRing(BusRing(prefix + std::to_string(i), 113, 23, true, 1, 500)));
    };
    std::thread one(adder, "东");
    std::thread two(adder, "西");
    one.join();
    two.join();
    const std::vector<BusRing> list = BusRing::readCacheBusRing();
    // 2 × 40 = 80 records: no add overwrote the other thread's work.
    ASSERT_EQ(list.size(), 2u * kEach);
    // Each thread's alarms stand newest first.
    for (const char* prefix : {"东", "西"}) {
        std::vector<std::string> order;
        for (const BusRing& r : list)
            if (r.stationName().rfind(prefix, 0) == 0) order.push_back(r.stationName());
        ASSERT_EQ(order.size(), std::size_t(kEach));
        // Adds go first, so within one prefix the last added (39) leads and the first added (0)
        // trails.
        EXPECT_EQ(order.front(), prefix + std::to_string(kEach - 1));
        EXPECT_EQ(order.back(), prefix + std::string("0"));
    }
}

TEST_F(BusRingTest, TheSixSoundsInOrder) {
    std::vector<std::string> sounds;
    // Joins type number and name, e.g. 1 and "闹铃声" give "1闹铃声", so order and numbering are checked
    // together.
    for (const RingSound& s : BusRing::getAllRingSound()) sounds.push_back(std::to_string(s.ringType) + s.ringName);
    EXPECT_EQ(sounds, (std::vector<std::string>{"1闹铃声", "2打击乐", "3电子钟", "4山", "5未来", "6银色天空"}));
}

// A damaged archive reads the alarms as last stored: an alarm that rang
// (stored switched off) or was deleted since the change before never comes
// back armed, as it did when the kept copy was one change older.
//
// The archives of the wrong type are rows of their own: each decodes, but
// holds what the store never writes.
ArchiveValue alarmRecord(ArchiveValue::Entries fields, const char* className = "BusRing") {
    // A complete, valid record; each damaged shape changes one or more of its fields.
    const ArchiveValue whole = ArchiveValue::object(className, {{"cityPinyin", ArchiveValue::text("guangzhou")},
                                                                {"stationName", ArchiveValue::text("A")},
                                                                {"longitude", ArchiveValue::real32(113.3f)},
                                                                {"latitude", ArchiveValue::real32(23.1f)},
                                                                {"isOn", ArchiveValue::boolean(true)},
                                                                {"soundType", ArchiveValue::integer(1)},
                                                                {"distance", ArchiveValue::integer(500)}});
    // Callers pass only the fields to change; the good record passes none.
    return withFields(whole, std::move(fields));
}

// A whole archive holding one record of the wrong shape after a good one.
std::string alarmArchive(ArchiveValue record) {
    // The good record comes first, so a reader that kept the records it could decode would return
    // A instead of treating the archive as damaged.
    ArchiveValue root = ArchiveValue::list();
    root.append(alarmRecord({}));
    root.append(std::move(record));
    return KeyedArchive::encode(root);
}

std::string wrongAlarmArchive(const std::string& shape) {
    // The root itself is text rather than a list of records.
    if (shape == "TextRoot") return KeyedArchive::encode(ArchiveValue::text("no alarms"));
    if (shape == "RecordOfAnotherClass") return alarmArchive(alarmRecord({}, "History"));
    if (shape == "NumberForStationName") return alarmArchive(alarmRecord({{"stationName", ArchiveValue::integer(5)}}));
    if (shape == "NoStationName") return alarmArchive(alarmRecord({{"stationName", ArchiveValue::nil()}}));
    if (shape == "EmptyStationName") return alarmArchive(alarmRecord({{"stationName", ArchiveValue::text("")}}));
    if (shape == "ListForCity") return alarmArchive(alarmRecord({{"cityPinyin", ArchiveValue::list()}}));
    if (shape == "LatitudeNotANumber")
        return alarmArchive(alarmRecord({{"latitude", ArchiveValue::real32(std::nanf(""))}}));
    // 123 lies beyond the ±90 range of a latitude.
    if (shape == "LatitudeOffTheGlobe") return alarmArchive(alarmRecord({{"latitude", ArchiveValue::real32(123.0f)}}));
    if (shape == "LongitudeAsText") return alarmArchive(alarmRecord({{"longitude", ArchiveValue::text("113.3")}}));
    if (shape == "TextForSwitch") return alarmArchive(alarmRecord({{"isOn", ArchiveValue::text("YES")}}));
    // An unknown name fails the test and returns an empty archive.
    ADD_FAILURE() << "no such shape " << shape;
    return {};
}

// These names must match the branches of wrongAlarmArchive.
std::vector<ShapedDamage> alarmArchiveDamages() {
    return damagesWithShapes({"TextRoot", "RecordOfAnotherClass", "NumberForStationName", "NoStationName",
                              "EmptyStationName", "ListForCity", "LatitudeNotANumber", "LatitudeOffTheGlobe",
                              "LongitudeAsText", "TextForSwitch"});
}

// The parameter pairs a file damage with one of the archive shapes. TearDown restores the
// archive's permissions so a blocking damage does not outlast the test.
class BusRingDamageTest : public BusRingTest, public ::testing::WithParamInterface<ShapedDamage> {
protected:
    void TearDown() override {
        restorePermissions(BusRing::filePath());
        BusRingTest::TearDown();
    }
};

TEST_P(BusRingDamageTest, ADamagedArchiveReadsTheAlarmsAsLastStored) {
    struct Sequence {
        const char* what;
        std::function<void()> lastChange;
        std::vector<std::string> stored;
    };
    // Each sequence ends in a different last change, so the expected list differs from the one
    // stored one change earlier.
    const Sequence sequences[] = {
        {"an alarm rang last",
         [] { EXPECT_TRUE(BusRing::updateBusRingWithBusRing(ring("guangzhou:A-"))); },
         {"guangzhou:C", "guangzhou:A-"}},
        {"an alarm was deleted last",
         [] { EXPECT_TRUE(BusRing::deleteBusRingWithBusRing(ring("guangzhou:C"))); },
         {"guangzhou:A"}},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.what);
        restorePermissions(BusRing::filePath());
        // Clears files moved aside by the previous sequence, the archive and its previous copy, so
        // each sequence starts from nothing.
        for (const auto& aside : movedAside(BusRing::filePath())) Files::remove(aside);
        Files::remove(BusRing::filePath());
        Files::remove(Files::previousPath(BusRing::filePath()));
        // Adds A, B, C, giving C, B, A; deleting B leaves C, A before the last change.
        for (const char* name : {"guangzhou:A", "guangzhou:B", "guangzhou:C"})
            ASSERT_TRUE(BusRing::addRezEziRingWithBusRing(ring(name)));
        ASSERT_TRUE(BusRing::deleteBusRingWithBusRing(ring("guangzhou:B")));
        s.lastChange();
        ASSERT_EQ(names(BusRing::readCacheBusRing()), s.stored);

        // Only the wrong-type damage uses the shape's archive; the other damages get a text-root
        // archive that they may not use.
        const std::string wrongType = GetParam().damage == FileDamage::WrongType
                                          ? wrongAlarmArchive(GetParam().shape)
                                          : KeyedArchive::encode(ArchiveValue::text("no alarms"));
        const DamagedFile damaged = damageFile(GetParam().damage, BusRing::filePath(), wrongType);
        // Some damages cannot be made here; the test is skipped with the stated reason.
        if (!damaged.effective) {
            GTEST_SKIP() << damaged.why;
        }
        const std::vector<std::string> read = names(BusRing::readCacheBusRing());
        const bool added = BusRing::addRezEziRingWithBusRing(ring("guangzhou:D"));
        const std::vector<std::string> after = names(BusRing::readCacheBusRing());
        // Restored before checking the folder, so moved-aside files can be listed and read.
        restorePermissions(BusRing::filePath());

        EXPECT_EQ(read, s.stored);
        std::vector<std::string> withD{"guangzhou:D"};
        // Expected list after the add: D first, then the last stored list.
        withD.insert(withD.end(), s.stored.begin(), s.stored.end());
        const auto aside = movedAside(BusRing::filePath());
        switch (damageKind(GetParam().damage)) {
            // The add succeeds on top of the last stored list, and the damaged bytes are kept
            // aside exactly once.
            case DamageKind::Damaged:
                EXPECT_TRUE(added);
                EXPECT_EQ(after, withD);
                ASSERT_EQ(aside.size(), 1u);
                EXPECT_EQ(Files::read(aside[0]), damaged.bytes);
                break;
            case DamageKind::Unreadable:
                // An unreadable archive is never replaced, so nothing is moved aside.
                EXPECT_FALSE(added);  // never written over
                EXPECT_EQ(after, s.stored);
                EXPECT_TRUE(aside.empty());
                break;
            case DamageKind::Blocked:
                // Root writes into a read-only folder; anyone else keeps the list.
                EXPECT_EQ(after, added ? withD : s.stored);
                EXPECT_TRUE(aside.empty());
                break;
        }
    }
}

// Each instance is named from its damage and shape.
INSTANTIATE_TEST_SUITE_P(Damages, BusRingDamageTest, ::testing::ValuesIn(alarmArchiveDamages()),
                         [](const auto& info) { return shapedDamageName(info.param); });

// A copy in the way of the archive's copy (a folder where "<file>.bak" goes)
// is moved aside; the add is stored, and so is its copy.
TEST_F(BusRingTest, AFolderInPlaceOfTheCopyIsMovedAsideAndTheAddSucceeds) {
    ASSERT_TRUE(BusRing::addRezEziRingWithBusRing(ring("guangzhou:A")));
    const std::filesystem::path copy = Files::previousPath(BusRing::filePath());
    ASSERT_TRUE(Files::remove(copy));
    ASSERT_TRUE(Files::createDirectories(copy));
    // A marker file shows later that the folder was moved intact, not emptied.
    ASSERT_TRUE(Files::writeAtomic(copy / "inside", "kept"));

    EXPECT_TRUE(BusRing::addRezEziRingWithBusRing(ring("guangzhou:B")));
    EXPECT_EQ(names(BusRing::readCacheBusRing()), (std::vector<std::string>{"guangzhou:B", "guangzhou:A"}));
    // After the add, the copy holds the same bytes as the archive.
    EXPECT_EQ(Files::read(copy), Files::read(BusRing::filePath()));
    const auto aside = movedAside(copy);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Files::read(aside[0] / "inside"), "kept");
}

// An alarm that would read back as damage is never stored.
TEST_F(BusRingTest, AnAlarmWithoutAStationOrAPointOnTheGlobeIsNotStored) {
    ASSERT_TRUE(BusRing::addRezEziRingWithBusRing(ring("guangzhou:A")));
    const std::optional<std::string> stored = Files::read(BusRing::filePath());
    // An empty station, a NaN latitude and a longitude of 200, beyond ±180.
    const BusRing blank[] = {BusRing("", 113.3f, 23.1f, true, 1, 500),
                             BusRing("B", 113.3f, std::nanf(""), true, 1, 500),
                             BusRing("C", 200.0f, 23.1f, true, 1, 500)};
    for (const BusRing& r : blank) {
        EXPECT_FALSE(BusRing::addRezEziRingWithBusRing(r)) << r.stationName();
    }
    // The refused adds wrote nothing.
    EXPECT_EQ(Files::read(BusRing::filePath()), stored);
    EXPECT_EQ(names(BusRing::readCacheBusRing()), std::vector<std::string>{"guangzhou:A"});
}

// A failed write changes neither the archive nor its kept copy.
TEST_F(BusRingTest, AFailedWriteLeavesTheArchiveAndItsCopyAsTheyWere) {
    ASSERT_TRUE(BusRing::addRezEziRingWithBusRing(ring("guangzhou:A")));
    const std::optional<std::string> file = Files::read(BusRing::filePath());
    const std::optional<std::string> copy = Files::read(Files::previousPath(BusRing::filePath()));
    ASSERT_TRUE(file);
    // After an add the kept copy matches the archive byte for byte.
    EXPECT_EQ(copy, file);
    {
        // The limit is the current size, so an archive with the long name cannot be written.
        kest::testing::FailingWrites failing(file->size());
        EXPECT_FALSE(BusRing::addRezEziRingWithBusRing(ring("guangzhou:B站北广场公交总站")));
    }
    EXPECT_EQ(Files::read(BusRing::filePath()), file);
    EXPECT_EQ(Files::read(Files::previousPath(BusRing::filePath())), copy);
    EXPECT_EQ(names(BusRing::readCacheBusRing()), std::vector<std::string>{"guangzhou:A"});
}

}  // namespace bus_ring_test
}  // namespace kest
