#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/map/coordinate.h"
#include "platform/ui/alert_view.h"

namespace kest {

class Image;

class SerialQueue;

// One file part of a multipart request.
struct UploadFile {
    std::string data;      // the bytes
    std::string key;       // form field name
    std::string filename;  // file name sent
    std::string mime;      // content type of the part
};

// The one client of the maker's account and bus services: the request layer
// with its reply cache and activity counter (this file and user_control.cpp),
// the bus queries (user_control_bus.cpp) and the account session
// (user_control_account.cpp).
//
// Account contract, shared by every account action below:
// - Requests are POST "index.php?doapi=<family/action>" relative to the
//   account base (ServiceHosts::accountBaseUrl()), sent through
//   sendCheckedRequest's path and never cached. Each reply is parsed and read
//   once, where it arrived, against its action's table in
//   user_control_account.cpp. A reply succeeds when it is a JSON object whose
//   "error_code" has the integer value 0 (number or digit text) and whose
//   records the table reads have their types. A nonzero integer code gives
//   the failure callback errorCodeToString() of it; a reply that is missing,
//   not JSON, without "error_code", with a code that is no integer, or a
//   success whose records are of another type gives the empty message.
// - "Sync" actions run on the calling thread (the screens call them on
//   workers) and have called exactly one callback when they return. "Async" actions (logout,
//   updateUserInfo) return at once and call exactly one callback later on the
//   main queue, also when no reply comes (then the failure gets "").
// - Callbacks may be empty.
// - Requests carrying a password, token or sid are refused (no reply) when
//   the account base is plain http to any host but 127.0.0.1.
// - "AccessToken" and the passport login record "userinfo" live in the
//   secrets file (AccountSecrets), not in the user defaults; the login time
//   "AccessTokenExpireDate" (seconds since 1970 as "%f") is a user default.
// - No log line holds a password, token or sid in the clear.
class UserControl : public AlertViewDelegate {
public:
    // Bus queries: success gets the reply's "data"; failure gets the reply's
    // "error_message" as text, or nothing when no usable reply came.
    using SuccessBlock = std::function<void(const Value&)>;
    using FailureBlock = std::function<void(std::optional<std::string>)>;
    // Account callbacks: the session check's and the login screen's callbacks
    // take nothing; success values and failure messages as named below.
    using AccountBlock = std::function<void()>;
    using ValueBlock = std::function<void(const Value&)>;
    using MessageBlock = std::function<void(const std::string&)>;
    // Avatar: the downloaded picture, decoded (never null).
    using FaceBlock = std::function<void(std::shared_ptr<const Image>)>;
    // Shows the login screen (LoginViewController in its login container)
    // with the callbacks of the action that needs a login. Set by the shell
    // at start-up; always called on the main thread.
    using LoginPresenter = std::function<void(AccountBlock success, AccountBlock failure)>;

    static UserControl& sharedInstance();

    // MD5 of the text's GB18030 bytes as 32 lower-case hex digits.
    static std::string md5(const std::string& text);

    // ---- Request layer ---------------------------------------------------

    // The cache rule of a request whose replies never touch the reply cache:
    // nothing is read from it and nothing is written to it. Every other rule
    // is a cache code of ReplyCache (1 not stored, 3 one day, 4 three days...).
    static constexpr int kNeverCached = 0;

    // What a reader made of one reply.
    struct CheckedReply {
        bool replied = false;  // a reply came, from the network or the cache
        bool ok = false;       // with a 2xx status (a cached one always)
        bool json = false;     // it was UTF-8 JSON, and `read` saw it
        bool usable = false;   // the reader could read it (a success or a stated failure)
        bool keep = false;     // it may be stored in the reply cache as it came
        Value value;           // what the reader made of it, handed to `done`
    };
    // Reads a parsed reply on the thread that received it: the fields its
    // callers use, with their types, against the request's table.
    using ReplyReader = std::function<CheckedReply(const Value& reply)>;

