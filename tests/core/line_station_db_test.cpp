/*
 * Tests the line and station lookups of LineDBControl and StationDBControl against city databases
 * that CityDbBuilder builds on disk under the city name CityData reports. The fixture points the
 * shared CityData at its own app_ before each test, so the static lookups read whichever city app_
 * names. Each test installs a database and sometimes rewrites its tables with raw SQL through
 * SQLiteControl. It then checks the answers, including the no-row values for absent ids, empty or
 * missing tables and a missing database file.
 */
#include "core/city_data.h"
#include "core/line_db_control.h"
#include "core/station_db_control.h"

#include "tests/support/city_db_builder.h"

#include <gtest/gtest.h>

namespace kest {
namespace {

class LineStationDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lookups find their city through the shared CityData, so it must be set before any
        // query; TearDown resets it to null so no test reads another fixture's app_.
        CityData::setShared(&app_);
        // Every database in these tests is installed under this name, except where a test switches
        // to "absent" to query a city that has no file.
        app_.setECity("city");
    }
    void TearDown() override { CityData::setShared(nullptr); }

    // Builds but does not install the common city: two lines share the name 1路 (ids 10 and 30),
    // two categories are metro (2 and 9), two stations share 人民广场, and names with a single quote
    // check that such text reaches the query intact.
    CityDbBuilder city() {
        CityDbBuilder b;
        // The trailing 1 is the ismetro value read back in LineQueries; category 4 leaves it out
        // and is never returned as the metro category.
        b.category(4, "公交线路").category(2, "地铁线路", 1).category(9, "城际铁路", 1);
        b.line(10, "1路", 4).line(30, "1路", 4).line(20, "地铁2号线", 2).line(40, "O'Neil线", 4);
        // lines[2] is the third line added, 20 地铁2号线, whose colour row getLineColorsWithLineId(20)
        // reads back below.
        b.content().lines[2].red = 228;
        b.content().lines[2].shortname = "2号线";
        b.station(7, "人民广场", "RENMINGUANGCHANG").station(3, "人民广场", "RENMINGUANGCHANG2");
        b.station(5, "it's", "ITS");
        b.company(1, "演示公交集团");
        b.lineOthers(10, "06:00-22:00", 1, "2024-01-01", "", "1元");
        b.astation(11, "东门").astation(12, "站'内");
        return b;
    }

    CityTestHome home_;
    CityData app_;
};

TEST_F(LineStationDbTest, LineQueries) {
    home_.install(city(), "city");
    // 40 is the largest of the line ids 10, 20, 30 and 40.
    EXPECT_EQ(LineDBControl::getMaxLineId(), 40);
    EXPECT_EQ(LineDBControl::getOriginalLineIdFromSqlWithName("1路"), 30);  // the larger of two ids
    EXPECT_EQ(LineDBControl::getOriginalLineIdFromSqlWithName("O'Neil线"), 40);
    EXPECT_EQ(LineDBControl::getOriginalLineIdFromSqlWithName("无"), 0);
    EXPECT_EQ(LineDBControl::getTerminalTimeWithLineId(10), "06:00-22:00");
    EXPECT_EQ(LineDBControl::getTerminalTimeWithLineId(Value("10")), "06:00-22:00");  // a text of digits
    EXPECT_EQ(LineDBControl::getTerminalTimeWithLineId(30), "");                      // no linesothers row
    EXPECT_EQ(LineDBControl::getCompanyNameWithCompanyId(1), "演示公交集团");
    EXPECT_EQ(LineDBControl::getCompanyNameWithCompanyId(Value("1")), "演示公交集团");
    EXPECT_EQ(LineDBControl::getCompanyNameWithCompanyId(2), std::nullopt);

    // Categories 2 and 9 both carry ismetro 1; the answer is the row of 2.
    auto metro = LineDBControl::getMetroCategoryId();
    ASSERT_TRUE(metro);
    EXPECT_EQ((*metro)["id"], 2);  // the smaller of the two metro categories

    auto categories = LineDBControl::getLineCategoriesList();
    ASSERT_TRUE(categories);
    // The list comes in id order 2, 4, 9, so the intercity category is last.
    ASSERT_EQ(categories->size(), 3u);
    EXPECT_EQ((*categories)[0]["id"], 2);
    EXPECT_EQ((*categories)[1]["id"], 4);
    EXPECT_EQ((*categories)[2]["name"], "城际铁路");
    EXPECT_EQ((*categories)[2]["ismetro"], 1);

    auto colours = LineDBControl::getLineColorsWithLineId(20);
    ASSERT_TRUE(colours);
    // One entry per column of the colour row, red through namealpha; an unknown id gives no value
    // at all rather than an empty map.
    EXPECT_EQ(colours->size(), 9u);
    EXPECT_EQ((*colours)["red"], 228);
    EXPECT_EQ((*colours)["shortname"], "2号线");
    EXPECT_TRUE(colours->contains("namealpha"));
    EXPECT_FALSE(LineDBControl::getLineColorsWithLineId(99));
}

