// What the home page and the application object use of their neighbours:
// the city chooser switches online to the chosen city, the nearby picker
// hands back a station and closes, the saved places always number four, the
// arrival alarm monitors only while it has alarms, and the transfer tab's
// current-position row.

#include "tests/support/center_nav_fixture.h"
#include "tests/support/wait_until.h"

#include "citydata/change_city_view_controller.h"
#include "citydata/city_table_view_controller.h"
#include "geo/go_home.h"
#include "geo/map_control.h"
#include "location/nearby_view_controller.h"
#include "query/query_transfer_view_controller.h"

#include "platform/ui/headless_driver.h"

#include <algorithm>

namespace kest::testing {
namespace {

// Checks the screens and helpers that the home page and the application object rely on: the city
// chooser, the nearby-station picker, the four saved places and the transfer tab's
// current-position row. The fixture resets the shared map before and after each test, because the
// picker test installs a location source and caches a position that must not carry into another
// test. Every test except the saved-places one launches the demo first.
class StandInsTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        MapControl::sharedMap().reset();
    }
    void TearDown() override {
        MapControl::sharedMap().reset();
        HomeTest::TearDown();
    }
};

TEST_F(StandInsTest, CityChooserListsTheCityListAndSwitchesOnlineToTheChosenCity) {
    launchDemo();
    // The demo starts on its local database, which choosing a city must drop.
    ASSERT_TRUE(app->localDB());
    app->presentViewType(kOverlayChangeCity, false, nullptr);
    auto screen = app->changeCityViewController();
    ASSERT_TRUE(screen);
    // The lists are built when the first city-database check has reported.
    ASSERT_TRUE(waitUntil([&] { return screen->cityController() != nullptr; }));
    auto chooser = screen->cityController();
    ASSERT_TRUE(chooser->isViewLoaded());
    bool demoListed = false;
    // The demo city has to appear among the provinces' rows, read through each row's city member.
    for (const auto& province : screen->cityArray())
        for (const Value& row : province) demoListed = demoListed || stringValue(member(row, "city")) == "演示市";
    EXPECT_TRUE(demoListed);
    window().layoutTree();
    // Section 0 holds the single located-city row, and section 1 holds one row per hot city.
    EXPECT_EQ(chooser->tableView()->numberOfRows(0), 1) << "the located-city row";
    EXPECT_EQ(chooser->tableView()->numberOfRows(1), int(screen->hotCityArray().size()));

    // The first hot city, through a tap on its row.
    const std::string first = screen->hotCityArray().front();
    window().layoutTree();
    // The row is found by the text it shows on screen and tapped as a user would.
    View* row = HeadlessDriver::findViewShowingText(window(), first);
    ASSERT_TRUE(row) << first;
    tapView(row);
    advance(1);
    // Choosing switches the current city, drops the local database, goes online, dismisses the
    // chooser and writes the city followed by ▾ into the bar's label.
    EXPECT_EQ(app->currentCity().value_or(""), first);
    EXPECT_FALSE(app->localDB());
    EXPECT_TRUE(Registry::isOnLine());
    EXPECT_FALSE(app->isPresented());
    EXPECT_EQ(nav->cityLabel()->text(), first + " ▾");
    EXPECT_FALSE(nav->onOffLineButton()->isSelected()) << "the bar shows the online look";
}

TEST_F(StandInsTest, CityChooserShowsTheLocatedCityFirstAndFollowsItsNotification) {
    launchDemo();
    app->presentViewType(kOverlayChangeCity, false, nullptr);
    auto screen = app->changeCityViewController();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->cityController() != nullptr; }));
    auto table = screen->cityController()->tableView();
    window().layoutTree();
    ASSERT_EQ(table->numberOfRows(0), 1);

    // An address found by the home page names its city and announces it;
    // the first row then shows it, and a tap on it chooses it when the city
    // list has it.
    struct Case {
        std::string located;
        std::string cityAfterTap;
        bool stillPresented;
    };
    // A located city missing from the list leaves 演示市 current and the chooser open; 天津 is taken
    // and the chooser closes.
    for (const Case& c : {Case{"海外某市", "演示市", true}, Case{"天津", "天津", false}}) {
        app->setGpsCity(c.located);
        // The notification makes the first row reload with the app's new gpsCity.
        Registry::post(NotificationName::kReloadGPSCity);
        ASSERT_EQ(table->numberOfRows(0), 1);
        window().layoutTree();
        auto cell = table->cellForRow(IndexPath{0, 0});
        ASSERT_TRUE(cell);
        auto* name = cell->viewWithTagAs<Label>(CityTableViewController::kNameTag);
        ASSERT_TRUE(name);
        EXPECT_EQ(name->text(), c.located);
        tapView(cell.get());
        advance(1);
        EXPECT_EQ(app->currentCity().value_or(""), c.cityAfterTap) << c.located;
        EXPECT_EQ(app->isPresented(), c.stillPresented) << c.located;
    }
}

