/*
 * Scripted social-service clients. Per-service scripts, registered app ids and a log of sent items
 * live in one process-wide State behind a mutex, and each call reads the current script. send(),
 * login() and post() take their outcome from the script and the client's own session fields, but
 * login() may instead park its callback until handleOpenURL() or applicationDidBecomeActive()
 * resolves it through finishLogin(). request() is the only path that uses HTTP, and only for
 * Weibo. Results reach callbacks through the main queue.
 */
#include "platform/services/social_client.h"

#include <map>
#include <mutex>

#include "platform/foundation/http_client.h"
#include "platform/foundation/info.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"

namespace kest {

namespace {

struct State {
    std::mutex mutex;
    std::map<SocialService, SocialClient::Script> scripts;
    std::map<SocialService, std::string> appIds;
    std::map<SocialService, std::vector<SocialClient::Sent>> sent;
};

State& state() {
    static auto* s = new State;
    return *s;
}

SocialClient::Script scriptFor(SocialService service) {
    std::lock_guard lock(state().mutex);
    auto found = state().scripts.find(service);
    // Returns a copy so the caller can use it after the lock is released; a service with no script
    // gets a default Script.
    return found == state().scripts.end() ? SocialClient::Script{} : found->second;
}

void record(SocialService service, const char* kind, const Value& content) {
    std::lock_guard lock(state().mutex);
    // operator[] creates the service's list at its first record.
    state().sent[service].push_back({kind, content});
}

SocialResult notInstalled(SocialService service) {
    SocialResult r;
    r.code = SocialClient::kNotInstalled;
    r.message = std::string("没有安装") + SocialClient::displayName(service) + "客户端";
    return r;
}

}  // namespace

SocialClient::SocialClient(SocialService service, SocialClientDelegate* delegate)
    : service_(service), delegate_(delegate) {}

const char* SocialClient::displayName(SocialService service) {
    switch (service) {
        case SocialService::WeChat: return "微信";
        case SocialService::QQ: return "QQ";
        case SocialService::Weibo: return "新浪微博";
        case SocialService::Renren: return "人人网";
    }
    // Reached only for a value outside the four listed cases.
    return "?";
}

const char* SocialClient::serviceName(SocialService service) {
    switch (service) {
        case SocialService::WeChat: return "WeChat";
        case SocialService::QQ: return "QQ";
        case SocialService::Weibo: return "Weibo";
        case SocialService::Renren: return "Renren";
    }
    return "?";
}

bool SocialClient::registerApp(SocialService service, const std::string& appId) {
    {
        std::lock_guard lock(state().mutex);
        // The id is stored even when the service is not installed; the return value only reports
        // installation.
        state().appIds[service] = appId;
    }
    return isInstalled(service);
}

std::string SocialClient::registeredAppId(SocialService service) {
    std::lock_guard lock(state().mutex);
    auto found = state().appIds.find(service);
    return found == state().appIds.end() ? std::string() : found->second;
}

bool SocialClient::isInstalled(SocialService service) { return scriptFor(service).installed; }

int SocialClient::send(const Value& message) {
    Script script = scriptFor(service_);
    if (!script.installed) {
        Log::info("%s: not installed, message not sent", serviceName(service_));
        return kNotInstalled;
    }
    // Checked after installation, so an uninstalled service reports kNotInstalled even with no app
    // id.
    if (registeredAppId(service_).empty()) return kNotRegistered;
    // Only a successful scripted code records the message; any other code is returned with nothing
    // recorded.
    if (script.sendCode == kSuccess) record(service_, "send", message);
    return script.sendCode;
}

void SocialClient::login(const std::vector<std::string>& permissions, std::function<void(const SocialResult&)> done) {
    Script script = scriptFor(service_);
    SocialResult result;
    // A valid session is checked first, so it answers even when the script now says the service is
    // not installed.
    if (isSessionValid()) {
        // The service's clients answer a login at once while their session lasts.
        result.ok = true;
        result.accessToken = token_;
        result.userId = userId_;
        result.expirationDate = expiry_;
        result.refreshToken = refreshToken_;
    } else if (!script.installed) {
        result = notInstalled(service_);
    } else if (!script.loginSucceeds) {
        result.code = -1;
        result.message = SocialReason::kLoginFailed;
    } else if (script.loginAwaitsReturn) {
        // The user is in the service app now; the answer comes with its URL.
        Log::info("%s: login handed to the service app", serviceName(service_));
        // A null done becomes a no-op, so pendingLogin_ is set and handleOpenURL and
        // applicationDidBecomeActive still see a login in progress.
        pendingLogin_ = done ? std::move(done) : [](const SocialResult&) {};
        return;
    } else {
        result = startSession(script);
    }
    // An immediate answer is queued to the main queue rather than called from inside login().
    if (done) MainQueue::async([done = std::move(done), result] { done(result); });
}

SocialResult SocialClient::startSession(const Script& script) {
    SocialResult result;
    result.ok = true;
    result.accessToken = script.accessToken;
    result.userId = script.userId;
    // The expiry is an absolute wall time: sessionSeconds 3600 at wallTime 1000 gives 4600.
    result.expirationDate = RunLoop::main().clock()->wallTime() + script.sessionSeconds;
    result.refreshToken = script.refreshToken;
    setSession(result.accessToken, result.expirationDate, result.userId, result.refreshToken);
    return result;
}

void SocialClient::finishLogin(const SocialResult& result) {
    auto done = std::move(pendingLogin_);
    // Cleared explicitly because a moved-from std::function is in an unspecified state; afterwards
    // a second finishLogin or a later return finds no login pending.
    pendingLogin_ = nullptr;
    if (done) MainQueue::async([done = std::move(done), result] { done(result); });
}

std::string SocialClient::callbackScheme() const {
    // For app id 123, QQ gives tencent123, Weibo gives sinaweibosso.123 and Renren gives rr123.
    const std::string id = registeredAppId(service_);
    switch (service_) {
        case SocialService::WeChat: return id;  // WeChat app ids already begin with "wx"
        case SocialService::QQ: return "tencent" + id;
        case SocialService::Weibo: return "sinaweibosso." + id;
        case SocialService::Renren: return "rr" + id;
    }
    return id;
}

bool SocialClient::handleOpenURL(const std::string& url) {
    const std::string scheme = callbackScheme();
    if (scheme.empty() || url.size() <= scheme.size() || url.compare(0, scheme.size(), scheme) != 0 ||
        url[scheme.size()] != ':')
        return false;
    // A matching URL is claimed even when no login is pending.
    if (!pendingLogin_) return true;
    const Script script = scriptFor(service_);
    SocialResult result;
    if (script.loginSucceeds) {
        result = startSession(script);
    } else {
        result.code = -1;
        result.message = SocialReason::kLoginFailed;
    }
    finishLogin(result);
    return true;
}

void SocialClient::applicationDidBecomeActive() {
    // Coming back with the login still pending means no URL answered it, so it ends as cancelled.
    if (!pendingLogin_) return;
    Log::info("%s: back without an answer, login cancelled", serviceName(service_));
    SocialResult result;
    result.code = kLoginCancelled;
    result.message = SocialReason::kLoginCancelled;
    finishLogin(result);
}

void SocialClient::logout() {
    token_.clear();
    userId_.clear();
    refreshToken_.clear();
    expiry_ = 0;
}

// Needs a non-empty token and an expiry later than the current wall time.
bool SocialClient::isSessionValid() const { return !token_.empty() && expiry_ > RunLoop::main().clock()->wallTime(); }

void SocialClient::setSession(const std::string& token, double expirationDate, const std::string& userId,
                              const std::string& refreshToken) {
    token_ = token;
    expiry_ = expirationDate;
    userId_ = userId;
    refreshToken_ = refreshToken;
}

void SocialClient::post(const Value& params, std::function<void(const SocialResult&)> done) {
    Script script = scriptFor(service_);
    SocialResult result;
    if (!script.installed) {
        result = notInstalled(service_);
    } else if (!isSessionValid()) {
        result.code = -1;
        result.message = SocialReason::kNotLoggedIn;
    } else if (!script.postSucceeds) {
        // A failing script whose postCode is still kSuccess reports -1, so a failure does not
        // carry the success code.
        result.code = script.postCode == kSuccess ? -1 : script.postCode;
        result.message = SocialReason::kPostFailed;
    } else {
        result.ok = true;
        result.code = kSuccess;
        record(service_, "post", params);
    }
    if (done) MainQueue::async([done = std::move(done), result] { done(result); });
}

namespace {

// Whether the microblog's API host may receive a token: https, or http to
// the loopback address (test services).
bool allowsToken(const std::string& host) {
    if (host.rfind("https://", 0) == 0) return host.size() > 8;
    const std::string loopback = "http://127.0.0.1";
    return host.rfind(loopback, 0) == 0 &&
           (host.size() == loopback.size() || host[loopback.size()] == ':' || host[loopback.size()] == '/');
}

SocialResult failure(int code, std::string message) {
    SocialResult r;
    r.code = code;
    r.message = std::move(message);
    return r;
}

// Reads the API's answer: a JSON object, failing when it names an error.
SocialResult apiResult(const HttpResponse& response) {
    if (!response.error.empty()) return failure(-1, response.error);
    std::optional<Value> reply = parseJson(response.body);
    const bool isObject = reply && reply->is_object();
    if (!response.ok() || !isObject || reply->contains("error_code")) {
        // Without an HTTP failure, the defaults are code -1 and an unreadable-reply message; with
        // one, the status becomes the code and part of the message. A JSON object's error_code and
        // error fields then override either default.
        int code = response.ok() ? -1 : response.status;
        std::string message = response.ok() ? std::string(SocialReason::kUnreadableReply)
                                            : SocialReason::kServiceError + std::to_string(response.status);
        if (isObject) {
            if (auto it = reply->find("error_code"); it != reply->end() && it->is_number_integer())
                code = it->get<int>();
            if (auto it = reply->find("error"); it != reply->end() && it->is_string()) message = it->get<std::string>();
        }
        return failure(code, message);
    }
    SocialResult ok;
    ok.ok = true;
    ok.code = SocialClient::kSuccess;
    return ok;
}

// Strings are sent as they are; any other value is sent as its JSON text, e.g. 5 becomes "5".
std::string formValue(const Value& v) { return v.is_string() ? v.get<std::string>() : dumpJson(v); }

}  // namespace

void SocialClient::request(const std::string& path, const std::string& method, const Value& params,
                           std::function<void(const SocialResult&)> done) {
    // Every outcome, whether an early refusal or the HTTP reply, reaches done through the main
    // queue.
    auto finish = [done = std::move(done)](SocialResult result) {
        if (done) MainQueue::async([done, result = std::move(result)] { done(result); });
    };
    if (service_ != SocialService::Weibo) {
        finish(failure(-1, SocialReason::kNoWebApi));
        return;
    }
    if (!isSessionValid()) {
        finish(failure(-1, SocialReason::kNotLoggedIn));
        return;
    }
    std::string host = Info::string("WeiboApiHost");
    while (!host.empty() && host.back() == '/') host.pop_back();
    if (!allowsToken(host)) {
        Log::errorLine("Weibo API: host is not https; " + path + " not sent");
        finish(failure(-1, SocialReason::kInsecureHost));
        return;
    }
    HttpFields fields;
    if (params.is_object())
        for (auto it = params.begin(); it != params.end(); ++it) fields.emplace_back(it.key(), formValue(it.value()));
    // Appended after the caller's fields, so the token travels in the form body.
    fields.emplace_back("access_token", token_);
    HttpRequest request = HttpRequest::postForm(host + "/" + path, fields);
    request.maxBodyBytes = kMaxApiReplyBytes;
    // Redirects are not followed, so the request stays on the host that allowsToken checked.
    request.followRedirects = false;
    if (method != "POST") Log::info("Weibo API: %s %s sent as POST (token in the body)", method.c_str(), path.c_str());
    // The reply callback captures only finish and path, not this client.
    HttpClient::sendAsync(std::move(request), [finish, path](HttpResponse response) {
        SocialResult result = apiResult(response);
        if (result.ok)
            Log::info("Weibo API: %s done", path.c_str());
        else
            Log::errorLine("Weibo API: " + path + " failed (" + std::to_string(result.code) + ")");
        finish(std::move(result));
    });
}

void SocialClient::setScript(SocialService service, const Script& script) {
    std::lock_guard lock(state().mutex);
    state().scripts[service] = script;
}

void SocialClient::resetScripts() {
    std::lock_guard lock(state().mutex);
    state().scripts.clear();
    // Clears sent items and app ids along with the scripts, leaving the shared state empty.
    state().sent.clear();
    state().appIds.clear();
}

std::vector<SocialClient::Sent> SocialClient::sentItems(SocialService service) {
    std::lock_guard lock(state().mutex);
    auto found = state().sent.find(service);
    // Returns a copy taken under the lock.
    return found == state().sent.end() ? std::vector<Sent>{} : found->second;
}

}  // namespace kest
