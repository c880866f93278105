// The social share composer with scripted service clients and the loopback
// microblog API: selecting targets, posting on share, one success per press,
// failures, the stored microblog session and the return key.

#include "tests/support/center_nav_fixture.h"

#include "online/account_secrets.h"
#include "platform/foundation/log.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/side_menu_container.h"
#include "shell/custom_action_sheet.h"
#include "home/left_view_controller.h"
#include "shell/sns_view_controller.h"
#include "tests/support/fake_microblog_service.h"
#include "tests/support/network_status.h"
#include "tests/support/test_driver.h"

#include <mutex>

namespace kest::testing {
namespace sns_composer_test {

// Drives the share composer end to end through a headless driver and a loopback microblog API.
// SetUp scripts every social client to look installed and to log in with kToken, user 77 and
// kRefreshToken, while microblog posts reach FakeMicroblogService, whose mode (normal, hang, HTTP
// error, garbage, rejected token) each test sets. A test opens the composer through the share
// sheet, taps target and share buttons, and calls settle so replies come back. It then checks what
// the fake received, the visible alerts, the session stored in AccountSecrets and the captured
// log. The stored microblog session is removed before and after each test, so no test starts
// logged in unless it calls storeValidSession.
constexpr const char* kToken = "weibo-token-7f3a";
constexpr const char* kRefreshToken = "weibo-refresh-2c9d";

class SnsComposerTest : public HomeTest {
protected:
    // Order matters here: the stored session is removed and all three scripts are set before
    // launchHome, so the composer's clients see them from the start. The log sink goes in last and
    // appends each line under logMutex, the same lock the token check takes while it searches
    // logText.
    void SetUp() override {
        HomeTest::SetUp();
        driver.setShotsDirectory(shotsDirectory());
        AccountSecrets::shared().removeWeiboAuthData();
        // One script is reused for all three services, so every login succeeds with the same
        // token, user id and refresh token until resetScripts is called.
        SocialClient::Script script;
        script.installed = true;
        script.accessToken = kToken;
        script.userId = "77";
        script.refreshToken = kRefreshToken;
        SocialClient::setScript(SocialService::Weibo, script);
        SocialClient::setScript(SocialService::QQ, script);
        SocialClient::setScript(SocialService::Renren, script);
        launchHome(true, true);
        setReachable(true);
        Log::setSink([this](std::string_view line) {
            std::lock_guard lock(logMutex);
            logText += std::string(line) + "\n";
        });
    }
    void TearDown() override {
        // The sink is cleared before the base teardown because its lambda captures this and would
        // otherwise outlive the fixture's logText. The session is removed after the teardown, so
        // the next test finds no stored microblog login.
        Log::setSink({});
        HomeTest::TearDown();
        AccountSecrets::shared().removeWeiboAuthData();
    }

    // Reachable is reported as level 2 and unreachable as 0; these are the only two levels these
    // tests use.
    void setReachable(bool reachable) { reportReachability(reachable ? 2 : 0); }

    void run(const std::string& line) {
        // A non-OK result fails the test and returns from run, with the script line and the
        // driver's last error in the message.
        ASSERT_EQ(driver.run(line), HeadlessDriver::kOk) << line << ": " << driver.lastError();
    }

    // Opens the composer from the home page as the share sheet does.
    std::shared_ptr<SNSViewController> openComposer() {
        // The sheet is kept in the fixture, so the composer it creates stays reachable after this
        // helper returns.
        sheet = CustomActionSheet::initWithParentViewController(home);
        sheet->setShareTitle(OnlineConfigDefault::kShareTitle);
        // The composer's text becomes this content followed directly by the URL, with no separator
        // between them, as the first test checks.
        sheet->setShareContent(OnlineConfigDefault::kShareContents);
        sheet->setShareUrl(std::string("https://m.kest.example.invalid/bus"));
        sheet->shareToSNS();
        // One second lets the composer finish appearing before its controller is read.
        advance(1);
        return sheet->snsViewController();
    }

    void storeValidSession() {
        // Stores a session that expires 3600 seconds after kTenOClock, with an empty
        // refresh_token, so isSessionValid holds without a login and taps on the microblog target
        // only mark it.
        AccountSecrets::shared().setWeiboAuthData(Value{{"AccessTokenKey", kToken},
                                                        {"ExpirationDateKey", kTenOClock + 3600},
                                                        {"UserIDKey", "77"},
                                                        {"refresh_token", ""}});
    }

