// Every request of the online services against a host that misbehaves: a
// reply dripping a byte at a time, a host that never answers, a gzip reply
// inflating to 2 GiB and a plain reply of 300 MB. Each request ends on its
// failure path within its time-out (shortened here), reads no further than
// the reply bound, and the main thread stays free while it runs.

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
#include "store/connection_control.h"
#include "tests/online/online_fixture.h"
#include "tests/support/hang_gate.h"
#include "tests/support/loopback_server.h"

namespace kest::testing {
namespace request_limits_test {

enum class Misbehaviour { Drip, Stall, GzipBomb, Huge };

const char* nameOf(Misbehaviour m) {
    switch (m) {
        case Misbehaviour::Drip: return "drip";
        case Misbehaviour::Stall: return "stall";
        case Misbehaviour::GzipBomb: return "gzip bomb";
        case Misbehaviour::Huge: return "300 MB";
    }
    return "";
}

// One host for every service (account, avatar, bus, update) that answers
// every request the same bad way.
class HostileHost {
public:
    HostileHost()
        : server_([this](httplib::Server& s) {
              auto handler = [this](const httplib::Request&, httplib::Response& res) { answer(res); };
              s.Get(R"(/.*)", handler);
              s.Post(R"(/.*)", handler);
          }) {}
    ~HostileHost() {
        stopping_ = true;
        gate_.releaseAll();
        server_.stop();
    }

    void set(Misbehaviour m) {
        std::lock_guard<std::mutex> lock(mutex_);
        mode_ = m;
        stream_ = std::make_shared<StreamRecord>();
    }
    std::shared_ptr<StreamRecord> stream() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stream_;
    }
    std::string baseUrl() const { return server_.baseUrl(); }
    void releaseAll() { gate_.releaseAll(); }
    // Lets the one stalled request of a case go (its client gave up already).
    void releaseOne() { gate_.release(1); }

private:
    void answer(httplib::Response& res) {
        Misbehaviour mode;
        std::shared_ptr<StreamRecord> record;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            mode = mode_;
            record = stream_;
        }
        switch (mode) {
            case Misbehaviour::Stall:
                gate_.pass();  // until the test ends
                res.status = 500;
                return;
            case Misbehaviour::GzipBomb: setGzipBomb(res, 2ull << 30, record); return;
            case Misbehaviour::Huge: setHugeBody(res, 300ull << 20, record); return;
            case Misbehaviour::Drip:
                // A space every 20 ms, until the client goes away (bounded
                // in time so the server stops by itself).
                res.set_chunked_content_provider("application/json", [this, record](std::size_t, httplib::DataSink& sink) {
                    for (int i = 0; i < 3000 && !stopping_; ++i) {
                        if (!sink.write(" ", 1)) break;
                        record->add(1);
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                    record->end(false);
                    sink.done();
                    return true;
                });
                return;
        }
    }

    HangGate gate_;
    std::mutex mutex_;
    Misbehaviour mode_ = Misbehaviour::Stall;
    std::shared_ptr<StreamRecord> stream_ = std::make_shared<StreamRecord>();
    std::atomic<bool> stopping_{false};
    LoopbackServer server_;  // last: it serves the members above
};

// How a request ended: still running, or on its failure or success path.
struct Outcome {
    std::atomic<int> state{0};  // 0 running, 1 failure, 2 success
};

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

std::vector<RequestCase> requestCases() {
    auto ended = [](std::shared_ptr<Outcome> o, bool ok) { o->state = ok ? 2 : 1; };
    return {
        {"session check",
         [ended](std::shared_ptr<Outcome> o) {
             UserControl::sharedInstance().updateSidSuccess([o, ended] { ended(o, true); }, [o, ended] { ended(o, false); });
         }},
        {"login", onWorker([ended](std::shared_ptr<Outcome> o) {
             UserControl::sharedInstance().login(Value{{"username", "kestuser"}, {"password", "secret123"}},
                                                 [o, ended](const Value&) { ended(o, true); },
                                                 [o, ended](const std::string&) { ended(o, false); });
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
             UserControl::sharedInstance().getLineInfo(":1路", kCity, [o, ended](const Value&) { ended(o, true); },
                                                       [o, ended](std::optional<std::string>) { ended(o, false); });
         })},
        {"update check", onWorker([ended](std::shared_ptr<Outcome> o) {
             ended(o, ConnectionControl::connectWithUrl(ServiceHosts::updateCheckUrl(), "get",
                                                        Value{{"appver", "1.0"}})
                          .has_value());
         })},
    };
}

class RequestLimitsTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        for (const char* key : {"KEST_INFO_UpdateServiceHost", "KEST_INFO_AvatarHost", "KEST_INFO_BusServiceHost"})
            ::setenv(key, host.baseUrl().c_str(), 1);
        ::unsetenv("KEST_INFO_MaxReplyBytes");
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
        ASSERT_TRUE(BackgroundWork::settleMain(60));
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
        for (const RequestCase& c : requestCases()) {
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
            ASSERT_TRUE(MainQueue::runMainUntil([&] { return outcome->state.load() != 0; }, 60))
                << "the request did not end";
            EXPECT_EQ(outcome->state.load(), 1) << "the failure path";
            if (m == Misbehaviour::Stall) host.releaseOne();
            ASSERT_TRUE(BackgroundWork::settleMain(60));
            if (m == Misbehaviour::GzipBomb || m == Misbehaviour::Huge) {
                // Read no further than the bound: the server never got far.
                const auto stream = host.stream();
                ASSERT_TRUE(stream->waitUntilEnded());
                EXPECT_FALSE(stream->complete());
                EXPECT_LT(stream->inflatedBytes(), 100ull << 20);
            }
        }
    }
}

}  // namespace request_limits_test
}  // namespace kest::testing
