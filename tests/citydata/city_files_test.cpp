/*
 * Checks that the list of downloaded cities comes from the entries of the caches folder's DBFiles
 * directory. Per the expectations, sub-folders are listed along with their files as "old/tianjin",
 * while "beijing.zip", "tmp_file", "Snapshots" and "a.sqlite" are left out.
 */
#include "citydata/change_city_view_controller.h"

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

TEST_F(CityFilesTest, DownloadedCitiesAreNamesWithoutExtensionOrUnderscore) {
    auto dir = Paths::caches() / "DBFiles";
    for (const char* f : {"beijing", "shanghai", "beijing.zip", "tmp_file", "Snapshots", "a.sqlite"})
        std::ofstream(dir / f) << "x";
    std::filesystem::create_directories(dir / "old");
    std::ofstream(dir / "old" / "tianjin") << "x";
    auto cities = ChangeCityViewController::getDownloadedCityData();
    std::sort(cities.begin(), cities.end());
    // Sorting first makes the check independent of the order in which the directory is walked.
    EXPECT_EQ(cities, (std::vector<std::string>{"beijing", "old", "old/tianjin", "shanghai"}));
}

TEST_F(CityFilesTest, NoFolderMeansNoCities) {
    // Removing the whole folder shows that a missing directory yields an empty list and raises no
    // error.
    std::filesystem::remove_all(Paths::caches() / "DBFiles");
    EXPECT_TRUE(ChangeCityViewController::getDownloadedCityData().empty());
}

}  // namespace
}  // namespace kest
