// The plan list driven on the home page's navigation as a person would: the
// questions it sends to the fake bus service (a place by its number, going
// home by coordinates), the history entries it writes, trimming to seven
// plans, empty answers and failures, the swap button, the correction form,
// and screenshots of the demo city's plan list offline and online.

#include "tests/results/plan_screens_fixture.h"
#include "tests/support/network_status.h"

#include <cmath>
#include <optional>

#include "online/reply_cache.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/renderer.h"
#include "platform/ui/rich_text_label.h"
#include "platform/ui/table_view_cell.h"
#include "results/plan_page_builder.h"
#include "results/transfer_detail_view_controller.h"
#include "settings/feed_back_view_controller.h"

namespace kest::testing {
namespace transfer_result_view_controller_test {

// The tab city and the station 东方明珠 (id 57), linked with 外滩 both ways by 3路.
class PlanListTest : public PlanScreensTest {
protected:
    void buildCity(CityDbBuilder& b) override {
        buildTabCity(b);
        b.line(4, "3路", 1).station(57, "东方明珠", "DONGFANGMINGZHU");
        b.stop(57, 4, 1, 2).stop(3, 4, 2, 1).position(57, 31.2397, 121.4998, 4);
    }

    // The texts of the plan rows: title and info joined by " | ".
    std::vector<std::string> planRows(TransferResultViewController& screen) {
        std::vector<std::string> out;
        TableView& table = *screen.listTableView();
        window().layoutTree();
        // The table's last row is the closing row, not a plan, hence r + 1 < rows. Eight rows are
        // seven plans.
        for (int r = 0; r + 1 < table.numberOfRows(0); ++r) {
            auto cell = table.cellForRow(IndexPath{0, r});
            // A row outside the visible area has no cell. Scrolling to it and laying out again
            // creates one.
            if (!cell) {
                table.scrollToRow(IndexPath{0, r}, TableViewScrollPosition::Top, false);
                window().layoutTree();
                cell = table.cellForRow(IndexPath{0, r});
            }
            // A row that still has no cell is recorded as "(off screen)", so the result keeps one
            // entry per plan.
            if (!cell) {
                out.push_back("(off screen)");
                continue;
            }
            auto* title = cell->viewWithTagAs<RichTextLabel>(TransferResultViewController::kTitleLabelTag);
            auto* info = cell->viewWithTagAs<RichTextLabel>(TransferResultViewController::kInfoLabelTag);
            // A missing label shows as "?" instead of stopping, so the comparison still shows
            // which part differs.
            out.push_back((title ? title->plainText() : "?") + " | " + (info ? info->plainText() : "?"));
        }
        // Scrolling back to the top means later taps on row 0 and screenshots see the list as it
        // was opened.
        table.scrollToRow(IndexPath{0, 0}, TableViewScrollPosition::Top, false);
        window().layoutTree();
        return out;
    }

    // The number of station and pair history entries of the current city.
    static std::size_t historyCount(int type, bool offline) {
        // The second argument is 1 for offline histories and 0 for online ones. An absent list
        // counts as zero.
        auto list = History::getCurrentCityHistoriesWithType(type, offline ? 1 : 0);
        return list ? list->size() : 0;
    }

    // Taps the first plan of the list: the rows of its page once it opened
    // and was built, else nothing.
    const Value* openFirstPlan(TransferResultViewController& screen) {
        window().layoutTree();
        auto cell = screen.listTableView()->cellForRow(IndexPath{0, 0});
        // Only a first row that has a laid-out cell can be tapped. Without one, nothing opens.
        if (!cell) return nullptr;
        tapView(cell.get());
        settle();
        // The tap must have pushed a detail screen. Any other screen on top gives nullptr.
        if (!dynamic_cast<TransferDetailViewController*>(nav->topViewController())) return nullptr;
        const Value& built = (*screen.listData())[0];
        // The page is built into the list's own first plan entry. Until PlanPageBuilder marks it
        // built, there is no content to read.
        if (!PlanPageBuilder::isBuilt(built)) return nullptr;
        return &built[PlanPageBuilder::kContentKey];
    }

