#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/log.h"
#include "platform/services/ad_clients.h"
#include "platform/services/analytics.h"
#include "platform/services/message_composer.h"
#include "platform/services/pasteboard.h"
#include "platform/services/social_client.h"
#include "platform/services/url_opener.h"
#include "tests/support/manual_main_loop.h"

namespace kest {
namespace {

TEST(AdClientsTest, NeverFillUnlessTheTestHookSaysSo) {
    ManualMainLoop loop;
    BannerAdClient banner("detail");
    std::vector<std::pair<bool, std::string>> answers;
    banner.request([&](bool filled, const std::string& text) { answers.emplace_back(filled, text); });
    EXPECT_TRUE(answers.empty());  // answered on the main queue, not inline
    loop.runPending();
    BannerAdClient::setTestFill(true, "广告");
    banner.request([&](bool filled, const std::string& text) { answers.emplace_back(filled, text); });
    loop.runPending();
    BannerAdClient::setTestFill(false);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], std::make_pair(false, std::string()));
    EXPECT_EQ(answers[1], std::make_pair(true, std::string("广告")));
    EXPECT_EQ(banner.requestCount(), 2);

    OfferWallClient wall("41953", "27319", "key", "AppStore");
    std::vector<int> opened;
    int closed = 0;
    wall.open([&](int r) { opened.push_back(r); });
    loop.runPending();
    wall.close([&] { ++closed; });  // not open: no close report
    loop.runPending();
    OfferWallClient::setTestFill(true);
    wall.open([&](int r) { opened.push_back(r); });
    loop.runPending();
    EXPECT_TRUE(wall.isOpen());
    wall.close([&] { ++closed; });
    loop.runPending();
    OfferWallClient::setTestFill(false);
    EXPECT_EQ(opened, (std::vector<int>{0, 1}));
    EXPECT_EQ(closed, 1);
}

class SocialTest : public ::testing::Test {
protected:
    void TearDown() override { SocialClient::resetScripts(); }
    ManualMainLoop loop_;
};

TEST_F(SocialTest, EveryServiceReportsNotInstalledByDefault) {
    for (auto service : {SocialService::WeChat, SocialService::QQ, SocialService::Weibo, SocialService::Renren}) {
        SCOPED_TRACE(SocialClient::serviceName(service));
        EXPECT_FALSE(SocialClient::registerApp(service, "app"));
        EXPECT_EQ(SocialClient::registeredAppId(service), "app");
        SocialClient client(service);
        EXPECT_EQ(client.send(Value{{"text", "hi"}}), SocialClient::kNotInstalled);
        std::optional<SocialResult> login, post;
        client.login({}, [&](const SocialResult& r) { login = r; });
        client.post(Value{{"status", "x"}}, [&](const SocialResult& r) { post = r; });
        loop_.runPending();
        ASSERT_TRUE(login && post);
        EXPECT_FALSE(login->ok);
        EXPECT_EQ(login->code, SocialClient::kNotInstalled);
        EXPECT_FALSE(post->ok);
        EXPECT_FALSE(client.isSessionValid());
        EXPECT_TRUE(SocialClient::sentItems(service).empty());
    }
}

TEST_F(SocialTest, ScriptedServiceSendsLogsInAndPosts) {
    SocialClient::Script script;
    script.installed = true;
    script.accessToken = "tok";
    script.userId = "42";
    script.sessionSeconds = 60;
    SocialClient::setScript(SocialService::Weibo, script);
    SocialClient weibo(SocialService::Weibo);
    EXPECT_EQ(weibo.send(Value{{"text", "a"}}), SocialClient::kNotRegistered);
    EXPECT_TRUE(SocialClient::registerApp(SocialService::Weibo, "wb1"));
    EXPECT_EQ(weibo.send(Value{{"text", "a"}}), SocialClient::kSuccess);

    std::optional<SocialResult> post;
    weibo.post(Value{{"status", "before login"}}, [&](const SocialResult& r) { post = r; });
    loop_.runPending();
    ASSERT_TRUE(post);
    EXPECT_FALSE(post->ok);  // no session yet

    std::optional<SocialResult> login;
    weibo.login({"add_share"}, [&](const SocialResult& r) { login = r; });
    loop_.runPending();
    ASSERT_TRUE(login && login->ok);
    EXPECT_EQ(login->accessToken, "tok");
    EXPECT_EQ(weibo.userId(), "42");
    EXPECT_TRUE(weibo.isSessionValid());
    weibo.post(Value{{"status", "你好"}}, [&](const SocialResult& r) { post = r; });
    loop_.runPending();
    EXPECT_TRUE(post->ok);
    auto sent = SocialClient::sentItems(SocialService::Weibo);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].kind, "send");
    EXPECT_EQ(sent[1].kind, "post");
    EXPECT_EQ(sent[1].content["status"], "你好");
    loop_.advance(61);
    EXPECT_FALSE(weibo.isSessionValid());  // the session expired on the clock

    script.loginSucceeds = false;
    script.sendCode = 4;
    SocialClient::setScript(SocialService::QQ, script);
    SocialClient::registerApp(SocialService::QQ, "316058237");
    SocialClient qq(SocialService::QQ);
    EXPECT_EQ(qq.send(Value{{"text", "x"}}), 4);
    qq.login({}, [&](const SocialResult& r) { login = r; });
    loop_.runPending();
    EXPECT_FALSE(login->ok);
    EXPECT_TRUE(SocialClient::sentItems(SocialService::QQ).empty());
}

class UrlOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        UrlOpener::setLauncher([this](const std::vector<std::string>& argv) {
            launched_.push_back(argv);
            return true;
        });
    }
    void TearDown() override { UrlOpener::reset(); }
    std::vector<std::vector<std::string>> launched_;
};

TEST_F(UrlOpenerTest, WebUrlsGoToTheDesktopAsOneArgument) {
    EXPECT_TRUE(UrlOpener::openURL("http://m.example.com/line?id=1&x=2;rm"));
    EXPECT_TRUE(UrlOpener::openURL("HTTPS://example.com"));
    ASSERT_EQ(launched_.size(), 2u);
    EXPECT_EQ(launched_[0], (std::vector<std::string>{"xdg-open", "http://m.example.com/line?id=1&x=2;rm"}));
    EXPECT_EQ(launched_[1][1], "HTTPS://example.com");
}

TEST_F(UrlOpenerTest, RefusesOtherSchemesAndMalformedUrls) {
    const char* refused[] = {"file:///etc/passwd",  "tel:10086",        "javascript:alert(1)",
                             "-http://x",           "http://",          "http:///path",
                             "http://exa mple.com", "http://a.com/\nb", "",
                             "weixin://app",        "ftp://example.com"};
    for (const char* url : refused) {
        EXPECT_FALSE(UrlOpener::canOpenURL(url)) << url;
        EXPECT_FALSE(UrlOpener::openURL(url)) << url;
    }
    EXPECT_TRUE(launched_.empty());
}

TEST_F(UrlOpenerTest, AppSchemesAreAnsweredByTheApp) {
    std::vector<std::string> handled;
    UrlOpener::registerAppScheme("wx0b9d1e57c2f4a803");
    UrlOpener::setAppHandler([&](const std::string& url) {
        handled.push_back(url);
        return true;
    });
    EXPECT_TRUE(UrlOpener::canOpenURL("WX0B9D1E57C2F4A803://oauth?code=1"));
    EXPECT_TRUE(UrlOpener::openURL("wx0b9d1e57c2f4a803://oauth?code=1"));
    EXPECT_EQ(handled, std::vector<std::string>{"wx0b9d1e57c2f4a803://oauth?code=1"});
    EXPECT_TRUE(launched_.empty());
    EXPECT_EQ(UrlOpener::scheme("Tencent316058237://x"), "tencent316058237");
}

TEST_F(UrlOpenerTest, MailLinksOfOnePlainAddressGoToTheDesktop) {
    EXPECT_TRUE(UrlOpener::openURL("mailto:bd@kest.example.invalid"));
    EXPECT_TRUE(UrlOpener::openURL("MAILTO:jobs.team+cv@mail-1.kest.example.invalid"));
    ASSERT_EQ(launched_.size(), 2u);
    EXPECT_EQ(launched_[0], (std::vector<std::string>{"xdg-open", "mailto:bd@kest.example.invalid"}));
    const char* refused[] = {"mailto:",
                             "mailto:nobody",
                             "mailto:@kest.example.invalid",
                             "mailto:a@b",
                             "mailto:a@kest..invalid",
                             "mailto:a@kest.invalid.",
                             "mailto:a@kest.invalid?subject=x",
                             "mailto:a@kest.invalid,b@kest.invalid",
                             "mailto:a@kest.invalid&cc=b@kest.invalid",
                             "mailto:a%40x@kest.invalid",
                             "mailto:a b@kest.invalid",
                             "mailto:--help@kest.invalid;x",
                             "mailto:a@b@kest.invalid"};
    for (const char* url : refused) {
        EXPECT_FALSE(UrlOpener::canOpenURL(url)) << url;
        EXPECT_FALSE(UrlOpener::openURL(url)) << url;
    }
    EXPECT_EQ(launched_.size(), 2u);
    // No app may take the scheme over.
    UrlOpener::registerAppScheme("mailto");
    EXPECT_FALSE(UrlOpener::canOpenURL("mailto:x"));
}

