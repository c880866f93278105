// The account half of UserControl: the account service's actions, the login
// session and its renewal, the avatar and the account error table.
#include <algorithm>
#include <array>
#include <utility>

#include "online/account_secrets.h"
#include "online/connection.h"
#include "online/reply_cache.h"
#include "online/reply_check.h"
#include "online/reply_log.h"
#include "online/service_hosts.h"
#include "online/user_control.h"
#include "platform/foundation/defaults_keys.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text_util.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/raster_image.h"

namespace kest {

namespace {

// A login counts for 30 days.
constexpr double kLoginLifetime = 2592000.0;
constexpr const char* kLoginTimeKey = "AccessTokenExpireDate";
constexpr const char* kAvatarFileName = "userFaceImage";

std::string actionUrl(const std::string& action) { return "index.php?doapi=" + action; }

// Fields whose values must never travel over plain http.
bool carriesSecret(const Value& fields) {
    if (!fields.is_object()) return false;
    for (const char* key : {"password", "accesstoken", "sid"})
        if (fields.contains(key)) return true;
    return false;
}

bool refusedOverPlainHttp(const std::string& action, const Value& fields) {
    if (!carriesSecret(fields) || ServiceHosts::allowsSecrets(ServiceHosts::resolve(actionUrl(action)))) return false;
    Log::errorLine("Account request \"" + action +
                   "\" refused: it carries a secret and the account service is not https");
    return true;
}

// The integer value of an "error_code": a number, or a text of digits.
std::optional<long long> codeValue(const Value& code) {
    if (code.is_number_integer()) return code.get<long long>();
    if (code.is_number_float()) return static_cast<long long>(code.get<double>());
    if (code.is_string()) {
        const std::string& text = code.get_ref<const std::string&>();
        std::string_view digits = text;
        if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos || digits.size() > 18)
            return std::nullopt;
        return std::stoll(text);
    }
    return std::nullopt;
}

// The failure message of a reply's "error_code": the error table's text.
std::string failureMessage(const Value& code) { return UserControl::errorCodeToString(code); }

std::string textOf(const Value& value) { return value.is_null() ? std::string() : stringValue(value); }

// ---- What the callers read of each account reply ----------------------------
//
// Every account request takes the one checked path under the cache rule
// kNeverCached: what the service answers belongs to a person or a session,
// and the service marks none of its replies as worth keeping (the area lists
// included), so nothing is read from the reply cache or written to it.
//
// action                     what is read besides "error_code"
// authorize/getaccesstoken   "sid", "accesstoken": texts, not empty; "userid": a user id where present
// user/reg                   "userid": a user id where present
// authorize/logout           "userid": a user id where present (readLogoutReply)
// authorize/checksid         nothing
// authorize/getsid           "sid": a text, not empty; "userid": a user id where present
// user/myinfo                "userinfo": a record of kProfile holding a field that is not null
// user/edit                  nothing
// location/provicelist       "provincelist": kProvinceLimit rows of kPlaceRow
// location/citylist          "citylist": kCityLimit rows of kPlaceRow (no list: one empty row)
// fav/myfav                  "favlist": kFavouriteLimit favourites (no list: none)
// fav/add                    the whole reply
// fav/remove                 nothing
// ask/view/fulllist          "list": kAskLimit entries, kept as they come
//
// A user id is a text or an integer. A reply whose "error_code" is no
// integer, or a success whose records are of another type, is no usable
// reply: failure(""), nothing of it stored. A list is cut to its limit
// first; a row missing a field or holding one of another type is dropped; a
// list that had rows and kept none is no usable reply.

constexpr std::size_t kProvinceLimit = 100;
constexpr std::size_t kCityLimit = 500;
constexpr std::size_t kFavouriteLimit = 500;
constexpr std::size_t kAskLimit = 200;

const FieldRules kPlaceRow = {{"id", FieldType::Id}, {"name", FieldType::Text}};

// The profile's fields the system reads, each of its type where present.
const FieldRules kProfile = {optionalField("username", FieldType::Text), optionalField("face", FieldType::Text),
                             optionalField("province", FieldType::Text), optionalField("city", FieldType::Text),
                             optionalField("score", FieldType::TextOrNumber)};

// A user id: absent or null where it may be missing, else a text or an integer.
bool userIdReadable(const Value& reply) {
    const Value& userid = member(reply, "userid");
    return userid.is_null() || hasType(userid, FieldType::Id);
}

std::optional<Value> readList(const Value& list, std::size_t limit, const FieldRules& rules) {
    CheckedList checked = checkList(list, limit, rules);
    if (checked.records.empty() && checked.received > 0) return std::nullopt;
    return std::move(checked.records);
}

// A favourite of the type asked: its id and the city and name of its "favdata".
bool favouriteUsable(const Value& record, int favType) {
    if (!recordHas(record, {{"id", FieldType::Number}, {"favdata", FieldType::Record}})) return false;
    return recordHas(record["favdata"], {{"ecity", FieldType::Text}, {favType == 3 ? "zid" : "xid", FieldType::Text}});
}

// A session id or token as a login must bring it: a text with something in it.
bool filledText(const Value& value) { return value.is_string() && !value.get_ref<const std::string&>().empty(); }

// The name a login shows until its profile names the person: the reply's
// "username" when it is a text with something in it, else the name typed.
std::string loginName(const Value& reply, const Value& fields) {
    for (const Value* name : {&member(reply, "username"), &member(fields, "username")})
        if (filledText(*name)) return name->get<std::string>();
    return "";
}

// A user id a reply brings: a text with something in it or an integer.
bool namesUserId(const Value& reply) {
    const Value& userid = member(reply, "userid");
    return userid.is_number_integer() || filledText(userid);
}

std::optional<double> storedLoginTime() {
    std::optional<std::string> text = UserDefaults::standard().stringForKey(kLoginTimeKey);
    if (!text || text->empty()) return std::nullopt;
    return doubleValue(*text);
}

void logProfileFetch(UserControl& user, const char* failureText) {
    user.getUserInfoSuccess([] { Log::info("get userinfo success"); },
                            [failureText](const std::string&) { Log::infoLine(failureText); });
}

// The failure block the login screen keeps, for a check whose failure takes
// a message: a login that ends without success gives the empty message.
UserControl::AccountBlock withoutMessage(UserControl::MessageBlock failure) {
    if (!failure) return {};
    return [failure = std::move(failure)] { failure(""); };
}

// Copies the keys of `source` into `target`. A null is no value: it never
// replaces what `target` holds, nor is it added.
void mergeInto(Value& target, const Value& source) {
    if (!target.is_object()) target = Value::object();
    if (!source.is_object()) return;
    for (const auto& [key, value] : source.items())
        if (!value.is_null()) target[key] = value;
}

// Whether a record holds anything: a field that is not null.
bool holdsAField(const Value& record) {
    return std::any_of(record.begin(), record.end(), [](const Value& value) { return !value.is_null(); });
}

}  // namespace

