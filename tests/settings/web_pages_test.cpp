// The question-and-answer page and the simple web page against the loopback
// mobile web host: the browse and ask requests with their escaped values,
// the logout after a load of the login page, the hidden bar and the close
// button, the overlays after a failure, and the line-correction page that
// loads again each time it comes back into view.

#include "tests/support/settings_fixture.h"

#include <mutex>

#include "online/user_control.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/progress_hud.h"
#include "settings/simple_web_view_controller.h"
#include "settings/square_view_controller.h"
#include "tests/support/fake_account_service.h"

namespace kest::testing {
namespace web_pages_test {

// Drives the question page (SquareViewController) and the simple web page
// (SimpleWebViewController) inside the settings fixture. The checks cover what reaches the site
// object, what the account object records, and what the navigation controller and busy overlay
// show. Each test first launches the settings home and, where a token matters, logs in, so
// UserControl holds the token and sid the pages send. TearDown drops the log sink before the
// fixture's own teardown, because a sink set by a test captures that test's locals by reference
// and would outlive them.
class WebPagesTest : public AccountSettingsTest {
protected:
    void TearDown() override {
        Log::setSink(nullptr);
        AccountSettingsTest::TearDown();
    }

    // The content is set before the push so that the request the push starts already carries it.
    // The one-second wait lets that request and its page finish before callers inspect the site.
    std::shared_ptr<SquareViewController> openSquare(const std::string& content) {
        auto page = std::make_shared<SquareViewController>();
        page->setContent(content);
        nav->pushViewController(page, false);
        run("wait 1");
        return page;
    }

