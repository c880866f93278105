#include "store/database_file_control.h"
#include "store/update_control.h"

#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"
#include "tests/support/city_db_builder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kest {
namespace city_folder_test {

class CityFolderTest : public ::testing::Test {
protected:
    CityTestHome home_;
};

TEST_F(CityFolderTest, FullPathJoinsWithoutTesting) {
    EXPECT_EQ(DatabaseFileControl::fullPathWithPath("DBFiles", "beijing"),
              Paths::caches().string() + "/DBFiles/beijing");
    EXPECT_EQ(DatabaseFileControl::fullPathWithPath("Other", "x.zip"), Paths::caches().string() + "/Other/x.zip");
    EXPECT_FALSE(Files::exists(Paths::caches() / "Other"));
}

TEST_F(CityFolderTest, CheckFileCreatesTheFolderOnly) {
    EXPECT_FALSE(DatabaseFileControl::checkDBFileExistWithPath("NewFolder", "beijing"));
    EXPECT_TRUE(Files::isDirectory(Paths::caches() / "NewFolder"));
    EXPECT_FALSE(Files::exists(Paths::caches() / "NewFolder" / "beijing"));
    std::ofstream(Paths::caches() / "NewFolder" / "beijing") << "x";
    EXPECT_TRUE(DatabaseFileControl::checkDBFileExistWithPath("NewFolder", "beijing"));
}

TEST_F(CityFolderTest, UsableTestNeedsTheWalkTable) {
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

TEST_F(CityFolderTest, UsableTestFollowsTheFolderDefault) {
    CityDbBuilder city;
    city.category(1, "公交线路").line(1, "1路");
    city.write(Paths::caches() / "Elsewhere" / "moved");
    EXPECT_FALSE(UpdateControl::checkNewVersionDatabase("moved"));
    UserDefaults::standard().setString("DBFiles", "Elsewhere");
    EXPECT_TRUE(UpdateControl::checkNewVersionDatabase("moved"));
}

}  // namespace city_folder_test
}  // namespace kest
