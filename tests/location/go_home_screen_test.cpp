// The go-home settings screen, tried as a new user would: on the home page
// of a written city, offline from its database, with the fake bus service
// answering the online route.

#include "tests/support/transfer_tab_fixture.h"

#include "location/go_home_view_controller.h"
#include "location/pick_coord_view_controller.h"
#include "platform/foundation/user_defaults.h"
#include "platform/map/map_view.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "shell/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kest::testing {
namespace go_home_screen_test {

class GoHomeScreenTest : public TransferTabTest {
protected:
    void openScreen() {
        screen = std::make_shared<GoHomeViewController>();
        nav->pushViewController(screen, false);
        advance(0.5);
        window().layoutTree();
    }

    std::shared_ptr<TableViewCell> cell(int row) { return screen->tableView()->cellForRow(IndexPath{0, row}); }
    std::string address(int row) { return cell(row)->viewWithTagAs<Label>(GoHomeViewController::kAddressTag)->text(); }
    bool radioOn(int row) {
        const std::optional<ImageRef> image =
            cell(row)->viewWithTagAs<Button>(GoHomeViewController::kRadioTag)->imageForState(ControlState::Normal);
        return image && image->name == "ic_radio_on.png";
    }
    void tapRadio(int row) { tapView(cell(row)->viewWithTag(GoHomeViewController::kRadioTag)); }

    // Sets the place of `row` as a person does: its row opens the picker, a
    // long press on the map drops the pin "选择此点", and the pin's callout
    // button takes the point and goes back.
    void setPlaceOnTheMap(int row) {
        tapView(cell(row).get());
        advance(1);
        ASSERT_TRUE(dynamic_cast<PickCoordViewController*>(nav->topViewController()));
        MapControl& map = MapControl::sharedMap();
        run("long-press 120 380");
        ASSERT_TRUE(map.fingerPoint());
        MapKitView& mapView = *map.mapView();
        window().layoutTree();
        tapView(mapView.viewForAnnotation(map.fingerPoint().get()));
        advance(0.5);
        run("expect-text 选择此点");
        ASSERT_NE(mapView.calloutAccessory(), nullptr);
        tapView(mapView.calloutAccessory());
        advance(1);
        ASSERT_EQ(nav->topViewController(), screen.get());
        window().layoutTree();
    }

    // What a new run of the app would read from the defaults file.
    static std::optional<std::string> storedOnDisk(std::string_view key) {
        return UserDefaults(UserDefaults::standard().file()).stringForKey(key);
    }

    std::shared_ptr<GoHomeViewController> screen;
};

TEST_F(GoHomeScreenTest, FirstUseShowsFourUnsetPlacesWhoseRadiosDoNothing) {
    launchCity(false);
    Registry::remove(DefaultsKey::kDefaultGoHome);
    openScreen();
    EXPECT_EQ(screen->title(), "一键回家设置");
    ASSERT_EQ(screen->tableView()->numberOfRows(0), 4);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(address(r), "点击添加");
        EXPECT_FALSE(radioOn(r));
        tapRadio(r);
        EXPECT_FALSE(screen->defaultGoHome()) << r;
    }
    run("expect-text 勾选后可设置为默认目的地哦");
    keepShot("go_home_first_use");
    nav->popViewController(false);
    advance(0.5);
    EXPECT_FALSE(Registry::hasValue(DefaultsKey::kDefaultGoHome)) << "none chosen, none stored";
}

