/*
 * Exercises the request layer of UserControl against a fake bus service, local loopback servers
 * and a controllable clock. It covers how a checked request is sent synchronously or
 * asynchronously, when the on-disk reply cache answers, is written, kept or dropped, and how
 * failed, slow, oversized, malformed or redirected replies reach the caller. RequestLayerTest
 * builds station-search forms and sends them all through sendCheckedRequest with a reader that
 * takes any JSON object, recording in a Reply what the callback heard. Synchronous sends have
 * called back before they return, while asynchronous ones deliver through the main run loop, so
 * those tests pump it before checking. Cache state is checked on disk through the data file and
 * its "_t" time file, both named by ReplyCache::keyFor, and a last test checks the digests of
 * UserControl::md5.
 */
#include <atomic>
#include "tests/support/network_status.h"
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "online/reply_cache.h"
#include "online/service_hosts.h"
#include "platform/foundation/digest.h"
#include "platform/foundation/log.h"
#include "platform/ui/application.h"
#include "tests/online/online_fixture.h"

namespace kest::testing {
namespace {

// Shared helpers: form building, senders for both modes that record the callback into a Reply, and
// a direct check of the cache files for a form.
class RequestLayerTest : public OnlineTest {
protected:
    // A bus station search: cheap, cacheable, answered by the fake.
    Value stationSearch(const std::string& keyword) const {
        // Starts from busFields for "find_zhans" and adds the keyword and a result count, both as
        // strings; the fake bus service answers this form.
        Value params = busFields("find_zhans");
        params["q"] = keyword;
        params["num"] = "20";
        return params;
    }
    // Both the default target of sendSync/sendAsync and the URL half of the cache key used by
    // cacheFilesExist, so the two always agree.
    std::string url() const { return bus->url("/bus_api_new.php"); }

    // What the caller heard of one request.
    struct Reply {
        // Number of callbacks; tests expect exactly 1 for every synchronous send and 0 where a
        // failed asynchronous request must stay silent.
        int calls = 0;
        bool replied = false;        // a reply came, usable or not
        bool json = false;           // it was UTF-8 JSON
        std::optional<Value> value;  // a reply with a 2xx status that the reader took
        bool onMainThread = false;

        // Copies replied and json on every call, but keeps a value only when the reply is both ok
        // and usable, so an error status or a reply the reader refused leaves value empty.
        void hear(UserControl::CheckedReply checked) {
            ++calls;
            replied = checked.replied;
            json = checked.json;
            if (checked.ok && checked.usable) value = std::move(checked.value);
            // Checked by the asynchronous tests: delivery must come through the main queue even
            // when the send started on another thread.
            onMainThread = RunLoop::isMainThread();
        }
    };

    // A reader that takes any JSON object whole.
    static UserControl::CheckedReply readAnyObject(const Value& reply) {
        // A reply that is not an object is returned without usable or keep set, so it reaches the
        // caller as no value and, as the tests expect, is not cached.
        UserControl::CheckedReply checked;
        if (!reply.is_object()) return checked;
        checked.usable = true;
        // Marking the reply to keep is what lets cacheable codes store it; the cache tests rely on
        // objects read here being written to disk.
        checked.keep = true;
        checked.value = reply;
        return checked;
    }

    // The first argument true selects synchronous mode; the callback captures reply by reference,
    // which relies on the call having called back before sendCheckedRequest returns. Files are
    // empty except in the multipart test.
    static Reply sendSyncTo(const std::string& target, const Value& params, int cache,
                            std::vector<UploadFile> files = {}) {
        Reply reply;
        user().sendCheckedRequest(
            true, target, cache, params, &readAnyObject,
            [&](UserControl::CheckedReply checked) { reply.hear(std::move(checked)); }, std::move(files));
        return reply;
    }

    // The Reply is shared and captured by value, so it outlives this call and the asynchronous
    // callback can fill it later while the test polls calls through pumpUntil.
    static std::shared_ptr<Reply> sendAsyncTo(const std::string& target, const Value& params, int cache) {
        auto reply = std::make_shared<Reply>();
        user().sendCheckedRequest(false, target, cache, params, &readAnyObject,
                                  [reply](UserControl::CheckedReply checked) { reply->hear(std::move(checked)); });
        return reply;
    }

    Reply sendSync(const Value& params, int cache) { return sendSyncTo(url(), params, cache); }
    std::shared_ptr<Reply> sendAsync(const Value& params, int cache) { return sendAsyncTo(url(), params, cache); }

