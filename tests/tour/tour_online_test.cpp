// Online through the home bar's mode switch, through the kest executable:
// the transfer answered by the maker's bus service, a station's detail and
// the stations near a scripted location, on their lists and on the map. The
// service answers in its own shape, without the fields it may leave out
// (plan stops without codes, found stations without kinds or codes).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/tour/tour_runner.h"

namespace kest {
namespace tour_online_test {

TEST(TourOnlineTest, TransferStationAndNearbyAnsweredByTheBusService) {
    if (!std::filesystem::exists(tour_runner::kestExecutable())) GTEST_SKIP() << "kest is not built";
    tour_runner::DemoCityServices services;
    tour_runner::Journey journey("04-online");
    journey.seedDemoCity = true;
    services.serve(journey);
    services.bus.setMode(FakeBusService::Mode::Bare);
    EXPECT_EQ(journey.run(), 0) << journey.logTail();
    EXPECT_FALSE(services.bus.busRequests().empty());
}

}  // namespace tour_online_test
}  // namespace kest