    // The one request path of the bus and account services: a form request
    // (multipart when `files` are given) through the reply cache under the
    // rule `cache`, its reply parsed once and read once, with `read`, where it
    // arrived. A cached entry that `read` cannot use (or that no longer
    // parses) is removed and counts as a miss; only a reply with a 2xx status
    // that `read` could use whole, and that is not bound to a session
    // (sessionBound() in reply_log.h), is stored. A reply that is longer than
    // ServiceHosts::maxReplyBytes() (after decoding), nests deeper than
    // kMaxJsonDepth, is not UTF-8 or comes from a redirect to another origin
    // is no JSON for `read`; a transfer that broke off is no reply.
    // Synchronous: on the calling thread; offline (no reachability) a cached
    // entry of any age answers and a miss sends nothing; `done` has run on
    // return, whatever came. Asynchronous: the cache, the request and the
    // reading run on a worker, which sends also while offline; `done` runs on
    // the main queue only when a reply came with a 2xx status and `read`
    // could use it.
    void sendCheckedRequest(bool synchronous, const std::string& url, int cache, const Value& params, ReplyReader read,
                            std::function<void(CheckedReply)> done, std::vector<UploadFile> files = {});

    // The stored reply (see ReplyCache::read). An entry that no longer parses
    // as JSON was damaged on disk: it is deleted and gives nothing.
    std::optional<std::string> readCacheWithURL(const std::string& url, const Value& params, bool withoutNetwork);
    void writeCacheWithURL(const std::string& url, const Value& params, int cacheTime, std::string_view data);

    // Time-out of every request in seconds (60 by default).
    void setTimeoutInterval(double seconds);
    double timeoutInterval() const;

    // Number of requests in flight plus synchronous calls in progress, read
    // on the activity queue (so every count task posted before has run).
    // The application's status-bar indicator follows it on the main queue:
    // shown while it is above 0.
    int networkActivityCount() const;
    bool networkActivityIndicatorVisible() const;
    // Called on the activity queue whenever the indicator shows or hides.
    void setNetworkActivityIndicatorHandler(std::function<void(bool)> handler);

    // ---- Bus queries -----------------------------------------------------

    void getLineKindsWithCityPinyin(const std::string& city, SuccessBlock success, FailureBlock failure);
    void getLinesWithKindName(const std::string& kind, const std::string& city, SuccessBlock success,
                              FailureBlock failure);
    void queryLinesWithKeyword(const std::string& keyword, const std::string& city, SuccessBlock success,
                               FailureBlock failure);
    void queryStationsWithKeyword(const std::string& keyword, const std::string& city, SuccessBlock success,
                                  FailureBlock failure);
    void queryPositonsWithKeyword(const std::string& keyword, const std::string& city, SuccessBlock success,
                                  FailureBlock failure);
    // `station` is a server code or ":" followed by a name (asked by digest).
    void getStationInfo(const std::string& station, const std::string& city, SuccessBlock success,
                        FailureBlock failure);
    void getLineInfo(const std::string& line, const std::string& city, SuccessBlock success, FailureBlock failure);
    void getNearStationsWithCoordinate(Coordinate coordinate, int distance, const std::string& city,
                                       SuccessBlock success, FailureBlock failure);
    // `from` and `to` are a station name (a string) or a place id (a number).
    void queryTransferFrom(const Value& from, const Value& to, const std::string& fromName, const std::string& toName,
                           const std::string& city, SuccessBlock success, FailureBlock failure);
    void queryTransferFromCoord(Coordinate from, Coordinate to, const std::string& fromName, const std::string& toName,
                                const std::string& city, SuccessBlock success, FailureBlock failure);

    // Every bus reply is parsed and checked once, on the thread that received
    // it (a worker for the asynchronous queries; the caller's thread for the
    // synchronous ones, which the screens run on workers), against the table
    // of the action in user_control_bus.cpp: the fields its screens read,
    // with their types, and the number of records asked for (or, where the
    // request asks no number, the limit stated beside it). The list is cut to
    // that number first; a record missing a field or holding one of another
    // type is dropped; a reply whose "data" is of another shape, or whose
    // records were all refused, is a failed reply: never cached, the
    // synchronous failure block gets nothing and an asynchronous query calls
    // nothing (as for a failed request). Only a reply read whole (nothing cut
    // or dropped) is cached, and a cached reply goes through the same check
    // when it is read (one an earlier version kept is dropped from the cache
    // when it fails). The callbacks get the checked value only.
    //
    // The checked "data" of a successful bus reply of `action` as the
    // callbacks get it (before the route plans are completed), or nothing
    // when the reply fails; `whole` tells whether nothing was cut or dropped.
    static std::optional<Value> checkBusData(const std::string& action, const Value& data, bool* whole = nullptr);
    // The most records a bus action hands on (its "num", or the limit stated
    // beside the request).
    static std::size_t busRecordLimit(const std::string& action);
    // The most lines one stretch of a route plan keeps (the alternatives of
    // one ride; the rest are cut).
    static std::size_t planStretchLinesLimit();

