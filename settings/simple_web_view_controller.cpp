/*
 * Builds the web view once in viewDidLoad and loads urlString again on every viewWillAppear, under
 * one reused progress overlay that the web view's finish and fail callbacks hide. The destructor
 * clears the web view's delegate, so a load still running cannot call back into a destroyed
 * controller.
 */
#include "settings/simple_web_view_controller.h"

#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"
#include "shell/custom_navigation_controller.h"

namespace kest {

SimpleWebViewController::~SimpleWebViewController() {
    if (myWebView_) myWebView_->setDelegate(nullptr);
}

bool SimpleWebViewController::shouldAutorotateToInterfaceOrientation(int orientation) const {
    return orientation == kOrientationPortrait;
}

void SimpleWebViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    setTitle(kTitle);
    view()->setBackgroundColor(Color::white());
    // A repeated viewDidLoad makes no second web view; the existing one is added to the view
    // again.
    if (!myWebView_) {
        myWebView_ = std::make_shared<WebView>(view()->bounds());
        myWebView_->setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleHeight);
        myWebView_->setScalesPageToFit(true);
        myWebView_->setDelegate(this);
        myWebView_->setFailureText(kLoadFailedText);
    }
    view()->addSubview(myWebView_);
}

void SimpleWebViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    if (!urlString_) return;
    const std::string scheme = toLower(urlString_->substr(0, urlString_->find(':')));
    if (scheme != "http" && scheme != "https") {
        Log::infoLine("not a web address: nothing loaded");
        return;
    }
    myWebView_->loadURL(*urlString_);
    // Made once, then only reconfigured and shown again on each appearance.
    if (!loadingHUD_) {
        loadingHUD_ = std::make_shared<ProgressHud>(Rect{0, 0, view()->bounds().width(), kOverlayHeight});
        view()->addSubview(loadingHUD_);
    }
    loadingHUD_->setMode(ProgressHudMode::Indeterminate);
    loadingHUD_->setLabelText(kLoadingText);
    loadingHUD_->show(true);
}

void SimpleWebViewController::webViewDidFinishLoad(WebView& /*webView*/) {
    if (loadingHUD_) loadingHUD_->hide(true);
}

// The overlay would otherwise stay over a page that will never come.
void SimpleWebViewController::webViewDidFailLoad(WebView& /*webView*/, const WebError& /*error*/) {
    if (loadingHUD_) loadingHUD_->hide(true);
}

}  // namespace kest
