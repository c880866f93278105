#include "platform/ui/web_view.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/info.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/graphics.h"
#include "platform/ui/label.h"
#include "platform/ui/raster_image.h"
#include "platform/ui/rich_text_label.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/web/form_validation.h"
#include "platform/ui/web/form_data.h"
#include "platform/ui/web/html_document.h"
#include "platform/ui/web/page_encoding.h"
#include "platform/ui/web/referrer.h"
#include "platform/ui/web/style_sheet_loader.h"
#include "platform/ui/web/web_check_box.h"
#include "platform/ui/web/page_pictures.h"
#include "platform/ui/web/web_image.h"

namespace kest {

namespace {

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Removes every element `tag` with its content (case-insensitive).
std::string dropElement(const std::string& html, const std::string& tag) {
    std::string low = toLower(html);
    std::string out;
    std::size_t pos = 0;
    while (true) {
        std::size_t open = low.find("<" + tag, pos);
        while (open != std::string::npos) {
            char next = open + 1 + tag.size() < low.size() ? low[open + 1 + tag.size()] : '>';
            if (next == '>' || std::isspace(static_cast<unsigned char>(next)) || next == '/') break;
            open = low.find("<" + tag, open + 1);
        }
        if (open == std::string::npos) {
            out.append(html, pos, std::string::npos);
            return out;
        }
        out.append(html, pos, open - pos);
        std::size_t close = low.find("</" + tag, open);
        if (close == std::string::npos) return out;  // unterminated: drop the rest
        std::size_t end = low.find('>', close);
        pos = end == std::string::npos ? low.size() : end + 1;
    }
}

}  // namespace

std::string WebView::textOfHtml(const std::string& html, std::string* title) {
    if (title) {
        std::string low = toLower(html);
        std::size_t t = low.find("<title");
        std::size_t start = t == std::string::npos ? t : low.find('>', t);
        std::size_t end = start == std::string::npos ? start : low.find("</title", start);
        *title = end == std::string::npos ? std::string()
                                          : RichTextLabel::parse(html.substr(start + 1, end - start - 1)).plain;
    }
    std::string body = html;
    for (const char* tag : {"head", "script", "style", "noscript", "template"}) body = dropElement(body, tag);
    // Tags that end a line become line breaks; the rest go.
    std::string marked;
    std::size_t i = 0;
    while (i < body.size()) {
        if (body[i] == '<') {
            std::size_t close = body.find('>', i);
            if (close == std::string::npos) break;
            std::string tag = toLower(body.substr(i + 1, close - i - 1));
            std::string name = tag.substr(tag[0] == '/' ? 1 : 0);
            name = name.substr(0, name.find_first_of(" \t\r\n/"));
            static const char* blocks[] = {"br",   "p",       "div",     "li",     "tr",    "h1", "h2",
                                           "h3",   "h4",      "h5",      "h6",     "ul",    "ol", "table",
                                           "form", "section", "article", "header", "footer"};
            if (std::any_of(std::begin(blocks), std::end(blocks), [&](const char* b) { return name == b; }))
                marked += "<br>";
            i = close + 1;
            continue;
        }
        char c = body[i++];
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        marked.push_back(c);
    }
    // The rich-text parser decodes the entities and turns <br> into '\n'.
    std::string decoded = RichTextLabel::parse(marked).plain;
    // Collapse blanks inside lines, trim lines, drop empty lines.
    std::string out, line;
    auto endLine = [&] {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) {
            if (!out.empty()) out.push_back('\n');
            out += line;
        }
        line.clear();
    };
    for (std::size_t k = 0; k < decoded.size(); ++k) {
        char c = decoded[k];
        if (c == '\n') {
            endLine();
        } else if (c == ' ' || (c == '\xC2' && k + 1 < decoded.size() && decoded[k + 1] == '\xA0')) {
            if (c == '\xC2') ++k;
            if (!line.empty() && line.back() != ' ') line.push_back(' ');
        } else {
            line.push_back(c);
        }
    }
    endLine();
    return out;
}

namespace {

constexpr std::size_t kDefaultMaxPageBytes = 4 * 1024 * 1024;
constexpr int kDefaultMaxNesting = 200;
// A layout this quick may run every frame while pictures come.
constexpr double kQuickLayoutSeconds = 0.004;
constexpr long long kDefaultMaxPictureBytes = 256ll << 20;

// An Info setting as a positive number, else `fallback`.
long long infoNumber(const char* key, long long fallback) {
    std::string text = Info::string(key);
    char* end = nullptr;
    long long n = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 10);
    return n > 0 && end && *end == '\0' ? n : fallback;
}

// "http" or "https", lower case, of an absolute address; "" otherwise.
std::string schemeOf(const std::string& url) {
    std::size_t colon = url.find(':');
    if (colon == std::string::npos) return {};
    return toLower(url.substr(0, colon));
}

std::string withoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