    // The "q" text of the station and line records: a value holding ":" is
    // asked by characters 8-15 of the digest of the value without its ":".
    static std::string busQueryText(const std::string& value);
    // Adds the named end stops to every route plan (see the bus queries).
    static Value completeTransferPlans(const Value& plans, const std::string& fromName, const std::string& toName);

    // ---- Account actions ---------------------------------------------------

    // "authorize/getaccesstoken" with the caller's "username" and "password"
    // as typed. Sync. Every cookie goes before the request is sent, so that
    // it carries none of an earlier person's and the store keeps the new
    // session's own. A reply with "error_code" 0 succeeds only when its
    // "sid" and "accesstoken" are non-empty texts (else failure("") and
    // nothing is stored). On success the session starts afresh: nothing of
    // an earlier login stays (its name, user id, record, stored profile,
    // avatar file and "adSwitch" go). Then it stores sid, userid,
    // accesstoken, copies the reply into userinfo (its nulls left out),
    // takes the name the session shows until the profile names the person
    // (the reply's "username" when it is a non-empty text, else the
    // "username" typed) as username and as the stored profile's, sets
    // "AccessTokenExpireDate" = now and the token, fetches the profile and
    // the avatar (size 50), then success gets the reply's "error_code".
    void login(const Value& fields, ValueBlock success, MessageBlock failure);
    // "user/reg" with "email", "password", "username", "gender", "areaid".
    // Sync. A reply with "error_code" 0 made the account: success gets its
    // "userid" when that is a text or an integer, else null (none, null, or
    // one of another shape, such as a list).
    void registAccount(const Value& fields, ValueBlock success, MessageBlock failure);
    // "authorize/logout" with "sid". Async. Whatever the reply (none, not
    // JSON, HTTP 500, offline) the login state is cleared first, unless the
    // person logged in again while the request ran (then that newer login
    // stays and failure("") is called): sid, userid,
    // username, accesstoken, userinfo, the secrets with the profile,
    // "AccessTokenExpireDate" (and the profile defaults older versions kept),
    // "adSwitch", the session's cached replies, the avatar file and every
    // cookie. The reply is parsed and read on the worker (readLogoutReply):
    // a nonzero "error_code" gives failure(message), no reply at all or a
    // refused one failure(""), any other reply success(reply's "userid").
    void logout(ValueBlock success, MessageBlock failure);
    // The session check before account work. Bypasses the reply cache.
    // Without a token or with a login older than 30 days: shows the login
    // screen with both callbacks (through the LoginPresenter) and returns
    // without calling either. Offline, the stored login counts: success at
    // once. Else the check asks the account host: called on the main thread
    // it runs on a worker and both callbacks arrive later on the main queue
    // (the main thread never waits for the network); called on any other
    // thread it runs there and has called back on return.
    // "authorize/checksid" with "sid": 0 ->
    // success; 6 -> "authorize/getsid" with "accesstoken": 0 -> new sid,
    // userid (kept when the reply names none), profile fetch, success;
    // refused -> the login time moves 30 days back, the alert "温馨提示" /
    // "您的帐户已失效或在其他终端登录，请重新登录" ("取消", "好的") is shown on the main thread and neither callback
    // runs (they are kept in successBlock/failureBlock for "好的"). No reply, or any other code -> failure. The check
    // belongs to the session current when it is called: what it finds (the renewed sid and userid, the profile fetched
    // after the renewal, a refused token's earlier login time and rewritten token, the alert) is kept and shown only
    // while that session lasts. A check that ends after a logout or another login changes nothing, shows nothing and
    // calls failure without a message.
    void updateSidSuccess(AccountBlock success, AccountBlock failure);
    // The same check, whose failure also says why it failed: the account
    // error table's text of the check's answer, or "" when no usable reply
    // came (none, HTTP 500, no JSON object, a connection that broke off) or
    // the session it was asked in has ended.
    void checkSession(AccountBlock success, MessageBlock failure);
    // "user/myinfo" with "sid". Sync, never cached. The reply's "userinfo" is
    // an object whose "username", "face", "province" and "city" are texts and
    // whose "score" is a text or a number, each where present, and that holds
    // at least one field that is not null (else a failed request, failure("")
    // and nothing stored). On success stores errorcode, username and every
    // key of "userinfo" into userinfo, and "username", "province", "city",
    // "score", "face" of the session as the profile in the secrets file
    // (never in the user defaults) over what the profile stored there holds;
    // then success. A null counts as absent: it never replaces a value the
    // session or the stored profile holds (also after a restart, when the
    // session holds only the stored name), and the profile leaves out a field
    // that has no value. A fetch that ends after a logout or another login
    // stores nothing and gives failure("").
    void getUserInfoSuccess(AccountBlock success, MessageBlock failure);
    // "user/edit", multipart: the fields (as text parts) and the file parts
    // (the editor sends "facefile"/"face.jpg"/"image/jpeg"). Async. The reply
    // is parsed and read on the worker: with "error_code" 0 (a number or a
    // digit text) it stores errorcode and runs the profile fetch of the
    // session it was sent in there, then success on the main queue; else failure(message of the code), or
    // failure("") for no reply, no JSON object or a code that is no integer.
    void updateUserInfo(const Value& fields, const std::vector<UploadFile>& params, AccountBlock success,
                        MessageBlock failure);
    // The lists below are cut and checked as the table in
    // user_control_account.cpp says (at most 100 provinces, 500 cities, 500
    // favourites, 200 questions; a row missing a field it is read by is
    // dropped); a list that had rows and kept none gives failure("").
    // "location/provicelist". Sync. Success gets "provincelist" (rows with
    // "id" and "name").
    void getProvinceList(ValueBlock success, MessageBlock failure);
    // "location/citylist" with "provinceid". Sync. Success gets "citylist"
    // when it is an array, else [{"name": "", "id": ""}].
    void getCityList(const Value& provinceId, ValueBlock success, MessageBlock failure);
    // "fav/myfav" with "sid", "favtype" (3 stations, 1 lines). Sync. Success
    // gets "favlist" when it is an array, else an empty array; each kept
    // favourite has a numeric "id" and a "favdata" with the texts "ecity" and
    // "zid" (stations) or "xid" (lines).
    void getMyFav(int favType, ValueBlock success, MessageBlock failed);
    // "fav/add" with "ecity", "favtype" "1", "xid", "sid". Sync. Success gets
    // the whole reply.
    void addFavByLineName(const std::string& lineName, const std::string& cityPinyin, ValueBlock success,
                          MessageBlock failed);
    // "fav/add" with "ecity", "favtype" "3", "zid", "sid". Sync. Success gets
    // the whole reply.
    void addFavByStationName(const std::string& stationName, const std::string& cityPinyin, ValueBlock success,
                             MessageBlock failed);
    // "fav/remove" with "sid", "id". Sync.
    void deleteFav(long long favId, AccountBlock success, MessageBlock failed);
    // The same removal for one marked in the session `session` (see
    // currentSession), sent with that session's sid: the check that the
    // session lasts and the taking of its sid are one step under the session
    // lock, so a logout and another person's login before it send nothing
    // under the later session. Sync. False, with nothing sent and neither
    // block run, when that session has ended.
    bool deleteFavInSession(std::uint64_t session, long long favId, AccountBlock success, MessageBlock failed);
    // A seam for tests, never set by the app: deleteFavInSession calls it on
    // its own thread once it found the session lasting, as it lets the
    // session lock go (see whileSessionLasts) and before the removal is
    // sent, so that a test can end the session exactly there: whatever the
    // removal reads of the session outside that lock, it reads after the
    // hook. Empty (nothing called) by default.
    void setFavRemovalSendHook(std::function<void()> hook);
    // "ask/view/fulllist" with "userid". Sync. Success gets "list".
    void getMyAskListWithSuccess(ValueBlock success, MessageBlock failed);

