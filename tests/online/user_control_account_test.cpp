// The account half of UserControl against the loopback account service.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "online/account_secrets.h"
#include "online/reply_cache.h"
#include "online/session_check.h"
#include "online/service_hosts.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/raster_image.h"
#include "platform/ui/window.h"
#include "tests/online/online_fixture.h"
#include "tests/support/fake_account_service.h"
#include "tests/support/fav_removal_gate.h"
#include "tests/support/wait_until.h"

namespace kest::testing {
namespace {

constexpr double kDay = 86400.0;

class AccountTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        account = std::make_unique<FakeAccountService>();
        account->pointHostsHere();
        window = std::make_shared<Window>(Rect{0, 0, 320, 568});
        Application::shared().setWindow(window);
        user().setSid("");
        user().setUserid("");
        user().setAccesstoken("");
        user().setUserinfo(Value::object());
        user().setLoginPresenter([this](UserControl::AccountBlock success, UserControl::AccountBlock failure) {
            ++loginScreens;
            loginSuccess = std::move(success);
            loginFailure = std::move(failure);
        });
        HttpClient::clearCookies();
        userInfoPosts = std::make_unique<ScopedObserver>(
            NotificationCenter::defaultCenter(), NotificationCenter::defaultCenter().addObserver(
                                                     "UserInfo", [this](const Notification&) { ++userInfoPosted; }));
    }
    void TearDown() override {
        for (auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        userInfoPosts.reset();
        user().setLoginPresenter({});
        account->releaseAll();
        OnlineTest::TearDown();
        account.reset();
        Application::shared().setWindow(nullptr);
        Log::setSink({});
    }

    // A password login of the seeded user; true on success.
    bool loginSeeded(const std::string& password = "secret123") { return loginAs("kestuser", password); }
    bool loginAs(const std::string& username, const std::string& password) {
        bool ok = false;
        user().login(
            Value{{"username", username}, {"password", password}}, [&](const Value&) { ok = true; },
            [](const std::string&) {});
        settle();  // the avatar download and its outcome
        return ok;
    }
    // The session check from the main thread, answered on a worker; "success",
    // "failure" or "none" once it settled.
    std::string check() {
        // The login screen may keep these callbacks: they write into the
        // fixture, which outlives every screen of the test.
        checkOutcome = "none";
        user().updateSidSuccess([this] { checkOutcome = "success"; }, [this] { checkOutcome = "failure"; });
        settle();
        return checkOutcome;
    }
    // The same check, whose failure says why: the failure's message, or
    // "(passed)" / "(none)" when it passed or has not answered.
    std::string checkReason() {
        checkMessage = "(none)";
        user().checkSession([this] { checkMessage = "(passed)"; },
                            [this](const std::string& message) { checkMessage = message; });
        settle();
        return checkMessage;
    }
    // A further person of the fake service.
    void addUser(const std::string& userid, const std::string& username, const std::string& password,
                 const std::string& face) {
        FakeAccountService::User person;
        person.userid = userid;
        person.username = username;
        person.password = password;
        person.face = face;
        account->addUser(person);
    }
    void addOtherUser() { addUser("1003", "otheruser", "pw-other-3", "face/1003.jpg"); }
    // Serves the main queue until the work started in the background is done.
    static void settle() { ASSERT_TRUE(waitSettled()); }
    double loginTime() {
        return doubleValue(UserDefaults::standard().stringForKey("AccessTokenExpireDate").value_or(""));
    }

    std::unique_ptr<FakeAccountService> account;
    std::shared_ptr<Window> window;
    int loginScreens = 0;
    UserControl::AccountBlock loginSuccess, loginFailure;
    std::string checkOutcome;  // what the callbacks of the last check() reported
    std::string checkMessage;  // what the callbacks of the last checkReason() reported
    int userInfoPosted = 0;
    std::unique_ptr<ScopedObserver> userInfoPosts;
};

// ---- Actions: path, fields and callback value ----------------------------------

// The side of the square avatar file, which must be a JPEG; 0 when it is none.
int storedAvatarSide() {
    const std::string stored = Files::read(UserControl::avatarFile()).value_or("");
    EXPECT_EQ(stored.substr(0, 2), "\xFF\xD8");
    const auto image = RasterImage::decode(stored);
    if (!image || image->width() != image->height()) return 0;
    return image->width();
}

TEST_F(AccountTest, EachActionSendsItsFieldsAndHandsBackItsValue) {
    ASSERT_TRUE(loginSeeded());
    const std::string sid = account->issuedSid("1001");
    ASSERT_EQ(user().sid(), sid);
    struct Case {
        std::string action;
        std::function<void(UserControl::ValueBlock, UserControl::MessageBlock)> call;
        std::vector<std::pair<std::string, std::string>> fields;
        std::function<void(const Value&)> expect;
    };
    std::vector<Case> cases = {
        {"user/reg",
         [](auto s, auto f) {
             user().registAccount(Value{{"email", "new@example.com"},
                                        {"password", "abcdef"},
                                        {"username", "新用户"},
                                        {"gender", "0"},
                                        {"areaid", "0"}},
                                  s, f);
         },
         {{"email", "new@example.com"},
          {"password", "abcdef"},
          {"username", "新用户"},
          {"gender", "0"},
          {"areaid", "0"}},
         [](const Value& v) { EXPECT_EQ(v, "2001"); }},
        {"location/provicelist",
         [](auto s, auto f) { user().getProvinceList(s, f); },
         {},
         [](const Value& v) {
             ASSERT_EQ(v.size(), 3u);
             EXPECT_EQ(v[1]["name"], "江苏");
         }},
        {"location/citylist",
         [](auto s, auto f) { user().getCityList(Value("2"), s, f); },
         {{"provinceid", "2"}},
         [](const Value& v) {
             ASSERT_EQ(v.size(), 2u);
             EXPECT_EQ(v[1]["id"], "202");
         }},
        {"fav/myfav",
         [](auto s, auto f) { user().getMyFav(3, s, f); },
         {{"sid", sid}, {"favtype", "3"}},
         [](const Value& v) {
             ASSERT_EQ(v.size(), 2u);
             EXPECT_EQ(v[0]["favdata"]["zid"], "西单");
             EXPECT_EQ(v[1]["favdata"]["ecity"], "shanghai");
         }},
        {"fav/add",
         [](auto s, auto f) { user().addFavByLineName("2路", "beijing", s, f); },
         {{"ecity", "beijing"}, {"favtype", "1"}, {"xid", "2路"}, {"sid", sid}},
         [](const Value& v) {
             EXPECT_EQ(v["error_code"], 0);
             EXPECT_TRUE(v.contains("id"));
         }},
        {"fav/add",
         [](auto s, auto f) { user().addFavByStationName("王府井", "beijing", s, f); },
         {{"ecity", "beijing"}, {"favtype", "3"}, {"zid", "王府井"}, {"sid", sid}},
         [](const Value& v) { EXPECT_EQ(v["error_code"], 0); }},
        {"fav/remove",
         [](auto s, auto f) {
             user().deleteFav(
                 500, [s] { s(Value("removed")); }, f);
         },
         {{"sid", sid}, {"id", "500"}},
         [](const Value& v) { EXPECT_EQ(v, "removed"); }},
        {"ask/view/fulllist",
         [](auto s, auto f) { user().getMyAskListWithSuccess(s, f); },
         {{"userid", "1001"}},
         [](const Value& v) {
             ASSERT_EQ(v.size(), 1u);
             EXPECT_EQ(v[0]["title"], "怎么换乘地铁？");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        std::size_t before = account->actionRequests(c.action).size();
        std::optional<Value> got;
        std::optional<std::string> message;
        c.call([&](const Value& v) { got = v; }, [&](const std::string& m) { message = m; });
        ASSERT_FALSE(message) << *message;
        ASSERT_TRUE(got);
        c.expect(*got);
        auto sent = account->actionRequests(c.action);
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().method, "POST");
        for (const auto& [name, value] : c.fields) EXPECT_EQ(sent.back().param(name), value) << name;
    }
    EXPECT_EQ(user().errorcode(), 0);
}

TEST_F(AccountTest, LoginStoresTheSessionAndFetchesProfileAndAvatar) {
    Value code;
    user().login(
        Value{{"username", "kestuser"}, {"password", "secret123"}}, [&](const Value& v) { code = v; },
        [](const std::string& m) { ADD_FAILURE() << m; });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(account->actions(), (std::vector<std::string>{"authorize/getaccesstoken", "user/myinfo"}));
    auto login = account->actionRequests("authorize/getaccesstoken").at(0);
    EXPECT_EQ(login.param("username"), "kestuser");
    EXPECT_EQ(login.param("password"), "secret123");
    EXPECT_EQ(user().accesstoken(), account->issuedToken("1001"));
    EXPECT_EQ(AccountSecrets::shared().accessToken(), account->issuedToken("1001"));
    EXPECT_FALSE(UserDefaults::standard().objectForKey("AccessToken"));  // not among the plain defaults
    EXPECT_EQ(user().username(), "kestuser");
    EXPECT_EQ(user().userinfo()["birthday"], "1985-03-07");
    // The profile is kept with the secrets, none of it among the plain defaults.
    const Value profile = AccountSecrets::shared().profile();
    EXPECT_EQ(profile["face"], "face/1001.jpg");
    EXPECT_EQ(profile["username"], "kestuser");
    EXPECT_EQ(profile["province"], "北京");
    EXPECT_EQ(profile["score"], "12");
    for (const char* key : {"face", "UserName", "province", "city", "score"})
        EXPECT_FALSE(UserDefaults::standard().objectForKey(key)) << key;
    EXPECT_DOUBLE_EQ(loginTime(), clock->wallTime());
    EXPECT_TRUE(user().isLogin());
    settle();
    // The avatar of size 50, stored as JPEG.
    EXPECT_EQ(storedAvatarSide(), 20);
    EXPECT_EQ(account->requestsTo("/face/1001.jpg-5050").size(), 1u);
}

TEST_F(AccountTest, FailureMessagesComeFromTheErrorTable) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string password;
        std::optional<std::string> message;  // nothing = success
    };
    std::vector<Case> cases = {
        {"wrong password", [] {}, "wrong", "密码不正确"},
        {"unlisted code",
         [&] { account->setMode("authorize/getaccesstoken", FakeAccountService::Mode::ErrorCode, 42); }, "secret123",
         "错误码：42"},
        {"not JSON", [&] { account->setMode("authorize/getaccesstoken", FakeAccountService::Mode::Garbage); },
         "secret123", ""},
        {"HTTP 500", [&] { account->setMode("authorize/getaccesstoken", FakeAccountService::Mode::Fail); }, "secret123",
         ""},
        {"offline", [] { setReachable(0); }, "secret123", ""},
        {"code as text 0",
         [&] {
             account->setReply(
                 "authorize/getaccesstoken",
                 Value{{"error_code", "0"}, {"sid", "Sfix"}, {"userid", "1001"}, {"accesstoken", "Tfix"}});
         },
         "secret123", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        account->resetModes();
        setReachable(2);
        c.arrange();
        std::optional<std::string> message;
        bool succeeded = false;
        user().login(
            Value{{"username", "kestuser"}, {"password", c.password}}, [&](const Value&) { succeeded = true; },
            [&](const std::string& m) { message = m; });
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(succeeded, !c.message.has_value());
    }
    EXPECT_EQ(user().sid(), "Sfix");
}

// A registration counts by its reply's error code: a success made the
// account, whether it names the user id, names none or gives it in another
// shape; no reply, an error code or a reply that is no JSON object made none.
TEST_F(AccountTest, ARegistrationSucceedsByItsErrorCodeWithOrWithoutAUserId) {
    struct Case {
        const char* label;
        std::function<void()> arrange;
        std::optional<std::string> message;  // nothing = success
    };
    const std::vector<Case> cases = {
        {"the code alone", [&] { account->setMode("user/reg", FakeAccountService::Mode::CodeOnly); }, std::nullopt},
        {"mailbox taken", [&] { account->setMode("user/reg", FakeAccountService::Mode::ErrorCode, 12); },
         "此邮箱已被注册"},
        {"HTTP 500", [&] { account->setMode("user/reg", FakeAccountService::Mode::Fail); }, ""},
        {"not JSON", [&] { account->setMode("user/reg", FakeAccountService::Mode::Garbage); }, ""},
        {"not an object",
         [&] {
             account->setReply("user/reg", Value::array({Value{{"error_code", 0}, {"userid", "2001"}}}));
         },
         ""},
        {"the user id in a list", [&] { account->setMode("user/reg", FakeAccountService::Mode::UseridList); },
         std::nullopt},
        {"the user id in an object", [&] { account->setMode("user/reg", FakeAccountService::Mode::UseridObject); },
         std::nullopt},
        {"a null user id", [&] { account->setMode("user/reg", FakeAccountService::Mode::NullUserid); }, std::nullopt},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        account->resetModes();
        c.arrange();
        const std::string name = "新用户" + std::to_string(++made);
        int successes = 0;
        Value userid = "unset";
        std::optional<std::string> message;
        user().registAccount(
            Value{{"email", "new" + std::to_string(made) + "@example.com"},
                  {"password", "abcdef"},
                  {"username", name},
                  {"gender", "0"},
                  {"areaid", "0"}},
            [&](const Value& v) {
                ++successes;
                userid = v;
            },
            [&](const std::string& m) { message = m; });
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(successes, c.message ? 0 : 1);
        if (!c.message) {
            EXPECT_EQ(userid, Value()) << "no user id to hand on";
        }
        EXPECT_EQ(account->user(name).has_value(), !c.message) << "the service holds the account";
    }
}

TEST_F(AccountTest, ErrorCodeTable) {
    const std::vector<std::pair<Value, std::string>> cases = {
        {-1, "系统异常，详细错误，见描述error_message"},
        {3, "密码不正确"},
        {Value("3"), "密码不正确"},
        {6, "账号状态异常，请重新登录！"},
        {31, "无效的收件id"},
        {47, "相同内容已经发送过了"},
        {53, "发表内容中含有敏感词"},
        {1000, "太多的tag"},
        {42, "错误码：42"},
        {0, "错误码：0"},
        {Value(), ""},
    };
    for (const auto& [code, message] : cases) EXPECT_EQ(UserControl::errorCodeToString(code), message) << code.dump();
}

TEST_F(AccountTest, OddListsGivePlaceholderRowAndEmptyFavourites) {
    Value cities;
    user().getCityList(
        Value("99"), [&](const Value& v) { cities = v; }, [](const std::string&) {});
    EXPECT_EQ(cities, Value::array({Value{{"name", ""}, {"id", ""}}}));
    ASSERT_TRUE(loginSeeded());
    account->setFavlistNotArray(true);
    Value favs = Value("unset");
    user().getMyFav(
        1, [&](const Value& v) { favs = v; }, [](const std::string&) {});
    EXPECT_EQ(favs, Value::array());
}

TEST_F(AccountTest, AvatarPathPerSize) {
    user().setUserinfo(Value{{"face", "face/1001.jpg"}});
    for (const auto& [size, path] : std::vector<std::pair<int, std::string>>{
             {20, "/face/1001.jpg-2020"}, {50, "/face/1001.jpg-5050"}, {100, "/face/1001.jpg"}}) {
        SCOPED_TRACE(size);
        std::shared_ptr<const Image> image;
        bool called = false;
        user().getUserFaceWithSize(
            size, [&](std::shared_ptr<const Image> i) { image = std::move(i), called = true; }, [] { ADD_FAILURE(); });
        EXPECT_FALSE(called);  // the outcome comes later on the main queue
        settle();
        EXPECT_EQ(account->lastRequest()->path, path);
        ASSERT_TRUE(image);
        // The fake's pictures are 20 x 20 PNGs, one colour per path.
        const auto served = RasterImage::decode(account->avatarBytes(path.substr(1)));
        ASSERT_TRUE(served);
        EXPECT_EQ(image->width(), served->width());
        EXPECT_EQ(image->height(), served->height());
        EXPECT_EQ(image->width(), 20);
    }
    // The avatar file keeps the first picture, as JPEG.
    EXPECT_EQ(storedAvatarSide(), 20);
    // Quality 0.5: the same picture at quality 1.0 is larger.
    EXPECT_LT(Files::read(UserControl::avatarFile()).value_or("").size(),
              RasterImage::decode(account->avatarBytes("face/1001.jpg-2020"))->jpegData(1.0).size());

    user().setUserinfo(Value{{"face", "face/none.jpg"}});
    bool failed = false;
    user().getUserFaceWithSize(
        50, [](std::shared_ptr<const Image>) { ADD_FAILURE(); }, [&] { failed = true; });
    settle();
    EXPECT_TRUE(failed);
}

TEST_F(AccountTest, AnAvatarAddressWithATokenKeepsItsQueryAndStaysOutOfTheLog) {
    addUser("1002", "faceuser", "pw-face-1", "face/1002.png?access_token=Tface77Kq");
    std::vector<std::string> lines;
    std::mutex linesMutex;
    Log::setSink([&](std::string_view line) {
        std::lock_guard<std::mutex> lock(linesMutex);
        lines.emplace_back(line);
    });
    bool ok = false;
    user().login(Value{{"username", "faceuser"}, {"password", "pw-face-1"}}, [&](const Value&) { ok = true; }, {});
    ASSERT_TRUE(ok);
    settle();  // the avatar comes from a worker
    // The size goes on the path, the token stays the query: the picture came.
    auto sized = account->requestsTo("/face/1002.png-5050");
    ASSERT_EQ(sized.size(), 1u);
    EXPECT_EQ(sized[0].param("access_token"), "Tface77Kq");
    EXPECT_EQ(storedAvatarSide(), 20);
    // The stored profile keeps the working address; the settings hold none of it.
    EXPECT_EQ(AccountSecrets::shared().profile()["face"], "face/1002.png?access_token=Tface77Kq");
    EXPECT_FALSE(contains(Files::read(UserDefaults::standard().file()).value_or(""), "Tface77Kq"));
    // After a start (no userinfo in memory) the stored address still works.
    user().setUserinfo(Value::object());
    bool fetched = false;
    user().getUserFaceWithSize(
        20, [&](std::shared_ptr<const Image>) { fetched = true; }, [] { ADD_FAILURE(); });
    settle();
    EXPECT_TRUE(fetched);
    Log::setSink({});
    for (const std::string& line : lines) EXPECT_FALSE(contains(line, "Tface77Kq")) << line;
}

TEST_F(AccountTest, TheProfileIsNeverCachedAndLogoutLeavesNothingOfTheAccount) {
    ASSERT_TRUE(loginSeeded());
    const std::string session = user().sid();
    // A profile reply an older version cached for this session.
    const Value profileRequest{{"sid", session}};
    ReplyCache::write("index.php?doapi=user/myinfo", profileRequest, 2,
                      R"({"error_code":0,"userinfo":{"province":"北京"}})", clock->wallTime());
    // And the profile as older versions kept it in the settings.
    for (const char* key : {"province", "city", "score", "face"}) UserDefaults::standard().setString(key, "old");
    UserDefaults::standard().synchronize();
    // A fresh profile fetch is not cached, whatever its cache code.
    user().setSid("S-other");
    account->setReply(
        "user/myinfo",
        Value{{"error_code", 0}, {"userinfo", Value{{"username", "kestuser"}, {"face", "face/1001.jpg?token=Tk9"}}}});
    user().getUserInfoSuccess({}, {});
    EXPECT_FALSE(ReplyCache::read("index.php?doapi=user/myinfo", Value{{"sid", "S-other"}}, true, clock->wallTime()));
    // A reply carrying a token is refused by the cache under any code.
    user().writeCacheWithURL("index.php?doapi=x", Value::object(), 4, R"({"accesstoken":"T1"})");
    EXPECT_FALSE(ReplyCache::read("index.php?doapi=x", Value::object(), true, clock->wallTime()));
    account->resetModes();
    user().setSid(session);

    bool done = false;
    user().logout([&](const Value&) { done = true; }, [&](const std::string&) { done = true; });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_EQ(AccountSecrets::shared().profile(), Value::object());
    for (const char* key : {"province", "city", "score", "face", "UserName"})
        EXPECT_FALSE(UserDefaults::standard().objectForKey(key)) << key;
    EXPECT_FALSE(ReplyCache::read("index.php?doapi=user/myinfo", profileRequest, true, clock->wallTime()));
    EXPECT_EQ(user().username(), "");
}

// Whether a value holds a null anywhere within it.
bool holdsNull(const Value& value) {
    if (value.is_null()) return true;
    if (!value.is_structured()) return false;
    return std::any_of(value.begin(), value.end(), holdsNull);
}

// A null in a profile is no value: it never replaces what the session
// holds (the name the side menu shows, the login's user id and token), and
// the secrets file keeps none. A profile of nothing but nulls is a failed
// fetch that stores nothing.
TEST_F(AccountTest, AProfileNullNeverReplacesWhatTheSessionHolds) {
    const Value allNull{{"userid", nullptr},   {"accesstoken", nullptr}, {"username", nullptr}, {"province", nullptr},
                        {"city", nullptr},     {"score", nullptr},       {"face", nullptr},     {"gender", nullptr},
                        {"birthday", nullptr}, {"intro", nullptr}};
    Value someNull = allNull;
    someNull["province"] = "江苏";
    someNull["score"] = 30;
    struct Case {
        const char* label;
        Value userinfo;
        bool succeeds;
        Value province, score;  // in the session and the stored profile afterwards
    };
    const Case cases[] = {
        {"every field null", allNull, false, "北京", "12"},
        {"no field at all", Value::object(), false, "北京", "12"},
        {"some fields null", someNull, true, "江苏", 30},
    };
    std::mutex mutex;
    std::vector<std::string> recordLines;  // the profile records logged
    Log::setSink([&](std::string_view line) {
        std::lock_guard<std::mutex> lock(mutex);
        if (contains(line, "self.userinfo")) recordLines.emplace_back(line);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        account->resetModes();
        ASSERT_TRUE(loginSeeded());  // a session with the seeded profile
        const std::string token = account->issuedToken("1001");
        const Value storedBefore = AccountSecrets::shared().profile();
        {
            std::lock_guard<std::mutex> lock(mutex);
            recordLines.clear();
        }
        account->setReply("user/myinfo", Value{{"error_code", 0}, {"userinfo", c.userinfo}});
        int successes = 0;
        std::optional<std::string> failure;
        user().getUserInfoSuccess([&] { ++successes; }, [&](const std::string& m) { failure = m; });
        EXPECT_EQ(successes, c.succeeds ? 1 : 0);
        EXPECT_EQ(failure, c.succeeds ? std::nullopt : std::optional<std::string>(""));

        EXPECT_EQ(user().username(), "kestuser");
        EXPECT_EQ(user().userid(), "1001");
        EXPECT_EQ(user().accesstoken(), token);
        const Value info = user().userinfo();
        EXPECT_EQ(member(info, "userid"), "1001");
        EXPECT_EQ(member(info, "accesstoken"), token);
        EXPECT_EQ(member(info, "username"), "kestuser");
        EXPECT_EQ(member(info, "city"), "北京");
        EXPECT_EQ(member(info, "face"), "face/1001.jpg");
        EXPECT_EQ(member(info, "birthday"), "1985-03-07");
        EXPECT_EQ(member(info, "province"), c.province);
        EXPECT_EQ(member(info, "score"), c.score);

        const Value stored = AccountSecrets::shared().profile();
        if (!c.succeeds) {
            EXPECT_EQ(stored, storedBefore) << "a failed fetch stores nothing";
        }
        EXPECT_EQ(member(stored, "username"), "kestuser");
        EXPECT_EQ(member(stored, "city"), "北京");
        EXPECT_EQ(member(stored, "face"), "face/1001.jpg");
        EXPECT_EQ(member(stored, "province"), c.province);
        EXPECT_EQ(member(stored, "score"), c.score);
        const std::string file = Files::read(AccountSecrets::shared().file()).value_or("");
        const std::optional<Value> secrets = parseJson(file);
        ASSERT_TRUE(secrets) << file;
        EXPECT_FALSE(holdsNull(*secrets)) << "the secrets file: " << file;

        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(recordLines.size(), c.succeeds ? 1u : 0u);
        for (const std::string& line : recordLines) EXPECT_FALSE(contains(line, "null")) << line;
    }
    Log::setSink({});
}

TEST_F(AccountTest, AProfileInTheSettingsOfAnOlderVersionMovesToTheSecrets) {
    Paths::setHome(home.path() / "older");
    UserDefaults::standard().reload();
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString("UserName", "kestuser");
    defaults.setString("face", "face/1001.jpg?access_token=Told1");
    defaults.setString("province", "北京");
    ASSERT_TRUE(defaults.synchronize());
    const Value profile = AccountSecrets::shared().profile();
    EXPECT_EQ(profile["username"], "kestuser");
    EXPECT_EQ(profile["face"], "face/1001.jpg?access_token=Told1");
    EXPECT_EQ(profile["province"], "北京");
    for (const char* key : {"UserName", "face", "province"}) EXPECT_FALSE(defaults.objectForKey(key)) << key;
    EXPECT_FALSE(contains(Files::read(defaults.file()).value_or(""), "Told1"));
}

// Until the profile names the person, a login shows the best name at hand:
// the login reply's, else the one typed (here the mailbox). It is kept where
// the profile is kept, so a restart finds it.
TEST_F(AccountTest, ALoginNamesThePersonByTheProfileElseTheReplyElseTheNameTyped) {
    struct Case {
        const char* label;
        FakeAccountService::Mode login, profile;
        const char* name;
    };
    const Case cases[] = {
        {"the profile's name", FakeAccountService::Mode::Normal, FakeAccountService::Mode::Fixed, "资料里的名字"},
        {"the profile fails: the reply's", FakeAccountService::Mode::Normal, FakeAccountService::Mode::Fail,
         "kestuser"},
        {"a profile of nulls: the reply's", FakeAccountService::Mode::Normal, FakeAccountService::Mode::NullProfile,
         "kestuser"},
        {"no name in either: the one typed", FakeAccountService::Mode::WithoutName, FakeAccountService::Mode::Fail,
         "kest@example.com"},
        {"a nameless reply and profile of nulls", FakeAccountService::Mode::WithoutName,
         FakeAccountService::Mode::NullProfile, "kest@example.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        account->resetModes();
        account->setMode("authorize/getaccesstoken", c.login);
        if (c.profile == FakeAccountService::Mode::Fixed)
            account->setReply("user/myinfo", Value{{"error_code", 0}, {"userinfo", Value{{"username", c.name}}}});
        else
            account->setMode("user/myinfo", c.profile);
        ASSERT_TRUE(loginAs("kest@example.com", "secret123"));
        EXPECT_TRUE(user().isLogin());
        EXPECT_EQ(user().username(), c.name);
        EXPECT_EQ(member(AccountSecrets::shared().profile(), "username"), c.name);
        user().restoreStoredSession();  // as a start of the application finds it
        EXPECT_EQ(user().username(), c.name);
    }
}

// Someone's login lapsed (30 days, no logout), then another person logs in:
// nothing of the first stays, whether the new profile comes or not. The
// fetches that follow the login bring the new person's profile and avatar.
TEST_F(AccountTest, ALoginAfterAnotherPersonsLapsedOneKeepsNothingOfThatPerson) {
    addOtherUser();
    struct Case {
        const char* label;
        bool profileComes;
    };
    for (const Case& c : {Case{"the profile fails", false}, Case{"the profile comes", true}}) {
        SCOPED_TRACE(c.label);
        account->resetModes();
        ASSERT_TRUE(loginSeeded());
        ASSERT_TRUE(Files::exists(UserControl::avatarFile()));
        AccountSecrets::shared().setUserinfo(Value{{"from", "weibo"}, {"userid", "1001"}});  // a passport record
        UserDefaults::standard().setString("AccessTokenExpireDate", format("%f", clock->wallTime() - 31 * kDay));
        ASSERT_FALSE(user().isLogin());

        if (!c.profileComes) account->setMode("user/myinfo", FakeAccountService::Mode::Fail);
        ASSERT_TRUE(loginAs("otheruser", "pw-other-3"));
        EXPECT_EQ(user().username(), "otheruser");
        EXPECT_EQ(user().userid(), "1003");
        const Value info = user().userinfo();
        for (const char* key : {"birthday", "province", "city", "face", "intro", "gender", "score"})
            EXPECT_EQ(member(info, key).is_null(), !c.profileComes) << key;
        EXPECT_EQ(member(info, "userid"), "1003");
        EXPECT_EQ(AccountSecrets::shared().userinfo(), Value::object()) << "no record of the login before";
        const Value profile = AccountSecrets::shared().profile();
        EXPECT_EQ(member(profile, "username"), "otheruser");
        if (c.profileComes) {
            EXPECT_EQ(member(profile, "face"), "face/1003.jpg");
            const auto picture = RasterImage::decode(account->avatarBytes("face/1003.jpg-5050"));
            ASSERT_TRUE(picture);
            EXPECT_EQ(Files::read(UserControl::avatarFile()).value_or(""), picture->jpegData(0.5))
                << "the new person's picture";
        } else {
            EXPECT_EQ(profile, (Value{{"username", "otheruser"}}));
            EXPECT_FALSE(Files::exists(UserControl::avatarFile())) << "no picture of the person before";
        }
        const std::string file = Files::read(AccountSecrets::shared().file()).value_or("");
        EXPECT_FALSE(contains(file, "kestuser")) << file;
        EXPECT_FALSE(contains(file, "1001")) << file;
    }
}

// After a restart the session holds only the stored name; a profile that
// names the person and leaves the rest null keeps what the stored profile
// holds, across a further restart too.
TEST_F(AccountTest, AfterARestartAProfileOfTheNameAloneKeepsTheStoredFields) {
    ASSERT_TRUE(loginSeeded());
    const Value stored = AccountSecrets::shared().profile();
    ASSERT_EQ(member(stored, "province"), "北京");
    user().restoreStoredSession();
    EXPECT_EQ(user().userinfo(), Value::object());
    EXPECT_EQ(user().username(), "kestuser");

    account->setMode("user/myinfo", FakeAccountService::Mode::NameOnly);
    user().setSid(account->issuedSid("1001"));
    int successes = 0;
    user().getUserInfoSuccess([&] { ++successes; }, [](const std::string& m) { ADD_FAILURE() << m; });
    EXPECT_EQ(successes, 1);
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(restart);
        EXPECT_EQ(AccountSecrets::shared().profile(), stored);
        user().restoreStoredSession();
    }
    EXPECT_EQ(user().username(), "kestuser");
    const std::string file = Files::read(AccountSecrets::shared().file()).value_or("");
    EXPECT_FALSE(contains(file, "null")) << file;
}

// A renewal whose reply names no user id keeps the one the session holds.
TEST_F(AccountTest, ARenewalWithoutAUserIdKeepsTheSessionsUserId) {
    for (const auto mode : {FakeAccountService::Mode::WithoutUserid, FakeAccountService::Mode::NullUserid,
                            FakeAccountService::Mode::Normal}) {
        SCOPED_TRACE(static_cast<int>(mode));
        account->resetModes();
        ASSERT_TRUE(loginSeeded());
        user().setSid("");  // the service answers 6: a renewal follows
        account->setMode("authorize/getsid", mode);
        EXPECT_EQ(check(), "success");
        EXPECT_EQ(user().sid(), account->issuedSid("1001"));
        EXPECT_EQ(user().userid(), "1001");
        EXPECT_EQ(member(user().userinfo(), "userid"), "1001");
    }
}

TEST_F(AccountTest, IsLoginByAgeOfTheLogin) {
    EXPECT_FALSE(user().isLogin());  // nothing stored
    AccountSecrets::shared().setAccessToken("Tstored");
    EXPECT_FALSE(user().isLogin());  // no login time
    for (const auto& [days, expected] : std::vector<std::pair<double, bool>>{{0, true}, {29, true}, {31, false}}) {
        UserDefaults::standard().setString("AccessTokenExpireDate", format("%f", clock->wallTime() - days * kDay));
        EXPECT_EQ(user().isLogin(), expected) << days;
    }
}

// ---- Session check ------------------------------------------------------------

TEST_F(AccountTest, CheckAfterStartRenewsTheEmptySession) {
    ASSERT_TRUE(loginSeeded());
    user().setSid("");  // as after a start
    clock->advance(kDay);
    account->clearRequests();
    EXPECT_EQ(check(), "success");
    auto checks = account->actionRequests("authorize/checksid");
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].param("sid"), "");
    auto renewals = account->actionRequests("authorize/getsid");
    ASSERT_EQ(renewals.size(), 1u);
    EXPECT_EQ(renewals[0].param("accesstoken"), account->issuedToken("1001"));
    EXPECT_EQ(user().sid(), account->issuedSid("1001"));
    EXPECT_FALSE(user().sid().empty());
    // Checks bypass the reply cache: every check asks the service.
    EXPECT_EQ(check(), "success");
    EXPECT_EQ(check(), "success");
    EXPECT_EQ(account->actionRequests("authorize/checksid").size(), 3u);
    // Offline the stored login counts, as the last confirmed check would.
    setReachable(0);
    EXPECT_EQ(check(), "success");
    EXPECT_EQ(account->actionRequests("authorize/checksid").size(), 3u);
    // Without a stored login the person is asked to log in.
    AccountSecrets::shared().clear();
    loginScreens = 0;
    EXPECT_EQ(check(), "none");
    EXPECT_EQ(loginScreens, 1);
    EXPECT_EQ(account->actionRequests("authorize/checksid").size(), 3u);
}

