#include "platform/foundation/http_client.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/support/loopback_server.h"
#include "tests/support/manual_main_loop.h"

namespace kest {
namespace {

std::string gzipCompress(const std::string& text) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { HttpClient::clearCookies(); }
    void TearDown() override { HttpClient::clearCookies(); }

    LoopbackServer server{[](httplib::Server& s) {
        s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Answer", "42");
            res.set_content("world", "text/plain");
        });
        s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body, "application/octet-stream");
        });
        s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("status body", "text/plain");
        });
        s.Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            res.set_content(gzipCompress(std::string(2000, 'x') + "公交"), "application/octet-stream");
        });
        s.Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
        s.Get("/new", [](const httplib::Request&, httplib::Response& res) { res.set_content("new place", "text/plain"); });
        s.Get("/set-cookie", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "session=abc123; Path=/");
            res.set_content("set", "text/plain");
        });
        s.Get("/show-cookie", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
    }};
};

TEST_F(HttpClientTest, GetReturnsStatusBodyHeadersAndSendsCustomHeaders) {
    HttpClient::setUserAgent("KestTest/2.0");
    HttpRequest request = HttpRequest::get(server.url("/hello?city=beijing&n=1"));
    request.headers.emplace_back("X-Client", "kest");
    const HttpResponse response = HttpClient::send(request);
    HttpClient::setUserAgent("Kest/1.0");

    EXPECT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "world");
    EXPECT_EQ(response.header("x-answer"), "42");
    EXPECT_EQ(response.header("X-Missing"), std::nullopt);
    EXPECT_EQ(response.effectiveUrl, server.url("/hello?city=beijing&n=1"));

    const auto recorded = server.lastRequest();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->method, "GET");
    EXPECT_EQ(recorded->path, "/hello");
    EXPECT_EQ(recorded->param("city"), "beijing");
    EXPECT_EQ(recorded->param("n"), "1");
    EXPECT_EQ(recorded->header("X-Client"), "kest");
    EXPECT_EQ(recorded->header("User-Agent"), "KestTest/2.0");
}

TEST_F(HttpClientTest, FormPostDeliversEveryValueIntact) {
    const HttpFields fields = {
        {"k", "line"},
        {"name", "a&b=c+d%e"},
        {"城市", "北京 朝阳/望京?"},
        {"empty", ""},
    };
    const HttpRequest request = HttpRequest::postForm(server.url("/form"), fields);
    server.server().Post("/form", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    const HttpResponse response = HttpClient::send(request);
    ASSERT_TRUE(response.ok()) << response.error;

    const auto recorded = server.lastRequest();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->method, "POST");
    EXPECT_EQ(recorded->header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(recorded->params.size(), fields.size());
    for (const auto& [name, value] : fields) EXPECT_EQ(recorded->param(name), value) << name;
    // Only the separators are raw in the body.
    EXPECT_EQ(std::count(recorded->body.begin(), recorded->body.end(), '&'), 3);
    EXPECT_EQ(std::count(recorded->body.begin(), recorded->body.end(), '='), 4);
}

TEST_F(HttpClientTest, FormEncodingEscapesAllButUnreservedCharacters) {
    EXPECT_EQ(HttpRequest::formEncode({{"a b", "x&y=z"}, {"t", "-._~AZaz09"}}), "a%20b=x%26y%3Dz&t=-._~AZaz09");
    EXPECT_EQ(HttpRequest::formEncode({{"q", "公交"}}), "q=%E5%85%AC%E4%BA%A4");
    EXPECT_EQ(HttpRequest::formEncode({}), "");
}

TEST_F(HttpClientTest, MultipartPostDeliversFieldsAndFileBytes) {
    server.server().Post("/upload", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    std::string image("\x89PNG\r\n\x1a\n", 8);
    image += std::string("\0\r\n--\xff", 6);
    image += "end";
    const HttpRequest request = HttpRequest::postMultipart(server.url("/upload"), {{"userid", "17"}, {"nick", "小明"}},
                                                           {{"avatar", "face.png", "image/png", image}});
    const HttpResponse response = HttpClient::send(request);
    ASSERT_TRUE(response.ok()) << response.error;

    const auto recorded = server.lastRequest();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->param("userid"), "17");
    EXPECT_EQ(recorded->param("nick"), "小明");
    const RecordedRequest::File* file = recorded->file("avatar");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->filename, "face.png");
    EXPECT_EQ(file->contentType, "image/png");
    EXPECT_EQ(file->content, image);
}

TEST_F(HttpClientTest, StatusCodesAreReportedWithTheirBodies) {
    struct Case {
        int status;
        bool ok;
    };
    for (const Case c : {Case{200, true}, Case{201, true}, Case{404, false}, Case{500, false}}) {
        const HttpResponse response = HttpClient::send(HttpRequest::get(server.url("/status/" + std::to_string(c.status))));
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.ok(), c.ok) << c.status;
        EXPECT_TRUE(response.error.empty()) << response.error;
        EXPECT_EQ(response.body, "status body");
    }
}

