// Setting the go-home places, tried as a new user would: from the go-home
// screen into the place-picking screen and back, on a written city with a
// scripted position, offline from its database or online against the fake
// bus service.

#include "tests/support/transfer_tab_fixture.h"
#include "tests/support/wait_until.h"
#include "tests/support/network_status.h"

#include "location/go_home_view_controller.h"
#include "location/pick_coord_view_controller.h"
#include "platform/foundation/debug_log.h"
#include "platform/foundation/log.h"
#include "platform/foundation/dispatch.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

#include <algorithm>
#include <mutex>
#include "shell/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kest::testing {
namespace pick_coord_test {

// Between 人民广场 and 西藏中路.
constexpr Coordinate kHere{31.2320, 121.4750};

// The tab city with the ten 新村A stations and 新村B, four 公园 stations
// and four 花苑 stations.
void buildSearchCity(CityDbBuilder& b) {
    buildManyStationsCity(b);
    const char* parks[] = {"公园一", "公园二", "公园三", "公园四"};
    const char* gardens[] = {"花苑一", "花苑二", "花苑三", "花苑四"};
    for (int i = 0; i < 4; ++i) {
        b.station(18 + i, parks[i], "GONGYUAN" + std::to_string(i)).stop(18 + i, 1, 4 + i);
        b.station(22 + i, gardens[i], "HUAYUAN" + std::to_string(i)).stop(22 + i, 3, 5 + i);
    }
}

// What the bus service knows in the offline cases: two 公园 places, no 花苑.
void buildServiceCity(CityDbBuilder& b) {
    b.station(1, "公园东", "GONGYUANDONG").station(2, "公园西", "GONGYUANXI");
    b.category(1, "公交线路").line(1, "1路", 1).stop(1, 1, 1).stop(2, 1, 2);
    b.position(1, 31.2300, 121.4700).position(2, 31.2310, 121.4710);
}

class PickCoordTest : public TransferTabTest {
protected:
    void TearDown() override {
        picker.reset();
        goHome.reset();
        TransferTabTest::TearDown();
    }
    void buildCity(CityDbBuilder& b) override { buildSearchCity(b); }

    // Offline from the city database, with the bus service answering from
    // a city of its own.
    void launchOfflineWithService() {
        CityDbBuilder service;
        buildServiceCity(service);
        const auto db = service.write(AppTest::home.home() / "service_city");
        bus = std::make_unique<FakeBusService>(db, kTabCity);
        ::setenv("KEST_INFO_BusServiceHost", bus->baseUrl().c_str(), 1);
        launchCity(false);
    }

    void openGoHome() {
        goHome = std::make_shared<GoHomeViewController>();
        nav->pushViewController(goHome, false);
        advance(0.5);
        window().layoutTree();
    }
    std::shared_ptr<TableViewCell> goHomeCell(int row) {
        window().layoutTree();
        return goHome->tableView()->cellForRow(IndexPath{0, row});
    }
    std::string goHomeAddress(int row) {
        return goHomeCell(row)->viewWithTagAs<Label>(GoHomeViewController::kAddressTag)->text();
    }
    // Opens the picker from the row's settings button.
    void openPicker(int row) {
        tapView(goHomeCell(row)->viewWithTag(GoHomeViewController::kSettingTag));
        advance(0.5);
        picker = std::dynamic_pointer_cast<PickCoordViewController>(nav->viewControllers().back());
        ASSERT_TRUE(picker);
        advance(0.5);
        window().layoutTree();
    }
    // A row of a table of cases: on a fresh app unless it is the first row,
    // online or offline with the bus service, the picker of the place 其他.
    void openOtherPlaceAfresh(bool first, bool online) {
        if (!first) {
            TearDown();
            SetUp();
        }
        if (online)
            launchCity(true);
        else
            launchOfflineWithService();
        openGoHome();
        openPicker(3);
    }
    bool pickerShown() { return !nav->viewControllers().empty() && nav->viewControllers().back() == picker; }

