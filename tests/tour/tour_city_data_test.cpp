// City databases through the kest executable: a second city queued behind
// the first, an update announced by the maker's server and installed from
// the manage tab, and the offline answers coming from the new data.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <thread>

#include "shell/demo_city.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/fake_update_server.h"
#include "tests/tour/tour_runner.h"

namespace kest {
namespace tour_city_data_test {

// A copy of the demo city where one station was renamed: the "new data".
std::filesystem::path renamedDemoCity(const CityTestDir& dir) {
    const auto copy = dir / "yanshi-new.sqlite";
    std::filesystem::copy_file(FakeUpdateServer::demoCityDatabase(), copy);
    sqlite3* db = nullptr;
    if (sqlite3_open(copy.c_str(), &db) == SQLITE_OK)
        sqlite3_exec(db, "update station set name = '南湖新村广场' where name = '南湖村广场'", nullptr, nullptr,
                     nullptr);
    sqlite3_close(db);
    return copy;
}

TEST(TourCityDataTest, QueuesASecondCityAndInstallsAnUpdateFromTheManageTab) {
    if (!std::filesystem::exists(tour_runner::kestExecutable())) GTEST_SKIP() << "kest is not built";
    CityTestDir dir;
    FakeUpdateServer update(renamedDemoCity(dir));
    update.addCity(DemoCity::kPinyin, "20250101");
    update.addCity("beijing", "20250101");
    update.setPackageMode("beijing", FakeUpdateServer::PackageMode::Slow);
    update.setPackageMode(DemoCity::kPinyin, FakeUpdateServer::PackageMode::Slow);
    tour_runner::Journey journey("07-city-databases");
    journey.seedDemoCity = true;
    journey.environment["KEST_INFO_UpdateServiceHost"] = update.baseUrl();
    // Both packages are held half way until the script has shown them queued.
    std::thread releaser([&] {
        if (tour_runner::waitForFile(journey.shots(), "05-queued.png")) update.release(2);
    });
    EXPECT_EQ(journey.run(), 0) << journey.logTail();
    releaser.join();
}

}  // namespace tour_city_data_test
}  // namespace kest
