// The saved-places store on real SQLite files in a temporary Caches folder.

#include "geo/go_home.h"

#include "core/sqlite_control.h"
#include "platform/foundation/paths.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/damaged_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kest {
namespace go_home_store_test {

// Tests the saved-places store on SQLite files in the Caches folder of a temporary home. getAll
// seeds four unset places on first use, and writeToFile updates the row whose title matches. A
// damaged file is moved aside and the store is made again. rawRows reads the table through its own
// connection, so stored values are checked apart from GoHome's own reading.
class GoHomeStoreTest : public ::testing::Test {
protected:
    // The database file carries no extension.
    std::filesystem::path file() const { return Paths::caches() / GoHome::kDatabaseName; }

    // The raw rows as stored: "title|address|lat|lng", in table order.
    std::vector<std::string> rawRows() const {
        SQLiteControl db;
        db.initDatabaseWithFullPath(file());
        std::vector<std::string> out;
        // A failed select yields an empty list instead of failing the test here.
        if (auto rows = db.selectWithSql("select title, address, lat, lng from gohome"))
            for (const Value& r : *rows)
                out.push_back(stringValue(r.value("title", Value())) + "|" + stringValue(r.value("address", Value())) +
                              "|" + stringValue(r.value("lat", Value())) + "|" + stringValue(r.value("lng", Value())));
        return out;
    }

    static GoHome place(const std::string& title, const std::string& address, double lat, double lng) {
        GoHome p;
        p.title = title;
        p.address = address;
        // Coordinate takes latitude, then longitude.
        p.coord = Coordinate{lat, lng};
        return p;
    }

    CityTestHome home_;
};

TEST_F(GoHomeStoreTest, FirstUseSeedsTheFourPlacesOnceFromTheTemplate) {
    EXPECT_EQ(GoHome::getPlaceName(), (std::vector<std::string>{"家", "公司", "学校", "其他"}));
    ASSERT_FALSE(std::filesystem::exists(file()));
    // The second round shows a repeat getAll neither seeds again nor changes the rows.
    for (int round = 0; round < 2; ++round) {
        const std::vector<GoHome> places = GoHome::getAll();
        ASSERT_EQ(places.size(), 4u) << "round " << round;
        for (std::size_t i = 0; i < places.size(); ++i) {
            EXPECT_EQ(places[i].title, GoHome::getPlaceName()[i]);
            EXPECT_EQ(places[i].address, "");
            EXPECT_EQ(places[i].coord, (Coordinate{0, 0}));
        }
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(file())) << "the file has no extension";
    EXPECT_EQ(rawRows(), (std::vector<std::string>{"家||0|0", "公司||0|0", "学校||0|0", "其他||0|0"}))
        << "no second seeding";
}

TEST_F(GoHomeStoreTest, ATableHoldingRowsIsNeverToppedUp) {
    GoHome::getAll();
    SQLiteControl db;
    db.initDatabaseWithFullPath(file());
    // Leaves one row, so the next getAll meets a table that is not empty.
    ASSERT_TRUE(db.executeSql("delete from gohome where title <> '学校'"));
    const std::vector<GoHome> places = GoHome::getAll();
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].title, "学校");
    EXPECT_EQ(rawRows().size(), 1u);
}

TEST_F(GoHomeStoreTest, AStoredPlaceReadsBackInSinglePrecisionAndTouchesNoOtherRow) {
    GoHome::getAll();
    // The row is found by its title; the other three stay as seeded.
    place("公司", "天河路1号", 23.123456, 113.654321).writeToFile();
    EXPECT_EQ(rawRows(),
              (std::vector<std::string>{"家||0|0", "公司|天河路1号|23.123456|113.654321", "学校||0|0", "其他||0|0"}));
    const std::vector<GoHome> places = GoHome::getAll();
    ASSERT_EQ(places.size(), 4u);
    EXPECT_EQ(places[1].address, "天河路1号");
    // Read back through single precision: 23.123456 becomes 23.123455047607422.
    EXPECT_EQ(places[1].coord.latitude, 23.123455047607422);
    EXPECT_EQ(places[1].coord.longitude, 113.6543197631836);

    // Back to unset: the empty address is stored as it is.
    place("公司", "", 0, 0).writeToFile();
    // Written zeros appear with six decimals, while seeded rows read "0".
    EXPECT_EQ(rawRows()[1], "公司||0.000000|0.000000");
    EXPECT_EQ(GoHome::getAll()[1].address, "");
}

