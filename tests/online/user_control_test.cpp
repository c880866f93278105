#include <atomic>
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

class RequestLayerTest : public OnlineTest {
protected:
    // A bus station search: cheap, cacheable, answered by the fake.
    Value stationSearch(const std::string& keyword) const {
        Value params = busFields("find_zhans");
        params["q"] = keyword;
        params["num"] = "20";
        return params;
    }
    std::string url() const { return bus->url("/bus_api_new.php"); }

    struct Reply {
        int calls = 0;
        std::optional<std::string> text;
        bool onMainThread = false;
    };

    Reply sendSync(const Value& params, int cache) {
        Reply reply;
        user().sendSynRequestWithURL(url(), cache, params, {}, "POST", [&](std::optional<std::string> text) {
            ++reply.calls;
            reply.text = std::move(text);
            reply.onMainThread = RunLoop::isMainThread();
        });
        return reply;
    }

    std::shared_ptr<Reply> sendAsync(const Value& params, int cache) {
        auto reply = std::make_shared<Reply>();
        user().sendAsynRequestWithURL(url(), cache, params, {}, "POST", [reply](std::optional<std::string> text) {
            ++reply->calls;
            reply->text = std::move(text);
            reply->onMainThread = RunLoop::isMainThread();
        });
        return reply;
    }

    bool cacheFilesExist(const Value& params) const {
        std::string key = ReplyCache::keyFor(url(), params);
        return Files::exists(ReplyCache::folder() / key) && Files::exists(ReplyCache::folder() / (key + "_t"));
    }
};

TEST_F(RequestLayerTest, SyncRequestSendsEscapedFormAndCallsBackBeforeReturning) {
    Value params = stationSearch("人民 & =广场");
    Reply reply = sendSync(params, 3);
    ASSERT_EQ(reply.calls, 1);
    ASSERT_TRUE(reply.text);
    ASSERT_EQ(bus->busRequests().size(), 1u);
    RecordedRequest request = bus->busRequests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.param("q"), "人民 & =广场");
    EXPECT_EQ(request.param("num"), "20");
    EXPECT_EQ(request.header("Accept-Encoding"), "gzip");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    // Every byte but letters, digits, "-", "_" and "." is escaped on the wire.
    EXPECT_NE(request.body.find("q=%E4%BA%BA%E6%B0%91%20%26%20%3D"), std::string::npos) << request.body;
    EXPECT_EQ(parseJson(*reply.text)->at("error_message"), "0");
}

TEST_F(RequestLayerTest, RepeatedRequestIsAnsweredFromTheCacheWithoutNetwork) {
    Value params = stationSearch("外滩");
    Reply first = sendSync(params, 3);
    Reply second = sendSync(params, 3);
    EXPECT_EQ(bus->busRequests().size(), 1u);
    EXPECT_EQ(first.text, second.text);
    EXPECT_TRUE(cacheFilesExist(params));
}

struct Lifetime {
    int code;
    double seconds;
};

class CacheLifetimeTest : public RequestLayerTest, public ::testing::WithParamInterface<Lifetime> {};

TEST_P(CacheLifetimeTest, EntryAnswersUntilItsExpiryDateThenTheRequestIsSentAgain) {
    const Lifetime lifetime = GetParam();
    Value params = stationSearch("陆家嘴");
    sendSync(params, lifetime.code);
    ASSERT_EQ(bus->busRequests().size(), 1u);
    ASSERT_TRUE(cacheFilesExist(params));

    clock->advance(lifetime.seconds);  // expiry equal to now counts as fresh
    sendSync(params, lifetime.code);
    const std::size_t expectedAtExpiry = lifetime.seconds == 0 ? 2u : 1u;
    EXPECT_EQ(bus->busRequests().size(), expectedAtExpiry);

    clock->advance(1.5);
    sendSync(params, lifetime.code);
    EXPECT_EQ(bus->busRequests().size(), expectedAtExpiry + 1);
    // The new reply replaced the entry: its dates start again from now.
    std::string key = ReplyCache::keyFor(url(), params);
    auto dates = ReplyCache::parseTimeFile(Files::read(ReplyCache::folder() / (key + "_t")).value_or(""));
    ASSERT_TRUE(dates && dates->cacheDate);
    EXPECT_EQ(*dates->cacheDate, std::floor(clock->wallTime()));

    // Offline the expired entry still answers both senders, without a request.
    setReachable(0);
    clock->advance(lifetime.seconds + 100);
    Reply offline = sendSync(params, lifetime.code);
    ASSERT_TRUE(offline.text);
    EXPECT_NE(offline.text->find("陆家嘴"), std::string::npos);
    auto offlineAsync = sendAsync(params, lifetime.code);
    ASSERT_TRUE(pumpUntil([&] { return offlineAsync->calls == 1; }));
    EXPECT_EQ(offlineAsync->text, offline.text);
    EXPECT_EQ(bus->busRequests().size(), expectedAtExpiry + 1);
}

