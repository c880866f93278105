#pragma once
// Shared set-up of the online tests: a temporary home, the main run loop on a
// manual clock, a small city served by the fake bus service on 127.0.0.1,
// the service hosts pointed at it, and the reachability monitor driven by
// the test instead of by probes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "core/global_data.h"
#include "online/connection.h"
#include "online/user_control.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/fake_bus_service.h"
#include "tests/support/wait_until.h"
#include "tests/support/network_status.h"

namespace kest::testing {

inline constexpr const char* kCity = "testcity";

// A small city: a two-direction bus line, a one-direction bus line, a metro
// line, a walking link, positions, line details.
inline std::filesystem::path writeTestCity(const std::filesystem::path& folder) {
    CityDbBuilder b;
    buildTabCity(b);
    b.company(1, "巴士一公司").lineOthers(1, "06:00|22:00", 1, "2024-01-01", "环线<br/>", "2元");
    return b.write(folder / kCity);
}

class OnlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::setMainThread();
        RunLoop::main().clear();
        clock = std::make_shared<ManualClock>();
        RunLoop::main().setClock(clock);
        Paths::setHome(home.path() / "home");
        UserDefaults::standard().reload();
        GlobalData::setProgressEnabled(false);
        bus = std::make_unique<FakeBusService>(cityDatabase(home.path() / "db"), kCity);
        ::setenv("KEST_INFO_BusServiceHost", bus->baseUrl().c_str(), 1);
        ::setenv("KEST_INFO_UpdateServiceHost", bus->baseUrl().c_str(), 1);
        stopReachabilityMonitor();
        setReachable(2);
        user().setTimeoutInterval(kHeldRequestTimeoutSeconds);
        user().setNetworkActivityIndicatorHandler({});
    }

    void TearDown() override {
        bus->releaseAll();
        // Let every request of this test finish before the next one starts.
        EXPECT_TRUE(waitUntil([this] { return user().networkActivityCount() == 0; }));
        RunLoop::main().runPending();
        bus.reset();
        RunLoop::main().clear();
        RunLoop::main().setClock(nullptr);
    }

    // The city the fake service answers from (written into `folder`).
    virtual std::filesystem::path cityDatabase(const std::filesystem::path& folder) { return writeTestCity(folder); }

    static UserControl& user() { return UserControl::sharedInstance(); }

    // Reports a reachability status as the monitor would (on the main thread).
    static void setReachable(int status) { reportReachability(status); }

    // Serves the main loop until `done` holds (waitUntil).
    static bool pumpUntil(const std::function<bool()>& done) { return waitUntil(done); }

    // The common fields of a bus request.
    Value busFields(const std::string& action) const {
        return Value{{"appkey", "Hq4NmT2xKp7D"}, {"k", action}, {"ecity", kCity}};
    }

    CityTestDir home;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<FakeBusService> bus;
};

}  // namespace kest::testing
