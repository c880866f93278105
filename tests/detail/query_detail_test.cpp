// The line and station detail screen driven headless on a small city built
// for the test (offline), the same city served by the fake bus service
// (online) and the fake account service (favourites).

#include "detail/query_detail_view_controller.h"
#include "core/history.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>

#include "geo/map_control.h"
#include "online/connection.h"
#include "account/login_view_controller.h"
#include "online/user_control.h"
#include "platform/foundation/reachability.h"
#include "platform/services/ad_clients.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/renderer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/rich_text_label.h"
#include "settings/setting_view_controller.h"
#include "settings/simple_web_view_controller.h"
#include "shell/custom_action_sheet.h"
#include "tests/support/center_nav_fixture.h"
#include "tests/support/fake_account_service.h"
#include "tests/support/fake_bus_service.h"
#include "tests/support/service_hosts_env.h"
#include "tests/support/network_status.h"
#include "tests/support/test_driver.h"

namespace kest::testing {
namespace query_detail_test {

// Stations 1-6 in the middle of the city, 7-26 along the 20-stop line.
inline void writeSmallCity(const std::filesystem::path& file) {
    CityDbBuilder b;
    b.station(1, "人民广场").station(2, "南京东路").station(3, "外滩").station(4, "陆家嘴").station(5, "世纪大道");
    b.station(6, "西藏中路");
    for (int i = 7; i <= 26; ++i) b.station(i, "站" + std::to_string(i - 6));
    b.category(1, "公交线路").category(2, "地铁线路", 1);
    // Only 地铁2号线 is given category 2, the one named 地铁线路.
    b.line(1, "1路", 1).line(2, "2路", 1).line(3, "地铁2号线", 2).line(4, "4路", 1).line(5, "20路", 1);
    // 1路: two directions; 人民广场 listed twice.
    b.stop(1, 1, 1, 3).stop(2, 1, 2, 2).stop(3, 1, 3, 1).stop(1, 1, 4, 0);
    // 2路: one direction.
    b.stop(3, 2, 0, 0, 1).stop(4, 2, 0, 0, 2).stop(5, 2, 0, 0, 3);
    // 地铁2号线 stops at 外滩 and 陆家嘴, which is why 2路 shows the metro icon at exactly those two stops
    // in AOneWayStopNearTheMetroShowsBothIcons.
    b.stop(6, 3, 1, 3).stop(3, 3, 2, 2).stop(4, 3, 3, 1);
    b.stop(6, 4, 1, 2).stop(5, 4, 2, 1);
    // 20路 runs 站1..站20 at positions 1..20, but only its first 15 stops get a return position, 15
    // down to 1; 站16..站20 get 0 and are left off the return direction, so the backward list has 15
    // stops and 站15 comes first.
    for (int i = 0; i < 20; ++i) b.stop(7 + i, 5, i + 1, i < 15 ? 15 - i : 0);
    b.position(1, 31.23040, 121.47370).position(2, 31.23800, 121.48400).position(3, 31.24000, 121.49000);
    b.position(4, 31.23970, 121.49980).position(6, 31.23300, 121.47600);
    // A latitude of 0 makes 世纪大道 the station without coordinates in
    // MapTipsPinsBackAndAPinOpeningItsStation.
    b.position(5, 0, 121.52500);
    b.company(1, "巴士一公司").lastdate("20240101");
    b.walkBoth(1, 6);
    // A "<br/>" in a note becomes a line break on screen, and the bar-separated times give the
    // first and last times.
    b.lineOthers(1, "06:00|22:00", 1, "2024-01-01 08:00", "环线<br/>夜班", "2元");
    b.lineOthers(2, "06:00", 0, "2024-01-02", "", "");
    // With three times the start is the part before the first "|" and the rest, "12:00|23:00",
    // stays whole as the end time; the empty update gives no update text.
    b.lineOthers(4, "05:30|12:00|23:00", 0, "", "只有备注<br />第二行", "1元");
    b.lineOthers(5, "07:00|21:00", 0, "", "", "3元");
    // After writing, 20路's update is overwritten with the integer 20240105, so the screen must
    // show a numeric value as "20240105 更新".
    b.write(file);
    // A numeric last update for 20路.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "UPDATE linesothers SET lastupdate = 20240105 WHERE lineid = 5", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
}

// Each test starts from the same state: the shared map is cleared on set-up and on tear-down, ads
// start unfilled and the network is reported reachable with status 2.
class DetailTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        driver.setShotsDirectory(shotsDirectory());
        MapControl::sharedMap().reset();
        BannerAdClient::setTestFill(false);
        reportReachability(2);
    }
    void TearDown() override {
        BannerAdClient::setTestFill(false);
        // The fake bus service is released before the home is torn down and destroyed only
        // afterwards; the bus host variable set by launchSmallCity is restored last.
        if (bus) bus->releaseAll();
        HomeTest::TearDown();
        MapControl::sharedMap().reset();
        bus.reset();
        restoreServiceHost("BusServiceHost");
    }

    void launchSmallCity(bool online) {
        // The small city replaces the demo city's database file, so the app opens it under
        // DemoCity::kPinyin.
        writeSmallCity(AppTest::home.cityDbPath(DemoCity::kPinyin));
        if (online) {
            // Online, a fake bus service serves the same file, and the environment variable points
            // the app's bus host at it before the launch.
            bus = std::make_unique<FakeBusService>(AppTest::home.cityDbPath(DemoCity::kPinyin), DemoCity::kPinyin);
            ::setenv("KEST_INFO_BusServiceHost", bus->baseUrl().c_str(), 1);
        }
        launchHome(false, online);
        // Reported again after the launch, since the launch probes the network and may leave
        // another status.
        reportReachability(2);
    }

    void run(const std::string& line) {
        // A driver command that fails stops the test, naming the command and the driver's last
        // error.
        ASSERT_EQ(driver.run(line), HeadlessDriver::kOk) << line << ": " << driver.lastError();
    }

