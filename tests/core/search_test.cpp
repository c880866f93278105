/*
 * Tests BusSearchControl's station and line searches, its plain UTF-16 ordering and
 * MetroSearchControl against one city database written once for the whole suite. SetUpTestSuite
 * writes the city to a temporary directory held in static pointers. Each test's SetUp loads that
 * city into GlobalData by path and installs the fixture's CityData as shared, in local-database
 * mode; the online line test turns this off and searches a catalogue set on app_ instead. The
 * expected lists fix the ordering rules: prefix matches first, then names that only contain the
 * text, each name once.
 */
#include "core/bus_search_control.h"
#include "core/metro_search_control.h"

#include "core/city_data.h"
#include "core/global_data.h"
#include "tests/support/city_db_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kest {
namespace {

using Names = std::vector<std::string>;

class SearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        GlobalData::setProgressEnabled(false);
        // The directory and path live on the heap for all tests of the suite and are deleted in
        // TearDownTestSuite.
        CityTestDir* dir = new CityTestDir();
        CityDbBuilder b;
        // Ids are not in name order, so the answers must be sorted.
        b.station(1, "西门", "XM")
            .station(2, "新街口北", "XJKB")
            .station(3, "新街口", "XJK")
            .station(4, "BRT枢纽站", "BSNZ")
            .station(5, "快速公交BRT站", "KSGJBZ")
            .station(6, "火车站", "HCZ")
            .station(7, "车站东门", "CZDM")
            .station(8, "东门车站", "DMCZ")
            .station(9, "新街口", "XJK")  // same name again: one suggestion
            .station(10, "阿里", "AL");
        b.category(1, "公交线路");
        b.line(1, "21路").line(2, "1路").line(3, "11路").line(4, "1路").line(5, "机场1线").line(6, "BRT1线");
        b.line(7, "1路夜");  // no stops: never found
        for (long long line = 1; line <= 6; ++line) b.stop(1, line, 1).stop(2, line, 2);
        b.write(dir->path() / "testcity");
        path_ = new std::string((dir->path() / "testcity").string());
        dir_ = dir;
    }
    static void TearDownTestSuite() {
        delete dir_;
        delete path_;
    }
    void SetUp() override {
        GlobalData::sharedInstance()->baseDataSettingWithCityPinyin(*path_);
        // Stops the test at once if the city did not load with the expected count, rather than
        // failing every search.
        ASSERT_EQ(GlobalData::current()->stationsCount, 11);
        // Local mode is the default here; the online test switches it off itself.
        app_.setLocalDB(true);
        CityData::setShared(&app_);
    }
    void TearDown() override { CityData::setShared(nullptr); }

    // Collects the key's text from each entry in result order, so the expected lists check both
    // content and order.
    static std::vector<std::string> lineNames(const std::vector<Value>& entries, const char* key) {
        std::vector<std::string> out;
        for (const Value& e : entries) out.push_back(stringValue(member(e, key)));
        return out;
    }

    static inline CityTestDir* dir_ = nullptr;
    static inline std::string* path_ = nullptr;
    CityData app_;
};

struct StationCase {
    const char* name;
    const char* text;
    Names expected;
};

TEST_F(SearchTest, StationSearchRules) {
    // Pinyin matches on the start of the whole pinyin: "d" finds DMCZ but not CZDM, and "x" finds
    // XJK, XJKB and XM.
    const std::vector<StationCase> cases = {
        // A Latin text is a pinyin prefix first; names once, in plain order.
        {"LowerPinyin", "xjk", {"新街口", "新街口北"}},
        {"UpperPinyin", "XJK", {"新街口", "新街口北"}},
        {"MixedCasePinyin", "xJk", {"新街口", "新街口北"}},
        {"OneLetter", "x", {"新街口", "新街口北", "西门"}},
        {"PinyinNotNames", "d", {"东门车站"}},
        // No pinyin starts with it: names containing it, prefix matches first.
        {"LatinFallsBackToNames", "brt", {"BRT枢纽站", "快速公交BRT站"}},
        {"NoMatchAtAll", "zz", {}},
        {"NamePrefixFirst", "车站", {"车站东门", "东门车站", "火车站"}},
        {"TraditionalFindsSimplified", "車站", {"车站东门", "东门车站", "火车站"}},
        {"TraditionalName", "東門", {"东门车站", "车站东门"}},
        {"DuplicateNameOnce", "街口", {"新街口", "新街口北"}},
        {"DigitIsNoPinyin", "1", {}},
        {"EmptyText", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BusSearchControl::searchStationsWithText(c.text), c.expected);
    }
}