TEST_F(AccountTest, CheckOutcomes) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string outcome;
        int loginScreens;
        std::string reason;  // what checkSession's failure says ("(passed)", "(none)" when it does not fail)
    };
    std::vector<Case> cases = {
        {"valid", [] {}, "success", 0, "(passed)"},
        {"other code", [&] { account->setMode("authorize/checksid", FakeAccountService::Mode::ErrorCode, 5); },
         "failure", 0, "该用户不存在，可能被删除了"},
        {"server error", [&] { account->setMode("authorize/checksid", FakeAccountService::Mode::Fail); }, "failure", 0,
         ""},
        {"not json", [&] { account->setMode("authorize/checksid", FakeAccountService::Mode::Garbage); }, "failure", 0,
         ""},
        {"connection reset", [&] { account->setMode("authorize/checksid", FakeAccountService::Mode::Reset); },
         "failure", 0, ""},
        {"renewal garbage",
         [&] {
             account->setMode("authorize/checksid", FakeAccountService::Mode::SessionExpired);
             account->setMode("authorize/getsid", FakeAccountService::Mode::Garbage);
         },
         "failure", 0, ""},
        {"login too old",
         [&] {
             UserDefaults::standard().setString("AccessTokenExpireDate", format("%f", clock->wallTime() - 31 * kDay));
         },
         "none", 1, "(none)"},
        {"no token", [] { AccountSecrets::shared().clear(); }, "none", 1, "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(loginSeeded());
        account->resetModes();
        loginScreens = 0;
        c.arrange();
        EXPECT_EQ(check(), c.outcome);
        EXPECT_EQ(loginScreens, c.loginScreens);
        EXPECT_EQ(checkReason(), c.reason);
        account->resetModes();
    }
}

