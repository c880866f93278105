// What the online client writes to the log: replies with their secrets
// masked, and of a push registration only the status and length.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "online/device_sender.h"
#include "online/reply_log.h"
#include "platform/foundation/log.h"
#include "tests/online/online_fixture.h"

namespace kest::testing {
namespace {

// Each case pairs a reply with its expected log form. A string or number value keeps its first two
// characters before "***", so "abcdefgh" becomes "ab***" and 123456 becomes "12***". An object or
// list value becomes "***" whole. The one-character "x" shows none of itself. Keys are matched in
// any case and with or without separators.
TEST(ReplyLogTest, SecretsAreMaskedByThePartsOfTheirKeyNames) {
    struct Case {
        const char* reply;
        const char* logged;
    };
    // The last two cases show that keys such as "userid", "code", "zhan" and "busw" are left as
    // they are, even when their values look like secrets or are not ASCII.
    const Case cases[] = {
        {R"({"userToken":"abcdefgh"})", R"({"userToken":"ab***"})"},
        {R"({"AccessToken":"abcdefgh","access_token":"abcdefgh"})",
         R"({"AccessToken":"ab***","access_token":"ab***"})"},
        {R"({"pwd":"abcdefgh","Password":"abcdefgh","passwd":"abcdefgh"})",
         R"({"pwd":"ab***","Password":"ab***","passwd":"ab***"})"},
        {R"({"session_id":"abcdefgh","PHPSESSID":"abcdefgh","SID":"abcdefgh"})",
         R"({"session_id":"ab***","PHPSESSID":"ab***","SID":"ab***"})"},
        {R"({"appkey":"abcdefgh","client_secret":"abcdefgh","Auth":"abcdefgh","cookie":"abcdefgh"})",
         R"({"appkey":"ab***","client_secret":"ab***","Auth":"ab***","cookie":"ab***"})"},
        // Values of any type: numbers, and objects and lists masked whole.
        {R"({"pwd":123456})", R"({"pwd":"12***"})"},
        {R"({"token":{"value":"abcdefgh","expires":3600}})", R"({"token":"***"})"},
        {R"({"auth":["abcdefgh","ijklmnop"]})", R"({"auth":"***"})"},
        {R"({"Cookie":"x"})", R"({"Cookie":"***"})"},
        // Nested anywhere; other keys are kept as they are.
        {R"({"error_code":0,"data":[{"sid":"abcdefgh","userid":"42","zhan":"外滩"}]})",
         R"({"error_code":0,"data":[{"sid":"ab***","userid":"42","zhan":"外滩"}]})"},
        {R"({"error_message":"0","data":{"busw":"1路","code":"9c1b2a3d"}})",
         R"({"error_message":"0","data":{"busw":"1路","code":"9c1b2a3d"}})"},
    };
    // Streaming the raw reply names the failing case in the test output.
    for (const Case& c : cases) EXPECT_EQ(replyForLog(std::string(c.reply)), c.logged) << c.reply;

    // Anything that is not JSON is described by its length only.
    EXPECT_EQ(replyForLog(std::string("sid=abcdefgh; token=ijklmnop")), "(28 bytes, not JSON)");
    // Truncated JSON counts as not JSON, so the planted token never reaches the log. The count is
    // 4 brackets, 1 brace, 7 for "token", 1 colon and 10 for the quoted value, 23 in all.
    EXPECT_EQ(replyForLog(std::string("[[[[{\"token\":\"abcdefgh\"")), "(23 bytes, not JSON)");
    // The array is nested 1000 deep: 1000 + 10 + 1000 = 2010 bytes.
    const std::string deep = std::string(1000, '[') + "\"abcdefgh\"" + std::string(1000, ']');
    // The expected text shows that nesting this deep is reported as not JSON rather than parsed.
    EXPECT_EQ(replyForLog(deep), "(2010 bytes, not JSON)");
    // The argument is optional, and an absent reply logs as "(null)".
    EXPECT_EQ(replyForLog(std::nullopt), "(null)");
}

// Under Personal privacy every string and number is masked: "MKname01" becomes "MK***", 1234
// becomes "1***" and id 501 becomes "5***". Booleans, nulls and error_code stay visible.
TEST(ReplyLogTest, PersonalRepliesShowTheirShapeAndErrorCodeOnly) {
    const std::string reply =
        R"({"error_code":0,"userinfo":{"username":"MKname01","score":1234,"face":"face/1.png?access_token=MKtok02",)"
        R"("verified":true,"none":null},"favlist":[{"id":501,"favdata":{"ecity":"MKcity03","zid":"MKstop04"}}]})";
    EXPECT_EQ(
        replyForLog(reply, ReplyPrivacy::Personal),
        R"({"error_code":0,"userinfo":{"username":"MK***","score":"1***","face":"fa***","verified":true,"none":null},)"
        R"("favlist":[{"id":"5***","favdata":{"ecity":"MK***","zid":"MK***"}}]})");
    // A reply that is not JSON falls back to its length under Personal too.
    EXPECT_EQ(replyForLog(std::string("ok"), ReplyPrivacy::Personal), "(2 bytes, not JSON)");
}

// sessionBound looks at both the request parameters and the reply. A sid or password in the
// request binds the reply, and so does a token in the reply, even one inside a URL query string.
// An empty sid, an appkey, a plain URL or text that is not JSON does not.
TEST(ReplyLogTest, RepliesBoundToASessionAreKnown) {
    struct Case {
        const char* name;
        Value params;
        const char* reply;
        bool bound;
    };
    const Case cases[] = {
        {"a sid in the request", Value{{"sid", "S1"}, {"favtype", "3"}}, R"({"error_code":0,"favlist":[]})", true},
        {"a password in the request", Value{{"username", "u"}, {"password", "p"}}, R"({"error_code":3})", true},
        {"a token in the reply", Value::object(), R"({"error_code":0,"accesstoken":"T1"})", true},
        {"a token deep in an address", Value::object(), R"({"userinfo":{"face":"face/1.png?access_token=T1"}})", true},
        {"an empty session field", Value::object(), R"({"error_code":0,"sid":""})", false},
        {"bus data", Value{{"appkey", "K"}, {"k", "station"}, {"keyword", "外滩"}},
         R"({"data":[{"zhan":"外滩","code":"9c1b"}]})", false},
        {"a plain address", Value::object(), R"({"url":"http://h/page.php?city=beijing"})", false},
        {"not JSON", Value::object(), "sid=abc", false},
    };
    // The case name labels any mismatch.
    for (const Case& c : cases) EXPECT_EQ(sessionBound(c.params, c.reply), c.bound) << c.name;
}

// Every log line is collected while a test runs, so the lines can be searched afterwards.
class SecretsInLogTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        // The sink can be called from the client's worker threads, so appends go under the mutex.
        Log::setSink([this](std::string_view line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.emplace_back(line);
        });
    }
    void TearDown() override {
        // The sink is cleared before the base teardown because its lambda captures this fixture.
        Log::setSink({});
        OnlineTest::TearDown();
    }
    // A copy is returned under the lock, so callers can iterate while workers still log.
    std::vector<std::string> logged() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }

