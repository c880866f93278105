// The plan page builder: the markup of each row, the walk flags, the share
// texts and the alarm candidates of offline plans (ids looked up in a small
// city loaded from its database) and online plans (as the bus service sends
// them), and the link addresses taken apart again.

#include "results/plan_page_builder.h"

#include "core/global_data.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/rich_text_label.h"
#include "tests/support/city_db_builder.h"

#include <gtest/gtest.h>

namespace kest::testing {
namespace plan_page_builder_test {

// Checks the plan page builder against a four-station test city that CityDbBuilder writes and the
// suite loads once. Offline plans name stations and lines by database id, so the helpers turn
// names into ids; online plans carry names and codes directly. build returns per-row markup, walk
// flags, two share strings and alarm candidates. store writes these back into the plan value, and
// isBuilt tells a stored plan from a raw one. The markup helpers rebuild the expected anchors and
// font tags so cases compare whole strings, and parseLink must undo what the builder encodes.
constexpr const char* kStore = "https://apps.example.invalid/app/id739206158";
// The slash, quote and angle bracket exercise percent escaping in addresses and entity escaping in
// the shown text.
constexpr const char* kOdd = "北/门'<站";

// The link of a station or a line as a row shows it (names as the user reads them).
std::string station(const std::string& name, const std::string& code) {
    // The name is escaped twice: percent-escaped in the address and entity-escaped in the visible
    // text. Station links are bold; line links are not.
    return "<a href='http://Quenaris/Station/" + escapeAllButUnreserved(name) + "/" + escapeAllButUnreserved(code) +
           "'><b><font color='#0066CC' size=17>" + RichTextLabel::escaped(name) + "</font></b></a>";
}
// Offline rows use the name as the code as well; online start and end rows pass an empty code.
std::string station(const std::string& name) { return station(name, name); }
std::string line(const std::string& name, const std::string& code) {
    return "<a href='http://Quenaris/Line/" + escapeAllButUnreserved(name) + "/" + escapeAllButUnreserved(code) +
           "'><font color='#0066CC' size=17>" + RichTextLabel::escaped(name) + "</font></a>";
}
std::string line(const std::string& name) { return line(name, name); }
// Rows that are not a ride are wrapped in the size-17 font tag.
std::string row(const std::string& markup) { return "<font size=17>" + markup + "</font>"; }
// The closing text added to the route share string: the city name, the data note and the store
// link.
std::string tail(const std::string& city) { return "；\n" + city + "公交数据由Kest提供，免费下载\n" + kStore; }

// Four stations (北/门'<站 without a position) on two lines.
class PlanPageBuilderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CityTestDir dir;
        CityDbBuilder b;
        // Station 4 gets no position below, so its candidate falls back to 0 and 0.
        b.station(1, "人民广场").station(2, "南京东路").station(3, "外滩").station(4, kOdd);
        b.category(1, "公交线路").line(1, "1路", 1).line(2, "2路", 1);
        b.stop(1, 1, 1).stop(2, 1, 2).stop(3, 1, 3).stop(3, 2, 1).stop(4, 2, 2);
        b.position(1, 31.2304, 121.4737).position(2, 31.238, 121.484).position(3, 31.24, 121.49);
        // Only the loaded network outlives the test directory; all tests share it through
        // network_.
        network_ = GlobalData::loadCity(b.write(dir / "builder").string());
        ASSERT_TRUE(network_);
    }
    static void TearDownTestSuite() { network_.reset(); }