    // A cache entry is two files, the reply stored under the key and its dates under the key plus
    // "_t"; only both together count as an entry here.
    bool cacheFilesExist(const Value& params) const {
        std::string key = ReplyCache::keyFor(url(), params);
        return Files::exists(ReplyCache::folder() / key) && Files::exists(ReplyCache::folder() / (key + "_t"));
    }
};

// The keyword mixes non-ASCII text, spaces, "&" and "=", so the fake must decode exactly the
// original value from the form body.
TEST_F(RequestLayerTest, SyncRequestSendsEscapedFormAndCallsBackBeforeReturning) {
    Value params = stationSearch("人民 & =广场");
    Reply reply = sendSync(params, 3);
    ASSERT_EQ(reply.calls, 1);
    ASSERT_TRUE(reply.value);
    ASSERT_EQ(bus->busRequests().size(), 1u);
    RecordedRequest request = bus->busRequests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.param("q"), "人民 & =广场");
    EXPECT_EQ(request.param("num"), "20");
    EXPECT_EQ(request.header("Accept-Encoding"), "gzip");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    // Every byte but letters, digits, "-", "_" and "." is escaped on the wire.
    EXPECT_NE(request.body.find("q=%E4%BA%BA%E6%B0%91%20%26%20%3D"), std::string::npos) << request.body;
    // An "error_message" of "0" is what the fake returns for a search it answered.
    EXPECT_EQ(reply.value->at("error_message"), "0");
}

// With code 3 the second identical form is answered from disk: the fake saw one request, both
// callbacks carry the same value, and the entry's two files exist.
TEST_F(RequestLayerTest, RepeatedRequestIsAnsweredFromTheCacheWithoutNetwork) {
    Value params = stationSearch("外滩");
    Reply first = sendSync(params, 3);
    Reply second = sendSync(params, 3);
    EXPECT_EQ(bus->busRequests().size(), 1u);
    ASSERT_TRUE(first.value);
    EXPECT_EQ(first.value, second.value);
    EXPECT_TRUE(cacheFilesExist(params));
}

// code is the cache argument passed to the sender; seconds is how long the test expects an entry
// of that code to answer before it is stale.
struct Lifetime {
    int code;
    double seconds;
};

class CacheLifetimeTest : public RequestLayerTest, public ::testing::WithParamInterface<Lifetime> {};

// Each code is run through the same life: stored, answered until its lifetime, resent after it,
// and still answered offline long after expiry.
TEST_P(CacheLifetimeTest, EntryAnswersUntilItsExpiryDateThenTheRequestIsSentAgain) {
    const Lifetime lifetime = GetParam();
    Value params = stationSearch("陆家嘴");
    sendSync(params, lifetime.code);
    ASSERT_EQ(bus->busRequests().size(), 1u);
    ASSERT_TRUE(cacheFilesExist(params));

    clock->advance(lifetime.seconds);  // expiry equal to now counts as fresh
    sendSync(params, lifetime.code);
    // A lifetime of 0 already resends at the same instant: code 3 after advancing 86400 s still
    // answers from disk (1 request), while code 2 after advancing 0 s sends again (2 requests).
    const std::size_t expectedAtExpiry = lifetime.seconds == 0 ? 2u : 1u;
    EXPECT_EQ(bus->busRequests().size(), expectedAtExpiry);

    // 1.5 s past the lifetime the entry is stale for every code, so this send must reach the
    // network and replace the entry.
    clock->advance(1.5);
    sendSync(params, lifetime.code);
    EXPECT_EQ(bus->busRequests().size(), expectedAtExpiry + 1);
    // The new reply replaced the entry: its dates start again from now.
    std::string key = ReplyCache::keyFor(url(), params);
    auto dates = ReplyCache::parseTimeFile(Files::read(ReplyCache::folder() / (key + "_t")).value_or(""));
    ASSERT_TRUE(dates && dates->cacheDate);
    // The time file holds the cache date in whole seconds, so it equals the floored clock of the
    // resend; a wall time of 1000.7 would be stored as 1000.
    EXPECT_EQ(*dates->cacheDate, std::floor(clock->wallTime()));

    // Offline the expired entry still answers both senders, without a request.
    setReachable(0);
    // Advancing well past any lifetime shows that, while offline, the age of the entry no longer
    // matters.
    clock->advance(lifetime.seconds + 100);
    Reply offline = sendSync(params, lifetime.code);
    ASSERT_TRUE(offline.value);
    EXPECT_NE(dumpJson(*offline.value).find("陆家嘴"), std::string::npos);
    auto offlineAsync = sendAsync(params, lifetime.code);
    // The asynchronous offline hit is still delivered later through the main queue, so the run
    // loop is pumped until its one callback arrives.
    ASSERT_TRUE(pumpUntil([&] { return offlineAsync->calls == 1; }));
    EXPECT_EQ(offlineAsync->value, offline.value);
    EXPECT_EQ(bus->busRequests().size(), expectedAtExpiry + 1);
}

// Lifetimes in seconds: 86400 is one day, 259200 three days, 604800 seven days, 2592000 thirty
// days; codes 2 and 9 both have 0.
INSTANTIATE_TEST_SUITE_P(Codes, CacheLifetimeTest,
                         ::testing::Values(Lifetime{2, 0}, Lifetime{3, 86400}, Lifetime{4, 259200}, Lifetime{5, 604800},
                                           Lifetime{6, 2592000}, Lifetime{9, 0}));

// Code 1 never writes an entry, so two sends make two requests, yet it still reads a fresh entry
// stored under another code for the same key.
TEST_F(RequestLayerTest, CodeOneStoresNothingButAFreshEntryOfTheSameKeyAnswers) {
    Value params = stationSearch("世纪");
    sendSync(params, 1);
    EXPECT_FALSE(cacheFilesExist(params));
    sendSync(params, 1);
    EXPECT_EQ(bus->busRequests().size(), 2u);

    // Stores a code-3 entry directly for the same URL and form, so the third code-1 send is
    // answered without a request.
    user().writeCacheWithURL(url(), params, 3, R"({"error_message":"0","data":["cached"]})");
    Reply reply = sendSync(params, 1);
    EXPECT_EQ(bus->busRequests().size(), 2u);
    EXPECT_EQ(reply.value, parseJson(R"({"error_message":"0","data":["cached"]})"));
}

// The account's requests: the cache is neither read nor written, online or
// offline, even where an entry of the same key lies fresh.
TEST_F(RequestLayerTest, NeverCachedNeitherReadsNorWritesTheCache) {
    Value params = stationSearch("世纪");
    Reply sent = sendSync(params, UserControl::kNeverCached);
    ASSERT_TRUE(sent.value);
    EXPECT_FALSE(cacheFilesExist(params));
    user().writeCacheWithURL(url(), params, 3, R"({"error_message":"0","data":["cached"]})");
    // The fresh entry written just above is ignored: the reply equals the first network reply and
    // the fake counts a second request.
    Reply again = sendSync(params, UserControl::kNeverCached);
    EXPECT_EQ(again.value, sent.value);
    EXPECT_EQ(bus->busRequests().size(), 2u);
    setReachable(0);
    // Offline with the cache bypassed there is nothing to answer with: one callback with replied
    // false and no request sent.
    Reply offline = sendSync(params, UserControl::kNeverCached);
    EXPECT_EQ(offline.calls, 1);
    EXPECT_FALSE(offline.replied);
    EXPECT_EQ(bus->busRequests().size(), 2u);
}

// Offline with no entry for the key, the synchronous send calls back once with no reply, sends
// nothing and never raises the activity counter.
TEST_F(RequestLayerTest, OfflineMissDoesNotSendAndGivesNothing) {
    setReachable(0);
    Reply reply = sendSync(stationSearch("外滩"), 3);
    EXPECT_EQ(reply.calls, 1);
    EXPECT_FALSE(reply.replied);
    EXPECT_EQ(bus->requestCount(), 0u);
    EXPECT_EQ(user().networkActivityCount(), 0);
}

// A status of -1 stands for no reachability report yet; synchronous sends then count as offline,
// while asynchronous ones are attempted and call back on the main thread.
TEST_F(RequestLayerTest, BeforeTheFirstReportSyncCountsAsOfflineWhileAsyncIsSentAnyway) {
    forceConnectionStatus(-1);
    ASSERT_FALSE(Connection::sharedConnection().isReachability());
    Reply sync = sendSync(stationSearch("外滩"), 3);
    EXPECT_FALSE(sync.replied);
    EXPECT_EQ(bus->requestCount(), 0u);

    auto async = sendAsync(stationSearch("外滩"), 3);
    ASSERT_TRUE(pumpUntil([&] { return async->calls == 1; }));
    EXPECT_EQ(bus->requestCount(), 1u);
    EXPECT_TRUE(async->onMainThread);
}

TEST_F(RequestLayerTest, ErrorPageIsAFailedReplyThatIsNotCachedAndKeepsTheOldEntry) {
    Value params = stationSearch("南京");
    sendSync(params, 3);
    std::string key = ReplyCache::keyFor(url(), params);
    // Snapshots the bytes of both entry files so the later failures can be shown to have left them
    // untouched.
    std::string storedData = *Files::read(ReplyCache::folder() / key);
    std::string storedTime = *Files::read(ReplyCache::folder() / (key + "_t"));

    clock->advance(86400 + 10);  // expired: the next call asks the server
    // In Fail mode the fake answers with a page that is not JSON: a reply came, but it carries no
    // value.
    bus->setMode(FakeBusService::Mode::Fail);
    Reply reply = sendSync(params, 3);
    EXPECT_TRUE(reply.replied);
    EXPECT_FALSE(reply.json);
    EXPECT_FALSE(reply.value);
    // Byte-for-byte equality shows a failed reply neither overwrites nor removes the expired
    // entry, though the entry did not answer this request.
    EXPECT_EQ(*Files::read(ReplyCache::folder() / key), storedData);
    EXPECT_EQ(*Files::read(ReplyCache::folder() / (key + "_t")), storedTime);

    // A garbled body gives the same outcome as the error page: replied, not JSON, no value, and
    // the stored data unchanged.
    bus->setMode(FakeBusService::Mode::Garbage);
    Reply garbage = sendSync(params, 3);
    EXPECT_TRUE(garbage.replied);
    EXPECT_FALSE(garbage.json);
    EXPECT_FALSE(garbage.value);
    EXPECT_EQ(*Files::read(ReplyCache::folder() / key), storedData);
}

TEST_F(RequestLayerTest, RefusedConnectionIsNoReply) {
    ::setenv("KEST_INFO_BusServiceHost", ("http://127.0.0.1:" + std::to_string(closedLoopbackPort())).c_str(), 1);
    // The bus host override set just above points at a closed loopback port, so the connection is
    // refused: one callback, no reply, and the activity counter back at 0.
    Reply reply = sendSyncTo(ServiceHosts::busApiUrl(), stationSearch("外滩"), 3);
    EXPECT_EQ(reply.calls, 1);
    EXPECT_FALSE(reply.replied);
    EXPECT_EQ(user().networkActivityCount(), 0);
}

TEST_F(RequestLayerTest, SlowServerHitsTheTimeOut) {
    // A 0.3 s timeout against a server in Hang mode ends the request with one callback and no
    // reply, and nothing is stored.
    user().setTimeoutInterval(0.3);
    bus->setMode(FakeBusService::Mode::Hang);
    Reply reply = sendSync(stationSearch("外滩"), 3);
    EXPECT_EQ(reply.calls, 1);
    EXPECT_FALSE(reply.replied);
    EXPECT_FALSE(cacheFilesExist(stationSearch("外滩")));
    // Lets the fake's held handler finish so the server is not left blocked when the test ends.
    bus->releaseAll();
}

TEST_F(RequestLayerTest, ReplyCutOffByTheTimeOutIsNoReplyAndIsNotCached) {
    // The server announces a longer body, sends a whole JSON object and then
    // stalls: what arrived parses, but the transfer never completed.
    const std::string head = R"({"error_message":"0","data":["partial"]})";
    // The flag and condition variable let the content provider block on the server thread until
    // the test lets it go.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    auto release = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    };
    LoopbackServer stalling([&](httplib::Server& server) {
        server.Post("/stall", [&](const httplib::Request&, httplib::Response& response) {
            // The announced length is the object's size plus 64 bytes, so the client waits for
            // bytes that never come even though what it holds parses.
            response.set_content_provider(head.size() + 64, "application/json",
                                          [&](size_t offset, size_t, httplib::DataSink& sink) {
                                              // The first call, at offset 0, writes the whole JSON
                                              // object at once; any later call blocks until
                                              // released.
                                              if (offset == 0) return sink.write(head.data(), head.size());
                                              std::unique_lock<std::mutex> lock(mutex);
                                              changed.wait(lock, [&] { return released; });
                                              // Returning false after release aborts the response,
                                              // so the transfer never completes.
                                              return false;
                                          });
        });
    });
    // Its destructor runs release on every exit path, including a failed ASSERT; being declared
    // after the server, it is destroyed first, which wakes the stalled provider before the server
    // stops.
    struct Release {
        std::function<void()> run;
        ~Release() { run(); }
    } releaseOnExit{release};

    user().setTimeoutInterval(0.3);
    const Value params = Value{{"q", "外滩"}};
    Reply reply = sendSyncTo(stalling.url("/stall"), params, 3);
    EXPECT_EQ(reply.calls, 1);
    // The complete-looking object that did arrive still counts as no reply, because the transfer
    // was cut off by the timeout.
    EXPECT_FALSE(reply.replied);
    std::string key = ReplyCache::keyFor(stalling.url("/stall"), params);
    EXPECT_FALSE(Files::exists(ReplyCache::folder() / key));
    EXPECT_EQ(user().networkActivityCount(), 0);
}

TEST_F(RequestLayerTest, AsyncReplyArrivesOnTheMainQueueAndIsCached) {
    Value params = stationSearch("陆家嘴");
    std::shared_ptr<Reply> reply;
    // Sending from another thread, then waiting for the main queue, shows delivery goes to the
    // main thread whatever thread called.
    std::thread caller([&] { reply = sendAsync(params, 3); });
    caller.join();
    ASSERT_TRUE(pumpUntil([&] { return reply->calls == 1; }));
    EXPECT_TRUE(reply->onMainThread);
    EXPECT_TRUE(cacheFilesExist(params));

    // A cache hit also comes through the main queue, never inline.
    auto hit = sendAsync(params, 3);
    // A cache hit is queued rather than delivered inline, so right after the send nothing has been
    // heard.
    EXPECT_EQ(hit->calls, 0);
    ASSERT_TRUE(pumpUntil([&] { return hit->calls == 1; }));
    ASSERT_TRUE(reply->value);
    EXPECT_EQ(hit->value, reply->value);
    EXPECT_EQ(bus->busRequests().size(), 1u);
}

TEST_F(RequestLayerTest, FailedAsyncRequestNeverCallsBack) {
    bus->setMode(FakeBusService::Mode::Fail);
    auto failed = sendAsync(stationSearch("外滩"), 3);
    // Waiting for the fake to see the request, then for the counter to drop, then running the
    // queue, makes the zero-callback check final rather than early.
    ASSERT_TRUE(bus->waitForRequests(1));
    ASSERT_TRUE(pumpUntil([&] { return user().networkActivityCount() == 0; }));
    RunLoop::main().runPending();
    EXPECT_EQ(failed->calls, 0);
    EXPECT_FALSE(cacheFilesExist(stationSearch("外滩")));
}

TEST_F(RequestLayerTest, OfflineAsyncMissFlashesTheIndicatorAndNeverCallsBack) {
    std::mutex mutex;
    std::vector<bool> shown;
    // The handler runs off the main thread too, so every visibility change is recorded under the
    // mutex in the order it came.
    user().setNetworkActivityIndicatorHandler([&](bool visible) {
        std::lock_guard<std::mutex> lock(mutex);
        shown.push_back(visible);
    });
    setReachable(0);
    bus->stop();  // offline for real: nothing answers
    auto reply = sendAsync(stationSearch("外滩"), 3);
    // The loop waits until both the counter and the indicator are back down before the one show
    // and one hide are compared.
    ASSERT_TRUE(
        pumpUntil([&] { return user().networkActivityCount() == 0 && !user().networkActivityIndicatorVisible(); }));
    RunLoop::main().runPending();
    EXPECT_EQ(reply->calls, 0);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
}

TEST_F(RequestLayerTest, ConcurrentRequestsKeepTheActivityCounterRight) {
    // Hang mode holds all three requests (code 1, nothing cached) at once, so the counter reaches
    // 3 and the indicator is shown.
    bus->setMode(FakeBusService::Mode::Hang);
    std::vector<std::shared_ptr<Reply>> replies;
    for (const char* keyword : {"人民", "外滩", "世纪"}) replies.push_back(sendAsync(stationSearch(keyword), 1));
    ASSERT_TRUE(bus->waitForHeld(3));
    EXPECT_EQ(user().networkActivityCount(), 3);
    EXPECT_TRUE(user().networkActivityIndicatorVisible());
    // The status bar of the application shows it once the main queue ran.
    RunLoop::main().runPending();
    EXPECT_TRUE(Application::shared().isNetworkActivityIndicatorVisible());

    // Releasing two of three leaves the counter at 1 with two callbacks heard; the indicator stays
    // on until the last request ends.
    bus->release(2);
    ASSERT_TRUE(pumpUntil([&] { return user().networkActivityCount() == 1; }));
    int answered = 0;
    for (auto& reply : replies) answered += reply->calls;
    EXPECT_EQ(answered, 2);
    EXPECT_TRUE(user().networkActivityIndicatorVisible());
    RunLoop::main().runPending();
    EXPECT_TRUE(Application::shared().isNetworkActivityIndicatorVisible());

    // The last release brings the counter to 0, hides the indicator, and leaves every reply with
    // exactly one callback.
    bus->release(1);
    ASSERT_TRUE(pumpUntil([&] { return user().networkActivityCount() == 0; }));
    EXPECT_FALSE(user().networkActivityIndicatorVisible());
    RunLoop::main().runPending();
    EXPECT_FALSE(Application::shared().isNetworkActivityIndicatorVisible());
    for (auto& reply : replies) EXPECT_EQ(reply->calls, 1);
}

TEST_F(RequestLayerTest, SyncCallsFromManyThreadsBalanceTheCounter) {
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&, i] {
            // Keywords alternate and num runs from 10 to 15, so each thread sends its own form;
            // six concurrent synchronous sends must all answer and leave the counter balanced.
            Value params = stationSearch(i % 2 ? "外滩" : "人民");
            params["num"] = std::to_string(10 + i);
            if (sendSync(params, 1).value) ++answered;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(answered.load(), 6);
    EXPECT_EQ(user().networkActivityCount(), 0);
    EXPECT_FALSE(user().networkActivityIndicatorVisible());
}

TEST_F(RequestLayerTest, RepliesAreLoggedWithoutTheirSecrets) {
    // A loopback account service whose reply carries a session id, an access token and a user id,
    // all of which must stay out of the log.
    LoopbackServer account([](httplib::Server& server) {
        server.Post("/gc/index.php", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(
                R"({"error_code":0,"sid":"s3ss10n-1d-value","accesstoken":"t0ken-secret-value","userid":"42"})",
                "application/json");
        });
    });
    ::setenv("KEST_INFO_UpdateServiceHost", account.baseUrl().c_str(), 1);
    std::vector<std::string> lines;
    std::mutex mutex;
    Log::setSink([&](std::string_view line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(line);
    });
    // The relative target is resolved against the update host override set above, and the form
    // carries a password that also must never be logged.
    Reply reply = sendSyncTo("index.php?doapi=authorize/getaccesstoken",
                             Value{{"username", "u"}, {"password", "pw-secret"}}, UserControl::kNeverCached);
    // Removing the sink before the checks keeps later logging from writing into this test's local
    // vector.
    Log::setSink({});
    ASSERT_TRUE(reply.value);
    EXPECT_EQ(reply.value->at("accesstoken"), "t0ken-secret-value");
    ASSERT_EQ(account.requestCount(), 1u);
    // The doapi part of the target arrives as a request parameter on the account server.
    EXPECT_EQ(account.lastRequest()->param("doapi"), "authorize/getaccesstoken");
    bool logged = false;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("t0ken-secret-value"), std::string::npos) << line;
        EXPECT_EQ(line.find("s3ss10n-1d-value"), std::string::npos) << line;
        EXPECT_EQ(line.find("pw-secret"), std::string::npos) << line;
        // At least one line must log the reply, with the user id masked to "***" so only the shape
        // of the data shows.
        if (line.find("response string is") != std::string::npos) {
            logged = true;
            // The account's own data shows its shape only.
            EXPECT_NE(line.find("\"userid\":\"***\""), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(logged);
}

TEST_F(RequestLayerTest, ReplyThatIsNotUtf8IsNoJson) {
    LoopbackServer latin([](httplib::Server& server) {
        server.Post("/bad", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string("{\"a\":\"\xC4\xE3\xBA\xC3\"}"), "application/json");  // GB bytes
        });
    });
    // The body is not valid UTF-8, so it is a reply but not JSON, and no value reaches the caller.
    Reply reply = sendSyncTo(latin.url("/bad"), Value::object(), 1);
    EXPECT_EQ(reply.calls, 1);
    EXPECT_TRUE(reply.replied);
    EXPECT_FALSE(reply.json);
    EXPECT_FALSE(reply.value);
}