    std::optional<RecordedRequest> lastPlanRequest() const {
        std::optional<RecordedRequest> last;
        // The fake service records every request. Only those with k = p2p are plan questions, and
        // the last one found is returned.
        for (const RecordedRequest& r : bus->busRequests())
            if (r.param("k") == "p2p") last = r;
        return last;
    }
};

// ---- online questions ------------------------------------------------------------------------

struct OnlineCase {
    const char* name;
    TransferQuery query;
    std::vector<std::pair<const char*, const char*>> fields;  // p2p fields sent (value prefixes)
    // Whether the start, end and pair histories must be written. When false, both history lists
    // must keep the same names as before.
    bool recordsHistory;
};

TEST_F(PlanListTest, OnlineQuestionsSendTheirEndsAndOnlyNameQuestionsRecordHistory) {
    launchCity(true);
    TransferQuery place = question("东方明珠", "外滩", true);
    place.startPositionId = 57;
    place.startPlaceName = "世纪大道1号";
    place.startCoordinate = Point{31.2397, 121.4998};
    place.startCode = "dfmz";
    place.endCode = "wt";
    // A set-location question given by coordinates. The request must send lat from y and lng from
    // x, so x 121.4737 goes out as lng_q.
    TransferQuery home = question("我的位置", "公司", true);
    home.isSettedLocation = true;
    home.startCoordinate = Point{121.4737, 31.2304};  // x = longitude
    home.endCoordinate = Point{121.4998, 31.2397};
    const OnlineCase cases[] = {
        {"a place start by its number", place, {{"q", "57"}, {"q_tp", "1"}, {"q1", "外滩"}, {"q1_tp", "0"}}, true},
        {"two names", question("人民广场", "外滩", true), {{"q", "人民广场"}, {"q_tp", "0"}, {"q1", "外滩"}}, true},
        {"going home by coordinates",
         home,
         {{"lat_q", "31.2304"}, {"lng_q", "121.4737"}, {"lat_q1", "31.2397"}, {"lng_q1", "121.4998"}},
         false},
    };
    for (const OnlineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The histories are read before the list opens, so the coordinate case can compare them
        // with the lists afterwards.
        const auto stationsBefore = History::getCurrentCityHistoriesWithType(History::kTypeStation, 0);
        const auto pairsBefore = History::getCurrentCityHistoriesWithType(History::kTypeStartEnd, 0);
        auto screen = openList(c.query);
        auto request = lastPlanRequest();
        ASSERT_TRUE(request);
        // rfind(prefix, 0) == 0 holds only when the field starts with the prefix, so coordinates
        // with more digits still match. A field that was not sent reads "(none)" and fails.
        for (const auto& [field, prefix] : c.fields)
            EXPECT_EQ(request->param(field).value_or("(none)").rfind(prefix, 0), 0u)
                << field << " = " << request->param(field).value_or("");
        ASSERT_FALSE(screen->listData()->empty());
        EXPECT_FALSE(screen->listTableView()->isHidden());
        EXPECT_EQ(screen->title(), TransferResultViewController::kOnlineTitle);
        const auto stationsAfter = History::getCurrentCityHistoriesWithType(History::kTypeStation, 0);
        const auto pairsAfter = History::getCurrentCityHistoriesWithType(History::kTypeStartEnd, 0);
        if (c.recordsHistory) {
            // Start, end, then the pair, each put at the front of its list.
            ASSERT_TRUE(stationsAfter);
            // Each question adds start and end, end last, so the end is at index 0 and the start
            // at 1. The start keeps its place number, place name and coordinate.
            ASSERT_GE(stationsAfter->size(), 2u);
            EXPECT_EQ((*stationsAfter)[0].station, c.query.endStation);
            EXPECT_EQ((*stationsAfter)[0].positionId, c.query.endPositionId);
            EXPECT_EQ((*stationsAfter)[1].station, c.query.startStation);
            EXPECT_EQ((*stationsAfter)[1].positionId, c.query.startPositionId);
            EXPECT_EQ((*stationsAfter)[1].placeName, c.query.startPlaceName);
            EXPECT_FLOAT_EQ((*stationsAfter)[1].coordinate.x, float(c.query.startCoordinate.x));
            ASSERT_TRUE(pairsAfter);
            // Exactly one more pair, put at the front.
            EXPECT_EQ(pairsAfter->size(), pairsBefore.value_or(std::vector<History>{}).size() + 1);
            EXPECT_EQ(pairsAfter->front().startStation, c.query.startStation);
            EXPECT_EQ(pairsAfter->front().endStation, c.query.endStation);
            EXPECT_EQ(pairsAfter->front().startPositionId, c.query.startPositionId);
        } else {
            auto names = [](const std::optional<std::vector<History>>& list) {
                std::vector<std::string> out;
                for (const History& h : list.value_or(std::vector<History>{}))
                    out.push_back(h.station.value_or(h.startStation.value_or("")));
                return out;
            };
            EXPECT_EQ(names(stationsAfter), names(stationsBefore));
            EXPECT_EQ(names(pairsAfter), names(pairsBefore));
        }
        // Popping before the next case lets each case push its own list onto the navigation.
        nav->popViewController(false);
        settle();
    }
}

// The question asks for eight plans (num = 8) and the service sends eight, but the list keeps
// kMaxPlans. The table then has those seven plans plus the closing row.
TEST_F(PlanListTest, EightPlansFromTheServerShowSevenRowsAndTheClosingRow) {
    launchCity(true);
    bus->setPlanCopies(8);
    auto screen = openList(question("人民广场", "外滩", true));
    auto request = lastPlanRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->param("num"), "8");
    // answer recomputes the reply for the recorded parameters. This shows the trimming to seven
    // happens on the screen's side.
    EXPECT_EQ(bus->answer(request->params)["data"].size(), 8u) << "the service answered eight plans";
    EXPECT_EQ(screen->listData()->size(), TransferResultViewController::kMaxPlans);
    EXPECT_EQ(screen->listTableView()->numberOfRows(0), 8);
    const std::vector<std::string> rows = planRows(*screen);
    ASSERT_EQ(rows.size(), 7u);
    // All eight copies are the same plan, so every row shows the same text.
    for (const std::string& row : rows) EXPECT_EQ(row, "人民广场 → 外滩 | 直达   约2站");
    screen->listTableView()->scrollToRow(IndexPath{0, 7}, TableViewScrollPosition::Bottom, false);
    window().layoutTree();
    auto closing = screen->listTableView()->cellForRow(IndexPath{0, 7});
    ASSERT_TRUE(closing);
    // Row 7 is the closing row: it has its own cell identifier and its own height.
    EXPECT_EQ(closing->reuseIdentifier(), TransferResultViewController::kAskCellIdentifier);
    EXPECT_DOUBLE_EQ(screen->listTableView()->rectForRow(IndexPath{0, 7}).height(),
                     TransferResultViewController::kClosingRowHeight);
}

// A route reply whose first stretch holds thousands of alternative lines: the
// list keeps the first ones (as many as the bus table states), shows the
// plan, and a tap opens its detail, whose ride row offers the lines kept.
TEST_F(PlanListTest, AStretchOfThousandsOfLinesIsCutAndItsPlanOpensWithTheLinesKept) {
    launchCity(true);
    const TransferQuery q = question("人民广场", "外滩", true);
    // A first, healthy question captures a real reply to alter. That list is then popped.
    openList(q);
    auto request = lastPlanRequest();
    ASSERT_TRUE(request);
    Value reply = bus->answer(request->params);
    nav->popViewController(false);
    settle();
    Value plan = reply["data"][0];
    // An empty first entry would be a walk, which has no lines to multiply.
    ASSERT_FALSE(plan["line"][0].empty()) << "the first stretch is a ride";
    Value many = Value::array();
    // Each copy of the first line gets its own name and code, so the lines kept can be counted by
    // their links and names.
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "线路" + std::to_string(i);
        Value line = plan["line"][0][0];
        line["busw"] = name;
        line["code"] = FakeBusService::codeOf(name);
        many.push_back(std::move(line));
    }
    plan["line"][0] = std::move(many);
    reply["data"] = Value::array({plan});
    // Without removing the cache folder, the second question could be answered from the cached
    // healthy reply instead of the fixed one.
    Files::remove(ReplyCache::folder());  // the healthy answer was kept
    bus->setMode(FakeBusService::Mode::Fixed);
    bus->setFixedReply(reply.dump());

