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

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kest::web {

// A page fetches at most this many sheets, links and imports together, and
// follows imports at most this deep (a linked sheet is at depth 1): an
// @import loop or a page of a thousand links ends there.
constexpr int kMaxStyleSheets = 64;
constexpr int kMaxStyleSheetDepth = 8;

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
// over as the parser passes over them.
std::vector<std::string> linkedStyleSheets(std::string_view html, const std::string& pageUrl);

// The sheets `css` imports, resolved against `sheetUrl`, in order.
std::vector<std::string> importedStyleSheets(std::string_view css, const std::string& sheetUrl);

// The charset a sheet's bytes are read in, as decodeToUtf8 takes it: its
// @charset rule (which must open the sheet), else the Content-Type header's
// charset, else `documentCharset` (the page's).
std::string styleSheetCharset(std::string_view contentType, std::string_view body, std::string_view documentCharset);

// The sheet's bytes as UTF-8 text in the charset above.
std::string styleSheetText(std::string_view contentType, std::string_view body, std::string_view documentCharset);

}  // namespace kest::web
