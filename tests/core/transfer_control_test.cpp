/*
 * Checks the exact JSON answer text of the transfer search on small hand-built cities, requiring
 * TransferControl and the plain TransferReference to match texts worked out by hand. Each city is
 * written by CityDbBuilder to a new file under dir and loaded with TransferReference::loadCity,
 * and stdout log lines are collected in printed. Further tests cover unknown names, the group cap,
 * escaping in walk-only answers, searches on the network published in GlobalData while another
 * thread replaces it, the JSON writer, comparePm and exact station lookup. TearDown publishes an
 * empty network so that no city outlives its test.
 */
#include "core/global_data.h"
#include "core/transfer_control.h"
#include "core/transfer_json.h"
#include "platform/foundation/log.h"
#include "tools/reference/transfer_reference.h"
#include "tests/support/city_db_builder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kest {
namespace {

// The answer when no route is found within two transfers; emptyAnswer() must give the same text.
const char* const kEmpty = R"({"allCount":0,"times":0,"result":[]})";

// Stations 1..n named "S1".."Sn" and lines 1..m named "L1".."Lm"; `hidden`
// lines carry isshow 1.
CityDbBuilder numbered(int stations, int lines, std::vector<int> hidden = {}) {
    CityDbBuilder b;
    for (int i = 1; i <= stations; ++i) b.station(i, "S" + std::to_string(i), "S");
    b.category(1, "公交线路");
    for (int l = 1; l <= lines; ++l) {
        // A line is hidden when its number appears in the hidden list.
        const bool isHidden = std::find(hidden.begin(), hidden.end(), l) != hidden.end();
        b.line(l, "L" + std::to_string(l), 1, isHidden ? 1 : 0);
    }
    return b;
}

class TransferControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalData::setProgressEnabled(false);
        // Keeps every stdout line so ProgressLinesGoToStandardOutput can compare the exact
        // sequence.
        Log::setStdoutSink([this](std::string_view line) { printed.emplace_back(line); });
    }
    void TearDown() override {
        Log::setStdoutSink(nullptr);
        // Publishing an empty network means a later published-network search finds no station from
        // this test.
        GlobalData::sharedInstance()->publish(std::make_shared<CityNetwork>());
    }
    std::shared_ptr<const CityNetwork> load(const CityDbBuilder& b) {
        // The counter gives each load its own file: city1, city2, and so on.
        auto path = b.write(dir / ("city" + std::to_string(++files)));
        auto net = TransferReference::loadCity(path.string());
        // EXPECT, since gtest's ASSERT only works in functions that return void; callers ASSERT on
        // the returned pointer.
        EXPECT_TRUE(net);
        return net;
    }

    CityTestDir dir;
    int files = 0;
    std::vector<std::string> printed;
};

// A case names its trace, builds its city on demand, and gives the start and end names and the
// exact text both searches must write.
struct Case {
    const char* name;
    std::function<CityDbBuilder()> city;
    std::string start, end;
    std::string expected;
};