    // Taps a pin, then the accessory of its callout.
    void tapAccessoryOf(const PointAnnotation* pin) {
        MapKitView& mapView = *MapControl::sharedMap().mapView();
        window().layoutTree();
        PinView* view = mapView.viewForAnnotation(pin);
        ASSERT_NE(view, nullptr);
        tapView(view);
        advance(0.5);
        ASSERT_NE(mapView.calloutAccessory(), nullptr);
        tapView(mapView.calloutAccessory());
        advance(0.5);
    }

    // Opens the picker of a row and takes a point on the map whose reverse
    // geocode fails.
    void pickAPointWhoseLookUpFails(int row) {
        launchOfflineWithService();
        locateUserAt(kHere.latitude, kHere.longitude);
        openGoHome();
        openPicker(row);
        MapControl& map = MapControl::sharedMap();
        map.setGeocoder([](Coordinate) { return std::optional<MapControl::Placemark>(); });
        run("long-press 120 380");
        ASSERT_TRUE(map.fingerPoint());
        tapAccessoryOf(map.fingerPoint().get());
    }

    std::vector<std::string> listRows() {
        std::vector<std::string> out;
        TableView& list = *picker->tableView();
        window().layoutTree();
        for (int r = 0; r < list.numberOfRows(0); ++r) {
            list.scrollToRow(IndexPath{0, r}, TableViewScrollPosition::Top, false);
            window().layoutTree();
            auto cell = list.cellForRow(IndexPath{0, r});
            out.push_back(cell ? cell->textLabel()->text() : "(off screen)");
        }
        list.scrollToRow(IndexPath{0, 0}, TableViewScrollPosition::Top, false);
        return out;
    }
    void tapListRow(int row) {
        window().layoutTree();
        auto cell = picker->tableView()->cellForRow(IndexPath{0, row});
        ASSERT_TRUE(cell) << row;
        tapView(cell.get());
        ASSERT_TRUE(waitSettled());  // a station's point comes from a worker
        advance(0.5);
    }
    std::size_t requestsOf(const std::string& action) {
        std::size_t n = 0;
        for (const auto& r : bus->busRequests())
            if (r.param("k") == action) ++n;
        return n;
    }
    std::vector<std::string> keywordsOf(const std::string& action) {
        std::vector<std::string> out;
        for (const auto& r : bus->busRequests())
            if (r.param("k") == action) out.push_back(r.param("q").value_or(""));
        return out;
    }

    std::shared_ptr<GoHomeViewController> goHome;
    std::shared_ptr<PickCoordViewController> picker;
};

TEST_F(PickCoordTest, ANewUserSetsAPlaceOnTheMapMakesItTheDefaultAndRoutesHomeOnline) {
    launchOfflineWithService();
    Registry::remove(DefaultsKey::kDefaultGoHome);
    openGoHome();
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(goHomeAddress(r), "点击添加") << r;
        tapView(goHomeCell(r)->viewWithTag(GoHomeViewController::kRadioTag));
        EXPECT_FALSE(goHome->defaultGoHome()) << "an unset place's radio does nothing";
    }

    // No fix yet: the route needs one, so a set place pushes nothing.
    // An unset row opens the picker.
    tapView(goHomeCell(1).get());
    advance(0.5);
    picker = std::dynamic_pointer_cast<PickCoordViewController>(nav->viewControllers().back());
    ASSERT_TRUE(picker);
    advance(0.5);
    EXPECT_EQ(picker->title(), "目的地");
    EXPECT_EQ(picker->goHome(), goHome->dataSource()[1]);
    run("expect-text 输入目的地");
    MapControl& map = MapControl::sharedMap();
    ASSERT_TRUE(map.hasMap());
    EXPECT_EQ(map.mapView()->superview(), picker->view().get());
    EXPECT_EQ(picker->view()->subviews().front().get(), map.mapView().get()) << "behind the panel";