// ---- Request helpers ---------------------------------------------------------

namespace {

// The account reader of one action: a JSON object whose "error_code" is an
// integer; 0 is a success whose records `pick` must accept ("data" then holds
// what success gets, "code" the code), any other code a stated failure
// ("message"). Anything else is no usable reply.
UserControl::ReplyReader accountReader(std::string action,
                                       std::function<std::optional<Value>(const Value&)> pick = {}) {
    return [action = std::move(action), pick = std::move(pick)](const Value& reply) {
        UserControl::CheckedReply checked;
        const Value& code = member(reply, "error_code");
        const std::optional<long long> value = codeValue(code);
        if (!value) {
            Log::errorLine("account reply \"" + action + "\" refused: " +
                           (code.is_null() ? "it brings no error code" : "its error code is no number"));
            return checked;
        }
        if (*value != 0) {
            checked.usable = true;
            checked.value = Value{{"code", *value}, {"message", failureMessage(code)}};
            return checked;
        }
        std::optional<Value> picked = pick ? pick(reply) : std::optional<Value>(Value());
        if (!picked) {
            Log::errorLine("account reply \"" + action + "\" refused: its records are not what the screens read");
            return checked;
        }
        checked.usable = true;
        checked.value = Value{{"code", code}, {"data", std::move(*picked)}};
        return checked;
    };
}

// The integer "error_code" of a usable answer.
std::optional<long long> accountCode(const UserControl::CheckedReply& checked) {
    if (!checked.usable) return std::nullopt;
    return codeValue(member(checked.value, "code"));
}

bool accountSucceeded(const UserControl::CheckedReply& checked) {
    return checked.usable && checked.value.contains("data");
}

// The failure message of an answer: the error table's text of a stated
// failure, else the empty text.
std::string accountFailure(const UserControl::CheckedReply& checked) {
    const Value& message = member(checked.value, "message");
    return checked.usable && message.is_string() ? message.get<std::string>() : std::string();
}

}  // namespace

UserControl::CheckedReply UserControl::fetchAccountReply(const std::string& action, const Value& fields,
                                                         const std::vector<UploadFile>& files,
                                                         const ReplyReader& read) {
    if (refusedOverPlainHttp(action, fields)) return {};
    countUp();
    CheckedReply checked = fetchChecked(actionUrl(action), kNeverCached, fields, files, read, false);
    countDown();
    return checked;
}

