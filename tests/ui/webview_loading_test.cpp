/*
 * Checks WebView's loading against a loopback HTTP server whose routes the fixture registers: each
 * test gives the view the shared WebRecorder as delegate, starts a load and waits until the
 * recorder marks it done, then compares the recorded "should/start/finish/fail" events, the page's
 * text and the server's request log. The recorder's events and done flag carry over between loads
 * in one test, so tests that load again clear the events and reset done first. The last test
 * checks resolveUrl alone, with no server.
 */
#include <gtest/gtest.h>

#include "platform/foundation/run_loop.h"
#include "platform/ui/web_view.h"
#include "tests/support/loopback_server.h"
#include "tests/support/manual_main_loop.h"
#include "tests/support/wait_until.h"
#include "tests/ui/webview_fixture.h"

namespace kest {
namespace {

class WebViewTest : public ::testing::Test {
protected:
    // The routes give the tests a page to read, a two-step redirect, a POST answered by 303, a
    // redirect to itself and a 404 with a body.
    WebViewTest()
        : server_([](httplib::Server& s) {
              s.Get("/page", [](const httplib::Request&, httplib::Response& res) {
                  // Scripts, a style sheet, entities, a doubled space and a <br> in one page, so
                  // the text checks see what is dropped, decoded and collapsed.
                  res.set_content("<html><head><title>登录 &amp; 注册</title><script>document.write('x')</script>"
                                  "<style>p{color:red}</style></head><body><h1>欢迎</h1><p>第一段  文字<br>第二行</p>"
                                  "<script>alert('no')</script><div>a &lt; b</div></body></html>",
                                  "text/html; charset=utf-8");
              });
              s.Get("/r1", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/r2"); });
              s.Get("/r2", [](const httplib::Request&, httplib::Response& res) {
                  // A relative Location, resolved against /r2, lands on /mobile/ok.php with its
                  // whole query kept.
                  res.set_redirect("mobile/ok.php?sid=1&accesstoken=t&from=qq&userid=9");
              });
              s.Get("/mobile/ok.php",
                    [](const httplib::Request&, httplib::Response& res) { res.set_content("<p>ok</p>", "text/html"); });
              s.Post("/form",
                     [](const httplib::Request& req, httplib::Response& res) { res.set_redirect("/page", 303); });
              // Redirects to itself forever, so only the redirect limit ends the load.
              s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
              s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
                  res.status = 404;
                  res.set_content("<p>not here</p>", "text/html");
              });
          }) {}

    // The ASSERT inside this void helper ends only the helper on a timeout; the calling test goes
    // on.
    void load(WebView& view, const std::string& url) {
        view.loadURL(url);
        ASSERT_TRUE(waitUntil([&] { return recorder_.done; }));
    }

    // Declared first, so it is constructed before the server and recorder and destroyed after
    // them.
    ManualMainLoop loop_;
    LoopbackServer server_;
    WebRecorder recorder_;
};

TEST_F(WebViewTest, LoadsAPageAndShowsItsTextWithoutScripts) {
    auto view = std::make_shared<WebView>(Rect{0, 0, 320, 400});
    view->setDelegate(&recorder_);
    load(*view, server_.url("/page"));
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"should GET /page", "start /page", "finish /page"}));
    EXPECT_EQ(view->pageTitle(), "登录 & 注册");
    // The doubled space becomes one, <br> and each block become a newline, and neither script's
    // text appears.
    EXPECT_EQ(view->pageText(), "欢迎\n第一段 文字\n第二行\na < b");
    EXPECT_EQ(view->visibleText(), view->pageText());
    EXPECT_EQ(view->statusCode(), 200);
    EXPECT_FALSE(view->isLoading());
}

TEST_F(WebViewTest, RedirectsAreOfferedOneByOne) {
    auto view = std::make_shared<WebView>();
    view->setDelegate(&recorder_);
    load(*view, server_.url("/r1"));
    EXPECT_EQ(recorder_.events,
              (std::vector<std::string>{"should GET /r1", "start /r1", "should GET /r2",
                                        "should GET /mobile/ok.php?sid=1&accesstoken=t&from=qq&userid=9",
                                        "finish /mobile/ok.php?sid=1&accesstoken=t&from=qq&userid=9"}));
    EXPECT_EQ(view->pageText(), "ok");
    // One request each for /r1, /r2 and /mobile/ok.php.
    EXPECT_EQ(server_.requestCount(), 3u);
}

TEST_F(WebViewTest, DelegateRefusals) {
    auto view = std::make_shared<WebView>();
    view->setDelegate(&recorder_);
    // Refusing the first load: nothing is fetched and nothing reported after.
    recorder_.refuse = [](const std::string& url) { return url.find("/page") != std::string::npos; };
    // No wait here: the refusal already shows in isLoading and the events right after loadURL.
    view->loadURL(server_.url("/page"));
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(recorder_.events, std::vector<std::string>{"should GET /page"});
    EXPECT_EQ(server_.requestCount(), 0u);

    // Refusing a redirect stops the load there.
    recorder_.events.clear();
    recorder_.refuse = [](const std::string& url) { return url.find("/r2") != std::string::npos; };
    load(*view, server_.url("/r1"));
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"should GET /r1", "start /r1", "should GET /r2",
                                                          "fail /r2 " + std::to_string(kWebErrorInterrupted)}));
    // The refused /r2 never becomes the current URL; the view stays on /r1.
    EXPECT_EQ(WebRecorder::path(view->currentURL()), "/r1");
    EXPECT_EQ(server_.requestCount(), 1u);
}

