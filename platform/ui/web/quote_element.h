#pragma once
// A <q>: the page's element with the quotation marks a browser sets round
// it. Included only by the web view's sources; main thread only, as the
// page is.
//
// The page's language is Chinese (the document container's), so the marks
// are Chinese ones, as a browser's quotes for zh-CN: “引用” and, in a <q>
// inside another (however deep), ‘引用’. They are the <q>'s ::before and ::after, made
// where the page's own sheets give it none. The default sheet cannot give
// them: litehtml 0.6 drops the pseudo-elements its first sheet made when it
// applies the page's sheets, and it knows no open-quote or close-quote.

#include <litehtml.h>

#include <memory>

namespace kest::web {

class QuoteElement : public litehtml::html_tag {
public:
    using html_tag::html_tag;

    // Reads its style, then makes the ::before and ::after holding its
    // marks that the page's sheets left out.
    void parse_styles(bool is_reparse) override;
};

}  // namespace kest::web
