// The metro map screen pushed on the home page's navigation controller of
// the demo city (offline, three metro lines): the map, its taps and zoom,
// and the station panel with its selection screen and line stations list.

#include "core/global_data.h"
#include "platform/ui/progress_hud.h"
#include "query/metro/metro_view_controller.h"
#include "query/metro/select_stations_view_controller.h"
#include "query/metro/stations_list_view_controller.h"
#include "query/query_transfer_view_controller.h"
#include "results/transfer_result_view_controller.h"
#include "tests/support/center_nav_fixture.h"
#include "tests/support/test_driver.h"

#include <set>

namespace metro_map_test {

using namespace kest;
using namespace kest::testing;

// A metro line of the loaded city: its name and its stations in stop order.
struct MetroLineStops {
    std::string name;
    std::vector<std::string> stations;
};

// Walks line ids from 1 up to linesCount - 1, keeps the metro lines and maps the first element of
// each stop tuple through stationNameWithId. A line with no stop data gets an empty station list.
// Lines come out in id order, which the panel's line group is compared against. The function needs
// a launched city because it reads GlobalData::current.
std::vector<MetroLineStops> metroLines() {
    std::vector<MetroLineStops> out;
    const auto network = GlobalData::current();
    AppDelegate* app = AppDelegate::shared();
    for (int line = 1; line < network->linesCount; ++line) {
        if (!network->isMetroLine(line)) continue;
        MetroLineStops stops{network->lineName(line), {}};
        for (const StationLineTuple& t :
             app->getLineAndStationsWithLineId(line).value_or(std::vector<StationLineTuple>{}))
            stops.stations.push_back(app->stationNameWithId(t[0]));
        out.push_back(std::move(stops));
    }
    return out;
}

class MetroMapTest : public HomeTest {
protected:
    void openMap() {
        launchDemo();
        metro = std::make_shared<MetroViewController>();
        nav->pushViewController(metro, true);
        settle();
    }
    // Runs a "wait" command through a TestDriver on the application window, then lays the tree
    // out. A failed command ends only this helper, as an ASSERT.
    void settle(double seconds = 0.5) {
        TestDriver driver(Application::shared().window());
        ASSERT_EQ(driver.run("wait " + std::to_string(seconds)), HeadlessDriver::kOk) << driver.lastError();
        window().layoutTree();
    }
    void run(const std::string& command) {
        // Laying out before the command gives the driver current frames to hit. Laying out after
        // it gives the test's reads the result.
        window().layoutTree();
        TestDriver driver(Application::shared().window());
        ASSERT_EQ(driver.run(command), HeadlessDriver::kOk) << command << ": " << driver.lastError();
        window().layoutTree();
    }

    // The window point showing a point of the map, after scrolling it into
    // view at the left of the screen (away from the callout in the middle).
    Point onScreen(Point mapPoint) {
        ScrollView& scroll = *metro->scrollView();
        const double zoom = scroll.zoomScale();
        // This places the map point 60 points from the left and 150 from the top, clamped to the
        // scrollable range. For example, at zoom 2 the map point (100, 200) asks for an offset of
        // (140, 250) before clamping.
        scroll.setContentOffset(Point{std::clamp(mapPoint.x * zoom - 60, 0.0, scroll.maxContentOffset().x),
                                      std::clamp(mapPoint.y * zoom - 150, 0.0, scroll.maxContentOffset().y)});
        window().layoutTree();
        // A null target converts the point to window coordinates, which window().tap and drag
        // expect.
        return metro->metroView()->convertPointTo(mapPoint, nullptr);
    }
    void tapMap(Point mapPoint) {
        window().tap(onScreen(mapPoint));
        // Runs the work the tap queued, so the callout state can be read right after.
        loop.runPending();
        settle(0.5);  // apart from the next tap
    }

    // Pushes the map on the launched home page, opens the start's panel and
    // starts editing its start field.
    void pushMapAndEditTheStart() {
        // Unlike openMap, this does not launch. Tests launch first and add history, so the history
        // is in place before the panel first reads it.
        metro = std::make_shared<MetroViewController>();
        nav->pushViewController(metro, true);
        settle();
        openPanel(*metro->startStationButton());
        tapView(panel().startTextField().get());
        settle(0.2);
    }