    // A long press drops the chosen point; its accessory takes the point
    // and its address, stores the place and goes back.
    run("long-press 120 380");
    ASSERT_TRUE(map.fingerPoint());
    const Coordinate chosen = map.fingerPoint()->coordinate();
    const std::string street = app->getNearStationsWithCenter(chosen, 1000).stations.at(0).name;
    tapAccessoryOf(map.fingerPoint().get());
    advance(0.5);
    EXPECT_FALSE(pickerShown());
    EXPECT_EQ(nav->topViewController(), goHome.get());
    EXPECT_EQ(goHomeAddress(1), "上海" + street) << "the shared record, not read again";
    const std::vector<GoHome> stored = GoHome::getAll();
    EXPECT_EQ(stored[1].address, "上海" + street);
    EXPECT_NEAR(stored[1].coord.latitude, chosen.latitude, 1e-5);
    EXPECT_NEAR(stored[1].coord.longitude, chosen.longitude, 1e-5);
    EXPECT_TRUE(map.forceLocate()) << "left true when the picker went";
    EXPECT_FALSE(map.pickMyHome());

    // Not read again: with the file gone the rows still show the place.
    std::filesystem::remove(Paths::caches() / GoHome::kDatabaseName);
    goHome->viewWillAppear(false);
    EXPECT_EQ(goHomeAddress(1), "上海" + street);
    GoHome::getAll();
    goHome->dataSource()[1]->writeToFile();

    tapView(goHomeCell(1)->viewWithTag(GoHomeViewController::kRadioTag));
    EXPECT_EQ(goHome->defaultGoHome().value_or(""), "公司");
    keepShot("pick_coord_go_home_set");

    // Without a fix a set place pushes nothing.
    ASSERT_FALSE(map.cacheUserLocation());
    tapView(goHomeCell(1).get());
    advance(0.5);
    EXPECT_EQ(nav->topViewController(), goHome.get());
    EXPECT_EQ(tipText(), "定位失败");

    // With one, offline, the route is asked of the bus service.
    locateUserAt(kHere.latitude, kHere.longitude);
    advance(2);
    tapView(goHomeCell(1).get());
    advance(0.5);
    auto* results = pushedResults();
    ASSERT_TRUE(results);
    EXPECT_TRUE(results->isOnlineData());
    EXPECT_EQ(results->endStation(), "公司");
    ASSERT_TRUE(waitUntil([&] { return requestsOf("p2p") > 0; }));
    settleSearch();

    // The default ticked before stays stored after the go-home screen is left.
    nav->popToRootViewController(false);
    advance(0.5);
    EXPECT_EQ(Registry::string(DefaultsKey::kDefaultGoHome).value_or(""), "公司");
}

TEST_F(PickCoordTest, AnEmptyAddressOrAPointlessRowStoresNothing) {
    // The reverse geocode fails: the assembled address is empty.
    pickAPointWhoseLookUpFails(0);
    EXPECT_TRUE(pickerShown());
    EXPECT_EQ(tipText(), PickCoordViewController::kPlaceNotFound) << "the look-up failed, not the network";
    EXPECT_EQ(goHome->dataSource()[0]->address, "");
    EXPECT_EQ(goHome->dataSource()[0]->coord, Coordinate{}) << "the point stays in the picker";
    ASSERT_TRUE(picker->heldCoordinate());

    // A history row the offline data has no point for.
    History entry = History::initHistoryWithType(History::kTypeStation);
    entry.station = "不知名的地方";
    entry.onLine = 1;
    History::addNewHistoryWithHistory(std::move(entry));
    tapView(picker->textField().get());
    run("type 公");
    run("key backspace");
    ASSERT_FALSE(picker->isSearching());
    ASSERT_FALSE(listRows().empty());
    EXPECT_EQ(listRows().front(), "不知名的地方");
    tapListRow(0);
    EXPECT_TRUE(pickerShown());
    EXPECT_EQ(tipText(), PickCoordViewController::kPlaceNotFound);
    EXPECT_EQ(GoHome::getAll()[0].address, "");

    // Back without a pick: the go-home screen has nothing to route to.
    nav->popViewController(false);
    advance(0.5);
    EXPECT_EQ(goHomeAddress(0), "点击添加");
    tapView(goHomeCell(0).get());
    advance(0.5);
    EXPECT_FALSE(pushedResults());
}

