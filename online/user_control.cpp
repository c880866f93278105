/*
 * The request layer of UserControl, which builds form or multipart POSTs and sends each one
 * through the reply cache and a caller's reader. It also counts requests in flight for the
 * activity indicator and holds the session fields. A request goes countUp, then fetchChecked
 * (cache read, send, parse, read, possible cache write), then done, then countDown. mutex_ guards
 * the timeout and the session fields. The counter state is touched only by tasks on
 * activityQueue_, which serializes it without a lock.
 */
#include "online/user_control.h"

#include <utility>

#include "online/connection.h"
#include "store/connection_control.h"
#include "online/reply_cache.h"
#include "online/reply_log.h"
#include "online/service_hosts.h"
#include "platform/foundation/digest.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/info.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text_util.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"

namespace kest {

namespace {

// In the multipart form, only the items of an object params become text fields; any other params
// send none. The plain form encodes params with ConnectionControl::queryText.
HttpRequest buildRequest(const std::string& url, const Value& params, const std::vector<UploadFile>& fileData,
                         double timeout) {
    std::string target = ServiceHosts::resolve(url);
    HttpRequest request;
    if (!fileData.empty()) {
        std::vector<std::pair<std::string, std::string>> fields;
        if (params.is_object())
            for (const auto& [name, value] : params.items()) fields.emplace_back(name, stringValue(value));
        std::vector<MultipartFile> files;
        for (const UploadFile& file : fileData)
            files.push_back(MultipartFile{file.key, file.filename, file.mime, file.data});
        request = HttpRequest::postMultipart(target, fields, std::move(files));
    } else {
        request.method = "POST";
        request.url = target;
        request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
        request.body = ConnectionControl::queryText(params);
    }
    // Set after both branches, so the multipart request is also sent as POST.
    request.method = "POST";
    request.timeoutSeconds = timeout;
    request.maxBodyBytes = ServiceHosts::maxReplyBytes();
    request.headers.emplace_back("Accept-Language", "zh-Hans;q=1, en;q=0.9");
    request.headers.emplace_back("User-Agent",
                                 "Kest/" + Info::string("CFBundleShortVersionString") + " (Linux desktop)");
    return request;
}

// The status-bar indicator belongs to the user interface: it is switched on
// the main queue, in the order the activity queue decided it.
void showNetworkActivity(bool visible) {
    // Each call is queued from an activity-queue task, so the main queue applies shows and hides
    // in the order the counter decided them.
    MainQueue::async([visible] { Application::shared().setNetworkActivityIndicatorVisible(visible); });
}

}  // namespace

UserControl& UserControl::sharedInstance() {
    // Created on first use; function-local static initialization is thread-safe. It is never
    // deleted, so it outlives other statics at exit.
    static UserControl* instance = new UserControl();
    return *instance;
}

UserControl::UserControl() {
    // Runs before activityQueue_ exists, so nothing restoreStoredSession does may reach countUp,
    // countDown or the indicator accessors.
    restoreStoredSession();
    activityQueue_ = std::make_unique<SerialQueue>("NetworkActivityIndicatorQueue");
}

std::string UserControl::md5(const std::string& text) {
    // The digest covers the text up to its first zero byte, like a C string.
    return kest::md5(std::string_view(text.c_str()));
}

// Wall-clock seconds from the main run loop's clock; used as the reply cache's write and read
// time.
double UserControl::now() const { return RunLoop::main().clock()->wallTime(); }

// ---- Activity counter ------------------------------------------------------

void UserControl::countUp() {
    activityQueue_->async([this] {
        ++loadingCount_;
        indicatorVisible_ = true;
        showNetworkActivity(true);
        // The indicator is shown again on every countUp, even when it is already visible.
        if (indicatorHandler_) indicatorHandler_(true);
    });
}

void UserControl::countDown() {
    activityQueue_->async([this] {
        // Post-decrement: the indicator hides only on the step from 1 to 0. With two requests in
        // flight, the first countDown leaves it shown.
        if (loadingCount_-- == 1) {
            indicatorVisible_ = false;
            showNetworkActivity(false);
            if (indicatorHandler_) indicatorHandler_(false);
        }
    });
}

int UserControl::networkActivityCount() const {
    int count = 0;
    // sync waits for every count task posted before it, so the value includes them.
    activityQueue_->sync([&] { count = loadingCount_; });
    return count;
}

bool UserControl::networkActivityIndicatorVisible() const {
    bool visible = false;
    activityQueue_->sync([&] { visible = indicatorVisible_; });
    return visible;
}

void UserControl::setNetworkActivityIndicatorHandler(std::function<void(bool)> handler) {
    // Stored through sync, so the handler is in place before this returns; the by-reference
    // capture is valid because sync finishes inside this call.
    activityQueue_->sync([&] { indicatorHandler_ = std::move(handler); });
}

void UserControl::setTimeoutInterval(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    timeout_ = seconds;
}

double UserControl::timeoutInterval() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeout_;
}

// ---- Cache -------------------------------------------------------------------

std::optional<std::string> UserControl::readCacheWithURL(const std::string& url, const Value& params,
                                                         bool withoutNetwork) {
    std::optional<std::string> stored = ReplyCache::read(url, params, withoutNetwork, now());
    // Only replies that parsed were stored; one that no longer parses was
    // damaged on disk and would answer with garbage until it expired.
    if (stored && !parseJson(*stored)) {
        Log::error("reply cache: a damaged entry was dropped");
        ReplyCache::remove(url, params);
        return std::nullopt;
    }
    return stored;
}