void UserControl::sendAccountRequestAsync(const std::string& action, const Value& fields, std::vector<UploadFile> files,
                                          ReplyReader read, std::function<void(const CheckedReply&)> then,
                                          std::function<void(CheckedReply)> done) {
    if (BackgroundWork::isClosing()) {
        // The application is ending: nothing new is sent, and the caller
        // hears that no reply came (a logout still clears the login).
        MainQueue::async([done = std::move(done)] { done(CheckedReply{}); });
        return;
    }
    countUp();  // held until the answer is handed over, so callers can wait for it
    BackgroundWork::detach("account request", [this, action, fields, files = std::move(files), read = std::move(read),
                                               then = std::move(then), done = std::move(done)]() mutable {
        // The reply is parsed and read here, once; the main queue gets the answer.
        CheckedReply checked = fetchAccountReply(action, fields, files, read);
        if (then) then(checked);
        MainQueue::async([this, done = std::move(done), checked = std::move(checked)]() mutable {
            done(std::move(checked));
            countDown();
        });
    });
}

void UserControl::runAccountAction(const std::string& action, const Value& fields,
                                   const std::function<std::optional<Value>(const Value&)>& pick,
                                   const ValueBlock& success, const MessageBlock& failure) {
    const CheckedReply checked = fetchAccountReply(action, fields, {}, accountReader(action, pick));
    if (!accountSucceeded(checked)) {
        if (failure) failure(accountFailure(checked));
        return;
    }
    setErrorcode(member(checked.value, "code"));
    if (success) success(member(checked.value, "data"));
}

// ---- Login state -------------------------------------------------------------

void UserControl::storeLoginTime(double secondsSince1970) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString(kLoginTimeKey, format("%f", secondsSince1970));
    defaults.synchronize();
}

void UserControl::clearLoginState(const std::string& endedSid) {
    // Replies an older version cached for the session go with it.
    for (const char* action : {"user/myinfo", "authorize/checksid"})
        ReplyCache::remove(actionUrl(action), Value{{"sid", endedSid}});
    beginFreshSession({});
    UserDefaults& defaults = UserDefaults::standard();
    for (const char* key : {"UserName", kLoginTimeKey, "AccessToken", "province", "city", "score", "face"})
        defaults.removeObjectForKey(key);
    defaults.synchronize();
    HttpClient::clearCookies();
}

void UserControl::beginFreshSession(const std::function<void()>& change) {
    beginSession([&] {
        // Nothing of the person before stays: the session's fields, the
        // secrets with the login record and the profile, the avatar file
        // (removed under the session lock, so no download of the session
        // before writes it again) and the person's choice of no banners.
        setSid("");
        setUserid("");
        setUsername("");
        setAccesstoken("");
        setUserinfo(Value::object());
        AccountSecrets::shared().clear();
        Files::remove(avatarFile());
        UserDefaults::standard().removeObjectForKey(DefaultsKey::kAdSwitch);
        if (change) change();
    });
}

void UserControl::restoreStoredSession() {
    const Value profile = AccountSecrets::shared().profile();
    const std::optional<std::string> token = AccountSecrets::shared().accessToken();
    beginSession([&] {
        setSid("");
        setUserid("");
        setUsername(textOf(member(profile, "username")));
        setAccesstoken(token.value_or(""));
        setUserinfo(Value::object());
    });
}

std::uint64_t UserControl::currentSession() {
    std::lock_guard<std::mutex> lock(sessionMutex_);
    return session_;
}

void UserControl::beginSession(const std::function<void()>& change) {
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        ++session_;
        if (change) change();
    }
    MainQueue::async([] { NotificationCenter::defaultCenter().post(kSessionBeganNotification); });
}

bool UserControl::whileSessionLasts(std::uint64_t session, const std::function<void()>& change,
                                    const std::function<void()>& released) {
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        if (session_ != session) return false;
        change();
    }
    if (released) released();
    return true;
}

bool UserControl::isLogin() const {
    std::optional<double> loginTime = storedLoginTime();
    if (!loginTime || !AccountSecrets::shared().accessToken()) return false;
    return now() - *loginTime < kLoginLifetime;
}

// ---- Actions -----------------------------------------------------------------

void UserControl::login(const Value& fields, ValueBlock success, MessageBlock failure) {
    // The request carries nothing of the person before: the cookies of an
    // earlier session (the account service's and its pages', which share the
    // store) go first, and the store then keeps the new session's own.
    HttpClient::clearCookies();
    // A login without its session and token would only fail at the next
    // request: it is no login.
    const CheckedReply checked = fetchAccountReply(
        "authorize/getaccesstoken", fields, {},
        accountReader("authorize/getaccesstoken", [](const Value& r) -> std::optional<Value> {
            if (!filledText(member(r, "sid")) || !filledText(member(r, "accesstoken")) || !userIdReadable(r))
                return std::nullopt;
            return r;
        }));
    if (!accountSucceeded(checked)) {
        if (failure) failure(accountFailure(checked));
        return;
    }
    const Value& r = member(checked.value, "data");
    // The name shows at once and is kept as the profile's, so that it stays
    // (also over a restart) when the profile fetch below fails.
    const std::string name = loginName(r, fields);
    beginFreshSession([&] {
        setSid(textOf(member(r, "sid")));
        setUserid(textOf(member(r, "userid")));
        setAccesstoken(textOf(member(r, "accesstoken")));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            mergeInto(userinfo_, r);
        }
        if (!name.empty()) {
            setUsername(name);
            AccountSecrets::shared().setProfile(Value{{"username", name}});
        }
        storeLoginTime(now());
        loginSerial_.fetch_add(1);
        AccountSecrets::shared().setAccessToken(accesstoken());
    });
    logProfileFetch(*this, "get userinfo failure");
    getUserFaceWithSize(
        50, [](std::shared_ptr<const Image>) {}, [] {});
    if (success) success(member(r, "error_code"));
}

