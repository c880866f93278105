/*
 * Tests the BusRing alarm store, whose records take the pinyin of the city that CityData's shared
 * instance holds when they are made, and whose list is kept in one archive file. Each case starts
 * in guangzhou with a fresh temporary home, so records from one case never reach the next. Add,
 * update and delete match a record by city and station name, not by coordinates. Every change is
 * checked by reading the whole list back from disk.
 */
#include "location/bus_ring.h"

#include "core/city_data.h"
#include "platform/foundation/digest.h"
#include "platform/foundation/keyed_archive.h"
#include "platform/foundation/paths.h"
#include "tests/support/city_db_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace kest {
namespace bus_ring_test {

class BusRingTest : public ::testing::Test {
protected:
    // Installs app_ as the shared city data so that BusRing reads its current city from here;
    // TearDown clears the pointer because app_ dies with the fixture.
    void SetUp() override {
        Paths::setHome(dir_.path());
        CityData::setShared(&app_);
        useCity("guangzhou");
    }
    void TearDown() override { CityData::setShared(nullptr); }

    void useCity(const std::string& pinyin) { app_.setECity(pinyin); }

    // Joins city and station as "city:station", e.g. "guangzhou:A", so that one comparison checks
    // both the order and the city of the whole list.
    static std::vector<std::string> names(const std::vector<BusRing>& list) {
        std::vector<std::string> out;
        for (const BusRing& r : list) out.push_back(r.cityPinyin() + ":" + r.stationName());
        return out;
    }

    CityTestDir dir_;
    CityData app_;
};

TEST_F(BusRingTest, NewRecordsStampTheCurrentCity) {
    // A default-made record still takes the current city, and it is on with every number zero.
    const BusRing bare;
    EXPECT_EQ(bare.cityPinyin(), "guangzhou");
    EXPECT_EQ(bare.stationName(), "");
    EXPECT_TRUE(bare.isOn());
    EXPECT_EQ(bare.soundType(), 0);
    EXPECT_EQ(bare.distance(), 0);
    EXPECT_EQ(bare.latitude(), 0);

    const BusRing full = BusRing::initWithBusRingWithStationName("岗顶", 113.33f, 23.13f, false, 3, 800);
    EXPECT_EQ(full.cityPinyin(), "guangzhou");
    EXPECT_EQ(full.longitude(), 113.33f);
    EXPECT_EQ(full.latitude(), 23.13f);
    EXPECT_FALSE(full.isOn());
    EXPECT_EQ(full.soundType(), 3);
    EXPECT_EQ(full.distance(), 800);
}

TEST_F(BusRingTest, ReadingWithoutAFileGivesNothingAndMakesTheFolder) {
    // The file name is the digest of a fixed text, not the text itself.
    EXPECT_EQ(BusRing::cacheFileName(), md5("BusRingAppType"));
    EXPECT_TRUE(BusRing::readCacheBusRing().empty());
    // Reading alone creates the cache folder but writes no file.
    EXPECT_TRUE(std::filesystem::is_directory(BusRing::cacheDirPath()));
    EXPECT_FALSE(std::filesystem::exists(BusRing::filePath()));
}

TEST_F(BusRingTest, AddPutsTheAlarmFirstAndReplacesTheSameStationOfTheSameCity) {
    ASSERT_TRUE(BusRing::addRezEziRingWithBusRing(BusRing("A", 1, 1, true, 1, 500)));
    ASSERT_TRUE(BusRing::addRezEziRingWithBusRing(BusRing("B", 2, 2, true, 1, 500)));
    ASSERT_TRUE(BusRing::addRezEziRingWithBusRing(BusRing("C", 3, 3, true, 1, 500)));
    EXPECT_EQ(names(BusRing::readCacheBusRing()),
              (std::vector<std::string>{"guangzhou:C", "guangzhou:B", "guangzhou:A"}));

    // Further down: moves to the front with the new values, the rest keep order.
    ASSERT_TRUE(BusRing::addRezEziRingWithBusRing(BusRing("A", 9, 9, false, 2, 800)));
    // Re-adding A with new values moves A from third to first. C and B keep their order behind it,
    // and the stored fields are the new ones.
    std::vector<BusRing> list = BusRing::readCacheBusRing();
    EXPECT_EQ(names(list), (std::vector<std::string>{"guangzhou:A", "guangzhou:C", "guangzhou:B"}));
    EXPECT_FALSE(list[0].isOn());
    EXPECT_EQ(list[0].distance(), 800);

    // Already first: a fired alarm (off) is armed again by adding it.
    ASSERT_TRUE(BusRing::addRezEziRingWithBusRing(BusRing("A", 9, 9, true, 1, 500)));
    // A is already first, so this add only changes its fields; the count stays 3, so no duplicate
    // is made.
    list = BusRing::readCacheBusRing();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[0].isOn());
    EXPECT_EQ(list[0].distance(), 500);

    // The same name in another city is another alarm.
    useCity("shanghai");
    // The same name under shanghai goes in as a new record at the front, and the current-city
    // query then returns only that record.
    ASSERT_TRUE(BusRing::addRezEziRingWithBusRing(BusRing("A", 5, 5, true, 1, 500)));
    EXPECT_EQ(names(BusRing::readCacheBusRing()),
              (std::vector<std::string>{"shanghai:A", "guangzhou:A", "guangzhou:C", "guangzhou:B"}));
    EXPECT_EQ(names(BusRing::getAllCurrentCityBusRings()), (std::vector<std::string>{"shanghai:A"}));
}