    std::shared_ptr<QueryDetailViewController> open(const std::string& name, bool station, bool onlineData = false,
                                                    const std::string& code = "") {
        // All query settings are made before the push, so they are in place when the screen
        // appears; the half-second wait lets its load finish.
        auto screen = std::make_shared<QueryDetailViewController>();
        screen->setQueryString(name);
        screen->setIsStation(station);
        screen->setIsOnlineData(onlineData);
        screen->setQueryCode(code);
        nav->pushViewController(screen, false);
        run("wait 0.5");
        return screen;
    }

    void tap(const View& v) {
        // Taps the centre of the view's visible rect in window coordinates; a view with no visible
        // width fails instead of tapping elsewhere.
        const Rect r = HeadlessDriver::visibleRectInWindow(v);
        ASSERT_GT(r.size.width, 0) << "not visible";
        run("tap " + std::to_string(r.origin.x + r.size.width / 2) + " " +
            std::to_string(r.origin.y + r.size.height / 2));
        run("wait 0.5");
    }

    std::shared_ptr<TableViewCell> cell(TableView& table, int row) {
        // The row is scrolled to the top and the tree laid out first, so a row that was off screen
        // has a laid-out cell to return.
        table.scrollToRow(IndexPath{0, row}, TableViewScrollPosition::Top, false);
        window().layoutTree();
        return table.cellForRow(IndexPath{0, row});
    }

    template <class T>
    T* viewIn(TableView& table, int row, int tag) {
        auto c = cell(table, row);
        // Gives nullptr when the row has no cell.
        return c ? c->viewWithTagAs<T>(tag) : nullptr;
    }

    std::string tipText() {
        // The tip's details text and label text are joined, details first; a hidden tip counts as
        // no text.
        return app->tipHUD()->isShowing() ? app->tipHUD()->detailsLabelText() + app->tipHUD()->labelText() : "";
    }

    TestDriver driver;
    std::unique_ptr<FakeBusService> bus;
};

// ---- offline ---------------------------------------------------------------------------

TEST_F(DetailTest, OfflineStationListsEachLineOnceWithItsTimes) {
    launchSmallCity(false);
    auto screen = open("人民广场", true);
    EXPECT_EQ(screen->title(), "站点详情(离线)");
    ASSERT_FALSE(screen->stationView()->isHidden());
    // 1路 stops at 人民广场 at positions 1 and 4, yet the station shows a single row for it.
    ASSERT_EQ(screen->listData().size(), 1u);  // 1路 listed twice at the station
    EXPECT_EQ(screen->listData()[0]["name"], "1路");
    // The times "06:00|22:00" become "06:00\n22:00", one per line.
    EXPECT_EQ(screen->listData()[0]["fromto"], "06:00\n22:00");
    EXPECT_EQ(screen->titleLabel()->text(), "人民广场");
    EXPECT_NEAR(screen->mapLatitude(), 31.2304, 1e-4);

    auto station = open("外滩", true);
    TableView& table = *station->listTableStation();
    // 外滩 lies on 1路, 2路 and 地铁2号线, giving three line rows after the count row at row 0.
    ASSERT_EQ(table.numberOfRows(0), 4);  // three lines and the count row
    EXPECT_EQ(table.rectForRow(IndexPath{0, 0}).height(), 22);
    EXPECT_EQ(viewIn<Label>(table, 0, QueryDetailViewController::kCountLabelTag)->text(), "共3个结果");
    // 2路's single time gives "06:00\n", and 地铁2号线, with no linesothers row, gives just "\n".
    const std::map<std::string, std::string> fromto = {
        {"1路", "06:00\n22:00"}, {"2路", "06:00\n"}, {"地铁2号线", "\n"}};
    for (const Value& row : station->listData()) EXPECT_EQ(fromto.at(row["name"].get<std::string>()), row["fromto"]);
    // Rows are measured at the width of their times label.
    auto* times = viewIn<RichTextLabel>(table, 1, QueryDetailViewController::kTimesTag);
    ASSERT_NE(times, nullptr);
    // The times label is 20 narrower than the table, and its row is the label's height plus 45.
    EXPECT_EQ(times->frame().width(), table.bounds().width() - 20);
    EXPECT_GE(times->frame().height(), 30);
    EXPECT_EQ(table.rectForRow(IndexPath{0, 1}).height(), times->frame().height() + 45);
    // Opening a station records it as the newest station entry in the current city's history.
    const auto history = History::getCurrentCityHistoriesWithType(History::kTypeStation);
    ASSERT_TRUE(history);
    EXPECT_EQ(history->front().station, "外滩");
    EXPECT_EQ(history->front().onLine, 1);
}

// One line's expected header texts; single is the expected isSingleLine.
struct LineTextsCase {
    const char* line;
    const char* price;
    const char* start;
    const char* end;
    const char* update;
    const char* note;
    bool single;
};