void UserControl::registAccount(const Value& fields, ValueBlock success, MessageBlock failure) {
    // The service makes the account whatever it says of the user id: a
    // success without one, or with one of another shape, is a success.
    const CheckedReply checked =
        fetchAccountReply("user/reg", fields, {}, accountReader("user/reg", [](const Value& r) -> std::optional<Value> {
                              if (!userIdReadable(r)) {
                                  Log::infoLine("registration: the reply's user id is no text or number");
                                  return Value();
                              }
                              return member(r, "userid");
                          }));
    if (!accountSucceeded(checked)) {
        if (failure) failure(accountFailure(checked));
        return;
    }
    if (success) success(member(checked.value, "data"));
}

void UserControl::logout(ValueBlock success, MessageBlock failure) {
    const std::string session = sid();
    const std::uint64_t sentFor = loginSerial_.load();
    sendAccountRequestAsync(
        "authorize/logout", Value{{"sid", session}}, {}, &readLogoutReply, {},
        [this, session, sentFor, success = std::move(success), failure = std::move(failure)](CheckedReply checked) {
            // A reply that comes after a new login belongs to the session
            // before it: the new login stays.
            if (loginSerial_.load() != sentFor) {
                if (failure) failure("");
                return;
            }
            // The user asked to leave: nothing of the login stays, whatever came back.
            clearLoginState(session);
            // A reply that is no JSON object ("ok", an error page) is a logout like any other.
            if (checked.replied && !checked.json) {
                if (success) success(Value());
                return;
            }
            if (!accountSucceeded(checked)) {
                if (failure) failure(accountFailure(checked));
                return;
            }
            if (success) success(member(checked.value, "data"));
        });
}

UserControl::CheckedReply UserControl::readLogoutReply(const Value& reply) {
    CheckedReply checked;
    checked.usable = true;
    if (!reply.is_object()) {
        checked.value = Value{{"data", Value()}};
        return checked;
    }
    const Value& code = member(reply, "error_code");
    const Value& userid = member(reply, "userid");
    if (reply.contains("error_code") && !codeValue(code)) {
        Log::errorLine("account reply \"authorize/logout\" refused: its error code is no number");
        checked.usable = false;
        return checked;
    }
    if (!code.is_null() && codeValue(code) != 0) {
        checked.value = Value{{"message", failureMessage(code)}};
        return checked;
    }
    if (!userIdReadable(reply)) {
        Log::errorLine("account reply \"authorize/logout\" refused: its user id is no text or number");
        checked.usable = false;
        return checked;
    }
    checked.value = Value{{"data", userid}};
    return checked;
}

void UserControl::updateSidSuccess(AccountBlock success, AccountBlock failure) {
    MessageBlock failed;
    if (failure) failed = [failure = std::move(failure)](const std::string&) { failure(); };
    checkSession(std::move(success), std::move(failed));
}

void UserControl::checkSession(AccountBlock success, MessageBlock failure) {
    // The check is for the session of now: what it finds later is kept only
    // while this session lasts.
    std::uint64_t session = 0;
    std::optional<std::string> token;
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        session = session_;
        token = AccountSecrets::shared().accessToken();
    }
    double loginTime = storedLoginTime().value_or(0);
    double age = now() - loginTime;
    Log::info("interval = %f", age);
    Log::infoLine("AccessToken = " + Log::redact(token.value_or("")));
    if (!token || age > kLoginLifetime) {
        pushRegistViewController(std::move(success), withoutMessage(std::move(failure)));
        return;
    }
    if (!whileSessionLasts(session, [&] { setAccesstoken(*token); })) {
        if (failure) failure("");
        return;
    }
    // Offline the stored login answers, as the last confirmed check would.
    if (!Connection::sharedConnection().isReachability()) {
        Log::infoLine("session check offline: the stored login counts");
        if (success) success();
        return;
    }
    if (!RunLoop::isMainThread()) {
        checkSessionOnline(session, std::move(success), std::move(failure), *token, loginTime);
        return;
    }
    // The main thread never waits for the account host: the check runs on a
    // worker and its answer comes back on the main queue.
    BackgroundWork::detach(
        "session check", [session, success = onMainQueue(std::move(success)), failure = onMainQueue(std::move(failure)),
                          token = *token, loginTime]() mutable {
            sharedInstance().checkSessionOnline(session, std::move(success), std::move(failure), token, loginTime);
        });
}