void UserControl::writeCacheWithURL(const std::string& url, const Value& params, int cacheTime, std::string_view data) {
    // What belongs to a session (the account's own info with its token, say)
    // never lies on disk, whatever the cache code.
    if (sessionBound(params, data)) return;
    ReplyCache::write(url, params, cacheTime, data, now());
}

// ---- Checked requests --------------------------------------------------------

UserControl::CheckedReply UserControl::fetchChecked(const std::string& url, int cache, const Value& params,
                                                    const std::vector<UploadFile>& files, const ReplyReader& read,
                                                    bool sendWhenOffline) {
    // Reachability is read once, and the same answer decides both the cache read and whether to
    // send. Passed to ReplyCache::read, offline lets an entry of any age answer.
    const bool offline = !Connection::sharedConnection().isReachability();
    const bool cached = cache != kNeverCached;
    if (std::optional<std::string> stored =
            cached ? ReplyCache::read(url, params, offline, now()) : std::optional<std::string>()) {
        std::optional<Value> parsed = parseJson(*stored);
        // A cache hit is used only if it parses, is UTF-8, and its reader finds it usable and
        // keepable; it then counts as a 2xx JSON reply. Any other hit falls through to removal and
        // the network.
        if (parsed && utf8Text(*stored)) {
            logReply(url, &*parsed, stored->size());
            CheckedReply checked = read(*parsed);
            checked.replied = true;
            checked.ok = true;
            checked.json = true;
            if (checked.usable && checked.keep) return checked;
        }
        // Damaged on disk, or kept by an earlier version that took replies
        // on trust: it would answer with what no screen can show.
        Log::error("reply cache: an entry its reader cannot use was dropped");
        ReplyCache::remove(url, params);
    }
    CheckedReply checked;
    // Here checked is still all false, with replied false, so callers see "no reply".
    if (offline && !sendWhenOffline) return checked;
    HttpRequest request = buildRequest(url, params, files, timeoutInterval());
    request.headers.emplace_back("Accept-Encoding", "gzip");
    HttpResponse response = HttpClient::send(request);
    if (!response.error.empty()) {
        Log::error("request failed: %s", response.error.c_str());
        return checked;
    }
    // A status of 0 without an error string is also treated as no reply.
    if (response.status == 0) return checked;
    checked.replied = true;
    checked.ok = response.ok();
    // A body that is not UTF-8 is never parsed. The reply then counts as replied with its status,
    // but json and usable stay false.
    std::optional<Value> parsed = utf8Text(response.body) ? parseJson(response.body) : std::nullopt;
    if (!parsed) {
        logReply(url, nullptr, response.body.size());
        return checked;
    }
    logReply(url, &*parsed, response.body.size());
    // The reader's result replaces checked whole, so replied, ok and json are set again after it.
    checked = read(*parsed);
    checked.replied = true;
    checked.ok = response.ok();
    checked.json = true;
    if (cached && response.ok() && checked.usable && checked.keep && !sessionBoundReply(params, *parsed))
        ReplyCache::write(url, params, cache, response.body, now());
    return checked;
}

void UserControl::sendCheckedRequest(bool synchronous, const std::string& url, int cache, const Value& params,
                                     ReplyReader read, std::function<void(CheckedReply)> done,
                                     std::vector<UploadFile> files) {
    if (synchronous) {
        countUp();
        // The synchronous path never sends while offline. Its done runs after countDown, on this
        // thread.
        CheckedReply checked = fetchChecked(url, cache, params, files, read, false);
        countDown();
        if (done) done(std::move(checked));
        return;
    }
    // While the application is closing, nothing is sent, nothing is counted and done never runs.
    if (BackgroundWork::isClosing()) return;
    countUp();  // held until the answer is handed over, so callers can wait for it
    BackgroundWork::detach("service request", [this, url, cache, params, files = std::move(files),
                                               read = std::move(read), done = std::move(done)]() mutable {
        CheckedReply checked = fetchChecked(url, cache, params, files, read, true);
        // A failed or unusable reply releases the count on the worker, and done never runs.
        if (!checked.ok || !checked.usable) {
            countDown();
            return;
        }
        MainQueue::async([this, done = std::move(done), checked = std::move(checked)]() mutable {
            if (done) done(std::move(checked));
            // countDown comes after done, so a caller waiting for networkActivityCount to reach 0
            // sees what done changed.
            countDown();
        });
    });
}

// ---- Session fields ----------------------------------------------------------

#define KEST_FIELD(Type, getter, setter, member)  \
    Type UserControl::getter() const {            \
        std::lock_guard<std::mutex> lock(mutex_); \
        return member;                            \
    }                                             \
    void UserControl::setter(Type value) {        \
        std::lock_guard<std::mutex> lock(mutex_); \
        member = std::move(value);                \
    }

// Each getter returns a copy taken under mutex_, and each setter moves the value in under it. A
// block read through successBlock or failureBlock is therefore called outside the lock.
KEST_FIELD(std::string, sid, setSid, sid_)
KEST_FIELD(std::string, userid, setUserid, userid_)
KEST_FIELD(std::string, username, setUsername, username_)
KEST_FIELD(std::string, accesstoken, setAccesstoken, accesstoken_)
KEST_FIELD(Value, errorcode, setErrorcode, errorcode_)
KEST_FIELD(Value, userinfo, setUserinfo, userinfo_)
KEST_FIELD(UserControl::AccountBlock, successBlock, setSuccessBlock, successBlock_)
KEST_FIELD(UserControl::AccountBlock, failureBlock, setFailureBlock, failureBlock_)
KEST_FIELD(std::string, faceImageName, setFaceImageName, faceImageName_)

#undef KEST_FIELD

}  // namespace kest