    static int id(const std::string& name) { return network_->stationId(name); }
    static int lineId(const std::string& name) {
        // Scans ids from 1 up to linesCount minus one; 0 means the name was not found.
        for (int i = 1; i < network_->linesCount; ++i)
            if (network_->lineName(i) == name) return i;
        return 0;
    }
    // An offline stop holds its station id as a string, plus the id of a station walked to from
    // it, or "0" when there is none.
    static Value stop(const std::string& name, const std::string& partner = "") {
        return Value{{"stationname", std::to_string(id(name))},
                     {"anothername", partner.empty() ? std::string("0") : std::to_string(id(partner))}};
    }
    // One leg lists alternative lines, each with its line id and station count, both as strings.
    static Value ride(std::initializer_list<std::pair<const char*, const char*>> alternatives) {
        Value leg = Value::array();
        for (const auto& [name, count] : alternatives)
            leg.push_back(Value{{"linename", std::to_string(lineId(name))}, {"stationcount", count}});
        return leg;
    }
    // The times field is the transfer count and maxstationcount is the total stop count, both as
    // strings, as the summaries show.
    static Value offlinePlan(const char* times, const char* count, Value stops, Value legs) {
        return Value{
            {"times", times}, {"maxstationcount", count}, {"stations", std::move(stops)}, {"lines", std::move(legs)}};
    }
    // pageIndex is zero-based; the summary shows it plus one, so index 2 reads as plan 3.
    static PlanPageContext context(bool offline, const std::string& start, const std::string& end, int index = 0) {
        PlanPageContext c;
        c.offline = offline;
        c.pageIndex = index;
        c.cityName = "测试市";
        c.startStation = start;
        c.endStation = end;
        c.storeLink = kStore;
        c.network = network_;
        return c;
    }

    static std::shared_ptr<const CityNetwork> network_;
};

std::shared_ptr<const CityNetwork> PlanPageBuilderTest::network_;

struct PageCase {
    const char* name;
    Value plan;
    PlanPageContext context;
    std::vector<std::string> content;
    std::vector<bool> walk;
    std::string summary;
    std::string route;
};

