// The place-picking map in online mode with no position fix, as a new user
// meets it: the demo city's base map in view (there is no schematic online),
// so a long press on a point of the city and a tap on its pin's accessory
// set the place.

#include "tests/support/center_nav_fixture.h"

#include "geo/go_home.h"
#include "geo/map_control.h"
#include "location/go_home_view_controller.h"
#include "location/pick_coord_view_controller.h"
#include "platform/foundation/paths.h"
#include "platform/map/tile_cache.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/png_pixel.h"
#include "tests/support/test_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kest::testing {
namespace pick_coord_online_map_test {

constexpr std::uint32_t kMapBackground = 0xfff2efe9;  // the map view's own colour where no tile is drawn

class PickCoordOnlineMapTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        MapControl::sharedMap().reset();
        driver.setShotsDirectory(shotsDirectory());
    }
    void TearDown() override {
        picker.reset();
        goHome.reset();
        MapControl::sharedMap().reset();
        HomeTest::TearDown();
    }
    void run(const std::string& line) {
        ASSERT_EQ(driver.run(line), HeadlessDriver::kOk) << line << ": " << driver.lastError();
    }

    TestDriver driver;
    std::shared_ptr<GoHomeViewController> goHome;
    std::shared_ptr<PickCoordViewController> picker;
};

TEST_F(PickCoordOnlineMapTest, WithoutAFixTheMapShowsTheCitysBaseMapAndALongPressPicksAPoint) {
    // The demo city downloaded with its base map, the app online.
    const auto tiles = Paths::resource(DemoCity::kTilesResource);
    ASSERT_TRUE(tiles) << "the build makes " << DemoCity::kTilesResource;
    ASSERT_TRUE(Files::copy(*tiles, AppTest::home.cityDbPath(DemoCity::kPinyin).string() + ".mbtiles"));
    launchHome(true, true);
    ASSERT_FALSE(app->localDB()) << "online";
    MapControl& map = MapControl::sharedMap();
    map.setGeocoder([](Coordinate) {
        return std::optional<MapControl::Placemark>(MapControl::Placemark{"演示大街", "演示市"});
    });

    // 一键回家 settings, the first place's settings button: the picker.
    goHome = std::make_shared<GoHomeViewController>();
    nav->pushViewController(goHome, false);
    run("wait 0.5");
    window().layoutTree();
    auto cell = goHome->tableView()->cellForRow(IndexPath{0, 0});
    ASSERT_TRUE(cell);
    tapView(cell->viewWithTag(GoHomeViewController::kSettingTag));
    run("wait 1.5");
    picker = std::dynamic_pointer_cast<PickCoordViewController>(nav->viewControllers().back());
    ASSERT_TRUE(picker);
    run("expect-text 目的地");
    ASSERT_FALSE(map.cacheUserLocation()) << "no position fix";

    // The map stands over the city: its base map's tiles came in.
    ASSERT_TRUE(map.mapView());
    const TileCache* cache = map.mapView()->tileCache();
    ASSERT_NE(cache, nullptr);
    const std::optional<TilePack::Bounds> bounds = cache->pack()->bounds();
    ASSERT_TRUE(bounds);
    const auto inCity = [&bounds](Coordinate c) {
        return c.latitude > bounds->southWest.latitude && c.latitude < bounds->northEast.latitude &&
               c.longitude > bounds->southWest.longitude && c.longitude < bounds->northEast.longitude;
    };
    EXPECT_TRUE(inCity(map.getCenterCoordinate()))
        << map.getCenterCoordinate().latitude << "," << map.getCenterCoordinate().longitude;
    EXPECT_GT(cache->count(), 0u) << "tiles in view were decoded";
    const std::filesystem::path shot = keepShot("pick_coord_online_no_fix");
    int drawn = 0;
    for (int y = 200; y <= 520; y += 40)
        for (int x = 20; x <= 300; x += 40)
            if (kest::test::pngPixel(shot, x * 2, y * 2) != kMapBackground) ++drawn;
    EXPECT_GT(drawn, 40) << "of 72 points of the map, the base map covers most";

    // A long press on the city drops the pin; its accessory takes the point.
    run("long-press 160 380");
    ASSERT_TRUE(map.fingerPoint());
    const Coordinate chosen = map.fingerPoint()->coordinate();
    EXPECT_TRUE(inCity(chosen));
    run("shot pick_coord_online_pin");
    MapKitView& mapView = *map.mapView();
    window().layoutTree();
    PinView* pin = mapView.viewForAnnotation(map.fingerPoint().get());
    ASSERT_NE(pin, nullptr);
    tapView(pin);
    run("wait 0.5");
    ASSERT_NE(mapView.calloutAccessory(), nullptr);
    tapView(mapView.calloutAccessory());
    run("wait 1");
    EXPECT_EQ(nav->topViewController(), goHome.get()) << "the picker went back";
    const std::vector<GoHome> stored = GoHome::getAll();
    ASSERT_FALSE(stored.empty());
    EXPECT_NE(stored[0].address.find("演示大街"), std::string::npos) << stored[0].address;
    EXPECT_NEAR(stored[0].coord.latitude, chosen.latitude, 1e-5);
    EXPECT_NEAR(stored[0].coord.longitude, chosen.longitude, 1e-5);
    run("shot pick_coord_online_place_set");
}

}  // namespace pick_coord_online_map_test
}  // namespace kest::testing