    auto screen = openList(q);
    // The limit is read from UserControl, so the expectations follow whatever value it holds.
    const std::size_t limit = UserControl::planStretchLinesLimit();
    ASSERT_EQ(screen->listData()->size(), 1u);
    EXPECT_EQ((*screen->listData())[0]["line"][0].size(), limit);
    EXPECT_EQ(planRows(*screen), (std::vector<std::string>{"人民广场 → 外滩 | 直达   约2站"}));

    const Value* content = openFirstPlan(*screen);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->size(), 3u) << "start, the ride, end";
    // Content entry 1 is the ride row. Its links to /Line/ pages count the lines it offers.
    const RichText ride = RichTextLabel::parse(stringValue((*content)[1]));
    std::size_t lineLinks = 0;
    for (const auto& [href, text] : ride.links()) lineLinks += contains(href, "/Line/") ? 1 : 0;
    EXPECT_EQ(lineLinks, limit);
    // The last line kept is numbered limit - 1 and the first one dropped is limit. The "(" after
    // the name stops 线路1 from matching 线路10.
    EXPECT_TRUE(contains(ride.plain, "线路" + std::to_string(limit - 1) + "(")) << ride.plain.substr(0, 200);
    EXPECT_FALSE(contains(ride.plain, "线路" + std::to_string(limit) + "("));
    run("expect-text 线路0");
    keepShot("plan_detail_stretch_cut");
}

