/*
 * Tests CityDBControl's look-ups against the shipped city list and against a hand-made one, and
 * the recovery of the list's copy in the caches folder when that copy is damaged.
 * ShippedCityListTest reads the list as shipped, which is copied into caches on first use.
 * CityListQueriesTest writes its own trovucity table into caches before any look-up, so every
 * query reads those rows. CityListDamageTest damages the copy, or the caches folder itself, then
 * launches a CityData with 北京 saved and checks that the saved city survives, what was moved aside,
 * and that the list answers again.
 */
#include "core/city_db_control.h"

#include "core/city_data.h"
#include "core/sqlite_control.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/damaged_files.h"
#include "tests/support/manual_main_loop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace kest {
namespace {

// Collects one column of every row as strings. A null result gives an empty vector, so a failed
// query compares like an empty list.
std::vector<std::string> column(const std::optional<SqlRows>& rows, const char* key) {
    std::vector<std::string> out;
    if (rows)
        for (const auto& r : *rows) out.push_back(r[key].get<std::string>());
    return out;
}

// The shipped city list (built from tools/kest-citylist/cities.txt).
class ShippedCityListTest : public ::testing::Test {
protected:
    CityTestHome home_;
};

TEST_F(ShippedCityListTest, HotCitiesInFixedOrder) {
    EXPECT_EQ(CityDBControl::getHotCityNames(),
              (std::vector<std::string>{"北京", "上海", "广州", "深圳", "南京", "天津", "重庆", "成都", "武汉", "香港",
                                        "澳门"}));
}

TEST_F(ShippedCityListTest, EveryFixedCityIsInTheList) {
    std::vector<std::string> names = CityDBControl::getHotCityNames();
    std::string list = CityDBControl::kCoordinateCities;
    // Reading starts at index 1 and takes each name up to the next bar, so the constant must begin
    // and end with '|': a list like "|甲|乙|" yields 甲 and 乙. The loop stops when no bar follows.
    for (std::size_t a = 1, b; (b = list.find('|', a)) != std::string::npos; a = b + 1)
        names.push_back(list.substr(a, b - a));
    // The 11 hot cities plus 42 coordinate cities. Duplicates are not removed, so a name in both
    // lists counts twice.
    EXPECT_EQ(names.size(), 11u + 42u);
    for (const auto& n : names) {
        auto pinyin = CityDBControl::getPinyinWithCityName(n);
        ASSERT_TRUE(pinyin) << n;
        // A round trip: the pinyin found for each fixed name must lead back to that same name.
        EXPECT_EQ(CityDBControl::getCityNameWithPinyin(*pinyin), n);
    }
}

TEST_F(ShippedCityListTest, CityRowsAreWellFormed) {
    SQLiteControl db;
    // Opening by name is what copies the shipped list into caches, as the next line checks.
    db.initDatabaseWithName("trovucity");
    EXPECT_TRUE(Files::exists(Paths::caches() / "trovucity"));  // copied on first use
    auto rows = db.selectWithTable("trovucity");
    ASSERT_TRUE(rows);
    EXPECT_GT(rows->size(), 330u);
    std::set<std::string> pinyins;
    for (const auto& r : *rows) {
        std::string p = r["ecity"];
        // insert reports false on a repeated pinyin. ecity is the key of the reverse look-up, so
        // it must be unique.
        EXPECT_TRUE(pinyins.insert(p).second) << p;
        EXPECT_FALSE(p.empty());
        // Only lowercase ASCII letters: no spaces, digits, capitals or tone marks.
        for (char c : p) EXPECT_TRUE(c >= 'a' && c <= 'z') << p;
        EXPECT_FALSE(r["city"].get<std::string>().empty());
        EXPECT_FALSE(r["kind"].get<std::string>().empty());
    }
    EXPECT_EQ(CityDBControl::getPinyinWithCityName("演示市"), "yanshi");
    EXPECT_EQ(CityDBControl::getPinyinWithCityName("北京"), "beijing");
    EXPECT_EQ(CityDBControl::getPinyinWithCityName("石家庄"), "shijiazhuang");
}

TEST_F(ShippedCityListTest, ProvincesStartWithMunicipalitiesAndDemoGroupLast) {
    auto provinces = column(CityDBControl::getAllProvinces(), "kind");
    ASSERT_EQ(provinces.size(), 33u);  // 27 provinces and regions, the five hot-city groups, demo
    EXPECT_EQ(provinces.front(), "直辖市");
    EXPECT_EQ(provinces[1], "港澳");
    EXPECT_EQ(provinces.back(), "演示");
    EXPECT_EQ(std::set<std::string>(provinces.begin(), provinces.end()).size(), provinces.size());
    auto cities = column(CityDBControl::getAllCitiesWithProvince("直辖市"), "city");
    EXPECT_EQ(cities, (std::vector<std::string>{"北京", "上海", "天津", "重庆"}));
    EXPECT_EQ(column(CityDBControl::getAllCitiesWithProvince("演示"), "ecity"), std::vector<std::string>{"yanshi"});
}

// A hand-made city list for the ordering rules.
class CityListQueriesTest : public ::testing::Test {
protected:
    // Runs before any look-up, so CityDBControl finds this file in caches and queries these eight
    // rows rather than copying the shipped list.
    void SetUp() override {
        SQLiteControl db;
        db.initDatabaseWithFullPath(Paths::caches() / "trovucity");
        ASSERT_TRUE(db.executeSql(
            "CREATE TABLE trovucity (id INTEGER, city TEXT, ecity TEXT, kind TEXT, ky TEXT, zx INTEGER, sh INTEGER)"));
        struct Row {
            int id;
            const char* city;
            const char* ecity;
            const char* kind;
            const char* ky;
            int zx, sh;
        } rows[] = {
            {1, "乙市", "yi", "北省", "b", 5, 1},   {2, "甲市", "jia", "北省", "b", 5, 3},
            {3, "丙市", "bing", "北省", "b", 5, 1}, {4, "丁市", "ding", "东省", "a", 5, 0},
            {5, "戊市", "wu", "大区", "z", 9, 0},   {6, "隐市", "yin", "隐省", "", 99, 0},
            {7, "藏市", "cang", "北省", "", 5, 9},  {8, "O'Hare", "ohare", "东省", "a", 5, 0},
        };
        // Rows chosen for the edge cases: 隐市 and 藏市 have an empty ky, 隐省 has only such a row, and
        // O'Hare carries a quote that the queries must bind rather than paste.
        for (const auto& r : rows)
            ASSERT_TRUE(db.insertWithTable("trovucity", Value{{"id", r.id},
                                                              {"city", r.city},
                                                              {"ecity", r.ecity},
                                                              {"kind", r.kind},
                                                              {"ky", r.ky},
                                                              {"zx", r.zx},
                                                              {"sh", r.sh}}));
    }
    CityTestHome home_;
};

TEST_F(CityListQueriesTest, ProvincesByZxThenKy) {
    // Fits zx descending, then ky ascending: 大区 (zx 9) first, then 东省 (ky a) before 北省 (ky b). 隐省,
    // whose only row has an empty ky, is missing even with zx 99.
    EXPECT_EQ(column(CityDBControl::getAllProvinces(), "kind"), (std::vector<std::string>{"大区", "东省", "北省"}));
}

TEST_F(CityListQueriesTest, CitiesByShThenPinyinWithoutUnlisted) {
    // 北省 holds jia (sh 3), yi and bing (sh 1) and cang (sh 9, empty ky). The order is sh
    // descending, then pinyin: jia, bing, yi. cang is left out although its sh is highest.
    EXPECT_EQ(column(CityDBControl::getAllCitiesWithProvince("北省"), "ecity"),
              (std::vector<std::string>{"jia", "bing", "yi"}));
    auto rows = CityDBControl::getAllCitiesWithProvince("北省");
    ASSERT_TRUE(rows);
    // Values come back as text, so id 2 is "2", and every one of the seven columns is present.
    EXPECT_EQ((*rows)[0]["id"], "2");  // text rows
    EXPECT_EQ((*rows)[0].size(), 7u);
    // An unknown or hidden province gives an empty but non-null result, since the arrow
    // dereferences it.
    EXPECT_TRUE(CityDBControl::getAllCitiesWithProvince("无省")->empty());
    EXPECT_TRUE(CityDBControl::getAllCitiesWithProvince("隐省")->empty());
}

TEST_F(CityListQueriesTest, LookUps) {
    struct Case {
        const char* name;
        std::optional<std::string> pinyin;
    } cases[] = {
        {"甲市", "jia"},     {"隐市", "yin"},        {"藏市", "cang"},
        {"O'Hare", "ohare"}, {"没有", std::nullopt}, {"", std::nullopt},
    };
    // The name look-up ignores ky, so hidden 隐市 and 藏市 are still found. An empty or unknown name
    // gives nullopt.
    for (const auto& c : cases) EXPECT_EQ(CityDBControl::getPinyinWithCityName(c.name), c.pinyin) << c.name;
    EXPECT_EQ(CityDBControl::getCityNameWithPinyin("yin"), "隐市");
    EXPECT_EQ(CityDBControl::getCityNameWithPinyin("nope"), std::nullopt);
    EXPECT_EQ(CityDBControl::getCityIdWithPinyin("wu"), "5");
    EXPECT_EQ(CityDBControl::getCityIdWithPinyin("nope"), std::nullopt);
}

TEST_F(CityListQueriesTest, CoordinateListMatchesWholeNames) {
    struct Case {
        const char* name;
        bool expected;
    } cases[] = {{"北京", true}, {"石家庄", true}, {"潜江", true},      {"州", false},
                 {"", false},    {"香港", false},  {"北京|上海", true}, {"京", false}};
    // These cases hit only the fixed constant, not the table. The expectations fit a search for
    // "|name|" in the list: 州 and 京 are only parts of names, and 香港 is a hot city but not listed.
    // "北京|上海" matches as two neighbouring entries.
    for (const auto& c : cases) EXPECT_EQ(CityDBControl::haveCoordinateOrNot(c.name), c.expected) << c.name;
}

TEST_F(CityListQueriesTest, FileSizeAndVersionOfCityDatabases) {
    // A city whose database is not installed, or a name not in the list, reports size 0 rather
    // than failing.
    EXPECT_EQ(CityDBControl::getFileSizeWithCityName("甲市"), 0);
    EXPECT_EQ(CityDBControl::getFileSizeWithCityName("没有"), 0);
    CityDbBuilder city;
    city.category(1, "公交线路").line(1, "1路").station(1, "站", "ZHAN").lastdate("20240102");
    auto path = home_.install(city, "jia");
    EXPECT_EQ(CityDBControl::getFileSizeWithCityName("甲市"),
              static_cast<std::int32_t>(std::filesystem::file_size(path)));
    // The version is the lastdate stored in the installed city database.
    EXPECT_EQ(CityDBControl::getVersionWithCityPinyin("jia"), "20240102");
    EXPECT_EQ(CityDBControl::getVersionWithCityPinyin("yi"), std::nullopt);
    EXPECT_FALSE(Files::exists(home_.cityDbPath("yi")));  // the look-up does not create it
    CityDbBuilder noInfo;
    noInfo.category(1, "公交线路").line(1, "1路");
    home_.install(noInfo, "bing");
    // A database built without lastdate has no version.
    EXPECT_EQ(CityDBControl::getVersionWithCityPinyin("bing"), std::nullopt);
}

TEST_F(CityListQueriesTest, FolderInPlaceOfTheListIsMovedAsideAndTheListCopiedAgain) {
    const std::filesystem::path copy = Paths::caches() / "trovucity";
    std::filesystem::remove(copy);
    std::filesystem::create_directory(copy);                             // a folder cannot be opened
    EXPECT_EQ(CityDBControl::getPinyinWithCityName("北京"), "beijing");  // the shipped list again
    // The hand-made list is gone: the look-up answered from a fresh copy of the shipped one.
    EXPECT_FALSE(CityDBControl::getPinyinWithCityName("甲市"));
    EXPECT_TRUE(std::filesystem::is_regular_file(copy));
    auto aside = movedAside(copy);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(aside[0]));
}

