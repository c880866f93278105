// The application object: life cycle through its delegate, screen sizes,
// badge, remote notifications, and URL opening (web addresses to the desktop
// through the services' URL opener, own schemes to the delegate, others refused).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "model_fixture.h"
#include "platform/services/url_opener.h"
#include "platform/ui/window_host.h"

namespace kest::test {

namespace {

// Recorder delegate: each callback appends one string to `calls`, so a test can compare the whole
// order of callbacks with one vector. `handles` sets what openURL answers, which lets a test make
// the delegate refuse a URL in its own scheme.
class ApplicationRecorder : public ApplicationDelegate {
public:
    std::vector<std::string> calls;
    bool handles = true;
    bool didFinishLaunching(Application&, const Value& options) override {
        // The entry carries the options' "url" value, or nothing after "launch " when the options
        // have no such key, because the default is an empty std::string.
        calls.push_back("launch " + options.value("url", std::string()));
        return true;
    }
    void willResignActive(Application&) override { calls.push_back("resign"); }
    void didBecomeActive(Application&) override { calls.push_back("active"); }
    void didEnterBackground(Application&) override { calls.push_back("background"); }
    void willEnterForeground(Application&) override { calls.push_back("foreground"); }
    bool openURL(Application&, const std::string& url, const std::string&) override {
        calls.push_back("open " + url);
        return handles;
    }
    void didRegisterForRemoteNotifications(Application&, const std::string& token) override {
        calls.push_back("token " + token);
    }
    void didFailToRegisterForRemoteNotifications(Application&, const std::string& error) override {
        calls.push_back("token error " + error);
    }
    void didReceiveRemoteNotification(Application&, const Value& payload) override {
        // Only the alert text under "aps" is recorded, so the test compares the push as a single
        // entry.
        calls.push_back("push " + payload["aps"]["alert"].get<std::string>());
    }
};

}  // namespace

// Fixture that attaches the recorder to the shared application. It also replaces UrlOpener's
// launcher with one that stores each argv and reports success, so `launched` shows what would have
// been run and no program starts.
class ApplicationModel : public UiModelTest {
protected:
    void SetUp() override {
        UiModelTest::SetUp();
        // This runs after UiModelTest::SetUp has reset the application. The reset test below shows
        // that reset clears the delegate, so setting it earlier would lose it.
        app.setDelegate(&delegate);
        UrlOpener::setLauncher([this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return true;
        });
    }
    void TearDown() override {
        UrlOpener::reset();
        // Puts the screen back at height 568 and scale 2, the bounds the screen test expects at
        // its start. Without this, the 480 set there would carry over on the shared object.
        app.setScreen(568, 2);
        UiModelTest::TearDown();
    }
    // Every test works on this one shared application, which is why SetUp and TearDown undo what
    // they change.
    Application& app = Application::shared();
    ApplicationRecorder delegate;
    std::vector<std::vector<std::string>> launched;
};

TEST_F(ApplicationModel, LifeCycleReachesTheDelegateInOrder) {
    // launch hands the options to didFinishLaunching and leaves the application Active, which also
    // sends "active".
    EXPECT_TRUE(app.launch(Value{{"url", "kest://line/2"}}));
    EXPECT_EQ(app.state(), ApplicationState::Active);
    // Leaving Active sends "resign" and then "background". The repeated calls here and at the
    // second enterForeground add no entries, which is why the expected list has exactly six.
    app.enterBackground();
    app.enterBackground();  // already there: nothing more
    EXPECT_EQ(app.state(), ApplicationState::Background);
    app.enterForeground();
    EXPECT_EQ(app.state(), ApplicationState::Active);
    app.enterForeground();
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"launch kest://line/2", "active", "resign", "background",
                                                        "foreground", "active"}));
}

TEST_F(ApplicationModel, ScreenStatusBarBadgeAndRemoteNotifications) {
    // The application frame starts 20 points lower than the screen and is 20 shorter (568 − 20 =
    // 548). The window's frame follows the screen bounds.
    EXPECT_EQ(app.screenBounds(), (Rect{0, 0, 320, 568}));
    EXPECT_EQ(app.applicationFrame(), (Rect{0, 20, 320, 548}));
    EXPECT_EQ(app.scale(), 2);
    EXPECT_EQ(window->frame(), app.screenBounds());
    // Changing only the height also resizes the window to 480.
    app.setScreen(480);
    EXPECT_EQ(app.screenBounds().height(), 480);
    EXPECT_EQ(window->frame().height(), 480);
    app.setStatusBarHidden(true);
    EXPECT_EQ(app.applicationFrame(), (Rect{0, 0, 320, 480}));

    app.setApplicationIconBadgeNumber(3);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 3);
    // A negative badge number is stored as 0.
    app.setApplicationIconBadgeNumber(-1);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);

    app.registerForRemoteNotifications(7);
    EXPECT_EQ(app.remoteNotificationTypes(), 7u);
    // Each delivery goes straight to the delegate, in the order token, error, push.
    app.deliverDeviceToken("abc123");
    app.deliverRegistrationError("no network");
    app.deliverRemoteNotification(Value::parse(R"({"aps":{"alert":"到站提醒"}})"));
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"token abc123", "token error no network", "push 到站提醒"}));
}