// Each case is reasoned out by hand from the search rules; both the search
// and the plain reference must write exactly the expected text.
const std::vector<Case>& cases() {
    // Static, so the table is built once on first use.
    static const std::vector<Case>
        all =
            {
                {"direct routes on two lines form one group",
                 [] {
                     auto b = numbered(41, 9);
                     b.stop(12, 5, 3).stop(30, 5, 9).stop(12, 8, 0, 2).stop(30, 8, 0, 6);
                     return b;
                 },
                 "S12", "S30",
                 R"({"allCount":1,"times":0,"result":[{"allCount":6,"times":0,"station":["12","30"],"another":["0","0"],"line":["5,8","5,8"],"count":["6,4","0,0"],"direction":["1,2","0,0"]}]})"},
                {"one transfer with a walk at the end",
                 [] {
                     auto b = numbered(41, 9);
                     b.stop(12, 5, 3).stop(20, 5, 7).stop(20, 9, 2).stop(41, 9, 8).stop(40, 7, 1).stop(39, 7, 2);
                     b.walkBoth(40, 41);
                     return b;
                 },
                 "S12", "S40",
                 R"({"allCount":1,"times":1,"result":[{"allCount":10,"times":1,"station":["12","20","40"],"another":["0","0","41"],"line":["5","9","9"],"count":["4","6","0"],"direction":["1","1","0"]}]})"},
                {"walk-only answer even when a line connects the stations",
                 [] {
                     auto b = numbered(2, 1);
                     b.stop(1, 1, 1).stop(2, 1, 2).walk(1, 2);
                     return b;
                 },
                 "S1", "S2",
                 R"({"allCount":0,"times":0,"result":[{"allCount":1,"times":0,"station":["S1","S2"],"another":["0"],"line":["0"],"count":["0"],"direction":["0"]}]})"},
                {"a walk listed only by the end station is no walk-only answer",
                 [] {
                     auto b = numbered(2, 1);
                     b.stop(1, 1, 1).stop(2, 1, 2).walk(2, 1);
                     return b;
                 },
                 "S1", "S2",
                 R"({"allCount":1,"times":0,"result":[{"allCount":1,"times":0,"station":["1","2"],"another":["0","0"],"line":["1","1"],"count":["1","0"],"direction":["1","0"]}]})"},
                {"a common line running the wrong way leads to transfers",
                 [] {
                     auto b = numbered(3, 3);
                     b.stop(1, 1, 2).stop(2, 1, 1).stop(1, 2, 1).stop(3, 2, 2).stop(3, 3, 1).stop(2, 3, 2);
                     return b;
                 },
                 "S1", "S2",
                 R"({"allCount":1,"times":1,"result":[{"allCount":2,"times":1,"station":["1","3","2"],"another":["0","0","0"],"line":["2","3","3"],"count":["1","1","0"],"direction":["1","1","0"]}]})"},
                {"a line through the start and a neighbour gives a route from each",
                 [] {
                     // From neighbour 2 the line rides 2 to 5 (3 stops, another 1); from the start
                     // it rides 1 to 5 (4 stops). The shorter group comes first.
                     auto b = numbered(3, 1);
                     b.stop(1, 1, 1).stop(2, 1, 2).stop(3, 1, 5).walk(1, 2);
                     return b;
                 },
                 "S1", "S3",
                 R"({"allCount":2,"times":0,"result":[{"allCount":3,"times":0,"station":["2","3"],"another":["1","0"],"line":["1","1"],"count":["3","0"],"direction":["1","0"]},{"allCount":4,"times":0,"station":["1","3"],"another":["0","0"],"line":["1","1"],"count":["4","0"],"direction":["1","0"]}]})"},
                {"a start station without lines does not use its neighbours",
                 [] {
                     // Only neighbour 2 has a line to 3, and a start with no lines of its own
                     // gives no route through it.
                     auto b = numbered(3, 1);
                     b.stop(2, 1, 1).stop(3, 1, 2).walk(1, 2);
                     return b;
                 },
                 "S1", "S3", kEmpty},
                {"a neighbour without lines ends the visit of the neighbours",
                 [] {
                     auto b = numbered(5, 2);
                     b.stop(1, 1, 1).stop(5, 1, 2).stop(3, 2, 1).stop(4, 2, 2).walk(1, 2).walk(1, 3);
                     return b;
                 },
                 "S1", "S4", kEmpty},
                {"a repeated neighbour is visited once",
                 [] {
                     // The two identical walks to 2 give one member, not "1,1" as repeated walking
                     // transfers do further down.
                     auto b = numbered(4, 2);
                     b.stop(2, 1, 1).stop(3, 1, 2).stop(1, 2, 1).stop(4, 2, 2).walk(1, 2).walk(1, 2);
                     return b;
                 },
                 "S1", "S3",
                 R"({"allCount":1,"times":0,"result":[{"allCount":1,"times":0,"station":["2","3"],"another":["1","0"],"line":["1","1"],"count":["1","0"],"direction":["1","0"]}]})"},
                {"one-transfer routes suppress shorter two-transfer routes",
                 [] {
                     auto b = numbered(5, 5);
                     b.stop(1, 1, 1).stop(2, 1, 2).stop(2, 2, 1).stop(3, 2, 20);
                     b.stop(1, 3, 1).stop(4, 3, 2).stop(4, 4, 1).stop(5, 4, 2).stop(5, 5, 1).stop(3, 5, 2);
                     return b;
                 },
                 "S1", "S3",
                 R"({"allCount":1,"times":1,"result":[{"allCount":20,"times":1,"station":["1","2","3"],"another":["0","0","0"],"line":["1","2","2"],"count":["1","19","0"],"direction":["1","1","0"]}]})"},
                {"a hidden line is only ever the middle line",
                 [] {
                     auto b = numbered(4, 4, {1, 3});
                     b.stop(1, 1, 1).stop(2, 1, 2).stop(1, 2, 1).stop(3, 2, 2).stop(3, 3, 1).stop(4, 3, 2);
                     b.stop(4, 4, 1).stop(2, 4, 2);
                     return b;
                 },
                 "S1", "S2",
                 R"({"allCount":1,"times":2,"result":[{"allCount":3,"times":2,"station":["1","3","4","2"],"another":["0","0","0","0"],"line":["2","3","4","4"],"count":["1","1","1","0"],"direction":["1","1","1","0"]}]})"},
                {"no route within two transfers",
                 [] {
                     auto b = numbered(4, 2);
                     b.stop(1, 1, 1).stop(3, 1, 2).stop(4, 2, 1).stop(2, 2, 2);
                     return b;
                 },
                 "S1", "S2", kEmpty},
                {"groups are ordered by their smallest member, the text shows the first member",
                 [] {
                     auto b = numbered(41, 9);
                     b.stop(12, 5, 3).stop(30, 5, 9).stop(12, 8, 0, 2).stop(30, 8, 0, 6).stop(13, 6, 1).stop(30, 6, 6);
                     b.walk(12, 13);
                     return b;
                 },
                 "S12", "S30",
                 R"({"allCount":2,"times":0,"result":[{"allCount":6,"times":0,"station":["12","30"],"another":["0","0"],"line":["5,8","5,8"],"count":["6,4","0,0"],"direction":["1,2","0,0"]},{"allCount":5,"times":0,"station":["13","30"],"another":["12","0"],"line":["6","6"],"count":["5","0"],"direction":["1","0"]}]})"},
                {"a direct route leaving at a neighbour of the end names that stop first",
                 [] {
                     auto b = numbered(4, 2);
                     b.stop(1, 1, 1).stop(3, 1, 3).stop(2, 2, 1).stop(4, 2, 2).walk(2, 3);
                     return b;
                 },
                 "S1", "S2",
                 R"({"allCount":1,"times":0,"result":[{"allCount":2,"times":0,"station":["1","3"],"another":["0","2"],"line":["1","1"],"count":["2","0"],"direction":["1","0"]}]})"},
                {"a walking transfer on the start side",
                 [] {
                     auto b = numbered(4, 2);
                     b.stop(1, 1, 1).stop(2, 1, 3).stop(3, 2, 1).stop(4, 2, 4).walk(2, 3);
                     return b;
                 },
                 "S1", "S4",
                 R"({"allCount":1,"times":1,"result":[{"allCount":5,"times":1,"station":["1","3","4"],"another":["0","2","0"],"line":["1","2","2"],"count":["2","3","0"],"direction":["1","1","0"]}]})"},
                {"repeated walking links give repeated members",
                 [] {
                     // The same city with walk(2, 3) listed twice: each position carries two equal
                     // members.
                     auto b = numbered(4, 2);
                     b.stop(1, 1, 1).stop(2, 1, 3).stop(3, 2, 1).stop(4, 2, 4).walk(2, 3).walk(2, 3);
                     return b;
                 },
                 "S1", "S4",
                 R"({"allCount":1,"times":1,"result":[{"allCount":5,"times":1,"station":["1","3","4"],"another":["0","2","0"],"line":["1,1","2,2","2,2"],"count":["2,2","3,3","0,0"],"direction":["1,1","1,1","0,0"]}]})"},
                {"a walking transfer on the end side of a two-transfer route",
                 [] {
                     auto b = numbered(5, 3);
                     b.stop(1, 1, 1).stop(2, 1, 2).stop(2, 2, 1).stop(4, 2, 3).stop(3, 3, 1).stop(5, 3, 4).walk(3, 4);
                     return b;
                 },
                 "S1", "S5",
                 R"({"allCount":1,"times":2,"result":[{"allCount":6,"times":2,"station":["1","2","3","5"],"another":["0","0","4","0"],"line":["1","2","3","3"],"count":["1","2","3","0"],"direction":["1","1","1","0"]}]})"},
                {"a neighbour with a lower id than the searched station is visited",
                 [] {
                     auto b = numbered(4, 2);
                     b.stop(3, 2, 1).stop(4, 2, 2).stop(1, 1, 1).stop(2, 1, 3).walk(3, 1);
                     return b;
                 },
                 "S3", "S2",
                 R"({"allCount":1,"times":0,"result":[{"allCount":2,"times":0,"station":["1","2"],"another":["3","0"],"line":["1","1"],"count":["2","0"],"direction":["1","0"]}]})"},
                {"a two-transfer route leaving its last line at a neighbour of the end",
                 [] {
                     auto b = numbered(6, 4);
                     b.stop(1, 1, 1).stop(2, 1, 2).stop(2, 2, 1).stop(3, 2, 3).stop(3, 3, 1).stop(5, 3, 4);
                     b.stop(6, 4, 1).stop(4, 4, 2).walk(6, 5);
                     return b;
                 },
                 "S1", "S6",
                 R"({"allCount":1,"times":2,"result":[{"allCount":6,"times":2,"station":["1","2","3","6"],"another":["0","0","0","5"],"line":["1","2","3","3"],"count":["1","2","3","0"],"direction":["1","1","1","0"]}]})"},
                {"a line stopping twice at a transfer stop is ridden to its first record there",
                 [] {
                     auto b = numbered(3, 2);
                     b.stop(1, 1, 1).stop(2, 1, 5).stop(2, 1, 2).stop(2, 2, 1).stop(3, 2, 2);
                     return b;
                 },
                 "S1", "S3",
                 R"({"allCount":1,"times":1,"result":[{"allCount":5,"times":1,"station":["1","2","3"],"another":["0","0","0"],"line":["1,1","2,2","2,2"],"count":["4,4","1,1","0,0"],"direction":["1,1","1,1","0,0"]}]})"},
                {"the first fitting position column is used",
                 [] {
                     auto b = numbered(2, 2);
                     b.stop(1, 1, 5, 0, 1).stop(2, 1, 2, 0, 4).stop(1, 2, 0, 1, 0).stop(2, 2, 3, 4, 0);
                     return b;
                 },
                 "S1", "S2",
                 R"({"allCount":1,"times":0,"result":[{"allCount":3,"times":0,"station":["1","2"],"another":["0","0"],"line":["1,2","1,2"],"count":["3,3","0,0"],"direction":["3,2","0,0"]}]})"},
            };
    return all;
}

