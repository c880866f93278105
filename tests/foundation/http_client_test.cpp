#include "platform/foundation/http_client.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <future>
#include <string_view>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/support/loopback_server.h"
#include "tests/support/manual_main_loop.h"

namespace kest {
namespace {

std::string gzipCompress(const std::string& text) {
    z_stream stream{};
    // A windowBits of 15 + 16 makes zlib write a gzip wrapper instead of a zlib stream, which is
    // what a Content-Encoding: gzip body needs.
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound plus slack leaves room for the whole output, so the single Z_FINISH call below
    // can end the stream.
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    // zlib's next_in is not const, hence the const_cast; deflate only reads the input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cut to the bytes actually written, since the buffer was sized for the worst case.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { HttpClient::clearCookies(); }
    void TearDown() override { HttpClient::clearCookies(); }

    // Written by each test before it sends a request to "/bomb" or "/huge".
    std::shared_ptr<StreamRecord> stream = std::make_shared<StreamRecord>();
    // The route lambdas capture this, so /bomb and /huge read the fixture's current stream when a
    // request arrives, not when the route was registered.
    LoopbackServer server{[this](httplib::Server& s) {
        s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Answer", "42");
            res.set_content("world", "text/plain");
        });
        s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body, "application/octet-stream");
        });
        s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // The status comes from the path digits: /status/404 answers 404 with the same body.
            res.status = std::stoi(req.matches[1]);
            res.set_content("status body", "text/plain");
        });
        s.Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            // 2000 repeated bytes followed by a multibyte UTF-8 tail, so decoding must restore
            // both a long run and non-ASCII bytes exactly.
            res.set_content(gzipCompress(std::string(2000, 'x') + "公交"), "application/octet-stream");
        });
        s.Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
        s.Get("/new",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("new place", "text/plain"); });
        s.Get("/set-cookie", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "session=abc123; Path=/");
            res.set_content("set", "text/plain");
        });
        s.Get("/show-cookie", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        s.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // Answers as many bytes as the path names: /bytes/1001 returns 1001 'b' bytes, for the
            // limit checks.
            res.set_content(std::string(std::stoul(req.matches[1]), 'b'), "application/octet-stream");
        });
        s.Get(R"(/gzip-bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            res.set_content(gzipCompress(std::string(std::stoul(req.matches[1]), 'z')), "application/octet-stream");
        });
        s.Get("/bomb",
              [this](const httplib::Request&, httplib::Response& res) { setGzipBomb(res, kGzipBombBytes, stream); });
        s.Get("/huge",
              [this](const httplib::Request&, httplib::Response& res) { setHugeBody(res, 300ull << 20, stream); });
    }};
};

TEST_F(HttpClientTest, GetReturnsStatusBodyHeadersAndSendsCustomHeaders) {
    // The user agent applies to the whole process, so it is set back to Kest/1.0 right after the
    // send.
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
    // effectiveUrl keeps the query string of the request.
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
    server.server().Post(
        "/form", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    const HttpResponse response = HttpClient::send(request);
    ASSERT_TRUE(response.ok()) << response.error;

    const auto recorded = server.lastRequest();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->method, "POST");
    EXPECT_EQ(recorded->header("Content-Type"), "application/x-www-form-urlencoded");
    // Every field arrives as exactly one param, the empty value included, so no value was split at
    // an & or = inside it.
    EXPECT_EQ(recorded->params.size(), fields.size());
    for (const auto& [name, value] : fields) EXPECT_EQ(recorded->param(name), value) << name;
    // Only the separators are raw in the body.
    EXPECT_EQ(std::count(recorded->body.begin(), recorded->body.end(), '&'), 3);
    EXPECT_EQ(std::count(recorded->body.begin(), recorded->body.end(), '='), 4);
}

TEST_F(HttpClientTest, FormEncodingEscapesAllButUnreservedCharacters) {
    // A space becomes %20, not +, and only - . _ ~, letters and digits pass through. The two CJK
    // characters come out as six escaped UTF-8 bytes in upper-case hex.
    EXPECT_EQ(HttpRequest::formEncode({{"a b", "x&y=z"}, {"t", "-._~AZaz09"}}), "a%20b=x%26y%3Dz&t=-._~AZaz09");
    EXPECT_EQ(HttpRequest::formEncode({{"q", "公交"}}), "q=%E5%85%AC%E4%BA%A4");
    EXPECT_EQ(HttpRequest::formEncode({}), "");
}