INSTANTIATE_TEST_SUITE_P(Codes, CacheLifetimeTest,
                         ::testing::Values(Lifetime{2, 0}, Lifetime{3, 86400}, Lifetime{4, 259200},
                                           Lifetime{5, 604800}, Lifetime{6, 2592000}, Lifetime{9, 0}));

TEST_F(RequestLayerTest, CodeOneStoresNothingButAFreshEntryOfTheSameKeyAnswers) {
    Value params = stationSearch("世纪");
    sendSync(params, 1);
    EXPECT_FALSE(cacheFilesExist(params));
    sendSync(params, 1);
    EXPECT_EQ(bus->busRequests().size(), 2u);

    user().writeCacheWithURL(url(), params, 3, R"({"error_message":"0","data":["cached"]})");
    Reply reply = sendSync(params, 1);
    EXPECT_EQ(bus->busRequests().size(), 2u);
    EXPECT_EQ(reply.text, R"({"error_message":"0","data":["cached"]})");
}

TEST_F(RequestLayerTest, OfflineMissDoesNotSendAndGivesNothing) {
    setReachable(0);
    Reply reply = sendSync(stationSearch("外滩"), 3);
    EXPECT_EQ(reply.calls, 1);
    EXPECT_FALSE(reply.text);
    EXPECT_EQ(bus->requestCount(), 0u);
    EXPECT_EQ(user().networkActivityCount(), 0);
}

TEST_F(RequestLayerTest, BeforeTheFirstReportSyncCountsAsOfflineWhileAsyncIsSentAnyway) {
    Connection::sharedConnection().setNetworkReachabilityStatus(-1);
    ASSERT_FALSE(Connection::sharedConnection().isReachability());
    Reply sync = sendSync(stationSearch("外滩"), 3);
    EXPECT_FALSE(sync.text);
    EXPECT_EQ(bus->requestCount(), 0u);

    auto async = sendAsync(stationSearch("外滩"), 3);
    ASSERT_TRUE(pumpUntil([&] { return async->calls == 1; }));
    EXPECT_EQ(bus->requestCount(), 1u);
    EXPECT_TRUE(async->onMainThread);
}

TEST_F(RequestLayerTest, ErrorPageReachesTheSyncCallerButIsNotCachedAndKeepsTheOldEntry) {
    Value params = stationSearch("南京");
    sendSync(params, 3);
    std::string key = ReplyCache::keyFor(url(), params);
    std::string storedData = *Files::read(ReplyCache::folder() / key);
    std::string storedTime = *Files::read(ReplyCache::folder() / (key + "_t"));

    clock->advance(86400 + 10);  // expired: the next call asks the server
    bus->setMode(FakeBusService::Mode::Fail);
    Reply reply = sendSync(params, 3);
    ASSERT_TRUE(reply.text);
    EXPECT_NE(reply.text->find("Internal Server Error"), std::string::npos);
    EXPECT_EQ(*Files::read(ReplyCache::folder() / key), storedData);
    EXPECT_EQ(*Files::read(ReplyCache::folder() / (key + "_t")), storedTime);

    bus->setMode(FakeBusService::Mode::Garbage);
    Reply garbage = sendSync(params, 3);
    EXPECT_EQ(garbage.text, "<html>not json {");
    EXPECT_EQ(*Files::read(ReplyCache::folder() / key), storedData);
}

TEST_F(RequestLayerTest, RefusedConnectionGivesTheEmptyText) {
    ::setenv("KEST_INFO_BusServiceHost", ("http://127.0.0.1:" + std::to_string(closedLoopbackPort())).c_str(), 1);
    Reply reply;
    user().sendSynRequestWithURL(ServiceHosts::busApiUrl(), 3, stationSearch("外滩"), {}, "POST",
                                 [&](std::optional<std::string> text) {
                                     ++reply.calls;
                                     reply.text = std::move(text);
                                 });
    EXPECT_EQ(reply.calls, 1);
    EXPECT_EQ(reply.text, std::string());
    EXPECT_EQ(user().networkActivityCount(), 0);
}

