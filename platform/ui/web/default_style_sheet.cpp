/*
 * Holds the web view's default style sheet as one CSS text and hands it out through
 * defaultStyleSheet, which does no work on a call but return a pointer to it. The text is a raw
 * string literal, so its quotes reach the CSS parser as written and need no escaping. Its rules
 * use only type, attribute, descendant and child selectors and the :link and :visited
 * pseudo-classes, with no classes or ids. The attribute and font-family names beginning with kest-
 * belong to the web view, not to the page, so renaming one here means renaming it where the
 * sheet's own comments say it is set (list_item.h, control_element.h).
 */
#include "platform/ui/web/default_style_sheet.h"

namespace kest::web {

namespace {

// The literal opens with a newline, which CSS reads as blank space. A length in em resolves
// against the element's own font size, except in font-size itself, which takes the parent's: an h1
// in 16px text is 2em, 32px, with margins of 0.67em of that, about 21px each. Sizes in em compound
// when nested, so small in small in 16px text is 16 × 0.83 = 13.28px, then 11.02px. A ul inside a
// dl matches neither nested-list rule and keeps disc. The kest-list-style rules pair the numbering
// styles with ol and the marker styles with ul, while li takes any of them.
constexpr const char* kSheet = R"css(
html { display: block; }
head, style, script, title, meta, link, base, template, noscript, option, optgroup, datalist { display: none; }
[hidden] { display: none; }
body { display: block; margin: 8px; }
p { display: block; margin-top: 1em; margin-bottom: 1em; }
div, section, article, header, footer, nav, aside, main, address, figure, figcaption, form, fieldset, legend, details, summary { display: block; }
/* A thin line round a fieldset, not the standard's 2px groove with room
   for a legend: litehtml 0.6 cannot set a <legend> into the line. */
fieldset { margin: 2px; padding: 4px 8px; border: 1px solid #c0c0c0; }
blockquote, figure { display: block; margin: 1em 40px; }
address { font-style: italic; }
center { display: block; text-align: center; }
h1 { display: block; font-size: 2em; font-weight: bold; margin: 0.67em 0; }
h2 { display: block; font-size: 1.5em; font-weight: bold; margin: 0.83em 0; }
h3 { display: block; font-size: 1.17em; font-weight: bold; margin: 1em 0; }
h4 { display: block; font-weight: bold; margin: 1.33em 0; }
h5 { display: block; font-size: 0.83em; font-weight: bold; margin: 1.67em 0; }
h6 { display: block; font-size: 0.67em; font-weight: bold; margin: 2.33em 0; }
/* bold where the standard says bolder, which over normal text is bold:
   litehtml's font set-up reads bolder as a fixed weight, not a step up. */
b, strong, th { font-weight: bold; }
i, em, cite, var, dfn { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
/* In em where the standard says smaller and larger: the ratio a browser
   steps by (1.2), which litehtml's keywords do not follow. */
small { font-size: 0.83em; }
big { font-size: 1.17em; }
sub { vertical-align: sub; font-size: 0.83em; }
sup { vertical-align: super; font-size: 0.83em; }
mark { background-color: yellow; color: black; }
nobr { white-space: nowrap; }
pre, xmp, listing, plaintext { display: block; white-space: pre; margin: 1em 0; font-family: monospace; }
code, kbd, samp, tt { font-family: monospace; }
/* No overflow: hidden on <hr>: it has no content to cut, and litehtml would
   set a clip round it. Its border takes the text colour, as a browser's:
   an inset in it is drawn in a browser's two greys (html_document.cpp). */
hr { display: block; color: gray; border: 1px inset; margin: 0.5em auto; }
/* One colour for visited links too: the page knows of no visit. */
a:link, a:visited { color: #0000ee; text-decoration: underline; cursor: pointer; }
/* The standard lays a <br> out as a line break of its own kind, which
   litehtml has not: as an inline box (litehtml's el_break ends the line
   there) it keeps the line it ends, so that two in a row leave a blank line. */
br { display: inline-block; }
br[clear="left"] { clear: left; }
br[clear="right"] { clear: right; }
br[clear="all"], br[clear="both"] { clear: both; }
img { display: inline-block; }
img[align="left"] { float: left; }
img[align="right"] { float: right; }
ul, menu, dir { display: block; list-style-type: disc; margin: 1em 0; padding-left: 40px; }
ol { display: block; list-style-type: decimal; margin: 1em 0; padding-left: 40px; }
li { display: list-item; }
dl { display: block; margin: 1em 0; }
dt { display: block; }
dd { display: block; margin-left: 40px; }
ul ul, ul ol, ul dl, ol ul, ol ol, ol dl, dl ul, dl ol, dl dl { margin-top: 0; margin-bottom: 0; }
/* The markers of nested lists: only <ul> and <ol> are named, not the old
   <menu> and <dir>, since every name multiplies the selectors that each
   list is matched against. */
ul ul, ol ul { list-style-type: circle; }
ul ul ul, ul ol ul, ol ul ul, ol ol ul { list-style-type: square; }
/* A list's or an item's type attribute, as the HTML standard maps it: read
   case by case, so the element names the style it asks for in an attribute
   of its own (list_item.h). Here, below the page's rules. */
ol[kest-list-style="decimal"], li[kest-list-style="decimal"] { list-style-type: decimal; }
ol[kest-list-style="lower-alpha"], li[kest-list-style="lower-alpha"] { list-style-type: lower-alpha; }
ol[kest-list-style="upper-alpha"], li[kest-list-style="upper-alpha"] { list-style-type: upper-alpha; }
ol[kest-list-style="lower-roman"], li[kest-list-style="lower-roman"] { list-style-type: lower-roman; }
ol[kest-list-style="upper-roman"], li[kest-list-style="upper-roman"] { list-style-type: upper-roman; }
ul[kest-list-style="none"], li[kest-list-style="none"] { list-style-type: none; }
ul[kest-list-style="disc"], li[kest-list-style="disc"] { list-style-type: disc; }
ul[kest-list-style="circle"], li[kest-list-style="circle"] { list-style-type: circle; }
ul[kest-list-style="square"], li[kest-list-style="square"] { list-style-type: square; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
caption { display: table-caption; text-align: center; }
/* The standard makes <thead> a table-header-group and <tfoot> a
   table-footer-group, which litehtml 0.6 does not lay out (their rows
   would be lost or drawn over others): as row groups, a head keeps its
   rows where they are written, at the top, and the table lays a foot's out
   after its other rows wherever it is written (html_document.cpp), as a
   browser draws them. */
thead { display: table-row-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-row-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
td[nowrap], th[nowrap] { white-space: nowrap; }
col { display: table-column; }
colgroup { display: table-column-group; }
/* A table's border attribute gives its border's width (litehtml's
   el_table reads it); its cells get a line of their own unless it is 0.
   Both are in the text colour, shaded as a browser shades it for such a
   table (html_document.cpp).
   litehtml orders rules of equal specificity in no fixed way, so the rule
   for 0 names the attribute twice to come after the one for any value, and
   it sets the width, which litehtml lays out whatever the style. */
table[border] { border-style: outset; }
table[border] > tr > td, table[border] > tr > th, table[border] > thead > tr > td, table[border] > thead > tr > th,
table[border] > tbody > tr > td, table[border] > tbody > tr > th, table[border] > tfoot > tr > td,
table[border] > tfoot > tr > th { border-width: 1px; border-style: inset; }
table[border][border="0"] > tr > td, table[border][border="0"] > tr > th, table[border][border="0"] > thead > tr > td,
table[border][border="0"] > thead > tr > th, table[border][border="0"] > tbody > tr > td, table[border][border="0"] > tbody > tr > th,
table[border][border="0"] > tfoot > tr > td, table[border][border="0"] > tfoot > tr > th { border-width: 0; }
input, select, textarea, button { display: inline-block; }
input[type="checkbox"] { margin: 3px 3px 3px 4px; }
input[type="radio"] { margin: 3px 3px 0px 5px; }
input[type="submit"], input[type="button"], input[type="reset"], button, select { box-sizing: border-box; }
input[type="hidden"] { display: none; }
/* A button's content is laid out as the page's text, centred, in a
   browser's font for controls (control_element.h) and greyed where the
   button is disabled. */
button { font-size: 13px; font-family: kest-control-font; font-weight: normal; font-style: normal;
         text-align: center; text-indent: 0; }
button[disabled], fieldset[disabled] button { color: #6d6d6d; }
)css";

}  // namespace

// Every call returns the same pointer, to a literal of static storage, so a caller may keep it for
// the program's life and must neither free it nor write through it; nothing is copied or parsed
// here.
const char* defaultStyleSheet() { return kSheet; }

}  // namespace kest::web
