// The desktop's positioning service behind the location source: a fake of
// the client gives fixes, updates and a refusal; a simulated position in any
// of its forms wins and leaves the service alone; and the real GeoClue client
// with no D-Bus at all gives a map view exactly one failure.

#include "platform/map/geoclue_location_client.h"
#include "platform/map/location_client.h"
#include "platform/map/location_source.h"

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/map/map_view.h"
#include "tests/support/fake_location_client.h"
#include "tests/support/manual_main_loop.h"
#include "tests/support/no_dbus.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kest {
namespace location_client_test {

using FakeClient = FakeLocationClient;

constexpr Coordinate kPeoplesSquare{31.2323, 121.4692};
constexpr Coordinate kBund{31.2400, 121.4900};
constexpr Coordinate kSimulated{23.1291, 113.2644};

class LocationClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocationSource::shared().reset();
        Log::setSink([this](std::string_view line) { log.emplace_back(line); });
    }
    void TearDown() override {
        for (const int token : tokens) source().stopListening(token);
        Log::setSink({});
        ::unsetenv("KEST_INFO_SimulatedLocation");
        LocationSource::shared().reset();
    }

    int listen() {
        tokens.push_back(source().startListening([this](std::optional<Coordinate> fix) { heard.push_back(fix); }));
        return tokens.back();
    }
    static LocationSource& source() { return LocationSource::shared(); }
    bool logged(std::string_view text) const {
        for (const std::string& line : log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    ManualMainLoop loop;
    std::shared_ptr<FakeClient> client = std::make_shared<FakeClient>();
    std::vector<std::optional<Coordinate>> heard;
    std::vector<std::string> log;
    std::vector<int> tokens;
};

TEST_F(LocationClientTest, FixesAndUpdatesReachListenersWhileTheyListen) {
    source().setClient(client);
    EXPECT_EQ(client->starts, 0) << "nothing is asked before anyone listens";

    const int first = listen();
    EXPECT_EQ(client->starts, 1);
    EXPECT_TRUE(source().isClientRunning());
    loop.runPending();
    EXPECT_TRUE(heard.empty()) << "no failure while the service looks for the position";

    client->report(kPeoplesSquare);
    EXPECT_TRUE(heard.empty()) << "delivered on the main loop";
    loop.runPending();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], kPeoplesSquare);
    EXPECT_EQ(source().currentFix(), kPeoplesSquare);

    client->report(kBund);
    loop.runPending();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], kBund);

    // A second listener hears the running service's latest fix at once.
    const int second = listen();
    loop.runPending();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[2], kBund);
    EXPECT_EQ(client->starts, 1);

    // A view switching its location off and on again keeps the service.
    source().stopListening(second);
    source().stopListening(first);
    const int again = listen();
    loop.runPending();
    EXPECT_EQ(client->stops, 0);
    EXPECT_EQ(heard.size(), 4u);

    // The last listener leaves: the service stops a turn later, and what it
    // still reports reaches nobody.
    source().stopListening(again);
    EXPECT_EQ(client->stops, 0);
    loop.runPending();
    EXPECT_EQ(client->stops, 1);
    EXPECT_FALSE(source().isClientRunning());
    client->report(kPeoplesSquare);
    loop.runPending();
    EXPECT_EQ(heard.size(), 4u);
    EXPECT_EQ(source().currentFix(), std::nullopt) << "no stale fix after the stop";

    // Listening again asks afresh: the old fix is not handed out as new.
    listen();
    EXPECT_EQ(client->starts, 2);
    loop.runPending();
    EXPECT_EQ(heard.size(), 4u);
    client->report(kBund);
    loop.runPending();
    ASSERT_EQ(heard.size(), 5u);
    EXPECT_EQ(heard[4], kBund);
}