// A damaged copy of the city list: the next start copies it again from the
// resources, keeps the bad one aside and keeps the chosen city.
class CityListDamageTest : public ::testing::TestWithParam<FileDamage> {
protected:
    // Restores the copy's permissions even when a test stops early on a failed assertion.
    void TearDown() override { restorePermissions(copy()); }
    static std::filesystem::path copy() { return Paths::caches() / "trovucity"; }
    // A database of the right name whose table holds no city.
    static std::string emptyListBytes() {
        CityTestDir dir;
        SQLiteControl db;
        db.initDatabaseWithFullPath(dir / "empty");
        EXPECT_TRUE(db.executeSql("CREATE TABLE trovucity (id INTEGER, city TEXT, ecity TEXT)"));
        // Gives an empty string if the file cannot be read.
        return Files::read(dir / "empty").value_or("");
    }
    // Starts with the saved city 北京 and switches as the launch does.
    static void launchWithSavedCity(CityData& app) {
        app.setCurrentCity("北京");
        app.setECity("beijing");
        // Switches online with the current city and no completion, as the launch does.
        app.onOffLine(true, std::nullopt, nullptr);
    }
    // A launch with the saved city 北京 keeps it, in memory and saved.
    void launchAndExpectTheSavedCity() {
        CityData app;
        launchWithSavedCity(app);
        // Runs the work the switch queued for the main thread before anything is checked.
        loop_.runPending();
        EXPECT_EQ(app.eCity(), "beijing");
        EXPECT_EQ(UserDefaults::standard().stringForKey("ecity"), "beijing");
        EXPECT_EQ(UserDefaults::standard().stringForKey("mcity"), "北京");
    }
    ManualMainLoop loop_;
    CityTestHome home_;
};