TEST_F(HttpClientTest, MultipartPostDeliversFieldsAndFileBytes) {
    server.server().Post("/upload",
                         [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    // The file holds a NUL, CR LF, -- and a 0xff byte, all things a multipart writer could cut at
    // or alter. The explicit lengths keep the NUL inside the string.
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
    // A 4xx or 5xx status is not ok, yet it is not a transport error either: error stays empty and
    // the body is delivered.
    for (const Case c : {Case{200, true}, Case{201, true}, Case{404, false}, Case{500, false}}) {
        const HttpResponse response =
            HttpClient::send(HttpRequest::get(server.url("/status/" + std::to_string(c.status))));
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.ok(), c.ok) << c.status;
        EXPECT_TRUE(response.error.empty()) << response.error;
        EXPECT_EQ(response.body, "status body");
    }
}

TEST_F(HttpClientTest, ASlowServerTimesOut) {
    // The handler may start only after the client gave up and this body
    // ended (a loaded machine), so what it waits on is shared with it.
    struct Gate {
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
    };
    auto gate = std::make_shared<Gate>();
    server.server().Get("/slow", [gate](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(gate->mutex);
        gate->released.wait(lock, [&] { return gate->release; });
        res.set_content("too late", "text/plain");
    });
    HttpRequest request = HttpRequest::get(server.url("/slow"));
    // 0.3 seconds is the whole budget. The handler cannot answer before the gate is released, so
    // the send returns timed out with status 0.
    request.timeoutSeconds = 0.3;
    const HttpResponse response = HttpClient::send(request);
    {
        std::lock_guard lock(gate->mutex);
        gate->release = true;
    }
    // Releasing lets the handler that is still waiting finish, rather than blocking its server
    // thread for good.
    gate->released.notify_all();

    EXPECT_TRUE(response.timedOut);
    EXPECT_FALSE(response.ok());
    EXPECT_FALSE(response.error.empty());
    EXPECT_EQ(response.status, 0);
}

TEST_F(HttpClientTest, ARefusedConnectionIsATransportError) {
    // closedLoopbackPort names a port with no listener. timedOut stays false, which separates this
    // failure from the slow-server case.
    const int port = closedLoopbackPort();
    ASSERT_GT(port, 0);
    const HttpResponse response = HttpClient::send(HttpRequest::get("http://127.0.0.1:" + std::to_string(port) + "/x"));
    EXPECT_FALSE(response.ok());
    EXPECT_FALSE(response.timedOut);
    EXPECT_FALSE(response.error.empty());
    EXPECT_EQ(response.status, 0);
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreFetched) {
    // A file: URL is rejected with an error and no body.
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
    // A request count of zero shows the failure happened before anything reached the server.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpClientTest, GzipBodiesAreDecoded) {
    const HttpResponse response = HttpClient::send(HttpRequest::get(server.url("/gzip")));
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.body, std::string(2000, 'x') + "公交");
    const auto recorded = server.lastRequest();
    ASSERT_TRUE(recorded);
    // The request also advertised gzip in Accept-Encoding.
    EXPECT_NE(recorded->header("Accept-Encoding").value_or("").find("gzip"), std::string::npos);
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWhenAsked) {
    const HttpResponse followed = HttpClient::send(HttpRequest::get(server.url("/old")));
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "new place");
    EXPECT_EQ(followed.effectiveUrl, server.url("/new"));

    HttpRequest request = HttpRequest::get(server.url("/old"));
    // With followRedirects off, the 302 from set_redirect comes back as is: not ok, with its
    // Location header.
    request.followRedirects = false;
    const HttpResponse stopped = HttpClient::send(request);
    EXPECT_EQ(stopped.status, 302);
    EXPECT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.header("Location"), "/new");
}