TEST_F(AccountTest, RefusedTokenAsksOnceAndOpensLoginOnlyOnConfirm) {
    for (int button : {0, 1}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(loginSeeded());
        double loggedInAt = loginTime();
        account->setMode("authorize/checksid", FakeAccountService::Mode::SessionExpired);
        account->setMode("authorize/getsid", FakeAccountService::Mode::TokenRefused);
        loginScreens = 0;
        userInfoPosted = 0;
        EXPECT_EQ(check(), "none");
        EXPECT_FALSE(user().isLogin());
        EXPECT_DOUBLE_EQ(loginTime(), loggedInAt - 30 * kDay);
        EXPECT_TRUE(AccountSecrets::shared().accessToken());
        auto alerts = AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "温馨提示");
        EXPECT_EQ(alerts[0]->message(), "您的帐户已失效或在其他终端登录，请重新登录");
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "取消");
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), "好的");
        alerts[0]->button(button)->sendActionsForControlEvents(static_cast<unsigned>(ControlEvent::TouchUpInside));
        RunLoop::main().advance(1);
        EXPECT_TRUE(AlertView::visibleAlerts().empty());
        EXPECT_EQ(loginScreens, button);
        EXPECT_EQ(userInfoPosted, 1);
        if (button == 1) {
            // The login screen got the callbacks of the refused check.
            ASSERT_TRUE(loginSuccess);
            ASSERT_TRUE(loginFailure);
            // Checked on a worker, they answer on the main queue.
            loginSuccess();
            RunLoop::main().runPending();
            EXPECT_EQ(checkOutcome, "success");
            loginFailure();
            RunLoop::main().runPending();
            EXPECT_EQ(checkOutcome, "failure");
        }
        account->resetModes();
    }
}