    void tap(const std::shared_ptr<Button>& b) { tapView(b.get()); }

    // Lets the posts travel to the fake and their replies come back.
    void settle() { run("wait 0.5"); }

    // Collects the message of each alert on screen. Tests compare the whole vector, so an extra or
    // a doubled alert fails them.
    std::vector<std::string> alertMessages() {
        std::vector<std::string> out;
        for (const auto& a : AlertView::visibleAlerts()) out.push_back(a->message());
        return out;
    }
    void dismissAlerts() {
        // Dismisses every visible alert with button 0, unanimated, and advances 0.3 s so the next
        // press starts with no alert showing.
        for (const auto& a : AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(0, false);
        advance(0.3);
    }

    // Records each status, token and request it received; setMode changes how it answers the next
    // posts.
    FakeMicroblogService weibo;
    TestDriver driver;
    std::shared_ptr<CustomActionSheet> sheet;
    std::mutex logMutex;
    // Every log line since SetUp, each ending in a newline, guarded by logMutex.
    std::string logText;
};

TEST_F(SnsComposerTest, TheComposerShowsTheShareTextAndTheFourTargetsUnmarked) {
    auto sns = openComposer();
    ASSERT_TRUE(sns);
    EXPECT_EQ(sns->title(), "分享");
    EXPECT_EQ(sns->textView()->text(),
              std::string(OnlineConfigDefault::kShareContents) + "https://m.kest.example.invalid/bus");
    // Opening the composer selects nothing: all four selection marks start hidden.
    for (const auto& mark :
         {sns->sinaSelectedButton(), sns->qqSelectedButton(), sns->renrenSelectedButton(), sns->squareSelectedButton()})
        EXPECT_TRUE(mark->isHidden());
    for (const auto& b : {sns->sinaButton(), sns->qqButton(), sns->renrenButton(), sns->squareButton()})
        EXPECT_TRUE(b->currentImage().exists()) << b->currentImage().name;
    EXPECT_EQ(sns->sinaweibo(), app->sinaweibo());
    EXPECT_EQ(SocialClient::registeredAppId(SocialService::Weibo), "5903426180");
    EXPECT_EQ(SNSViewController::weiboAppSecret(), "7cd45113ec86846a7e0ed4691f844ffd");
    // Nothing has been sent, so no share is counted yet.
    EXPECT_EQ(sns->sharedCount(), 0);
    run("expect-text 分享");
    keepShot("sns_composer_default_text");
}

TEST_F(SnsComposerTest, WithAValidStoredSessionSelectingOnlyMarksAndSharePostsOnceThenSaysSuccess) {
    storeValidSession();
    auto sns = openComposer();
    ASSERT_TRUE(sns->sinaweibo()->isSessionValid());
    tap(sns->sinaButton());
    settle();
    EXPECT_FALSE(sns->sinaSelectedButton()->isHidden());
    EXPECT_EQ(sns->sinaButton()->currentImage().name, "ic_weibo.png");
    // With a valid session, selecting only marks the target; the post waits for the share button.
    EXPECT_TRUE(weibo.statuses().empty()) << "selecting does not post";

    tap(sns->shareButton());
    settle();
    ASSERT_EQ(weibo.statuses().size(), 1u);
    EXPECT_EQ(weibo.statuses()[0], sns->textView()->text());
    EXPECT_EQ(weibo.tokens()[0], kToken) << "the token travels in the body";
    // Every request the fake saw went to the update endpoint.
    for (const auto& r : weibo.requests()) EXPECT_EQ(r.path, "/statuses/update.json");
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"分享成功"});
    {
        // The lock keeps the sink from appending while the text is searched; the token must not
        // appear in any log line.
        std::lock_guard lock(logMutex);
        EXPECT_EQ(logText.find(kToken), std::string::npos) << logText;
    }
    // Tapping the marked target unmarks it without logging out.
    dismissAlerts();
    tap(sns->sinaButton());
    EXPECT_TRUE(sns->sinaSelectedButton()->isHidden());
    EXPECT_TRUE(sns->sinaweibo()->isSessionValid());
}

TEST_F(SnsComposerTest, LoggedOutSelectingTheMicroblogPostsAtLoginAndStoresTheSessionInTheSecretsFile) {
    auto sns = openComposer();
    ASSERT_FALSE(sns->sinaweibo()->isSessionValid());
    // With no stored session, this tap logs in through the scripted client and the login itself
    // posts one status. No alert appears because share was never pressed, and the session is
    // stored with the script's refresh token.
    tap(sns->sinaButton());
    settle();
    ASSERT_EQ(weibo.statuses().size(), 1u) << "the login report posts";
    EXPECT_FALSE(sns->sinaSelectedButton()->isHidden());
    EXPECT_TRUE(alertMessages().empty()) << "no press, no success message";
    const Value stored = AccountSecrets::shared().weiboAuthData();
    EXPECT_EQ(stored["AccessTokenKey"], kToken);
    EXPECT_EQ(stored["UserIDKey"], "77");
    EXPECT_TRUE(stored["ExpirationDateKey"].is_number());
    EXPECT_EQ(stored["refresh_token"], kRefreshToken) << "the session's refresh token, not an empty text";
    // The session lives only in the secrets file; the defaults key must stay absent.
    EXPECT_FALSE(UserDefaults::standard().objectForKey("SinaWeiboAuthData"));

    tap(sns->shareButton());
    settle();
    EXPECT_EQ(weibo.statuses().size(), 2u) << "a later share posts again";
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"分享成功"});
}

