#include "core/city_db_control.h"

#include "core/sqlite_control.h"
#include "platform/foundation/paths.h"
#include "tests/support/city_db_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace kest {
namespace {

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
    for (std::size_t a = 1, b; (b = list.find('|', a)) != std::string::npos; a = b + 1)
        names.push_back(list.substr(a, b - a));
    EXPECT_EQ(names.size(), 11u + 42u);
    for (const auto& n : names) {
        auto pinyin = CityDBControl::getPinyinWithCityName(n);
        ASSERT_TRUE(pinyin) << n;
        EXPECT_EQ(CityDBControl::getCityNameWithPinyin(*pinyin), n);
    }
}

TEST_F(ShippedCityListTest, CityRowsAreWellFormed) {
    SQLiteControl db;
    db.initDatabaseWithName("trovucity");
    EXPECT_TRUE(Files::exists(Paths::caches() / "trovucity"));  // copied on first use
    auto rows = db.selectWithTable("trovucity");
    ASSERT_TRUE(rows);
    EXPECT_GT(rows->size(), 330u);
    std::set<std::string> pinyins;
    for (const auto& r : *rows) {
        std::string p = r["ecity"];
        EXPECT_TRUE(pinyins.insert(p).second) << p;
        EXPECT_FALSE(p.empty());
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
    ASSERT_EQ(provinces.size(), 30u);  // 27 provinces and regions, municipalities, HK/Macau, demo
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
    EXPECT_EQ(column(CityDBControl::getAllProvinces(), "kind"), (std::vector<std::string>{"大区", "东省", "北省"}));
}

TEST_F(CityListQueriesTest, CitiesByShThenPinyinWithoutUnlisted) {
    EXPECT_EQ(column(CityDBControl::getAllCitiesWithProvince("北省"), "ecity"),
              (std::vector<std::string>{"jia", "bing", "yi"}));
    auto rows = CityDBControl::getAllCitiesWithProvince("北省");
    ASSERT_TRUE(rows);
    EXPECT_EQ((*rows)[0]["id"], "2");  // text rows
    EXPECT_EQ((*rows)[0].size(), 7u);
    EXPECT_TRUE(CityDBControl::getAllCitiesWithProvince("无省")->empty());
    EXPECT_TRUE(CityDBControl::getAllCitiesWithProvince("隐省")->empty());
}

TEST_F(CityListQueriesTest, LookUps) {
    struct Case {
        const char* name;
        std::optional<std::string> pinyin;
    } cases[] = {
        {"甲市", "jia"}, {"隐市", "yin"}, {"藏市", "cang"}, {"O'Hare", "ohare"}, {"没有", std::nullopt}, {"", std::nullopt},
    };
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
    } cases[] = {{"北京", true}, {"石家庄", true}, {"潜江", true}, {"州", false}, {"", false}, {"香港", false},
                 {"北京|上海", true}, {"京", false}};
    for (const auto& c : cases) EXPECT_EQ(CityDBControl::haveCoordinateOrNot(c.name), c.expected) << c.name;
}

TEST_F(CityListQueriesTest, FileSizeAndVersionOfCityDatabases) {
    EXPECT_EQ(CityDBControl::getFileSizeWithCityName("甲市"), 0);
    EXPECT_EQ(CityDBControl::getFileSizeWithCityName("没有"), 0);
    CityDbBuilder city;
    city.category(1, "公交线路").line(1, "1路").station(1, "站", "ZHAN").lastdate("20240102");
    auto path = home_.install(city, "jia");
    EXPECT_EQ(CityDBControl::getFileSizeWithCityName("甲市"), static_cast<std::int32_t>(std::filesystem::file_size(path)));
    EXPECT_EQ(CityDBControl::getVersionWithCityPinyin("jia"), "20240102");
    EXPECT_EQ(CityDBControl::getVersionWithCityPinyin("yi"), std::nullopt);
    EXPECT_FALSE(Files::exists(home_.cityDbPath("yi")));  // the look-up does not create it
    CityDbBuilder noInfo;
    noInfo.category(1, "公交线路").line(1, "1路");
    home_.install(noInfo, "bing");
    EXPECT_EQ(CityDBControl::getVersionWithCityPinyin("bing"), std::nullopt);
}

TEST_F(CityListQueriesTest, UnopenableListGivesNil) {
    std::filesystem::remove(Paths::caches() / "trovucity");
    std::filesystem::create_directory(Paths::caches() / "trovucity");  // a folder cannot be opened
    EXPECT_FALSE(CityDBControl::getAllProvinces());
    EXPECT_FALSE(CityDBControl::getPinyinWithCityName("甲市"));
}

}  // namespace
}  // namespace kest
