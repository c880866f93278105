/*
 * Builds a full-screen web view and a close button in viewDidLoad, then either GETs the browse
 * page or POSTs the question, depending on whether content is empty. Either request is made only
 * when ServiceHosts::allowsSecrets accepts the URL. The web view's start, finish and fail
 * callbacks drive the app delegate's tip overlay through overlayShown_, so hideOverlay switches it
 * off once, however many callbacks or disappearances follow. viewWillAppear hides the navigation
 * bar and viewWillDisappear shows it again.
 */
#include "settings/square_view_controller.h"

#include "online/service_hosts.h"
#include "online/user_control.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/desktop_keys.h"
#include "platform/ui/navigation_controller.h"
#include "settings/settings_info.h"
#include "shell/app_delegate.h"

namespace kest {

SquareViewController::~SquareViewController() {
    if (webView_) webView_->setDelegate(nullptr);
}

std::string SquareViewController::browseUrl() {
    // The token is escaped as a form value, so an '&' or '=' inside it cannot split the query.
    return SettingsInfo::squareHost() +
           "/qu?accesstoken=" + escapeAllButUnreserved(UserControl::sharedInstance().accesstoken()) +
           "&from=" + kSource;
}

std::string SquareViewController::askUrl() { return SettingsInfo::squareHost() + "/qu/getORpost.php"; }

std::string SquareViewController::askBody(const std::string& city, const std::string& question,
                                          const std::string& sid) {
    return "cmd=askfromKestcn&city=" + escapeAllButUnreserved(city) + "&content=" + escapeAllButUnreserved(question) +
           "&sid=" + escapeAllButUnreserved(sid);
}

std::string SquareViewController::loginPageUrl() { return SettingsInfo::squareHost() + "/qu/login.php"; }

std::string SquareViewController::maskedUrl(const std::string& url) {
    const std::string key = "accesstoken=";
    const auto start = url.find(key);
    if (start == std::string::npos) return url;
    const auto valueStart = start + key.size();
    // The token's value runs to the next '&' or '#', or to the end of the URL when neither
    // follows, because min clips npos to the size. Only that span is unescaped and passed to
    // Log::redact, and the rest is kept: in "h/qu?accesstoken=ab%2Bc&from=x" the text "&from=x"
    // stays as it is.
    const auto valueEnd = std::min(url.find_first_of("&#", valueStart), url.size());
    return url.substr(0, valueStart) + Log::redact(unescape(url.substr(valueStart, valueEnd - valueStart))) +
           url.substr(valueEnd);
}

void SquareViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    View& root = *view();
    const Rect b = root.bounds();
    webView_ = std::make_shared<WebView>(Rect{0, 0, b.width(), b.height()});
    webView_->setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleHeight);
    webView_->setScalesPageToFit(true);
    webView_->setDelegate(this);
    webView_->setFailureText(kLoadFailedText);

    const std::string url = content_.empty() ? browseUrl() : askUrl();
    // A rejected URL gets no request, GET or POST. The web view is still added, so the page stays
    // blank with only the close button.
    if (!ServiceHosts::allowsSecrets(url)) {
        Log::infoLine("question pages need https: nothing requested");
    } else if (content_.empty()) {
        webView_->loadURL(url);
    } else {
        AppDelegate* app = AppDelegate::shared();
        const std::string city = app ? app->currentCity().value_or("") : std::string();
        webView_->loadPost(url, askBody(city, content_, UserControl::sharedInstance().sid()));
    }
    root.addSubview(webView_);

    // Sits 10 points from the left edge and 53 points above the bottom (its 43-point height plus a
    // 10-point gap). FlexibleTopMargin keeps that gap as the height changes.
    closeButton_ = Button::withType(ButtonType::Custom, Rect{10, b.height() - 53, 43, 43});
    closeButton_->setImage(ImageRef::named("btn_closebrowser_n.png"));
    closeButton_->setImage(ImageRef::named("btn_closebrowser_h.png"), ControlState::Highlighted);
    closeButton_->setAutoresizingMask(Autoresize::FlexibleTopMargin);
    DesktopKeys::markBackControl(closeButton_);
    // The action holds only a weak reference, so the button does not keep the controller alive,
    // and a press after the controller is gone does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    closeButton_->addTarget(
        [weak] {
            if (auto self = std::static_pointer_cast<SquareViewController>(weak.lock())) self->closeButtonPressed();
        },
        ControlEvent::TouchUpInside);
    root.addSubview(closeButton_);
}

void SquareViewController::viewWillAppear(bool animated) {
    // The bar first: the base class lays the view out by it.
    if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    CustomViewController::viewWillAppear(animated);
    // Without the bar the content starts below the status bar: the button
    // keeps its place above the bottom of what is shown.
    if (closeButton_) {
        Rect f = closeButton_->frame();
        f.origin.y = view()->bounds().maxY() - 53;
        closeButton_->setFrame(f);
    }
}

void SquareViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
    // The unfinished load is stopped and hideOverlay runs in either case, so leaving the page
    // clears an overlay left by that load.
    if (webView_ && webView_->isLoading()) webView_->stopLoading();
    hideOverlay();
}

void SquareViewController::closeButtonPressed() {
    if (NavigationController* nav = navigationController()) nav->popViewController(true);
}

void SquareViewController::hideOverlay() {
    if (!overlayShown_) return;
    overlayShown_ = false;
    if (AppDelegate* app = AppDelegate::shared()) app->tipHUDWithText(std::nullopt, std::nullopt, false);
}

void SquareViewController::webViewDidStartLoad(WebView& /*webView*/) {
    overlayShown_ = true;
    if (AppDelegate* app = AppDelegate::shared()) app->tipHUDWithText(std::string(kLoadingText), std::nullopt, true);
}

void SquareViewController::webViewDidFinishLoad(WebView& webView) {
    hideOverlay();
    // Only an exact match triggers the logout, so the login page with anything appended to its URL
    // does not. The logout callbacks only log the outcome.
    if (webView.currentURL() != loginPageUrl()) return;
    // The service wants a new login.
    UserControl::sharedInstance().logout([](const Value&) { Log::infoLine("logout succeed"); },
                                         [](const std::string&) { Log::infoLine("logout failed"); });
}

void SquareViewController::webViewDidFailLoad(WebView& /*webView*/, const WebError& error) {
    Log::infoLine("failed = " + maskedUrl(error.url));
    hideOverlay();
}

}  // namespace kest
