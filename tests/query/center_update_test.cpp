// The home page's silent application update check: the interval from the
// online configuration, the stored check time, the "new version known" flag
// and the reachability condition, against a loopback update service.

#include "tests/support/app_fixture.h"

#include "online/connection.h"
#include "platform/foundation/reachability.h"
#include "query/center_view_controller.h"
#include "tests/support/loopback_server.h"
#include "tests/support/service_hosts_env.h"
#include "tests/support/network_status.h"

#include <cstdlib>
#include <mutex>

namespace kest::testing {
namespace {

class CenterUpdateTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        server.server().Get("/checkupdate4.php", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            res.set_content(reply, "application/json");
        });
        server.start();
        ::setenv("KEST_INFO_UpdateServiceHost", server.baseUrl().c_str(), 1);
        forceConnectionStatus(2);
    }
    void TearDown() override {
        restoreServiceHost("UpdateServiceHost");
        AppTest::TearDown();
    }
    void setReply(const std::string& json) {
        std::lock_guard<std::mutex> lock(mutex);
        reply = json;
    }
    // The stored form of "now" (8 hours ahead of the present).
    double shiftedNow() const { return kTenOClock + 28800; }
    // Back-dates the stored last check, as a float like the stored time itself: 12.5 hours gives
    // shiftedNow() - 45000 seconds.
    void lastCheckHoursAgo(double hours) {
        UserDefaults::standard().setFloat(DefaultsKey::kSoftwareUpdateInterval, float(shiftedNow() - hours * 3600));
    }
    // Runs the check on a new home page; true when it asked the update service.
    bool checkRuns() {
        auto home = std::make_shared<CenterViewController>();
        std::size_t before = server.requestCount();
        const float stored = UserDefaults::standard().floatForKey(DefaultsKey::kSoftwareUpdateInterval);
        home->checkDatabaseAndSoftwareUpdate();
        // A home page that started no checker means the check was skipped; no request or
        // stored-time change is then awaited.
        if (!home->checkUpdate()) return false;
        EXPECT_TRUE(home->checkUpdate()->isCheckingSoftwareUpdateInBackground());
        EXPECT_TRUE(server.waitForRequests(before + 1));
        // The answer reaches the home page on the main thread.
        EXPECT_TRUE(waitUntil(
            [&] { return UserDefaults::standard().floatForKey(DefaultsKey::kSoftwareUpdateInterval) != stored; }));
        return true;
    }

    // The handler reads `reply` under `mutex` because it runs on the server's thread while tests
    // replace it through setReply.
    LoopbackServer server{false};
    std::mutex mutex;
    std::string reply = R"({"update": 0})";
};

// With no configured value, or with "0" or "-5", the interval falls back to 259200 s (72 h); any
// other value shown is hours times 3600, so "12" gives 43200.
TEST_F(CenterUpdateTest, IntervalFromTheOnlineConfiguration) {
    struct Case {
        std::optional<std::string> hours;
        double interval;
    };
    for (const Case& c :
         {Case{std::nullopt, 259200}, Case{"12", 43200}, Case{"0", 259200}, Case{"-5", 259200}, Case{"1", 3600}}) {
        configure(c.hours ? Value{{"rezezi_CheckUpdateInterval", *c.hours}} : Value::object());
        EXPECT_EQ(CenterViewController::updateCheckInterval(), c.interval) << c.hours.value_or("(absent)");
    }
}

// The hours-ago values sit half an hour on either side of each interval: 71.5/72.5 around the
// 72-hour default, and 11.5/12.5 around "12".
TEST_F(CenterUpdateTest, CheckRunsOnlyWhenTheIntervalHasPassed) {
    struct Case {
        std::optional<std::string> hours;
        double hoursAgo;
        bool runs;
    };
    // "0" and "-5" fall back to 72 h, so 12.5 hours ago stays idle for them but 72.5 runs.
    const Case cases[] = {
        {std::nullopt, 71.5, false},      {std::nullopt, 72.5, true},      {std::string("12"), 11.5, false},
        {std::string("12"), 12.5, true},  {std::string("0"), 12.5, false}, {std::string("0"), 72.5, true},
        {std::string("-5"), 71.5, false}, {std::string("-5"), 72.5, true},
    };
    for (const Case& c : cases) {
        configure(c.hours ? Value{{"rezezi_CheckUpdateInterval", *c.hours}} : Value::object());
        // The flag is cleared for each case, since a stored new-version flag would keep the check
        // idle whatever the time.
        Registry::remove(DefaultsKey::kIsSoftwareShowNew);
        lastCheckHoursAgo(c.hoursAgo);
        EXPECT_EQ(checkRuns(), c.runs) << c.hours.value_or("(absent)") << ", last check " << c.hoursAgo << " h ago";
    }
}

TEST_F(CenterUpdateTest, FirstCheckRunsWithNothingStored) {
    EXPECT_TRUE(checkRuns());
    // The request reports the application's short version in its appver parameter.
    EXPECT_EQ(server.lastRequest()->param("appver"), Registry::info(InfoKey::kShortVersion));
}

TEST_F(CenterUpdateTest, FoundVersionIsRememberedAndStopsFurtherChecks) {
    setReply(R"({"update": 1, "ver": "9.9.0", "url": "http://example.invalid/kest.ipa"})");
    ASSERT_TRUE(checkRuns());
    EXPECT_TRUE(Registry::boolean(DefaultsKey::kIsSoftwareShowNew));
    float stored = UserDefaults::standard().floatForKey(DefaultsKey::kSoftwareUpdateInterval);
    EXPECT_EQ(stored, float(shiftedNow())) << "the time is stored 8 hours ahead, as a float";
    // However long ago the last check was, a known new version keeps it idle.
    lastCheckHoursAgo(1000);
    // Even 1000 hours after the last check, the flag set above keeps checkRuns() false.
    EXPECT_FALSE(checkRuns());
}

TEST_F(CenterUpdateTest, CheckThatFindsNothingStillStoresItsTime) {
    // The flag starts explicitly false, so the test can see that a check finding nothing leaves it
    // stored and false.
    Registry::setBoolean(DefaultsKey::kIsSoftwareShowNew, false);
    ASSERT_TRUE(checkRuns());
    EXPECT_TRUE(Registry::hasValue(DefaultsKey::kIsSoftwareShowNew));
    EXPECT_FALSE(Registry::boolean(DefaultsKey::kIsSoftwareShowNew));
    EXPECT_EQ(UserDefaults::standard().floatForKey(DefaultsKey::kSoftwareUpdateInterval), float(shiftedNow()));
    // The next one waits a full interval.
    EXPECT_FALSE(checkRuns());
}

TEST_F(CenterUpdateTest, FailedCheckStoresItsTimeToo) {
    // An unparsable reply still ends the check: the time is stored and no new version is flagged.
    setReply("not json");
    ASSERT_TRUE(checkRuns());
    EXPECT_FALSE(Registry::boolean(DefaultsKey::kIsSoftwareShowNew));
    EXPECT_EQ(UserDefaults::standard().floatForKey(DefaultsKey::kSoftwareUpdateInterval), float(shiftedNow()));
}

TEST_F(CenterUpdateTest, NoCheckWithoutConnection) {
    forceConnectionStatus(0);
    EXPECT_FALSE(checkRuns());
    // No request reached the loopback service at all, not merely no finished check.
    EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace kest::testing