TEST_F(HttpClientTest, BodiesPastTheLimitAreAbandoned) {
    struct Case {
        const char* path;
        std::size_t limit;
        bool tooLarge;
        std::size_t bodySize;  // when not too large
    };
    // When a body is tooLarge, the response is not ok, has an error and has an empty body. The
    // gzip cases are measured after inflating, so a short compressed body that decodes to 1001
    // bytes still fails.
    const Case cases[] = {
        {"/bytes/1000", 1000, false, 1000},       // exactly the limit
        {"/bytes/1001", 1000, true, 0},           // one byte more
        {"/bytes/5000", 0, false, 5000},          // no limit
        {"/gzip-bytes/1000", 1000, false, 1000},  // counted after decoding
        {"/gzip-bytes/1001", 1000, true, 0},      // small on the wire, too big decoded
    };
    for (const Case& c : cases) {
        HttpRequest request = HttpRequest::get(server.url(c.path));
        request.maxBodyBytes = c.limit;
        const HttpResponse response = HttpClient::send(request);
        EXPECT_EQ(response.tooLarge, c.tooLarge) << c.path;
        EXPECT_EQ(response.ok(), !c.tooLarge) << c.path << ": " << response.error;
        EXPECT_EQ(response.error.empty(), !c.tooLarge) << c.path;
        EXPECT_EQ(response.body.size(), c.bodySize) << c.path;
    }
}

TEST_F(HttpClientTest, HostileBodiesAreCutOffAtTheLimitWhileStreaming) {
    // A gzip body inflating to 64 GB and a plain one of 300 MB: the client stops
    // reading at the limit, so the server sees it go long before the end.
    for (const char* path : {"/bomb", "/huge"}) {
        // A fresh StreamRecord for each path, so the handler reports this request's progress and
        // not the previous one's.
        stream = std::make_shared<StreamRecord>();
        HttpRequest request = HttpRequest::get(server.url(path));
        // 4u << 20 is 4194304, the number the error message must quote.
        request.maxBodyBytes = 4u << 20;
        const HttpResponse response = HttpClient::send(request);
        EXPECT_TRUE(response.tooLarge) << path;
        EXPECT_FALSE(response.ok()) << path;
        EXPECT_TRUE(response.body.empty()) << path;
        EXPECT_NE(response.error.find("larger than 4194304 bytes"), std::string::npos) << response.error;
        // waitUntilEnded waits for the server side to stop. complete being false shows the client
        // dropped the body before all of it was sent.
        ASSERT_TRUE(stream->waitUntilEnded()) << path;
        EXPECT_FALSE(stream->complete()) << path;
        // How far a compressed body got says nothing of the client (kGzipBombBytes).
        if (std::string_view(path) == "/huge") {
            // For the plain body, the count shows how far the client read: under 100 MiB of 300
            // means it stopped well before the end.
            EXPECT_LT(stream->inflatedBytes(), 100ull << 20) << path;
        }
    }
}

TEST_F(HttpClientTest, RedirectsOfAPostStayWithinTheirOrigin) {
    // Two servers on 127.0.0.1, different ports: different origins.
    LoopbackServer elsewhere([](httplib::Server& s) {
        s.Post("/collect",
               [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
        s.Get("/collect",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("got", "text/plain"); });
    });
    const std::string away = elsewhere.url("/collect");
    // Dropping the five characters of "http:" leaves a scheme-relative Location that still names
    // the other server.
    const std::string awayWithoutScheme = away.substr(std::string("http:").size());  // "//127.0.0.1:port/collect"
    LoopbackServer origin([&](httplib::Server& s) {
        s.Post(R"(/moved/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_header("Location", "/landed");
        });
        s.Post("/landed", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("post:" + req.body, "text/plain");
        });
        s.Get("/landed", [](const httplib::Request&, httplib::Response& res) { res.set_content("get", "text/plain"); });
        // Captured by reference: away and awayWithoutScheme are declared before origin, so they
        // outlive its handlers.
        s.Post(R"(/away/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_header("Location", away);
        });
        s.Post("/away-relative", [&](const httplib::Request&, httplib::Response& res) {
            res.status = 307;
            res.set_header("Location", awayWithoutScheme);
        });
        s.Post("/hop", [](const httplib::Request&, httplib::Response& res) {
            res.status = 307;
            res.set_header("Location", "/away/307");
        });
        s.Get("/away", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(away); });
    });

    // The form carries planted credentials, so a follow to the other origin would show up in
    // elsewhere's request count.
    const HttpFields form = {{"appkey", "planted-app-key"}, {"pwd", "planted-password"}};
    struct Case {
        std::string path;
        bool followed;
        std::string body;  // when followed
    };
    // Only redirects of the POST within the same origin are followed: 307 keeps the method and
    // body, and 302 turns into a GET. A redirect to the other port is refused with redirectRefused
    // set and a response that is not ok, whatever its status (302, 303, 307 or 308), whether
    // absolute or scheme-relative, and even after a same-origin hop.
    const Case cases[] = {
        {"/moved/307", true, "post:appkey=planted-app-key&pwd=planted-password"},  // same origin: method and body kept
        {"/moved/302", true, "get"},  // same origin: as a GET, like browsers
        {"/away/307", false, ""},
        {"/away/308", false, ""},
        {"/away/302", false, ""},
        {"/away/303", false, ""},
        {"/away-relative", false, ""},  // "//host:port/..." names another origin too
        {"/hop", false, ""},            // a second hop elsewhere
    };
    for (const Case& c : cases) {
        const HttpResponse response = HttpClient::send(HttpRequest::postForm(origin.url(c.path), form));
        EXPECT_EQ(response.redirectRefused, !c.followed) << c.path;
        EXPECT_EQ(response.ok(), c.followed) << c.path << ": " << response.error;
        if (c.followed) {
            EXPECT_EQ(response.body, c.body) << c.path;
        }
    }
    // The form never reached the other server.
    EXPECT_EQ(elsewhere.requestCount(), 0u);

    // A GET carries no form: its redirects go anywhere.
    const HttpResponse get = HttpClient::send(HttpRequest::get(origin.url("/away")));
    // The GET to /away reaches elsewhere through the redirect, and that is the single request
    // elsewhere counts.
    EXPECT_TRUE(get.ok()) << get.error;
    EXPECT_EQ(get.body, "got");
    EXPECT_EQ(elsewhere.requestCount(), 1u);
}