// Removes "." and ".." segments of a path (the part before any query).
std::string normalisePath(const std::string& path) {
    std::size_t q = path.find_first_of("?#");
    std::string p = path.substr(0, q), rest = q == std::string::npos ? "" : path.substr(q);
    if (p.find("/.") == std::string::npos) return path;
    std::vector<std::string> out;
    auto parts = split(p, "/");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& seg = parts[i];
        bool last = i + 1 == parts.size();
        if (seg == ".") {
            if (last) out.emplace_back();
        } else if (seg == "..") {
            if (out.size() > 1) out.pop_back();
            if (last) out.emplace_back();
        } else {
            out.push_back(seg);
        }
    }
    std::string joined = join(out, "/");
    if (joined.empty() || joined[0] != '/') joined.insert(0, "/");
    return joined + rest;
}

// The button standing for a page's button or select over its content box:
// the UI layer's rounded button, or where the page styled the box (and drew
// its background and border), a bare title in the page's colour; over a
// <button>, whose content and frame the page draws, a bare button.
std::shared_ptr<Button> pageButton(const web::HtmlControl& c, const Font& font) {
    auto button = makeView<Button>(c.styled || c.drawnByPage ? ButtonType::Custom : ButtonType::RoundedRect, c.frame);
    button->titleLabel()->setFont(font);
    if (c.color) button->setTitleColor(*c.color);
    button->setEnabled(!c.disabled);
    return button;
}

// The text of a disabled control, greyed as a browser greys it.
const Color kDisabledText = Color::rgb255(109, 109, 109);

// Refuses every change of a readonly field's or text area's text: it still
// takes focus, and its text can be selected and copied. Holds no state, so
// one serves every field.
class ReadOnlyText : public TextFieldDelegate, public TextViewDelegate {
public:
    bool textFieldShouldChangeCharacters(TextField&, TextRange, const std::string&) override { return false; }
    bool textViewShouldChangeText(TextView&, TextRange, const std::string&) override { return false; }
    static ReadOnlyText& shared() {
        static ReadOnlyText delegate;
        return delegate;
    }
};

// The first option chosen (of a select's), -1 where none is.
int firstChosen(const std::vector<bool>& chosen) {
    const auto it = std::find(chosen.begin(), chosen.end(), true);
    return it == chosen.end() ? -1 : static_cast<int>(it - chosen.begin());
}

// The name of the label showing a text area's placeholder.
constexpr const char* kPlaceholderName = "web-placeholder";

// Shows a text area's placeholder while the area holds no text, as a
// browser does.
void showPlaceholder(TextView& area) {
    for (const auto& sub : area.subviews())
        if (sub->name() == kPlaceholderName) sub->setHidden(!area.text().empty());
}

// Gives a text area the page's placeholder: grey text where typed text
// starts, in the area's font.
void addPlaceholder(TextView& area, const std::string& placeholder) {
    if (placeholder.empty()) return;
    area.setCaretPosition(0);
    const Point start = area.caretRect().origin;
    area.setCaretPosition(area.committedText().size());  // past the end: the end
    auto hint = makeView<Label>(Rect{start.x, start.y, std::max(area.bounds().width() - 2 * start.x, 0.0), 0});
    hint->setName(kPlaceholderName);
    hint->setText(placeholder);
    hint->setFont(area.font());
    hint->setTextColor(Color::rgb255(117, 117, 117));
    hint->setNumberOfLines(0);
    hint->setBackgroundColor(Color::clear());
    hint->setUserInteractionEnabled(false);
    hint->setSize(Size{hint->frame().width(), hint->sizeThatFits(Size{hint->frame().width(), 1e6}).height});
    area.addSubview(hint);
    showPlaceholder(area);
}

// Calls `changed` on every change of a text area's text, and shows its
// placeholder while it is empty.
class AreaChanges : public TextViewDelegate {
public:
    explicit AreaChanges(std::function<void()> changed) : changed_(std::move(changed)) {}
    void textViewDidChange(TextView& area) override {
        showPlaceholder(area);
        changed_();
    }

private:
    std::function<void()> changed_;
};

// Whether Return in a field of this type may send its form, as the HTML
// standard lists the types that block a form's implicit submission where
// more than one is there: the text-like ones (an unknown type is text).
bool takesText(const web::HtmlControl& c) {
    using Kind = web::HtmlControl::Kind;
    return c.kind == Kind::Password ||
           (c.kind == Kind::Text && c.type != "range" && c.type != "color" && c.type != "file");
}

}  // namespace

bool WebView::isWebAddress(const std::string& url) {
    std::string s = schemeOf(url);
    return s == "http" || s == "https";
}

// The passport's return page carries a session id in its query.
std::string WebView::loggableUrl(const std::string& url) {
    std::size_t cut = url.find_first_of("?#");
    return cut == std::string::npos ? url : url.substr(0, cut) + (url[cut] == '?' ? "?***" : "");
}