TEST_F(PickCoordTest, AfterAFailedReverseGeocodeMyLocationLocatesAgain) {
    pickAPointWhoseLookUpFails(1);
    MapControl& map = MapControl::sharedMap();
    ASSERT_TRUE(pickerShown());
    ASSERT_EQ(map.homeAddress().value_or("(none)"), "") << "the failed look-up leaves an empty address";

    map.setGeocoder([](Coordinate) {
        return std::optional<MapControl::Placemark>(MapControl::Placemark{"南京东路100号", "上海市"});
    });
    tapView(picker->selectButton().get());
    advance(0.5);
    run("tap-text 使用我的位置");
    advance(1);
    EXPECT_FALSE(pickerShown()) << "the user's position is looked up again and stored";
    const GoHome& work = *goHome->dataSource()[1];
    EXPECT_NE(work.address.find("南京东路100号"), std::string::npos) << work.address;
    EXPECT_EQ(work.coord, kHere);
}

TEST_F(PickCoordTest, TheHistoryAndTheNamesFoundAreLoggedAtDebugLevel) {
    launchOfflineWithService();
    History entry = History::initHistoryWithType(History::kTypeStation);
    entry.station = "人民广场";
    History::addNewHistoryWithHistory(std::move(entry));
    std::mutex mutex;
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view l) {
        std::lock_guard lock(mutex);
        if (l.rfind("DEBUG: ", 0) == 0) lines.emplace_back(l);
    });
    setDebugLogging(true);
    openGoHome();
    openPicker(0);
    tapView(picker->textField().get());
    run("type 花苑");
    // Four names: the place query follows; its reply is awaited.
    ASSERT_TRUE(waitUntil([] { return UserControl::sharedInstance().networkActivityCount() == 0; }));
    loop.runPending();
    setDebugLogging(false);
    Log::setSink({});
    EXPECT_NE(std::find(lines.begin(), lines.end(), R"(DEBUG: ["人民广场"])"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), R"(DEBUG: searchResult:["花苑一","花苑三","花苑二","花苑四"])"),
              lines.end());
}

TEST_F(PickCoordTest, MyLocationStoresTheLocatedAddressWithItsPoint) {
    launchOfflineWithService();
    locateUserAt(kHere.latitude, kHere.longitude);
    openGoHome();
    openPicker(2);
    MapControl& map = MapControl::sharedMap();
    EXPECT_FALSE(picker->isFirstLook()) << "the first fix centred the map";

    // Searching and back to browsing.
    tapView(picker->textField().get());
    advance(0.5);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_FALSE(picker->cancelButton()->isHidden());
    tapView(picker->cancelButton().get());
    advance(0.5);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_TRUE(picker->tableView()->isHidden());
    EXPECT_TRUE(picker->cancelButton()->isHidden());
    EXPECT_EQ(picker->textField()->frame().width(), 290);
    EXPECT_FALSE(picker->selectButton()->isHidden());
    EXPECT_FALSE(picker->textField()->isFirstResponder());

    // The user has walked; the locate button finds the new position.
    const Coordinate walked{31.2392, 121.4985};
    map.setLocationSource([walked] { return std::optional<Coordinate>(walked); });
    tapView(picker->locateButton().get());
    advance(1);
    ASSERT_TRUE(pickerShown()) << "the located address alone stores nothing";
    ASSERT_TRUE(map.homeAddress());
    EXPECT_EQ(goHome->dataSource()[2]->coord, Coordinate{});

    tapView(picker->selectButton().get());
    advance(0.5);
    run("tap-text 使用我的位置");
    advance(0.5);
    EXPECT_FALSE(pickerShown());
    const GoHome& school = *goHome->dataSource()[2];
    EXPECT_EQ(school.address, *map.homeAddress());
    EXPECT_EQ(school.coord, walked);
    EXPECT_EQ(GoHome::getAll()[2].address, *map.homeAddress());
}

// --- the keyword list ------------------------------------------------------------------------

struct SearchCase {
    const char* name;
    bool online;
    const char* keyword;
    std::size_t namesAtOnce;  // offline names shown before any reply
    std::vector<std::string> finally;
    std::size_t placeQueries;
    std::size_t stationQueries;
};