TEST_P(CityListDamageTest, ListAnswersAgainAndTheChosenCityIsKept) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString("ecity", "beijing");
    defaults.setString("mcity", "北京");
    // The look-up creates the copy first, so there is a file to damage.
    ASSERT_EQ(CityDBControl::getPinyinWithCityName("北京"), "beijing");  // copied on first use
    const DamagedFile damaged = damageFile(GetParam(), copy(), emptyListBytes());
    // Some damages cannot take effect on every system, for example when permissions do not stop
    // this user; the test is skipped then.
    if (!damaged.effective) {
        GTEST_SKIP() << damaged.why;
    }

    launchAndExpectTheSavedCity();
    auto provinces = CityDBControl::getAllProvinces();
    ASSERT_TRUE(provinces);
    EXPECT_FALSE(provinces->empty());
    EXPECT_FALSE(column(CityDBControl::getAllCitiesWithProvince("直辖市"), "city").empty());
    // Restores permissions before the files moved aside are listed and read.
    restorePermissions(copy());

    const auto aside = movedAside(copy());
    switch (damageKind(GetParam())) {
        case DamageKind::Damaged:
            ASSERT_EQ(aside.size(), 1u);
            // The bytes moved aside are exactly the damaged ones, so nothing was rewritten before
            // the move.
            EXPECT_EQ(Files::read(aside[0]), damaged.bytes);
            break;
        case DamageKind::Unreadable:
            ASSERT_EQ(aside.size(), 1u);
            if (GetParam() == FileDamage::FolderInPlace) {
                // A folder in place of the list is moved whole, with its contents.
                EXPECT_EQ(Files::read(aside[0] / "inside"), "kept");
            }
            break;
        case DamageKind::Blocked:
            EXPECT_TRUE(aside.empty());  // the copy was good
            break;
    }
}