TEST_F(HttpClientTest, ASlowServerTimesOut) {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    server.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
        res.set_content("too late", "text/plain");
    });
    HttpRequest request = HttpRequest::get(server.url("/slow"));
    request.timeoutSeconds = 0.3;
    const HttpResponse response = HttpClient::send(request);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();

    EXPECT_TRUE(response.timedOut);
    EXPECT_FALSE(response.ok());
    EXPECT_FALSE(response.error.empty());
    EXPECT_EQ(response.status, 0);
}

TEST_F(HttpClientTest, ARefusedConnectionIsATransportError) {
    const int port = closedLoopbackPort();
    ASSERT_GT(port, 0);
    const HttpResponse response = HttpClient::send(HttpRequest::get("http://127.0.0.1:" + std::to_string(port) + "/x"));
    EXPECT_FALSE(response.ok());
    EXPECT_FALSE(response.timedOut);
    EXPECT_FALSE(response.error.empty());
    EXPECT_EQ(response.status, 0);
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreFetched) {
    const HttpResponse response = HttpClient::send(HttpRequest::get("file:///etc/hostname"));
    EXPECT_FALSE(response.ok());
    EXPECT_FALSE(response.error.empty());
    EXPECT_TRUE(response.body.empty());
}

TEST_F(HttpClientTest, ProxySettingsDoNotApplyToLoopback) {
    const int deadPort = closedLoopbackPort();
    const std::string proxy = "http://127.0.0.1:" + std::to_string(deadPort);
    ::setenv("http_proxy", proxy.c_str(), 1);
    ::setenv("HTTP_PROXY", proxy.c_str(), 1);
    const HttpResponse response = HttpClient::send(HttpRequest::get(server.url("/hello")));
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    EXPECT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.body, "world");
}

TEST_F(HttpClientTest, UrlWithASpaceDoesNotReachTheServer) {
    // Nothing escapes a URL on the way out: a malformed one fails before sending.
    const HttpResponse response = HttpClient::send(HttpRequest::get(server.url("/hello?q=a b")));
    EXPECT_EQ(response.status, 0);
    EXPECT_FALSE(response.error.empty());
    EXPECT_FALSE(response.ok());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpClientTest, GzipBodiesAreDecoded) {
    const HttpResponse response = HttpClient::send(HttpRequest::get(server.url("/gzip")));
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.body, std::string(2000, 'x') + "公交");
    const auto recorded = server.lastRequest();
    ASSERT_TRUE(recorded);
    EXPECT_NE(recorded->header("Accept-Encoding").value_or("").find("gzip"), std::string::npos);
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWhenAsked) {
    const HttpResponse followed = HttpClient::send(HttpRequest::get(server.url("/old")));
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "new place");
    EXPECT_EQ(followed.effectiveUrl, server.url("/new"));

    HttpRequest request = HttpRequest::get(server.url("/old"));
    request.followRedirects = false;
    const HttpResponse stopped = HttpClient::send(request);
    EXPECT_EQ(stopped.status, 302);
    EXPECT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.header("Location"), "/new");
}

TEST_F(HttpClientTest, CookiesAreSharedAcrossRequestsAndCleared) {
    EXPECT_EQ(HttpClient::send(HttpRequest::get(server.url("/show-cookie"))).body, "");
    ASSERT_TRUE(HttpClient::send(HttpRequest::get(server.url("/set-cookie"))).ok());
    EXPECT_EQ(HttpClient::cookies().size(), 1u);

    std::string seenOnOtherThread;
    std::thread other([&] { seenOnOtherThread = HttpClient::send(HttpRequest::get(server.url("/show-cookie"))).body; });
    other.join();
    EXPECT_EQ(seenOnOtherThread, "session=abc123");

    HttpClient::clearCookies();
    EXPECT_TRUE(HttpClient::cookies().empty());
    EXPECT_EQ(HttpClient::send(HttpRequest::get(server.url("/show-cookie"))).body, "");
}

TEST_F(HttpClientTest, AsyncResponseArrivesOnTheMainQueue) {
    ManualMainLoop loop;
    const auto mainId = std::this_thread::get_id();
    std::atomic<bool> pumping{false};
    bool delivered = false;
    bool onMain = false;
    bool whilePumping = false;
    HttpResponse got;
    HttpClient::sendAsync(HttpRequest::get(server.url("/hello")), [&](HttpResponse response) {
        delivered = true;
        onMain = std::this_thread::get_id() == mainId;
        whilePumping = pumping;
        got = std::move(response);
    });
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_FALSE(delivered);  // nothing runs on the main thread until its loop is served
    pumping = true;
    EXPECT_TRUE(MainQueue::runMainUntil([&] { return delivered; }));
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(whilePumping);
    EXPECT_EQ(got.body, "world");
}

}  // namespace
}  // namespace kest