std::vector<std::string> newVillages(const char* suffix, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(std::string("新村") + suffix + std::to_string(i));
    return out;
}

// The places the bus service makes of stations.
std::vector<std::string> places(std::vector<std::string> names) {
    for (auto& n : names) n += "(公交站)";
    return names;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(PickCoordTest, KeywordSearchesOfflineAndOnline) {
    const std::vector<SearchCase> cases = {
        {"offline four names, then two places", false, "公园", 4, places({"公园东", "公园西"}), 1, 0},
        // Names in plain string order.
        {"offline four names, no place", false, "花苑", 4, {"花苑一", "花苑三", "花苑二", "花苑四"}, 1, 0},
        {"offline ten names ask nothing", false, "新村A", 10, newVillages("A", 10), 0, 0},
        {"online ten stations, then their places", true, "新村A", 0,
         concat(newVillages("A", 10), places(newVillages("A", 10))), 1, 1},
        {"online eleven stations only", true, "新村", 0, concat(newVillages("A", 10), {"新村B"}), 0, 1},
    };
    bool first = true;
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        openOtherPlaceAfresh(first, c.online);
        first = false;
        tapView(picker->textField().get());
        advance(0.5);
        EXPECT_TRUE(nav->isNavigationBarHidden());
        EXPECT_FALSE(picker->tableView()->isHidden());
        EXPECT_EQ(picker->textField()->frame().width(), 240);
        EXPECT_TRUE(picker->selectButton()->isHidden()) << "no room beside the cancel button";
        if (!c.online) bus->setMode(FakeBusService::Mode::Hang);
        run(std::string("type ") + c.keyword);
        EXPECT_TRUE(picker->isSearching());
        if (!c.online) {
            EXPECT_EQ(listRows().size(), c.namesAtOnce) << "the offline names at once";
            bus->setMode(FakeBusService::Mode::Normal);
            bus->releaseAll();
        }
        advance(1.5);
        settleSearchUntil([&] {
            return requestsOf("find_pois") >= c.placeQueries && requestsOf("find_zhans") >= c.stationQueries &&
                   picker->tableView()->numberOfRows(0) == static_cast<int>(c.finally.size());
        });
        advance(1);
        settleSearch();
        EXPECT_EQ(listRows(), c.finally);
        EXPECT_EQ(requestsOf("find_pois"), c.placeQueries);
        EXPECT_EQ(requestsOf("find_zhans"), c.stationQueries);
        if (std::string(c.keyword) == "新村A" && c.online) keepShot("pick_coord_results");
    }
}

TEST_F(PickCoordTest, QuickEditsEachSearchButOnlyTheCurrentTextsReplyShows) {
    launchCity(true);
    openGoHome();
    openPicker(3);
    tapView(picker->textField().get());
    bus->setMode(FakeBusService::Mode::Hang);
    run("type 新");
    advance(1.4);
    run("type 村");
    advance(0.1);  // the first search runs with "新村" and waits for its reply
    ASSERT_TRUE(bus->waitForHeld(1));
    advance(0.1);
    run("type B");
    bus->release(1);  // the reply for "新村": eleven stations
    ASSERT_TRUE(waitUntil([] { return UserControl::sharedInstance().networkActivityCount() == 0; }));
    loop.runPending();
    EXPECT_FALSE(picker->searchResult()) << "a reply for an old text is dropped";
    EXPECT_EQ(requestsOf("find_pois"), 0u);

    // The two later searches both read "新村B".
    advance(1.5);
    ASSERT_TRUE(bus->waitForHeld(2));
    bus->setMode(FakeBusService::Mode::Normal);
    bus->releaseAll();
    settleSearchUntil([&] { return requestsOf("find_pois") >= 2; });
    advance(1);
    settleSearch();
    EXPECT_EQ(keywordsOf("find_zhans"), (std::vector<std::string>{"新村", "新村B", "新村B"}));
    const std::vector<std::string> rows = listRows();
    ASSERT_FALSE(rows.empty());
    for (const std::string& row : rows) EXPECT_TRUE(row == "新村B" || row == "新村B(公交站)") << row;

    // 新村B has no point: tapping it stores nothing.
    tapListRow(0);
    EXPECT_TRUE(pickerShown());
    EXPECT_EQ(tipText(), PickCoordViewController::kPlaceNotFound);
    EXPECT_EQ(goHome->dataSource()[3]->address, "");

    // A station with a point sets the place.
    advance(2);
    tapView(picker->textField().get());
    for (int i = 0; i < 3; ++i) run("key backspace");
    run("type 陆家嘴");
    advance(1.5);
    settleSearchUntil([&] { return requestsOf("find_pois") >= 3; });
    advance(1);
    settleSearch();
    ASSERT_FALSE(listRows().empty());
    EXPECT_EQ(listRows().front(), "陆家嘴");
    tapListRow(0);
    EXPECT_FALSE(pickerShown());
    const GoHome& other = *goHome->dataSource()[3];
    EXPECT_EQ(other.address, "陆家嘴");
    EXPECT_EQ(other.coord, (Coordinate{double(3123970 / 100000.0f), double(12149980 / 100000.0f)}));
}

