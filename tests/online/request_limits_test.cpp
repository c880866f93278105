// Every request of the online services and of the city packages against a
// host that misbehaves: a reply dripping a byte at a time, a host that never
// answers, a gzip reply inflating to 64 GiB and a plain reply of 300 MB. Each
// request ends on its failure path within its time-out (shortened here),
// reads no further than the reply bound, and the main thread stays free
// while it runs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "online/account_secrets.h"
#include "online/service_hosts.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/text_util.h"
#include "platform/foundation/info.h"
#include "store/connection_control.h"
#include "store/database_file_control.h"
#include "tests/online/online_fixture.h"
#include "tests/support/hostile_host.h"
#include "tests/support/wait_until.h"

namespace kest::testing {
namespace request_limits_test {

struct RequestCase {
    const char* name;
    // Starts the request as the app does and returns at once; the request
    // ends by setting the outcome.
    std::function<void(std::shared_ptr<Outcome>)> start;
};

// A synchronous call made where the app makes it: on a worker.
std::function<void(std::shared_ptr<Outcome>)> onWorker(std::function<void(std::shared_ptr<Outcome>)> call) {
    return [call = std::move(call)](std::shared_ptr<Outcome> outcome) {
        BackgroundWork::detach("request under test", [call, outcome] { call(outcome); });
    };
}

// Package downloads last as long as their objects: the table keeps them
// until the test ends.
std::vector<std::unique_ptr<DatabaseFileControl>>& downloads() {
    static std::vector<std::unique_ptr<DatabaseFileControl>> kept;
    return kept;
}

std::vector<RequestCase> requestCases(const std::string& hostUrl) {
    auto ended = [](std::shared_ptr<Outcome> o, bool ok) { o->state = ok ? 2 : 1; };
    return {
        {"session check",
         [ended](std::shared_ptr<Outcome> o) {
             UserControl::sharedInstance().updateSidSuccess([o, ended] { ended(o, true); },
                                                            [o, ended] { ended(o, false); });
         }},
        {"login", onWorker([ended](std::shared_ptr<Outcome> o) {
             UserControl::sharedInstance().login(
                 Value{{"username", "kestuser"}, {"password", "secret123"}},
                 [o, ended](const Value&) { ended(o, true); }, [o, ended](const std::string&) { ended(o, false); });
         })},
        {"profile", onWorker([ended](std::shared_ptr<Outcome> o) {
             UserControl::sharedInstance().getUserInfoSuccess([o, ended] { ended(o, true); },
                                                              [o, ended](const std::string&) { ended(o, false); });
         })},
        {"avatar",
         [ended](std::shared_ptr<Outcome> o) {
             UserControl::sharedInstance().getUserFaceWithSize(
                 100, [o, ended](std::shared_ptr<const Image>) { ended(o, true); }, [o, ended] { ended(o, false); });
         }},
        {"bus line", onWorker([ended](std::shared_ptr<Outcome> o) {
             UserControl::sharedInstance().getLineInfo(
                 ":1路", kCity, [o, ended](const Value&) { ended(o, true); },
                 [o, ended](std::optional<std::string>) { ended(o, false); });
         })},
        {"update check", onWorker([ended](std::shared_ptr<Outcome> o) {
             ended(o, ConnectionControl::connectWithUrl(ServiceHosts::updateCheckUrl(), "get", Value{{"appver", "1.0"}})
                          .has_value());
         })},
        {"city package",
         [ended, hostUrl](std::shared_ptr<Outcome> o) {
             auto& download = *downloads().emplace_back(std::make_unique<DatabaseFileControl>());
             DatabaseFileControlDelegate reports;
             reports.didFinishDownload = [o, ended](bool installed) { ended(o, installed); };
             reports.didFailDownload = [o, ended](const std::string&) { ended(o, false); };
             download.setDelegate(std::move(reports));
             // The city list announced a package of 1 MiB.
             download.downloadDBFileWithUrl(hostUrl + "/zip/beijing_20240101.data.zip", 1 << 20, "beijing");
         }},
    };
}

class RequestLimitsTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        for (const char* key : {"KEST_INFO_UpdateServiceHost", "KEST_INFO_AvatarHost", "KEST_INFO_BusServiceHost"})
            ::setenv(key, host.baseUrl().c_str(), 1);
        ::unsetenv("KEST_INFO_MaxReplyBytes");
        // A package transfer has no time-out of its own: the low-speed limit ends it.
        ::setenv("KEST_INFO_PackageLowSpeedSeconds", "1", 1);
        Info::reload();
        // Time-outs are settings: short here, so a stalled request ends soon.
        user().setTimeoutInterval(kTimeout);
        ConnectionControl::setTimeoutInterval(kTimeout);
        // A stored login, a session and an avatar path to ask about.
        AccountSecrets::shared().setAccessToken("Tstored");
        UserDefaults::standard().setString("AccessTokenExpireDate", format("%f", clock->wallTime()));
        user().setSid("S1");
        user().setUserinfo(Value{{"face", "face/1001.jpg"}});
    }
    void TearDown() override {
        host.releaseAll();
        ASSERT_TRUE(waitSettled());
        downloads().clear();
        ::unsetenv("KEST_INFO_PackageLowSpeedSeconds");
        Info::reload();
        ConnectionControl::setTimeoutInterval(60);
        AccountSecrets::shared().clear();
        user().setUserinfo(Value::object());
        OnlineTest::TearDown();
    }

    static constexpr double kTimeout = 0.5;
    HostileHost host;
};

TEST_F(RequestLimitsTest, EveryRequestEndsOnItsFailurePathWithItsReplyBoundedAndTheMainThreadFree) {
    for (Misbehaviour m : {Misbehaviour::Drip, Misbehaviour::Stall, Misbehaviour::GzipBomb, Misbehaviour::Huge}) {
        for (const RequestCase& c : requestCases(host.baseUrl())) {
            SCOPED_TRACE(std::string(c.name) + " / " + nameOf(m));
            host.set(m);
            auto outcome = std::make_shared<Outcome>();
            c.start(outcome);
            // Back at once: the request waits off the main thread, which
            // keeps running what is posted to it.
            EXPECT_EQ(outcome->state.load(), 0) << "the main thread waited for the request";
            bool served = false;
            MainQueue::async([&served] { served = true; });
            RunLoop::main().runPending();
            EXPECT_TRUE(served);
            // (A stalled request's server side counts as held work, which
            // settling does not wait for: wait for the outcome itself.)
            ASSERT_TRUE(waitUntil([&] { return outcome->state.load() != 0; })) << "the request did not end";
            EXPECT_EQ(outcome->state.load(), 1) << "the failure path";
            if (m == Misbehaviour::Stall) host.releaseOne();
            ASSERT_TRUE(waitSettled());
            if (m == Misbehaviour::GzipBomb || m == Misbehaviour::Huge) {
                // Read no further than the bound: the server never got to the
                // end, and the plain body's server not far (kGzipBombBytes).
                const auto stream = host.stream();
                ASSERT_TRUE(stream->waitUntilEnded());
                EXPECT_FALSE(stream->complete());
                if (m == Misbehaviour::Huge) {
                    EXPECT_LT(stream->inflatedBytes(), 100ull << 20);
                }
            }
        }
    }
}

}  // namespace request_limits_test
}  // namespace kest::testing