TEST_F(PlanPageBuilderTest, RowsWalkFlagsAndShareTextsOfOfflineAndOnlinePlans) {
    // The online stops carry codes that end up in the station links, plus coordinates.
    const Value stopA{{"zhan", "南京东路"}, {"code", "njdl"}, {"x", 12148400}, {"y", 3123800}};
    const Value stopB{{"zhan", "外滩"}, {"code", "wt"}, {"x", 12149000}, {"y", 3124000}};
    const Value start{{"zhan", "人民广场"}, {"code", "rmgc"}};
    // The offline plans end their legs with an empty entry and list the end station twice. An
    // offline plan gets one walk flag fewer than it has rows, and an online plan gets one flag per
    // row. A partner id or an empty online leg produces a walk row. Online legs beyond the last
    // stop are dropped, and station counts may come as numbers or strings.
    const PageCase cases[] = {
        {"offline direct ride whose stops end with the end twice",
         offlinePlan("0", "2", Value::array({stop("人民广场"), stop("外滩"), stop("外滩")}),
                     Value::array({ride({{"1路", "2"}}), ""})),
         context(true, "人民广场", "外滩"),
         {"<font size=17><a href='http://Quenaris/Station/%E4%BA%BA%E6%B0%91%E5%B9%BF%E5%9C%BA/"
          "%E4%BA%BA%E6%B0%91%E5%B9%BF%E5%9C%BA'><b><font color='#0066CC' size=17>人民广场</font></b></a></font>",
          "<font size=17>乘</font> <a href='http://Quenaris/Line/1%E8%B7%AF/1%E8%B7%AF'><font color='#0066CC' "
          "size=17>1路</font></a>(<font size=17>2站</font>)<font size=17> 到 ",
          row(station("外滩"))},
         {false, false},
         "测试市公交 【人民广场】到【外滩】方案1:换乘0次，共2站；",
         "测试市 [人民广场]到[外滩] 从 人民广场 乘1路(2站)到外滩" + tail("测试市")},
        {"offline ride to a stop from which the end is walked",
         offlinePlan("0", "1", Value::array({stop("人民广场"), stop("南京东路", "外滩"), stop("外滩")}),
                     Value::array({ride({{"1路", "1"}}), ""})),
         context(true, "人民广场", "外滩", 2),
         {row(station("人民广场")),
          "<font size=17>乘</font> " + line("1路") + "(<font size=17>1站</font>)<font size=17>到" + station("南京东路"),
          "<font size=17>步行至</font>", row(station("外滩"))},
         {false, false, true},
         "测试市公交 【人民广场】到【外滩】方案3:换乘0次，共1站；",
         "测试市 [人民广场]到[外滩] 从 人民广场 乘1路(1站)到南京东路步行至 外滩" + tail("测试市")},
        {"offline leg listing one line twice shows it once",
         offlinePlan("0", "2", Value::array({stop("人民广场"), stop("外滩"), stop("外滩")}),
                     Value::array({ride({{"1路", "2"}, {"1路", "2"}, {"2路", "3"}}), ""})),
         context(true, "人民广场", "外滩"),
         {row(station("人民广场")),
          "<font size=17>乘</font> " + line("1路") + "(<font size=17>2站</font>)/ " + line("2路") +
              "(<font size=17>3站</font>)<font size=17> 到 ",
          row(station("外滩"))},
         {false, false},
         "测试市公交 【人民广场】到【外滩】方案1:换乘0次，共2站；",
         "测试市 [人民广场]到[外滩] 从 人民广场 乘1路(2站)/ 2路(3站)到外滩" + tail("测试市")},
        {"offline transfer to an odd name: entities in the text, escapes in the address",
         offlinePlan("1", "3", Value::array({stop("人民广场"), stop("外滩"), stop(kOdd), stop(kOdd)}),
                     Value::array({ride({{"1路", "2"}}), ride({{"2路", "1"}}), ""})),
         context(true, "人民广场", kOdd),
         {row(station("人民广场")),
          "<font size=17>乘</font> " + line("1路") + "(<font size=17>2站</font>)<font size=17>到" + station("外滩"),
          "<font size=17>乘</font> " + line("2路") + "(<font size=17>1站</font>)<font size=17> 到 ",
          "<font size=17><a href='http://Quenaris/Station/%E5%8C%97%2F%E9%97%A8%27%3C%E7%AB%99/"
          "%E5%8C%97%2F%E9%97%A8%27%3C%E7%AB%99'><b><font color='#0066CC' "
          "size=17>北/门&#39;&lt;站</font></b></a></font>"},
         {false, false, false},
         "测试市公交 【人民广场】到【北/门'<站】方案1:换乘1次，共3站；",
         "测试市 [人民广场]到[北/门'<站] 从 人民广场 乘1路(2站)到外滩乘2路(1站)到北/门'<站" + tail("测试市")},
        {"online plan with one walk leg",
         Value{{"hc", 0}, {"pm", 0}, {"zhan", Value::array({start, stopB})}, {"line", Value::array({Value::array()})}},
         context(false, "人民广场", "外滩"),
         {row(station("人民广场", "")), "<font size=17>步行至</font>", row(station("外滩", ""))},
         {false, true, false},
         "测试市公交 【人民广场】到【外滩】方案1:换乘0次，共0站；",
         "测试市 [人民广场]到[外滩] 从 人民广场步行至 外滩" + tail("测试市")},
        {"online alternatives joined by a slash; my position in bold without a link",
         Value{{"hc", 1},
               {"pm", 7},
               {"zhan", Value::array({start, stopA, stopB})},
               {"line", Value::array({Value::array({Value{{"busw", "1路"}, {"code", "l1"}, {"zhans", 3}},
                                                    Value{{"busw", "2路"}, {"code", "l2"}, {"zhans", "4"}}}),
                                      Value::array({Value{{"busw", "3路"}, {"code", "l3"}, {"zhans", 2}}})})}},
         context(false, "(我当前位置)", "外滩", 1),
         {"<font size=17><b><font color='#0066CC' size=17>(我当前位置)</font></b></font>",
          "<font size=17>乘</font> " + line("1路", "l1") + "(<font size=17>3站</font>)/ " + line("2路", "l2") +
              "(<font size=17>4站</font>) <font size=17>到</font> " + station("南京东路", "njdl"),
          "<font size=17>乘</font> " + line("3路", "l3") + "(<font size=17>2站</font>) <font size=17>到</font>",
          row(station("外滩", ""))},
         {false, false, false, false},
         "测试市公交 【(我当前位置)】到【外滩】方案2:换乘1次，共7站；",
         "测试市 [(我当前位置)]到[外滩] 从 (我当前位置)乘1路(3站)/ 2路(4站) 到 南京东路乘3路(2站) 到 外滩" +
             tail("测试市")},
        {"online plan whose legs outrun its stops reads only legs with an end stop",
         Value{{"hc", 0},
               {"pm", 2},
               {"zhan", Value::array({start, stopB})},
               {"line", Value::array({Value::array({Value{{"busw", "1路"}, {"code", "l1"}, {"zhans", 2}}}),
                                      Value::array({Value{{"busw", "9路"}, {"code", "l9"}, {"zhans", 5}}})})}},
         context(false, "人民广场", "外滩"),
         {row(station("人民广场", "")),
          "<font size=17>乘</font> " + line("1路", "l1") + "(<font size=17>2站</font>) <font size=17>到</font>",
          row(station("外滩", ""))},
         {false, false, false},
         "测试市公交 【人民广场】到【外滩】方案1:换乘0次，共2站；",
         "测试市 [人民广场]到[外滩] 从 人民广场乘1路(2站) 到 外滩" + tail("测试市")},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PlanPage page = PlanPageBuilder::build(c.plan, c.context);
        // Dumps the rows when the count differs, so a failing case shows its markup.
        ASSERT_EQ(page.content.size(), c.content.size()) << dumpJson(page.content, 1);
        for (std::size_t r = 0; r < c.content.size(); ++r)
            EXPECT_EQ(stringValue(page.content[r]), c.content[r]) << "row " << r;
        std::vector<bool> walk;
        // Walk flags are stored as values and compared as plain booleans.
        for (const Value& w : page.walk) walk.push_back(w.get<bool>());
        EXPECT_EQ(walk, c.walk);
        // There are always two share strings: the summary with transfer and stop counts, and the
        // full route followed by the closing text.
        ASSERT_EQ(page.shareList.size(), 2u);
        EXPECT_EQ(stringValue(page.shareList[0]), c.summary);
        EXPECT_EQ(stringValue(page.shareList[1]), c.route);
    }
}