// Offline, a text that matches no name empties the list: it reads
// "没有结果..." and a tap where the rows of the text before stood takes
// nothing, with or without the network; the places asked for the text before
// change nothing when they come late. Without the network a tapped name shows
// the tip and the field keeps the keyboard, so the person can type on.
TEST_F(PickCoordTest, ATextWithoutANameEmptiesTheListOfTheTextBefore) {
    struct Case {
        const char* name;
        int reachability;
        const char* shot;
    };
    const Case cases[] = {
        {"no network", 0, "pick_coord_no_match_no_network"},
        {"network", 2, "pick_coord_no_match_network"},
    };
    const std::vector<std::string> noResult = {PickCoordViewController::kNoResult};
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openOtherPlaceAfresh(first, false);
        first = false;
        reportReachability(c.reachability);
        advance(3);  // a notice of the changed network goes first
        app->tipHUD()->setDetailsLabelText("");
        tapView(picker->textField().get());
        advance(0.5);
        bus->setMode(FakeBusService::Mode::Hang);
        run("type g");
        EXPECT_EQ(listRows(), (std::vector<std::string>{"公园一", "公园三", "公园二", "公园四"}));
        ASSERT_TRUE(bus->waitForHeld(1)) << "the places of \"g\" are asked";
        std::vector<Point> oldRows;
        window().layoutTree();
        for (int r : {0, 2}) {
            auto cell = picker->tableView()->cellForRow(IndexPath{0, r});
            ASSERT_TRUE(cell) << r;
            oldRows.push_back(cell->convertRectTo(cell->bounds(), nullptr).center());
        }

        run("type gg");
        EXPECT_EQ(picker->textField()->text(), "ggg");
        EXPECT_EQ(listRows(), noResult) << "no row of \"g\" is left";
        bus->setMode(FakeBusService::Mode::Normal);
        bus->releaseAll();  // the places of "g" come late
        settleSearch();
        EXPECT_EQ(listRows(), noResult) << "a reply for the text before changes nothing";
        advance(1.5);  // with the network, the delayed searches for "ggg" find nothing too
        settleSearch();
        advance(1);
        settleSearch();
        EXPECT_EQ(listRows(), noResult);
        run("expect-text 没有结果...");
        keepShot(c.shot);

        for (const Point& p : oldRows) {
            run("tap " + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)));
            ASSERT_TRUE(waitSettled());
            advance(0.5);
            EXPECT_TRUE(pickerShown()) << "nothing is taken";
            EXPECT_EQ(goHome->dataSource()[3]->address, "");
            EXPECT_EQ(tipText(), "");
        }
        EXPECT_TRUE(picker->textField()->isFirstResponder());
        if (c.reachability) continue;

        // Back to "g": its names, then the places that come for it.
        run("key backspace");
        run("key backspace");
        settleSearchUntil([&] { return listRows().size() == 2; });
        EXPECT_EQ(listRows(), (std::vector<std::string>{"公园东(公交站)", "公园西(公交站)"}));
        tapListRow(0);
        EXPECT_TRUE(pickerShown());
        EXPECT_EQ(tipText(), PickCoordViewController::kSettingFailed);
        EXPECT_EQ(goHome->dataSource()[3]->address, "");
        EXPECT_TRUE(picker->textField()->isFirstResponder()) << "the field keeps the keyboard after the tip";
        EXPECT_TRUE(nav->isNavigationBarHidden()) << "the search panel stays open";
        keepShot("pick_coord_no_network_tip");
        run("type x");
        EXPECT_EQ(picker->textField()->text(), "gx");
    }
}

