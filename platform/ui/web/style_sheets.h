#pragma once
// A page's style sheets before its document is built: which sheets the page
// links (<link rel="stylesheet">) and which sheets import (@import), their
// addresses resolved as the layout engine will ask for them, the charset a
// sheet is read in, and the fetched sheets the document is built with.
// Pure functions, safe from any thread.
//
// The layout engine asks for every sheet while it builds the document and
// waits for the answer, so the sheets are fetched first (style_sheet_loader.h)
// and served from a StyleSheets map by their resolved address.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kest::web {

// A page fetches at most this many sheets, links and imports together, and
// follows imports at most this deep (a linked sheet is at depth 1): an
// @import loop or a page of a thousand links ends there. At most
// kMaxStyleSheetFetches of them are fetched at a time.
constexpr int kMaxStyleSheets = 64;
constexpr int kMaxStyleSheetDepth = 8;
constexpr int kMaxStyleSheetFetches = 4;

// What a page's style rules may cost, its <style> elements and its sheets
// together, counted as they are handed to the layout engine (without
// comments, each sheet once; style_cascade.h): 2 MB of text and 8,000
// selectors. The layout engine matches every selector against every
// element, so the selectors bound the time a page takes to style; a large
// site's sheets hold a few thousand. Past either bound the rest of the
// page's rules are left out, with one log line.
constexpr std::size_t kMaxStyleBytes = 2 * 1024 * 1024;
constexpr std::size_t kMaxStyleRules = 8000;

// One fetched sheet.
struct StyleSheet {
    std::string url;   // where it was read from, after redirects: its own imports resolve against it
    std::string text;  // UTF-8, without a byte order mark
};

// Fetched sheets by the resolved address they were asked for.
using StyleSheets = std::map<std::string, StyleSheet>;

// Whether a link's rel names a sheet applied now: the word "stylesheet" in
// any case among others, but not an "alternate stylesheet".
bool isStyleSheetRel(std::string_view rel);

// The address a sheet named `asked` (an href, or an @import's url(...) or
// string, quotes and blanks kept as written) stands for, resolved against
// `base`. Empty when nothing is named.
std::string styleSheetAddress(std::string_view asked, const std::string& base);

// The sheets `html` asks for, in document order, each once: those of
// <link rel="stylesheet" href> (resolved against the page's <base href>,
// itself resolved against `pageUrl`) and those its <style> elements import.
// Comments and the text of script, style and textarea elements are passed
// over as the parser passes over them, and so are links inside <svg>,
// <math> and <template>, which a browser neither fetches nor applies.
// At most kMaxStyleSheets are kept, as a page fetches no more; `more`,
// when given, gets how many other sheets the page names. Linear in the
// page's size.
std::vector<std::string> linkedStyleSheets(std::string_view html, const std::string& pageUrl,
                                           std::size_t* more = nullptr);

// One @import: the sheet, resolved, and the media list it applies within
// (as written; empty for all).
struct StyleImport {
    std::string url;
    std::string media;
};

// The sheets `css` imports, resolved against `sheetUrl`, in the order of
// its @import rules (a sheet imported twice is named twice). As in CSS, an
// @import counts only before every other rule but @charset and @layer
// statements: one after a style rule or another at-rule, or inside a
// block (@media), imports nothing. Linear in the size of `css`.
std::vector<StyleImport> styleSheetImports(std::string_view css, const std::string& sheetUrl);

// `css` without its comments, strings kept as they are. One pass.
std::string cssWithoutComments(std::string_view css);

// The charset a sheet's bytes are read in ("utf-8", "gb18030", "big5",
// "utf-16be", "utf-16le"), in the order CSS Syntax gives: a byte order
// mark (UTF-8 or UTF-16), else the Content-Type header's charset, else its
// @charset rule (which must open the sheet; one naming UTF-16 reads as
// UTF-8), else `referrerCharset`: the charset of the sheet importing it,
// or the page's for a linked sheet; else UTF-8. A charset names an
// encoding only by one of its labels (encoding_labels.h): an unknown or
// empty one is none, and the next source decides. An encoding other than
// those above is read as UTF-8.
std::string styleSheetCharset(std::string_view contentType, std::string_view body, std::string_view referrerCharset);

// The sheet's bytes as UTF-8 text in the charset above.
std::string styleSheetText(std::string_view contentType, std::string_view body, std::string_view referrerCharset);

}  // namespace kest::web
