#pragma once
// The question-and-answer page: a full-screen web page of the maker's
// question service (the Info setting "SquareHost"), without a navigation bar
// while shown, and a floating close button that pops it.
//
// With an empty content it browses: GET "qu?accesstoken=<token>&from=iosbus".
// With a question it asks: POST "qu/getORpost.php" with the form
// "cmd=askfromKestcn&city=<city>&content=<question>&sid=<sid>". Every value is
// escaped as a form value. The pages carry the access token and the sid, so
// they are only requested over https or from 127.0.0.1; any other host gets
// no request. A finished load of exactly "qu/login.php" on the host logs the
// user out once per such load. The busy overlay "正在加载中..." shows while a
// page loads and goes after it finished or failed (or the page is left).
// No log line holds the token. Main thread only.

#include "platform/ui/button.h"
#include "platform/ui/web_view.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <string>

namespace kest {

class SquareViewController : public CustomViewController, private WebViewDelegate {
public:
    static constexpr const char* kLoadingText = "正在加载中...";
    // Shown in place of a page that could not be loaded.
    static constexpr const char* kLoadFailedText = "加载不成功！";
    static constexpr const char* kSource = "iosbus";

    ~SquareViewController() override;

    // The question; empty browses.
    void setContent(const std::string& content) { content_ = content; }
    const std::string& content() const { return content_; }
    const std::shared_ptr<WebView>& webView() const { return webView_; }
    const std::shared_ptr<Button>& closeButton() const { return closeButton_; }

    // The browse address and the ask address and body.
    static std::string browseUrl();
    static std::string askUrl();
    static std::string askBody(const std::string& city, const std::string& question, const std::string& sid);
    static std::string loginPageUrl();
    // A URL as it may be logged: the access token's value redacted.
    static std::string maskedUrl(const std::string& url);

    void closeButtonPressed();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void webViewDidStartLoad(WebView& webView) override;
    void webViewDidFinishLoad(WebView& webView) override;
    void webViewDidFailLoad(WebView& webView, const WebError& error) override;
    void hideOverlay();

    std::string content_;
    std::shared_ptr<WebView> webView_;
    std::shared_ptr<Button> closeButton_;
    bool overlayShown_ = false;
};

}  // namespace kest