// A list whose table has other columns answers no look-up. Its copy is made
// again from the resources; and when the resources hold no better list
// either, the failed look-up keeps the saved city rather than erase it.
TEST_F(CityListDamageTest, AListWithOtherColumnsNeverErasesTheSavedCity) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString("ecity", "beijing");
    defaults.setString("mcity", "北京");
    ASSERT_EQ(CityDBControl::getPinyinWithCityName("北京"), "beijing");
    CityTestDir scratch;
    {
        SQLiteControl db;
        db.initDatabaseWithFullPath(scratch / "trovucity");
        ASSERT_TRUE(db.executeSql("CREATE TABLE trovucity (name TEXT, pinyin TEXT);"
                                  "INSERT INTO trovucity VALUES ('北京', 'beijing')"));
    }
    const std::string otherColumns = Files::read(scratch / "trovucity").value_or("");
    // Round one damages only the copy. Round two also puts the same bad list first among the
    // resources, so no better list can be copied.
    for (const bool resourceToo : {false, true}) {
        SCOPED_TRACE(resourceToo ? "the resource has other columns too" : "only the copy has other columns");
        ASSERT_TRUE(Files::writeAtomic(copy(), otherColumns));
        if (resourceToo) Paths::addResourceDir(scratch.path());
        launchAndExpectTheSavedCity();
        if (!resourceToo) {
            // Only when the resource is sound does the fresh copy answer. Round two checks just
            // that the saved city is not erased.
            EXPECT_EQ(CityDBControl::getPinyinWithCityName("北京"), "beijing");  // the list answers again
        }
        // Drops the extra resource folder so later tests see only the shipped resources.
        Paths::clearAddedResourceDirs();
    }
}