    // Dereferences selectStations(), which is null once the panel closes. Call it only while a
    // panel is open; openPanel asserts that one is.
    SelectStationsViewController& panel() { return *metro->selectStations(); }
    TableView& panelList() { return *panel().listTableView(); }

    void openPanel(Button& sender) {
        tapView(&sender);
        settle(0.5);
        ASSERT_TRUE(metro->selectStations());
    }

    // The header texts of the panel's table and the rows of each section.
    std::vector<std::string> panelHeaders() {
        std::vector<std::string> out;
        window().layoutTree();
        for (int s = 0; s < panelList().numberOfSections(); ++s) {
            View* header = panelList().headerView(s);
            // The header's text is read from its first subview. "(none)" marks a section without a
            // header.
            out.push_back(header ? header->subviews().front()->visibleText() : "(none)");
        }
        return out;
    }
    std::vector<std::string> panelRows(int section) {
        std::vector<std::string> out;
        window().layoutTree();
        for (int r = 0; r < panelList().numberOfRows(section); ++r) {
            auto cell = panelList().cellForRow(IndexPath{section, r});
            out.push_back(cell ? cell->textLabel()->text() : "(off screen)");
        }
        return out;
    }
    void tapPanelRow(int section, int row) {
        window().layoutTree();
        auto cell = panelList().cellForRow(IndexPath{section, row});
        ASSERT_TRUE(cell) << section << "/" << row;
        tapView(cell.get());
        settle(0.5);
    }
    // Taps the row of the history group showing `name`.
    void tapHistoryRow(const std::string& name) {
        // Section 1 is the history group. The row is found by its text, so the test does not
        // depend on history order.
        const std::vector<std::string> rows = panelRows(1);
        auto it = std::find(rows.begin(), rows.end(), name);
        ASSERT_NE(it, rows.end()) << name;
        tapPanelRow(1, int(it - rows.begin()));
    }