TEST_F(SnsComposerTest, MicroblogAndQzoneTogetherSaySuccessOnceAfterTheSecond) {
    storeValidSession();
    auto sns = openComposer();
    tap(sns->sinaButton());
    tap(sns->qqButton());
    settle();
    ASSERT_FALSE(sns->qqSelectedButton()->isHidden());
    EXPECT_EQ(sns->qqButton()->currentImage().name, "ic_qq.png");
    keepShot("sns_composer_two_targets_marked");
    // The microblog is set to hang so its reply comes after the Qzone result. The success alert
    // must wait for it: one press gives one success, after the last pending post answers.
    weibo.setMode(FakeMicroblogService::Mode::Hang);
    tap(sns->shareButton());
    settle();
    auto qzone = SocialClient::sentItems(SocialService::QQ);
    ASSERT_EQ(qzone.size(), 1u);
    // The Qzone item carries the share title and URL, and the text view's content as both comment
    // and summary.
    const Value& p = qzone[0].content;
    EXPECT_EQ(p["title"], OnlineConfigDefault::kShareTitle);
    EXPECT_EQ(p["url"], "https://m.kest.example.invalid/bus");
    EXPECT_EQ(p["comment"], sns->textView()->text());
    EXPECT_EQ(p["summary"], sns->textView()->text());
    EXPECT_EQ(p["source"], "4");
    EXPECT_TRUE(alertMessages().empty()) << "the microblog has not answered";
    // The Qzone post is counted while the held microblog post is still out.
    EXPECT_EQ(sns->sharedCount(), 1);
    // The held post must have reached the fake before releaseAll, or the late reply would not be
    // tested.
    ASSERT_TRUE(weibo.waitForHeld(1));
    weibo.releaseAll();
    settle();
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"分享成功"});
    EXPECT_EQ(sns->sharedCount(), 0);
}

TEST_F(SnsComposerTest, AFailedPostEndsItsPressWithItsAlertAndALaterPressCanSucceed) {
    storeValidSession();
    auto sns = openComposer();
    tap(sns->sinaButton());
    tap(sns->qqButton());
    settle();
    // An HTTP error and an unparsable body both end the press with one failure alert that quotes
    // the status text, and no success alert appears.
    for (auto mode : {FakeMicroblogService::Mode::HttpError, FakeMicroblogService::Mode::Garbage}) {
        weibo.setMode(mode);
        tap(sns->shareButton());
        settle();
        auto alert = lastAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alertMessages(), std::vector<std::string>{"Post status \"" + sns->textView()->text() + "\" failed!"});
        EXPECT_EQ(alert->title(), "Alert");
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
        dismissAlerts();
    }
    // Back in normal mode the same selection succeeds, so a failed press leaves nothing that
    // blocks the next one.
    weibo.setMode(FakeMicroblogService::Mode::Normal);
    tap(sns->shareButton());
    settle();
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"分享成功"});
}

TEST_F(SnsComposerTest, ARejectedTokenRemovesTheStoredSession) {
    storeValidSession();
    auto sns = openComposer();
    tap(sns->sinaButton());
    weibo.setMode(FakeMicroblogService::Mode::TokenRejected);
    tap(sns->shareButton());
    settle();
    EXPECT_FALSE(AccountSecrets::shared().weiboAuthData().contains("AccessTokenKey"));
}