std::string WebView::resolveUrl(const std::string& base, const std::string& location) {
    if (location.empty()) return withoutFragment(base);
    // An address with a scheme ("http:", "mailto:", "tel:") stands alone.
    std::size_t colon = location.find(':');
    if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(location[0])) &&
        location.find_first_of("/?#") > colon &&
        std::all_of(location.begin(), location.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        }))
        return location;
    std::size_t baseScheme = base.find("://");
    if (baseScheme == std::string::npos) return location;
    if (location[0] == '#') return withoutFragment(base) + location;
    if (location.rfind("//", 0) == 0) return base.substr(0, baseScheme + 1) + location;
    std::size_t pathStart = base.find_first_of("/?#", baseScheme + 3);
    std::string origin = pathStart == std::string::npos ? base : base.substr(0, pathStart);
    if (location[0] == '/') return origin + normalisePath(location);
    std::string path = pathStart == std::string::npos || base[pathStart] != '/' ? "/" : base.substr(pathStart);
    path = path.substr(0, path.find_first_of("?#"));
    if (location[0] == '?') return origin + path + location;
    return origin + normalisePath(path.substr(0, path.rfind('/') + 1) + location);
}

// The page shown: its layout, its controls and the images still to fetch.
struct WebView::Page {
    Page() = default;
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    std::unique_ptr<web::HtmlDocument> document;
    std::vector<ViewPtr> controlViews;        // by control index; null when not shown
    std::vector<bool> checked;                // checkbox and radio state by control index
    std::vector<std::vector<bool>> selected;  // select state by control index: each option chosen or not
    std::vector<std::string> images;
    std::size_t nextImage = 0;                    // the first of `images` not yet asked for
    int imagesInFlight = 0;                       // asked for, not yet come
    std::shared_ptr<web::PagePictures> pictures;  // their bytes, and their pixels within the budget
    std::string fragment;                         // to scroll to once laid out
    double nextLayout = 0;                        // main loop clock: pictures lay the page out again from then on
    bool layoutDue = false;                       // a layout for pictures is asked for at nextLayout
};

WebView::WebView(Rect frame)
    : ScrollView(frame),
      maxPageBytes_(static_cast<std::size_t>(infoNumber("MaxPageBytes", kDefaultMaxPageBytes))),
      maxNesting_(static_cast<int>(infoNumber("MaxPageNesting", kDefaultMaxNesting))),
      maxPictureBytes_(infoNumber("MaxPagePictureBytes", kDefaultMaxPictureBytes)),
      alive_(std::make_shared<bool>(true)),
      transfersEnded_(std::make_shared<std::atomic<bool>>(false)) {
    setBackgroundColor(Color::white());
    setAlwaysBounceVertical(true);
    setShowsHorizontalScrollIndicator(false);
    areaTyping_ = std::make_unique<AreaChanges>([this] { hideNotice(); });
    // A touch anywhere on the page, on its controls too, takes the notice
    // away: this recognizer hears each touch as it begins and takes none.
    auto touches = std::make_shared<GestureRecognizer>();
    touches->shouldReceiveTouch = [this](const Touch&) {
        hideNotice();
        return false;
    };
    addGestureRecognizer(touches);
}

WebView::~WebView() {
    *alive_ = false;
    endTransfers();
}

void WebView::setScalesPageToFit(bool s) {
    scalesPageToFit_ = s;
    laidOutWidth_ = -1;
    setNeedsLayout();
}

void WebView::loadRequest(const HttpRequest& request) { start(request, WebNavigationType::Other, true); }

void WebView::loadPost(const std::string& url, const std::string& body, const std::string& contentType) {
    HttpRequest r;
    r.method = "POST";
    r.url = url;
    r.body = body;
    r.headers.emplace_back("Content-Type", contentType);
    start(std::move(r), WebNavigationType::FormSubmitted, true);
}

void WebView::reload() {
    if (!request_.url.empty()) start(request_, WebNavigationType::Reload, true);
}

void WebView::stopLoading() {
    if (!loading_) return;
    ++generation_;
    loading_ = false;
    endTransfers();
}

void WebView::endTransfers() {
    transfersEnded_->store(true);
    sheetLoader_.reset();
}

void WebView::start(HttpRequest request, WebNavigationType type, bool first) {
    if (delegate_ && !delegate_->webViewShouldStartLoad(*this, request, type)) {
        if (!first) fail(WebError{kWebErrorInterrupted, "Frame load interrupted", request.url});
        return;
    }
    if (!isWebAddress(request.url)) {
        // Other schemes are the delegate's to act on; nothing loads.
        Log::info("web view: not loading %s", schemeOf(request.url).c_str());
        if (!first) fail(WebError{kWebErrorInterrupted, "Frame load interrupted", request.url});
        return;
    }
    if (first) {
        ++generation_;
        endTransfers();
        transfersEnded_ = std::make_shared<std::atomic<bool>>(false);
        redirects_ = 0;
        loadStarted_ = RunLoop::main().now();
        if (failureLabel_) failureLabel_->removeFromSuperview();
        failureLabel_.reset();
    }
    request_ = std::move(request);
    request_.followRedirects = false;
    bool announce = first || !loading_;
    loading_ = true;
    if (announce && delegate_) delegate_->webViewDidStartLoad(*this);
    send();
}