TEST(UrlOpenerSpawnTest, StartsAProgramWithoutAShell) {
    auto marker = std::filesystem::temp_directory_path() / ("kest-spawn-" + std::to_string(::getpid()));
    std::filesystem::remove(marker);
    // "touch" gets the whole text as one file name: no shell splits or expands it.
    std::string name = marker.string() + " $(id)";
    ASSERT_TRUE(UrlOpener::spawn({"touch", name}, true));
    EXPECT_FALSE(UrlOpener::spawn({"kest-no-such-program-xyz"}));
    EXPECT_TRUE(std::filesystem::exists(name));
    EXPECT_FALSE(std::filesystem::exists(marker));
    std::filesystem::remove(name);
}

TEST(AnalyticsTest, EventsGoToTheLogAndConfigComesFromJson) {
    Analytics::reset();
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    Analytics::startWithAppkey("9e0d4b7a1f2c63d8e5a0b4f7", 1, "AppStore");
    Analytics::event("点击切换城市", "点击切换城市");
    Analytics::beginLogPageView("首页");
    Analytics::endLogPageView("首页");
    Log::setSink(nullptr);
    auto records = Analytics::records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, "event");
    EXPECT_EQ(records[0].label, "点击切换城市");
    EXPECT_EQ(records[1].kind, "page-begin");
    EXPECT_EQ(Analytics::channelId(), "AppStore");
    bool keyInClear = false, eventLogged = false;
    for (auto& l : lines) {
        keyInClear |= l.find("9e0d4b7a1f2c63d8e5a0b4f7") != std::string::npos;
        eventLogged |= l.find("点击切换城市") != std::string::npos;
    }
    EXPECT_FALSE(keyInClear);
    EXPECT_TRUE(eventLogged);

    auto file = std::filesystem::temp_directory_path() / ("kest-config-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file) << R"({"announcement_switch":"on","interval":24,"empty":null})";
    Analytics::setOnlineConfigFile(file);
    EXPECT_FALSE(Analytics::getConfigParams("announcement_switch"));  // not fetched yet
    int refreshed = 0;
    Analytics::setOnlineConfigHandler([&] { ++refreshed; });
    EXPECT_TRUE(Analytics::updateOnlineConfig());
    EXPECT_EQ(Analytics::getConfigParams("announcement_switch"), "on");
    EXPECT_EQ(Analytics::getConfigParams("interval"), "24");
    EXPECT_FALSE(Analytics::getConfigParams("empty"));
    EXPECT_FALSE(Analytics::getConfigParams("missing"));
    std::ofstream(file) << "not json";
    EXPECT_FALSE(Analytics::updateOnlineConfig());
    EXPECT_EQ(Analytics::getConfigParams("announcement_switch"), "on");  // old values kept
    EXPECT_EQ(refreshed, 1);
    std::filesystem::remove(file);
    Analytics::reset();
}

TEST(PasteboardAndComposerTest, PasteboardAndCannotSend) {
    auto& board = Pasteboard::general();
    board.setString("线路 1路");
    EXPECT_EQ(board.string(), "线路 1路");
    std::string system;
    board.setBackend({[&](const std::string& s) { system = s; }, [&] { return std::optional<std::string>(system); }});
    board.setString("abc");
    EXPECT_EQ(system, "abc");
    system = "from desktop";
    EXPECT_EQ(board.string(), "from desktop");
    board.setBackend({});

    EXPECT_FALSE(MessageComposer::canSendMail());
    EXPECT_FALSE(MessageComposer::canSendText());
    MessageComposer mail(MessageComposer::Kind::Mail);
    mail.setSubject("分享");
    std::optional<ComposeResult> result;
    mail.send([&](ComposeResult r) { result = r; });
    EXPECT_EQ(result, ComposeResult::Failed);
    EXPECT_TRUE(MessageComposer::sentMessages().empty());
    MessageComposer::setSendingAvailable(true);
    MessageComposer sms(MessageComposer::Kind::Text);
    sms.setBody("hi");
    sms.send([&](ComposeResult r) { result = r; });
    MessageComposer::setSendingAvailable(false);
    EXPECT_EQ(result, ComposeResult::Sent);
    ASSERT_EQ(MessageComposer::sentMessages().size(), 1u);
    EXPECT_EQ(MessageComposer::sentMessages()[0].body, "hi");
    MessageComposer::clearSentMessages();
}

}  // namespace
}  // namespace kest