TEST_F(RequestLayerTest, MultipartRequestCarriesFieldsAndFiles) {
    Value params = busFields("find_zhans");
    params["q"] = "外滩";
    // A 16-byte binary payload that must arrive byte for byte as the uploaded file.
    std::string jpeg("\xFF\xD8\xFF\xE0 image bytes", 16);
    Reply reply = sendSyncTo(url(), params, 1, {UploadFile{jpeg, "facefile", "face.jpg", "image/jpeg"}});
    EXPECT_TRUE(reply.replied);
    ASSERT_EQ(bus->requestCount(), 1u);
    RecordedRequest request = *bus->lastRequest();
    // Passing a file switches the request to a multipart form, which still carries the ordinary
    // fields such as "q".
    EXPECT_NE(request.header("Content-Type").value_or("").find("multipart/form-data"), std::string::npos);
    EXPECT_EQ(request.param("q"), "外滩");
    const RecordedRequest::File* file = request.file("facefile");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->filename, "face.jpg");
    EXPECT_EQ(file->contentType, "image/jpeg");
    EXPECT_EQ(file->content, jpeg);
}

// Replies no caller could use, from a server on 127.0.0.1: each fails its
// request in both modes (no reply, or no callback at all), leaves no
// cache entry, and is read no further than the reply limit.
TEST_F(RequestLayerTest, HostileRepliesFailTheRequestAndAreNotCached) {
    const std::string normal = R"({"error_message":"0","data":["normal"]})";
    // Handlers run on server threads, so the record each streaming case writes into is swapped and
    // read only under the mutex.
    std::shared_ptr<StreamRecord> stream;
    std::mutex streamMutex;
    auto nextStream = [&] {
        std::lock_guard<std::mutex> lock(streamMutex);
        return stream;
    };
    LoopbackServer hostile([&](httplib::Server& server) {
        server.Post("/deep", [](const httplib::Request&, httplib::Response& res) {
            // An array nested 100,000 levels deep; it must fail the request without being cached.
            res.set_content(nestedJsonArrays(100000), "application/json");
        });
        server.Post("/bomb", [&](const httplib::Request&, httplib::Response& res) {
            setGzipBomb(res, kGzipBombBytes, nextStream());
        });
        server.Post("/huge", [&](const httplib::Request&, httplib::Response& res) {
            // 300 << 20 is 314,572,800 bytes of plain body, far beyond the reply limit.
            setHugeBody(res, 300ull << 20, nextStream());
        });
        server.Post("/normal", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(normal, "application/json");
        });
        server.Post("/just-over", [&](const httplib::Request&, httplib::Response& res) {
            // Padding to one byte over the limit: with the normal object of N bytes plus 1000 - N
            // + 1 spaces the body is 1001 bytes.
            res.set_content(normal + std::string(1000 - normal.size() + 1, ' '), "application/json");
        });
        server.Post("/just-within", [&](const httplib::Request&, httplib::Response& res) {
            // The same padding one byte shorter makes exactly 1000 bytes, which the 1000-byte
            // limit still accepts.
            res.set_content(normal + std::string(1000 - normal.size(), ' '), "application/json");
        });
    });
    struct Case {
        std::string path;
        std::string limit;  // "MaxReplyBytes" override; empty: the shipped setting
        bool streamed;
        bool usable;
    };
    const Case cases[] = {
        {"/deep", "", false, false},  // nested 100,000 levels
        {"/bomb", "", true, false},   // gzip inflating to 64 GB
        {"/huge", "", true, false},   // 300 MB of plain body
        {"/normal", "", false, true},
        {"/just-over", "1000", false, false},  // the setting decides
        {"/just-within", "1000", false, true},
    };
    for (const Case& c : cases) {
        for (bool synchronous : {true, false}) {
            SCOPED_TRACE(c.path + (synchronous ? " sync" : " async"));
            // Each case sets or clears the limit override, so a limit from one case never leaks
            // into the next.
            if (c.limit.empty())
                ::unsetenv("KEST_INFO_MaxReplyBytes");
            else
                ::setenv("KEST_INFO_MaxReplyBytes", c.limit.c_str(), 1);
            {
                std::lock_guard<std::mutex> lock(streamMutex);
                // A fresh record per run, so each streaming check sees only this request's
                // transfer.
                stream = std::make_shared<StreamRecord>();
            }
            const std::string target = hostile.url(c.path);
            // Path and mode are both in the form, so every run has its own cache key and the
            // asynchronous normal run cannot be answered from the synchronous one's entry.
            const Value params = Value{{"q", c.path}, {"sync", synchronous}};
            std::shared_ptr<Reply> reply;
            if (synchronous) {
                // Copying the synchronous Reply into a shared pointer lets both modes go through
                // the same checks below.
                reply = std::make_shared<Reply>(sendSyncTo(target, params, 3));
            } else {
                reply = sendAsyncTo(target, params, 3);
                // Asynchronous runs wait until the counter is back to 0, then flush the main queue
                // so any callback has been delivered.
                ASSERT_TRUE(pumpUntil([&] { return user().networkActivityCount() == 0; }));
                RunLoop::main().runPending();
            }
            const std::string key = ReplyCache::keyFor(target, params);
            if (c.usable) {
                EXPECT_EQ(reply->calls, 1);
                EXPECT_EQ(reply->value, parseJson(normal));
                EXPECT_TRUE(Files::exists(ReplyCache::folder() / key));
            } else {
                // The failure path: nothing usable (sync), no callback (async).
                EXPECT_EQ(reply->calls, synchronous ? 1 : 0);
                EXPECT_FALSE(reply->value);
                EXPECT_FALSE(Files::exists(ReplyCache::folder() / key));
                EXPECT_FALSE(Files::exists(ReplyCache::folder() / (key + "_t")));
            }
            if (c.streamed) {
                // The client stopped reading at the limit, far before the end
                // (the plain body's server sees how far: kGzipBombBytes).
                ASSERT_TRUE(nextStream()->waitUntilEnded());
                EXPECT_FALSE(nextStream()->complete());
                if (c.path == "/huge") {
                    // 100 << 20 is 104,857,600 bytes, about a third of the 300 MB the server
                    // offered.
                    EXPECT_LT(nextStream()->inflatedBytes(), 100ull << 20);
                }
            }
        }
    }
    ::unsetenv("KEST_INFO_MaxReplyBytes");
    // After all twelve runs, six cases in both modes, no request is still counted as active.
    EXPECT_EQ(user().networkActivityCount(), 0);
}