    // Returns false when the application has no overlay object at all, so pages that never made
    // one count as showing none.
    bool busyOverlayShown() { return app->hud() && app->hud()->isShowing(); }
};

// Two table cases. Empty content must make one GET to the browse path carrying the access token
// and from=iosbus. Non-empty content must make one POST to the ask path, whose body lists cmd,
// city, content and sid in that order, each value escaped with escapeAllButUnreserved and sid
// appended as it is.
TEST_F(WebPagesTest, TheQuestionPageBrowsesOrAsksWithEscapedValues) {
    launchSettingsHome();
    logIn();
    const std::string token = UserControl::sharedInstance().accesstoken();
    const std::string sid = UserControl::sharedInstance().sid();
    // Without a token the browse case would compare against an empty parameter and could pass for
    // the wrong reason.
    ASSERT_FALSE(token.empty());

    struct Case {
        const char* name;
        const char* content;
        const char* path;
        const char* method;
        const char* shows;
    } cases[] = {
        {"an empty question browses", "", FakeMobileSite::kBrowsePath, "GET", "问答广场"},
        {"a Chinese question is asked", "请问从人民广场到外滩要怎么走？", FakeMobileSite::kAskPath, "POST",
         "您的提问已发布"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's requests are cleared so requestsTo sees only this page's load; the size
        // check of exactly one also catches a duplicate load.
        site.clearRequests();
        auto page = openSquare(c.content);
        const auto requests = site.requestsTo(c.path);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, c.method);
        // A non-empty content selects the ask checks; an empty one selects the browse checks.
        if (*c.content) {
            EXPECT_EQ(requests[0].param("cmd"), "askfromKestcn");
            EXPECT_EQ(requests[0].param("city"), "演示市");
            EXPECT_EQ(requests[0].param("content"), c.content);
            EXPECT_EQ(requests[0].param("sid"), sid);
            // The raw body is compared as well because param() gives decoded values, which would
            // not show whether the Chinese city and question were percent-escaped or in what order
            // the fields were written.
            EXPECT_EQ(requests[0].body, "cmd=askfromKestcn&city=" + escapeAllButUnreserved("演示市") +
                                            "&content=" + escapeAllButUnreserved(c.content) + "&sid=" + sid);
            run("expect-text 请问从人民广场到外滩要怎么走？");
            keepShot("question_page");
        } else {
            EXPECT_EQ(requests[0].param("accesstoken"), token);
            EXPECT_EQ(requests[0].param("from"), "iosbus");
        }
        run(std::string("expect-text ") + c.shows);
        EXPECT_FALSE(busyOverlayShown());
        // The page hides the navigation bar while it shows. Tapping its own close button must pop
        // it and bring the bar back, which the checks after half a second of animation confirm.
        EXPECT_TRUE(nav->isNavigationBarHidden()) << "no bar while the page shows";
        tapView(page->closeButton().get());
        run("wait 0.5");
        EXPECT_NE(nav->topViewController(), page.get());
        EXPECT_FALSE(nav->isNavigationBarHidden()) << "the bar is back after the close button";
    }
    // Neither case reached the login page, so the account service must have seen no logout.
    EXPECT_TRUE(account.actionRequests("authorize/logout").empty()) << "no page asked for a login";
}

// With the site demanding a login, the browse request is answered with the login page. Each load
// of that page, a reload included, logs out once, while a later load of another path adds none, so
// the count goes 1, 2, 2.
TEST_F(WebPagesTest, EachLoadOfTheLoginPageLogsOutOnce) {
    launchSettingsHome();
    logIn();
    site.setLoginRequired(true);
    auto page = openSquare("");
    run("wait 0.5");
    EXPECT_EQ(page->webView()->currentURL(), site.url(FakeMobileSite::kLoginPath));
    EXPECT_EQ(account.actionRequests("authorize/logout").size(), 1u);
    EXPECT_FALSE(UserControl::sharedInstance().isLogin());
    page->webView()->reload();
    run("wait 1");
    EXPECT_EQ(account.actionRequests("authorize/logout").size(), 2u);
    site.setLoginRequired(false);
    page->webView()->loadURL(site.url(FakeMobileSite::kBrowsePath));
    run("wait 1");
    EXPECT_EQ(account.actionRequests("authorize/logout").size(), 2u) << "other pages log nobody out";
}

// The square host is pointed at a loopback port with nothing listening, so the load fails. Every
// log line is gathered under a mutex, and afterwards no line may hold the access token while at
// least one must start with "failed = ".
TEST_F(WebPagesTest, AFailedLoadHidesTheOverlayAndLogsNoToken) {
    launchSettingsHome();
    logIn();
    std::mutex logMutex;
    std::vector<std::string> log;
    Log::setSink([&](std::string_view line) {
        std::lock_guard lock(logMutex);
        log.emplace_back(line);
    });
    ::setenv("KEST_INFO_SquareHost", ("http://127.0.0.1:" + std::to_string(closedLoopbackPort())).c_str(), 1);
    auto page = openSquare("");
    EXPECT_FALSE(busyOverlayShown());
    // The page says it did not load, with its close button over it.
    run(std::string("expect-text ") + SquareViewController::kLoadFailedText);
    EXPECT_TRUE(page->closeButton()->isVisibleOnScreen());
    run("shot square_page_without_the_host");
    const std::string token = UserControl::sharedInstance().accesstoken();
    // The lock is held through the scan so that a late log line cannot change the vector while it
    // is being read.
    std::lock_guard lock(logMutex);
    bool failed = false;
    for (const std::string& line : log) {
        if (line.rfind("failed = ", 0) == 0) failed = true;
        EXPECT_EQ(line.find(token), std::string::npos) << line;
    }
    EXPECT_TRUE(failed);
}

// With a plain-http host that is not the loopback, no URL is loaded and no overlay stays.
// maskedUrl keeps the first two characters of the accesstoken value and replaces the rest with
// ***, so abcdefgh becomes ab*** and the other parameters are left as they are.
TEST_F(WebPagesTest, QuestionPagesGoOnlyOverHttpsOrToTheLoopback) {
    launchSettingsHome();
    logIn();
    ::setenv("KEST_INFO_SquareHost", "http://m.kest.example.invalid", 1);
    auto page = openSquare("");
    EXPECT_TRUE(page->webView()->currentURL().empty()) << "the token never leaves over plain http";
    EXPECT_FALSE(busyOverlayShown());
    EXPECT_EQ(SquareViewController::maskedUrl("http://h/qu?accesstoken=abcdefgh&from=iosbus"),
              "http://h/qu?accesstoken=ab***&from=iosbus");
}

// Three cases push a fresh SimpleWebViewController: a correction URL, a closed loopback port, and
// no URL. With an address, the loading overlay exists right after the push and shows kLoadingText
// at kOverlayHeight, then hides once the load ends, whether it succeeded or failed. Without an
// address, no overlay is made and nothing loads, and 线路纠错 shows in every case.
TEST_F(WebPagesTest, TheCorrectionPageLoadsOnEachAppearanceAndFailuresHideItsOverlay) {
    launchSettingsHome();
    struct Case {
        const char* name;
        std::optional<std::string> url;
        bool overlayMade;
        const char* shows;  // "" for a blank page
    } cases[] = {
        {"the correction page",
         site.url(std::string(FakeMobileSite::kCorrectionPath) + "?cityid=1&line=2%E8%B7%AF&display=mobile"), true,
         "线路：2路"},
        {"a host that does not answer", "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/jc.php", true,
         SimpleWebViewController::kLoadFailedText},
        {"no address", std::nullopt, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = std::make_shared<SimpleWebViewController>();
        if (c.url) page->setUrlString(*c.url);
        nav->pushViewController(page, false);
        if (c.overlayMade) {
            ASSERT_TRUE(page->loadingHUD());
            EXPECT_TRUE(page->loadingHUD()->isShowing());
            EXPECT_EQ(page->loadingHUD()->labelText(), SimpleWebViewController::kLoadingText);
            EXPECT_EQ(page->loadingHUD()->frame().size.height, SimpleWebViewController::kOverlayHeight);
        }
        run("wait 1");
        run("expect-text 线路纠错");
        // bool(...) tests whether the overlay object exists at all, separately from whether it is
        // showing.
        EXPECT_EQ(bool(page->loadingHUD()), c.overlayMade);
        if (page->loadingHUD()) {
            EXPECT_FALSE(page->loadingHUD()->isShowing());
        }
        if (*c.shows) run(std::string("expect-text ") + c.shows);
        if (!c.url) {
            EXPECT_TRUE(page->webView()->currentURL().empty());
        }
        // Popping between cases restores the stack, so each push is that page's first appearance.
        nav->popViewController(false);
        run("wait 0.5");
    }
    // Only portrait is accepted for autorotation; landscape left is refused.
    EXPECT_TRUE(SimpleWebViewController().shouldAutorotateToInterfaceOrientation(kOrientationPortrait));
    EXPECT_FALSE(SimpleWebViewController().shouldAutorotateToInterfaceOrientation(kOrientationLandscapeLeft));

    // Coming back into view loads the page again, behind the overlay.
    auto page = std::make_shared<SimpleWebViewController>();
    // After a first load, covering the page with another controller and popping back must show the
    // overlay at once and make exactly one more request to the correction path, after which the
    // overlay hides.
    page->setUrlString(site.url(FakeMobileSite::kCorrectionPath));
    nav->pushViewController(page, false);
    run("wait 1");
    const std::size_t loads = site.requestsTo(FakeMobileSite::kCorrectionPath).size();
    nav->pushViewController(std::make_shared<CustomViewController>(), false);
    run("wait 0.5");
    nav->popViewController(false);
    // Checked before any wait, so the overlay must appear together with the pop and not only when
    // the load completes.
    EXPECT_TRUE(page->loadingHUD()->isShowing());
    run("wait 1");
    EXPECT_EQ(site.requestsTo(FakeMobileSite::kCorrectionPath).size(), loads + 1);
    EXPECT_FALSE(page->loadingHUD()->isShowing());
}

}  // namespace web_pages_test
}  // namespace kest::testing
