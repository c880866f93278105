#pragma once
// Fetches a page's style sheets, and the sheets they import, before the
// page's document is built (style_sheets.h says why).
//
// Each sheet is fetched once through the shared HttpClient on a thread of its
// own, all at once, as the page's pictures are: redirects followed as the
// client follows them (at most 20), a body over `maxBytes` refused. The
// reply is decoded and read for its imports on that thread; the main thread
// only files the text and asks for the imports it names. At most
// kMaxStyleSheets sheets are fetched, imports followed kMaxStyleSheetDepth
// deep. A sheet that fails, is too large or has not come within `seconds`
// of the start is left out with one log line, and `done` is called with the
// sheets that came: once, on the main thread, within `seconds` of the
// main loop's clock. Dropping the loader (or cancel()) drops what is still
// coming; `done` is then never called. Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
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
    // page at `pageUrl`, read in `pageCharset` where a sheet names none.
    static std::shared_ptr<StyleSheetLoader> start(const std::vector<std::string>& urls, std::string pageUrl,
                                                   std::string pageCharset, Limits limits, Done done);

    // Whether `done` was called (or the loader was cancelled).
    bool finished() const { return finished_; }
    void cancel();

    StyleSheetLoader(std::string pageUrl, std::string pageCharset, Limits limits, Done done);

private:
    // One reply, read on the fetching thread.
    struct Reply {
        std::string url;  // as asked for
        int depth = 1;
        bool ok = false;
        std::string failure;  // what the log says when not ok
        StyleSheet sheet;
        std::vector<std::string> imports;
    };

    void fetch(const std::string& url, int depth);
    void arrived(Reply reply);
    void expire();
    void finish();

    std::string pageUrl_;
    std::string pageCharset_;
    Limits limits_;
    double deadline_ = 0;
    Done done_;
    StyleSheets sheets_;
    std::vector<std::string> asked_;    // every address fetched, in order
    std::vector<std::string> pending_;  // those not come yet
    int leftOver_ = 0;                  // sheets past kMaxStyleSheets
    bool finished_ = false;
};

}  // namespace kest::web
