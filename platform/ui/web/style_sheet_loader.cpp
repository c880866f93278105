/*
 * Fetches a page's linked style sheets and, as they arrive, the sheets they import, then hands all
 * the sheets it kept to the done callback on the main thread. start queues the first addresses and
 * sets a deadline timer. fetchMore keeps at most kMaxStyleSheetFetches transfers running, each as
 * background work that decodes its sheet, strips comments and lists imports before posting a Reply
 * back. arrived keeps the sheet, wants its imports and starts more fetches. finish runs its work
 * once, when nothing is in flight or at the deadline through expire; it and cancel set the shared
 * flag that makes background work drop its reply.
 */
#include "platform/ui/web/style_sheet_loader.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/web/referrer.h"
#include "platform/ui/web_view.h"

namespace kest::web {

namespace {

// Whether the work of a reply is still wanted.
bool stillWanted(const std::atomic<bool>& cancelled) { return !cancelled.load() && !BackgroundWork::isClosing(); }

}  // namespace

StyleSheetLoader::StyleSheetLoader(std::string pageUrl, std::string pageCharset, Limits limits, Done done)
    : pageUrl_(std::move(pageUrl)), pageCharset_(std::move(pageCharset)), limits_(limits), done_(std::move(done)) {}

// The flag is shared with each transfer's HttpTransferControl, so replies still coming are dropped
// once the loader is gone.
StyleSheetLoader::~StyleSheetLoader() { cancelled_->store(true); }

std::shared_ptr<StyleSheetLoader> StyleSheetLoader::start(const std::vector<std::string>& urls, std::string pageUrl,
                                                          std::string pageCharset, Limits limits, Done done,
                                                          std::size_t more) {
    auto loader =
        std::make_shared<StyleSheetLoader>(std::move(pageUrl), std::move(pageCharset), limits, std::move(done));
    std::weak_ptr<StyleSheetLoader> weak = loader;
    // A negative time limit counts as 0.
    const double seconds = std::max(0.0, limits.seconds);
    loader->deadline_ = RunLoop::main().now() + seconds;
    // `more` counts sheets already left out before loading began. It is capped at 2^30 so that it
    // fits the int that want() also raises.
    loader->leftOver_ = static_cast<int>(std::min<std::size_t>(more, 1u << 30));
    MainQueue::afterDelay(seconds, [weak] {
        if (auto self = weak.lock()) self->expire();
    });
    // Linked sheets are at depth 1 and have the page as referrer, with the page's charset as the
    // fallback for decoding them.
    for (const std::string& url : urls) loader->want(Wanted{url, 1, loader->pageUrl_, loader->pageCharset_});
    loader->fetchMore();
    // With nothing to fetch the page goes on at once, but never from
    // inside this call.
    if (loader->inFlight_.empty())
        MainQueue::async([weak] {
            if (auto self = weak.lock()) self->finish();
        });
    return loader;
}

void StyleSheetLoader::cancel() {
    finished_ = true;
    done_ = nullptr;
    queued_.clear();
    cancelled_->store(true);
}

void StyleSheetLoader::want(Wanted wanted) {
    if (asked_.count(wanted.url)) return;  // once a page, as a loop ends
    // Beyond kMaxStyleSheets distinct addresses, a sheet is only counted, for the summary that
    // finish() logs.
    if (static_cast<int>(asked_.size()) >= kMaxStyleSheets) {
        ++leftOver_;
        return;
    }
    // A sheet that is too deep is not recorded in asked_, so a shallower import of it can still be
    // wanted.
    if (wanted.depth > kMaxStyleSheetDepth) {
        Log::info("web view: style sheet %s left out: imported more than %d deep",
                  WebView::loggableUrl(wanted.url).c_str(), kMaxStyleSheetDepth);
        return;
    }
    // Recorded before the scheme test, so a non-http address is logged once a page.
    asked_.insert(wanted.url);
    if (!WebView::isWebAddress(wanted.url)) {
        Log::info("web view: style sheet %s left out: not http", WebView::loggableUrl(wanted.url).c_str());
        return;
    }
    queued_.push_back(std::move(wanted));
}

void StyleSheetLoader::fetchMore() {
    // Stops once the loader has finished or been cancelled, so neither starts new transfers.
    while (!finished_ && !queued_.empty() && static_cast<int>(inFlight_.size()) < kMaxStyleSheetFetches) {
        Wanted next = std::move(queued_.front());
        queued_.pop_front();
        fetch(next);
    }
}

void StyleSheetLoader::fetch(const Wanted& wanted) {
    inFlight_.push_back(wanted.url);
    HttpRequest request = HttpRequest::get(wanted.url);
    request.maxBodyBytes = limits_.maxBytes;
    // A transfer may take what is left of the page's time limit, but never less than 1 s.
    const double left = std::max(1.0, deadline_ - RunLoop::main().now());
    request.timeoutSeconds = left;
    if (std::string referrer = pageReferrer(wanted.referrer, wanted.url); !referrer.empty())
        request.headers.emplace_back("Referer", std::move(referrer));
    request.headers.emplace_back("Accept", "text/css,*/*;q=0.1");
    HttpTransferControl control;
    control.cancel = cancelled_;
    control.connectTimeoutSeconds = std::min(control.connectTimeoutSeconds, left);
    std::weak_ptr<StyleSheetLoader> weak = weak_from_this();
    BackgroundWork::detach(
        "style sheet", [weak, request = std::move(request), control = std::move(control), depth = wanted.depth,
                        charset = wanted.referrerCharset, maxBytes = limits_.maxBytes] {
            HttpResponse response = HttpClient::transfer(request, control);
            // Checked again after the transfer and again after decoding, because the loader may
            // have finished, or the app begun closing, meanwhile.
            if (!stillWanted(*control.cancel)) return;
            Reply reply;
            reply.url = request.url;
            reply.depth = depth;
            // A maxBytes of 0 skips the size check here, leaving only the client's own tooLarge.
            if (response.tooLarge || (maxBytes && response.body.size() > maxBytes)) {
                reply.failure = format("over the bound of %zu bytes", maxBytes);
            } else if (!response.error.empty() || response.status == 0) {
                reply.failure = response.error.empty() ? "no response" : response.error;
            } else if (!response.ok()) {
                reply.failure = format("status %d", response.status);
            } else {
                reply.ok = true;
                // After a redirect the sheet keeps the address it ended at: its imports resolve
                // against it, and it is sent as their referrer. The reply and the sheets map still
                // use the asked address, which is what inFlight_ and importers name.
                reply.sheet.url = response.effectiveUrl.empty() ? request.url : response.effectiveUrl;
                const std::string type = response.header("Content-Type").value_or("");
                // The charset found here becomes the fallback for this sheet's imports.
                reply.charset = styleSheetCharset(type, response.body, charset);
                std::string text = styleSheetText(type, response.body, charset);
                std::string().swap(response.body);  // the body goes as soon as it is read
                if (!stillWanted(*control.cancel)) return;
                reply.sheet.text = cssWithoutComments(text);
                std::string().swap(text);
                for (StyleImport& import : styleSheetImports(reply.sheet.text, reply.sheet.url))
                    reply.imports.push_back(std::move(import.url));
            }
            // The reply is handled on the main thread, where all of the loader's state is read and
            // written.
            MainQueue::async([weak, reply = std::move(reply)]() mutable {
                if (auto self = weak.lock()) self->arrived(std::move(reply));
            });
        });
}

void StyleSheetLoader::arrived(Reply reply) {
    if (finished_) return;
    // Removed by the asked address, the one fetch() pushed.
    inFlight_.erase(std::remove(inFlight_.begin(), inFlight_.end(), reply.url), inFlight_.end());
    // The byte bound counts the comment-free text of all the sheets kept for the page.
    if (reply.ok && keptBytes_ + reply.sheet.text.size() > kMaxStyleBytes) {
        reply.ok = false;
        reply.failure = format("the page's sheets are over the bound of %zu bytes", kMaxStyleBytes);
    }
    if (reply.ok) {
        keptBytes_ += reply.sheet.text.size();
        // Imports are wanted one level deeper, with this sheet's final address and charset as
        // their referrer.
        for (const std::string& url : reply.imports) want(Wanted{url, reply.depth + 1, reply.sheet.url, reply.charset});
        sheets_.emplace(reply.url, std::move(reply.sheet));
    } else {
        Log::info("web view: style sheet %s left out: %s", WebView::loggableUrl(reply.url).c_str(),
                  reply.failure.c_str());
    }
    fetchMore();
    // While the loader has not finished, fetchMore moves queued sheets into flight, so an empty
    // inFlight_ here means the queue is empty too.
    if (inFlight_.empty()) finish();
}

void StyleSheetLoader::expire() {
    if (finished_) return;
    for (const std::string& url : inFlight_)
        Log::info("web view: style sheet %s left out: no answer within %g s", WebView::loggableUrl(url).c_str(),
                  limits_.seconds);
    for (const Wanted& wanted : queued_)
        Log::info("web view: style sheet %s left out: not fetched within %g s",
                  WebView::loggableUrl(wanted.url).c_str(), limits_.seconds);
    finish();
}

void StyleSheetLoader::finish() {
    if (finished_) return;
    finished_ = true;
    queued_.clear();
    cancelled_->store(true);  // what is still coming is no longer wanted
    if (leftOver_) Log::info("web view: %d style sheets left out: a page reads at most %d", leftOver_, kMaxStyleSheets);
    // done_ is moved out and cleared before the call, so the sheets are handed over only once.
    Done done = std::move(done_);
    done_ = nullptr;
    if (done) done(std::move(sheets_));
}

}  // namespace kest::web
