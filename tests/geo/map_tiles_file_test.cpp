// Where the map's base map comes from (the Info setting "MapTilesFile", else
// "<pinyin>.mbtiles" beside the city's database), and the launched app's
// map showing the demo city over its base map.

#include "geo/map_tiles_file.h"

#include "geo/map_control.h"
#include "platform/foundation/log.h"
#include "platform/map/tile_cache.h"
#include "platform/ui/headless_driver.h"
#include "shell/demo_city.h"
#include "tests/support/center_nav_fixture.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/tile_pack_builder.h"
#include "tests/support/test_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace kest::testing {
namespace map_tiles_file_test {

struct FinderCase {
    const char* name;
    const char* setting;  // "" none; "other" a file outside the city folder; "gone" a missing file
    bool cityFile;        // Caches/DBFiles/<pinyin>.mbtiles exists
    std::optional<std::string> pinyin;
    const char* found;  // "" none, "other", "city"
    bool logged = false;
};
void PrintTo(const FinderCase& c, std::ostream* os) { *os << c.name; }

const FinderCase kFinderCases[] = {
    {"Nothing", "", false, "yanshi", ""},
    {"BesideTheCityDatabase", "", true, "yanshi", "city"},
    {"SettingWins", "other", true, "yanshi", "other"},
    {"SettingWithoutCity", "other", false, std::nullopt, "other"},
    {"MissingSettingFallsBackToTheCity", "gone", true, "yanshi", "city", true},
    {"NoCity", "", true, std::nullopt, ""},
    {"AnotherCityHasNone", "", true, "beijing", ""},
    {"PinyinLeavingTheFolder", "", true, "../DBFiles/yanshi", ""},
    {"PinyinWithCapitals", "", true, "Yanshi", ""},
};

class MapTilesFileTest : public ::testing::TestWithParam<FinderCase> {
protected:
    void TearDown() override { ::unsetenv("KEST_INFO_MapTilesFile"); }
    CityTestHome home;
    CityTestDir elsewhere;
};

TEST_P(MapTilesFileTest, Finds) {
    const FinderCase& c = GetParam();
    const std::filesystem::path city = home.cityDbPath("yanshi").string() + ".mbtiles";
    if (c.cityFile) std::ofstream(city) << "tiles";
    const std::filesystem::path other = elsewhere / "base.mbtiles";
    std::ofstream(other) << "tiles";
    if (std::string(c.setting) == "other") ::setenv("KEST_INFO_MapTilesFile", other.c_str(), 1);
    if (std::string(c.setting) == "gone") ::setenv("KEST_INFO_MapTilesFile", (elsewhere / "gone.mbtiles").c_str(), 1);
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view l) { lines.emplace_back(l); });
    const std::filesystem::path found = MapTilesFile::forCity(c.pinyin);
    Log::setSink(nullptr);
    const std::string expected = c.found;
    const std::filesystem::path wanted = expected == "city"    ? city
                                         : expected == "other" ? other
                                                               : std::filesystem::path{};
    EXPECT_EQ(found, wanted);
    EXPECT_EQ(!lines.empty(), c.logged);
}

INSTANTIATE_TEST_SUITE_P(MapTilesFile, MapTilesFileTest, ::testing::ValuesIn(kFinderCases),
                         [](const ::testing::TestParamInfo<FinderCase>& info) { return std::string(info.param.name); });

// A home starting on the demo city gets its base map beside its database.
TEST(DemoCityBaseMapInstall, SeedingTheHomeInstallsTheBaseMap) {
    CityTestHome home;
    std::string error;
    ASSERT_TRUE(DemoCity::seedHome(error)) << error;
    const std::filesystem::path beside = home.cityDbPath(DemoCity::kPinyin).string() + ".mbtiles";
    EXPECT_TRUE(std::filesystem::exists(beside));
    EXPECT_EQ(MapTilesFile::forCity(std::string(DemoCity::kPinyin)), beside);
}

// The launched app: the map control hands the demo city's base map to its
// map view, and a settled shot shows the tiles under the lines.
class MapBaseMapTest : public HomeTest {};

TEST_F(MapBaseMapTest, TheDemoCityOverItsBaseMap) {
    MapControl::sharedMap().reset();
    const auto tiles = Paths::resource(DemoCity::kTilesResource);
    ASSERT_TRUE(tiles) << "the build makes " << DemoCity::kTilesResource;
    const std::filesystem::path beside = AppTest::home.cityDbPath(DemoCity::kPinyin).string() + ".mbtiles";
    ASSERT_TRUE(Files::copy(*tiles, beside));
    launchDemo();
    TestDriver driver;
    auto screen = pushEmptyScreen("地图", driver);
    MapControl& map = MapControl::sharedMap();
    map.showInView(*screen->view(), nullptr);
    ASSERT_TRUE(map.mapView());
    EXPECT_EQ(map.mapView()->tilesFile(), beside);
    ASSERT_NE(map.mapView()->tileCache(), nullptr);
    ASSERT_EQ(driver.run("wait 1"), HeadlessDriver::kOk);
    EXPECT_GT(map.mapView()->tileCache()->count(), 0u) << "the tiles in view came in while the app settled";
    EXPECT_EQ(map.mapView()->tileCache()->pendingCount(), 0u);
    ASSERT_EQ(driver.run("shot map_demo_city_app_base_tiles"), HeadlessDriver::kOk);
    map.removeFromView();
    MapControl::sharedMap().reset();
}

}  // namespace map_tiles_file_test
}  // namespace kest::testing