    std::shared_ptr<MetroViewController> metro;
};

TEST_F(MetroMapTest, TheMapFillsTheRoomOfTheHiddenBarUnderItsHeader) {
    openMap();
    EXPECT_TRUE(nav->isNavigationBarHidden());
    // The 568-point layout: the view as loaded (528) plus the bar (44), less 42.
    const Rect map = metro->metroView()->frame();
    EXPECT_EQ(map.origin, (Point{0, 0}));
    EXPECT_NEAR(map.width(), 606.4048, 1e-9);
    EXPECT_EQ(map.height(), 530);
    // The picture's own size is the map's.
    EXPECT_NEAR(metro->metroView()->image().size().width, map.width(), 1e-3);
    EXPECT_NEAR(metro->metroView()->image().size().height, map.height(), 1e-3);
    EXPECT_EQ(metro->scrollView()->frame(), (Rect{0, 0, 320, 530}));
    EXPECT_EQ(metro->scrollView()->minimumZoomScale(), 1.0);
    EXPECT_EQ(metro->scrollView()->maximumZoomScale(), 5.0);
    EXPECT_EQ(metro->headerView()->frame(), (Rect{10, 0, 300, 44}));
    EXPECT_EQ(metro->startStationButton()->currentTitle(), "起点站");
    EXPECT_EQ(metro->endStationButton()->currentTitle(), "终点站");
    EXPECT_TRUE(metro->stationTitleButton()->isHidden());
    EXPECT_EQ(metro->stationTitleButton()->currentTitle(), "岗顶");
    EXPECT_TRUE(metro->transferView()->isHidden());
    keepShot("metro_map");
    // A pushed screen has its bar again.
    nav->pushViewController(std::make_shared<CustomViewController>(), false);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    nav->popViewController(false);
    settle();
    EXPECT_TRUE(nav->isNavigationBarHidden());
}

TEST_F(MetroMapTest, ATapOnTheMarkedStationsBoxShowsTheCalloutAndOneBesideItHidesIt) {
    openMap();
    struct Case {
        Point at;  // in the map's own points
        bool shown;
    };
    // These points probe the marked station's box: x from 351.5 to 374.5 and y from 245.5 to 253.5
    // count, so 351.4 just left of the box hides the callout. (100, 100) is far off the box.
    const Case cases[] = {
        {{351.5, 249.5}, true},  {{374.5, 249.5}, true}, {{363.0, 245.5}, true}, {{363.0, 253.5}, true},
        {{351.4, 249.5}, false}, {{363.0, 249.5}, true}, {{100, 100}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        // Presetting the opposite state proves that each tap itself set the callout's visibility.
        metro->stationTitleButton()->setHidden(c.shown);  // the opposite of what is expected
        tapMap(c.at);
        EXPECT_EQ(!metro->stationTitleButton()->isHidden(), c.shown);
        EXPECT_EQ(metro->scrollView()->zoomScale(), 1.0) << "the zoom stays";
    }
    // The marked station is brought to the middle, as far as the edges allow.
    metro->scrollView()->setZoomScale(3.0);
    tapMap({363.0, 249.5});
    settle(1);
    EXPECT_EQ(metro->scrollView()->zoomScale(), 3.0);
    const Point centre = metro->metroView()->convertPointTo(Point{363.0, 249.5}, metro->scrollView().get());
    // At zoom 3 the station is centred in the 320 × 530 scroll view, so it sits 160 and 265 points
    // from the content offset.
    EXPECT_NEAR(centre.x - metro->scrollView()->contentOffset().x, 160, 0.5);
    EXPECT_NEAR(centre.y - metro->scrollView()->contentOffset().y, 265, 0.5);
    keepShot("metro_map_callout");
    // A drag hides the callout.
    const Point from = onScreen({363.0, 249.5});
    // A 60-point leftward drag over 6 steps on the station.
    window().drag(from, Point{from.x - 60, from.y}, 6);
    loop.runPending();
    EXPECT_TRUE(metro->stationTitleButton()->isHidden());
}

TEST_F(MetroMapTest, ATwoFingerTapZoomsOutByOneAndAHalfDownToOne) {
    openMap();
    struct Case {
        double from, to;
    };
    // Each step divides the zoom by 1.5 and floors it at 1. For example, 3 becomes 2, 1.2 would be
    // 0.8 so it stops at 1, 1 stays at 1, and 5 becomes about 3.33.
    for (const Case& c : {Case{3.0, 2.0}, Case{1.2, 1.0}, Case{1.0, 1.0}, Case{5.0, 5.0 / 1.5}}) {
        SCOPED_TRACE(c.from);
        metro->scrollView()->setZoomScale(c.from);
        // The callout is shown first, so its staying shown proves the two-finger tap was not taken
        // as a single tap.
        metro->stationTitleButton()->setHidden(false);
        window().twoFingerTap(onScreen({300, 300}));
        loop.runPending();
        settle(0.5);
        EXPECT_NEAR(metro->scrollView()->zoomScale(), c.to, 1e-9);
        EXPECT_FALSE(metro->stationTitleButton()->isHidden()) << "not a single tap";
    }
    // A double tap zooms nothing.
    metro->scrollView()->setZoomScale(2.0);
    const Point p = onScreen({200, 200});
    // Two taps with no wait between them form a double tap, which must leave zoom 2 unchanged.
    window().tap(p);
    window().tap(p);
    loop.runPending();
    settle(0.5);
    EXPECT_EQ(metro->scrollView()->zoomScale(), 2.0);
}

TEST_F(MetroMapTest, TheStationButtonsSlideATitledPanelUpAndAReopenedPanelStartsEmpty) {
    openMap();
    openPanel(*metro->startStationButton());
    EXPECT_EQ(panel().title(), "选择起点站");
    EXPECT_TRUE(panel().isStartStation());
    const ViewPtr sheet = metro->stationsNavigation()->view();
    // Once slid up, the panel's view rests at y = -20, fully opaque.
    EXPECT_EQ(sheet->frame().y(), -20);
    EXPECT_EQ(sheet->alpha(), 1.0);
    EXPECT_TRUE(panel().startTextField()->text().empty());
    // Not editing yet: the search mode, empty.
    EXPECT_EQ(panelHeaders(), (std::vector<std::string>{"搜索结果"}));
    EXPECT_TRUE(panelRows(0).empty());
    run("expect-text 请输入起点");

    panel().startTextField()->setText("体育西路");
    // Closing with the back button copies each field's text to its station button title. That is
    // why the start button shows the typed name and the end button shows nothing.
    tapView(panel().backButton().get());
    settle(0.5);
    EXPECT_FALSE(metro->selectStations());
    EXPECT_EQ(metro->startStationButton()->currentTitle(), "体育西路");
    EXPECT_EQ(metro->endStationButton()->currentTitle(), "") << "an empty field gives an empty title";
    EXPECT_FALSE(sheet->superview()) << "the slid-away panel leaves the screen";

    openPanel(*metro->endStationButton());
    EXPECT_EQ(panel().title(), "选择终点站");
    EXPECT_FALSE(panel().isStartStation());
    // Opening from the end button builds a fresh panel rather than reusing the closed one.
    EXPECT_TRUE(panel().startTextField()->text().empty()) << "a new panel";
}

TEST_F(MetroMapTest, TheFirstTapOnAFieldShowsThreeGroupsWithTheCitysMetroLines) {
    openMap();
    const std::vector<MetroLineStops> lines = metroLines();
    ASSERT_EQ(lines.size(), 3u) << "the demo city has three metro lines";
    openPanel(*metro->startStationButton());
    tapView(panel().startTextField().get());
    settle(0.2);
    EXPECT_EQ(panelHeaders(), (std::vector<std::string>{"附近的站点", "历史记录", "按线路查询"}));
    EXPECT_EQ(panelRows(0), (std::vector<std::string>{"正在定位..."}));
    EXPECT_EQ(panelRows(1), (std::vector<std::string>{"没有历史记录"}));
    std::vector<std::string> names;
    for (const MetroLineStops& l : lines) names.push_back(l.name);
    // The line group lists the city's metro lines in the same id order as metroLines.
    EXPECT_EQ(panelRows(2), names);
    // Each line row in its line's colour, with its short name.
    auto cell = panelList().cellForRow(IndexPath{2, 0});
    ASSERT_TRUE(cell);
    // A clear content background would mean the line's colour was not applied.
    EXPECT_NE(cell->contentView()->backgroundColor(), Color::clear());
    EXPECT_FALSE(cell->viewWithTagAs<Label>(SelectStationsViewController::kNameLabelTag)->text().empty());
    keepShot("metro_panel");
    // The placeholder rows open nothing.
    tapPanelRow(0, 0);
    tapPanelRow(1, 0);
    EXPECT_TRUE(panel().startTextField()->text().empty());
    // Typing: the metro station search finds nothing, the table stays as it was.
    run("type 体");
    EXPECT_EQ(panelHeaders(), (std::vector<std::string>{"附近的站点", "历史记录", "按线路查询"}));
    EXPECT_EQ(panelRows(2), names);
}

TEST_F(MetroMapTest, MetroStationsChosenOnTheTransferTabFillBothEndsAndPushThePlanList) {
    launchDemo();
    const std::vector<MetroLineStops> lines = metroLines();
    ASSERT_EQ(lines.size(), 3u);
    const std::string a = lines[0].stations.front(), b = lines[0].stations.back();
    // Chosen on the transfer tab: two station history entries of the city.
    auto tab = home->transferViewController();
    // Choosing both ends on the transfer tab records them as station history and pushes the plan
    // list. Popping back to the root makes the home page the map's parent again.
    for (const std::string& name : {a, b}) {
        CustomTextField& field = name == a ? *tab->startStationField() : *tab->endStationField();
        tapView(&field);
        run("type " + name);
        window().layoutTree();
        auto cell = tab->listTableView()->cellForRow(IndexPath{0, 0});
        ASSERT_TRUE(cell);
        tapView(cell.get());
    }
    settle(1);
    ASSERT_TRUE(dynamic_cast<TransferResultViewController*>(nav->topViewController()));
    nav->popToRootViewController(false);
    settle(1);
    // A station no metro line serves stays out of the history group.
    History other = History::initHistoryWithType(History::kTypeStation);
    other.station = "没有地铁的站";
    History::addNewHistoryWithHistory(other);

    pushMapAndEditTheStart();
    // Only stations on a metro line appear, newest first, so b (chosen last) precedes a.
    EXPECT_EQ(panelRows(1), (std::vector<std::string>{b, a}));

    tapHistoryRow(a);
    EXPECT_EQ(panel().startTextField()->text(), a);
    EXPECT_TRUE(panel().startStationReady());
    EXPECT_TRUE(panel().endTextField()->selected()) << "the end field is next";
    // Choosing from the panel re-adds the station as the newest history entry, with appType 2.
    auto entries = History::getCurrentCityHistoriesWithType(History::kTypeStation);
    ASSERT_TRUE(entries && !entries->empty());
    EXPECT_EQ(entries->front().station, a);
    EXPECT_EQ(entries->front().appType, 2);

    tapHistoryRow(b);
    // Choosing the second end starts the query at once and closes the panel.
    settle(1);
    auto* results = dynamic_cast<TransferResultViewController*>(nav->topViewController());
    ASSERT_TRUE(results) << "the plan list is pushed on the map's navigation controller";
    EXPECT_EQ(results->transferQuery().startStation, a);
    EXPECT_EQ(results->transferQuery().endStation, b);
    // The demo city is offline, so the query is built with isOnlineData false.
    EXPECT_FALSE(results->transferQuery().isOnlineData);
    EXPECT_FALSE(metro->selectStations()) << "the panel closed";
    EXPECT_EQ(metro->startStationButton()->currentTitle(), a);
    EXPECT_EQ(metro->endStationButton()->currentTitle(), b);
}

TEST_F(MetroMapTest, EqualEndsAreRefusedAndThePanelStays) {
    launchDemo();
    const std::string a = metroLines().front().stations.front();
    History h = History::initHistoryWithType(History::kTypeStation);
    h.station = a;
    h.onLine = 1;
    History::addNewHistoryWithHistory(h);
    pushMapAndEditTheStart();
    // The same entry is tapped twice: once for the start, once for the end. The equal ends are
    // refused with a HUD message, and the map stays on top with its panel open.
    tapHistoryRow(a);
    tapHistoryRow(a);
    EXPECT_EQ(app->tipHUD()->detailsLabelText(), "起点站和终点站不能相同");
    EXPECT_EQ(nav->topViewController(), metro.get());
    EXPECT_TRUE(metro->selectStations());
}

TEST_F(MetroMapTest, AStationFromALinesListSetsOnlyItsOwnTitleAndClosesThePanel) {
    openMap();
    const std::vector<MetroLineStops> lines = metroLines();
    // Sets a start title in advance, so the test can show that a station chosen for the end leaves
    // it alone.
    metro->setStationName("起点", true);
    openPanel(*metro->endStationButton());
    tapView(panel().startTextField().get());
    settle(0.2);
    // Row 1 of the line group opens lines[1]'s station list inside the panel's own navigation
    // controller. Because the panel came from the end button, the list is not for the start.
    tapPanelRow(2, 1);
    auto* list = dynamic_cast<StationsListViewController*>(metro->stationsNavigation()->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->queryString(), lines[1].name);
    EXPECT_FALSE(list->isStartStation());
    settle(0.5);
    std::vector<std::string> shown;
    for (int r = 0; r < list->listTableView()->numberOfRows(0); ++r) {
        auto cell = list->listTableView()->cellForRow(IndexPath{0, r});
        shown.push_back(cell ? cell->textLabel()->text() : "(off screen)");
    }
    ASSERT_GE(shown.size(), 2u);
    // The first two listed stations must follow lines[1]'s stop order.
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 2),
              std::vector<std::string>(lines[1].stations.begin(), lines[1].stations.begin() + 2));
    keepShot("metro_line_stations");
    auto cell = list->listTableView()->cellForRow(IndexPath{0, 1});
    ASSERT_TRUE(cell);
    tapView(cell.get());
    settle(1);
    EXPECT_EQ(metro->endStationButton()->currentTitle(), lines[1].stations[1]);
    EXPECT_EQ(metro->startStationButton()->currentTitle(), "起点");
    EXPECT_FALSE(metro->selectStations());
    // Even with a start title set, choosing the end from a line list only closes the panel and
    // pushes no plan list.
    EXPECT_EQ(nav->topViewController(), metro.get()) << "no query";
}

TEST_F(MetroMapTest, AnUnknownLineListsNothing) {
    openMap();
    openPanel(*metro->startStationButton());
    // Pushed directly with a name that matches no line, so the list loads empty and its table has
    // no rows.
    auto list = std::make_shared<StationsListViewController>();
    list->setQueryString("没有这条线");
    metro->stationsNavigation()->pushViewController(list, false);
    settle(0.5);
    EXPECT_TRUE(list->dataList().empty());
    EXPECT_EQ(list->listTableView()->numberOfRows(0), 0);
}

}  // namespace metro_map_test