void WebView::send() {
    std::uint64_t generation = generation_;
    std::weak_ptr<bool> alive = alive_;
    HttpRequest sent = request_;
    sent.url = withoutFragment(sent.url);
    sent.maxBodyBytes = maxPageBytes_ + 1;  // the download stops just past the bound
    // As a plain request is sent, but ended with the page's other transfers.
    HttpTransferControl control;
    control.cancel = transfersEnded_;
    control.connectTimeoutSeconds = sent.timeoutSeconds;
    control.lowSpeedBytesPerSecond = 0;
    BackgroundWork::detach("web page", [this, alive, generation, sent = std::move(sent), control = std::move(control)] {
        HttpResponse response = HttpClient::transfer(sent, control);
        if (control.cancel->load()) return;
        MainQueue::async([this, alive, generation, response = std::move(response)] {
            auto a = alive.lock();
            if (!a || !*a) return;
            received(generation, response);
        });
    });
}

void WebView::received(std::uint64_t generation, const HttpResponse& response) {
    if (generation != generation_ || !loading_) return;  // stopped or replaced meanwhile
    if (response.tooLarge) {
        fail(WebError{kWebErrorPageTooLarge, format("page is over the bound of %zu bytes", maxPageBytes_),
                      request_.url});
        return;
    }
    if (!response.error.empty() || response.status == 0) {
        fail(WebError{kWebErrorTransport, response.error.empty() ? "no response" : response.error, request_.url});
        return;
    }
    auto location = response.header("Location");
    if (isRedirect(response.status) && location && !location->empty()) {
        if (++redirects_ > kMaxRedirects) {
            fail(WebError{kWebErrorTooManyRedirects, "too many redirects", request_.url});
            return;
        }
        HttpRequest next = request_;
        next.url = resolveUrl(withoutFragment(request_.url), trim(*location));
        if (response.status != 307 && response.status != 308 && next.method != "GET" && next.method != "HEAD") {
            next.method = "GET";
            next.body.clear();
            next.headers.erase(std::remove_if(next.headers.begin(), next.headers.end(),
                                              [](const auto& h) { return toLower(h.first) == "content-type"; }),
                               next.headers.end());
        }
        start(std::move(next), WebNavigationType::Other, false);
        return;
    }
    if (response.body.size() > maxPageBytes_) {
        fail(WebError{kWebErrorPageTooLarge,
                      format("page of %zu bytes is over the bound of %zu", response.body.size(), maxPageBytes_),
                      request_.url});
        return;
    }
    show(response);
}

void WebView::show(const HttpResponse& response) {
    std::string contentType = response.header("Content-Type").value_or("");
    std::string charset = web::pageCharset(contentType, response.body);
    std::string html = web::decodeToUtf8(response.body, charset);
    std::string type = toLower(trim(contentType.substr(0, contentType.find(';'))));
    if (type == "text/plain") {
        html = "<pre>" + replaceAll(replaceAll(replaceAll(html, "&", "&amp;"), "<", "&lt;"), ">", "&gt;") + "</pre>";
    }
    if (web::nestingDepth(html, maxNesting_) > maxNesting_) {
        fail(WebError{kWebErrorCannotParse, format("elements nested deeper than %d", maxNesting_), request_.url});
        return;
    }
    status_ = response.status;
    charset_ = charset;
    encoding_ = web::pageEncoding(contentType, response.body);
    text_ = textOfHtml(html, &title_);

    // The document asks for its sheets while it is built: they come first.
    const std::string pageUrl = withoutFragment(request_.url);
    std::size_t more = 0;
    std::vector<std::string> sheets = web::linkedStyleSheets(html, pageUrl, &more);
    if (sheets.empty()) {
        present(html, {});
        return;
    }
    const web::StyleSheetLoader::Limits limits{maxPageBytes_, pageSeconds() - (RunLoop::main().now() - loadStarted_)};
    std::weak_ptr<bool> alive = alive_;
    sheetLoader_ = web::StyleSheetLoader::start(
        sheets, pageUrl, charset_, limits,
        [this, alive, generation = generation_, html = std::move(html)](web::StyleSheets fetched) {
            auto a = alive.lock();
            if (!a || !*a || generation != generation_ || !loading_) return;
            sheetLoader_.reset();
            present(html, std::move(fetched));
        },
        more);
}

void WebView::present(const std::string& html, web::StyleSheets sheets) {
    hideNotice();
    for (const auto& v : page_ ? page_->controlViews : std::vector<ViewPtr>{})
        if (v) v->removeFromSuperview();
    page_ = std::make_unique<Page>();
    page_->document = std::make_unique<web::HtmlDocument>(html, withoutFragment(request_.url), std::move(sheets));
    std::size_t hash = request_.url.find('#');
    if (hash != std::string::npos) page_->fragment = request_.url.substr(hash + 1);
    const auto& controls = page_->document->controls();
    page_->controlViews.resize(controls.size());
    page_->checked.resize(controls.size());
    page_->selected.resize(controls.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        page_->checked[i] = controls[i].checked;
        for (const auto& option : controls[i].options) page_->selected[i].push_back(option.selected);
    }
    page_->images = page_->document->imageUrls();
    {
        std::weak_ptr<bool> alive = alive_;
        page_->pictures = std::make_shared<web::PagePictures>(maxPictureBytes_, [this, alive] {
            if (auto a = alive.lock(); a && *a) setNeedsDisplay();
        });
        page_->document->setPagePictures(page_->pictures);
    }
    laidOutWidth_ = -1;
    setContentOffset(Point{0, 0});
    layoutPage();
    setNeedsDisplay();
    if (!page_->images.empty()) {
        // The pictures' time runs from the page's start, as the sheets' does.
        const double seconds = kImageTimeFactor * pageSeconds() - (RunLoop::main().now() - loadStarted_);
        std::weak_ptr<bool> alive = alive_;
        MainQueue::afterDelay(std::max(0.0, seconds), [this, alive, generation = generation_] {
            auto a = alive.lock();
            if (a && *a && generation == generation_ && loading_) imagesExpired();
        });
    }
    loadMoreImages();
}

