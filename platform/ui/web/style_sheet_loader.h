#pragma once
// Fetches a page's style sheets, and the sheets they import, before the
// page's document is built (style_sheets.h says why).
//
// Each sheet is fetched once through the shared HttpClient, at most
// kMaxStyleSheetFetches at a time, each on a thread of its own: redirects
// followed as the client follows them (at most 20), a body over `maxBytes`
// refused, the Referer as a browser sends it (pageReferrer, web/referrer.h: the page
// for a linked sheet, the importing sheet for an import). The reply is
// decoded (styleSheetCharset, an import read in its importer's charset
// where it names none), its comments dropped and its imports read on that
// thread, its body let go as soon as it is decoded; the main thread only
// files the text and asks for the imports it names. At most
// kMaxStyleSheets sheets are fetched, imports followed kMaxStyleSheetDepth
// deep, and at most kMaxStyleBytes of their text kept. A sheet that fails,
// is too large, passes the page's bound or has not come within `seconds`
// of the start is left out with one log line, and `done` is called with
// the sheets that came: once, on the main thread, within `seconds` of the
// main loop's clock.
//
// Dropping the loader, or cancel(), ends what is still coming: the
// transfers in flight are cancelled (their connections closed), nothing
// more is decoded, and `done` is never called. The threads hold nothing of
// the loader's, and from the application's close on they end at once.
// Main thread only.

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/ui/web/style_sheets.h"

namespace kest::web {

class StyleSheetLoader : public std::enable_shared_from_this<StyleSheetLoader> {
public:
    struct Limits {
        std::size_t maxBytes = 0;  // a sheet's body, as a page's
        double seconds = 30;       // for all the sheets, from the start
    };
    using Done = std::function<void(StyleSheets)>;

    // Starts fetching `urls` (the page's linked sheets, resolved) for the
    // page at `pageUrl`, read in `pageCharset` where a sheet names none;
    // `more` sheets the page names past kMaxStyleSheets are left out.
    static std::shared_ptr<StyleSheetLoader> start(const std::vector<std::string>& urls, std::string pageUrl,
                                                   std::string pageCharset, Limits limits, Done done,
                                                   std::size_t more = 0);

    // Whether `done` was called (or the loader was cancelled).
    bool finished() const { return finished_; }
    void cancel();

    StyleSheetLoader(std::string pageUrl, std::string pageCharset, Limits limits, Done done);
    ~StyleSheetLoader();
    StyleSheetLoader(const StyleSheetLoader&) = delete;
    StyleSheetLoader& operator=(const StyleSheetLoader&) = delete;

private:
    // A sheet to fetch, and what it is fetched for.
    struct Wanted {
        std::string url;
        int depth = 1;
        std::string referrer;         // the page or importing sheet's address
        std::string referrerCharset;  // the charset it is read in
    };
    // One reply, read on the fetching thread.
    struct Reply {
        std::string url;  // as asked for
        int depth = 1;
        bool ok = false;
        std::string failure;  // what the log says when not ok
        StyleSheet sheet;
        std::string charset;  // the sheet's, for its imports
        std::vector<std::string> imports;
    };

    void want(Wanted wanted);
    void fetchMore();
    void fetch(const Wanted& wanted);
    void arrived(Reply reply);
    void expire();
    void finish();

    std::string pageUrl_;
    std::string pageCharset_;
    Limits limits_;
    double deadline_ = 0;
    Done done_;
    StyleSheets sheets_;
    std::unordered_set<std::string> asked_;  // every address asked for
    std::deque<Wanted> queued_;              // asked, not yet fetched
    std::vector<std::string> inFlight_;      // being fetched
    std::size_t keptBytes_ = 0;              // of the texts in sheets_
    int leftOver_ = 0;                       // sheets past kMaxStyleSheets
    bool finished_ = false;
    // Set when the loader ends: the transfers in flight stop.
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace kest::web