struct FailureCase {
    const char* name;
    FakeBusService::Mode mode;
    // The value passed to reportReachability before the question. The no-network case passes 0
    // while the service also fails, and expects the no-network tip, not the server one.
    int reachability;
    const char* tip;
};

TEST_F(PlanListTest, AFailedOnlineQuestionEmptiesTheListAndShowsItsTip) {
    launchCity(true);
    const FailureCase cases[] = {
        {"server error", FakeBusService::Mode::Fail, 2, TransferResultViewController::kServerErrorTip},
        {"refusal", FakeBusService::Mode::ErrorMessage, 2, TransferResultViewController::kServerErrorTip},
        {"garbage", FakeBusService::Mode::Garbage, 2, TransferResultViewController::kServerErrorTip},
        {"no network", FakeBusService::Mode::Fail, 0, TransferResultViewController::kNoNetworkTip},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        bus->setMode(c.mode);
        reportReachability(c.reachability);
        advance(3);  // a notice of the changed network goes first
        // The network notice must be gone first, or the tip checked below could be that notice.
        ASSERT_FALSE(app->tipHUD()->isShowing());
        // Clearing the tip text makes tipText read only what this question shows.
        app->tipHUD()->setDetailsLabelText("");
        const std::size_t pairs = historyCount(History::kTypeStartEnd, false);
        auto screen = openList(question("人民广场", "外滩", true));
        // A failure leaves no plans but keeps the table visible, holding only the closing row.
        EXPECT_TRUE(screen->listData()->empty());
        EXPECT_FALSE(screen->listTableView()->isHidden());
        EXPECT_EQ(screen->listTableView()->numberOfRows(0), 1) << "only the closing row";
        EXPECT_TRUE(app->tipHUD()->isShowing());
        EXPECT_EQ(tipText(), c.tip);
        // A failed question adds no pair history.
        EXPECT_EQ(historyCount(History::kTypeStartEnd, false), pairs);
        // Waiting half a second past the tip's time lets it hide.
        advance(TransferResultViewController::kFailureTipSeconds + 0.5);
        EXPECT_FALSE(app->tipHUD()->isShowing()) << "the tip goes after 1.5 s";
        nav->popViewController(false);
        settle();
    }
}

// An unknown start name gives start station id 0 and no plans. Offline this is not a failure, so
// no tip and no pair history appear, while the correction row still shows.
TEST_F(PlanListTest, OfflineAnAnswerWithoutPlansShowsOnlyTheClosingRowAndNoTip) {
    launchCity(false);
    const std::size_t pairs = historyCount(History::kTypeStartEnd, true);
    app->tipHUD()->setDetailsLabelText("");
    auto screen = openList(question("无此站", "外滩"));
    EXPECT_EQ(screen->title(), TransferResultViewController::kOfflineTitle);
    EXPECT_EQ(screen->startStationId(), 0);
    EXPECT_TRUE(screen->listData()->empty());
    EXPECT_FALSE(screen->listTableView()->isHidden());
    EXPECT_EQ(screen->listTableView()->numberOfRows(0), 1);
    EXPECT_FALSE(app->tipHUD()->isShowing());
    EXPECT_EQ(historyCount(History::kTypeStartEnd, true), pairs);
    run("expect-text 方案纠错");
}

// ---- a list without plans says so ---------------------------------------------------------------

struct NoPlanCase {
    const char* name;
    // The screenshot name. The cases with plans leave it empty because they take no shot.
    const char* shot;
    bool online;
    // Opens the plan list as a person would and lets it settle; answers the screen.
    std::function<TransferResultViewController*()> open;
    bool hasPlans;
};