TEST_F(DetailTest, OfflineLineTextsFollowTheLinesOthersRow) {
    launchSmallCity(false);
    // Missing price and note show placeholders, the note's followed by "\n"; only 1路's note starts
    // with its company; 2路's date-only update keeps its text offline, while
    // OnlineLinesOneWayAndTwoWay expects none for it online.
    const LineTextsCase cases[] = {
        {"1路", "2元", "06:00", "22:00", "2024-01-01 08:00 更新", "公交公司:巴士一公司\n环线\n夜班", false},
        {"2路", "（暂无数据）", "06:00", "", "2024-01-02 更新", "（没有备注信息）\n", true},
        {"4路", "1元", "05:30", "12:00|23:00", "", "只有备注\n第二行", false},
        {"20路", "3元", "07:00", "21:00", "20240105 更新", "（没有备注信息）\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto screen = open(c.line, false);
        EXPECT_EQ(screen->title(), "线路详情(离线)");
        const DetailData& d = screen->data();
        EXPECT_EQ(d.priceString, c.price);
        EXPECT_EQ(d.startTimeString, c.start);
        EXPECT_EQ(d.endTimeString, c.end);
        EXPECT_EQ(d.lastUpdateString, c.update);
        EXPECT_EQ(d.noteString, c.note);
        EXPECT_EQ(d.isSingleLine, c.single);
        EXPECT_FALSE(screen->lineView()->isHidden());
        // Every text of the header lies inside its row, clear of the row's end.
        TableView& table = *screen->listTableLine();
        // Every header label must end at least kHeaderBottomMargin above the bottom of row 0,
        // whatever each case's texts are.
        const double rowHeight = table.rectForRow(IndexPath{0, 0}).height();
        for (int tag : {QueryDetailViewController::kFareTag, QueryDetailViewController::kFirstTimeTag,
                        QueryDetailViewController::kLastTimeTag, QueryDetailViewController::kLastUpdateTag}) {
            auto* label = viewIn<Label>(table, 0, tag);
            ASSERT_NE(label, nullptr) << tag;
            EXPECT_LE(label->frame().maxY() + QueryDetailViewController::kHeaderBottomMargin, rowHeight)
                << label->text();
        }
        // Popping between cases makes each line open on the same stack.
        nav->popViewController(false);
        run("wait 0.5");
    }
}

TEST_F(DetailTest, AnUnknownLineShowsTheNoResultViews) {
    launchSmallCity(false);
    auto screen = open("99路", false);
    EXPECT_FALSE(screen->noResultTipView()->isHidden());
    EXPECT_FALSE(screen->noResultLabel()->isHidden());
    EXPECT_TRUE(screen->lineView()->isHidden());
    run("expect-text 没有查询结果！");
    // The HUD must not be left showing once the no-result views are up.
    EXPECT_FALSE(app->hud()->isShowing());
}

TEST_F(DetailTest, StableSortKeepsTheOrderOfEqualPositions) {
    // The field at the selected index, 2 here, orders the rows: tuple 4 has 0 there and is
    // dropped, and tuples 1 and 3 tie at 2 and keep their input order after tuple 2 at 1, giving
    // 2, 1, 3.
    const std::vector<StationLineTuple> tuples = {{1, 1, 2, 0, 0}, {2, 1, 1, 0, 0}, {3, 1, 2, 0, 0}, {4, 1, 0, 5, 0}};
    Value list = Value::array();
    QueryDetailViewController::setTableDataWithSelectIndex(2, tuples, list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0][0], 2);
    EXPECT_EQ(list[1][0], 1);
    EXPECT_EQ(list[2][0], 3);
    // The first "|" becomes a line break and later ones are dropped: "a|b|c" gives "a\nbc", and an
    // empty string still gives "\n".
    EXPECT_EQ(QueryDetailViewController::fromtoOfTerminalTime("a|b|c"), "a\nbc");
    EXPECT_EQ(QueryDetailViewController::fromtoOfTerminalTime(""), "\n");
}

// ---- table and switch ------------------------------------------------------------------------

TEST_F(DetailTest, TheToolBarButtonsSitPerView) {
    launchSmallCity(false);
    auto station = open("外滩", true);
    // The expected x values fit 27-wide buttons centred in equal slots of a 320-wide bar: two
    // slots give 80 − 13.5 = 66.5 and 240 − 13.5 = 226.5; three give 53.33 − 13.5 ≈ 39.83, 160 −
    // 13.5 = 146.5 and 266.67 − 13.5 ≈ 253.17.
    EXPECT_DOUBLE_EQ(station->toolBarButton(QueryDetailViewController::kFavoriteButtonTag)->frame().x(), 66.5);
    EXPECT_DOUBLE_EQ(station->toolBarButton(QueryDetailViewController::kShareButtonTag)->frame().x(), 226.5);
    // A station has no correction button to show; a line shows all three.
    EXPECT_TRUE(station->toolBarButton(QueryDetailViewController::kCorrectButtonTag)->isHidden());
    auto line = open("1路", false);
    EXPECT_NEAR(line->toolBarButton(QueryDetailViewController::kFavoriteButtonTag)->frame().x(), 39.83, 0.01);
    EXPECT_NEAR(line->toolBarButton(QueryDetailViewController::kShareButtonTag)->frame().x(), 146.5, 0.01);
    EXPECT_NEAR(line->toolBarButton(QueryDetailViewController::kCorrectButtonTag)->frame().x(), 253.17, 0.01);
    EXPECT_FALSE(line->toolBarButton(QueryDetailViewController::kCorrectButtonTag)->isHidden());
    // The edit button sits on the navigation bar while the line shows and is taken off when the
    // screen is popped.
    EXPECT_EQ(line->editButton()->superview(), nav->navigationBar());
    nav->popViewController(false);
    run("wait 0.5");
    EXPECT_EQ(line->editButton()->superview(), nullptr);
}

TEST_F(DetailTest, ATwentyStopLineAndItsOtherDirection) {
    launchSmallCity(false);
    auto screen = open("20路", false);
    TableView& table = *screen->listTableLine();
    // 22 rows are the header, the direction row and 20 stops.
    EXPECT_EQ(table.numberOfRows(0), 22);
    EXPECT_EQ(viewIn<Label>(table, 1, QueryDetailViewController::kFirstDirectionLabelTag)->text(), "往站20");
    EXPECT_EQ(viewIn<Label>(table, 1, QueryDetailViewController::kSecondDirectionLabelTag)->text(), "往站1");
    // The last row, 21, carries badge "20", its stop's position.
    EXPECT_EQ(viewIn<Button>(table, 21, QueryDetailViewController::kBadgeTag)->currentTitle(), "20");
    tap(*viewIn<Button>(table, 1, QueryDetailViewController::kSecondDirectionTag));
    EXPECT_TRUE(screen->isBackward());
    // The backward direction has 15 stops, so 17 rows; its first stop, row 2, is 站15 with badge
    // "1", since 15 − 14 = 1 for i = 14.
    EXPECT_EQ(table.numberOfRows(0), 17);
    EXPECT_EQ(viewIn<Button>(table, 2, QueryDetailViewController::kBadgeTag)->currentTitle(), "1");
    EXPECT_EQ(viewIn<Label>(table, 2, QueryDetailViewController::kStopNameTag)->text(), "站15");
    // The note opens under the header.
    const double collapsed = table.rectForRow(IndexPath{0, 0}).height();
    tap(*viewIn<Button>(table, 0, QueryDetailViewController::kNoteArrowTag));
    EXPECT_TRUE(screen->isShowDetail());
    // Opening the note grows the header row by more than the note text's content height.
    EXPECT_GT(table.rectForRow(IndexPath{0, 0}).height(), collapsed + screen->textViewContentHeight());
}