double WebView::pageSeconds() const {
    return request_.timeoutSeconds > 0 ? request_.timeoutSeconds : HttpRequest{}.timeoutSeconds;
}

void WebView::pageChanged() {
    laidOutWidth_ = -1;
    setNeedsDisplay();
    if (page_->layoutDue) return;
    const double wait = page_->nextLayout - RunLoop::main().now();
    if (wait <= 0) {
        setNeedsLayout();
        return;
    }
    page_->layoutDue = true;
    std::weak_ptr<bool> alive = alive_;
    MainQueue::afterDelay(wait, [this, alive, generation = generation_] {
        auto a = alive.lock();
        if (!a || !*a || generation != generation_ || !page_) return;
        page_->layoutDue = false;
        setNeedsLayout();
    });
}

void WebView::loadMoreImages() {
    if (!page_ || !loading_) return;
    Page& page = *page_;
    while (page.imagesInFlight < kMaxImageFetches && page.nextImage < page.images.size()) {
        const std::string& url = page.images[page.nextImage++];
        if (!isWebAddress(url)) {
            page.document->setImage(url, nullptr);
            pageChanged();
            continue;
        }
        HttpRequest request = HttpRequest::get(url);
        request.maxBodyBytes = maxPageBytes_;
        request.timeoutSeconds =
            std::max(1.0, kImageTimeFactor * pageSeconds() - (RunLoop::main().now() - loadStarted_));
        if (std::string referrer = web::pageReferrer(withoutFragment(request_.url), url); !referrer.empty())
            request.headers.emplace_back("Referer", std::move(referrer));
        ++page.imagesInFlight;
        // Fetched and decoded on a worker; here the picture is only filed,
        // and the page laid out again once before the next frame, however
        // many pictures came meanwhile.
        std::weak_ptr<bool> alive = alive_;
        web::fetchWebImage(std::move(request), transfersEnded_,
                           [this, alive, generation = generation_](web::FetchedWebImage fetched) {
                               auto a = alive.lock();
                               if (!a || !*a || generation != generation_ || !loading_ || !page_) return;
                               --page_->imagesInFlight;
                               if (fetched.bytes) {
                                   page_->pictures->add(fetched.url, std::move(fetched.bytes), fetched.width,
                                                        fetched.height, std::move(fetched.image));
                               } else {
                                   Log::info("web view: image %s not shown (status %d)",
                                             loggableUrl(fetched.url).c_str(), fetched.status);
                                   page_->document->setImage(fetched.url, nullptr);
                               }
                               pageChanged();
                               loadMoreImages();
                           });
    }
    if (page.imagesInFlight == 0 && page.nextImage >= page.images.size()) finish();
}

void WebView::imagesExpired() {
    if (!page_) return;
    const std::size_t left = page_->images.size() - page_->nextImage + std::size_t(page_->imagesInFlight);
    Log::info("web view: %zu images not shown: not come within %g s of the page's start", left,
              kImageTimeFactor * pageSeconds());
    endTransfers();
    page_->nextImage = page_->images.size();
    page_->imagesInFlight = 0;
    finish();
}

void WebView::finish() {
    if (!loading_) return;
    loading_ = false;
    layoutPage();  // the pictures that came since the last frame
    if (page_ && !page_->fragment.empty()) {
        scrollToFragment(page_->fragment);
        page_->fragment.clear();
    }
    if (delegate_) delegate_->webViewDidFinishLoad(*this);
}

void WebView::fail(const WebError& error) {
    loading_ = false;
    Log::info("web page %s failed: %s", loggableUrl(error.url).c_str(), error.message.c_str());
    if (!page_ && !failureText_.empty() && !failureLabel_) {
        failureLabel_ = std::make_shared<Label>(Rect{20, 60, std::max(bounds().width() - 40, 0.0), 60});
        failureLabel_->setText(failureText_);
        failureLabel_->setTextAlignment(TextAlignment::Center);
        failureLabel_->setNumberOfLines(2);
        failureLabel_->setTextColor(Color::rgb255(120, 120, 120));
        failureLabel_->setBackgroundColor(Color::clear());
        failureLabel_->setAutoresizingMask(Autoresize::FlexibleWidth);
        addSubview(failureLabel_);
        setNeedsDisplay();
    }
    if (delegate_) delegate_->webViewDidFailLoad(*this, error);
}

void WebView::layoutSubviews() {
    ScrollView::layoutSubviews();
    layoutPage();
}