TEST_F(PlanListTest, AListWithoutPlansSaysSoWhereThePlansWouldBe) {
    // The two cases with plans show the no-result text is absent when plans exist, so the text is
    // tied to the empty list.
    const std::vector<NoPlanCase> cases = {
        {"offline, the end typed as pinyin", "plan_list_no_result_offline_pinyin", false,
         [this] {
             typeInto(*tab->startStationField(), "人民广场");
             // Return accepts the typed start and then the pinyin end. pushedResults answers the
             // list screen those keys pushed.
             run("key return");
             run("type waitan");
             run("key return");
             settle();
             return pushedResults();
         },
         false},
        {"online, the reply fails", "plan_list_no_result_online_failed", true,
         [this] {
             // The service knows no "waitan"; the screen waits for its answer first.
             bus->setMode(FakeBusService::Mode::Hang);
             auto screen = std::make_shared<TransferResultViewController>();
             screen->setTransferQuery(question("人民广场", "waitan", true));
             nav->pushViewController(screen, false);
             // Hang holds the request. While it is held the no-result text must not appear, so a
             // loading list is not taken for an empty one.
             advance(0.3);
             EXPECT_TRUE(bus->waitForHeld(1));
             window().layoutTree();
             EXPECT_EQ(HeadlessDriver::findViewShowingText(window(), "没有查询结果"), nullptr) << "not while loading";
             // Releasing the held request lets it fail, which brings up the failure's tip.
             bus->releaseAll();
             settle();
             EXPECT_TRUE(app->tipHUD()->isShowing()) << "the failure's tip";
             advance(TransferResultViewController::kFailureTipSeconds + 0.5);
             EXPECT_FALSE(app->tipHUD()->isShowing());
             return pushedResults();
         },
         false},
        {"online, a reply without plans", "plan_list_no_result_online_empty", true,
         [this] {
             bus->setMode(FakeBusService::Mode::Fixed);
             // A well-formed reply with an empty data array: no plans, but not a failure.
             bus->setFixedReply(R"({"error_message":"0","data":[]})");
             return openList(question("人民广场", "外滩", true)).get();
         },
         false},
        {"offline with plans", "", false, [this] { return openList(question("人民广场", "外滩")).get(); }, true},
        {"online with plans", "", true, [this] { return openList(question("人民广场", "外滩", true)).get(); }, true},
    };
    bool first = true;
    for (const NoPlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case after the first tears the fixture down and sets it up again by hand, so each
        // launches a fresh application in its own city mode.
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        launchCity(c.online);
        TransferResultViewController* screen = c.open();
        ASSERT_TRUE(screen);
        // The list must be on top, not a detail page or a form.
        ASSERT_EQ(nav->topViewController(), screen);
        EXPECT_FALSE(screen->listTableView()->isHidden());
        EXPECT_EQ(screen->listData()->empty(), !c.hasPlans);
        window().layoutTree();
        View* said = HeadlessDriver::findViewShowingText(window(), "没有查询结果");
        if (c.hasPlans) {
            EXPECT_EQ(said, nullptr) << "a list with plans shows them";
            continue;
        }
        run("expect-text 没有查询结果");
        run("expect-text 方案纠错");
        ASSERT_TRUE(said);
        // Where the plans would be: in the list, above its closing row.
        const Rect text = said->convertRectTo(said->bounds(), nullptr);
        const Rect list = screen->listTableView()->convertRectTo(screen->listTableView()->bounds(), nullptr);
        EXPECT_GE(text.y(), list.y());
        auto closing = screen->listTableView()->cellForRow(IndexPath{0, 0});
        ASSERT_TRUE(closing);
        EXPECT_LE(text.maxY(), closing->convertRectTo(closing->bounds(), nullptr).y());
        keepShot(c.shot);
    }
}

// ---- swap and correction -------------------------------------------------------------------------

// True when the header label's text carries its grey colour and font 17 over the whole text.
bool headerStyled(const CustomLabel& label) {
    const auto& copy = label.mutableAttributedString();
    // A label with no attributed copy has no styling at all.
    if (!copy) return false;
    // Attribute ranges count UTF-16 units, so the whole range is measured in those units, not in
    // bytes of the text.
    const AttributedRange whole{0, (long long)utf16Length(label.text())};
    bool colour = false, font = false;
    for (const TextAttribute& a : copy->attributes) {
        // Only attributes that span the whole text count, so a partly styled label fails.
        if (a.range != whole) continue;
        colour |= a.kind == TextAttribute::Kind::ForegroundColor && a.color == Color::rgb255(55, 55, 55);
        font |= a.kind == TextAttribute::Kind::Font && a.font.size == 17;
    }
    return colour && font;
}