// Damage to an entry's files never serves garbage and never keeps an entry
// alive: the entry is dropped and the service asked again, whose reply is
// stored anew.
TEST_F(RequestLayerTest, DamagedCacheEntriesAreDroppedAndTheNetworkAsked) {
    struct Damage {
        const char* name;
        std::function<void(const std::filesystem::path& data, const std::filesystem::path& time)> apply;
    };
    // Six kinds of damage, each to the data file or the time file of an entry that was just
    // stored.
    const Damage damages[] = {
        {"truncated data",
         [](const auto& data, const auto&) {
             const std::string bytes = *Files::read(data);
             // Keeping only the first half of the stored bytes leaves data that no longer parses.
             ASSERT_TRUE(Files::writeAtomic(data, bytes.substr(0, bytes.size() / 2)));
         }},
        {"empty data", [](const auto& data, const auto&) { ASSERT_TRUE(Files::writeAtomic(data, "")); }},
        {"garbage time file",
         [](const auto&, const auto& time) { ASSERT_TRUE(Files::writeAtomic(time, "\x01garbage")); }},
        {"time file missing", [](const auto&, const auto& time) { ASSERT_TRUE(Files::remove(time)); }},
        {"folder in place of the data",
         [](const auto& data, const auto&) {
             ASSERT_TRUE(Files::remove(data));
             ASSERT_TRUE(Files::createDirectories(data / "inner"));
         }},
        {"folder in place of the time file",
         [](const auto&, const auto& time) {
             ASSERT_TRUE(Files::remove(time));
             ASSERT_TRUE(Files::createDirectories(time));
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Clearing the whole cache folder and the fake's record gives each kind of damage the same
        // start: one request, one entry.
        Files::remove(ReplyCache::folder());
        bus->clearRequests();
        const Value params = stationSearch("外滩");
        const Reply fresh = sendSync(params, 3);
        ASSERT_TRUE(fresh.value);
        const std::string key = ReplyCache::keyFor(url(), params);
        damage.apply(ReplyCache::folder() / key, ReplyCache::folder() / (key + "_t"));

        const Reply again = sendSync(params, 3);
        // Two requests in all: the damaged entry did not answer, so the second send went to the
        // network.
        EXPECT_EQ(bus->busRequests().size(), 2u);
        EXPECT_EQ(again.value, fresh.value);
        // The new reply was stored whole: the next request is answered from it.
        EXPECT_EQ(parseJson(Files::read(ReplyCache::folder() / key).value_or("")), fresh.value);
        // The third send is answered from the rewritten entry, so the request count stays at 2.
        EXPECT_EQ(sendSync(params, 3).value, fresh.value);
        EXPECT_EQ(bus->busRequests().size(), 2u);
    }

    // Offline, a damaged reply is dropped as well: the caller gets nothing
    // rather than garbage.
    const Value params = stationSearch("陆家嘴");
    ASSERT_TRUE(sendSync(params, 3).value);
    const std::string key = ReplyCache::keyFor(url(), params);
    // Cuts the stored object short so it no longer parses, while the time file stays as written.
    ASSERT_TRUE(Files::writeAtomic(ReplyCache::folder() / key, R"({"error_message":"0","da)"));
    setReachable(0);
    const Reply offline = sendSync(params, 3);
    EXPECT_EQ(offline.calls, 1);
    EXPECT_FALSE(offline.replied);
    // The offline read removed the damaged data file as well as giving nothing.
    EXPECT_FALSE(Files::exists(ReplyCache::folder() / key));
}

// The bus service answers with a redirect to another host: the form, app key
// included, never goes there, and the request fails.
TEST_F(RequestLayerTest, ARedirectToAnotherHostNeverCarriesTheForm) {
    LoopbackServer elsewhere([](httplib::Server& server) {
        server.Post("/bus_api_new.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"error_message":"0","data":[]})", "application/json");
        });
    });
    const std::string away = elsewhere.url("/bus_api_new.php");
    LoopbackServer moving([&](httplib::Server& server) {
        server.Post("/bus_api_new.php", [&](const httplib::Request&, httplib::Response& res) {
            // A 307 asks the client to repeat the same method and body at the new location, so
            // following it would send the form elsewhere.
            res.status = 307;
            res.set_header("Location", away);
        });
    });
    ::setenv("KEST_INFO_BusServiceHost", moving.baseUrl().c_str(), 1);
    const Value params = stationSearch("外滩");
    // The redirect is not followed: one callback with no reply.
    Reply sync = sendSyncTo(ServiceHosts::busApiUrl(), params, 3);
    EXPECT_EQ(sync.calls, 1);
    EXPECT_FALSE(sync.replied);

    auto async = sendAsyncTo(ServiceHosts::busApiUrl(), params, 3);
    ASSERT_TRUE(pumpUntil([&] { return user().networkActivityCount() == 0; }));
    RunLoop::main().runPending();
    EXPECT_EQ(async->calls, 0);

    // Both sends reached the redirecting server; the other host saw none, and no entry was stored
    // for the key.
    EXPECT_EQ(moving.requestCount(), 2u);
    EXPECT_EQ(elsewhere.requestCount(), 0u);
    EXPECT_FALSE(Files::exists(ReplyCache::folder() / ReplyCache::keyFor(ServiceHosts::busApiUrl(), params)));
}

TEST(UserControlDigest, ChineseTextIsDigestedOverItsGb18030Bytes) {
    // printf '人民广场' | iconv -f UTF-8 -t GB18030 | md5sum
    EXPECT_EQ(UserControl::md5("人民广场"), "330124cbe6d8b635271544ad8e411974");
    // printf '人民广场' | md5sum (the UTF-8 digest differs)
    EXPECT_NE(UserControl::md5("人民广场"), "46d5b050acf949e6b6cd866bedc17d57");
    // Plain ASCII has the same bytes in UTF-8 and GB18030, so this digest matches the usual MD5 of
    // "abc".
    EXPECT_EQ(UserControl::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // A seven-byte input with a NUL after "abc" digests the same as "abc", so bytes after an
    // embedded NUL do not count.
    EXPECT_EQ(UserControl::md5(std::string("abc\0def", 7)), UserControl::md5("abc"));
}

}  // namespace
}  // namespace kest::testing