TEST_F(LineStationDbTest, MetroLineIdsComeByCategoryThenLineId) {
    CityDbBuilder b = city();
    b.line(5, "城际1线", 9).line(15, "地铁1号线", 2);
    home_.install(b, "city");
    // Category 2 before 9; inside a category ascending ids; bus lines left out.
    EXPECT_EQ(LineDBControl::getMetroIdsByCategoryIds(), (std::vector<long long>{15, 20, 5}));

    // Untyped columns: a category id kept as text still finds its lines, and
    // a category whose id is no number finds none (the id is bound, never
    // pasted into the statement).
    {
        // Scoped so this direct connection ends before the lookups run again.
        SQLiteControl db;
        db.initDatabaseWithFullPath(home_.cityDbPath("city"));
        ASSERT_TRUE(db.executeSql("DROP TABLE category; CREATE TABLE category (id, name, ismetro);"
                                  "INSERT INTO category VALUES ('9', '城际铁路', 1);"
                                  "INSERT INTO category VALUES ('2 or 1=1', '坏分类', 1);"
                                  "INSERT INTO category VALUES (4, '公交线路', 0);"
                                  "INSERT INTO lines (id, name, categoryid) VALUES ('7', '城际2线', 9);"));
    }
    EXPECT_EQ(LineDBControl::getMetroIdsByCategoryIds(), (std::vector<long long>{5, 7}));

    // A city with no database file gives an empty list rather than an error.
    app_.setECity("absent");
    EXPECT_TRUE(LineDBControl::getMetroIdsByCategoryIds().empty());
}

TEST_F(LineStationDbTest, StationQueries) {
    home_.install(city(), "city");
    EXPECT_EQ(StationDBControl::getStationIdWithStationName("人民广场"), 7);  // first row
    EXPECT_EQ(StationDBControl::getStationIdWithStationName("it's"), 5);
    EXPECT_EQ(StationDBControl::getStationIdWithStationName("无"), 0);
    EXPECT_EQ(StationDBControl::getStationNameWithStationId(3), "人民广场");
    // An unknown id gives an empty name, and an unknown name gives the id 0.
    EXPECT_EQ(StationDBControl::getStationNameWithStationId(99), "");
    EXPECT_EQ(StationDBControl::getAstationIdWithAstationName("东门"), 11);
    EXPECT_EQ(StationDBControl::getAstationIdWithAstationName("站'内"), 12);
    EXPECT_EQ(StationDBControl::getAstationIdWithAstationName("西门"), 0);
}