UserControl::AccountBlock UserControl::onMainQueue(AccountBlock block) {
    if (!block) return block;
    return [block = std::move(block)] { MainQueue::async(block); };
}

UserControl::MessageBlock UserControl::onMainQueue(MessageBlock block) {
    if (!block) return block;
    return [block = std::move(block)](const std::string& message) {
        MainQueue::async([block, message] { block(message); });
    };
}

void UserControl::checkSessionOnline(std::uint64_t session, AccountBlock success, MessageBlock failure,
                                     const std::string& token, double loginTime) {
    // A check whose session ended (a logout, another login) keeps nothing
    // and shows nothing: it fails without a message, as a profile fetch of
    // an ended session does.
    auto ended = [&failure] {
        Log::infoLine("session check ignored: the session it was asked for has ended");
        if (failure) failure("");
    };
    // The profile of this session, not of whichever came after it.
    auto fetchOwnProfile = [this, session] {
        fetchProfile(
            session, [] { Log::info("get userinfo success"); },
            [](const std::string&) { Log::infoLine("get userinfo failure"); });
    };
    const std::string asked = sid();
    Log::infoLine("sid = " + Log::redact(asked));
    const std::optional<long long> code = accountCode(
        fetchAccountReply("authorize/checksid", Value{{"sid", asked}}, {}, accountReader("authorize/checksid")));
    if (currentSession() != session) return ended();
    if (code == 0) {
        // A login whose profile never came (its fetch failed) has no name to
        // show: the confirmed session fetches it now.
        if (username().empty()) fetchOwnProfile();
        if (currentSession() != session) return ended();
        if (success) success();
        return;
    }
    if (code != 6) {
        // The service's own refusal says why; no usable reply says nothing.
        if (failure) failure(code ? errorCodeToString(Value(*code)) : std::string());
        return;
    }
    const CheckedReply renewal =
        fetchAccountReply("authorize/getsid", Value{{"accesstoken", token}}, {},
                          accountReader("authorize/getsid", [](const Value& r) -> std::optional<Value> {
                              if (!filledText(member(r, "sid")) || !userIdReadable(r)) return std::nullopt;
                              return r;
                          }));
    if (accountSucceeded(renewal)) {
        const Value& r = member(renewal.value, "data");
        const bool kept = whileSessionLasts(session, [&] {
            setSid(textOf(member(r, "sid")));
            // A renewal that names no user id keeps the one the session holds.
            if (namesUserId(r)) setUserid(textOf(member(r, "userid")));
            setErrorcode(member(r, "error_code"));
            std::lock_guard<std::mutex> lock(mutex_);
            mergeInto(userinfo_, r);
        });
        if (!kept) return ended();
        fetchOwnProfile();
        if (currentSession() != session) return ended();
        if (success) success();
        return;
    }
    if (!accountCode(renewal)) {  // no usable reply
        if (failure) failure("");
        return;
    }
    // The server refused the token: the user has to log in again.
    const bool kept = whileSessionLasts(session, [&] {
        storeLoginTime(loginTime - kLoginLifetime);
        AccountSecrets::shared().setAccessToken(token);
    });
    if (!kept || !showSessionExpiredAlert(session, success, failure)) return ended();
}

bool UserControl::showSessionExpiredAlert(std::uint64_t session, const AccountBlock& success,
                                          const MessageBlock& failure) {
    bool shown = false;
    // Waits until the alert is up (or the session is found ended).
    MainQueue::sync([&] {
        shown = whileSessionLasts(session, [&] {
            setSuccessBlock(success);
            setFailureBlock(withoutMessage(failure));
            AlertView::make("温馨提示", "您的帐户已失效或在其他终端登录，请重新登录", this, "取消", {"好的"})->show();
        });
    });
    return shown;
}

void UserControl::alertViewClickedButtonAtIndex(AlertView& /*alert*/, int index) {
    if (index == 1) pushRegistViewController(successBlock(), failureBlock());
    NotificationCenter::defaultCenter().post("UserInfo");
}

void UserControl::getUserInfoSuccess(AccountBlock success, MessageBlock failure) {
    fetchProfile(currentSession(), std::move(success), std::move(failure));
}