TEST_F(GoHomeScreenTest, AnUnsetRowOpensThePickerWithTheSharedRecordAndComingBackShowsItsChange) {
    launchCity(false);
    openScreen();
    tapView(cell(1).get());
    advance(0.5);
    auto* picker = dynamic_cast<PickCoordViewController*>(nav->topViewController());
    ASSERT_TRUE(picker) << "an unset place opens the picker, never the route";
    EXPECT_EQ(picker->title(), "目的地");
    ASSERT_EQ(picker->goHome(), screen->dataSource()[1]);

    // The picker changes the record in place and stores it.
    picker->goHome()->address = "陆家嘴1号";
    picker->goHome()->coord = Coordinate{31.2397, 121.4998};
    picker->goHome()->writeToFile();
    std::filesystem::remove(Paths::caches() / GoHome::kDatabaseName);  // the screen must not read it again
    nav->popViewController(false);
    advance(0.5);
    EXPECT_EQ(address(1), "陆家嘴1号");

    // The settings button opens the picker for a set place too.
    tapView(cell(1)->viewWithTag(GoHomeViewController::kSettingTag));
    advance(0.5);
    picker = dynamic_cast<PickCoordViewController*>(nav->topViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->goHome(), screen->dataSource()[1]);
    nav->popViewController(false);
    advance(0.5);

    tapRadio(1);
    EXPECT_TRUE(radioOn(1));
    EXPECT_FALSE(radioOn(0));
    keepShot("go_home_with_default");
    nav->popViewController(false);
    advance(0.5);
    EXPECT_EQ(Registry::string(DefaultsKey::kDefaultGoHome).value_or(""), "公司") << "still stored after leaving";
}

// The default is stored when its radio is ticked: the screen is never left,
// the app is closed on it, and the next run has the place as its default.
TEST_F(GoHomeScreenTest, ATickedPlaceIsStoredAtOnceAndIsTheDefaultAfterACloseOnTheScreen) {
    launchCity(false);
    Registry::remove(DefaultsKey::kDefaultGoHome);
    openScreen();
    ASSERT_NO_FATAL_FAILURE(setPlaceOnTheMap(0));
    ASSERT_NE(address(0), "点击添加");
    EXPECT_FALSE(Registry::hasValue(DefaultsKey::kDefaultGoHome)) << "setting a place chooses no default";

    tapRadio(0);
    EXPECT_TRUE(radioOn(0));
    EXPECT_EQ(nav->topViewController(), screen.get());
    EXPECT_EQ(Registry::string(DefaultsKey::kDefaultGoHome).value_or(""), "家");
    EXPECT_EQ(storedOnDisk(DefaultsKey::kDefaultGoHome).value_or(""), "家") << "written to the file at once";
    keepShot("go_home_ticked_before_close");

    screen.reset();
    tab.reset();
    home.reset();
    nav.reset();
    ASSERT_NO_FATAL_FAILURE(closeAndLaunchAgain());
    advance(3);
    nav = app->centerNavigationController();
    ASSERT_TRUE(nav);
    EXPECT_EQ(Registry::string(DefaultsKey::kDefaultGoHome).value_or(""), "家");
    openScreen();
    EXPECT_EQ(screen->defaultGoHome().value_or(""), "家");
    EXPECT_TRUE(radioOn(0));
    for (int r = 1; r < 4; ++r) EXPECT_FALSE(radioOn(r)) << r;
    keepShot("go_home_default_after_restart");
}

TEST_F(GoHomeScreenTest, ASetPlaceRoutesOnlineFromTheFixAndNoFixPushesNothing) {
    launchCity(false);
    GoHome::getAll();
    GoHome office;
    office.title = "公司";
    office.address = "陆家嘴1号";
    office.coord = Coordinate{31.2397, 121.4998};
    office.writeToFile();
    openScreen();

    // No fix: the failure tip, nothing pushed.
    ASSERT_FALSE(MapControl::sharedMap().cacheUserLocation());
    tapView(cell(1).get());
    advance(0.1);
    EXPECT_EQ(nav->topViewController(), screen.get());
    EXPECT_EQ(tipText(), "定位失败");

    locateUserAt(31.2304, 121.4737);
    tapView(cell(1).get());
    advance(0.1);
    auto* results = pushedResults();
    ASSERT_TRUE(results);
    EXPECT_TRUE(results->isSettedLocation());
    EXPECT_TRUE(results->isOnlineData()) << "online although the city database is loaded";
    EXPECT_EQ(results->startStation(), "我的位置");
    EXPECT_EQ(results->endStation(), "公司");
    EXPECT_EQ(results->startCoordinate(), (Point{double(float(121.4737)), double(float(31.2304))}));
    EXPECT_EQ(results->endCoordinate(), (Point{double(float(121.4998)), double(float(31.2397))}));
}

}  // namespace go_home_screen_test
}  // namespace kest::testing
