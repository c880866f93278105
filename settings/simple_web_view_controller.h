#pragma once
// A plain web page ("线路纠错"): shows the page at `urlString` in the platform
// web view, loaded again each time the screen comes into view, with the
// loading overlay "正在加载网页，请稍等..." over the top 200 points until the
// page has loaded or failed. Without an address (or with one that is not
// http or https) the page stays blank and no overlay shows. Portrait only.
// Main thread only.

#include "platform/ui/progress_hud.h"
#include "platform/ui/web_view.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <optional>
#include <string>

namespace kest {

class SimpleWebViewController : public CustomViewController, private WebViewDelegate {
public:
    static constexpr const char* kTitle = "线路纠错";
    static constexpr const char* kLoadingText = "正在加载网页，请稍等...";
    // Shown in place of a page that could not be loaded.
    static constexpr const char* kLoadFailedText = "加载不成功！";
    static constexpr double kOverlayHeight = 200;

    ~SimpleWebViewController() override;

    const std::optional<std::string>& urlString() const { return urlString_; }
    void setUrlString(std::string url) { urlString_ = std::move(url); }
    const std::shared_ptr<WebView>& myWebView() const { return myWebView_; }
    const std::shared_ptr<WebView>& webView() const { return myWebView_; }
    const std::shared_ptr<ProgressHud>& loadingHUD() const { return loadingHUD_; }

    bool shouldAutorotateToInterfaceOrientation(int orientation) const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void webViewDidFinishLoad(WebView& webView) override;
    void webViewDidFailLoad(WebView& webView, const WebError& error) override;

    std::optional<std::string> urlString_;
    std::shared_ptr<WebView> myWebView_;
    std::shared_ptr<ProgressHud> loadingHUD_;
};

}  // namespace kest