// Whatever started on https stays on https: a redirect to plain http (an
// avatar, an update check, a package) is refused, any other one is followed.
TEST(HttpClientRedirect, FromHttpsToPlainHttpIsRefused) {
    struct Case {
        const char* from;
        const char* location;
        bool refused;
    };
    const Case cases[] = {
        {"https://update.example.invalid/checkupdate4.php", "http://update.example.invalid/checkupdate4.php", true},
        {"https://avatar.example.invalid/face/1.jpg", "http://elsewhere.example.invalid/1.jpg", true},
        {"https://avatar.example.invalid/face/1.jpg", "HTTP://avatar.example.invalid/face/1.jpg", true},
        {"https://avatar.example.invalid/face/1.jpg", "//avatar.example.invalid/face/2.jpg", false},  // keeps https
        {"https://avatar.example.invalid/face/1.jpg", "/face/2.jpg", false},
        {"https://avatar.example.invalid/face/1.jpg", "https://cdn.example.invalid/face/1.jpg", false},
        {"http://avatar.example.invalid/face/1.jpg", "https://avatar.example.invalid/face/1.jpg", false},
        {"http://avatar.example.invalid/face/1.jpg", "http://other.example.invalid/face/1.jpg", false},
    };
    // True only when an https start meets a Location that is plain http, whatever its letter case
    // or host. A relative or scheme-relative Location keeps https, and a start on http is never
    // refused.
    for (const Case& c : cases)
        EXPECT_EQ(HttpClient::redirectDowngrades(c.from, c.location), c.refused) << c.from << " -> " << c.location;
}

TEST_F(HttpClientTest, CookiesAreSharedAcrossRequestsAndCleared) {
    EXPECT_EQ(HttpClient::send(HttpRequest::get(server.url("/show-cookie"))).body, "");
    ASSERT_TRUE(HttpClient::send(HttpRequest::get(server.url("/set-cookie"))).ok());
    // The Set-Cookie answer put exactly one cookie in the jar.
    EXPECT_EQ(HttpClient::cookies().size(), 1u);

    std::string seenOnOtherThread;
    // A request from another thread sends the same cookie, so the jar belongs to the process and
    // not to a thread.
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
    // The callback is posted to the main queue with the response moved into it; it records where
    // and when it ran.
    HttpClient::sendAsync(HttpRequest::get(server.url("/hello")), [&](HttpResponse response) {
        delivered = true;
        onMain = std::this_thread::get_id() == mainId;
        whilePumping = pumping;
        got = std::move(response);
    });
    // Waited for off the main thread, so that the main loop is not served.
    ASSERT_TRUE(std::async(std::launch::async, [this] { return server.waitForRequests(1); }).get());
    EXPECT_FALSE(delivered);  // nothing runs on the main thread until its loop is served
    pumping = true;
    // pumping is set before waitUntil serves the main loop, so whilePumping being true shows
    // delivery waited for that.
    EXPECT_TRUE(waitUntil([&] { return delivered; }));
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(whilePumping);
    EXPECT_EQ(got.body, "world");
}

}  // namespace
}  // namespace kest
