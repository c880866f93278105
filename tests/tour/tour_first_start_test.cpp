// A new user's first start through the kest executable: the tips one at a
// time, the city chooser, the demo city's package downloaded from the
// maker's package server and enabled, and the home page offline.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/demo_city.h"
#include "tests/support/fake_update_server.h"
#include "tests/tour/tour_runner.h"

namespace kest {
namespace tour_first_start_test {

TEST(TourFirstStartTest, ChoosesDownloadsAndEnablesTheDemoCity) {
    if (!std::filesystem::exists(tour_runner::kestExecutable())) GTEST_SKIP() << "kest is not built";
    FakeUpdateServer update;
    update.addCity(DemoCity::kPinyin, "20240501");
    tour_runner::Journey journey("01-first-start");
    journey.environment["KEST_INFO_UpdateServiceHost"] = update.baseUrl();
    EXPECT_EQ(journey.run(), 0) << journey.logTail();

    // One package fetched, installed as the current city, offline.
    EXPECT_EQ(update.packageRequests().size(), 1u);
    EXPECT_TRUE(std::filesystem::is_regular_file(journey.home() / "Caches" / "DBFiles" / DemoCity::kPinyin));
    const Value defaults = journey.defaults();
    EXPECT_EQ(defaults.value("ecity", ""), DemoCity::kPinyin) << defaults.dump();
    EXPECT_EQ(defaults.value("mcity", ""), DemoCity::kName) << defaults.dump();
    EXPECT_EQ(defaults.value("isOnLine", true), false) << defaults.dump();
}

}  // namespace tour_first_start_test
}  // namespace kest