TEST_F(PlanListTest, SwappingTwiceOnScreenRestoresEveryInputAndAFailureLeavesNoPlansOfTheOtherWay) {
    launchCity(true);
    TransferQuery q = question("东方明珠", "外滩", true);
    q.startPositionId = 57;
    q.startPlaceName = "世纪大道1号";
    q.startCoordinate = Point{31.2397, 121.4998};
    q.endCoordinate = Point{31.24, 121.49};
    q.startCode = "dfmz";
    q.endCode = "wt";
    auto screen = openList(q);
    ASSERT_FALSE(screen->listData()->empty());
    // The swap button sits on the navigation bar, not inside the list.
    ASSERT_TRUE(screen->editBtn());
    EXPECT_EQ(screen->editBtn()->superview(), nav->navigationBar());

    tapView(screen->editBtn().get());
    settle();
    const TransferQuery& swapped = screen->transferQuery();
    EXPECT_EQ(swapped.startStation, "外滩");
    EXPECT_EQ(swapped.endStation, "东方明珠");
    // The end had no place name, so after the swap the start's place name is the empty text.
    EXPECT_EQ(swapped.startPlaceName, "");
    EXPECT_EQ(swapped.endPlaceName, "世纪大道1号");
    EXPECT_EQ(swapped.endPositionId, 57);
    EXPECT_EQ(swapped.endCode, "dfmz");
    // Coordinates move with their ends: the old start's x, 31.2397, is now the end's.
    EXPECT_DOUBLE_EQ(swapped.endCoordinate.x, 31.2397);
    EXPECT_EQ(screen->startLabel()->text(), "外滩");
    EXPECT_EQ(screen->endLabel()->text(), "东方明珠");
    EXPECT_TRUE(headerStyled(*screen->startLabel())) << "the swapped header keeps its colour";
    EXPECT_TRUE(headerStyled(*screen->endLabel()));
    keepShot("plan_list_swapped");
    auto request = lastPlanRequest();
    ASSERT_TRUE(request);
    // The old start was a place, so as the new end it is sent as q1 by its number, with type 1.
    EXPECT_EQ(request->param("q1"), "57");
    EXPECT_EQ(request->param("q1_tp"), "1");
    ASSERT_FALSE(screen->listData()->empty());
    // The list was reloaded for the new direction: its first row now begins at 外滩.
    EXPECT_EQ(planRows(*screen).front().rfind("外滩 → ", 0), 0u);

    tapView(screen->editBtn().get());
    settle();
    TransferQuery restored = q;
    restored.endPlaceName = "";  // a missing place name comes back empty
    EXPECT_EQ(screen->transferQuery(), restored);
    EXPECT_EQ(screen->startLabel()->text(), "东方明珠");
    EXPECT_EQ(screen->endLabel()->text(), "外滩");

    // A question whose other direction fails.
    nav->popViewController(false);
    settle();
    screen = openList(question("人民广场", "外滩", true));
    ASSERT_FALSE(screen->listData()->empty());
    // The service is set to fail before the swap, so only the swapped question meets the failure.
    bus->setMode(FakeBusService::Mode::Fail);
    advance(3);
    tapView(screen->editBtn().get());
    settle();
    EXPECT_EQ(screen->transferQuery().startStation, "外滩");
    EXPECT_TRUE(screen->listData()->empty()) << "no plans of the other direction under the swapped names";
    EXPECT_EQ(tipText(), TransferResultViewController::kServerErrorTip);
}

struct CorrectionCase {
    const char* city;
    const char* start;
    const char* end;
    const char* text;
};

TEST_F(PlanListTest, TheCorrectionFormNamesTheCityAndBothEnds) {
    launchCity(false);
    const CorrectionCase cases[] = {
        {"北京", "A", "B", "[北京]  [A] - [B]"},
        {"上海", "人民广场", "(我当前位置)", "[上海]  [人民广场] - [(我当前位置)]"},
    };
    for (const CorrectionCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The city set here is the one the correction form must name.
        app->setCurrentCity(std::string(c.city));
        auto screen = openList(question(c.start, c.end));
        run("tap-text 方案纠错");
        advance(0.5);
        auto* form = dynamic_cast<FeedBackViewController*>(nav->topViewController());
        ASSERT_TRUE(form);
        EXPECT_EQ(form->correctString(), c.text);
        EXPECT_EQ(form->title(), FeedBackViewController::kCorrectionTitle);
        // Popping to the root lets the next case open its list from the home page.
        nav->popToRootViewController(false);
        settle();
    }
}

// ---- the demo city ----------------------------------------------------------------------------

// The demo city, offline from its database or online from the fake service
// answering from the same database.
class DemoPlanListTest : public PlanListTest {
protected:
    // Online the suggestions come from the service after the search delay.
    void waitForSuggestions() {
        // Offline suggestions come from the local database, so there is nothing to wait for.
        if (app->localDB()) return;
        // Waits until the tab's search result is a non-empty array.
        settleSearchUntil([this] { return tab->searchResult().is_array() && !tab->searchResult().empty(); });
    }

    // Fills both fields through the suggestions as a person would.
    void pickBothEnds() {
        typeInto(*tab->startStationField(), "红旗里");
        waitForSuggestions();
        // The first suggestion is picked for the start. Typing then goes to the end field, which
        // is filled the same way.
        tapRow(0);
        run("type 西山湾南");
        waitForSuggestions();
        tapRow(0);
        // The second pick pushes the plan list. Advancing and settling lets its query finish.
        advance(0.3);
        settle();
    }
};