TEST_F(TransferControlTest, SmallNetworksGiveTheExpectedTexts) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        auto net = load(c.city());
        ASSERT_TRUE(net);
        EXPECT_EQ(TransferControl::getTransferResult(*net, c.start, c.end, 0).value_or("<none>"), c.expected);
        EXPECT_EQ(TransferReference::getTransferResult(*net, c.start, c.end, 0).value_or("<none>"), c.expected);
    }
}

TEST_F(TransferControlTest, UnknownOrEmptyNamesGiveNoText) {
    auto b = numbered(2, 1);
    b.stop(1, 1, 1).stop(2, 1, 2);
    auto net = load(b);
    // Names must match exactly, case included, so "s1" is unknown. An unknown or empty name gives
    // no text at all, which differs from the empty answer.
    for (auto [start, end] : std::vector<std::pair<std::string, std::string>>{
             {"S1", "nowhere"}, {"nowhere", "S2"}, {"", "S2"}, {"S1", ""}, {"s1", "S2"}}) {
        EXPECT_FALSE(TransferControl::getTransferResult(*net, start, end, 0)) << start << " " << end;
        EXPECT_FALSE(TransferReference::getTransferResult(*net, start, end, 0)) << start << " " << end;
    }
    // The same city answers S1 -> S2, so the failures above come from the names alone.
    EXPECT_TRUE(TransferControl::getTransferResult(*net, "S1", "S2", 0));
}