void UserControl::fetchProfile(std::uint64_t session, AccountBlock success, MessageBlock failure) {
    if (currentSession() != session) {
        Log::infoLine("profile not fetched: the session it was asked for has ended");
        if (failure) failure("");
        return;
    }
    const CheckedReply checked =
        fetchAccountReply("user/myinfo", Value{{"sid", sid()}}, {},
                          accountReader("user/myinfo", [](const Value& r) -> std::optional<Value> {
                              // A record of nothing but nulls is no profile.
                              const Value& info = member(r, "userinfo");
                              if (!recordHas(info, kProfile) || !holdsAField(info)) return std::nullopt;
                              return info;
                          }));
    if (!accountSucceeded(checked)) {
        if (failure) failure(accountFailure(checked));
        return;
    }
    const Value& info = member(checked.value, "data");
    // A field left out or null keeps what the session holds.
    const Value& name = member(info, "username");
    Value record;
    {
        // Stored only while the session it was asked for lasts: a logout or
        // another login meanwhile keeps nothing of it.
        std::lock_guard<std::mutex> sessionLock(sessionMutex_);
        if (session_ != session) {
            Log::infoLine("profile not stored: the session it was fetched for has ended");
            if (failure) failure("");
            return;
        }
        setErrorcode(member(checked.value, "code"));
        if (!name.is_null()) setUsername(textOf(name));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            mergeInto(userinfo_, info);
            record = userinfo_;
        }
        // The profile is the person's own, and its avatar address may carry
        // a token: it is kept with the secrets, never in the user defaults.
        // It is the stored profile (a login starts it afresh, so it is this
        // person's) with the session's values after the merge laid over it:
        // a null never replaces a stored value, also after a restart, when
        // the session holds nothing but the name.
        Value profile = Value::object();
        mergeInto(profile, AccountSecrets::shared().profile());
        if (const std::string stored = username(); !stored.empty()) profile["username"] = stored;
        for (const char* key : {"province", "city", "score", "face"})
            if (const Value& value = member(record, key); !value.is_null()) profile[key] = value;
        AccountSecrets::shared().setProfile(profile);
    }
    redactPersonal(record);
    Log::infoLine("self.userinfo = " + dumpJson(record));
    if (success) success();
}

void UserControl::updateUserInfo(const Value& fields, const std::vector<UploadFile>& params, AccountBlock success,
                                 MessageBlock failure) {
    const std::uint64_t session = currentSession();
    sendAccountRequestAsync(
        "user/edit", fields, params, accountReader("user/edit"),
        [this, session](const CheckedReply& checked) {
            if (!accountSucceeded(checked)) return;
            setErrorcode(member(checked.value, "code"));
            // The profile is fetched here, on the worker: the main thread
            // never waits for it.
            fetchProfile(
                session, [] { Log::info("get userinfo success"); },
                [](const std::string&) { Log::infoLine("get userinfo failure"); });
        },
        [success = std::move(success), failure = std::move(failure)](CheckedReply checked) {
            if (accountSucceeded(checked)) {
                if (success) success();
            } else if (failure) {
                failure(accountFailure(checked));
            }
        });
}

void UserControl::getProvinceList(ValueBlock success, MessageBlock failure) {
    runAccountAction(
        "location/provicelist", Value::object(),
        [](const Value& r) { return readList(member(r, "provincelist"), kProvinceLimit, kPlaceRow); }, success,
        failure);
}

void UserControl::getCityList(const Value& provinceId, ValueBlock success, MessageBlock failure) {
    runAccountAction(
        "location/citylist", Value{{"provinceid", textOf(provinceId)}},
        [](const Value& r) {
            const Value& list = member(r, "citylist");
            if (list.is_array()) return readList(list, kCityLimit, kPlaceRow);
            return std::optional<Value>(Value::array({Value{{"name", ""}, {"id", ""}}}));
        },
        success, failure);
}

void UserControl::getMyFav(int favType, ValueBlock success, MessageBlock failed) {
    runAccountAction(
        "fav/myfav", Value{{"sid", sid()}, {"favtype", std::to_string(favType)}},
        [favType](const Value& r) -> std::optional<Value> {
            const Value& list = member(r, "favlist");
            if (!list.is_array()) return Value::array();
            CheckedList checked =
                checkList(list, kFavouriteLimit, [favType](const Value& f) { return favouriteUsable(f, favType); });
            if (checked.records.empty() && checked.received > 0) return std::nullopt;
            return std::move(checked.records);
        },
        success, failed);
}

void UserControl::addFavByLineName(const std::string& lineName, const std::string& cityPinyin, ValueBlock success,
                                   MessageBlock failed) {
    runAccountAction(
        "fav/add", Value{{"ecity", cityPinyin}, {"favtype", "1"}, {"xid", lineName}, {"sid", sid()}},
        [](const Value& r) { return std::optional<Value>(r); }, success, failed);
}

