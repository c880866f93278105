#pragma once
// The order in which a page's style sheets apply, worked out before the
// layout engine reads them, so that it parses each sheet once.
//
// A page's rules come from its sources, the <link rel="stylesheet"> and
// <style> elements in document order. A source's imports apply before its
// own rules, in the order they are written, each within its @import's media
// list and within its importer's media. A sheet reached more than once
// applies, as a browser's cascade leaves it, from its last place: an earlier
// place adds nothing that the last one does not override. So each sheet is
// placed once under the same media, at its last place; a sheet reached under
// other media is placed once for each.
//
// Imports are followed kMaxStyleSheetDepth deep (a linked sheet is at depth
// 1), never into a sheet that is importing them (a loop), and only to sheets
// that came (StyleSheets). What is placed is bounded for the page as a whole
// by kMaxStyleBytes and kMaxStyleRules (style_sheets.h), in cascade order:
// the placement that passes a bound is cut after its last whole rule within
// it, and the rest is left out.
//
// Pure functions of their arguments; any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/web/style_sheets.h"

namespace kest::web {

// One source of the page's rules.
struct StyleSource {
    std::string url;    // a <link>'s sheet, resolved; empty for a <style>
    std::string text;   // a <style>'s rules, without comments
    std::string base;   // what a <style>'s imports resolve against
    std::string media;  // the element's media attribute; empty for all
};

// Rules handed to the layout engine at one place.
struct StylePlacement {
    std::string_view text;  // into the StyleSheets or the StyleSource planned from
    std::string base;       // the sheet's own address; empty for a <style>'s own rules
    std::string media;      // the media list the rules apply within; empty for all
};

struct StylePlan {
    // For each source, in order, what is placed where it stands.
    std::vector<std::vector<StylePlacement>> bySource;
    bool overBudget = false;  // a bound was reached and rules were left out
};

// `sources` and `sheets` must outlive the plan (its texts point into them).
StylePlan planStyles(const std::vector<StyleSource>& sources, const StyleSheets& sheets);

// The media list of rules within `inner` inside rules within `outer`: both
// must match. Empty stands for all. A negated query conjoined with another
// condition cannot be written as one list; there the inner list stands, as
// the layout engine would read it.
std::string mediaWithin(std::string_view outer, std::string_view inner);

// How many selectors `css` (without comments) holds: the parts of each
// rule's selector list, as the layout engine matches each against every
// element.
std::size_t cssSelectorCount(std::string_view css);

}  // namespace kest::web
