// Journeys through the kest executable offline, on the demo city: a transfer
// from typing two stations to an arrival alarm ringing, and the line and
// station screens reached from the line tab, and the desktop's keys
// (scripts in journeys/).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/fake_update_server.h"
#include "tests/tour/tour_runner.h"

namespace kest {
namespace tour_offline_test {

using tour_runner::Journey;

// A phone on a network reaches the maker's update host: the map and the
// alarm screens refuse to open without it, even offline.
struct OfflineJourney {
    explicit OfflineJourney(const std::string& name) : journey(name) {
        journey.seedDemoCity = true;
        journey.environment["KEST_INFO_UpdateServiceHost"] = server.baseUrl();
    }
    FakeUpdateServer server;
    Journey journey;
};

TEST(TourOfflineTest, TransferPlanToAnArrivalAlarmThatRings) {
    if (!std::filesystem::exists(tour_runner::kestExecutable())) GTEST_SKIP() << "kest is not built";
    OfflineJourney tour("02-offline-transfer");
    EXPECT_EQ(tour.journey.run(), 0) << tour.journey.logTail();
    EXPECT_TRUE(std::filesystem::exists(tour.journey.shot("12-alarm-rings")));
}

TEST(TourOfflineTest, LineTabToStopsMapStationAndBack) {
    if (!std::filesystem::exists(tour_runner::kestExecutable())) GTEST_SKIP() << "kest is not built";
    OfflineJourney tour("03-offline-line-station");
    EXPECT_EQ(tour.journey.run(), 0) << tour.journey.logTail();
    EXPECT_TRUE(std::filesystem::exists(tour.journey.shot("08-station-to-line")));
}

// The keys of a desktop: Escape and Return dismiss the first-run tips;
// Escape closes the tabs' search overlays, the alarm setting's option sheets,
// the side menu and a go-home place's search panel and then goes back screen
// by screen; Return in the station tab opens the typed station; Ctrl+A,
// Ctrl+C and Ctrl+V select, copy and paste in the place search.
TEST(TourOfflineTest, EscapeClosesSearchesAndSheetsAndReturnOpensAStation) {
    if (!std::filesystem::exists(tour_runner::kestExecutable())) GTEST_SKIP() << "kest is not built";
    OfflineJourney tour("09-desktop-keys");
    EXPECT_EQ(tour.journey.run(), 0) << tour.journey.logTail();
    EXPECT_TRUE(std::filesystem::exists(tour.journey.shot("12-home-again")));
    EXPECT_TRUE(std::filesystem::exists(tour.journey.shot("20-home-last")));
}

}  // namespace tour_offline_test
}  // namespace kest