    // Puts the session as a start of the application finds it: no sid, user
    // id or record; the token and the name from the secrets file. The
    // shared instance starts so, and so does every launch of the application
    // object (which may run over another home than the process began with).
    void restoreStoredSession();

    // A token is stored and the login time ("AccessTokenExpireDate") is less
    // than 30 days (2,592,000 s) before now. Sends nothing.
    bool isLogin() const;

    // The serial of the account session of now, from any thread: every
    // login, every logout and every start of the application begins a new
    // one. What is fetched for one person (a favourites list, an avatar
    // picture) is taken with the serial of the session that asked for it and
    // used only while this still gives that serial.
    std::uint64_t currentSession();
    // Posted (main thread, no object) after a login, a logout or a start
    // began a new session: a screen that shows something of the person
    // before lets it go.
    static constexpr const char* kSessionBeganNotification = "AccountSessionBegan";

    // Downloads the avatar "face" (from userinfo, else the stored profile)
    // from the avatar host: size 20 -> path + "-2020", 50 -> + "-5050", any
    // other size the plain path; the suffix goes before a query. At most
    // ServiceHosts::maxReplyBytes(). Called on the main thread it downloads on
    // a worker and returns at once; on any other thread it blocks until the
    // download ended. The outcome arrives later on the main queue:
    // success(image) after storing it as the avatar file, JPEG at quality 0.5,
    // when none exists yet; or failure() (also when the bytes are no picture or
    // too many). The picture belongs to the session the call was made in: one
    // that arrives after a logout or another login is neither stored nor
    // handed over (failure()), so no one's face shows in the next session.
    void getUserFaceWithSize(int size, FaceBlock success, AccountBlock failure);