TEST_F(ApplicationModel, ResetForgetsEverythingSetOnTheApplication) {
    app.setActionHandler("share:", [](View*) {});
    app.setApplicationIconBadgeNumber(2);
    app.addOwnScheme("kest");
    app.setExternalOpener([](const std::string&) { return false; });
    app.reset();
    EXPECT_FALSE(app.respondsToAction("share:"));
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    // After reset, "kest" is no longer an own scheme, so its URLs cannot be opened.
    EXPECT_FALSE(app.canOpenURL("kest://line/1"));
    EXPECT_TRUE(app.openURL("http://example.com/"));  // no opener: recorded only
    EXPECT_EQ(app.delegate(), nullptr);
}

TEST_F(ApplicationModel, WebAddressesOwnSchemesAndRefusals) {
    app.addOwnScheme("kest");
    struct Case {
        const char* url;
        bool can;
        bool opens;
    } cases[] = {
        {"http://m.example.com/line?id=1", true, true},
        {"HTTPS://example.com/", true, true},
        {"kest://station/12", true, true},
        {"tel:10086", false, false},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
        {"http://", false, false},
        {"http://exa mple.com", false, false},
        {"no scheme at all", false, false},
    };
    // Both calls must agree for each URL, and SCOPED_TRACE names the URL in any failure. Web
    // schemes are accepted in either letter case. A web address with no host, with a space in the
    // host, or with no scheme at all is refused, as are the tel, file and javascript schemes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(app.canOpenURL(c.url), c.can);
        EXPECT_EQ(app.openURL(c.url), c.opens);
    }
    // Headless (no opener installed) web addresses are only recorded; the
    // own scheme went to the delegate.
    EXPECT_TRUE(launched.empty());
    // Only the two web addresses and the own-scheme URL the delegate accepted are recorded, in
    // call order. `launched` stays empty because no external opener was installed.
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"http://m.example.com/line?id=1", "HTTPS://example.com/",
                                                          "kest://station/12"}));
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"open kest://station/12"}));
    // An own-scheme URL the delegate does not handle is not counted as opened.
    delegate.handles = false;
    // The delegate now refuses, so openURL reports false and the list of opened URLs stays at 3.
    EXPECT_FALSE(app.openURL("kest://unknown"));
    EXPECT_EQ(app.openedURLs().size(), 3u);
}

// The window host's opener passes the URL to the launcher as one argv element after "xdg-open",
// with its '&' untouched. It is recorded only when the launch succeeds.
TEST_F(ApplicationModel, TheWindowHostsOpenerHandsWebAddressesToTheDesktop) {
    app.setExternalOpener(WindowHost::desktopUrlOpener());
    EXPECT_TRUE(app.openURL("http://m.example.com/line?id=1&x=2"));
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", "http://m.example.com/line?id=1&x=2"}));
    EXPECT_EQ(app.openedURLs(), std::vector<std::string>{"http://m.example.com/line?id=1&x=2"});
    // A failed launch is reported and not recorded.
    UrlOpener::setLauncher([](const std::vector<std::string>&) { return false; });
    EXPECT_FALSE(app.openURL("https://example.com"));
    EXPECT_EQ(app.openedURLs().size(), 1u);
}

TEST_F(ApplicationModel, WhetherTheDesktopTookAnAddressComesOnTheMainQueueAfterTheCall) {
    std::vector<std::string> answers;
    auto record = [&answers](const std::string& what) {
        // `record` builds a completion that appends "<what> opened" or "<what> failed" to
        // `answers`.
        return [&answers, what](bool opened) { answers.push_back(what + (opened ? " opened" : " failed")); };
    };
    EXPECT_TRUE(app.openURL("https://example.com/headless", record("headless")));  // no opener: recorded
    // The window host's opener: xdg-open's launch answers at once.
    app.setExternalOpener(WindowHost::desktopUrlOpener());
    // With the desktop opener installed, a mailto address is accepted and launched. The table test
    // shows that other non-web schemes are refused without it.
    EXPECT_TRUE(app.openURL("mailto:?subject=a&body=b", record("mail")));
    // This launcher records nothing, so `launched` keeps only the mailto launch.
    UrlOpener::setLauncher([](const std::vector<std::string>&) { return false; });
    EXPECT_FALSE(app.openURL("https://example.com/none", record("none")));
    // An opener that answers later, from the thread that waited for the program.
    std::function<void(bool)> later;
    // This opener stores the completion instead of answering, so openURL returns true before any
    // result exists.
    app.setExternalOpener([&later](const std::string&, std::function<void(bool)> done) { later = std::move(done); });
    EXPECT_TRUE(app.openURL("https://example.com/later", record("later")));
    // A refused URL still gets its completion with false, queued like the others.
    EXPECT_FALSE(app.openURL("javascript:alert(1)", record("script")));
    EXPECT_TRUE(answers.empty()) << "never inside the call";
    // The first run delivers the answers for headless, mail, none and script. The "later" answer
    // does not exist yet.
    RunLoop::main().runPending();
    // The answer given on another thread is queued to the main loop and appears only after the
    // second run, last in the list. Its URL was recorded at call time even though the answer is
    // false.
    std::thread([&later] { later(false); }).join();
    RunLoop::main().runPending();
    EXPECT_EQ(answers, (std::vector<std::string>{"headless opened", "mail opened", "none failed", "script failed",
                                                 "later failed"}));
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"https://example.com/headless", "mailto:?subject=a&body=b",
                                                          "https://example.com/later"}));
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", "mailto:?subject=a&body=b"}));
}

}  // namespace kest::test
