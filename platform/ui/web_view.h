#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/http_client.h"
#include "platform/ui/view.h"

namespace kest {

class WebView;

enum class WebNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

struct WebError {
    int code = 0;  // kWebErrorTransport, kWebErrorInterrupted, kWebErrorTooManyRedirects
    std::string message;
    std::string url;  // the address that failed
};

constexpr int kWebErrorTransport = -1;
constexpr int kWebErrorInterrupted = 102;  // a redirect refused by the delegate
constexpr int kWebErrorTooManyRedirects = -1007;

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Asked before every load, redirects included; false refuses it.
    virtual bool webViewShouldStartLoad(WebView& webView, const HttpRequest& request, WebNavigationType type) {
        return true;
    }
    virtual void webViewDidStartLoad(WebView& webView) {}
    virtual void webViewDidFinishLoad(WebView& webView) {}
    virtual void webViewDidFailLoad(WebView& webView, const WebError& error) {}
};

// Shows a web page as its text (tags stripped; no script runs). Pages load
// with the shared HttpClient, one request at a time; redirects are followed
// one by one, each offered to the delegate first. The delegate hears of the
// start, the finish or the failure of each load on the main thread; the
// current URL is then the address of the request last accepted (the page
// shown after a finish). Main thread only.
class WebView : public View {
public:
    static constexpr int kMaxRedirects = 20;

    explicit WebView(Rect frame = {});
    ~WebView() override;

    void setDelegate(WebViewDelegate* d) { delegate_ = d; }
    WebViewDelegate* delegate() const { return delegate_; }

    void loadRequest(const HttpRequest& request);
    void loadURL(const std::string& url) { loadRequest(HttpRequest::get(url)); }
    // POST `body` (form-encoded unless a content type is given).
    void loadPost(const std::string& url, const std::string& body,
                  const std::string& contentType = "application/x-www-form-urlencoded");
    void reload();
    void stopLoading();
    bool isLoading() const { return loading_; }

    const HttpRequest& currentRequest() const { return request_; }
    const std::string& currentURL() const { return request_.url; }
    int statusCode() const { return status_; }
    const std::string& pageTitle() const { return title_; }
    const std::string& pageText() const { return text_; }

    void setScalesPageToFit(bool s) { scalesPageToFit_ = s; }
    bool scalesPageToFit() const { return scalesPageToFit_; }

    // The text of an HTML page: head, script and style dropped, block ends
    // and <br> as line breaks, other tags removed, entities decoded, blank
    // runs collapsed. The title goes to `title` when given.
    static std::string textOfHtml(const std::string& html, std::string* title = nullptr);
    // `location` resolved against `base` (absolute, "//host", "/path", relative).
    static std::string resolveUrl(const std::string& base, const std::string& location);

    void draw(Graphics& g, Rect bounds) override;
    std::string visibleText() const override { return text_; }

private:
    void start(HttpRequest request, WebNavigationType type, bool first);
    void send();
    void received(std::uint64_t generation, const HttpResponse& response);
    void fail(const WebError& error);

    WebViewDelegate* delegate_ = nullptr;
    HttpRequest request_;
    bool loading_ = false;
    int redirects_ = 0;
    int status_ = 0;
    std::uint64_t generation_ = 0;
    std::string title_;
    std::string text_;
    bool scalesPageToFit_ = false;
    std::shared_ptr<bool> alive_;
};

}  // namespace kest
