#pragma once
// Set-up shared by the arrival-alarm tests: the app launched offline on the
// demo city, alarms stored in the real archive before or after the launch,
// positions at a chosen distance from a station given to the simulated
// location, and the monitor (busRingController) at hand.

#include "geo/bus_ring.h"
#include "location/bus_ring_view_controller.h"
#include "geo/map_control.h"
#include "platform/map/location_source.h"
#include "platform/services/local_notifications.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/center_nav_fixture.h"
#include "tests/support/test_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace kest::testing {

class AlarmTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        MapControl::sharedMap().reset();
        LocalNotifications::shared().clearDelivered();
        driver.setShotsDirectory(shotsDirectory());
    }
    void TearDown() override {
        MapControl::sharedMap().reset();
        HomeTest::TearDown();
        MapControl::sharedMap().reset();
        LocalNotifications::shared().clearDelivered();
    }

    // Launches on the demo city and picks two of its stations.
    void launchCity() {
        launchHome(true, false);
        monitor = app->busRingController();
        ASSERT_TRUE(monitor);
        for (int id = 1; id < 200 && stations.size() < 3; ++id) {
            const std::string name = app->stationNameWithId(id);
            const auto point = app->getCoordinateWithStationId(id);
            if (name.empty() || !point || point->x <= 0 || point->y <= 0) continue;
            bool far = true;
            for (const auto& [n, p] : stations)
                far = far && app->measureDistanceFrom(Coordinate{p.x, p.y}, Coordinate{point->x, point->y}) > 3000;
            if (far) stations.push_back({name, *point});
        }
        ASSERT_EQ(stations.size(), 3u) << "three demo stations far apart";
    }

    // An alarm of the current city at station i.
    BusRing alarmAt(std::size_t i, int distance, int soundType = 1, bool on = true) const {
        return BusRing(stations[i].first, stations[i].second.y, stations[i].second.x, on, soundType, distance);
    }
    void store(const BusRing& ring) { ASSERT_TRUE(BusRing::addRezEziRingWithBusRing(ring)); }

    // A point due north of station i that measures exactly `metres` from it.
    Coordinate pointAt(std::size_t i, int metres) const {
        const Coordinate station{stations[i].second.x, stations[i].second.y};
        double lo = 0, hi = 0.2;
        for (int step = 0; step < 200; ++step) {
            const double mid = (lo + hi) / 2;
            if (app->measureDistanceFrom(Coordinate{station.latitude + mid, station.longitude}, station) > metres)
                hi = mid;
            else
                lo = mid;
        }
        const Coordinate p{station.latitude + lo, station.longitude};
        EXPECT_EQ(app->measureDistanceFrom(p, station), metres);
        return p;
    }

    void locate(Coordinate c) { LocationSource::shared().setSimulatedLocation(c); }

    void run(const std::string& line) {
        ASSERT_EQ(driver.run(line), HeadlessDriver::kOk) << line << ": " << driver.lastError();
    }

    std::vector<std::string> storedNames() const {
        std::vector<std::string> out;
        for (const BusRing& r : BusRing::readCacheBusRing()) out.push_back(r.stationName() + (r.isOn() ? "" : "-"));
        return out;
    }

    TestDriver driver;
    std::shared_ptr<BusRingViewController> monitor;
    std::vector<std::pair<std::string, StationPoint>> stations;
};

}  // namespace kest::testing
