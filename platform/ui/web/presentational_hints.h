#pragma once
// HTML's presentational attributes as the HTML standard's rendering section
// maps them to CSS (with Chromium's reading where the standard leaves it
// open), for the page's element classes (font_capped.h). Included only by
// the web view's sources.
//
// An element's hints are CSS declarations added to its style where litehtml
// reads its attributes: after the default sheet's rules and before the
// page's own, so that they win over the default sheet and lose to any rule
// of the page's, as the standard's presentational hints do. Those litehtml
// 0.6 reads itself are read again here where it reads them otherwise than a
// browser (a <font size="+2"> it takes for 2, an attribute's junk it passes
// on as CSS).
//
// What is mapped:
// - <table cellpadding> to its own cells' padding; width and height on
//   tables, rows and cells; bgcolor and background on the body, tables,
//   rows and cells;
// - <font size> (1 to 7, or relative to 3 with a sign), face and color;
// - <hr size color noshade width align>, as Chromium draws them: a bar in
//   the colour (dark grey for noshade alone), `size` px tall;
// - align on div, p, headings and table parts (text-align), and <center>
//   and align="center" (or right) on a div, p or table part also aligning
//   the blocks inside them (alignedByAncestors);
// - <body leftmargin topmargin rightmargin bottommargin marginwidth
//   marginheight>;
// - <img border hspace vspace>.
//
// Numbers are read by the standard's rules for non-negative integers and
// dimension values, so that a huge, negative or junk value is capped or
// left out; colours by its rules for legacy colour values. Main thread, on
// a page litehtml is reading.

#include <litehtml.h>

#include <optional>
#include <string>

#include "platform/ui/web/html_numbers.h"

namespace kest::web {

// The CSS declarations `el`'s presentational attributes stand for, "" for
// none. Reads the element's tag and attributes, and for a cell its table's
// cellpadding.
std::string presentationalHints(const litehtml::element& el);

// How the ancestors of `el` align it, where it is a block-level box whose
// inline margins are both other than auto: "center" or "right" where the
// nearest ancestor aligning its descendants (a <center>, or a div, p or
// table part with an align attribute) does so and no element between them
// sets its own text-align; none elsewhere, or where `el` has an align
// attribute of its own.
std::optional<std::string> alignedByAncestors(const litehtml::element& el);

}  // namespace kest::web
