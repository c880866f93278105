/*
 * Tests Reachability, which holds a status with a change callback, offers a one-shot TCP probe,
 * and runs a periodic monitor on the main run loop. ManualMainLoop lets the tests run posted tasks
 * and move the clock by hand. The callback records each reported status together with status()
 * read inside it; equal pairs prove the value is stored before the callback runs. Status 0 counts
 * as not reachable and positive values as reachable; kUnknown holds until the first report.
 */
#include "platform/foundation/reachability.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/support/loopback_server.h"
#include "tests/support/manual_main_loop.h"
#include "tests/support/wait_until.h"

namespace kest {
namespace {

class ReachabilityTest : public ::testing::Test {
protected:
    ManualMainLoop loop;
    Reachability monitor;
    std::vector<std::pair<int, int>> reports;  // (argument, status seen inside the callback)

    void SetUp() override {
        monitor.setStatusChangeCallback([this](int status) { reports.emplace_back(status, monitor.status()); });
    }
};

TEST_F(ReachabilityTest, UnknownUntilTheFirstReport) {
    EXPECT_EQ(monitor.status(), Reachability::kUnknown);
    EXPECT_FALSE(monitor.isReachable());
    EXPECT_TRUE(reports.empty());
}

TEST_F(ReachabilityTest, InjectedStatusIsStoredBeforeTheCallbackRuns) {
    struct Case {
        int status;
        bool reachable;
    };
    for (const Case c : {Case{2, true}, Case{0, false}, Case{1, true}, Case{0, false}}) {
        monitor.setStatusForTesting(c.status);
        EXPECT_EQ(monitor.status(), c.status);
        EXPECT_EQ(monitor.isReachable(), c.reachable);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), std::make_pair(c.status, c.status));
    }
    EXPECT_EQ(reports.size(), 4u);
}

TEST_F(ReachabilityTest, InjectionFromAnotherThreadArrivesOnTheMainQueue) {
    // A status set from another thread is posted to the main queue, not applied; it stays unknown
    // until runPending runs that one task.
    std::thread([this] { monitor.setStatusForTesting(2); }).join();
    EXPECT_EQ(monitor.status(), Reachability::kUnknown);
    EXPECT_EQ(loop.runPending(), 1);
    EXPECT_EQ(monitor.status(), 2);
    ASSERT_EQ(reports.size(), 1u);
}

TEST_F(ReachabilityTest, ANewCallbackReplacesTheOldOne) {
    std::vector<int> second;
    // Only the newest callback is called; the fixture's recorder gets nothing.
    monitor.setStatusChangeCallback([&](int status) { second.push_back(status); });
    monitor.setStatusForTesting(2);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(second, std::vector<int>{2});
}

TEST_F(ReachabilityTest, ProbeSeesAListeningPortAndNotAClosedOne) {
    LoopbackServer server;
    EXPECT_TRUE(Reachability::probe("127.0.0.1", server.port(), 5));
    EXPECT_TRUE(Reachability::probe("localhost", server.port(), 5));
    // A port with nothing listening, an empty host and port 0 all probe false.
    EXPECT_FALSE(Reachability::probe("127.0.0.1", closedLoopbackPort(), 5));
    EXPECT_FALSE(Reachability::probe("", server.port(), 5));
    EXPECT_FALSE(Reachability::probe("127.0.0.1", 0, 5));
}

TEST_F(ReachabilityTest, MonitorReportsTheFirstProbeThenChangesOnItsClock) {
    auto server = std::make_unique<LoopbackServer>();
    const int port = server->port();
    // The interval is counted on the main loop's clock, which in this test moves only through
    // loop.advance.
    monitor.setProbeInterval(30);
    monitor.startMonitoring("127.0.0.1", port);
    EXPECT_TRUE(monitor.isMonitoring());
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }));
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{2, 2}}));

    // The next probe waits for the main loop's clock.
    server.reset();
    // Once the first probe has reported, exactly one next probe is scheduled; after 29 units it
    // has not run, and the 30th unit fires it.
    ASSERT_TRUE(waitUntil([&] { return RunLoop::main().pendingCount() == 1; }));
    loop.advance(29);
    EXPECT_EQ(reports.size(), 1u);
    loop.advance(1);
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    // The server is gone, so the second probe reports 0.
    EXPECT_EQ(reports.back(), std::make_pair(0, 0));

    monitor.stopMonitoring();
    EXPECT_FALSE(monitor.isMonitoring());
    // Stopping removes the scheduled probe from the main loop.
    EXPECT_EQ(RunLoop::main().pendingCount(), 0u);
}

// A test forces a status only once the monitor is stopped: the report of a
// probe still running then never arrives to overwrite it.
TEST_F(ReachabilityTest, AStatusForcedAfterTheStopOutlivesTheProbeInFlight) {
    LoopbackServer server;
    monitor.startMonitoring("127.0.0.1", server.port());  // this probe finds the port open
    monitor.stopMonitoring();
    monitor.setStatusForTesting(Reachability::kNotReachable);
    // After the stop, the probe's posted result must not replace the forced 0; the only report is
    // the forced one.
    ASSERT_TRUE(waitSettled()) << "the probe ended and posted what it found";
    loop.runPending();
    EXPECT_EQ(monitor.status(), Reachability::kNotReachable);
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(RunLoop::main().pendingCount(), 0u) << "and no later probe is planned";
}

// shared() returns the same object on every call.
TEST(ReachabilitySharedTest, SharedIsOneMonitor) { EXPECT_EQ(&Reachability::shared(), &Reachability::shared()); }

}  // namespace
}  // namespace kest
