#include "account/thirt_part_login_view_controller.h"

#include "online/service_hosts.h"
#include "online/user_control.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "shell/registry.h"

#include <utility>

namespace kest {

std::pair<std::string, std::optional<std::string>> ThirtPartLoginViewController::splitAddress(const std::string& url) {
    const auto q = url.find('?');
    if (q == std::string::npos) return {url, std::nullopt};
    const auto end = url.find('?', q + 1);
    return {url.substr(0, q), url.substr(q + 1, end == std::string::npos ? std::string::npos : end - q - 1)};
}

bool ThirtPartLoginViewController::allowsAddress(const std::string& url) {
    const bool secret = url.rfind(ServiceHosts::passportHost(), 0) == 0 || url.find("sid=") != std::string::npos ||
                        url.find("accesstoken=") != std::string::npos;
    return !secret || ServiceHosts::allowsSecrets(url);
}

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
    loginWebView_->setFailureText(kLoadFailedText);
    root->addSubview(loginWebView_);
    activityIndicatorView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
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
    // The bar first: the base class lays the view out by it.
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, true);
    CustomViewController::viewWillAppear(animated);
}

void ThirtPartLoginViewController::viewDidAppear(bool animated) {
    CustomViewController::viewDidAppear(animated);
    // The bar came in while the push slid this view in: the view goes below it.
    if (auto* nav = navigationController(); nav && !nav->isNavigationBarHidden()) view()->setFrame(nav->contentFrame());
}

void ThirtPartLoginViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    // The login screen keeps this screen after it is left (back, Escape,
    // the container closing): the page it shows ends as it goes, its
    // transfers with it. The next visit makes a new screen.
    if (loginWebView_) loginWebView_->stopLoading();
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, true);
}

bool ThirtPartLoginViewController::webViewShouldStartLoad(WebView& webView, const HttpRequest& request,
                                                          WebNavigationType) {
    if (!allowsAddress(request.url)) {
        Log::info("web login: a page refused over plain http");
        return false;
    }
    // Once the success page is shown, the web view stays on it.
    const std::string success = ServiceHosts::passportPage(kSuccessPage);
    return webView.isLoading() || webView.currentURL().rfind(success, 0) != 0;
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
    const auto [address, query] = splitAddress(webView.currentRequest().url);
    const bool success = address == ServiceHosts::passportPage(kSuccessPage);
    if (success && query && UserControl::sharedInstance().loginWithPassportQuery(*query)) {
        loggedIn();
        return;
    }
    // The passport's failure page ends a binding of the social account; a
    // success page without its four parts is a failed login.
    if (address == ServiceHosts::passportPage(kFailurePage)) {
        AlertView::make("提示", kFailurePageMessage, nullptr, "确定")->show();
    } else if (success) {
        AlertView::make("提示", kFailureMessage, nullptr, "确定")->show();
    }
    stopIndicator();
}

void ThirtPartLoginViewController::webViewDidFailLoad(WebView&, const WebError&) {
    stopIndicator();
    Log::info(kLoadFailedText);
}

void ThirtPartLoginViewController::loggedIn() {
    // The session and the profile fetch are done by loginWithPassportQuery.
    LoginViewController::showTextOverlay(*view(), LoginViewController::kLoginSucceeded);
    std::weak_ptr<LoginViewController> login = loginViewController_;
    MainQueue::afterDelay(1.0, [login] {
        if (auto l = login.lock()) l->leftButtonPressed();
    });
    NotificationCenter::defaultCenter().post(NotificationName::kUserInfo);
}

}  // namespace kest
