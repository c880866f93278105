#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

namespace kest {

enum class SocialService { WeChat, QQ, Weibo, Renren };

// A request or response of the messaging (WeChat) and QQ clients.
struct SocialRequest {
    int type = 0;
};
struct SocialResponse {
    int type = 0;
    std::string result;            // shown as the alert title
    std::string errorDescription;  // shown as the alert message
};

// The object a client reports its requests and responses to. Both calls
// arrive on the main thread; the default bodies ignore them.
class SocialClientDelegate {
public:
    virtual ~SocialClientDelegate() = default;
    virtual void onReq(const SocialRequest& /*request*/) {}
    virtual void onResp(const SocialResponse& /*response*/) {}
};

// The reasons the clients give (a result's message, shown in the app's
// alerts); a reply of a service that names its own error keeps that text.
namespace SocialReason {
inline constexpr const char* kLoginFailed = "登录失败";
inline constexpr const char* kLoginCancelled = "已取消登录";
inline constexpr const char* kNotLoggedIn = "尚未登录";
inline constexpr const char* kPostFailed = "分享失败";
inline constexpr const char* kUnreadableReply = "服务器的回复无法读取";
inline constexpr const char* kServiceError = "服务器出错，错误码 ";  // followed by the HTTP status
inline constexpr const char* kNoWebApi = "该服务不提供网页接口";
inline constexpr const char* kInsecureHost = "接口地址不安全，未发送";
}  // namespace SocialReason

// A login or a post as the social service reports it.
struct SocialResult {
    bool ok = false;
    int code = 0;             // service code; SocialClient::kNotInstalled when no app is there
    std::string message;      // error text when not ok
    std::string accessToken;  // login: the session
    std::string userId;
    double expirationDate = 0;  // login: wall time the session ends
    std::string refreshToken;   // login: renews the session (the microblog's)
};

// Client of one social service: the messaging app (WeChat), QQ (and Qzone),
// the microblog (Weibo) and Renren. None of these apps exists on this desktop,
// so by default every client reports "not installed": send() is refused with
// kNotInstalled and login/post fail with that code and the reason
// "没有安装<displayName>客户端". Tests script a service
// (installed, the login answer, the send code, the post answer) and read back
// what was sent. Results arrive on the main queue. Main thread only.
//
// A login that goes through the service app (Script::loginAwaitsReturn)
// stays pending until the app comes back: handleOpenURL with the client's
// callback scheme completes it, and applicationDidBecomeActive ends a login
// still pending then as cancelled (kLoginCancelled), as the service apps'
// clients do when the user returns without answering.
class SocialClient {
public:
    static constexpr int kSuccess = 0;
    static constexpr int kNotInstalled = 1;   // also the QQ client's "not installed" code
    static constexpr int kNotRegistered = 6;  // the QQ client's "app not registered" code
    static constexpr int kLoginCancelled = -2;

    struct Script {
        bool installed = false;
        bool loginSucceeds = true;
        std::string accessToken = "scripted-token";
        std::string userId = "10001";
        std::string refreshToken = "scripted-refresh-token";
        double sessionSeconds = 3600;
        int sendCode = kSuccess;
        bool postSucceeds = true;
        int postCode = kSuccess;
        bool loginAwaitsReturn = false;
    };

    struct Sent {
        std::string kind;  // "send" or "post"
        Value content;
    };

    // `delegate` (not owned, may be null) gets the client's requests and responses.
    explicit SocialClient(SocialService service, SocialClientDelegate* delegate = nullptr);

    SocialService service() const { return service_; }
    SocialClientDelegate* delegate() const { return delegate_; }
    void setDelegate(SocialClientDelegate* delegate) { delegate_ = delegate; }
    // The service's name in logs ("Weibo") and as people know it ("新浪微博").
    static const char* serviceName(SocialService service);
    static const char* displayName(SocialService service);

    // Registers the app with the service (its app id). Returns whether the
    // service took it; the id is kept even when the app is missing.
    static bool registerApp(SocialService service, const std::string& appId);
    static std::string registeredAppId(SocialService service);
    static bool isInstalled(SocialService service);

    // Hands a message to the service app (a text, or a web page with title,
    // description, thumbnail and URL). Returns the service's code at once:
    // kSuccess, kNotInstalled, or kNotRegistered when registerApp was not called.
    int send(const Value& message);

    // Logs in (the service's own dialog); `done` gets the session or the
    // failure. While the client's session is still valid the login reports
    // that session at once (on the main queue) without asking the service.
    void login(const std::vector<std::string>& permissions, std::function<void(const SocialResult&)> done);
    void logout();
    // A login is waiting for the service app to come back.
    bool isLoginPending() const { return static_cast<bool>(pendingLogin_); }
    // The scheme the service app calls back with: "wx<id>", "tencent<id>",
    // "sinaweibosso.<id>" or "rr<id>" for the registered app id.
    std::string callbackScheme() const;
    // A URL the service app opened: completes a pending login when the URL
    // has the callback scheme. Returns whether the URL was this client's.
    bool handleOpenURL(const std::string& url);
    // The application became active: a login still pending is cancelled.
    void applicationDidBecomeActive();
    bool isSessionValid() const;
    void setSession(const std::string& token, double expirationDate, const std::string& userId,
                    const std::string& refreshToken = {});
    const std::string& accessToken() const { return token_; }
    const std::string& refreshToken() const { return refreshToken_; }
    const std::string& userId() const { return userId_; }
    double expirationDate() const { return expiry_; }

    // Posts a status or share with parameters; needs a valid session.
    void post(const Value& params, std::function<void(const SocialResult&)> done);

    // The microblog's web API (Weibo clients only): `method` ("POST" or
    // "GET") to <Info "WeiboApiHost">/<path> with the parameters and the
    // session's "access_token" as form fields in the body, never in the URL
    // (a GET is sent as a POST for that reason). The host must be https (or
    // http on 127.0.0.1, the loopback test services); no request leaves
    // otherwise. Sent on a background thread; `done` runs on the main queue
    // with ok for an HTTP 2xx reply holding a JSON object without
    // "error_code", else the failure (code: the reply's "error_code", the
    // HTTP status, or -1; message: the reply's "error" or the transport
    // error). Fails at once without a valid session. The log gets the path
    // and the outcome, never the token or the parameters.
    void request(const std::string& path, const std::string& method, const Value& params,
                 std::function<void(const SocialResult&)> done);
    // Largest reply body read from the microblog's API.
    static constexpr std::size_t kMaxApiReplyBytes = 1 << 20;

    // --- tests ---
    static void setScript(SocialService service, const Script& script);
    static void resetScripts();
    static std::vector<Sent> sentItems(SocialService service);

private:
    SocialResult startSession(const Script& script);
    void finishLogin(const SocialResult& result);

    SocialService service_;
    SocialClientDelegate* delegate_ = nullptr;
    std::function<void(const SocialResult&)> pendingLogin_;
    std::string token_;
    std::string userId_;
    std::string refreshToken_;
    double expiry_ = 0;
};

}  // namespace kest