TEST_F(DetailTest, AOneWayStopNearTheMetroShowsBothIcons) {
    launchSmallCity(false);
    auto screen = open("2路", false);
    TableView& table = *screen->listTableLine();
    // A one-way line shows the 单程线 label in row 1 in place of the direction buttons.
    EXPECT_EQ(viewIn<Label>(table, 1, QueryDetailViewController::kOneWayLabelTag)->text(), "单程线");
    EXPECT_FALSE(viewIn<Label>(table, 1, QueryDetailViewController::kOneWayLabelTag)->isHidden());
    EXPECT_TRUE(viewIn<Button>(table, 1, QueryDetailViewController::kFirstDirectionTag)->isHidden());
    auto checkIcons = [&] {
        // Rows from 2 on are stops; each carries the one-way icon, 37 from the cell's right edge,
        // or 34 further left when the metro icon is shown too.
        for (int row = 2; row < table.numberOfRows(0); ++row) {
            auto c = cell(table, row);
            auto* oneWay = c->viewWithTagAs<ImageView>(QueryDetailViewController::kOneWayIconTag);
            auto* metro = c->viewWithTagAs<ImageView>(QueryDetailViewController::kMetroIconTag);
            const std::string name = c->viewWithTagAs<Label>(QueryDetailViewController::kStopNameTag)->text();
            SCOPED_TRACE(name);
            EXPECT_EQ(oneWay->image().name, "ic_single_line.png");
            const bool nearMetro = name == "外滩" || name == "陆家嘴";
            EXPECT_EQ(metro->image().name, nearMetro ? "ic_subway.png" : "");
            EXPECT_DOUBLE_EQ(oneWay->frame().x(), c->bounds().width() - 37 - (nearMetro ? 34 : 0));
        }
    };
    checkIcons();
    // A cell that showed a metro stop before the reload must lose the metro icon when it is filled
    // for another stop, and the reverse.
    table.reloadData();  // cells are filled again, in other rows
    checkIcons();
}

TEST_F(DetailTest, StationLineStopEndsOnThatStationAndBackLeaves) {
    launchSmallCity(false);
    auto screen = open("外滩", true);
    // The depth is kept to show that the line and stop taps below switch this one screen in place
    // instead of pushing new ones.
    const std::size_t depth = nav->viewControllers().size();
    // Row 1 is the first line of the station.
    const std::string line =
        viewIn<Label>(*screen->listTableStation(), 1, QueryDetailViewController::kLineNameTag)->text();
    // Tapping a line row turns the same screen into that line's detail, sliding the line view to x
    // 0 and the station view 320 to the left.
    tap(*cell(*screen->listTableStation(), 1));
    run("wait 0.5");
    EXPECT_FALSE(screen->isStation());
    EXPECT_EQ(screen->queryString(), line);
    EXPECT_EQ(screen->lineView()->frame().x(), 0);
    EXPECT_EQ(screen->stationView()->frame().x(), -320);
    // Row 3 of the line table is a stop; tapping it turns the screen back into a station detail
    // for that stop.
    tap(*cell(*screen->listTableLine(), 3));
    run("wait 0.5");
    EXPECT_TRUE(screen->isStation());
    EXPECT_EQ(screen->titleLabel()->text(), screen->queryString());
    EXPECT_EQ(screen->title(), "站点详情(离线)");
    EXPECT_EQ(nav->viewControllers().size(), depth);
    EXPECT_FALSE(app->hud()->isShowing());
    // Back then leaves the whole screen, one level down.
    tap(*nav->backButton());
    EXPECT_EQ(nav->viewControllers().size(), depth - 1);
}

TEST_F(DetailTest, AnOlderLoadNeverOverwritesANewerOne) {
    launchSmallCity(false);
    auto screen = open("1路", false);
    // Each reloadData starts a new load generation; with two started back to back, the one
    // installed is the later, two above before, and its data are 20路's 20 stops, not 1路's.
    const auto before = screen->installedGeneration();
    screen->reloadData();
    screen->setQueryString("20路");
    screen->reloadData();
    run("wait 0.5");
    EXPECT_EQ(screen->installedGeneration(), before + 2);
    EXPECT_EQ(screen->listData().size(), 20u);
}

// ---- map ----------------------------------------------------------------------------------------

// The base map and the schematic come from local files: without a network
// the map of a line and of a station opens as it does online.
TEST_F(DetailTest, WithoutANetworkTheMapOfALineOrAStationOpensAllTheSame) {
    launchSmallCity(false);
    // Status 0 reports the network unreachable; opening the map must still not show the no-network
    // tip.
    reportReachability(0);
    auto line = open("2路", false);
    tap(*line->editButton());
    EXPECT_NE(tipText(), "网络连接不可用，请检测网络");
    ASSERT_TRUE(line->isMapShowed());
    EXPECT_FALSE(MapControl::sharedMap().annotations().empty());
    keepShot("detail_line_map_offline");
    // Escape goes back as the bar's back button does: first off the map.
    run("key escape");
    run("wait 0.5");
    EXPECT_FALSE(line->isMapShowed());
    EXPECT_EQ(nav->topViewController(), line.get());
    run("key escape");
    run("wait 0.5");
    EXPECT_NE(nav->topViewController(), line.get()) << "then off the screen";

    auto station = open("人民广场", true);
    tap(*station->editButton());
    ASSERT_TRUE(station->isMapShowed());
    ASSERT_EQ(MapControl::sharedMap().annotations().size(), 1u);
    EXPECT_EQ(MapControl::sharedMap().annotations().front()->title(), "人民广场");
    keepShot("detail_station_map_offline");
    reportReachability(2);
}