TEST_F(TransferControlTest, AtMostSevenGroupsInOrderOfStops) {
    // Station 1 walks to 2..8; line 1 runs 1 -> 9 in 8 stops, line k (2..8)
    // runs k -> 9 in k - 1 stops: eight groups, the 8-stop one is left out.
    auto b = numbered(9, 8);
    b.stop(1, 1, 1).stop(9, 1, 9);
    for (int k = 2; k <= 8; ++k) b.stop(k, k, 1).stop(9, k, k).walk(1, k);
    auto net = load(b);
    // Line k gives k - 1 stops, so k = 2..8 yields groups of 1 to 7 stops in that order, each
    // boarded at neighbour k with 1 in another.
    std::string expected = R"({"allCount":7,"times":0,"result":[)";
    for (int k = 2; k <= 8; ++k) {
        const std::string n = std::to_string(k), stops = std::to_string(k - 1);
        if (k > 2) expected += ",";
        expected += R"({"allCount":)" + stops + R"(,"times":0,"station":[")" + n +
                    R"(","9"],"another":["1","0"],"line":[")" + n + R"(",")" + n + R"("],"count":[")" + stops +
                    R"(","0"],"direction":["1","0"]})";
    }
    expected += "]}";
    EXPECT_EQ(TransferControl::getTransferResult(*net, "S1", "S9", 0).value_or(""), expected);
    EXPECT_EQ(TransferReference::getTransferResult(*net, "S1", "S9", 0).value_or(""), expected);
    // A fifth argument of 100 lets the reference return all eight groups, which shows that seven
    // is a cap and not the number of routes.
    auto all = TransferReference::getTransferResult(*net, "S1", "S9", 0, 100);
    ASSERT_TRUE(all);
    EXPECT_EQ(nlohmann::json::parse(*all)["allCount"], 8);
}