TEST_F(LocationClientTest, ARefusalIsOneFailureForEachListenerAndTheLogSaysWhy) {
    source().setClient(client);
    struct Delegate : MapViewDelegate {
        void mapViewDidFailToLocateUser(MapView&, const std::string&) override { ++failures; }
        void mapViewDidUpdateUserLocation(MapView&, const MapUserLocation&) override { ++fixes; }
        int failures = 0;
        int fixes = 0;
    } delegate;
    MapView map(Rect{0, 0, 320, 400});
    map.setDelegate(&delegate);
    map.setShowsUserLocation(true);
    listen();
    EXPECT_EQ(client->starts, 1);

    client->refuse("GeoClue refused to start: Agent not registered");
    loop.runPending();
    EXPECT_EQ(delegate.failures, 1);
    EXPECT_EQ(delegate.fixes, 0);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], std::nullopt);
    EXPECT_TRUE(source().hasClientFailed());
    EXPECT_FALSE(source().isClientRunning());
    EXPECT_TRUE(logged("Agent not registered")) << "the log says why";

    // Anything the service sends afterwards is dropped; later requests fail
    // at once, as without a service, and it is not asked again.
    client->report(kBund);
    client->refuse("again");
    loop.runPending();
    EXPECT_EQ(delegate.failures, 1);
    EXPECT_EQ(heard.size(), 1u);
    map.setShowsUserLocation(false);
    map.setShowsUserLocation(true);
    loop.runPending();
    EXPECT_EQ(delegate.failures, 2);
    EXPECT_EQ(client->starts, 1);
    std::size_t reasons = 0;
    for (const std::string& line : log) reasons += line.find("positioning service") != std::string::npos;
    EXPECT_EQ(reasons, 1u) << "one log line";
    map.setShowsUserLocation(false);
}

TEST_F(LocationClientTest, ASimulatedPositionAlwaysWinsAndLeavesTheServiceAlone) {
    struct Case {
        const char* name;
        std::function<void()> configure;
        std::optional<Coordinate> expected;
    };
    const std::vector<Case> cases = {
        {"the Info setting", [] { ::setenv("KEST_INFO_SimulatedLocation", "23.1291,113.2644", 1); }, kSimulated},
        {"an unreadable Info setting", [] { ::setenv("KEST_INFO_SimulatedLocation", "somewhere", 1); }, std::nullopt},
        {"locate LAT LNG", [] { LocationSource::shared().setSimulatedLocation(kSimulated); }, kSimulated},
        {"locate off", [] { LocationSource::shared().setSimulatedLocation(std::nullopt); }, std::nullopt},
        {"a provider", [] { LocationSource::shared().setProvider([] { return std::optional(kSimulated); }); },
         kSimulated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source().reset();
        ::unsetenv("KEST_INFO_SimulatedLocation");
        client = std::make_shared<FakeClient>();
        heard.clear();

        // Configured before anyone listens: the service is never started.
        source().setClient(client);
        c.configure();
        const int token = listen();
        loop.runPending();
        EXPECT_EQ(client->starts, 0);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0], c.expected);
        source().stopListening(token);
        loop.runPending();
        EXPECT_EQ(client->stops, 0);
    }

    // Configured while the service runs: it stops, the listener hears the
    // simulated fix, and the service's later reports are dropped.
    source().reset();
    ::unsetenv("KEST_INFO_SimulatedLocation");
    client = std::make_shared<FakeClient>();
    heard.clear();
    source().setClient(client);
    listen();
    client->report(kBund);
    loop.runPending();
    source().setSimulatedLocation(kSimulated);
    EXPECT_EQ(client->stops, 1);
    client->report(kPeoplesSquare);
    loop.runPending();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], kBund);
    EXPECT_EQ(heard[1], kSimulated);
    EXPECT_EQ(source().currentFix(), kSimulated);
}

TEST_F(LocationClientTest, WithoutDBusTheRealClientGivesOneFailure) {
    NoDBus none("DBUS_SYSTEM_BUS_ADDRESS");

    source().setClient(std::make_shared<GeoClueLocationClient>("kest"));
    listen();
    EXPECT_TRUE(waitUntil([this] { return !heard.empty(); }));
    source().setClient(nullptr);  // joins the client's thread: nothing more can come
    loop.runPending();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], std::nullopt);
    EXPECT_TRUE(logged("positioning service is unavailable"));
}

}  // namespace location_client_test
}  // namespace kest