// The cookie the account service set for the login of now, as a request
// carries it ("PHPSESSID=..."), or "" when the store holds none.
std::string accountSessionCookie() {
    for (const std::string& line : HttpClient::cookies()) {
        const std::vector<std::string> fields = split(line, "\t");
        if (fields.size() == 7 && fields[5] == "PHPSESSID") return fields[5] + "=" + fields[6];
    }
    return "";
}

// A person's session is refused in the running app: the alert's 好的 opens
// the login, where another person logs in. Nothing of the first person goes
// with that login: its request carries none of the first person's cookies,
// the store keeps the new session's own, which the account requests after it
// carry alone, and the first person's choice of no banners is gone.
TEST_F(AccountTest, ALoginAfterARefusedSessionCarriesNothingOfThePersonBefore) {
    addOtherUser();
    ASSERT_TRUE(loginSeeded());
    const std::string firstCookie = accountSessionCookie();
    ASSERT_FALSE(firstCookie.empty()) << "the account service set a cookie at the login";
    UserDefaults::standard().setString("adSwitch", "on");

    account->setMode("authorize/checksid", FakeAccountService::Mode::SessionExpired);
    account->setMode("authorize/getsid", FakeAccountService::Mode::TokenRefused);
    EXPECT_EQ(check(), "none");
    auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    ASSERT_EQ(alerts[0]->message(), "您的帐户已失效或在其他终端登录，请重新登录");
    alerts[0]->button(1)->sendActionsForControlEvents(static_cast<unsigned>(ControlEvent::TouchUpInside));
    RunLoop::main().advance(1);
    ASSERT_EQ(loginScreens, 1) << "好的 opens the login";
    account->resetModes();

    ASSERT_TRUE(loginAs("otheruser", "pw-other-3"));
    const auto logins = account->actionRequests("authorize/getaccesstoken");
    ASSERT_EQ(logins.size(), 2u);
    const std::string sent = logins.back().header("Cookie").value_or("");
    EXPECT_FALSE(contains(sent, firstCookie)) << "the login carried the first person's cookie: " << sent;
    const std::string secondCookie = accountSessionCookie();
    EXPECT_FALSE(secondCookie.empty()) << "the new session's own cookie is kept";
    EXPECT_NE(secondCookie, firstCookie);
    EXPECT_EQ(HttpClient::cookies().size(), 1u);

    user().getMyFav(3, {}, [](const std::string& m) { ADD_FAILURE() << m; });
    const auto fetches = account->actionRequests("fav/myfav");
    ASSERT_FALSE(fetches.empty());
    EXPECT_EQ(fetches.back().header("Cookie"), secondCookie);
    EXPECT_FALSE(UserDefaults::standard().objectForKey("adSwitch")) << "the first person's choice stays";
    EXPECT_EQ(user().userid(), "1003");
}