void WebView::layoutPage() {
    if (!page_ || bounds().width() <= 0) return;
    double width = bounds().width();
    if (width == laidOutWidth_) return;
    laidOutWidth_ = width;
    // A long page is laid out again for its pictures only once the main
    // thread has had three times as long for everything else. The layout is
    // timed on the main loop's clock, as the wait is (a manual clock does
    // not move while it runs, so a test sees every layout at once).
    const double started = RunLoop::main().now();
    double height = page_->document->layout(width, bounds().height());
    const double took = RunLoop::main().now() - started;
    page_->nextLayout = took > kQuickLayoutSeconds ? started + 4 * took : 0;
    setContentSize(Size{width, height});
    buildControls();
    if (!page_->fragment.empty()) scrollToFragment(page_->fragment);
}

void WebView::buildControls() {
    using Kind = web::HtmlControl::Kind;
    const auto& controls = page_->document->controls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const auto& c = controls[i];
        ViewPtr& view = page_->controlViews[i];
        if (!c.shown) {
            if (view) view->setHidden(true);
            continue;
        }
        if (view) {
            view->setFrame(c.frame);
            view->setHidden(false);
            continue;
        }
        int index = static_cast<int>(i);
        Font font = c.font.value_or(Font::systemFont(std::clamp(c.frame.height() - 12, 11.0, 17.0)));
        // Where the page styled the box it drew its background and border:
        // the control shows only its text.
        const Color clear = Color::clear();
        switch (c.kind) {
            case Kind::Text:
            case Kind::Password: {
                auto field = makeView<TextField>(c.frame);
                field->setBorderStyle(c.styled ? TextBorderStyle::None : TextBorderStyle::Line);
                field->setFont(font);
                if (c.color) field->setTextColor(*c.color);
                field->setText(c.value);
                field->setPlaceholder(c.placeholder);
                field->setMaxLength(c.maxLength);
                field->setSecureTextEntry(c.kind == Kind::Password);
                field->setBackgroundColor(c.styled ? clear : Color::white());
                field->setEnabled(!c.disabled);
                if (c.disabled) field->setTextColor(kDisabledText);
                if (c.readOnly) field->setDelegate(&ReadOnlyText::shared());
                field->addTarget(
                    [this, index] {
                        // Return in a text field sends its form, as browsers do.
                        submitImplicitly(page_->document->controls()[static_cast<std::size_t>(index)].form);
                    },
                    ControlEvent::EditingDidEndOnExit);
                field->addTarget([this] { hideNotice(); }, ControlEvent::EditingChanged);
                view = field;
                break;
            }
            case Kind::TextArea: {
                auto area = makeView<TextView>(c.frame);
                area->setFont(font);
                area->setText(c.value);
                if (c.color) area->setTextColor(*c.color);
                if (c.disabled) {
                    // A tap on it falls to the page, which ends editing.
                    area->setUserInteractionEnabled(false);
                    area->setEditable(false);
                    area->setTextColor(kDisabledText);
                }
                area->setMaxLength(c.maxLength);
                area->setTextViewDelegate(c.readOnly ? &ReadOnlyText::shared() : areaTyping_.get());
                area->setBorderWidth(c.styled ? 0 : 1);
                area->setBorderColor(Color::grey(0.6));
                if (c.styled) area->setBackgroundColor(clear);
                addPlaceholder(*area, c.placeholder);
                view = area;
                break;
            }
            case Kind::Checkbox:
            case Kind::Radio: {
                auto box = makeView<web::WebCheckBox>(c.kind == Kind::Radio, c.frame);
                box->setSelected(page_->checked[i]);
                box->setEnabled(!c.disabled);
                box->addTarget(
                    [this, index](Control* sender) {
                        auto k = static_cast<std::size_t>(index);
                        page_->checked[k] = sender->isSelected();
                        const auto& all = page_->document->controls();
                        if (all[k].kind != Kind::Radio || !sender->isSelected()) return;
                        for (std::size_t j = 0; j < all.size(); ++j) {
                            if (j == k || all[j].kind != Kind::Radio || all[j].name != all[k].name ||
                                all[j].form != all[k].form)
                                continue;
                            page_->checked[j] = false;
                            if (auto* other = dynamic_cast<Control*>(page_->controlViews[j].get()))
                                other->setSelected(false);
                        }
                    },
                    ControlEvent::ValueChanged);
                view = box;
                break;
            }
            case Kind::Select: {
                auto button = pageButton(c, font);
                // The chosen option shows from the left, and the arrow at
                // the right edge, in the room the page's layout gave it
                // (web::kSelectArrowRoom), as a browser draws a select.
                button->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
                const double arrowWidth = web::kSelectArrowRoom - 4;
                button->setContentEdgeInsets(EdgeInsets{0, 4, 0, arrowWidth});
                auto arrow = makeView<Label>(Rect{c.frame.width() - arrowWidth, 0, arrowWidth, c.frame.height()});
                arrow->setText("▾");
                arrow->setFont(font);
                arrow->setTextAlignment(TextAlignment::Center);
                arrow->setTextColor(c.disabled ? kDisabledText : c.color.value_or(Color::black()));
                arrow->setBackgroundColor(Color::clear());
                arrow->setUserInteractionEnabled(false);
                arrow->setAutoresizingMask(Autoresize::FlexibleLeftMargin | Autoresize::FlexibleHeight);
                button->addSubview(arrow);
                // It shows its first chosen option; a tap chooses the next
                // one that is not disabled, alone.
                auto title = [this, index] {
                    const auto k = static_cast<std::size_t>(index);
                    const int shown = firstChosen(page_->selected[k]);
                    return shown < 0 ? std::string()
                                     : page_->document->controls()[k].options[static_cast<std::size_t>(shown)].text;
                };
                button->setTitle(title());
                button->addTarget(
                    [this, index, title](Control* sender) {
                        const auto k = static_cast<std::size_t>(index);
                        const auto& options = page_->document->controls()[k].options;
                        std::vector<bool>& chosen = page_->selected[k];
                        const int from = firstChosen(chosen), count = static_cast<int>(options.size());
                        for (int step = 1; step <= count; ++step) {
                            const auto next = static_cast<std::size_t>(((from < 0 ? -1 : from) + step) % count);
                            if (options[next].disabled) continue;
                            chosen.assign(chosen.size(), false);
                            chosen[next] = true;
                            break;
                        }
                        static_cast<Button*>(sender)->setTitle(title());
                    },
                    ControlEvent::TouchUpInside);
                view = button;
                break;
            }
            case Kind::Submit:
            case Kind::Button:
            case Kind::Reset: {
                auto button = pageButton(c, font);
                if (!c.drawnByPage) button->setTitle(c.label);
                if (c.kind == Kind::Submit && c.form >= 0)
                    button->addTarget([this, index, form = c.form] { submit(form, index); },
                                      ControlEvent::TouchUpInside);
                if (c.kind == Kind::Reset && c.form >= 0)
                    button->addTarget([this, form = c.form] { resetForm(form); }, ControlEvent::TouchUpInside);
                view = button;
                break;
            }
            case Kind::Hidden:
            case Kind::Image: break;  // the page draws an image button's picture
        }
        if (view) addSubview(view);
    }
}

