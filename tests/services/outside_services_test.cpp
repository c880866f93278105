#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>

#include "platform/foundation/log.h"
#include "platform/services/ad_clients.h"
#include "platform/services/analytics.h"
#include "platform/services/message_composer.h"
#include "platform/services/pasteboard.h"
#include "platform/services/social_client.h"
#include "platform/services/url_opener.h"
#include "tests/support/manual_main_loop.h"
#include "tests/support/wait_until.h"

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

TEST_F(SocialTest, TheStandInsGiveTheirReasonsInChinese) {
    const std::pair<SocialService, const char*> cases[] = {
        {SocialService::WeChat, "没有安装微信客户端"},
        {SocialService::QQ, "没有安装QQ客户端"},
        {SocialService::Weibo, "没有安装新浪微博客户端"},
        {SocialService::Renren, "没有安装人人网客户端"},
    };
    for (const auto& [service, reason] : cases) {
        SCOPED_TRACE(SocialClient::serviceName(service));
        SocialClient client(service);
        std::optional<SocialResult> login, post;
        client.login({}, [&](const SocialResult& r) { login = r; });
        client.post(Value{{"status", "x"}}, [&](const SocialResult& r) { post = r; });
        loop_.runPending();
        ASSERT_TRUE(login && post);
        EXPECT_EQ(login->message, reason);
        EXPECT_EQ(post->message, reason);
    }
    // Installed but failing, or not logged in: still no English.
    SocialClient::Script failing;
    failing.installed = true;
    failing.loginSucceeds = false;
    SocialClient::setScript(SocialService::Weibo, failing);
    SocialClient weibo(SocialService::Weibo);
    std::optional<SocialResult> login, post, request;
    weibo.login({}, [&](const SocialResult& r) { login = r; });
    weibo.post(Value{{"status", "x"}}, [&](const SocialResult& r) { post = r; });
    weibo.request("statuses/update.json", "POST", Value::object(), [&](const SocialResult& r) { request = r; });
    loop_.runPending();
    ASSERT_TRUE(login && post && request);
    EXPECT_EQ(login->message, "登录失败");
    EXPECT_EQ(post->message, "尚未登录");
    EXPECT_EQ(request->message, "尚未登录");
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

TEST_F(UrlOpenerTest, MailLinksMayCarryAnEscapedSubjectAndBody) {
    const std::string link = UrlOpener::mailtoURL("", "查公交 & Kest", "刚使用了 Kest\nhttps://k.example/1?a=1&b=2");
    EXPECT_EQ(link,
              "mailto:?subject=%E6%9F%A5%E5%85%AC%E4%BA%A4%20%26%20Kest&body=%E5%88%9A%E4%BD%BF%E7%94%A8%E4%BA%86%20"
              "Kest%0Ahttps%3A%2F%2Fk.example%2F1%3Fa%3D1%26b%3D2");
    EXPECT_EQ(UrlOpener::mailtoURL("bd@kest.invalid", "a", "b"), "mailto:bd@kest.invalid?subject=a&body=b");
    const char* accepted[] = {link.c_str(), "mailto:a@kest.invalid?subject=x", "mailto:?body=%41",
                              "mailto:bd@kest.invalid?subject=a&body=b", "MAILTO:?Subject=a"};
    for (const char* url : accepted) {
        EXPECT_TRUE(UrlOpener::canOpenURL(url)) << url;
        EXPECT_TRUE(UrlOpener::openURL(url)) << url;
    }
    ASSERT_EQ(launched_.size(), std::size(accepted));
    EXPECT_EQ(launched_[0], (std::vector<std::string>{"xdg-open", link}));
    const char* refused[] = {"mailto:?",
                             "mailto:?subject",
                             "mailto:?subject=a b",
                             "mailto:?subject=%zz",
                             "mailto:?subject=%4",
                             "mailto:?subject=a&subject=b",
                             "mailto:?cc=b@kest.invalid",
                             "mailto:?to=b@kest.invalid",
                             "mailto:?attach=%2Fetc%2Fpasswd",
                             "mailto:?subject=a&",
                             "mailto:?subject=a/b",
                             "mailto:x?subject=a",
                             "mailto:a@kest.invalid,b@kest.invalid?subject=a"};
    for (const char* url : refused) {
        EXPECT_FALSE(UrlOpener::canOpenURL(url)) << url;
        EXPECT_FALSE(UrlOpener::openURL(url)) << url;
    }
    EXPECT_EQ(launched_.size(), std::size(accepted));
}

TEST_F(UrlOpenerTest, TheAnswerSaysWhetherTheDesktopTookTheAddress) {
    std::vector<bool> answers;
    auto record = [&answers](bool opened) { answers.push_back(opened); };
    EXPECT_TRUE(UrlOpener::openURL("https://example.com", record));
    UrlOpener::setLauncher([](const std::vector<std::string>&) { return false; });
    EXPECT_FALSE(UrlOpener::openURL("https://example.com", record));
    EXPECT_FALSE(UrlOpener::openURL("javascript:alert(1)", record));
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false})) << "each answered inside the call";
}

// The real launch: xdg-open looked up on PATH, its exit status the answer,
// reported from the thread that waited for it.
TEST(UrlOpenerSpawnTest, AFakeXdgOpenOnThePathAnswersByItsExitStatus) {
    const auto dir = std::filesystem::temp_directory_path() / ("kest-xdg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    struct Case {
        int status;
        bool opened;
    } cases[] = {{0, true}, {3, false}, {4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const auto argument = dir / "argument";
        std::filesystem::remove(argument);
        std::ofstream(dir / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << argument.string() << "'\nexit "
                                        << c.status << "\n";
        std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
        ::setenv("PATH", (dir.string() + ":" + savedPath).c_str(), 1);
        std::promise<bool> answer;
        const bool started =
            UrlOpener::openURL("https://example.com/a?b=1", [&answer](bool opened) { answer.set_value(opened); });
        ::setenv("PATH", savedPath.c_str(), 1);
        EXPECT_TRUE(started);
        auto future = answer.get_future();
        ASSERT_EQ(future.wait_for(std::chrono::duration<double>(kHangGuardSeconds)), std::future_status::ready);
        EXPECT_EQ(future.get(), c.opened);
        std::ifstream in(argument);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "https://example.com/a?b=1");
    }
    // No xdg-open at all: false at once.
    ::setenv("PATH", (dir / "empty").c_str(), 1);
    std::optional<bool> missing;
    EXPECT_FALSE(UrlOpener::openURL("https://example.com", [&missing](bool opened) { missing = opened; }));
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(missing, std::optional<bool>(false));
    std::filesystem::remove_all(dir);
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
