#include "citydata/change_city_view_controller.h"
#include "citydata/database_file_control.h"
#include "citydata/update_control.h"

#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"
#include "tests/support/city_db_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace kest {
namespace {

class CityFilesTest : public ::testing::Test {
protected:
    CityTestHome home_;
};

TEST_F(CityFilesTest, FullPathJoinsWithoutTesting) {
    EXPECT_EQ(DatabaseFileControl::fullPathWithPath("DBFiles", "beijing"),
              Paths::caches().string() + "/DBFiles/beijing");
    EXPECT_EQ(DatabaseFileControl::fullPathWithPath("Other", "x.zip"), Paths::caches().string() + "/Other/x.zip");
    EXPECT_FALSE(Files::exists(Paths::caches() / "Other"));
}

TEST_F(CityFilesTest, CheckFileCreatesTheFolderOnly) {
    EXPECT_FALSE(DatabaseFileControl::checkDBFileExistWithPath("NewFolder", "beijing"));
    EXPECT_TRUE(Files::isDirectory(Paths::caches() / "NewFolder"));
    EXPECT_FALSE(Files::exists(Paths::caches() / "NewFolder" / "beijing"));
    std::ofstream(Paths::caches() / "NewFolder" / "beijing") << "x";
    EXPECT_TRUE(DatabaseFileControl::checkDBFileExistWithPath("NewFolder", "beijing"));
}

TEST_F(CityFilesTest, UsableTestNeedsTheWalkTable) {
    CityDbBuilder city;
    city.category(1, "公交线路").line(1, "1路").station(1, "站", "ZHAN");
    home_.install(city, "current");  // empty walk table: usable
    CityDbBuilder old = city;
    old.withoutWalkTable();
    home_.install(old, "older");
    std::ofstream(home_.cityDbPath("garbage")) << "not a database at all, just some text";
    struct Case {
        const char* pinyin;
        bool usable;
    } cases[] = {{"current", true}, {"older", false}, {"garbage", false}, {"missing", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(UpdateControl::checkNewVersionDatabase(c.pinyin), c.usable) << c.pinyin;
    EXPECT_FALSE(Files::exists(home_.cityDbPath("missing")));  // never created by the test
}

TEST_F(CityFilesTest, UsableTestFollowsTheFolderDefault) {
    CityDbBuilder city;
    city.category(1, "公交线路").line(1, "1路");
    city.write(Paths::caches() / "Elsewhere" / "moved");
    EXPECT_FALSE(UpdateControl::checkNewVersionDatabase("moved"));
    UserDefaults::standard().setString("DBFiles", "Elsewhere");
    EXPECT_TRUE(UpdateControl::checkNewVersionDatabase("moved"));
}

TEST_F(CityFilesTest, DownloadedCitiesAreNamesWithoutExtensionOrUnderscore) {
    auto dir = Paths::caches() / "DBFiles";
    for (const char* f : {"beijing", "shanghai", "beijing.zip", "tmp_file", "Snapshots", "a.sqlite"})
        std::ofstream(dir / f) << "x";
    std::filesystem::create_directories(dir / "old");
    std::ofstream(dir / "old" / "tianjin") << "x";
    auto cities = ChangeCityViewController::getDownloadedCityData();
    std::sort(cities.begin(), cities.end());
    EXPECT_EQ(cities, (std::vector<std::string>{"beijing", "old", "old/tianjin", "shanghai"}));
}

TEST_F(CityFilesTest, NoFolderMeansNoCities) {
    std::filesystem::remove_all(Paths::caches() / "DBFiles");
    EXPECT_TRUE(ChangeCityViewController::getDownloadedCityData().empty());
}

}  // namespace
}  // namespace kest