TEST_F(BusRingTest, UpdateAndDeleteTouchOnlyTheAlarmOfTheirCity) {
    BusRing::addRezEziRingWithBusRing(BusRing("B", 2, 2, true, 1, 500));
    BusRing::addRezEziRingWithBusRing(BusRing("A", 1, 1, true, 1, 500));
    useCity("shanghai");
    BusRing::addRezEziRingWithBusRing(BusRing("A", 5, 5, true, 1, 500));
    useCity("guangzhou");
    // shanghai:A stands before guangzhou:A.
    BusRing fired("A", 1, 1, false, 1, 500);
    // The update hits guangzhou:A even though shanghai:A comes first in the list, so the city is
    // part of the match.
    ASSERT_TRUE(BusRing::updateBusRingWithBusRing(fired));
    std::vector<BusRing> list = BusRing::readCacheBusRing();
    EXPECT_EQ(names(list), (std::vector<std::string>{"shanghai:A", "guangzhou:A", "guangzhou:B"}));
    EXPECT_TRUE(list[0].isOn()) << "shanghai's A is another alarm";
    EXPECT_FALSE(list[1].isOn());

    // The file's write time is kept to show that a failed update or delete of an unknown station
    // leaves the file unwritten.
    const auto before = std::filesystem::last_write_time(BusRing::filePath());
    EXPECT_FALSE(BusRing::updateBusRingWithBusRing(BusRing("Z", 0, 0, true, 1, 500)));
    EXPECT_FALSE(BusRing::deleteBusRingWithBusRing(BusRing("Z", 0, 0, true, 1, 500)));
    EXPECT_EQ(std::filesystem::last_write_time(BusRing::filePath()), before);

    // The coordinates 0,0 differ from the stored 1,1, yet guangzhou:A goes, so deletion matches by
    // city and name alone.
    ASSERT_TRUE(BusRing::deleteBusRingWithBusRing(BusRing("A", 0, 0, true, 1, 500)));
    EXPECT_EQ(names(BusRing::readCacheBusRing()), (std::vector<std::string>{"shanghai:A", "guangzhou:B"}));

    ASSERT_TRUE(BusRing::deleteCurrentCityAllBusRings());
    EXPECT_EQ(names(BusRing::readCacheBusRing()), (std::vector<std::string>{"shanghai:A"}));
    // An empty city pinyin matches no record, even while shanghai:A is still stored.
    useCity("");
    EXPECT_TRUE(BusRing::getAllCurrentCityBusRings().empty());
    ASSERT_TRUE(BusRing::deleteAllBusRings());
    EXPECT_TRUE(BusRing::readCacheBusRing().empty());
}

TEST_F(BusRingTest, TheArchiveKeepsEveryFieldAndReadsMissingKeysAsNothing) {
    BusRing::addRezEziRingWithBusRing(BusRing("岗顶", 113.3312345f, 23.1345678f, false, 6, 1500));
    const std::vector<BusRing> list = BusRing::readCacheBusRing();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], BusRing("岗顶", 113.3312345f, 23.1345678f, false, 6, 1500));

    // A record written with only a station name; and a root that is no list.
    ArchiveValue root = ArchiveValue::list();
    root.append(ArchiveValue::object("BusRing", {{"stationName", ArchiveValue::text("体育西路")}}));
    ASSERT_TRUE(archiveRootObject(root, BusRing::filePath()));
    const std::vector<BusRing> sparse = BusRing::readCacheBusRing();
    ASSERT_EQ(sparse.size(), 1u);
    // Missing keys read as empty text, off and zero. This differs from a default-made record,
    // which is on and stamped with the city.
    EXPECT_EQ(sparse[0].cityPinyin(), "");
    EXPECT_FALSE(sparse[0].isOn());
    EXPECT_EQ(sparse[0].distance(), 0);

    std::filesystem::remove(BusRing::filePath().string() + ".bak");
    // A root that is text rather than a list reads as an empty list.
    ASSERT_TRUE(archiveRootObject(ArchiveValue::text("no list"), BusRing::filePath()));
    EXPECT_TRUE(BusRing::readCacheBusRing().empty());
    // An add goes on with the empty list, keeping the odd file aside.
    ASSERT_TRUE(BusRing::addRezEziRingWithBusRing(BusRing("A", 1, 1, true, 1, 500)));
    EXPECT_EQ(BusRing::readCacheBusRing().size(), 1u);
}

TEST_F(BusRingTest, TheSixSoundsInOrder) {
    std::vector<std::string> sounds;
    // Number and name are joined, e.g. "1闹铃声", so that one comparison checks both the order and
    // the pairing.
    for (const RingSound& s : BusRing::getAllRingSound()) sounds.push_back(std::to_string(s.ringType) + s.ringName);
    EXPECT_EQ(sounds, (std::vector<std::string>{"1闹铃声", "2打击乐", "3电子钟", "4山", "5未来", "6银色天空"}));
}

}  // namespace bus_ring_test
}  // namespace kest
