// Where positions come from: the Info setting "SimulatedLocation" (with its
// environment override), the simulated fix of tests and scripts, and the
// driver's locate command added by the map kit's start.

#include "platform/map/location_source.h"

#include "platform/map/map_kit.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/window.h"
#include "tests/support/manual_main_loop.h"
#include "tests/support/test_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace kest {
namespace location_source_test {

// Every test resets the shared source on both sides and unsets the environment override, so no
// simulated fix, provider or listener carries over from one test to the next.
class LocationSourceTest : public ::testing::Test {
protected:
    void SetUp() override { LocationSource::shared().reset(); }
    void TearDown() override {
        ::unsetenv("KEST_INFO_SimulatedLocation");
        LocationSource::shared().reset();
    }
    ManualMainLoop loop;
};

// Per these cases, a text reads as a position only when it is exactly two numeric fields, latitude
// then longitude, split by a comma. Spaces may surround them, latitude must lie within ±90 and
// longitude within ±180, and NaN is rejected.
TEST_F(LocationSourceTest, TextsReadAsPositionsOnlyWhenTheyAreOne) {
    struct Case {
        const char* text;
        std::optional<Coordinate> fix;
    };
    const Case cases[] = {
        {"31.2304,121.4737", Coordinate{31.2304, 121.4737}},
        {" 23.1 , 113.3 ", Coordinate{23.1, 113.3}},
        {"-33.9,151.2", Coordinate{-33.9, 151.2}},
        {"", std::nullopt},
        {"31.2", std::nullopt},
        {"31.2,", std::nullopt},
        {"north,east", std::nullopt},
        {"91,10", std::nullopt},
        {"10,181", std::nullopt},
        {"31.2,121.4,5", std::nullopt},
        {"nan,1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(LocationSource::parse(c.text), c.fix) << c.text;
}

TEST_F(LocationSourceTest, TheSettingTestsAndScriptsGiveTheFix) {
    LocationSource& source = LocationSource::shared();
    EXPECT_EQ(source.currentFix(), std::nullopt) << "the desktop has none by default";
    ::setenv("KEST_INFO_SimulatedLocation", "23.1291,113.2644", 1);
    // The environment value is seen by the very next currentFix call, with no restart of the
    // source.
    EXPECT_EQ(source.currentFix(), (Coordinate{23.1291, 113.2644}));
    ::setenv("KEST_INFO_SimulatedLocation", "somewhere", 1);
    // An unreadable setting yields no fix; the earlier readable value is not kept.
    EXPECT_EQ(source.currentFix(), std::nullopt);

    std::vector<std::optional<Coordinate>> heard;
    const int token = source.startListening([&](std::optional<Coordinate> fix) { heard.push_back(fix); });
    // Listeners are called from the main loop, so nothing arrives until the loop runs; the one
    // queued report then carries the current fix, which is none here.
    EXPECT_TRUE(heard.empty()) << "on the main loop";
    loop.runPending();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], std::nullopt);

    // The driver's locate, added by the map kit.
    MapKit::start("key");
    EXPECT_TRUE(MapKit::isStarted());
    TestDriver driver(std::make_shared<Window>());
    // The listener has already heard the locate fix when run returns, with no runPending call
    // here.
    ASSERT_EQ(driver.run("locate 31.2304 121.4737"), HeadlessDriver::kOk) << driver.lastError();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], (Coordinate{31.2304, 121.4737}));
    ASSERT_EQ(driver.run("locate off"), HeadlessDriver::kOk);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[2], std::nullopt) << "off also over the setting";
    // Text that does not parse as a position, or "off", fails the command.
    EXPECT_EQ(driver.run("locate here"), HeadlessDriver::kCommandFailed);
    EXPECT_EQ(driver.run("locate 31.2"), HeadlessDriver::kCommandFailed);

    // A provider answers in place of the rest; stopping ends the reports.
    source.setProvider([] { return std::optional<Coordinate>(Coordinate{1, 2}); });
    EXPECT_EQ(source.currentFix(), (Coordinate{1, 2}));
    // Once the listener stops, neither a new simulated fix nor the loop running reaches it.
    source.stopListening(token);
    source.setSimulatedLocation(Coordinate{5, 6});
    loop.runPending();
    EXPECT_EQ(heard.size(), 3u);
}

}  // namespace location_source_test
}  // namespace kest
