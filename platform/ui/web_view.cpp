#include "platform/ui/web_view.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rich_text_label.h"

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
            static const char* blocks[] = {"br", "p", "div", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6",
                                           "ul", "ol", "table", "form", "section", "article", "header", "footer"};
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

std::string WebView::resolveUrl(const std::string& base, const std::string& location) {
    if (location.empty()) return base;
    auto schemeEnd = location.find("://");
    auto firstSpecial = location.find_first_of("/?#");
    if (schemeEnd != std::string::npos && (firstSpecial == std::string::npos || schemeEnd < firstSpecial))
        return location;
    std::size_t baseScheme = base.find("://");
    if (baseScheme == std::string::npos) return location;
    if (location.rfind("//", 0) == 0) return base.substr(0, baseScheme + 1) + location;
    std::size_t pathStart = base.find('/', baseScheme + 3);
    std::string origin = pathStart == std::string::npos ? base : base.substr(0, pathStart);
    // Query and fragment of the base do not belong to its path.
    std::size_t qPos = origin.find_first_of("?#");
    if (qPos != std::string::npos) origin.resize(qPos);
    if (location[0] == '/') return origin + location;
    std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
    path = path.substr(0, path.find_first_of("?#"));
    if (location[0] == '?') return origin + path + location;
    return origin + path.substr(0, path.rfind('/') + 1) + location;
}

WebView::WebView(Rect frame) : View(frame), alive_(std::make_shared<bool>(true)) {
    setBackgroundColor(Color::white());
}

WebView::~WebView() { *alive_ = false; }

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
}

void WebView::start(HttpRequest request, WebNavigationType type, bool first) {
    if (delegate_ && !delegate_->webViewShouldStartLoad(*this, request, type)) {
        if (!first) fail(WebError{kWebErrorInterrupted, "Frame load interrupted", request.url});
        return;
    }
    if (first) {
        ++generation_;
        redirects_ = 0;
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
    HttpClient::sendAsync(request_, [this, alive, generation](HttpResponse response) {
        auto a = alive.lock();
        if (!a || !*a) return;
        received(generation, response);
    });
}

void WebView::received(std::uint64_t generation, const HttpResponse& response) {
    if (generation != generation_ || !loading_) return;  // stopped or replaced meanwhile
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
        next.url = resolveUrl(request_.url, *location);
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
    status_ = response.status;
    text_ = textOfHtml(response.body, &title_);
    loading_ = false;
    setNeedsDisplay();
    if (delegate_) delegate_->webViewDidFinishLoad(*this);
}

void WebView::fail(const WebError& error) {
    loading_ = false;
    Log::info("web page %s failed: %s", error.url.c_str(), error.message.c_str());
    if (delegate_) delegate_->webViewDidFailLoad(*this, error);
}

void WebView::draw(Graphics& g, Rect bounds) {
    if (text_.empty()) return;
    TextStyle style;
    style.font = Font::systemFont(scalesPageToFit_ ? 12 : 14);
    style.color = Color::grey(0.1);
    style.lineBreak = LineBreakMode::WordWrap;
    style.numberOfLines = 0;
    style.verticallyCentred = false;
    g.drawText(text_, bounds.insetBy(8, 8), style);
}

}  // namespace kest