TEST_F(RequestLayerTest, SlowServerHitsTheTimeOut) {
    user().setTimeoutInterval(0.3);
    bus->setMode(FakeBusService::Mode::Hang);
    Reply reply = sendSync(stationSearch("外滩"), 3);
    EXPECT_EQ(reply.calls, 1);
    EXPECT_EQ(reply.text, std::string());
    EXPECT_FALSE(cacheFilesExist(stationSearch("外滩")));
    bus->releaseAll();
}

TEST_F(RequestLayerTest, ReplyCutOffByTheTimeOutGivesTheEmptyTextAndIsNotCached) {
    // The server announces a longer body, sends a whole JSON object and then
    // stalls: what arrived parses, but the transfer never completed.
    const std::string head = R"({"error_message":"0","data":["partial"]})";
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
            response.set_content_provider(head.size() + 64, "application/json",
                                          [&](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset == 0) return sink.write(head.data(), head.size());
                                              std::unique_lock<std::mutex> lock(mutex);
                                              changed.wait(lock, [&] { return released; });
                                              return false;
                                          });
        });
    });
    struct Release {
        std::function<void()> run;
        ~Release() { run(); }
    } releaseOnExit{release};

    user().setTimeoutInterval(0.3);
    const Value params = Value{{"q", "外滩"}};
    Reply reply;
    user().sendSynRequestWithURL(stalling.url("/stall"), 3, params, {}, "POST",
                                 [&](std::optional<std::string> text) {
                                     ++reply.calls;
                                     reply.text = std::move(text);
                                 });
    EXPECT_EQ(reply.calls, 1);
    EXPECT_EQ(reply.text, std::string());
    std::string key = ReplyCache::keyFor(stalling.url("/stall"), params);
    EXPECT_FALSE(Files::exists(ReplyCache::folder() / key));
    EXPECT_EQ(user().networkActivityCount(), 0);
}

TEST_F(RequestLayerTest, AsyncReplyArrivesOnTheMainQueueAndIsCached) {
    Value params = stationSearch("陆家嘴");
    std::shared_ptr<Reply> reply;
    std::thread caller([&] { reply = sendAsync(params, 3); });
    caller.join();
    ASSERT_TRUE(pumpUntil([&] { return reply->calls == 1; }));
    EXPECT_TRUE(reply->onMainThread);
    EXPECT_TRUE(cacheFilesExist(params));

    // A cache hit also comes through the main queue, never inline.
    auto hit = sendAsync(params, 3);
    EXPECT_EQ(hit->calls, 0);
    ASSERT_TRUE(pumpUntil([&] { return hit->calls == 1; }));
    EXPECT_EQ(hit->text, reply->text);
    EXPECT_EQ(bus->busRequests().size(), 1u);
}

TEST_F(RequestLayerTest, FailedAsyncRequestNeverCallsBack) {
    bus->setMode(FakeBusService::Mode::Fail);
    auto failed = sendAsync(stationSearch("外滩"), 3);
    ASSERT_TRUE(bus->waitForRequests(1));
    ASSERT_TRUE(pumpUntil([&] { return user().networkActivityCount() == 0; }));
    RunLoop::main().runPending();
    EXPECT_EQ(failed->calls, 0);
    EXPECT_FALSE(cacheFilesExist(stationSearch("外滩")));
}

TEST_F(RequestLayerTest, OfflineAsyncMissFlashesTheIndicatorAndNeverCallsBack) {
    std::mutex mutex;
    std::vector<bool> shown;
    user().setNetworkActivityIndicatorHandler([&](bool visible) {
        std::lock_guard<std::mutex> lock(mutex);
        shown.push_back(visible);
    });
    setReachable(0);
    bus->stop();  // offline for real: nothing answers
    auto reply = sendAsync(stationSearch("外滩"), 3);
    ASSERT_TRUE(pumpUntil([&] { return user().networkActivityCount() == 0 && !user().networkActivityIndicatorVisible(); }));
    RunLoop::main().runPending();
    EXPECT_EQ(reply->calls, 0);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
}

