#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/http_client.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/web/style_sheets.h"

namespace kest {

class Label;
class TextViewDelegate;
class WebView;

namespace web {
class StyleSheetLoader;
}

enum class WebNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

struct WebError {
    int code = 0;  // one of the kWebError constants below
    std::string message;
    std::string url;  // the address that failed
};

constexpr int kWebErrorTransport = -1;
constexpr int kWebErrorInterrupted = 102;  // a redirect refused by the delegate
constexpr int kWebErrorTooManyRedirects = -1007;
constexpr int kWebErrorCannotParse = -1017;   // elements nested deeper than the bound
constexpr int kWebErrorPageTooLarge = -1103;  // body larger than the bound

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

// Shows web pages as a browser does: HTML and CSS (from <style>, style
// attributes, linked sheets and the sheets they import) laid out at the
// view's width, drawn with cairo and pango, scrolled vertically. No script
// runs.
//
// Loading: pages, their style sheets and their images go through the shared
// HttpClient (with its shared cookie store), each transfer off the main
// thread, each with the Referer a browser's default policy sends
// (web/referrer.h). A page's sheets are fetched a few at a time before the
// page is first laid out, bound as the page is (maxPageBytes(), redirects)
// and all of them together to the page's own time limit (its request's
// timeoutSeconds, from the start of the load): a sheet that fails, is too
// large or comes later is left out with one log line
// (web/style_sheet_loader.h). Images come after the page, kMaxImageFetches
// at a time, each fetched on a worker, its size read from its header and
// refused when it claims more pixels than RasterImage keeps
// (web/web_image.h); all of them must come within kImageTimeFactor times
// the page's time limit from the same start, and those that have not are
// left out with one log line. A page keeps its pictures' bytes and decodes
// them on workers at the size they are drawn, holding at most the Info
// setting "MaxPagePictureBytes" of decoded pixels (256 MB by default):
// pixels that do not show are let go when the budget needs room and
// decoded again when they show again; a picture whose pixels at its drawn
// size alone pass the budget is not shown, with one log line for the page
// (web/page_pictures.h). However many images come between two frames, the page is laid
// out again once, before the next frame (and once more before the delegate
// hears of the finish); a page whose layout takes longer than 4 ms is laid
// out again for its pictures only after three times as long again, so that
// the main thread keeps answering.
// A new load, stopLoading() or the view's end ends the page's transfers at
// once, the page's own, its sheets' and its images': their connections
// close, nothing more is asked, and nothing of them reaches the view, which
// lays out nothing more for that page. A screen showing a web view calls
// stopLoading() as it leaves.
// Redirects are followed one by one; every load, redirects included, is
// first offered to the delegate, and currentRequest() then holds the address
// last accepted (the final one after redirects). Only http and https addresses load; others are
// offered to the delegate and otherwise ignored. A page larger than
// maxPageBytes() (the Info setting "MaxPageBytes", 4 MB by default) or nested
// deeper than the Info setting "MaxPageNesting" (200) fails its load.
// The page's charset comes from the Content-Type header, else from its
// <meta>, else UTF-8; GBK, GB2312, GB18030 and Big5 are decoded; bytes that
// cannot be decoded show as U+FFFD. The delegate hears of the start, then of
// the finish (after the page's images, a missing image leaving its box) or
// the failure, on the main thread.
//
// Input: a tap on a link asks the delegate (LinkClicked) and loads the
// address; a fragment link on the same page scrolls to its anchor. Form
// controls are the UI layer's own controls placed over their boxes: over the
// whole box with their own frame where the page leaves the box unstyled, over
// its content box showing only their text where the page gives it a
// background or border (which the page draws); a tap anywhere in the box
// reaches the control. A submit button sends its form (the one round it,
// or the one its form attribute names) as FormSubmitted, with the method,
// action and encoding type the button or else the form gives
// (urlencoded, multipart or plain text), in the page's encoding or the one
// the form's accept-charset names (web/form_data.h); an image button shows
// its picture and sends where it was tapped. Return in a text field presses
// the form's default button, its first submit button (an image button sends
// 0, 0), as a browser does; a form without one is sent only where it has no
// more than one field that takes text. A reset button puts the controls of
// its form back as the page gave them. A form is checked before it is sent
// (web/form_validation.h): where a control's `required` is not met, nothing
// is sent, the control is focused and a notice under it says why until the
// next tap or typing (validationNotice()). A text field's or text area's
// maxlength bounds what typing and pasting put in, and its placeholder
// shows in grey while it holds no text. A disabled control is
// greyed, takes no focus or tap (a tap on it ends editing) and is not sent;
// a readonly field takes focus but no change. Main thread only.
class WebView : public ScrollView {
public:
    static constexpr int kMaxRedirects = 20;
    // Pictures fetched at once, as a browser fetches a few per host.
    static constexpr int kMaxImageFetches = 4;
    // The pictures must have come within this many times the page's time
    // limit, counted from the page's start.
    static constexpr double kImageTimeFactor = 2;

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
    // The page's text (see textOfHtml).
    const std::string& pageText() const { return text_; }
    // The charset the page was decoded from ("utf-8", "gb18030", "big5").
    const std::string& pageCharset() const { return charset_; }