TEST_F(TransferControlTest, WalkOnlyAnswerKeepsNamesReadable) {
    // Names holding quotes or backslashes must not break the text apart.
    const std::string start = "A\"],\"x\":[\"", end = "B\\C\td";
    CityDbBuilder b;
    b.station(1, start).station(2, end).walk(1, 2);
    auto net = load(b);
    auto text = TransferControl::getTransferResult(*net, start, end, 0);
    ASSERT_TRUE(text);
    // Parses without exceptions; a discarded result would mean the text is not valid JSON.
    auto doc = nlohmann::json::parse(*text, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << *text;
    EXPECT_EQ(doc["allCount"], 0);
    ASSERT_EQ(doc["result"].size(), 1u);
    EXPECT_EQ(doc["result"][0]["station"], nlohmann::json::array({start, end}));
    // Three top-level keys only, so nothing from the names became a key of its own.
    EXPECT_EQ(doc.size(), 3u);
    EXPECT_EQ(TransferReference::getTransferResult(*net, start, end, 0), text);
    EXPECT_EQ(
        TransferJson::walkOnlyAnswer("S1", "S2"),
        R"({"allCount":0,"times":0,"result":[{"allCount":1,"times":0,"station":["S1","S2"],"another":["0"],"line":["0"],"count":["0"],"direction":["0"]}]})");
}

TEST_F(TransferControlTest, ProgressLinesGoToStandardOutput) {
    auto direct = numbered(41, 9);
    direct.stop(12, 5, 3).stop(30, 5, 9).stop(12, 8, 0, 2).stop(30, 8, 0, 6);
    auto net = load(direct);
    ASSERT_TRUE(TransferControl::getTransferResult(*net, "S12", "S30", 0));
    // The direct city prints directLine and then the station count.
    EXPECT_EQ(printed, (std::vector<std::string>{"directLine", "allStationsCount:4"}));

    printed.clear();
    auto wrongWay = numbered(3, 3);
    wrongWay.stop(1, 1, 2).stop(2, 1, 1).stop(1, 2, 1).stop(3, 2, 2).stop(3, 3, 1).stop(2, 3, 2);
    net = load(wrongWay);
    ASSERT_TRUE(TransferControl::getTransferResult(*net, "S1", "S2", 0));
    // The wrong-way city also prints transferLine before the count.
    EXPECT_EQ(printed, (std::vector<std::string>{"directLine", "transferLine", "allStationsCount:2"}));

    printed.clear();
    auto apart = numbered(4, 2);
    apart.stop(1, 1, 1).stop(3, 1, 2).stop(4, 2, 1).stop(2, 2, 2);
    net = load(apart);
    ASSERT_EQ(TransferControl::getTransferResult(*net, "S1", "S2", 0).value_or(""), kEmpty);
    // The city with no route prints only transferLine.
    EXPECT_EQ(printed, (std::vector<std::string>{"transferLine"}));
}

TEST_F(TransferControlTest, SearchUsesThePublishedNetwork) {
    auto first = numbered(2, 1);
    first.stop(1, 1, 1).stop(2, 1, 4);
    auto second = numbered(3, 1);
    second.stop(1, 1, 1).stop(2, 1, 2);
    GlobalData::sharedInstance()->publish(load(first));
    EXPECT_EQ(
        TransferControl::getTransferResult("S1", "S2", 0).value_or(""),
        R"({"allCount":1,"times":0,"result":[{"allCount":3,"times":0,"station":["1","2"],"another":["0","0"],"line":["1","1"],"count":["3","0"],"direction":["1","0"]}]})");
    EXPECT_FALSE(TransferControl::getTransferResult("S1", "S3", 0));
    GlobalData::sharedInstance()->publish(load(second));
    EXPECT_EQ(
        TransferControl::getTransferResult("S1", "S2", 0).value_or(""),
        R"({"allCount":1,"times":0,"result":[{"allCount":1,"times":0,"station":["1","2"],"another":["0","0"],"line":["1","1"],"count":["1","0"],"direction":["1","0"]}]})");
    // In the second city S3 exists but has no line, so the search gives the empty answer instead
    // of no text.
    EXPECT_EQ(TransferControl::getTransferResult("S1", "S3", 0).value_or(""), kEmpty);
}

TEST_F(TransferControlTest, SearchesKeepTheirSnapshotWhileCitiesChange) {
    auto first = numbered(2, 1);
    first.stop(1, 1, 1).stop(2, 1, 4);
    auto second = numbered(3, 2);
    second.stop(1, 1, 1).stop(2, 1, 2).stop(2, 2, 1).stop(3, 2, 2);
    const auto a = load(first), b = load(second);
    const std::string answerA = TransferControl::getTransferResult(*a, "S1", "S2", 0).value_or("");
    const std::string answerB = TransferControl::getTransferResult(*b, "S1", "S2", 0).value_or("");
    // The two cities answer differently (3 stops against 1), so any text that mixes them is
    // caught.
    ASSERT_NE(answerA, answerB);
    GlobalData::sharedInstance()->publish(std::make_shared<CityNetwork>(*a));
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i) {
            const auto text = TransferControl::getTransferResult("S1", "S2", 0);
            // Each answer must match the network of one whole publish; no text, or any other text,
            // counts as wrong.
            if (!text || (*text != answerA && *text != answerB)) ++wrong;
        }
    });
    // Each city published is a fresh copy, freed when the next replaces it
    // unless a search still holds it.
    for (int i = 0; i < 2000; ++i) {
        GlobalData::sharedInstance()->publish(std::make_shared<CityNetwork>(i % 2 ? *a : *b));
    }
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(TransferControlTest, WriterJoinsMembersPerPosition) {
    TransferRouteRow a, b;
    a.times = b.times = 1;
    a.allCount = 7;
    b.allCount = 9;
    const int stations[3] = {12, 20, 41}, anothers[3] = {0, 15, 40};
    for (int p = 0; p < 3; ++p) {
        a.station[p] = b.station[p] = stations[p];
        a.another[p] = b.another[p] = anothers[p];
    }
    a.line[0] = 5, a.line[1] = 9, a.line[2] = 9, a.count[0] = 3, a.count[1] = 4, a.direction[0] = 1, a.direction[1] = 2;
    b.line[0] = 6, b.line[1] = 7, b.line[2] = 7, b.count[0] = 4, b.count[1] = 5, b.direction[0] = 3, b.direction[1] = 1;
    const TransferRouteRow rows[] = {a, b};
    const int ends[] = {2};
    std::string out = "stale";
    // ends {2} closes one group after two rows. Members are joined per position, and allCount and
    // times come from the first row. At the last position the text shows another's 40 as the
    // station and station's 41 as another, while the middle position stays as stored. The "stale"
    // text is replaced, not appended to.
    TransferJson::write(out, 1, rows, ends);
    EXPECT_EQ(
        out,
        R"({"allCount":1,"times":1,"result":[{"allCount":7,"times":1,"station":["12","20","40"],"another":["0","15","41"],"line":["5,6","9,7","9,7"],"count":["3,4","4,5","0,0"],"direction":["1,3","2,1","0,0"]}]})");
    // No groups and no rows give the empty answer.
    TransferJson::write(out, 0, {}, {});
    EXPECT_EQ(out, kEmpty);
    EXPECT_EQ(TransferJson::emptyAnswer(), kEmpty);
}

}  // namespace
}  // namespace kest