// ---- Logout ---------------------------------------------------------------------

TEST_F(AccountTest, LogoutAlwaysClears) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::optional<std::string> failure;  // nothing = success
    };
    std::vector<Case> cases = {
        {"confirmed", [] {}, std::nullopt},
        {"not JSON",
         [&] {
             account->setReply("authorize/logout", Value());
             account->setMode("authorize/logout", FakeAccountService::Mode::Garbage);
         },
         std::nullopt},
        {"HTTP 500", [&] { account->setMode("authorize/logout", FakeAccountService::Mode::Fail); }, std::nullopt},
        {"refused", [&] { account->setMode("authorize/logout", FakeAccountService::Mode::ErrorCode, 6); },
         "账号状态异常，请重新登录！"},
        {"offline", [] { setReachable(0); }, ""},
        {"no service",
         [] {
             ::setenv("KEST_INFO_UpdateServiceHost",
                      ("http://127.0.0.1:" + std::to_string(closedLoopbackPort())).c_str(), 1);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        account->resetModes();
        account->pointHostsHere();
        setReachable(2);
        ASSERT_TRUE(loginSeeded());
        ASSERT_TRUE(Files::exists(UserControl::avatarFile()));
        ASSERT_FALSE(HttpClient::cookies().empty());
        UserDefaults::standard().setString("adSwitch", "on");  // the person's choice of no banners
        c.arrange();
        bool done = false;
        std::optional<std::string> failure;
        user().logout([&](const Value&) { done = true; },
                      [&](const std::string& m) {
                          failure = m;
                          done = true;
                      });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(user().sid(), "");
        EXPECT_EQ(user().accesstoken(), "");
        EXPECT_EQ(user().userid(), "");
        EXPECT_EQ(user().userinfo(), Value::object());
        EXPECT_FALSE(AccountSecrets::shared().accessToken());
        EXPECT_EQ(AccountSecrets::shared().userinfo(), Value::object());
        EXPECT_FALSE(UserDefaults::standard().objectForKey("AccessTokenExpireDate"));
        EXPECT_FALSE(UserDefaults::standard().objectForKey("UserName"));
        EXPECT_FALSE(Files::exists(UserControl::avatarFile()));
        EXPECT_TRUE(HttpClient::cookies().empty());
        EXPECT_FALSE(UserDefaults::standard().objectForKey("adSwitch")) << "the choice stays for the next person";
        EXPECT_FALSE(user().isLogin());
    }
}

TEST_F(AccountTest, ALateLogoutReplyLeavesANewerLoginAlone) {
    ASSERT_TRUE(loginSeeded());
    account->setMode("authorize/logout", FakeAccountService::Mode::Hang);
    bool done = false;
    std::optional<std::string> failure;
    user().logout([&](const Value&) { done = true; },
                  [&](const std::string& m) {
                      failure = m;
                      done = true;
                  });
    ASSERT_TRUE(account->waitForHeld(1));
    // The person logs in again while the logout waits for its reply.
    account->resetModes();
    ASSERT_TRUE(loginSeeded());
    const std::string session = user().sid();
    account->releaseAll();
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(user().isLogin());
    EXPECT_EQ(user().sid(), session);
    EXPECT_TRUE(AccountSecrets::shared().accessToken());
    EXPECT_TRUE(Files::exists(UserControl::avatarFile()));
}

// ---- The session check for callers that wait for it ------------------------------

TEST_F(AccountTest, TheWaitingSessionCheckAnswersNowOrRunsItsActionAfterTheLogin) {
    int after = 0;
    auto action = [&] { ++after; };
    // No login: the login screen, and the action after its success.
    EXPECT_EQ(checkSessionNow(action), SessionCheck::AwaitingLogin);
    ASSERT_EQ(loginScreens, 1);
    ASSERT_TRUE(loginSeeded());
    loginSuccess();
    EXPECT_EQ(after, 1);
    loginSuccess = {};
    // Off the main thread (the favourites screen's refresh and sync) the
    // answer comes before the call returns.
    // Why a check failed, told on the main thread.
    std::vector<std::string> told;
    auto tell = [&](const std::string& message) {
        EXPECT_TRUE(RunLoop::isMainThread());
        told.push_back(message);
    };
    auto checkOffMain = [&] {
        SessionCheck answer = SessionCheck::AwaitingLogin;
        std::thread worker([&] { answer = checkSessionNow(action, tell); });
        worker.join();
        return answer;
    };
    // A valid session: answered now, the action never runs, nothing is told.
    EXPECT_EQ(checkOffMain(), SessionCheck::Passed);
    settle();
    EXPECT_TRUE(told.empty());
    // No reply: failed, the action never runs, and the failure is told (now
    // or after the worker's answer) without a message.
    account->setMode("authorize/checksid", FakeAccountService::Mode::Fail);
    EXPECT_EQ(checkOffMain(), SessionCheck::Failed);
    EXPECT_EQ(checkSessionNow(action, tell), SessionCheck::AwaitingLogin);
    settle();
    EXPECT_EQ(after, 1);
    EXPECT_EQ(told, (std::vector<std::string>{"", ""}));
    // The service's refusal is told with the error table's text.
    account->setMode("authorize/checksid", FakeAccountService::Mode::ErrorCode, 5);
    EXPECT_EQ(checkSessionNow(action, tell), SessionCheck::AwaitingLogin);
    settle();
    EXPECT_EQ(told.back(), "该用户不存在，可能被删除了");
    told.clear();
    // On the main thread a valid session is checked on a worker: the action
    // runs once the answer has come.
    account->resetModes();
    EXPECT_EQ(checkSessionNow(action), SessionCheck::AwaitingLogin);
    settle();
    EXPECT_EQ(after, 2);
    // The token refused: the alert, then "好的", the login screen and the action after that login.
    account->setMode("authorize/checksid", FakeAccountService::Mode::SessionExpired);
    account->setMode("authorize/getsid", FakeAccountService::Mode::TokenRefused);
    EXPECT_EQ(checkSessionNow(action), SessionCheck::AwaitingLogin);
    settle();
    auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    alerts[0]->button(1)->sendActionsForControlEvents(static_cast<unsigned>(ControlEvent::TouchUpInside));
    RunLoop::main().advance(1);
    ASSERT_EQ(loginScreens, 2);
    account->resetModes();
    ASSERT_TRUE(loginSeeded());
    loginSuccess();
    RunLoop::main().runPending();
    EXPECT_EQ(after, 3);
    EXPECT_TRUE(told.empty()) << "the alert and the login tell no failure";
}

TEST_F(AccountTest, ProfileEditSendsMultipartAndRefreshes) {
    ASSERT_TRUE(loginSeeded());
    bool done = false;
    std::optional<std::string> failure;
    user().updateUserInfo(
        Value{{"sid", user().sid()},
              {"gender", "0"},
              {"areaid", "202"},
              {"birthday", "2012-12-31"},
              {"intro", "喜欢地铁"}},
        {UploadFile{"JPEGBYTES", "facefile", "face.jpg", "image/jpeg"}}, [&] { done = true; },
        [&](const std::string& m) {
            failure = m;
            done = true;
        });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_FALSE(failure);
    auto edit = account->actionRequests("user/edit").at(0);
    EXPECT_EQ(edit.param("birthday"), "2012-12-31");
    EXPECT_EQ(edit.param("gender"), "0");
    const RecordedRequest::File* face = edit.file("facefile");
    ASSERT_TRUE(face);
    EXPECT_EQ(face->filename, "face.jpg");
    EXPECT_EQ(face->contentType, "image/jpeg");
    EXPECT_EQ(face->content, "JPEGBYTES");
    EXPECT_EQ(user().userinfo()["intro"], "喜欢地铁");  // the profile was fetched again
    // A failed save reports, so the editor can say so.
    account->setMode("user/edit", FakeAccountService::Mode::Fail);
    done = false;
    user().updateUserInfo(
        Value{{"sid", user().sid()}}, {UploadFile{"x", "facefile", "face.jpg", "image/jpeg"}}, [&] { done = true; },
        [&](const std::string& m) {
            failure = m;
            done = true;
        });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_EQ(failure, "");
}

// The profile fetch that follows a profile edit runs on a worker; when the
// person logs out (or someone else logs in) before it ends, nothing of the
// session before is written back: not the user name, not the avatar address.
TEST_F(AccountTest, AProfileFetchThatEndsAfterALogoutOrAnotherLoginStoresNothing) {
    addOtherUser();
    struct Row {
        const char* name;
        std::function<void()> meanwhile;  // while the fetch waits for its reply
        std::string storedName;           // the profile's user name afterwards ("": none)
    };
    const Row rows[] = {
        {"logout",
         [&] {
             bool left = false;
             user().logout([&](const Value&) { left = true; }, [&](const std::string&) { left = true; });
             ASSERT_TRUE(pumpUntil([&] { return left; }));
         },
         ""},
        {"another login",
         [&] {
             account->resetModes();
             bool in = false;
             user().login(
                 Value{{"username", "otheruser"}, {"password", "pw-other-3"}}, [&](const Value&) { in = true; },
                 [](const std::string& m) { ADD_FAILURE() << m; });
             ASSERT_TRUE(in);
         },
         "otheruser"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        account->resetModes();
        ASSERT_TRUE(loginSeeded());
        // The service forgets no session at this logout, so the held fetch
        // still gets the old profile when it is let go.
        account->setReply("authorize/logout", Value{{"error_code", 0}, {"userid", "1001"}});
        account->setMode("user/myinfo", FakeAccountService::Mode::Hang);
        bool saved = false;
        user().updateUserInfo(
            Value{{"sid", user().sid()}, {"gender", "1"}}, {UploadFile{"JPEG", "facefile", "face.jpg", "image/jpeg"}},
            [&] { saved = true; }, [&](const std::string&) { saved = true; });
        ASSERT_TRUE(account->waitForHeld(1));
        row.meanwhile();
        account->release(1);
        ASSERT_TRUE(pumpUntil([&] { return saved; }));
        settle();
        EXPECT_EQ(user().username(), row.storedName);
        const Value profile = AccountSecrets::shared().profile();
        if (row.storedName.empty()) {
            EXPECT_EQ(profile, Value::object());
        } else {
            EXPECT_EQ(profile["username"], row.storedName);
            EXPECT_EQ(profile["face"], "face/1003.jpg");
        }
        const std::string secrets = Files::read(AccountSecrets::shared().file()).value_or("");
        EXPECT_FALSE(contains(secrets, "kestuser")) << secrets;
        EXPECT_FALSE(contains(secrets, "face/1001.jpg")) << secrets;
        if (!row.storedName.empty()) {  // the next row starts logged out
            bool left = false;
            account->resetModes();
            user().logout([&](const Value&) { left = true; }, [&](const std::string&) { left = true; });
            ASSERT_TRUE(pumpUntil([&] { return left; }));
        }
    }
}

// A favourite removal marked in one person's session goes out with that
// session's sid or not at all, also when the logout and the other person's
// login come between its session check and its send (the test's hook holds
// it there); the other person's own removal carries their sid.
TEST_F(AccountTest, AFavouriteRemovalGoesOnlyWithTheSessionItWasMarkedIn) {
    addOtherUser();
    struct Row {
        const char* name;
        bool inTheSend;  // the session ends between the check and the send, else before the call
    };
    for (const Row& row : {Row{"before the removal", false}, Row{"between its check and its send", true}}) {
        SCOPED_TRACE(row.name);
        account->resetModes();
        const std::size_t sentBefore = account->actionRequests("fav/remove").size();
        ASSERT_TRUE(loginSeeded());
        const std::uint64_t marked = user().currentSession();
        const std::string markedSid = account->issuedSid("1001");
        const long long first = account->addFavourite("1001", 3, "beijing", "王府井");
        const auto endSession = [&] {
            bool left = false;
            user().logout([&](const Value&) { left = true; }, [&](const std::string&) { left = true; });
            ASSERT_TRUE(pumpUntil([&] { return left; }));
            ASSERT_TRUE(loginAs("otheruser", "pw-other-3"));
        };

        std::atomic<int> answered{0};
        std::atomic<bool> wentOut{false};
        {
            // The removal runs on a worker, as the favourites screen sends it.
            std::optional<FavRemovalGate> held;
            if (row.inTheSend) held.emplace();
            if (!row.inTheSend) endSession();
            std::atomic<bool> done{false};
            std::thread removal([&] {
                wentOut = user().deleteFavInSession(
                    marked, first, [&] { ++answered; }, [&](const std::string&) { ++answered; });
                done = true;
            });
            if (row.inTheSend) {
                EXPECT_TRUE(held->waitForHeld(1));
                endSession();
                held->release();
            }
            EXPECT_TRUE(pumpUntil([&] { return done.load(); }));
            removal.join();
        }
        ASSERT_EQ(user().userid(), "1003");

        // The check passed only where the session lasted when it was made; it
        // then answers once. Whatever went out carries the marked session's
        // sid, never the next person's.
        EXPECT_EQ(wentOut.load(), row.inTheSend);
        EXPECT_EQ(answered.load(), row.inTheSend ? 1 : 0);
        const auto sent = account->actionRequests("fav/remove");
        EXPECT_EQ(sent.size() - sentBefore, row.inTheSend ? 1u : 0u);
        for (std::size_t i = sentBefore; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].param("sid"), markedSid);
            EXPECT_NE(sent[i].param("sid"), account->issuedSid("1003"));
        }
        const auto heldBy = [&](const std::string& userid, long long id) {
            for (const Value& f : account->favourites(userid, 3))
                if (f["id"] == id) return true;
            return false;
        };
        EXPECT_TRUE(heldBy("1001", first)) << "the logout ended the marked session at the service too";

        const long long second = account->addFavourite("1003", 3, "beijing", "西单");
        bool removed = false;
        EXPECT_TRUE(user().deleteFavInSession(
            user().currentSession(), second, [&] { removed = true; },
            [](const std::string& m) { ADD_FAILURE() << m; }));
        EXPECT_TRUE(removed);
        const auto own = account->actionRequests("fav/remove");
        ASSERT_FALSE(own.empty());
        EXPECT_EQ(own.back().param("sid"), account->issuedSid("1003"));
        EXPECT_FALSE(heldBy("1003", second));

        bool left = false;  // the next row starts logged out
        user().logout([&](const Value&) { left = true; }, [&](const std::string&) { left = true; });
        ASSERT_TRUE(pumpUntil([&] { return left; }));
    }
}