TEST_F(DemoPlanListTest, EditingTheStartShowsTheDemoCitysSuggestions) {
    launchDemoCity(false);
    typeInto(*tab->startStationField(), "红旗");
    window().layoutTree();
    const std::vector<std::string> shown = rows();
    ASSERT_FALSE(shown.empty());
    // Every suggestion starts with what was typed, and one row is 红旗里 itself, followed by its
    // detail after " | ".
    for (const std::string& row : shown) EXPECT_EQ(row.rfind("红旗", 0), 0u) << row;
    EXPECT_NE(
        std::find_if(shown.begin(), shown.end(), [](const std::string& r) { return r.rfind("红旗里 | ", 0) == 0; }),
        shown.end());
    run("expect-text 红旗里");
    keepShot("transfer_tab_editing_demo");
}

TEST_F(DemoPlanListTest, OfflineThePlanListOfTwoDemoStations) {
    launchDemoCity(false);
    pickBothEnds();
    auto* screen = pushedResults();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), TransferResultViewController::kOfflineTitle);
    const std::vector<std::string> shown = planRows(*screen);
    // Offline the list shows seven plans, each from 红旗里 with 西山湾南 as the last stop of its title.
    ASSERT_EQ(shown.size(), 7u);
    for (const std::string& row : shown) {
        EXPECT_EQ(row.rfind("红旗里 → ", 0), 0u) << row;
        EXPECT_NE(row.find("西山湾南 | "), std::string::npos) << row;
    }
    run("expect-text 红旗里");
    keepShot("plan_list_demo_offline");
}

// Between two plans lies one separator: a single row of device pixels in the
// table's separator colour along each plan's bottom, over the plan's white
// content, the same at 2 as at 1.25 and 1.76; above and below it the plans
// are white.
TEST_F(DemoPlanListTest, PlansAreSeparatedByOneDevicePixelAtEveryScale) {
    launchDemoCity(false);
    pickBothEnds();
    auto* screen = pushedResults();
    ASSERT_TRUE(screen);
    ASSERT_GE(planRows(*screen).size(), 2u);
    TableView& table = *screen->listTableView();
    window().layoutTree();
    // The table's frame in window points, used to skip cells that the table's end cuts off.
    const Rect tableFrame = table.convertRectTo(table.bounds(), nullptr);
    std::optional<unsigned> lineColour;  // as the first separator shows it
    for (const double scale : {2.0, 1.25, 1.76}) {
        SCOPED_TRACE(scale);
        // Renders the whole window into device pixels at each scale.
        Renderer r(window().bounds().size, scale);
        r.render(window());
        EXPECT_TRUE(
            r.writePng(shotsDirectory() / ("plan_list_separators_" + std::to_string(int(scale * 100)) + ".png")));
        int lines = 0;
        for (const auto& cell : table.visibleCells()) {
            const Rect frame = cell->convertRectTo(cell->bounds(), nullptr);
            // A cell cut by the table's end has no separator fully on screen to check.
            if (frame.maxY() >= tableFrame.maxY()) continue;  // cut by the table's end
            SCOPED_TRACE(frame.minY());
            // The cell's bottom in device pixels, rounded to the nearest. A bottom at 100 points
            // gives 200 at 2, 125 at 1.25 and 176 at 1.76. The separator is the pixel row just
            // above it.
            const int bottom = int(std::floor(frame.maxY() * scale + 0.5));
            if (!lineColour) {
                // The first separator's colour becomes the reference for every later separator and
                // every scale.
                lineColour = r.pixel(0, bottom - 1);
                // The table's light grey, whatever cairo rounds it to.
                for (const int shift : {0, 8, 16}) EXPECT_NEAR(int(*lineColour >> shift & 0xFF), 224, 2);
            }
            // Across the row's whole width, with white above and below.
            int off = 0;
            // Counts the pixels of that row, across the whole width, that differ from the
            // reference colour.
            for (int x = 0; x < r.pixelWidth(); ++x) off += r.pixel(x, bottom - 1) != *lineColour;
            EXPECT_EQ(off, 0) << "pixels of the separator's row in another colour";
            // Four points in device pixels: 8 at 2, 5 at 1.25, and 7 at 1.76 (7.04 rounded).
            const int x = int(std::lround(4 * scale));  // left of the plan's texts
            EXPECT_EQ(r.pixel(x, bottom - 2), 0xFFFFFFFFu) << "the row is white above its separator";
            EXPECT_EQ(r.pixel(x, bottom), 0xFFFFFFFFu) << "the next row is white from its top";
            ++lines;
        }
        // At least two whole separators must be checked at each scale.
        EXPECT_GE(lines, 2);
    }
}

