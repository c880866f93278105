// The side menu tried entry by entry through the kest executable: each opens
// its screen and comes back, the share sheet over the menu, the settings'
// about screen, feedback sent to the maker's mobile web host, and the way
// home to a place saved on the go-home screen, answered by the bus service.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/fake_mobile_site.h"
#include "tests/tour/tour_runner.h"

namespace kest {
namespace tour_menu_test {

TEST(TourMenuTest, EveryEntryOpensAndComesBackAndFeedbackIsSent) {
    if (!std::filesystem::exists(tour_runner::kestExecutable())) GTEST_SKIP() << "kest is not built";
    tour_runner::DemoCityServices services;
    FakeMobileSite site;
    tour_runner::Journey journey("06-side-menu");
    journey.seedDemoCity = true;
    services.serve(journey);
    journey.environment["KEST_INFO_MobileSiteHost"] = site.baseUrl();
    EXPECT_EQ(journey.run(), 0) << journey.logTail();

    // The form's text reached the web host, with the contact and the city.
    const auto lines = site.feedbackLines();
    ASSERT_EQ(lines.size(), 1u) << journey.logTail();
    EXPECT_NE(lines[0].find("演示市的2路末班车时间有误"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("13800000000"), std::string::npos) << lines[0];
}

}  // namespace tour_menu_test
}  // namespace kest