TEST_F(GoHomeStoreTest, AddressesAreStoredVerbatimWhateverTheyHold) {
    GoHome::getAll();
    // Quotes, semicolons and SQL fragments must land in the one row as plain text.
    const std::vector<std::string> addresses = {
        "O'Brien's \"corner\"; drop table gohome; --",
        "' or 1=1 --",
        "学校' where title = '家",
    };
    for (const std::string& address : addresses) {
        place("学校", address, 1.5, 2.5).writeToFile();
        const std::vector<GoHome> places = GoHome::getAll();
        ASSERT_EQ(places.size(), 4u) << address;
        EXPECT_EQ(places[2].address, address);
        for (std::size_t i : {0u, 1u, 3u}) EXPECT_EQ(places[i].address, "") << address;
    }
    // A title that names no row changes nothing.
    place("别墅", "x", 1, 1).writeToFile();
    EXPECT_EQ(rawRows().size(), 4u);
}

// A damaged store is moved aside and made again from the template: the four
// places come back (unset) and can be set again, where a damaged store used
// to stay empty for good.
class GoHomeDamageTest : public GoHomeStoreTest, public ::testing::WithParamInterface<FileDamage> {
protected:
    void TearDown() override { restorePermissions(file()); }
};

TEST_P(GoHomeDamageTest, TheStoreIsMadeAgainAndTheDamagedFileKeptAside) {
    ASSERT_EQ(GoHome::getAll().size(), 4u);
    place("公司", "天河路1号", 23.123456, 113.654321).writeToFile();
    // For the wrong-type damage the file becomes another valid SQLite database.
    const DamagedFile damaged = damageFile(GetParam(), file(), otherSqliteDatabase(home_.home()));
    if (!damaged.effective) {
        GTEST_SKIP() << damaged.why;
    }

    const std::vector<GoHome> places = GoHome::getAll();
    place("家", "人民路2号", 23.5, 113.5).writeToFile();
    const std::vector<GoHome> after = GoHome::getAll();
    restorePermissions(file());

    std::vector<std::string> titles;
    for (const GoHome& p : places) titles.push_back(p.title);
    EXPECT_EQ(titles, GoHome::getPlaceName());
    const auto aside = movedAside(file());
    // A blocking damage leaves the good store readable, so the earlier address survives.
    if (damageKind(GetParam()) == DamageKind::Blocked) {
        // The store was good: nothing is lost, nothing moved.
        ASSERT_EQ(places.size(), 4u);
        EXPECT_EQ(places[1].address, "天河路1号");
        EXPECT_TRUE(aside.empty());
        return;
    }
    for (const GoHome& p : places) EXPECT_EQ(p.address, "") << p.title;
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0].address, "人民路2号");
    ASSERT_EQ(aside.size(), 1u);
    // The folder put in the file's place is moved aside with its marker file inside.
    if (GetParam() == FileDamage::FolderInPlace) {
        EXPECT_EQ(Files::read(aside[0] / "inside"), "kept");
    } else if (damageKind(GetParam()) == DamageKind::Damaged) {
        EXPECT_EQ(Files::read(aside[0]), damaged.bytes);
    }
}

// SQLite pages carry no checksum: a flipped bit inside an address is another
// valid address, so that damage is left out here.
INSTANTIATE_TEST_SUITE_P(Damages, GoHomeDamageTest, ::testing::ValuesIn(damagesExcept(FileDamage::FlippedBit)),
                         [](const auto& info) { return damageName(info.param); });

}  // namespace go_home_store_test
}  // namespace kest