TEST_F(WebViewTest, PostThenSeeOtherBecomesGet) {
    auto view = std::make_shared<WebView>();
    view->setDelegate(&recorder_);
    // The body is percent-encoded UTF-8, which the server's param() decodes back to 张.
    view->loadPost(server_.url("/form"), "name=%E5%BC%A0&x=1");
    ASSERT_TRUE(waitUntil([&] { return recorder_.done; }));
    EXPECT_EQ(recorder_.events,
              (std::vector<std::string>{"should POST /form", "start /form", "should GET /page", "finish /page"}));
    auto form = server_.requestsTo("/form");
    ASSERT_EQ(form.size(), 1u);
    EXPECT_EQ(form[0].param("name"), "张");
    EXPECT_EQ(server_.requestsTo("/page").at(0).method, "GET");
}

TEST_F(WebViewTest, Failures) {
    auto view = std::make_shared<WebView>();
    view->setDelegate(&recorder_);
    // A port with nothing listening, so the connection fails and the events are "should", "start"
    // and the fail.
    std::string refused = "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/x";
    load(*view, refused);
    ASSERT_EQ(recorder_.events.size(), 3u);
    EXPECT_EQ(recorder_.events[2], "fail /x " + std::to_string(kWebErrorTransport));

    recorder_.events.clear();
    // load() waits on done, which the first load left true.
    recorder_.done = false;
    load(*view, server_.url("/loop"));
    EXPECT_EQ(recorder_.events.back(), "fail /loop " + std::to_string(kWebErrorTooManyRedirects));
    // The first request plus one for each redirect followed up to kMaxRedirects, then the fail.
    EXPECT_EQ(server_.requestsTo("/loop").size(), std::size_t(WebView::kMaxRedirects + 1));

    // An error page still finishes (the page is shown).
    recorder_.events.clear();
    recorder_.done = false;
    load(*view, server_.url("/missing"));
    EXPECT_EQ(recorder_.events.back(), "finish /missing");
    EXPECT_EQ(view->statusCode(), 404);
    EXPECT_EQ(view->pageText(), "not here");
}

TEST_F(WebViewTest, ANewLoadReplacesOneInFlightAndDestructionIsSafe) {
    auto view = std::make_shared<WebView>();
    view->setDelegate(&recorder_);
    // Not waited on, so the /page load below replaces it while it may still be in flight.
    view->loadURL(server_.url("/r1"));
    load(*view, server_.url("/page"));
    // The first request ends with the new load (or its answer, if it came
    // first, is ignored): nothing of it is followed.
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(recorder_.events.back(), "finish /page");
    EXPECT_EQ(std::count(recorder_.events.begin(), recorder_.events.end(), "should GET /r2"), 0);
    // At most one: the replaced request may or may not have reached the server.
    EXPECT_LE(server_.requestsTo("/r1").size(), 1u);

    auto gone = std::make_shared<WebView>();
    gone->setDelegate(&recorder_);
    recorder_.done = false;
    gone->loadURL(server_.url("/page"));
    // done stays false: the destroyed view reports nothing more to the recorder.
    gone.reset();  // the request ends with its view; no answer reaches it
    ASSERT_TRUE(waitSettled());
    EXPECT_FALSE(recorder_.done);
}

// Each case gives a base URL, a location or link and the absolute URL expected, e.g. "c.php" under
// /a/b.php?x=1 drops b.php and the query to give /a/c.php.
TEST(WebViewUrlTest, ResolvesRedirectLocationsAndLinks) {
    struct Case {
        const char* base;
        const char* location;
        const char* expected;
    } cases[] = {
        {"http://h.com/a/b.php?x=1", "c.php", "http://h.com/a/c.php"},
        {"http://h.com/a/b.php?x=/y/", "/root?q", "http://h.com/root?q"},
        {"http://h.com/a/b", "?only=query", "http://h.com/a/b?only=query"},
        {"http://h.com", "x", "http://h.com/x"},
        {"https://h.com/a", "//cdn.com/z", "https://cdn.com/z"},
        {"http://h.com/a", "https://other.org/p?u=http://x", "https://other.org/p?u=http://x"},
        {"http://h.com/a", "/p?u=http://x", "http://h.com/p?u=http://x"},
        // Links as browsers resolve them.
        {"http://h.com/a/b.html#top", "#bottom", "http://h.com/a/b.html#bottom"},
        {"http://h.com/a/b.html?q=1", "#x", "http://h.com/a/b.html?q=1#x"},
        {"http://h.com/a/b/c.html", "../img/x.png", "http://h.com/a/img/x.png"},
        {"http://h.com/a/b/c.html", "./d.html", "http://h.com/a/b/d.html"},
        {"http://h.com/a/", "/x/../y", "http://h.com/y"},
        {"http://h.com/a", "mailto:help@h.com", "mailto:help@h.com"},
        {"http://h.com/a", "tel:12345", "tel:12345"},
        {"http://h.com/a?x=1#f", "", "http://h.com/a?x=1"},
        {"http://h.com?x=1", "y.html", "http://h.com/y.html"},
    };
    // The location is streamed into the failure message so the failing case can be told apart.
    for (const auto& c : cases) EXPECT_EQ(WebView::resolveUrl(c.base, c.location), c.expected) << c.location;
}

}  // namespace
}  // namespace kest