TEST_F(DetailTest, MapTipsPinsBackAndAPinOpeningItsStation) {
    launchSmallCity(false);
    auto station = open("世纪大道", true);  // latitude 0
    tap(*station->editButton());
    // 世纪大道's latitude 0 counts as no coordinates: a tip shows and the map stays closed.
    EXPECT_EQ(tipText(), "该站点暂时还没有坐标");
    EXPECT_FALSE(station->isMapShowed());
    auto line = open("2路", false);  // one direction: its own stops are mapped
    tap(*line->editButton());
    ASSERT_TRUE(line->isMapShowed());
    nav->backButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    run("wait 0.5");

    auto screen = open("1路", false);
    tap(*screen->editButton());
    ASSERT_TRUE(screen->isMapShowed());
    const auto& pins = MapControl::sharedMap().annotations();
    // The first and last pins carry tags 101 and 102.
    ASSERT_EQ(pins.size(), 3u);  // the second direction: 外滩, 南京东路, 人民广场
    EXPECT_EQ(pins.front()->title(), "外滩");
    EXPECT_EQ(pins.front()->tag(), 101);
    EXPECT_EQ(pins.back()->title(), "人民广场");
    EXPECT_EQ(pins.back()->tag(), 102);
    // The bottom bar is hidden while the map shows and comes back once a station opens from it.
    EXPECT_TRUE(screen->bottomBar()->isHidden());
    keepShot("detail_line_map");
    // Back closes the map without a load.
    const auto generation = screen->loadGeneration();
    tap(*nav->backButton());
    EXPECT_FALSE(screen->isMapShowed());
    EXPECT_EQ(screen->loadGeneration(), generation);
    EXPECT_FALSE(screen->lineView()->isHidden());
    EXPECT_EQ(screen->lineView()->frame().x(), 0);
    // A pin's bubble opens its station.
    tap(*screen->editButton());
    auto map = MapControl::sharedMap().mapView();
    // At zoom level 16 the map opens on the first stop; the others lie
    // outside the phone-sized view.
    tap(*map->viewForAnnotation(MapControl::sharedMap().annotations().front().get()));
    ASSERT_NE(map->calloutAccessory(), nullptr);
    EXPECT_EQ(map->calloutTitle()->text(), "外滩");
    // The bubble's accessory closes the map and switches this same screen to 外滩's station detail,
    // with no push.
    tap(*map->calloutAccessory());
    EXPECT_FALSE(screen->isMapShowed());
    EXPECT_TRUE(screen->isStation());
    EXPECT_EQ(screen->queryString(), "外滩");
    EXPECT_EQ(screen->titleLabel()->text(), "外滩");
    EXPECT_EQ(screen->listData().size(), 3u);  // 1路, 2路 and 地铁2号线 stop there
    EXPECT_FALSE(screen->bottomBar()->isHidden());
}

TEST_F(DetailTest, LeavingByTheTitleAreaWhileTheMapShowsGivesTheBackButtonBack) {
    launchSmallCity(false);
    // Only a weak pointer outlives the block, so first.expired() shows nothing kept the screen
    // alive after the pop to the root.
    std::weak_ptr<QueryDetailViewController> first;
    {
        auto line = open("1路", false);
        first = line;
        tap(*line->editButton());
        ASSERT_TRUE(line->isMapShowed());
    }
    // The bar's title area goes back to the first screen, with the map still shown.
    tap(*nav->rootButton());
    run("wait 0.5");
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    ASSERT_TRUE(first.expired());
    {
        auto again = open("1路", false);
        // A new screen starts without the map, whatever the earlier one left shown.
        EXPECT_FALSE(again->isMapShowed());
    }
    // Back leaves the new screen, as it would without the earlier map.
    tap(*nav->backButton());
    run("wait 0.5");
    // A count of 1 shows back popped the new screen instead of only hiding a map.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    keepShot("detail_back_after_map_left_by_title");
}