TEST_F(SnsComposerTest, NoTokenLeavesForAPlainHttpHostAndAnAccountLogoutKeepsTheMicroblogSession) {
    storeValidSession();
    // Clearing the account secrets must leave the microblog entry in place, as the next line
    // checks.
    AccountSecrets::shared().clear();  // what an account logout does
    EXPECT_EQ(AccountSecrets::shared().weiboAuthData()["AccessTokenKey"], kToken);
    auto sns = openComposer();
    ASSERT_TRUE(sns->sinaweibo()->isSessionValid());
    ::setenv("KEST_INFO_WeiboApiHost", "http://api.weibo.example.invalid/2", 1);
    std::optional<SocialResult> result;
    sns->sinaweibo()->request("statuses/update.json", "POST", Value{{"status", "x"}},
                              [&](const SocialResult& r) { result = r; });
    settle();
    ::setenv("KEST_INFO_WeiboApiHost", weibo.baseUrl().c_str(), 1);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok);
    EXPECT_TRUE(weibo.statuses().empty());
}

TEST_F(SnsComposerTest, RenrenOrTheSquareAloneOrNoConnectionShareNothing) {
    storeValidSession();
    auto sns = openComposer();
    tap(sns->renrenButton());
    settle();
    ASSERT_FALSE(sns->renrenSelectedButton()->isHidden());
    // Only the renrenButton target is marked, so share sends no microblog post and shows no alert.
    tap(sns->shareButton());
    settle();
    EXPECT_TRUE(weibo.statuses().empty());
    EXPECT_TRUE(alertMessages().empty());

    tap(sns->sinaButton());
    // With the connection gone, share sends nothing and tapping the Qzone target does not mark it.
    // No alert reports either of them.
    setReachable(false);
    tap(sns->shareButton());
    tap(sns->qqButton());
    settle();
    EXPECT_TRUE(weibo.statuses().empty());
    EXPECT_TRUE(SocialClient::sentItems(SocialService::QQ).empty());
    EXPECT_TRUE(sns->qqSelectedButton()->isHidden()) << "no connection, no selection";
    EXPECT_TRUE(alertMessages().empty());
}

TEST_F(SnsComposerTest, QzoneAndRenrenLoginFailuresSaySo) {
    auto sns = openComposer();
    // The scripts are reset after the composer opens, so each login now finds no client installed
    // and fails with its own alert.
    SocialClient::resetScripts();  // nothing installed
    const std::pair<std::shared_ptr<Button>, const char*> cases[] = {
        {sns->qqButton(), "QQ空间登录失败，请重试"},
        {sns->renrenButton(), "人人网登录失败，请重试"},
    };
    for (const auto& [button, text] : cases) {
        tap(button);
        settle();
        EXPECT_EQ(alertMessages(), std::vector<std::string>{text});
        dismissAlerts();
    }
}

TEST_F(SnsComposerTest, ReturnClosesTheKeyboardAndKeepsTheNewline) {
    auto sns = openComposer();
    const std::string before = sns->textView()->text();
    tapView(sns->textView().get());
    ASSERT_TRUE(sns->textView()->isFirstResponder());
    run("key return");
    EXPECT_FALSE(sns->textView()->isFirstResponder());
    // Return ends editing but still inserts one newline, so the text grows by exactly one byte.
    EXPECT_EQ(sns->textView()->text().size(), before.size() + 1);
    EXPECT_NE(sns->textView()->text().find('\n'), std::string::npos);
}

TEST_F(SnsComposerTest, FromTheMenuSuccessBringsTheMenuBack) {
    storeValidSession();
    // The composer is opened from the side menu's share entry; opening it closes the deck.
    app->deckViewController()->openLeftView(true);
    advance(0.5);
    app->leftViewController()->shareButtonPressed();
    advance(0.5);
    run("tap-text 社交网络分享");
    advance(1);
    auto sns = app->leftViewController()->sheet()->snsViewController();
    ASSERT_TRUE(sns);
    EXPECT_TRUE(app->deckViewController()->isSideClosed());
    tap(sns->sinaButton());
    tap(sns->shareButton());
    settle();
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"分享成功"});
    advance(0.5);
    // Half a second after the success alert, the left menu is open again.
    EXPECT_TRUE(app->deckViewController()->isLeftOpen());
}

}  // namespace sns_composer_test
}  // namespace kest::testing