// --- the desktop keys on the search panel -------------------------------------------------

// Escape leaves the search panel as its cancel button does; Return searches
// the typed text at once instead of 1.5 s later, as the other search fields
// do. Each row opens the panel of the place 其他 and types its keyword.
struct PanelKeyCase {
    const char* name;
    bool online;
    const char* keyword;  // typed before the key; may be empty
    const char* key;
    // Station queries the key sent, before the delayed search.
    std::size_t stationQueriesAtOnce;
    std::vector<std::string> rows;  // the list once the replies are in; empty: panel closed
};

TEST_F(PickCoordTest, EscapeLeavesTheSearchPanelAndReturnSearchesAtOnce) {
    const std::vector<PanelKeyCase> cases = {
        {"escape closes the panel", true, "新村", "escape", 0, {}},
        {"escape with an empty field", false, "", "escape", 0, {}},
        {"return online asks the stations at once", true, "新村A", "return", 1,
         concat(newVillages("A", 10), places(newVillages("A", 10)))},
        {"return offline without names asks the service at once", false, "公园东", "return", 1,
         concat({"公园东"}, places({"公园东"}))},
        {"return offline with names shows them", false, "花苑", "return", 0, {"花苑一", "花苑三", "花苑二", "花苑四"}},
    };
    bool first = true;
    for (const PanelKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        openOtherPlaceAfresh(first, c.online);
        first = false;
        run("tap-text 输入目的地");
        advance(0.5);
        ASSERT_TRUE(nav->isNavigationBarHidden()) << "the panel is open";
        if (*c.keyword) run(std::string("type ") + c.keyword);
        const std::size_t before = requestsOf("find_zhans");
        run(std::string("key ") + c.key);
        const std::string shot =
            std::string("pick_coord_key_") + c.key + (c.online ? "_online" : "_offline") + (*c.keyword ? "" : "_empty");
        if (c.rows.empty()) {
            advance(0.5);
            EXPECT_TRUE(pickerShown()) << "the place-picking screen stays";
            EXPECT_FALSE(nav->isNavigationBarHidden());
            EXPECT_TRUE(picker->tableView()->isHidden());
            EXPECT_TRUE(picker->cancelButton()->isHidden());
            EXPECT_FALSE(picker->textField()->isFirstResponder());
            EXPECT_EQ(picker->textField()->frame().width(), PickCoordViewController::kBrowsingFieldWidth);
            keepShot(shot);
            // A second Escape goes back to the go-home screen, as the bar's back button does.
            run("key escape");
            advance(0.5);
            EXPECT_FALSE(pickerShown());
            EXPECT_EQ(nav->topViewController(), goHome.get());
            continue;
        }
        // 0.6 s on: the search an edit schedules has not run yet.
        settleSearchUntil([&] { return picker->tableView()->numberOfRows(0) == static_cast<int>(c.rows.size()); });
        EXPECT_EQ(requestsOf("find_zhans") - before, c.stationQueriesAtOnce) << "before the delayed search";
        EXPECT_EQ(listRows(), c.rows);
        EXPECT_TRUE(nav->isNavigationBarHidden()) << "the panel stays open";
        EXPECT_TRUE(picker->textField()->isFirstResponder());
        keepShot(shot);
        advance(1.5);  // the delayed search still runs, as every edit's does
        settleSearch();
        EXPECT_EQ(listRows(), c.rows);
    }
}

}  // namespace pick_coord_test
}  // namespace kest::testing