TEST_F(PlanPageBuilderTest, CandidatesOfferEachStationOnceMarkedWithItsPointAndStoringKeepsThemWithThePage) {
    // The transfer plan from the row test; its end station appears twice in the stops.
    Value offline = offlinePlan("1", "3", Value::array({stop("人民广场"), stop("外滩"), stop(kOdd), stop(kOdd)}),
                                Value::array({ride({{"1路", "2"}}), ride({{"2路", "1"}}), ""}));
    const PlanPage page = PlanPageBuilder::build(offline, context(true, "人民广场", kOdd));
    ASSERT_EQ(page.candidates.size(), 3u)
        << "the end station listed twice is offered once: " << dumpJson(page.candidates, 1);
    // Candidates start checked and carry the database position, matched within 1e-4.
    EXPECT_EQ(page.candidates[0]["stationName"], "人民广场");
    EXPECT_TRUE(page.candidates[0]["isChecked"].get<bool>());
    EXPECT_NEAR(page.candidates[0]["lat"].get<double>(), 31.2304, 1e-4);
    EXPECT_NEAR(page.candidates[0]["lng"].get<double>(), 121.4737, 1e-4);
    EXPECT_EQ(page.candidates[2]["stationName"], kOdd);
    EXPECT_EQ(page.candidates[2]["lat"].get<double>(), 0.0) << "no position: 0 and 0";
    EXPECT_EQ(page.candidates[2]["lng"].get<double>(), 0.0);

    Value stored = offline;
    // A cached height is added so the test can see that storing removes it.
    stored["heightForCell"] = Value{{"0", 55}};
    // samePlan still matches the copy despite the extra height key.
    EXPECT_TRUE(PlanPageBuilder::samePlan(stored, offline, true));
    EXPECT_FALSE(PlanPageBuilder::isBuilt(stored));
    // Offline, store puts the candidates under stationring beside content and shareList, and
    // isBuilt then reports true.
    PlanPageBuilder::store(stored, page, true);
    EXPECT_TRUE(PlanPageBuilder::isBuilt(stored));
    EXPECT_EQ(stored["stationring"], page.candidates);
    EXPECT_EQ(stored["content"], page.content);
    EXPECT_EQ(stored["shareList"], page.shareList);
    EXPECT_FALSE(stored.contains("heightForCell")) << "heights of the unbuilt page go";

    Value online{{"hc", 0},
                 {"pm", 2},
                 {"zhan", Value::array({Value{{"zhan", "甲"}, {"x", 1}}, Value{{"zhan", "乙"}}})},
                 {"line", Value::array({Value::array()})}};
    // Online, the candidates are the stops as sent with isChecked added; other fields such as x
    // stay as they were.
    const PlanPage onlinePage = PlanPageBuilder::build(online, context(false, "甲", "乙"));
    const Value expected = Value::array(
        {Value{{"zhan", "甲"}, {"x", 1}, {"isChecked", true}}, Value{{"zhan", "乙"}, {"isChecked", true}}});
    EXPECT_EQ(onlinePage.candidates, expected);
    // Storing online writes the candidates back over the plan's own stop list.
    PlanPageBuilder::store(online, onlinePage, false);
    EXPECT_EQ(online["zhan"], expected) << "online the stops themselves become the candidates";
}