// The avatar download runs on a worker too: one that ends after a logout, or
// after another person's login, leaves no picture of the person before.
TEST_F(AccountTest, AnAvatarDownloadThatEndsAfterALogoutOrAnotherLoginStoresNothing) {
    addOtherUser();
    struct Row {
        const char* name;
        bool otherLogsIn;  // else the person only logs out
    };
    for (const Row& row : {Row{"logout", false}, Row{"another login", true}}) {
        SCOPED_TRACE(row.name);
        account->resetModes();
        ASSERT_TRUE(loginSeeded());
        Files::remove(UserControl::avatarFile());
        account->setMode("face", FakeAccountService::Mode::Hang);
        bool answered = false, pictured = false;
        user().getUserFaceWithSize(
            50,
            [&](std::shared_ptr<const Image>) {
                pictured = true;
                answered = true;
            },
            [&] { answered = true; });
        ASSERT_TRUE(account->waitForHeld(1));

        account->resetModes();
        bool left = false;
        user().logout([&](const Value&) { left = true; }, [&](const std::string&) { left = true; });
        ASSERT_TRUE(pumpUntil([&] { return left; }));
        std::string othersFace;
        if (row.otherLogsIn) {
            bool in = false;
            user().login(
                Value{{"username", "otheruser"}, {"password", "pw-other-3"}}, [&](const Value&) { in = true; },
                [](const std::string& m) { ADD_FAILURE() << m; });
            ASSERT_TRUE(pumpUntil([&] { return in && Files::exists(UserControl::avatarFile()); }));
            othersFace = Files::read(UserControl::avatarFile()).value_or("");
            ASSERT_FALSE(othersFace.empty());
        }
        account->release(1);
        ASSERT_TRUE(pumpUntil([&] { return answered; }));
        settle();
        EXPECT_EQ(Files::read(UserControl::avatarFile()).value_or(""), othersFace)
            << "the face of the session before was stored";
        EXPECT_FALSE(pictured) << "the face of the session before was handed over to be shown";
        if (row.otherLogsIn) {
            left = false;
            user().logout([&](const Value&) { left = true; }, [&](const std::string&) { left = true; });
            ASSERT_TRUE(pumpUntil([&] { return left; }));
        }
    }
}

