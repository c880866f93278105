/*
 * Checks the results module's plan helpers with no screen involved. The tests cover rebuilding
 * offline query replies into plan groups, the debug lines that rebuilding writes for each station
 * position, the row title and info texts with their transfer prefix, and swapping a query's ends.
 * Each table of cases runs under SCOPED_TRACE, so a failure names its case. shapeOf flattens a
 * rebuilt plan into plain strings, so whole stop and leg lists compare in one expectation.
 */
#include <gtest/gtest.h>

#include "platform/foundation/debug_log.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"
#include "results/transfer_plan.h"
#include "results/transfer_query.h"

#include <vector>

namespace transfer_plan_test {

using kest::TransferPlans;
using kest::Value;

// Stops as "station/partner" texts and legs as "" (walk) or "line:count,line:count".
struct Shape {
    std::vector<std::string> stops;
    std::vector<std::string> legs;
    // times and maxStations are read with get<std::string>, so a plan must hold them as texts such
    // as "0" and "5", not as numbers.
    std::string times;
    std::string maxStations;
};

Shape shapeOf(const Value& plan) {
    Shape s;
    for (const Value& stop : plan["stations"])
        s.stops.push_back(stop["stationname"].get<std::string>() + "/" + stop["anothername"].get<std::string>());
    for (const Value& leg : plan["lines"]) {
        if (leg.is_string()) {
            s.legs.push_back(leg.get<std::string>());
            continue;
        }
        std::vector<std::string> parts;
        for (const Value& alt : leg)
            parts.push_back(alt["linename"].get<std::string>() + ":" + alt["stationcount"].get<std::string>());
        s.legs.push_back(kest::join(parts, ","));
    }
    s.times = plan["times"].get<std::string>();
    s.maxStations = plan["maxstationcount"].get<std::string>();
    return s;
}

// One reply text for rebuildOffline and the shapes expected from it, in order. An empty plans list
// means the rebuild must give an empty array.
struct RebuildCase {
    const char* name;
    const char* json;
    std::vector<Shape> plans;
};

// In every expected shape the plan opens with the start "1/0" and closes with a walking "" leg.
// The end "9/0" comes twice when the last ride reaches 9 itself, and once when the last ride stops
// at 7 with partner 9.
TEST(TransferPlanTest, OfflineRebuildGivesTheStopsAndLegsOfEachGroup) {
    // Start station id 1, end station id 9 throughout.
    const RebuildCase cases[] = {
        {"direct, no walking: the end stands twice",
         R"({"allCount":1,"result":[{"allCount":5,"times":0,"station":["9"],"another":["0"],"line":["3"],"count":["5"]}]})",
         {{{"1/0", "9/0", "9/0"}, {"3:5", ""}, "0", "5"}}},
        {"direct, the end reached on foot from stop 7: the end once",
         R"({"allCount":1,"result":[{"allCount":4,"times":0,"station":["7"],"another":["9"],"line":["3"],"count":["4"]}]})",
         {{{"1/0", "7/9", "9/0"}, {"3:4", ""}, "0", "4"}}},
        {"one transfer at 5, no walking",
         R"({"allCount":1,"result":[{"allCount":8,"times":1,"station":["1","5","9"],"another":["0","0","0"],"line":["3","4"],"count":["3","5"]}]})",
         {{{"1/0", "5/0", "9/0", "9/0"}, {"3:3", "4:5", ""}, "1", "8"}}},
        {"two alternatives on one leg",
         R"({"allCount":1,"result":[{"allCount":5,"times":0,"station":["9"],"another":["0"],"line":["12,34"],"count":["5,6"]}]})",
         {{{"1/0", "9/0", "9/0"}, {"12:5,34:6", ""}, "0", "5"}}},
        {"a text that does not parse", "{not json", {}},
        {"walking neighbours: no groups", R"({"allCount":0,"result":[]})", {}},
        {"allCount above the length of result: only the groups there",
         R"({"allCount":3,"result":[{"allCount":5,"times":0,"station":["9"],"another":["0"],"line":["3"],"count":["5"]}]})",
         {{{"1/0", "9/0", "9/0"}, {"3:5", ""}, "0", "5"}}},
        {"a group whose line entries run out before its rides is left out",
         R"({"allCount":2,"result":[{"allCount":8,"times":1,"station":["1","5","9"],"another":["0","0","0"],"line":["3"],"count":["3"]},)"
         R"({"allCount":5,"times":0,"station":["9"],"another":["0"],"line":["3"],"count":["5"]}]})",
         {{{"1/0", "9/0", "9/0"}, {"3:5", ""}, "0", "5"}}},
    };
    for (const RebuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Start id 1 and end id 9 are the ids behind the "1/0" first stop and the closing "9/0"
        // stop of each expected shape.
        const Value plans = TransferPlans::rebuildOffline(c.json, 1, 9);
        // Even the unparsable text must give an array, so callers can iterate over the result
        // without checking it first.
        ASSERT_TRUE(plans.is_array());
        // An ASSERT stops the case on a size mismatch, so the index loop below never reads past
        // c.plans.
        ASSERT_EQ(plans.size(), c.plans.size());
        for (std::size_t i = 0; i < plans.size(); ++i) {
            const Shape got = shapeOf(plans[i]);
            EXPECT_EQ(got.stops, c.plans[i].stops);
            EXPECT_EQ(got.legs, c.plans[i].legs);
            EXPECT_EQ(got.times, c.plans[i].times);
            EXPECT_EQ(got.maxStations, c.plans[i].maxStations);
        }
    }
}

// One group whose second position holds "5,6" with partners "0,7". For each position the rebuild
// logs the old and new station and partner lists. The new lists split the comma text into separate
// entries.
TEST(TransferPlanTest, EachPositionLogsTheListsItSplitsAtDebugLevel) {
    const std::string json =
        R"({"allCount":1,"result":[{"allCount":8,"times":1,"station":["1","5,6"],"another":["0","0,7"],"line":["3","4"],"count":["3","5"]}]})";
    std::vector<std::string> lines;
    // The sink keeps only lines that contain "List:", so other log output from the rebuild does
    // not disturb the comparison.
    kest::Log::setSink([&lines](std::string_view line) {
        if (line.find("List:") != std::string_view::npos) lines.emplace_back(line);
    });
    // With debug logging off, the first rebuild must leave nothing in lines.
    kest::setDebugLogging(false);
    TransferPlans::rebuildOffline(json, 1, 9);
    EXPECT_TRUE(lines.empty()) << "debug lines only while debug logging is on";
    kest::setDebugLogging(true);
    TransferPlans::rebuildOffline(json, 1, 9);
    // Logging and the sink are both reset before any expectation runs, so a failure leaves no
    // debug state or capturing sink behind for later tests.
    kest::setDebugLogging(false);
    kest::Log::setSink({});
    // Four lines per position. Position 0 keeps ["1"], while position 1 splits "5,6" into
    // ["5","6"] and "0,7" into ["0","7"].
    const std::vector<std::string> expected = {
        R"(DEBUG: oldStationList:["1","5,6"])", R"(DEBUG: oldAnotherList:["0","0,7"])",
        R"(DEBUG: newStationList:["1"])",       R"(DEBUG: newAnotherList:["0"])",
        R"(DEBUG: oldStationList:["1","5,6"])", R"(DEBUG: oldAnotherList:["0","0,7"])",
        R"(DEBUG: newStationList:["5","6"])",   R"(DEBUG: newAnotherList:["0","7"])"};
    EXPECT_EQ(lines, expected);
}

// The name lookup given to computeRowTexts. Ids 1, 5 and 9 get fixed names, and any other id
// becomes 站 followed by its number.
std::string nameOf(int id) {
    return id == 1 ? "甲站" : id == 5 ? "乙站" : id == 9 ? "丙站" : "站" + std::to_string(id);
}

// A plan in the offline or the online shape, and the title, transfer prefix and stop count its row
// texts must show.
struct TextCase {
    const char* name;
    Value plan;
    bool offline;
    const char* title;
    const char* prefix;
    int count;
};

TEST(TransferPlanTest, RowTextsJoinTheStopsAndCountTheTransfers) {
    // Online shape: zhan stops with hc flags, plus one line entry per stretch. Only B has hc 1,
    // and the expected prefix is one transfer. pm 9 becomes the count shown.
    const Value online{{"pm", 9},
                       {"zhan",
                        {{{"zhan", "A"}, {"hc", 0}},
                         {{"zhan", "B"}, {"hc", 1}},
                         {{"zhan", "C"}, {"hc", 0}},
                         {{"zhan", "D"}, {"hc", 0}}}},
                       {"line", {{{{"busw", "1路"}}}, Value::array(), {{{"busw", "2路"}}}}}};
    const Value onlineDirect{
        {"pm", 4}, {"zhan", {{{"zhan", "A"}, {"hc", 0}}, {{"zhan", "D"}, {"hc", 0}}}}, {"line", {{{{"busw", "1路"}}}}}};
    // Offline rows name stations through nameOf from their stationname ids, take the count from
    // maxstationcount and the transfers from times. Online rows use the zhan texts and pm instead.
    const TextCase cases[] = {
        {"offline direct",
         TransferPlans::rebuildOffline(
             R"({"allCount":1,"result":[{"allCount":5,"times":0,"station":["9"],"another":["0"],"line":["3"],"count":["5"]}]})",
             1, 9)[0],
         true, "甲站 → 丙站", "直达   约", 5},
        {"offline one transfer",
         TransferPlans::rebuildOffline(
             R"({"allCount":1,"result":[{"allCount":12,"times":1,"station":["1","5","9"],"another":["0","0","0"],"line":["3","4"],"count":["3","9"]}]})",
             1, 9)[0],
         true, "甲站 → 乙站 → 丙站", "换乘1次   约", 12},
        {"offline two transfers",
         Value{{"maxstationcount", "20"},
               {"times", "2"},
               {"stations",
                {{{"stationname", "1"}, {"anothername", "0"}}, {{"stationname", "9"}, {"anothername", "0"}}}}},
         true, "甲站 → 丙站", "换乘2次   约", 20},
        {"online hc 0,1,0,0", online, false, "A → B → C → D", "换乘1次   约", 9},
        {"online direct", onlineDirect, false, "A → D", "直达   约", 4},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        Value plan = c.plan;
        // computeRowTexts writes into the plan under kTitleKey and kInfoKey. A copy is changed so
        // the case table stays as it was built.
        TransferPlans::computeRowTexts(plan, c.offline, nameOf);
        // The title is the stop names joined by arrows inside one font tag. The info is three
        // tags: grey prefix, blue count, grey 站.
        EXPECT_EQ(plan[TransferPlans::kTitleKey].get<std::string>(),
                  std::string("<font face='HelveticaNeue-Condensed' size=18 color='#333333'>") + c.title + "</font>");
        EXPECT_EQ(plan[TransferPlans::kInfoKey].get<std::string>(),
                  std::string("<font size=14 color='#999999'>") + c.prefix + "</font><font size=14 color='#0066CC'>" +
                      std::to_string(c.count) + "</font><font size=14 color='#999999'>站</font>");
    }
}

// The argument is not the number of transfers shown. 0 and 2 both give the direct text, 3 shows
// one transfer and 4 shows two.
TEST(TransferPlanTest, TransferPrefixFollowsTheCount) {
    const std::pair<int, const char*> cases[] = {
        {0, "直达   约"}, {2, "直达   约"}, {3, "换乘1次   约"}, {4, "换乘2次   约"}};
    for (const auto& [k, text] : cases) EXPECT_EQ(TransferPlans::transferPrefix(k), text) << k;
}

// After one swap, a start place name that had been reset comes back as the empty text. Two swaps
// therefore equal the original only once startPlaceName is set to "". Every other field, the
// optional codes included, returns exactly.
TEST(TransferPlanTest, SwappingTwiceRestoresEveryInput) {
    kest::TransferQuery q;
    q.startStation = "A";
    q.endStation = "B";
    q.startPositionId = 0;
    q.endPositionId = 57;
    q.startCoordinate = {31.1, 121.2};
    q.endCoordinate = {31.3, 121.4};
    // reset leaves the start place name absent, the case that the swap turns into the empty text.
    q.startPlaceName.reset();
    q.endPlaceName = "B路1号";
    q.startCode = "c1";
    q.endCode = std::nullopt;
    kest::TransferQuery once = q;
    once.swapEnds();
    EXPECT_EQ(once.startStation, "B");
    EXPECT_EQ(once.endStation, "A");
    EXPECT_EQ(once.startPositionId, 57);
    EXPECT_EQ(once.startPlaceName, "B路1号");
    EXPECT_EQ(once.endPlaceName, "") << "a missing place name becomes the empty text";
    EXPECT_EQ(once.startCode, std::nullopt);
    EXPECT_EQ(once.endCode, "c1");
    kest::TransferQuery twice = once;
    twice.swapEnds();
    kest::TransferQuery expected = q;
    expected.startPlaceName = "";
    EXPECT_EQ(twice, expected);
}

}  // namespace transfer_plan_test