TEST_F(PlanPageBuilderTest, EmptyPlansStillGetTheirShareTexts) {
    // An empty offline plan produces no rows but still both share strings.
    const PlanPage offline = PlanPageBuilder::build(Value::object(), context(true, "甲", "乙"));
    EXPECT_TRUE(offline.content.empty());
    EXPECT_EQ(offline.shareList.size(), 2u);
    const PlanPage online = PlanPageBuilder::build(Value::object(), context(false, "甲", "乙"));
    EXPECT_EQ(online.content.size(), 2u) << "start and end rows frame no legs";
    EXPECT_EQ(online.shareList.size(), 2u);
    // Type 3 gives no markup even with a name and a network.
    EXPECT_EQ(PlanPageBuilder::addHyperlinkWithType(3, Value("甲"), true, network_.get()), std::nullopt);
}

struct LinkCase {
    std::string href;
    std::optional<PlanPageBuilder::Link> link;
};

TEST_F(PlanPageBuilderTest, LinkAddressesComeApartIntoKindNameAndCode) {
    const std::string odd = escapeAllButUnreserved(kOdd);
    // Host and kind match without regard to case. A missing or empty code reads as empty, and
    // surrounding single quotes are stripped. Other hosts and schemes give nothing.
    const LinkCase cases[] = {
        {"http://Quenaris/Line/1%E8%B7%AF/abc", PlanPageBuilder::Link{false, "1路", "abc"}},
        {"http://quenaris/LINE/1%E8%B7%AF", PlanPageBuilder::Link{false, "1路", ""}},
        {"http://QUENARIS/Station/%E5%A4%96%E6%BB%A9/", PlanPageBuilder::Link{true, "外滩", ""}},
        {"'http://Quenaris/Station/" + odd + "/" + odd + "'", PlanPageBuilder::Link{true, kOdd, kOdd}},
        {"http://Elsewhere/Station/a/b", std::nullopt},
        {"mailto:someone", std::nullopt},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.href);
        const auto link = PlanPageBuilder::parseLink(c.href);
        ASSERT_EQ(link.has_value(), c.link.has_value());
        if (!link) continue;
        EXPECT_EQ(link->isStation, c.link->isStation);
        EXPECT_EQ(link->name, c.link->name);
        EXPECT_EQ(link->code, c.link->code);
    }
    // What the builder writes comes back whole.
    const auto markup =
        PlanPageBuilder::addHyperlinkWithType(PlanPageBuilder::kLinkStation, Value(kOdd), true, nullptr);
    ASSERT_TRUE(markup);
    const auto links = RichTextLabel::parse(*markup).links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].second, kOdd) << "the label shows the name as it is";
    // Parsing the address recovers the original odd name as both name and code.
    const auto back = PlanPageBuilder::parseLink(links[0].first);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, kOdd);
    EXPECT_EQ(back->code, kOdd);
}

}  // namespace plan_page_builder_test
}  // namespace kest::testing