    std::mutex mutex;
    std::vector<std::string> lines;
};

// Both outcomes set done, so pumpUntil stops whether the registration succeeds or fails.
class PushDelegate : public DeviceSenderDelegate {
public:
    void didSendDeviceSuccess(DeviceSender&) override { done = true; }
    void didSendDeviceFailed(DeviceSender&, const std::string&) override { done = true; }
    bool done = false;
};

// Every secret the exchange carries, in the request's form, the replies'
// bodies and the replies' headers, is planted under one of these values.
const std::vector<std::string> kPlanted = {
    "PLANTED-password-1",   "PLANTED-pwd-2",          "PLANTED-appkey-3",        "PLANTED-sid-4",
    "PLANTED-userToken-5",  "PLANTED-session-6",      "PLANTED-auth-7",          "PLANTED-token-object-8",
    "PLANTED-cookie-9",     "PLANTED-secret-list-10", "PLANTED-header-token-11", "PLANTED-push-cookie-12",
    "PLANTED-push-body-13", "PLANTED-html-sid-14",
};

TEST_F(SecretsInLogTest, ALoginAndAPushRegistrationLogNoneOfTheirSecrets) {
    // Secrets are planted in the Set-Cookie and X-Auth-Token headers and in the bodies. The
    // profile action gets HTML instead of JSON.
    LoopbackServer service([](httplib::Server& server) {
        server.Post("/gc/index.php", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Set-Cookie", "PHPSESSID=PLANTED-cookie-9; path=/");
            res.set_header("X-Auth-Token", "PLANTED-header-token-11");
            if (req.get_param_value("doapi") == "user/myinfo") {
                res.set_content("<html>sid=PLANTED-html-sid-14</html>", "text/html");
                return;
            }
            // The body includes a nested token object and a list under a mixed-case key, to
            // exercise whole-value masking.
            res.set_content(R"({"error_code":0,"userid":"42","sid":"PLANTED-sid-4","userToken":"PLANTED-userToken-5",)"
                            R"("session_id":"PLANTED-session-6","auth":"PLANTED-auth-7","pwd":"PLANTED-pwd-2",)"
                            R"("appkey":"PLANTED-appkey-3","token":{"value":"PLANTED-token-object-8"},)"
                            R"("Secret_List":["PLANTED-secret-list-10"]})",
                            "application/json");
        });
        server.Get("/softer.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "session=PLANTED-push-cookie-12");
            res.set_content("saved token=PLANTED-push-body-13", "text/html");
        });
    });
    ::setenv("KEST_INFO_UpdateServiceHost", service.baseUrl().c_str(), 1);

    // The login, as the account actions send it, then the profile fetch.
    const Value form = {{"username", "rider"},
                        {"password", "PLANTED-password-1"},
                        {"pwd", "PLANTED-pwd-2"},
                        {"appkey", "PLANTED-appkey-3"},
                        {"sid", "PLANTED-sid-4"}};
    // The reader accepts any reply as usable, so the callback receives the full unmasked value.
    const auto readWhole = [](const Value& reply) {
        UserControl::CheckedReply checked;
        checked.usable = true;
        checked.value = reply;
        return checked;
    };
    UserControl::CheckedReply login;
    user().sendCheckedRequest(true, "index.php?doapi=authorize/getaccesstoken", UserControl::kNeverCached, form,
                              readWhole, [&](UserControl::CheckedReply checked) { login = std::move(checked); });
    UserControl::CheckedReply profile;
    user().sendCheckedRequest(true, "index.php?doapi=user/myinfo", UserControl::kNeverCached,
                              Value{{"sid", "PLANTED-sid-4"}}, readWhole,
                              [&](UserControl::CheckedReply checked) { profile = std::move(checked); });
    // The reader gets everything; only the log is kept clean.
    ASSERT_TRUE(login.usable);
    // The reader sees the planted token in clear; only the log form is masked.
    EXPECT_EQ(login.value["token"]["value"], "PLANTED-token-object-8");
    EXPECT_TRUE(profile.replied);
    // The HTML reply arrives but is not parsed as JSON.
    EXPECT_FALSE(profile.json);

    // The push registration.
    PushDelegate delegate;
    auto sender = DeviceSender::initWithDelegate(&delegate);
    sender->sendDeviceToPushServer("<0a1b2c3d 4e5f6071>");
    ASSERT_TRUE(pumpUntil([&] { return delegate.done; }));
    // The sender keeps the raw body, secret included; only the log is reduced to status and
    // length.
    EXPECT_EQ(sender->receivedData(), "saved token=PLANTED-push-body-13");
    ASSERT_EQ(service.requestsTo("/softer.php").size(), 1u);
    // The two account requests are the login and the profile fetch.
    ASSERT_EQ(service.requestsTo("/gc/index.php").size(), 2u);
    // The request on the wire still carries the real password, so masking applies to logging
    // alone.
    EXPECT_EQ(service.requestsTo("/gc/index.php")[0].param("password"), "PLANTED-password-1");

    const std::vector<std::string> log = logged();
    for (const std::string& line : log) {
        // Every log line is checked against every planted value.
        for (const std::string& secret : kPlanted) EXPECT_EQ(line.find(secret), std::string::npos) << line;
        EXPECT_EQ(line.find("4e5f6071"), std::string::npos) << line;
    }
    // What the log does say.
    const auto has = [&](const std::string& text) {
        for (const std::string& line : log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    };
    // An account reply is the person's own: nothing of it but its code is shown.
    EXPECT_TRUE(has(R"(response string is {"error_code":0,"userid":"***","sid":"PL***")"));
    // The nested token object appears only as "***".
    EXPECT_TRUE(has(R"("token":"***")"));
    // 36 bytes is the length of the HTML body: 6 + 4 + 19 + 7.
    EXPECT_TRUE(has("response string is (36 bytes, not JSON)"));
    // 32 bytes is the length of the push body "saved token=…": 12 + 20.
    EXPECT_TRUE(has("[connectionDidFinishLoading,status=200,length=32]"));
}

}  // namespace
}  // namespace kest::testing