void WebView::submit(int form, int submitter, Point at) {
    if (!page_ || form < 0 || static_cast<std::size_t>(form) >= page_->document->forms().size()) return;
    const auto& controls = page_->document->controls();
    const web::HtmlForm& target = page_->document->forms()[static_cast<std::size_t>(form)];
    const auto stateOf = [&](std::size_t i) {
        web::ControlState state;
        View* view = page_->controlViews[i].get();
        if (auto* field = dynamic_cast<TextField*>(view))
            state.text = field->text();
        else if (auto* area = dynamic_cast<TextView*>(view))
            state.text = area->text();
        else
            state.text = controls[i].value;
        state.checked = page_->checked[i];
        state.chosen = page_->selected[i];
        return state;
    };
    if (const auto invalid = web::firstInvalidControl(page_->document->forms(), controls, form, submitter, stateOf)) {
        showNotice(invalid->control, invalid->message);
        return;
    }
    const std::string encoding = web::formEncoding(target, encoding_);
    const auto entries = web::formEntries(controls, form, submitter, at, encoding, stateOf);
    HttpRequest request = web::formRequest(
        target, submitter >= 0 ? &controls[static_cast<std::size_t>(submitter)] : nullptr, entries, encoding);
    endEditing(true);
    start(std::move(request), WebNavigationType::FormSubmitted, true);
}

void WebView::submitImplicitly(int form) {
    using Kind = web::HtmlControl::Kind;
    if (!page_ || form < 0) return;
    // The form's default button is its first submit button: Return presses
    // it, and sends nothing where it is disabled. A form without one is
    // sent only where no other field would take the Return.
    const auto& controls = page_->document->controls();
    int fields = 0;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const auto& c = controls[i];
        if (c.form != form) continue;
        if (c.kind == Kind::Submit || c.kind == Kind::Image) {
            if (!c.disabled) submit(form, static_cast<int>(i));
            return;
        }
        fields += takesText(c);
    }
    if (fields <= 1) submit(form, -1);
}

void WebView::touchesBegan(const Touch&) {
    // The page takes its touches; they do not travel up to the screen.
}

void WebView::touchesEnded(const Touch& t) {
    if (t.view != this) return;
    Point start = convertPointFrom(t.startWindowLocation, nullptr);
    Point end = t.locationIn(this);
    if (std::abs(end.x - start.x) > 10 || std::abs(end.y - start.y) > 10) return;
    tapped(end);
}

void WebView::tapped(Point p) {
    if (!page_) return;
    if (auto control = page_->document->labelledControlAt(p)) {
        activate(static_cast<std::size_t>(*control), p);
        return;
    }
    // A tap on a control's padding or border reaches the control, as one on
    // its content box does.
    const auto& controls = page_->document->controls();
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (controls[i].shown && controls[i].border.contains(p)) {
            activate(i, p);
            return;
        }
    auto link = page_->document->linkAt(p);
    if (!link) {
        endEditing(true);
        return;
    }
    HttpRequest request = HttpRequest::get(*link);
    std::size_t hash = link->find('#');
    if (hash != std::string::npos && withoutFragment(*link) == withoutFragment(request_.url)) {
        // A fragment of this page: scroll, no load.
        if (delegate_ && !delegate_->webViewShouldStartLoad(*this, request, WebNavigationType::LinkClicked)) return;
        request_.url = *link;
        scrollToFragment(link->substr(hash + 1));
        return;
    }
    start(std::move(request), WebNavigationType::LinkClicked, true);
}