TEST_F(SearchTest, SearchTextIsUpperCasedAndSimplified) {
    // Latin letters become upper case and 東門 becomes 东门; the empty text stays empty.
    EXPECT_EQ(BusSearchControl::searchTextWithText("xjk東門"), "XJK东门");
    EXPECT_EQ(BusSearchControl::searchTextWithText(""), "");
}

TEST_F(SearchTest, OfflineLineSearchOrdersPrefixMatchesFirst) {
    struct LineCase {
        const char* text;
        Names expected;
    };
    // For "1", 11路 and 1路 start with the text and come first, then 21路, BRT1线 and 机场1线, which only
    // contain it.
    const std::vector<LineCase> cases = {
        // Two lines named 1路 give one entry; the line without stops is left out.
        {"1路", {"1路", "11路", "21路"}},
        {"1", {"11路", "1路", "21路", "BRT1线", "机场1线"}},
        {"brt", {"BRT1线"}},
        {"機場", {"机场1线"}},
        {"地铁", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<Value> found = BusSearchControl::searchLinesWithText(c.text);
        EXPECT_EQ(lineNames(found, "name"), c.expected);
        // Each offline entry carries its name and nothing more.
        for (const Value& e : found) EXPECT_EQ(e.size(), 1u) << e.dump();
    }
}

TEST_F(SearchTest, OnlineLineSearchUsesTheCatalogueOrderedByBusw) {
    app_.setLocalDB(false);
    app_.setOnlineLineKinds(Value::array({"公交", "地铁"}));
    Value data = Value::object();
    // Entry b appears under both kinds with the same busw and code, while m1 shares the name 1路
    // with b but not the code.
    data["公交"] = Value::array({Value{{"busw", "11路"}, {"code", "a"}}, Value{{"busw", "1路"}, {"code", "b"}},
                                 Value{{"busw", "21路"}, {"code", "c"}}, Value{{"busw", "5路"}, {"code", "d"}}});
    data["地铁"] = Value::array({Value{{"busw", "1路"}, {"code", "m1"}}, Value{{"busw", "1路"}, {"code", "b"}}});
    app_.setOnlineLineData(data);

    const std::vector<Value> found = BusSearchControl::searchLinesWithText("1路");
    // The same entry in two kinds comes once; equal names of different
    // entries both come, before the names that only contain the text.
    EXPECT_EQ(lineNames(found, "busw"), (Names{"1路", "1路", "11路", "21路"}));
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(stringValue(member(found[2], "code")), "a");
    EXPECT_EQ(stringValue(member(found[3], "code")), "c");
    Names firstCodes = {stringValue(member(found[0], "code")), stringValue(member(found[1], "code"))};
    // The two exact matches may come in either order, so their codes are sorted before comparing.
    std::sort(firstCodes.begin(), firstCodes.end());
    EXPECT_EQ(firstCodes, (Names{"b", "m1"}));
    EXPECT_TRUE(BusSearchControl::searchLinesWithText("9路").empty());
}

TEST(PlainOrder, ComparesUtf16CodeUnits) {
    EXPECT_TRUE(BusSearchControl::plainLess("A", "B"));
    EXPECT_TRUE(BusSearchControl::plainLess("B", "a"));  // case-sensitive
    EXPECT_TRUE(BusSearchControl::plainLess("新街口", "新街口北"));
    EXPECT_FALSE(BusSearchControl::plainLess("新街口", "新街口"));
    EXPECT_TRUE(BusSearchControl::plainLess("东", "火"));
    // A supplementary character (surrogates D800..) sorts before U+FF01.
    EXPECT_TRUE(BusSearchControl::plainLess("a\xF0\xA0\x80\x80", "a\xEF\xBC\x81"));
    EXPECT_FALSE(BusSearchControl::plainLess("a\xEF\xBC\x81", "a\xF0\xA0\x80\x80"));
}

// Every text, the empty one included, gets no value at all rather than an empty list.
TEST(MetroSearch, AnswersNoListForAnyText) {
    for (const char* text : {"xjk", "地铁", "", "1"}) {
        EXPECT_FALSE(MetroSearchControl::searchMetroStationsWithText(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace kest