TEST_F(DetailTest, BackHidesTheMapAgainAfterAScreenShownOverIt) {
    launchSmallCity(false);
    auto line = open("1路", false);
    tap(*line->editButton());
    ASSERT_TRUE(line->isMapShowed());
    nav->pushViewController(std::make_shared<ViewController>(), false);
    run("wait 0.5");
    // Over the map's screen the back button pops the screen on top.
    tap(*nav->backButton());
    run("wait 0.5");
    ASSERT_EQ(nav->topViewController(), line.get());
    ASSERT_TRUE(line->isMapShowed());
    // Only with the line on top again does back close its map; the third back then pops the line.
    tap(*nav->backButton());
    EXPECT_FALSE(line->isMapShowed());
    EXPECT_EQ(nav->topViewController(), line.get());
    tap(*nav->backButton());
    run("wait 0.5");
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// ---- online -------------------------------------------------------------------------------------

TEST_F(DetailTest, OnlineStationByNameAsksForTheDigestAndKeepsTheCode) {
    launchSmallCity(true);
    auto screen = open("外滩", true);
    // A station asked by name keeps the name after a colon as its code.
    EXPECT_EQ(screen->title(), "站点详情(在线)");
    EXPECT_EQ(screen->queryCode(), ":外滩");
    // The home page asks the same service on its own, so the station's
    // request need not be the last one.
    const auto requests = bus->busRequests();
    auto stationQuery = std::find_if(requests.rbegin(), requests.rend(),
                                     [](const RecordedRequest& r) { return r.param("k") == "the_zhan"; });
    ASSERT_NE(stationQuery, requests.rend());
    EXPECT_EQ(stationQuery->param("q"), FakeBusService::codeOf("外滩"));
    ASSERT_EQ(screen->listData().size(), 3u);
    // Online rows carry "linename" where offline rows carry "name".
    EXPECT_TRUE(screen->listData()[0].contains("linename"));
    EXPECT_FALSE(screen->stationView()->isHidden());
}

TEST_F(DetailTest, OnlineLinesOneWayAndTwoWay) {
    launchSmallCity(true);
    auto single = open("2路", false);
    EXPECT_TRUE(single->isSingleLine());
    EXPECT_TRUE(single->listDataLine().is_null());
    EXPECT_TRUE(single->data().listDataSingle.is_null());
    EXPECT_EQ(single->data().lastUpdateString, "");  // a date without a blank
    auto both = open("1路", false);
    EXPECT_FALSE(both->isSingleLine());
    EXPECT_EQ(both->listData().size(), 3u);      // "hc"
    EXPECT_EQ(both->listDataLine().size(), 4u);  // "qc": 人民广场 at both ends
    // The online update keeps only the part before a blank: "2024-01-01 08:00" gives "2024-01-01
    // 更新".
    EXPECT_EQ(both->data().lastUpdateString, "2024-01-01 更新");
    EXPECT_EQ(both->data().noteString, "公交公司:巴士一公司\n环线\n夜班");
}

TEST_F(DetailTest, OnlineFailureTips) {
    launchSmallCity(true);
    bus->setMode(FakeBusService::Mode::Fail);
    // With the service failing, status 2 gives the generic error tip and status 0 the no-network
    // tip; either way the list stays null.
    for (int status : {2, 0}) {
        reportReachability(status);
        auto screen = open(status ? "1路" : "2路", false);
        EXPECT_EQ(tipText(), status ? "无知错误,请稍后再试" : "网络连接不可用,请检测网络");
        EXPECT_TRUE(screen->listData().is_null());
    }
}

// ---- actions --------------------------------------------------------------------------------------

class DetailAccountTest : public DetailTest {
protected:
    // The account hosts point at the fake service before the base fixture starts, and the service
    // is released before the base fixture stops.
    void SetUp() override {
        account.pointHostsHere();
        DetailTest::SetUp();
    }
    void TearDown() override {
        account.releaseAll();
        DetailTest::TearDown();
    }
    void logIn() {
        bool ok = false;
        // The check right after the call needs the success block to have run before login returns.
        UserControl::sharedInstance().login(Value{{"username", "kestuser"}, {"password", "secret123"}},
                                            [&](const Value&) { ok = true; }, {});
        ASSERT_TRUE(ok);
    }
    FakeAccountService account;
};

TEST_F(DetailAccountTest, FavouriteAddAndRemove) {
    launchSmallCity(false);
    logIn();
    auto screen = open("外滩", true);
    Button* fav = screen->toolBarButton(QueryDetailViewController::kFavoriteButtonTag);
    EXPECT_FALSE(fav->isSelected());
    tap(*fav);
    EXPECT_TRUE(fav->isSelected());
    EXPECT_EQ(tipText(), "收藏成功");
    // A stored favourite has an id of 0 or more; -1 means there is none.
    EXPECT_GE(screen->getFavoriteId("外滩"), 0);
    tap(*fav);
    EXPECT_FALSE(fav->isSelected());
    EXPECT_EQ(tipText(), "取消收藏成功");
    EXPECT_EQ(screen->getFavoriteId("外滩"), -1);
    // Selected with no record: nothing is sent, the button is deselected.
    const auto removals = account.actionRequests("fav/remove").size();
    fav->setSelected(true);
    tap(*fav);
    EXPECT_FALSE(fav->isSelected());
    EXPECT_EQ(account.actionRequests("fav/remove").size(), removals);
}

TEST_F(DetailAccountTest, AFavouriteAskedBeforeAForcedLoginIsAddedAfterIt) {
    launchSmallCity(false);
    logIn();
    std::vector<std::shared_ptr<LoginViewController>> logins;
    // The presenter keeps each login screen it shows so the test can fill it in.
    UserControl::sharedInstance().setLoginPresenter(
        [&](UserControl::AccountBlock success, UserControl::AccountBlock failure) {
            logins.push_back(LoginViewController::present(std::move(success), std::move(failure)));
        });
    auto screen = open("外滩", true);
    Button* fav = screen->toolBarButton(QueryDetailViewController::kFavoriteButtonTag);
    ASSERT_FALSE(fav->isSelected());
    // With the session expired and the token refused, tapping the star ends in one alert, and no
    // add request is sent before the login.
    account.setMode("authorize/checksid", FakeAccountService::Mode::SessionExpired);
    account.setMode("authorize/getsid", FakeAccountService::Mode::TokenRefused);
    tap(*fav);
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    // The modes are reset before the login so that the login itself succeeds.
    account.resetModes();
    run("tap-text 好的");
    run("wait 0.5");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_TRUE(account.actionRequests("fav/add").empty());
    for (auto [field, text] : {std::pair{logins[0]->userNameLoginField().get(), "kestuser"},
                               std::pair{logins[0]->passwordLoginField().get(), "secret123"}}) {
        tap(*field);
        run(std::string("type \"") + text + "\"");
    }
    run("tap-text 登录");
    run("wait 1");
    // The favourite asked for before the login is sent once after it, and the button becomes
    // selected.
    EXPECT_EQ(account.actionRequests("fav/add").size(), 1u);
    EXPECT_TRUE(fav->isSelected());
    EXPECT_GE(screen->getFavoriteId("外滩"), 0);
    // The presenter is replaced by one that keeps no screens, so later tests do not write into
    // this test's destroyed logins vector.
    UserControl::sharedInstance().setLoginPresenter(
        [](UserControl::AccountBlock success, UserControl::AccountBlock failure) {
            LoginViewController::present(std::move(success), std::move(failure));
        });
}

TEST_F(DetailAccountTest, TheSameNameInAnotherCityIsNoFavourite) {
    // A favourite saved under another city's pinyin does not match 1路 here; the same favourite
    // under DemoCity::kPinyin does.
    account.addFavourite("1001", 1, "beijing", "1路");
    launchSmallCity(false);
    logIn();
    auto screen = open("1路", false);
    EXPECT_FALSE(screen->toolBarButton(QueryDetailViewController::kFavoriteButtonTag)->isSelected());
    EXPECT_EQ(screen->getFavoriteId("1路"), -1);
    account.addFavourite("1001", 1, DemoCity::kPinyin, "1路");
    auto again = open("1路", false);
    EXPECT_TRUE(again->toolBarButton(QueryDetailViewController::kFavoriteButtonTag)->isSelected());
}

TEST_F(DetailTest, ShareTextsAndCorrectionLink) {
    launchSmallCity(false);
    auto line = open("2路", false);
    line->shareButtonPressed();
    auto t = line->shareTexts();
    EXPECT_NE(t.detail.find("单程:\n外滩->陆家嘴->世纪大道"), std::string::npos) << t.detail;
    EXPECT_EQ(t.detail.find("回程:\n"), std::string::npos);
    EXPECT_EQ(t.content, "我在演示市用@Kest公交，查到此公交线路:2路");
    // A line's link is the mobile host, "/yanshi_x_" and characters 8 to 15 of the name's md5; a
    // station's uses "_z_" instead.
    EXPECT_EQ(t.url, Registry::info("MobileSiteHost") + "/yanshi_x_" + UserControl::md5("2路").substr(8, 8));
    EXPECT_NE(t.detail.find("https://apps.example.invalid/app/id739206158"), std::string::npos);
    ASSERT_TRUE(line->shareActionSheet());
    EXPECT_EQ(line->shareActionSheet()->shareUrl(), t.url);
    line->shareActionSheet()->dismissWithClickedButtonIndex(line->shareActionSheet()->numberOfButtons() - 1, false);

    auto station = open("外滩", true);
    station->shareButtonPressed();
    t = station->shareTexts();
    EXPECT_NE(t.detail.find("演示市外滩，此站点有3条线路经过:\n"), std::string::npos) << t.detail;
    EXPECT_NE(t.content.find("有3条线路经过"), std::string::npos);
    EXPECT_NE(t.url.find("/yanshi_z_"), std::string::npos);
    station->shareActionSheet()->dismissWithClickedButtonIndex(station->shareActionSheet()->numberOfButtons() - 1,
                                                               false);

    // Characters such as "/" and "#" in the name are percent-encoded in the correction link,
    // "K/1#" giving "K%2F1%23".
    line->setQueryString("K/1#");
    EXPECT_NE(line->correctionUrl().find("/jc.php?cityid="), std::string::npos);
    EXPECT_NE(line->correctionUrl().find("&line=K%2F1%23&display=mobile"), std::string::npos) << line->correctionUrl();
}

// ---- banner ----------------------------------------------------------------------------------------

TEST_F(DetailTest, NoBannerWhenAdsAreSwitchedOff) {
    // With kAdSwitch set to "on", the screen gets neither banner nor close button, even with a
    // test fill waiting.
    Registry::setString(DefaultsKey::kAdSwitch, "on");
    launchSmallCity(false);
    BannerAdClient::setTestFill(true, "广告");
    auto screen = open("外滩", true);
    EXPECT_EQ(screen->banner(), nullptr);
    EXPECT_EQ(screen->btnCloseAd(), nullptr);
}

TEST_F(DetailTest, TwoAdsShortenTheTablesOnceAndTheAlertRemovesTheBanner) {
    launchSmallCity(false);
    BannerAdClient::setTestFill(false);  // no ad yet: the tables have their full height
    auto screen = open("1路", false);
    // Without a fill the banner exists but stays hidden.
    ASSERT_TRUE(screen->banner());
    EXPECT_TRUE(screen->banner()->isHidden());
    auto heights = [](const QueryDetailViewController& s) {
        return std::pair{s.listTableStation()->frame().height(), s.listTableLine()->frame().height()};
    };
    const auto [fullStation, fullLine] = heights(*screen);
    BannerAdClient::setTestFill(true, "广告：演示");
    // Each of the two ads shows the banner, but the tables lose the 50 only once.
    for (int ad = 0; ad < 2; ++ad) {
        screen->banner()->loadRequest();
        run("wait 0.5");
        EXPECT_FALSE(screen->banner()->isHidden());
        EXPECT_DOUBLE_EQ(heights(*screen).first, fullStation - 50) << "ad " << ad << ": shortened once";
        EXPECT_DOUBLE_EQ(heights(*screen).second, fullLine - 50) << ad;
    }
    EXPECT_TRUE(screen->isAdShowed());
    // An ad while the map shows waits for the map to close.
    tap(*screen->editButton());
    ASSERT_TRUE(screen->isMapShowed());
    // Showing the map hides the banner, and an ad loaded meanwhile stays hidden until back closes
    // the map.
    EXPECT_TRUE(screen->banner()->isHidden());
    screen->banner()->loadRequest();
    run("wait 0.5");
    EXPECT_TRUE(screen->banner()->isHidden());
    tap(*nav->backButton());
    EXPECT_FALSE(screen->banner()->isHidden());
    // Button 0 of the close-ad alert only removes the banner; button 1 also brings up the
    // settings. Either way the tables regain the 50 and the app is marked ad-closed, which is
    // reset before the next round so its screen shows a banner again.
    for (int button : {0, 1}) {
        auto shown = open(button ? "2路" : "外滩", button == 0);
        ASSERT_TRUE(shown->banner()) << button;
        ASSERT_TRUE(shown->isAdShowed());
        const auto [shortStation, shortLine] = heights(*shown);
        tap(*shown->btnCloseAd());
        ASSERT_TRUE(lastAlert());
        EXPECT_EQ(lastAlert()->tag(), QueryDetailViewController::kCloseAdAlertTag);
        auto alert = lastAlert();
        tap(*alert->button(button));
        EXPECT_EQ(shown->banner(), nullptr);
        EXPECT_FALSE(shown->isAdShowed());
        EXPECT_DOUBLE_EQ(heights(*shown).first, shortStation + 50) << "the tables regain their height";
        EXPECT_DOUBLE_EQ(heights(*shown).second, shortLine + 50);
        EXPECT_TRUE(app->isAdClosed());
        app->setIsAdClosed(false);
        if (button) {
            // The settings come up modally over the whole app, with "完成" on their bar.
            ViewController* host = nav.get();
            while (host->parentViewController()) host = host->parentViewController();
            auto settings = std::dynamic_pointer_cast<CustomNavigationController>(host->presentedViewController());
            ASSERT_TRUE(settings);
            EXPECT_TRUE(dynamic_cast<SettingViewController*>(settings->topViewController()));
            run("expect-text 完成");
            host->dismissViewController(false);
        }
        run("wait 0.5");
    }
    // Once the app is marked ad-closed, a newly opened screen gets no banner at all.
    app->setIsAdClosed(true);
    EXPECT_EQ(open("外滩", true)->banner(), nullptr);
}

// ---- screenshots -------------------------------------------------------------------------------------

TEST_F(DetailTest, DemoCityStationAndLineScreens) {
    launchDemo();
    // The launch probes the network; the map needs it reachable.
    reportReachability(2);
    const auto stations = GlobalData::current();
    ASSERT_TRUE(stations);
    auto screen = open("中山坊医院", true);  // five lines stop there
    ASSERT_EQ(screen->listData().size(), 5u);
    run("expect-text 中山坊医院");
    keepShot("detail_station");
    auto line = open(screen->listData()[0]["name"].get<std::string>(), false);
    EXPECT_FALSE(line->lineView()->isHidden());
    auto* fare = viewIn<Label>(*line->listTableLine(), 0, QueryDetailViewController::kFareTag);
    ASSERT_NE(fare, nullptr);
    EXPECT_EQ(fare->frame().y(), 35);  // right under the line name
    keepShot("detail_line");
    tap(*line->editButton());
    ASSERT_TRUE(line->isMapShowed());
    auto map = MapControl::sharedMap().mapView();
    const auto& pins = MapControl::sharedMap().annotations();
    ASSERT_FALSE(pins.empty());
    tap(*map->viewForAnnotation(pins.front().get()));  // the first stop, with its bubble
    ASSERT_NE(map->calloutTitle(), nullptr);
    EXPECT_EQ(map->calloutTitle()->text(), pins.front()->title());
    keepShot("detail_demo_line_map");
}

// 地铁1号线 opened from the line tab's 地铁线路 as a person would: in both
// directions, at 2 and at the scales a smaller or resized window takes,
// every stop's separator is the same number of device pixels thick (a point
// rounded to whole pixels, at least one), whatever fraction of a pixel its
// row starts on.
TEST_F(DetailTest, EveryStopsSeparatorIsAsThickAtEveryScale) {
    launchDemo();
    run("tap 60 86");
    run("wait 1");
    run("tap-text 地铁线路");
    run("wait 1");
    run("tap-text 地铁1号线");
    run("wait 1");
    auto* screen = dynamic_cast<QueryDetailViewController*>(nav->topViewController());
    ASSERT_TRUE(screen);
    TableView& table = *screen->listTableLine();
    const struct {
        const char* tab;
        const char* shot;
    } directions[] = {{"往中山街公园", "back"}, {"往白鹭大道南口", "out"}};
    for (const auto& direction : directions) {
        SCOPED_TRACE(direction.tab);
        run(std::string("tap-text ") + direction.tab);
        run("wait 1");
        window().layoutTree();
        // Only separators inside the table's frame in window points are checked.
        const Rect tableFrame = table.convertRectTo(table.bounds(), nullptr);
        for (const double scale : {2.0, 1.25, 1.33, 1.5, 1.76, 2.5}) {
            SCOPED_TRACE(scale);
            const auto shot = keepShotAt(scale, std::string("detail_stop_separators_") + direction.shot);
            const Renderer& r = *shot;
            // One point rounded to whole pixels, at least one: scales 1.25 and 1.33 give 1, 1.5,
            // 1.76 and 2 give 2, and 2.5 gives 3.
            const int thickness = std::max(1, int(std::floor(scale + 0.5)));
            // Pixels are sampled in one column, 3 points from the window's left edge at each
            // scale; 1.33 gives round(3.99) = 4.
            const int x = int(std::lround(3 * scale));
            int separators = 0;
            for (const auto& cell : table.visibleCells()) {
                for (const auto& sub : cell->subviews()) {
                    // Separators are the one-point-high image views with a pattern background; any
                    // other subview is skipped.
                    if (!dynamic_cast<ImageView*>(sub.get()) || sub->frame().height() != 1 ||
                        !sub->backgroundColor().isPattern())
                        continue;
                    const Rect line = sub->convertRectTo(sub->bounds(), nullptr);
                    // Separators within one point of the table's top or bottom are skipped, where
                    // the table's edge may cut them.
                    if (line.minY() < tableFrame.minY() + 1 || line.maxY() > tableFrame.maxY() - 1) continue;
                    SCOPED_TRACE(line.minY());
                    const unsigned grey = 0xffe1e1e1;  // the separator picture's grey
                    int run = 0;
                    // The scan runs three pixels past each end of the separator's pixel span, so a
                    // line shifted by its row's fractional start is counted whole, and any extra
                    // grey pixel breaks the equality.
                    for (int y = int(line.minY() * scale) - 3; y < int(line.maxY() * scale) + 3; ++y)
                        run += r.pixel(x, y) == grey;
                    EXPECT_EQ(run, thickness);
                    ++separators;
                }
            }
            EXPECT_GE(separators, 5);
        }
    }
}

}  // namespace query_detail_test
}  // namespace kest::testing