void WebView::activate(std::size_t control, Point p) {
    const web::HtmlControl& c = page_->document->controls()[control];
    View* view = page_->controlViews[control].get();
    if (c.disabled) {
        endEditing(true);  // the field focused before keeps no focus
        return;
    }
    if (c.kind == web::HtmlControl::Kind::Image) {
        if (c.form >= 0) submit(c.form, static_cast<int>(control), Point{p.x - c.frame.minX(), p.y - c.frame.minY()});
    } else if (auto* box = dynamic_cast<web::WebCheckBox*>(view)) {
        if (!box->isRadio() || !box->isSelected()) {
            box->setSelected(!box->isSelected());
            box->sendActionsForControlEvents(ControlEvent::ValueChanged);
        }
    } else if (auto* button = dynamic_cast<Button*>(view)) {
        button->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    } else if (view && view->canBecomeFirstResponder()) {
        view->becomeFirstResponder();
    }
}

void WebView::resetForm(int form) {
    using Kind = web::HtmlControl::Kind;
    const auto& controls = page_->document->controls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const auto& c = controls[i];
        if (c.form != form) continue;
        page_->checked[i] = c.checked;
        page_->selected[i].clear();
        for (const auto& option : c.options) page_->selected[i].push_back(option.selected);
        View* view = page_->controlViews[i].get();
        if (auto* field = dynamic_cast<TextField*>(view))
            field->setText(c.value);
        else if (auto* area = dynamic_cast<TextView*>(view)) {
            area->setText(c.value);
            showPlaceholder(*area);
        } else if (auto* box = dynamic_cast<web::WebCheckBox*>(view))
            box->setSelected(c.checked);
        else if (c.kind == Kind::Select && view) {
            const int shown = firstChosen(page_->selected[i]);
            static_cast<Button*>(view)->setTitle(shown < 0 ? std::string() : c.options[std::size_t(shown)].text);
        }
    }
}

void WebView::showNotice(std::size_t control, const std::string& message) {
    hideNotice();
    const web::HtmlControl& c = page_->document->controls()[control];
    View* view = page_->controlViews[control].get();
    if (view && c.shown && view->canBecomeFirstResponder())
        view->becomeFirstResponder();
    else
        endEditing(true);
    // A control not shown stops its form all the same, with no notice, as
    // in Chromium.
    if (!c.shown) {
        Log::info("web view: form not sent: the control that stops it is not shown");
        return;
    }
    // A bubble under the control's box, as a browser shows it, kept inside
    // the view's width.
    const Font font = Font::systemFont(13);
    const double width = std::min(TextMetrics::width(message, font) + 24, std::max(bounds().width() - 8, 0.0));
    const double x = std::clamp(c.border.minX(), 4.0, std::max(4.0, bounds().width() - 4 - width));
    notice_ = makeView<Label>(Rect{x, c.border.maxY() + 4, width, 30});
    notice_->setText(message);
    notice_->setFont(font);
    notice_->setTextAlignment(TextAlignment::Center);
    notice_->setTextColor(Color::black());
    notice_->setBackgroundColor(Color::white());
    notice_->setBorderWidth(1);
    notice_->setBorderColor(Color::grey(0.6));
    notice_->setCornerRadius(4);
    notice_->setUserInteractionEnabled(false);
    addSubview(notice_);
    scrollRectToVisible(c.border.unionWith(notice_->frame()), false);
    setNeedsDisplay();
}

void WebView::hideNotice() {
    if (!notice_) return;
    notice_->removeFromSuperview();
    notice_.reset();
    setNeedsDisplay();
}

bool WebView::scrollToFragment(std::string_view fragment) {
    if (!page_) return false;
    auto top = page_->document->anchorTop(unescape(fragment));
    if (!top) return false;
    setContentOffset(clampOffset(Point{contentOffset().x, *top}));
    return true;
}

std::optional<Rect> WebView::frameOfText(std::string_view text) const {
    if (!page_) return std::nullopt;
    return page_->document->rectOfText(text);
}

View* WebView::viewForField(std::string_view name) const {
    if (!page_) return nullptr;
    const auto& controls = page_->document->controls();
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (controls[i].name == name && page_->controlViews[i]) return page_->controlViews[i].get();
    return nullptr;
}

void WebView::draw(Graphics& g, Rect bounds) {
    if (page_) {
        page_->pictures->beginFrame();
        page_->document->draw(g, bounds);
        // The controls cover their boxes' pixels as the page placed them,
        // so that none covers a row of the border it lies against.
        const auto& controls = page_->document->controls();
        for (std::size_t i = 0; i < controls.size(); ++i)
            if (const ViewPtr& view = page_->controlViews[i]; view && controls[i].shown)
                view->setFrame(page_->document->placedRect(controls[i].frame));
    }
    ScrollView::draw(g, bounds);
}

}  // namespace kest
