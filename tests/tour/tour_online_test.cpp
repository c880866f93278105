// Online through the home bar's mode switch, through the kest executable:
// the transfer answered by the maker's bus service, a station's detail and
// the stations near a scripted location.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/demo_city.h"
#include "tests/support/fake_bus_service.h"
#include "tests/support/fake_update_server.h"
#include "tests/tour/tour_runner.h"

namespace kest {
namespace tour_online_test {

TEST(TourOnlineTest, TransferStationAndNearbyAnsweredByTheBusService) {
    if (!std::filesystem::exists(tour_runner::kestExecutable())) GTEST_SKIP() << "kest is not built";
    FakeUpdateServer update;
    FakeBusService bus(FakeUpdateServer::demoCityDatabase(), DemoCity::kPinyin);
    tour_runner::Journey journey("04-online");
    journey.seedDemoCity = true;
    journey.environment["KEST_INFO_UpdateServiceHost"] = update.baseUrl();
    journey.environment["KEST_INFO_BusServiceHost"] = bus.baseUrl();
    EXPECT_EQ(journey.run(), 0) << journey.logTail();
    EXPECT_FALSE(bus.busRequests().empty());
}

}  // namespace tour_online_test
}  // namespace kest