    // Shows the login screen with the callbacks through the LoginPresenter
    // (on the main thread; queued there when called from another thread).
    void pushRegistViewController(AccountBlock success, AccountBlock failure);
    void setLoginPresenter(LoginPresenter presenter);

    // Stores the login of a passport success page from its query text (the
    // part after "?"): the first four "&" parts read by position as sid,
    // accesstoken, from, userid (value = text after the first "=" up to the
    // next "=", not decoded). Starts the session afresh as login() does,
    // stores them with "time" as the secret "userinfo" (nothing of an earlier
    // login merged in), sets sid/accesstoken/userid, the login time and the
    // token, and runs the profile fetch. Returns false, touching nothing,
    // when there are fewer than four parts or a part lacks "=".
    bool loginWithPassportQuery(const std::string& query);

    // Answers the session-expired alert: index 1 ("好的") shows the login
    // screen with the kept callbacks; every answer posts "UserInfo".
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override;

    // The account error table: a message per code; an unlisted code (0
    // included) gives "错误码：<code>", no code (null) the empty text.
    static std::string errorCodeToString(const Value& code);
    // Writes the bytes as Caches/<name without "/"> unless that file exists;
    // returns the name without "/".
    static std::string savePictureToDocuments(const std::string& data, const std::string& picName);
    // Deletes Caches/<name>; true when it existed.
    static bool deletePictureInDirectoryWithPictureName(const std::string& name);
    // The avatar file, Caches/"userFaceImage".
    static std::filesystem::path avatarFile();

    // ---- Session fields ----------------------------------------------------

    std::string sid() const;
    void setSid(std::string value);
    std::string userid() const;
    void setUserid(std::string value);
    std::string username() const;
    void setUsername(std::string value);
    std::string accesstoken() const;
    void setAccesstoken(std::string value);
    Value errorcode() const;
    void setErrorcode(Value value);
    Value userinfo() const;
    void setUserinfo(Value value);
    AccountBlock successBlock() const;
    void setSuccessBlock(AccountBlock block);
    AccountBlock failureBlock() const;
    void setFailureBlock(AccountBlock block);
    std::string faceImageName() const;
    void setFaceImageName(std::string value);

    UserControl(const UserControl&) = delete;
    UserControl& operator=(const UserControl&) = delete;

private:
    UserControl();

    double now() const;
    void countUp();
    void countDown();
    // The request path itself, on the calling thread (see sendCheckedRequest).
    CheckedReply fetchChecked(const std::string& url, int cache, const Value& params,
                              const std::vector<UploadFile>& files, const ReplyReader& read, bool sendWhenOffline);
    // Sends a bus query with the common fields and the action's own; the
    // reply is checked as said above and `answer` gets the outcome.
    void sendBusRequest(bool synchronous, int cache, const std::string& action, const std::string& city,
                        const Value& fields, SuccessBlock success, FailureBlock failure,
                        std::function<Value(const Value&)> adapt = {});

