#include "platform/ui/web/style_sheet_loader.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/web_view.h"

namespace kest::web {

StyleSheetLoader::StyleSheetLoader(std::string pageUrl, std::string pageCharset, Limits limits, Done done)
    : pageUrl_(std::move(pageUrl)), pageCharset_(std::move(pageCharset)), limits_(limits), done_(std::move(done)) {}

std::shared_ptr<StyleSheetLoader> StyleSheetLoader::start(const std::vector<std::string>& urls, std::string pageUrl,
                                                          std::string pageCharset, Limits limits, Done done) {
    auto loader =
        std::make_shared<StyleSheetLoader>(std::move(pageUrl), std::move(pageCharset), limits, std::move(done));
    std::weak_ptr<StyleSheetLoader> weak = loader;
    const double seconds = std::max(0.0, limits.seconds);
    loader->deadline_ = RunLoop::main().now() + seconds;
    MainQueue::afterDelay(seconds, [weak] {
        if (auto self = weak.lock()) self->expire();
    });
    for (const std::string& url : urls) loader->fetch(url, 1);
    // With nothing to fetch the page goes on at once, but never from
    // inside this call.
    if (loader->pending_.empty())
        MainQueue::async([weak] {
            if (auto self = weak.lock()) self->finish();
        });
    return loader;
}

void StyleSheetLoader::cancel() {
    finished_ = true;
    done_ = nullptr;
}

void StyleSheetLoader::fetch(const std::string& url, int depth) {
    if (std::find(asked_.begin(), asked_.end(), url) != asked_.end()) return;  // once a page, as a loop ends
    if (static_cast<int>(asked_.size()) >= kMaxStyleSheets) {
        ++leftOver_;
        return;
    }
    if (depth > kMaxStyleSheetDepth) {
        Log::info("web view: style sheet %s left out: imported more than %d deep", WebView::loggableUrl(url).c_str(),
                  kMaxStyleSheetDepth);
        return;
    }
    asked_.push_back(url);
    if (!WebView::isWebAddress(url)) {
        Log::info("web view: style sheet %s left out: not http", WebView::loggableUrl(url).c_str());
        return;
    }
    pending_.push_back(url);
    HttpRequest request = HttpRequest::get(url);
    request.maxBodyBytes = limits_.maxBytes;
    request.timeoutSeconds = std::max(1.0, deadline_ - RunLoop::main().now());
    request.headers.emplace_back("Referer", pageUrl_);
    request.headers.emplace_back("Accept", "text/css,*/*;q=0.1");
    std::weak_ptr<StyleSheetLoader> weak = weak_from_this();
    BackgroundWork::detach("style sheet", [weak, request = std::move(request), depth, charset = pageCharset_,
                                           maxBytes = limits_.maxBytes] {
        HttpResponse response = HttpClient::send(request);
        Reply reply;
        reply.url = request.url;
        reply.depth = depth;
        if (response.tooLarge || (maxBytes && response.body.size() > maxBytes)) {
            reply.failure = format("over the bound of %zu bytes", maxBytes);
        } else if (!response.error.empty() || response.status == 0) {
            reply.failure = response.error.empty() ? "no response" : response.error;
        } else if (!response.ok()) {
            reply.failure = format("status %d", response.status);
        } else {
            reply.ok = true;
            reply.sheet.url = response.effectiveUrl.empty() ? request.url : response.effectiveUrl;
            reply.sheet.text = styleSheetText(response.header("Content-Type").value_or(""), response.body, charset);
            reply.imports = importedStyleSheets(reply.sheet.text, reply.sheet.url);
        }
        MainQueue::async([weak, reply = std::move(reply)]() mutable {
            if (auto self = weak.lock()) self->arrived(std::move(reply));
        });
    });
}

void StyleSheetLoader::arrived(Reply reply) {
    if (finished_) return;
    pending_.erase(std::remove(pending_.begin(), pending_.end(), reply.url), pending_.end());
    if (reply.ok) {
        sheets_.emplace(reply.url, std::move(reply.sheet));
        for (const std::string& url : reply.imports) fetch(url, reply.depth + 1);
    } else {
        Log::info("web view: style sheet %s left out: %s", WebView::loggableUrl(reply.url).c_str(),
                  reply.failure.c_str());
    }
    if (pending_.empty()) finish();
}

void StyleSheetLoader::expire() {
    if (finished_) return;
    for (const std::string& url : pending_)
        Log::info("web view: style sheet %s left out: no answer within %g s", WebView::loggableUrl(url).c_str(),
                  limits_.seconds);
    finish();
}

void StyleSheetLoader::finish() {
    if (finished_) return;
    finished_ = true;
    if (leftOver_) Log::info("web view: %d style sheets left out: a page reads at most %d", leftOver_, kMaxStyleSheets);
    Done done = std::move(done_);
    done_ = nullptr;
    if (done) done(std::move(sheets_));
}

}  // namespace kest::web
