// Ending the application while work it started in the background still runs:
// nothing of that work outlives the application object, and nothing reads
// it after it is gone (the sanitizer build checks the second).

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/reachability.h"
#include "platform/map/coordinate.h"
#include "tests/support/center_nav_fixture.h"
#include "tests/support/fake_bus_service.h"
#include "tests/support/wait_until.h"
#include "tests/support/service_hosts_env.h"
#include "tests/support/network_status.h"

namespace kest::testing {
namespace {

class AppExitTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        installDemoCity();
        bus = std::make_unique<FakeBusService>(AppTest::home.cityDbPath(DemoCity::kPinyin), DemoCity::kPinyin);
        ::setenv("KEST_INFO_BusServiceHost", bus->baseUrl().c_str(), 1);
    }
    void TearDown() override {
        if (bus) bus->releaseAll();
        HomeTest::TearDown();
        bus.reset();
        restoreServiceHost("BusServiceHost");
    }
    std::unique_ptr<FakeBusService> bus;
};

// A nearby look-up asks the bus service in online mode.
void lookUpNearby(AppDelegate* app) { app->getNearStationsWithCenter(Coordinate{31.2304, 121.4737}, 1000); }

struct ExitCase {
    const char* name;
    std::function<void(AppDelegate*, FakeBusService&)> start;
};

class AppExitCaseTest : public AppExitTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(AppExitCaseTest, TheApplicationEndsOnlyAfterTheWorkItStartedInTheBackground) {
    launchHome(false, true);  // the database is installed already
    reportReachability(2);
    bus->setMode(FakeBusService::Mode::Hang);
    GetParam().start(app.get(), *bus);
    ASSERT_TRUE(bus->waitForHeld(1));
    ASSERT_GT(BackgroundWork::inFlight(), 0u);
    // The process ends: the application object goes with the request still open.
    nav.reset();
    home.reset();
    app.reset();
    EXPECT_EQ(BackgroundWork::inFlight(), 0u);
    // The service answers after all: whatever still ran would go on now.
    bus->releaseAll();
    EXPECT_TRUE(waitUntil([] { return BackgroundWork::inFlight() == 0; }));
    // Work is accepted again (a test process starts the next application).
    bool ran = false;
    BackgroundWork::detach("after", [&ran] { ran = true; });
    EXPECT_TRUE(waitUntil([] { return BackgroundWork::inFlight() == 0; }));
    EXPECT_TRUE(ran);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AppExitCaseTest,
    ::testing::Values(
        ExitCase{"Worker", [](AppDelegate* app,
                              FakeBusService&) { BackgroundWork::detach("nearby", [app] { lookUpNearby(app); }); }},
        ExitCase{"GlobalQueue",
                 [](AppDelegate* app, FakeBusService&) { GlobalQueue::async([app] { lookUpNearby(app); }); }},
        ExitCase{"AsyncRequest",
                 [](AppDelegate*, FakeBusService& service) {
                     HttpClient::sendAsync(
                         HttpRequest::postForm(service.baseUrl() + "/bus_api_new.php", {{"k", "near"}}),
                         [](HttpResponse) {});
                 }}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kest::testing