// The session check runs on a worker and may wait long for the service
// (the check, then the renewal). When the person logs out, or someone else
// logs in, before it ends, the check keeps nothing of what it found and shows
// nothing: no session, user id, profile or avatar of the person before, no
// earlier login time or rewritten token, no alert. Its callbacks hear a
// failure without a message, as a profile fetch of an ended session does.
TEST_F(AccountTest, ASessionCheckThatEndsAfterALogoutOrAnotherLoginChangesNothing) {
    addUser("1002", "faceuser", "pw-face-1", "face/1002.png?access_token=Tface77Kq");
    addOtherUser();
    auto logout = [&] {
        bool left = false;
        user().logout([&](const Value&) { left = true; }, [&](const std::string&) { left = true; });
        ASSERT_TRUE(pumpUntil([&] { return left; }));
    };
    struct Row {
        const char* name;
        std::function<void()> arrange;  // before the check: what the service answers, what it holds
        bool otherLogsIn;               // meanwhile someone else logs in, else the person logs out
    };
    const Row rows[] = {
        {"logout while the renewal waits",
         [&] {
             user().setSid("");  // as after a start: the check answers 6
             account->hold("authorize/getsid");
         },
         false},
        {"another login while the renewal waits",
         [&] {
             user().setSid("");
             account->hold("authorize/getsid");
         },
         true},
        {"logout while a refused renewal waits",
         [&] {
             user().setSid("");
             account->setMode("authorize/getsid", FakeAccountService::Mode::TokenRefused);
             account->hold("authorize/getsid");
         },
         false},
        {"logout while the check waits",
         [&] {
             // The service forgets no session at this logout: the held check still answers 0.
             account->setReply("authorize/logout", Value{{"error_code", 0}, {"userid", "1002"}});
             account->hold("authorize/checksid");
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        account->resetModes();
        ASSERT_TRUE(loginAs("faceuser", "pw-face-1"));
        const std::string token = account->issuedToken("1002");
        row.arrange();
        loginScreens = 0;
        userInfoPosted = 0;
        // As the menu header does: a passed check shows the person's avatar.
        std::string outcome = "none";
        user().checkSession(
            [&] {
                outcome = "success";
                user().getUserFaceWithSize(
                    50, [](std::shared_ptr<const Image>) {}, [] {});
            },
            [&](const std::string& message) { outcome = "failure:" + message; });
        ASSERT_TRUE(account->waitForHeld(1));

        std::string othersFace;
        if (row.otherLogsIn) {
            ASSERT_TRUE(loginAs("otheruser", "pw-other-3"));
            othersFace = Files::read(UserControl::avatarFile()).value_or("");
            ASSERT_FALSE(othersFace.empty());
        } else {
            logout();
        }
        account->release(1);
        settle();  // the check's end and whatever it started

        EXPECT_EQ(outcome, "failure:");
        EXPECT_TRUE(AlertView::visibleAlerts().empty());
        for (auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        EXPECT_EQ(loginScreens, 0);
        EXPECT_EQ(userInfoPosted, 0);
        const std::string secrets = Files::read(AccountSecrets::shared().file()).value_or("");
        for (const std::string& mine : {std::string("faceuser"), std::string("face/1002.png"), std::string("Tface77Kq"),
                                        std::string("1002"), token})
            EXPECT_FALSE(contains(secrets, mine)) << mine << " in " << secrets;
        EXPECT_EQ(Files::read(UserControl::avatarFile()).value_or(""), othersFace);
        if (row.otherLogsIn) {
            // The new person's login stays whole.
            EXPECT_EQ(user().sid(), account->issuedSid("1003"));
            EXPECT_EQ(user().userid(), "1003");
            EXPECT_EQ(user().username(), "otheruser");
            EXPECT_EQ(user().userinfo()["face"], "face/1003.jpg");
            EXPECT_EQ(AccountSecrets::shared().profile()["username"], "otheruser");
            EXPECT_EQ(AccountSecrets::shared().accessToken(), account->issuedToken("1003"));
            EXPECT_DOUBLE_EQ(loginTime(), clock->wallTime());
            EXPECT_TRUE(user().isLogin());
            account->resetModes();
            logout();
        } else {
            EXPECT_EQ(user().sid(), "");
            EXPECT_EQ(user().userid(), "");
            EXPECT_EQ(user().username(), "");
            EXPECT_EQ(user().userinfo(), Value::object());
            EXPECT_EQ(AccountSecrets::shared().profile(), Value::object());
            EXPECT_FALSE(contains(secrets, "AccessToken")) << secrets;
            EXPECT_FALSE(UserDefaults::standard().objectForKey("AccessTokenExpireDate"));
            EXPECT_FALSE(user().isLogin());
        }
    }
}

// ---- Passport login, secrets, logs ------------------------------------------------

TEST_F(AccountTest, PassportQueryIsReadByPosition) {
    struct Case {
        std::string query;
        bool accepted;
    };
    std::vector<Case> cases = {{"a=1&b=2&c", false},
                               {"sid=1&accesstoken=2&from", false},
                               {"sid=1&x=2", false},
                               {"userid=9&sid=Sx=y&accesstoken=T%2B1&from=qq", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(user().loginWithPassportQuery(c.query), c.accepted);
    }
    // By position: the first value is the sid whatever its key; "=" ends a value; no decoding.
    EXPECT_EQ(user().sid(), "9");
    EXPECT_EQ(user().accesstoken(), "Sx");
    EXPECT_EQ(user().userid(), "qq");
    EXPECT_EQ(AccountSecrets::shared().accessToken(), "Sx");
    EXPECT_EQ(AccountSecrets::shared().userinfo()["from"], "T%2B1");
    EXPECT_TRUE(user().isLogin());
    // A second login starts afresh: its record holds its own entries only.
    auto parts = account->passportLoginFor("kestuser", "weibo");
    ASSERT_TRUE(user().loginWithPassportQuery(join(parts, "&")));
    EXPECT_EQ(AccountSecrets::shared().userinfo()["sid"], account->issuedSid("1001"));
    EXPECT_EQ(AccountSecrets::shared().userinfo()["from"], "weibo");
    EXPECT_EQ(user().sid(), account->issuedSid("1001"));
    EXPECT_EQ(user().username(), "kestuser");  // the profile was fetched
}

TEST_F(AccountTest, SecretsFileIsPrivateAndAnUnreadableOneIsMovedAside) {
    AccountSecrets::shared().setAccessToken("Tsecret");
    struct stat info {};
    ASSERT_EQ(::stat(AccountSecrets::shared().file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A broken file (another home, so the store reads it afresh).
    Paths::setHome(home.path() / "home2");
    UserDefaults::standard().reload();
    ASSERT_TRUE(Files::writeAtomic(AccountSecrets::shared().file(), "{broken"));
    EXPECT_FALSE(AccountSecrets::shared().accessToken());
    std::filesystem::path aside = AccountSecrets::shared().file();
    aside += ".unreadable-1";
    EXPECT_EQ(Files::read(aside), "{broken");
    AccountSecrets::shared().setAccessToken("Tnew");
    EXPECT_EQ(Files::read(aside), "{broken");
    EXPECT_EQ(AccountSecrets::shared().accessToken(), "Tnew");
}

TEST_F(AccountTest, NoSecretReachesTheLog) {
    std::vector<std::string> lines;
    std::mutex linesMutex;
    Log::setSink([&](std::string_view line) {
        std::lock_guard<std::mutex> lock(linesMutex);
        lines.emplace_back(line);
    });
    ASSERT_TRUE(loginSeeded());
    std::vector<std::string> secrets = {"secret123", account->issuedToken("1001"), account->issuedSid("1001")};
    user().setSid("");
    EXPECT_EQ(check(), "success");  // renewal
    secrets.push_back(user().sid());
    EXPECT_EQ(check(), "success");
    auto parts = account->passportLoginFor("kestuser", "qq");
    ASSERT_TRUE(user().loginWithPassportQuery(join(parts, "&")));
    secrets.push_back(user().sid());
    secrets.push_back(user().accesstoken());
    bool done = false;
    user().logout([&](const Value&) { done = true; }, [&](const std::string&) { done = true; });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    Log::setSink({});
    EXPECT_GT(lines.size(), 5u);
    for (const std::string& line : lines)
        for (const std::string& secret : secrets) EXPECT_FALSE(contains(line, secret)) << line;
}

TEST_F(AccountTest, SecretsAreNotSentOverPlainHttp) {
    ::setenv("KEST_INFO_UpdateServiceHost", ("http://localhost:" + std::to_string(account->port())).c_str(), 1);
    std::optional<std::string> message;
    user().login(
        Value{{"username", "kestuser"}, {"password", "secret123"}}, [](const Value&) { ADD_FAILURE(); },
        [&](const std::string& m) { message = m; });
    EXPECT_EQ(message, "");
    Value provinces;
    user().getProvinceList([&](const Value& v) { provinces = v; }, [](const std::string&) {});
    EXPECT_EQ(provinces.size(), 3u);  // nothing secret: allowed
    EXPECT_EQ(account->actions(), (std::vector<std::string>{"location/provicelist"}));
    EXPECT_TRUE(ServiceHosts::allowsSecrets("https://passport.example.invalid/mobile/ok.php"));
    EXPECT_FALSE(ServiceHosts::allowsSecrets("http://passport.example.invalid/mobile/ok.php"));
    EXPECT_TRUE(ServiceHosts::allowsSecrets(account->url("/mobile/ok.php")));
}

TEST_F(AccountTest, PicturesStayInsideTheCachesFolder) {
    EXPECT_EQ(UserControl::savePictureToDocuments("abc", "a/b.jpg"), "ab.jpg");
    EXPECT_EQ(Files::read(Paths::caches() / "ab.jpg"), "abc");
    EXPECT_EQ(UserControl::savePictureToDocuments("new", "ab.jpg"), "ab.jpg");
    EXPECT_EQ(Files::read(Paths::caches() / "ab.jpg"), "abc");  // kept
    EXPECT_TRUE(UserControl::deletePictureInDirectoryWithPictureName("ab.jpg"));
    EXPECT_FALSE(UserControl::deletePictureInDirectoryWithPictureName("ab.jpg"));
    EXPECT_FALSE(UserControl::deletePictureInDirectoryWithPictureName(".."));
    EXPECT_FALSE(UserControl::deletePictureInDirectoryWithPictureName("../Preferences"));
    EXPECT_TRUE(Files::exists(Paths::preferences()));
}

}  // namespace
}  // namespace kest::testing