TEST_F(LineStationDbTest, IdArgumentsCompareAsNumbersOnUntypedColumns) {
    // A city database whose columns carry no declared type: a text "10" must
    // still find the row of id 10, as a number would.
    home_.install(CityDbBuilder(), "city");
    {
        SQLiteControl db;
        db.initDatabaseWithFullPath(home_.cityDbPath("city"));
        // The tables are recreated without column types, so the stored 10 stays an integer while
        // the lookups are given texts, reals or null.
        ASSERT_TRUE(db.executeSql(
            "DROP TABLE lines; DROP TABLE company; DROP TABLE linesothers;"
            "CREATE TABLE lines (id, name, red, green, blue, alpha, shortname, namered, namegreen, nameblue,"
            " namealpha);"
            "CREATE TABLE company (id, name); CREATE TABLE linesothers (lineid, time);"
            "INSERT INTO lines VALUES (10, '1路', 1, 2, 3, 4, '1', 5, 6, 7, 8);"
            "INSERT INTO company VALUES (3, '演示公交集团');"
            "INSERT INTO linesothers VALUES (10, '06:00-22:00');"));
    }
    // Each case pairs an id argument with whether it should match row 10. Texts that read as the
    // number 10 match, even with spaces or a zero fraction; partial numbers, hex, expressions,
    // empty text and null do not.
    struct Case {
        Value id;
        bool found;
    } cases[] = {
        {Value(10), true},     {Value("10"), true}, {Value(" 10 "), true}, {Value(10.0), true},
        {Value("10.0"), true}, {Value(11), false},  {Value("1"), false},   {Value("10 or 1=1"), false},
        {Value("abc"), false}, {Value(""), false},  {Value(), false},      {Value("0x0a"), false},
    };
    for (const auto& c : cases) {
        // dump() puts the failing argument in the message, since the loop runs every case.
        EXPECT_EQ(LineDBControl::getTerminalTimeWithLineId(c.id), c.found ? "06:00-22:00" : "") << c.id.dump();
        EXPECT_EQ(LineDBControl::getLineColorsWithLineId(c.id).has_value(), c.found) << c.id.dump();
    }
    EXPECT_EQ(LineDBControl::getCompanyNameWithCompanyId(Value("3")), "演示公交集团");
    // The trailing quote makes the text no number, so company 3 is not found.
    EXPECT_EQ(LineDBControl::getCompanyNameWithCompanyId(Value("3'")), std::nullopt);
    auto colours = LineDBControl::getLineColorsWithLineId(Value("10"));
    ASSERT_TRUE(colours);
    EXPECT_EQ((*colours)["namealpha"], 8);
}

TEST_F(LineStationDbTest, EmptyOrMissingTablesGiveTheNoRowValues) {
    CityDbBuilder empty;
    home_.install(empty, "city");
    {
        // Drop the tables that an older or partial database may lack.
        SQLiteControl db;
        db.initDatabaseWithFullPath(home_.cityDbPath("city"));
        // The other tables of the empty builder stay in place, with no rows.
        ASSERT_TRUE(db.executeSql("DROP TABLE company; DROP TABLE category;"));
    }
    EXPECT_EQ(LineDBControl::getMaxLineId(), 0);
    EXPECT_EQ(LineDBControl::getCompanyNameWithCompanyId(1), std::nullopt);
    // A missing category table gives no metro category, while getLineCategoriesList still returns
    // a list, an empty one, unlike the missing-database case.
    EXPECT_EQ(LineDBControl::getMetroCategoryId(), std::nullopt);
    auto categories = LineDBControl::getLineCategoriesList();
    ASSERT_TRUE(categories);
    EXPECT_TRUE(categories->empty());
    EXPECT_EQ(LineDBControl::getTerminalTimeWithLineId(1), "");
    EXPECT_EQ(StationDBControl::getAstationIdWithAstationName("东门"), 0);
}

// Queries on a city without a file must not leave a file behind, which the last check confirms.
TEST_F(LineStationDbTest, MissingDatabaseIsNotCreated) {
    app_.setECity("absent");
    EXPECT_EQ(LineDBControl::getMaxLineId(), 0);
    EXPECT_FALSE(LineDBControl::getLineCategoriesList());
    EXPECT_EQ(StationDBControl::getStationNameWithStationId(1), "");
    EXPECT_FALSE(std::filesystem::exists(home_.cityDbPath("absent")));
}

}  // namespace
}  // namespace kest