    // The text shown in place of a page whose load failed with nothing shown
    // yet (a blank view tells nothing). Empty (the default): none is shown.
    const std::string& failureText() const { return failureText_; }
    void setFailureText(std::string text) { failureText_ = std::move(text); }
    // The failure text on screen now, or null.
    const std::shared_ptr<Label>& failureLabel() const { return failureLabel_; }
    // The notice saying why the form was not sent, on screen now, or null.
    const std::shared_ptr<Label>& validationNotice() const { return notice_; }

    void setScalesPageToFit(bool s);
    bool scalesPageToFit() const { return scalesPageToFit_; }

    // Bound on a page's body (and on each image), in bytes.
    std::size_t maxPageBytes() const { return maxPageBytes_; }
    void setMaxPageBytes(std::size_t bytes) { maxPageBytes_ = bytes; }

    // Where `text` is drawn on the page, in this view's content coordinates
    // (blanks ignored); nullopt when the page does not show it.
    std::optional<Rect> frameOfText(std::string_view text) const;
    // The control standing for the form field named `name` (the first one),
    // null when the page has none shown.
    View* viewForField(std::string_view name) const;
    // Scrolls to the element with this id (or <a name>); false if none.
    bool scrollToFragment(std::string_view fragment);

    // The text of an HTML page: head, script and style dropped, block ends
    // and <br> as line breaks, other tags removed, entities decoded, blank
    // runs collapsed. The title goes to `title` when given.
    static std::string textOfHtml(const std::string& html, std::string* title = nullptr);
    // `location` resolved against `base` (absolute, "//host", "/path",
    // "?query", "#fragment", relative; "." and ".." segments removed).
    static std::string resolveUrl(const std::string& base, const std::string& location);
    // Whether `url` is an absolute http or https address (any case).
    static bool isWebAddress(const std::string& url);
    // `url` as log lines show it: a query may carry session ids and tokens,
    // so it is masked, and a fragment is left out.
    static std::string loggableUrl(const std::string& url);

    void draw(Graphics& g, Rect bounds) override;
    void layoutSubviews() override;
    void touchesBegan(const Touch& t) override;
    void touchesEnded(const Touch& t) override;
    std::string visibleText() const override { return text_; }
    std::optional<Rect> rectShowingText(std::string_view text) const override { return frameOfText(text); }

    struct Page;

private:
    void start(HttpRequest request, WebNavigationType type, bool first);
    void send();
    void received(std::uint64_t generation, const HttpResponse& response);
    void show(const HttpResponse& response);
    void present(const std::string& html, web::StyleSheets sheets);
    void layoutPage();
    // The page's content changed (a picture came): laid out again before
    // the next frame, once however many changes come meanwhile.
    void pageChanged();
    void buildControls();
    // Asks for the page's next pictures, up to kMaxImageFetches at a time,
    // and finishes the load once none is left.
    void loadMoreImages();
    // The pictures' time is up: those not come are left out.
    void imagesExpired();
    // Ends every transfer of the load (page, sheets, pictures): their
    // connections close and nothing more of them reaches the main thread.
    void endTransfers();
    // The load's time limit, from its start: the request's timeoutSeconds.
    double pageSeconds() const;
    void finish();
    void fail(const WebError& error);
    void tapped(Point p);
    // Sends `form` as submitted by control `submitter` (-1: none); an image
    // button sends `at`, where it was clicked, from its content box's top left.
    void submit(int form, int submitter, Point at = {});
    // Return in a field of `form`: presses its default button.
    void submitImplicitly(int form);
    // Puts the controls of `form` back as the page gave them.
    void resetForm(int form);
    // Shows `message` under control `control` and focuses it; hideNotice
    // takes the notice away.
    void showNotice(std::size_t control, const std::string& message);
    void hideNotice();
    // What a tap at `p` on a control (or its label) does: focuses a field,
    // flips a check box, presses a button, submits from an image button.
    void activate(std::size_t control, Point p);

    WebViewDelegate* delegate_ = nullptr;
    HttpRequest request_;
    bool loading_ = false;
    int redirects_ = 0;
    int status_ = 0;
    std::uint64_t generation_ = 0;
    std::string title_;
    std::string text_;
    std::string charset_ = "utf-8";
    std::string encoding_ = "UTF-8";  // the page's, by its Encoding standard name, for its forms
    bool scalesPageToFit_ = false;
    std::size_t maxPageBytes_;
    int maxNesting_;
    std::int64_t maxPictureBytes_;  // a page's decoded pixels, all its pictures together
    double laidOutWidth_ = -1;
    std::unique_ptr<Page> page_;
    double loadStarted_ = 0;                              // main loop clock, at the start of the load
    std::shared_ptr<web::StyleSheetLoader> sheetLoader_;  // while the page's sheets come
    std::string failureText_;
    std::shared_ptr<Label> failureLabel_;
    std::shared_ptr<Label> notice_;
    std::unique_ptr<TextViewDelegate> areaTyping_;  // takes the notice away as a text area changes
    std::shared_ptr<bool> alive_;
    // Set when the load's transfers end (a new load, stopLoading(), the
    // view's end, the pictures' time up); a new one for each load.
    std::shared_ptr<std::atomic<bool>> transfersEnded_;
};

}  // namespace kest
