/*
 * A web login screen for a third-party passport sign-in: loadView builds the web view and spinner,
 * and viewDidLoad loads urlString_ into it, so loadView must run first. Each finished page is
 * matched against the passport success page. When the page carries four usable query values, they
 * go to UserControl as a social login, the profile is fetched, an overlay is shown and the login
 * screen is closed a second later. A success or failure page without such values shows an alert
 * instead.
 */
#include "online/thirt_part_login_view_controller.h"

#include "online/user_control.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "shell/registry.h"

namespace kest {

namespace {

// The address up to its first "?" and the query after it (up to a second "?").
std::pair<std::string, std::optional<std::string>> splitAddress(const std::string& url) {
    // Example: "a?b?c" gives {"a", "b"}, "a?" gives {"a", ""} and "a" gives {"a", nullopt}, so a
    // missing "?" and an empty query stay distinguishable.
    const auto q = url.find('?');
    if (q == std::string::npos) return {url, std::nullopt};
    const auto end = url.find('?', q + 1);
    // end - q - 1 is the length between the two "?"; with no second "?", npos takes the rest of
    // the text.
    return {url.substr(0, q), url.substr(q + 1, end == std::string::npos ? std::string::npos : end - q - 1)};
}

}  // namespace

// Example: a query of "s=A&t=B&f=C&u=D" gives {A, B, C, D}. Keys are never compared, only
// positions; parts after the fourth are ignored, and the values are not URL-decoded.
std::optional<std::array<std::string, 4>> ThirtPartLoginViewController::successValues(const std::string& url) {
    auto [address, query] = splitAddress(url);
    if (address != LoginViewController::passportPage(kSuccessPage) || !query) return std::nullopt;
    std::array<std::string, 4> values;
    std::size_t start = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // After the last "&" has been used, start is set to size + 1, so a query with fewer than
        // four parts fails here on the next round. A trailing "&" instead leaves an empty part
        // that fails the "=" test.
        if (start > query->size()) return std::nullopt;
        const auto amp = query->find('&', start);
        const std::string part = query->substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        const auto eq = part.find('=');
        if (eq == std::string::npos) return std::nullopt;
        const auto next = part.find('=', eq + 1);
        // The value stops at a second "=": "s=A=B" gives "A".
        values[i] = part.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1);
        start = amp == std::string::npos ? query->size() + 1 : amp + 1;
    }
    return values;
}

// The web view holds this controller as its delegate, so the delegate is cleared first; a load
// still running can then not call back into a destroyed controller.
ThirtPartLoginViewController::~ThirtPartLoginViewController() {
    if (loginWebView_) {
        loginWebView_->setDelegate(nullptr);
        loginWebView_->stopLoading();
    }
}

void ThirtPartLoginViewController::loadView() {
    const Size size = Application::shared().applicationFrame().size;
    auto root = std::make_shared<View>(Rect{0, 0, size.width, size.height});
    root->setBackgroundColor(Color::white());
    setView(root);
    loginWebView_ = std::make_shared<WebView>(Rect{0, 0, size.width, size.height - 44});
    loginWebView_->setDelegate(this);
    root->addSubview(loginWebView_);
    activityIndicatorView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
    // Centers the 37-point spinner horizontally: on a 320-wide frame it starts at x 142.
    activityIndicatorView_->setFrame(Rect{size.width / 2 - 18, 160, 37, 37});
    activityIndicatorView_->setHidden(true);
    root->addSubview(activityIndicatorView_);
}

void ThirtPartLoginViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    loginWebView_->setScalesPageToFit(true);
    view()->setClipsToBounds(true);
    loginWebView_->loadURL(urlString_);
}

void ThirtPartLoginViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    // The navigation bar is shown only while this screen is visible; viewWillDisappear hides it
    // again.
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, true);
}

void ThirtPartLoginViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, true);
}

bool ThirtPartLoginViewController::webViewShouldStartLoad(WebView& webView, const HttpRequest&, WebNavigationType) {
    // Once the success page is shown, the web view stays on it.
    const std::string success = LoginViewController::passportPage(kSuccessPage);
    // rfind(success, 0) is a prefix test. A load is refused only when the current page already
    // starts with the success address and nothing is loading. Redirects that arrive while the
    // success page is still loading therefore pass.
    return webView.currentURL().rfind(success, 0) != 0 || webView.isLoading();
}

void ThirtPartLoginViewController::webViewDidStartLoad(WebView&) {
    activityIndicatorView_->setHidden(false);
    activityIndicatorView_->startAnimating();
}

void ThirtPartLoginViewController::stopIndicator() {
    activityIndicatorView_->stopAnimating();
    activityIndicatorView_->setHidden(true);
}

void ThirtPartLoginViewController::webViewDidFinishLoad(WebView& webView) {
    // Uses the request's URL, not currentURL, so the query the page was asked with is what gets
    // read.
    const std::string url = webView.currentRequest().url;
    const std::string address = splitAddress(url).first;
    if (auto values = successValues(url)) {
        // Returns before stopIndicator, so the spinner keeps turning while the overlay shows and
        // the screen closes.
        loggedIn(*values);
        return;
    }
    // Reached for the success page without four valid parts, or for the failure page. Other pages,
    // such as the provider's own forms, only stop the spinner.
    if (address == LoginViewController::passportPage(kSuccessPage) ||
        address == LoginViewController::passportPage(kFailurePage)) {
        AlertView::make("提示", kFailureMessage, nullptr, "确定")->show();
    }
    stopIndicator();
}

void ThirtPartLoginViewController::webViewDidFailLoad(WebView&, const WebError&) {
    stopIndicator();
    Log::info("加载不成功！");
}

void ThirtPartLoginViewController::loggedIn(const std::array<std::string, 4>& values) {
    UserControl& user = UserControl::sharedInstance();
    // Arguments follow successValues' positions: values[0] through values[3] in query order.
    user.socialLogin(values[0], values[1], values[2], values[3]);
    user.getUserInfoSuccess([](auto&&...) { Log::info("get userinfo success"); },
                            [](auto&&...) { Log::info("get userinfo failed"); });
    LoginViewController::showTextOverlay(*view(), LoginViewController::kLoginSucceeded);
    // The close runs one second later through a weak pointer, so it does nothing if the login
    // screen is already gone by then.
    std::weak_ptr<LoginViewController> login = loginViewController_;
    MainQueue::afterDelay(1.0, [login] {
        if (auto l = login.lock()) l->leftButtonPressed();
    });
    // Posted at once, before the delayed close, so listeners hear of the login while the overlay
    // is still shown.
    NotificationCenter::defaultCenter().post(kUserInfo);
}

}  // namespace kest