void UserControl::addFavByStationName(const std::string& stationName, const std::string& cityPinyin, ValueBlock success,
                                      MessageBlock failed) {
    runAccountAction(
        "fav/add", Value{{"ecity", cityPinyin}, {"favtype", "3"}, {"zid", stationName}, {"sid", sid()}},
        [](const Value& r) { return std::optional<Value>(r); }, success, failed);
}

void UserControl::deleteFav(long long favId, AccountBlock success, MessageBlock failed) {
    sendFavRemoval(sid(), favId, success, failed);
}

bool UserControl::deleteFavInSession(std::uint64_t session, long long favId, AccountBlock success,
                                     MessageBlock failed) {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hook = favRemovalSendHook_;
    }
    // The test hook runs as the session lock is let go: a sid taken after
    // the check instead of with it would be taken after the hook.
    std::string markedSid;
    const auto takeSid = [&] { markedSid = sid(); };
    if (!whileSessionLasts(session, takeSid, hook)) return false;
    sendFavRemoval(markedSid, favId, success, failed);
    return true;
}

void UserControl::setFavRemovalSendHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    favRemovalSendHook_ = std::move(hook);
}

void UserControl::sendFavRemoval(const std::string& sessionSid, long long favId, const AccountBlock& success,
                                 const MessageBlock& failed) {
    runAccountAction(
        "fav/remove", Value{{"sid", sessionSid}, {"id", std::to_string(favId)}},
        [](const Value&) { return std::optional<Value>(Value()); },
        [success](const Value&) {
            if (success) success();
        },
        failed);
}

void UserControl::getMyAskListWithSuccess(ValueBlock success, MessageBlock failed) {
    runAccountAction(
        "ask/view/fulllist", Value{{"userid", userid()}},
        [](const Value& r) {
            const Value& list = member(r, "list");
            if (!list.is_array()) return std::optional<Value>(list);
            return std::optional<Value>(checkList(list, kAskLimit, [](const Value&) { return true; }).records);
        },
        success, failed);
}

// ---- Login screen --------------------------------------------------------------

void UserControl::setLoginPresenter(LoginPresenter presenter) {
    std::lock_guard<std::mutex> lock(mutex_);
    loginPresenter_ = std::move(presenter);
}

void UserControl::pushRegistViewController(AccountBlock success, AccountBlock failure) {
    auto present = [this, success = std::move(success), failure = std::move(failure)] {
        LoginPresenter presenter;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            presenter = loginPresenter_;
        }
        if (presenter)
            presenter(success, failure);
        else
            Log::errorLine("No login screen to show");
    };
    if (RunLoop::isMainThread())
        present();
    else
        MainQueue::async(std::move(present));
}

bool UserControl::loginWithPassportQuery(const std::string& query) {
    std::vector<std::string> parts = split(query, "&");
    if (parts.size() < 4) return false;
    std::array<std::string, 4> values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::size_t equals = parts[i].find('=');
        if (equals == std::string::npos) return false;
        std::string rest = parts[i].substr(equals + 1);
        values[i] = rest.substr(0, rest.find('='));
    }
    double loginTime = now();
    Value record{{"sid", values[0]},
                 {"accesstoken", values[1]},
                 {"from", values[2]},
                 {"userid", values[3]},
                 {"time", format("%f", loginTime)}};
    // A login starts afresh: nothing of an earlier login is merged into its record.
    beginFreshSession([&] {
        AccountSecrets::shared().setUserinfo(record);
        setSid(values[0]);
        setAccesstoken(values[1]);
        setUserid(values[3]);
        storeLoginTime(loginTime);
        loginSerial_.fetch_add(1);
        AccountSecrets::shared().setAccessToken(accesstoken());
    });
    logProfileFetch(*this, "get userinfo failed");
    return true;
}

// ---- Avatar ----------------------------------------------------------------------

std::filesystem::path UserControl::avatarFile() { return Paths::caches() / kAvatarFileName; }