TEST_F(DemoPlanListTest, OnlineThePlanListOfTwoDemoStationsFromTheService) {
    launchDemoCity(true);
    pickBothEnds();
    auto* screen = pushedResults();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), TransferResultViewController::kOnlineTitle);
    auto request = lastPlanRequest();
    ASSERT_TRUE(request);
    // The request carries both picked names as typed.
    EXPECT_EQ(request->param("q"), "红旗里");
    EXPECT_EQ(request->param("q1"), "西山湾南");
    const std::vector<std::string> shown = planRows(*screen);
    ASSERT_FALSE(shown.empty());
    // One row for each plan the service answers for that same request.
    EXPECT_EQ(shown.size(), bus->answer(request->params)["data"].size());
    for (const std::string& row : shown) EXPECT_EQ(row.rfind("红旗里 → ", 0), 0u) << row;
    keepShot("plan_list_demo_online");
}

// A plan cannot be deleted: a drag from right to left across it shows no
// 删除, the list keeps every plan and stays on screen.
TEST_F(DemoPlanListTest, ADragAcrossAPlanOffersNoDeletion) {
    launchDemoCity(false);
    pickBothEnds();
    auto* screen = pushedResults();
    ASSERT_TRUE(screen);
    TableView& table = *screen->listTableView();
    const int rowsBefore = table.numberOfRows(0);
    ASSERT_GT(rowsBefore, 1);
    window().layoutTree();
    auto cell = table.cellForRow(IndexPath{0, 0});
    ASSERT_TRUE(cell);
    const Rect r = HeadlessDriver::visibleRectInWindow(*cell);
    ASSERT_FALSE(r.isEmpty());
    // Drags from 20 points inside the row's right edge to 40 points inside its left, at mid
    // height: the swipe that would reveal a delete button.
    run(format("drag %g %g %g %g", r.maxX() - 20, r.midY(), r.minX() + 40, r.midY()));
    run("wait 1");
    EXPECT_EQ(HeadlessDriver::findViewShowingText(window(), "删除"), nullptr);
    EXPECT_FALSE(table.rowShowingDeleteConfirmation());
    EXPECT_FALSE(cell->showingDeleteConfirmation());
    // The content view must not have slid left under the drag.
    EXPECT_EQ(cell->contentView()->convertRectTo(cell->contentView()->bounds(), nullptr).minX(), r.minX())
        << "the row's content stays in place";
    keepShot("plan_list_demo_dragged");
    EXPECT_EQ(nav->topViewController(), screen) << "a drag opens no plan";
    EXPECT_EQ(table.numberOfRows(0), rowsBefore);
    EXPECT_EQ(screen->listData()->size(), std::size_t(rowsBefore - 1)) << "every plan, and the correction row";
}

// The service answering in its own shape: stops of only "id", "tp", "x",
// "y" and "zhan" (no code, no transfer flag). The plans are listed, and the
// first opens on its page from the start through its steps to the end.
TEST_F(DemoPlanListTest, OnlinePlansWhoseStopsCarryNoCodeAreListedAndOpen) {
    launchDemoCity(true);
    // Bare mode is set before the names are picked, so the plan question gets answers with stops
    // that have no code or transfer flag.
    bus->setMode(FakeBusService::Mode::Bare);
    pickBothEnds();
    auto* screen = pushedResults();
    ASSERT_TRUE(screen);
    auto request = lastPlanRequest();
    ASSERT_TRUE(request);
    const Value served = bus->answer(request->params)["data"];
    ASSERT_FALSE(served.empty());
    // Confirms the served stops really lack code, so the listing and page below are tested with
    // the bare shape.
    for (const Value& stop : served[0]["zhan"]) ASSERT_FALSE(stop.contains("code")) << stop.dump();
    const std::vector<std::string> shown = planRows(*screen);
    ASSERT_EQ(shown.size(), served.size()) << "every plan of the service is listed";
    for (const std::string& row : shown) EXPECT_EQ(row.rfind("红旗里 → ", 0), 0u) << row;
    keepShot("plan_list_demo_online_bare");

    const Value* content = openFirstPlan(*screen);
    ASSERT_TRUE(content);
    // The page needs at least start, one step and end. Its first entry names the start and its
    // last names the end.
    ASSERT_GE(content->size(), 3u) << "start, the steps, end";
    EXPECT_TRUE(contains(RichTextLabel::parse(stringValue(content->front())).plain, "红旗里"));
    EXPECT_TRUE(contains(RichTextLabel::parse(stringValue(content->back())).plain, "西山湾南"));
    run("expect-text 西山湾南");
    keepShot("plan_detail_demo_online_bare");
}

}  // namespace transfer_result_view_controller_test
}  // namespace kest::testing
