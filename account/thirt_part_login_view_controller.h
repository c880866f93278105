#pragma once
// The social-account web login: one passport page in a web view (a social
// login page or the password-reset page). When the web view arrives at the
// passport's success page ("mobile/ok.php"), its query is read by position
// (session id, access token, origin, user id), the session is set up, the
// notification "UserInfo" is posted and the login container closes 1.0 s
// later; the login screen's success callback is not run. The failure page
// ("mobile/failed.php") shows "账号绑定成功，请完善个人信息"; a success page
// without "?", with fewer than four query parts or with a part lacking "="
// shows "登录失败，请重试". Neither touches the session. Pushed on the login container;
// leaving it (back, Escape, the container closing) stops the page's loading
// and every transfer of it. Main thread only.

#include "account/login_view_controller.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/web_view.h"
#include "shell/custom_view_controller.h"

#include <utility>
#include <memory>
#include <optional>
#include <string>

namespace kest {

class ThirtPartLoginViewController : public CustomViewController, public WebViewDelegate {
public:
    static constexpr const char* kSuccessPage = "mobile/ok.php";
    static constexpr const char* kFailurePage = "mobile/failed.php";
    static constexpr const char* kFailureMessage = "登录失败，请重试";
    // Shown in place of a page that could not be loaded (and logged).
    static constexpr const char* kLoadFailedText = "加载不成功！";
    static constexpr const char* kFailurePageMessage = "账号绑定成功，请完善个人信息";

    // The address of a page up to its first "?", and the query after it (up
    // to a second "?"); no query when there is no "?".
    static std::pair<std::string, std::optional<std::string>> splitAddress(const std::string& url);
    // Whether the web view may go to `url`: passport pages and addresses
    // carrying a token or session id only over https (or to 127.0.0.1).
    static bool allowsAddress(const std::string& url);

    ~ThirtPartLoginViewController() override;

    const std::shared_ptr<WebView>& loginWebView() const { return loginWebView_; }
    const std::shared_ptr<ActivityIndicatorView>& activityIndicatorView() const { return activityIndicatorView_; }
    const std::string& urlString() const { return urlString_; }
    void setUrlString(std::string url) { urlString_ = std::move(url); }
    // The login screen is held weakly: it keeps this screen (rtCtrl/tpCtrl).
    std::shared_ptr<LoginViewController> loginViewController() const { return loginViewController_.lock(); }
    void setLoginViewController(std::shared_ptr<LoginViewController> login) { loginViewController_ = std::move(login); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    bool webViewShouldStartLoad(WebView& webView, const HttpRequest& request, WebNavigationType type) override;
    void webViewDidStartLoad(WebView& webView) override;
    void webViewDidFinishLoad(WebView& webView) override;
    void webViewDidFailLoad(WebView& webView, const WebError& error) override;

private:
    void loggedIn();
    void stopIndicator();

    std::shared_ptr<WebView> loginWebView_;
    std::shared_ptr<ActivityIndicatorView> activityIndicatorView_;
    std::string urlString_;
    std::weak_ptr<LoginViewController> loginViewController_;
};

}  // namespace kest