namespace kest {
namespace {

TEST(TransferStopComparison, ColumnsAreTriedInOrderAndMustRunForward) {
    struct Case {
        int a1, a2, a3;  // alighting positions
        int b1, b2, b3;  // boarding positions
        int count, direction;
    };
    // Columns are tried from 1 to 3. A column fits when both stops are served (position 1 or more)
    // and boarding is before alighting. count is alighting minus boarding, and direction is the
    // column number. If no column fits, both are 0.
    const Case cases[] = {
        {5, 0, 0, 2, 0, 0, 3, 1},   // first column runs forward
        {2, 7, 0, 5, 3, 0, 4, 2},   // first column runs backward: second column
        {0, 0, 9, 0, 0, 1, 8, 3},   // only the third direction serves both
        {3, 3, 3, 3, 3, 3, 0, 0},   // the same stop: nothing ridden
        {4, 0, 0, 0, 0, 0, 0, 0},   // boarding stop not served
        {6, 6, 0, -1, 2, 0, 4, 2},  // a position below 1 is not served
        {2, 9, 0, 1, 1, 0, 1, 1},   // the first fitting column wins, not the longest
    };
    for (const Case& c : cases) {
        stationDetail alight;
        alight.pm1 = c.a1;
        alight.pm2 = c.a2;
        alight.pm3 = c.a3;
        stationDetail board;
        board.pm1 = c.b1;
        board.pm2 = c.b2;
        board.pm3 = c.b3;
        // Starting at 99 shows comparePm writes both fields, even when it finds nothing and sets
        // 0.
        stationsCount result{99, 99};
        comparePm(alight, board, result);
        EXPECT_EQ(result.count, c.count) << c.a1 << "," << c.a2 << "," << c.a3 << " / " << c.b1 << "," << c.b2 << ","
                                         << c.b3;
        EXPECT_EQ(result.direction, c.direction);
    }
}

TEST_F(TransferControlTest, StationLookupTakesExactNamesOnly) {
    auto b = numbered(3, 1);
    b.stop(1, 1, 1).stop(2, 1, 2).stop(3, 1, 3);
    const auto network = load(b);
    ASSERT_TRUE(network);
    // Lookup returns the id for an exact name and 0 for a prefix, a name with a trailing space, or
    // the empty string.
    EXPECT_EQ(getStationId(*network, "S2"), 2);
    EXPECT_EQ(getStationId(*network, "S"), 0);
    EXPECT_EQ(getStationId(*network, "S2 "), 0);
    EXPECT_EQ(getStationId(*network, ""), 0);
}

}  // namespace
}  // namespace kest