// SQLite pages carry no checksum: a flipped bit inside a city name is another
// valid name, so that damage is left out here.
INSTANTIATE_TEST_SUITE_P(Damages, CityListDamageTest, ::testing::ValuesIn(damagesExcept(FileDamage::FlippedBit)),
                         [](const auto& info) { return damageName(info.param); });

TEST_F(CityListDamageTest, CachesThatIsAFileIsMovedAsideAndTheCityKept) {
    const std::filesystem::path caches = home_.home() / "Caches";
    // Replaces the caches folder with a plain file, so nothing can be copied into it until it is
    // moved away.
    ASSERT_TRUE(Files::remove(caches));
    ASSERT_TRUE(Files::writeAtomic(caches, "not a folder"));
    UserDefaults::standard().setString("ecity", "beijing");
    UserDefaults::standard().setString("mcity", "北京");

    CityData app;
    launchWithSavedCity(app);
    loop_.runPending();
    EXPECT_EQ(UserDefaults::standard().stringForKey("ecity"), "beijing");
    // The list answers again once caches is a folder.
    EXPECT_EQ(CityDBControl::getCityNameWithPinyin("shanghai"), "上海");
    EXPECT_TRUE(Files::isDirectory(caches));
    auto aside = movedAside(caches);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Files::read(aside[0]), "not a folder");
}

TEST_F(CityListDamageTest, WithoutAWritableCachesTheResourceIsReadInPlace) {
    ASSERT_TRUE(Files::writeAtomic(copy(), "garbage"));
    // Leaves caches readable but not writable, so the bad copy can be neither replaced nor moved.
    std::filesystem::permissions(Paths::caches(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Probes whether the permission bits really stop writing; a user they do not stop skips the
    // test.
    if (Files::writeAtomic(Paths::caches() / "probe", "x")) {
        GTEST_SKIP() << "permission bits do not stop this user";
    }
    // The answer comes from the shipped resource read where it lies, since no copy can be made.
    EXPECT_EQ(CityDBControl::getPinyinWithCityName("北京"), "beijing");
    restorePermissions(copy());
    EXPECT_EQ(Files::read(copy()), "garbage");  // could not be moved, so left as it was
}

}  // namespace
}  // namespace kest