TEST_F(RequestLayerTest, ConcurrentRequestsKeepTheActivityCounterRight) {
    bus->setMode(FakeBusService::Mode::Hang);
    std::vector<std::shared_ptr<Reply>> replies;
    for (const char* keyword : {"人民", "外滩", "世纪"}) replies.push_back(sendAsync(stationSearch(keyword), 1));
    ASSERT_TRUE(bus->waitForHeld(3));
    EXPECT_EQ(user().networkActivityCount(), 3);
    EXPECT_TRUE(user().networkActivityIndicatorVisible());
    // The status bar of the application shows it once the main queue ran.
    RunLoop::main().runPending();
    EXPECT_TRUE(Application::shared().isNetworkActivityIndicatorVisible());

    bus->release(2);
    ASSERT_TRUE(pumpUntil([&] { return user().networkActivityCount() == 1; }));
    int answered = 0;
    for (auto& reply : replies) answered += reply->calls;
    EXPECT_EQ(answered, 2);
    EXPECT_TRUE(user().networkActivityIndicatorVisible());
    RunLoop::main().runPending();
    EXPECT_TRUE(Application::shared().isNetworkActivityIndicatorVisible());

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
            Value params = stationSearch(i % 2 ? "外滩" : "人民");
            params["num"] = std::to_string(10 + i);
            user().sendSynRequestWithURL(url(), 1, params, {}, "POST", [&](std::optional<std::string> text) {
                if (text && !text->empty()) ++answered;
            });
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(answered.load(), 6);
    EXPECT_EQ(user().networkActivityCount(), 0);
    EXPECT_FALSE(user().networkActivityIndicatorVisible());
}

TEST_F(RequestLayerTest, RepliesAreLoggedWithoutTheirSecrets) {
    LoopbackServer account([](httplib::Server& server) {
        server.Post("/gc/index.php", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"error_code":0,"sid":"s3ss10n-1d-value","accesstoken":"t0ken-secret-value","userid":"42"})",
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
    Reply reply;
    user().sendSynRequestWithURL("index.php?doapi=authorize/getaccesstoken", 1,
                                 Value{{"username", "u"}, {"password", "pw-secret"}}, {}, "POST",
                                 [&](std::optional<std::string> text) { reply.text = std::move(text); });
    Log::setSink({});
    ASSERT_TRUE(reply.text);
    EXPECT_NE(reply.text->find("t0ken-secret-value"), std::string::npos);
    ASSERT_EQ(account.requestCount(), 1u);
    EXPECT_EQ(account.lastRequest()->param("doapi"), "authorize/getaccesstoken");
    bool logged = false;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("t0ken-secret-value"), std::string::npos) << line;
        EXPECT_EQ(line.find("s3ss10n-1d-value"), std::string::npos) << line;
        EXPECT_EQ(line.find("pw-secret"), std::string::npos) << line;
        if (line.find("response string is") != std::string::npos) {
            logged = true;
            EXPECT_NE(line.find("\"userid\":\"42\""), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(logged);
}

TEST_F(RequestLayerTest, ReplyThatIsNotUtf8GivesNoText) {
    LoopbackServer latin([](httplib::Server& server) {
        server.Post("/bad", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string("{\"a\":\"\xC4\xE3\xBA\xC3\"}"), "application/json");  // GB bytes
        });
    });
    Reply reply;
    user().sendSynRequestWithURL(latin.url("/bad"), 1, Value::object(), {}, "POST",
                                 [&](std::optional<std::string> text) {
                                     ++reply.calls;
                                     reply.text = std::move(text);
                                 });
    EXPECT_EQ(reply.calls, 1);
    EXPECT_FALSE(reply.text);
}

TEST_F(RequestLayerTest, MultipartRequestCarriesFieldsAndFiles) {
    Value params = busFields("find_zhans");
    params["q"] = "外滩";
    std::string jpeg("\xFF\xD8\xFF\xE0 image bytes", 16);
    Reply reply;
    user().sendSynRequestWithURL(url(), 1, params, {UploadFile{jpeg, "facefile", "face.jpg", "image/jpeg"}}, "POST",
                                 [&](std::optional<std::string> text) { reply.text = std::move(text); });
    ASSERT_EQ(bus->requestCount(), 1u);
    RecordedRequest request = *bus->lastRequest();
    EXPECT_NE(request.header("Content-Type").value_or("").find("multipart/form-data"), std::string::npos);
    EXPECT_EQ(request.param("q"), "外滩");
    const RecordedRequest::File* file = request.file("facefile");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->filename, "face.jpg");
    EXPECT_EQ(file->contentType, "image/jpeg");
    EXPECT_EQ(file->content, jpeg);
}

TEST(UserControlDigest, ChineseTextIsDigestedOverItsGb18030Bytes) {
    // printf '人民广场' | iconv -f UTF-8 -t GB18030 | md5sum
    EXPECT_EQ(UserControl::md5("人民广场"), "330124cbe6d8b635271544ad8e411974");
    // printf '人民广场' | md5sum (the UTF-8 digest differs)
    EXPECT_NE(UserControl::md5("人民广场"), "46d5b050acf949e6b6cd866bedc17d57");
    EXPECT_EQ(UserControl::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(UserControl::md5(std::string("abc\0def", 7)), UserControl::md5("abc"));
}

}  // namespace
}  // namespace kest::testing
