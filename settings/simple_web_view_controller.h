#pragma once
// A plain web page screen: shows the page at `urlString` in the platform web
// view, loaded when the screen is shown, behind the busy overlay until the
// page has loaded or failed. Only http and https addresses are loaded.
// Main thread only.

#include "platform/ui/web_view.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <string>

namespace kest {

class SimpleWebViewController : public CustomViewController, private WebViewDelegate {
public:
    static constexpr const char* kLoadingText = "正在加载中...";

    ~SimpleWebViewController() override;

    const std::string& urlString() const { return urlString_; }
    void setUrlString(std::string url) { urlString_ = std::move(url); }
    const std::shared_ptr<WebView>& webView() const { return webView_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void webViewDidFinishLoad(WebView& webView) override;
    void webViewDidFailLoad(WebView& webView, const WebError& error) override;
    void hideOverlay();

    std::string urlString_;
    std::shared_ptr<WebView> webView_;
    bool loading_ = false;
};

}  // namespace kest
