#include "settings/simple_web_view_controller.h"

#include "platform/foundation/log.h"
#include "shell/app_delegate.h"

namespace kest {

SimpleWebViewController::~SimpleWebViewController() {
    if (webView_) webView_->setDelegate(nullptr);
}

void SimpleWebViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    webView_ = std::make_shared<WebView>(view()->bounds());
    webView_->setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleHeight);
    webView_->setScalesPageToFit(true);
    webView_->setDelegate(this);
    view()->addSubview(webView_);
}

void SimpleWebViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    if (urlString_.rfind("http://", 0) != 0 && urlString_.rfind("https://", 0) != 0) {
        Log::infoLine("SimpleWebViewController: not an http(s) address, nothing loaded");
        return;
    }
    if (AppDelegate* app = AppDelegate::shared()) app->tipHUDWithText(kLoadingText, std::nullopt, true);
    loading_ = true;
    webView_->loadURL(urlString_);
}

void SimpleWebViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    if (loading_) webView_->stopLoading();
    hideOverlay();
}

void SimpleWebViewController::hideOverlay() {
    if (!loading_) return;
    loading_ = false;
    if (AppDelegate* app = AppDelegate::shared()) app->tipHUDWithText(std::nullopt, std::nullopt, false);
}

void SimpleWebViewController::webViewDidFinishLoad(WebView& /*webView*/) { hideOverlay(); }

void SimpleWebViewController::webViewDidFailLoad(WebView& /*webView*/, const WebError& /*error*/) { hideOverlay(); }

}  // namespace kest