TEST_F(StandInsTest, NearbyPickerHandsBackTheChosenStationAndCloses) {
    launchDemo();
    std::string name = app->stationNameWithId(1);
    auto point = app->getCoordinateWithStationId(1);
    ASSERT_FALSE(name.empty());
    ASSERT_TRUE(point) << "the demo city has positions";
    // The user is placed exactly on station 1, so that station must come first in the nearby list.
    Coordinate here{point->x, point->y};
    MapControl::sharedMap().setLocationSource([here] { return std::optional<Coordinate>(here); });
    // WhereAmI reads the source, and the cached position is checked before the picker opens.
    MapControl::sharedMap().WhereAmI(nullptr);
    loop.runPending();
    ASSERT_TRUE(MapControl::sharedMap().cacheUserLocation());

    std::vector<std::string> picked;
    // Presented as a picker, with a callback that records every station handed back.
    app->presentViewType(kOverlayNearby, true, [&](const std::string& station) { picked.push_back(station); });
    advance(1);
    EXPECT_TRUE(waitUntil([] { return detachedRunsInFlight().load() == 0; }));  // the worker's look-up
    advance(0.1);
    auto nearby = app->nearbyViewController();
    ASSERT_TRUE(nearby);
    EXPECT_TRUE(nearby->isPicker());
    ASSERT_FALSE(nearby->listData().stations.empty());
    EXPECT_EQ(nearby->listData().stations.front().name, name) << "nearest first";
    app->window()->layoutTree();
    auto cell = nearby->nearbyTableView()->cellForRow(IndexPath{0, 0});
    ASSERT_TRUE(cell);
    tapView(cell.get());
    advance(1);
    // The tap hands back the nearest station's name exactly once and dismisses the picker.
    EXPECT_EQ(picked, std::vector<std::string>{name});
    EXPECT_FALSE(app->isPresented());
}

TEST_F(StandInsTest, SavedPlacesAreAlwaysTheFour) {
    // Two rounds show that reading the places does not change them: each time there are four
    // titles in a fixed order, with empty addresses and zero coordinates.
    for (int round = 0; round < 2; ++round) {
        std::vector<GoHome> places = GoHome::getAll();
        ASSERT_EQ(places.size(), 4u);
        std::vector<std::string> titles;
        for (const GoHome& p : places) {
            titles.push_back(p.title);
            EXPECT_EQ(p.address, "");
            EXPECT_EQ(p.coord.latitude, 0);
            EXPECT_EQ(p.coord.longitude, 0);
        }
        EXPECT_EQ(titles, (std::vector<std::string>{"家", "公司", "学校", "其他"}));
    }
}

TEST_F(StandInsTest, TransferTabCurrentPositionRow) {
    launchDemo();
    auto transfer = home->transferViewController();
    auto row = transfer->currentLocationRow();
    // Showing with a text both displays it and stores it as the cached location.
    transfer->showCurrentLocation(true, std::string("演示市人民路"));
    EXPECT_FALSE(row->isHidden());
    EXPECT_EQ(row->text(), "演示市人民路");
    EXPECT_EQ(Registry::string(DefaultsKey::kCacheLocation).value_or(""), "演示市人民路");
    // Hiding with an empty text leaves the stored location untouched.
    transfer->showCurrentLocation(false, std::string(""));
    EXPECT_TRUE(row->isHidden());
    EXPECT_EQ(Registry::string(DefaultsKey::kCacheLocation).value_or(""), "演示市人民路")
        << "empty texts are not stored";
    // viewNeedReset keeps the texts of the fields.
    transfer->startField()->setText("南站");
    transfer->viewNeedReset();
    EXPECT_EQ(transfer->startField()->text(), "南站");
}

}  // namespace
}  // namespace kest::testing