void UserControl::getUserFaceWithSize(int size, FaceBlock success, AccountBlock failure) {
    std::string suffix = size == 20 ? "-2020" : size == 50 ? "-5050" : "";
    // The address and the session it belongs to are read together: a login
    // meanwhile cannot pair one person's face with the next one's session.
    std::uint64_t session = 0;
    std::string face;
    {
        std::lock_guard<std::mutex> sessionLock(sessionMutex_);
        session = session_;
        std::lock_guard<std::mutex> lock(mutex_);
        if (member(userinfo_, "face").is_null()) {
            const Value profile = AccountSecrets::shared().profile();
            const Value& stored = member(profile, "face");
            if (!stored.is_null()) {
                if (!userinfo_.is_object()) userinfo_ = Value::object();
                userinfo_["face"] = stored;
            }
        }
        face = textOf(member(userinfo_, "face"));
    }
    Log::infoLine("face = " + Log::redact(face));
    auto download = [session, face, suffix, timeout = timeoutInterval(), success = std::move(success),
                     failure = std::move(failure)]() mutable {
        HttpResponse response;
        if (!face.empty()) {
            // The size goes on the path, before a query ("face/1.png-5050?access_token=...").
            const std::size_t pathEnd = std::min(face.find('?'), face.find('#'));
            const std::string sized =
                pathEnd == std::string::npos ? face + suffix : face.substr(0, pathEnd) + suffix + face.substr(pathEnd);
            HttpRequest request = HttpRequest::get(ServiceHosts::avatarUrl(sized));
            request.timeoutSeconds = timeout;
            request.maxBodyBytes = ServiceHosts::maxReplyBytes();
            response = HttpClient::send(request);
            if (!response.error.empty()) Log::error("avatar: %s", response.error.c_str());
        }
        // Decoded and stored here, off the main thread; only the picture is handed over.
        std::shared_ptr<RasterImage> picture;
        if (response.ok() && !response.body.empty() && success) {
            picture = RasterImage::decode(response.body);
            if (picture)
                sharedInstance().keepAvatar(session, picture->jpegData(0.5));
            else
                Log::error("avatar: the downloaded picture cannot be decoded");
        }
        const bool ok = response.ok() && !response.body.empty() && (!success || picture);
        MainQueue::async([session, ok, picture = std::move(picture), success = std::move(success),
                          failure = std::move(failure)]() mutable {
            // A picture of a session that has ended shows nowhere: the
            // person it was asked for is no longer the one logged in.
            if (!ok || sharedInstance().currentSession() != session) {
                if (ok) Log::infoLine("avatar not shown: the session it was asked for has ended");
                if (failure) failure();
                return;
            }
            if (success) success(Image::fromRaster(std::move(picture), kAvatarFileName));
        });
    };
    if (RunLoop::isMainThread())
        BackgroundWork::detach("avatar download", std::move(download));
    else
        download();
}

void UserControl::keepAvatar(std::uint64_t session, const std::string& jpeg) {
    // The avatar file keeps the first picture until the next logout, and
    // only a picture of the session that still lasts: a download that ends
    // after a logout or another login leaves no one's face behind.
    std::lock_guard<std::mutex> sessionLock(sessionMutex_);
    if (session_ != session) {
        Log::infoLine("avatar not stored: the session it was asked for has ended");
        return;
    }
    if (!Files::exists(avatarFile())) savePictureToDocuments(jpeg, kAvatarFileName);
}

std::string UserControl::savePictureToDocuments(const std::string& data, const std::string& picName) {
    std::string name = replaceAll(picName, "/", "");
    if (name.empty() || name == "." || name == "..") return name;
    std::filesystem::path path = Paths::caches() / name;
    if (!Files::exists(path) && !Files::writeAtomic(path, data)) Log::errorLine("Picture not saved: " + name);
    return name;
}

bool UserControl::deletePictureInDirectoryWithPictureName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || contains(name, "/")) return false;
    std::filesystem::path path = Paths::caches() / name;
    if (!std::filesystem::is_regular_file(path)) return false;
    return Files::remove(path);
}

// ---- Error table -------------------------------------------------------------------

std::string UserControl::errorCodeToString(const Value& code) {
    if (code.is_null()) return "";
    static const std::pair<int, const char*> kMessages[] = {
        {-1, "系统异常，详细错误，见描述error_message"},
        {1, "该应用无权使用"},
        {2, "该用户不存在"},
        {3, "密码不正确"},
        {4, "无效 accesstoken 可能是过期了"},
        {5, "该用户不存在，可能被删除了"},
        {6, "账号状态异常，请重新登录！"},
        {7, "content过长"},
        {8, "to_user_id无效"},
        {9, "tags_id输入无效"},
        {10, "无效的提问id"},
        {11, "昵称已经存在"},
        {12, "此邮箱已被注册"},
        {13, "无效的地区id"},
        {14, "昵称无效"},
        {15, "密码无效"},
        {16, "邮箱格式错误"},
        {17, "请选择性别"},
        {18, "对自己感谢无效"},
        {19, "无效的provinceid"},
        {20, "没找到合适地区代码"},
        {21, "没找到对应的tag"},
        {22, "tag已经存在"},
        {23, "无效的偏移量"},
        {24, "无效的开始id"},
        {25, "无效的关注id"},
        {26, "已经关注过了"},
        {27, "无效的用户id"},
        {28, "一次关注了太多用户"},
        {29, "无法删除该问答，无权删除"},
        {30, "没有新记录了"},
        {31, "无效的收件id"},
        {47, "相同内容已经发送过了"},
        {53, "发表内容中含有敏感词"},
        {1000, "太多的tag"},
    };
    int value = intValue(code);
    for (const auto& [number, message] : kMessages)
        if (number == value) return message;
    return "错误码：" + stringValue(code);
}

}  // namespace kest