    // Account requests (user_control_account.cpp) take the same path, never
    // cached, each read against its action's table there. On the calling
    // thread; a request carrying a secret to a host that may not have it is
    // not sent (no reply), nor is one while offline.
    CheckedReply fetchAccountReply(const std::string& action, const Value& fields, const std::vector<UploadFile>& files,
                                   const ReplyReader& read);
    // The same on a worker, where `then` (may be empty) runs after the
    // reading; `done` runs on the main queue with whatever came (`replied`
    // false when no reply came).
    void sendAccountRequestAsync(const std::string& action, const Value& fields, std::vector<UploadFile> files,
                                 ReplyReader read, std::function<void(const CheckedReply&)> then,
                                 std::function<void(CheckedReply)> done);
    // The logout reply read: one without a nonzero "error_code" succeeds with
    // its "userid"; a nonzero code fails with its message; an "error_code"
    // that is no integer (null, an object, a text of other than digits) or a
    // "userid" that is no text or integer is refused. A reply that is no JSON
    // object at all is taken as a logout (see logout).
    static CheckedReply readLogoutReply(const Value& reply);
    // Sends a sync action; on success stores "error_code" in errorcode and
    // hands success what `pick` takes from the reply. `pick` gives nothing
    // when the reply's records are not what the screens read: failure("")
    // then, as for no usable reply.
    void runAccountAction(const std::string& action, const Value& fields,
                          const std::function<std::optional<Value>(const Value&)>& pick, const ValueBlock& success,
                          const MessageBlock& failure);
    // "fav/remove" of `favId` with the sid given.
    void sendFavRemoval(const std::string& sessionSid, long long favId, const AccountBlock& success,
                        const MessageBlock& failed);
    // The profile fetch for the session `session` (see currentSession): sent
    // only while that session lasts, and what it read is stored only if the
    // session still lasts when the reply has been read.
    void fetchProfile(std::uint64_t session, AccountBlock success, MessageBlock failure);
    // Begins a new session (a login or a logout) and runs `change` under the
    // same lock, so that no profile of the session before is stored after it.
    void beginSession(const std::function<void()>& change);
    // Begins a new session with nothing of the one before (its fields, the
    // account's secrets, the avatar file, the advertisement choice
    // "adSwitch"), then runs `change`, all under the session lock: a login
    // and a logout start so.
    void beginFreshSession(const std::function<void()>& change);
    // Runs `change` under the session lock when `session` still lasts, then
    // `released` (when given) just after the lock is let go, before this
    // returns; false (neither run) when a logout or another login ended it.
    bool whileSessionLasts(std::uint64_t session, const std::function<void()>& change,
                           const std::function<void()>& released = {});
    // The online part of the session check for `session`, on the calling thread.
    void checkSessionOnline(std::uint64_t session, AccountBlock success, MessageBlock failure, const std::string& token,
                            double loginTime);
    // A block that runs `block` on the main queue (empty stays empty).
    static AccountBlock onMainQueue(AccountBlock block);
    static MessageBlock onMainQueue(MessageBlock block);
    void storeLoginTime(double secondsSince1970);
    // Clears the login state, and the reply cache of the session `endedSid`.
    void clearLoginState(const std::string& endedSid);
    // Stores a downloaded avatar while the session it was asked in lasts.
    void keepAvatar(std::uint64_t session, const std::string& jpeg);
    // Shows the session-expired alert on the main thread, keeping the
    // callbacks for its "好的", while `session` lasts; false when it ended.
    bool showSessionExpiredAlert(std::uint64_t session, const AccountBlock& success, const MessageBlock& failure);

    mutable std::mutex mutex_;
    // Counts the logins of this run (password and passport): a logout reply
    // clears the login state only when no login came after its request.
    std::atomic<std::uint64_t> loginSerial_{0};
    // Counts the sessions of this run: every login and every logout begins a
    // new one. Guarded by sessionMutex_, which is also held while a profile
    // is stored and while a logout clears the login state.
    std::mutex sessionMutex_;
    std::uint64_t session_ = 0;
    std::string sid_;
    std::string userid_;
    std::string username_;
    std::string accesstoken_;
    Value errorcode_;
    Value userinfo_ = Value::object();
    AccountBlock successBlock_;
    AccountBlock failureBlock_;
    LoginPresenter loginPresenter_;
    std::function<void()> favRemovalSendHook_;
    std::string faceImageName_;
    double timeout_ = 60.0;

    // Touched only by tasks on activityQueue_.
    int loadingCount_ = 0;
    bool indicatorVisible_ = false;
    std::function<void(bool)> indicatorHandler_;
    std::unique_ptr<SerialQueue> activityQueue_;
};

}  // namespace kest
