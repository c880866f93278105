#pragma once
// The default look of a page's elements, under the page's own sheets: the
// HTML standard's rendering section, as far as litehtml 0.6 lays it out.
// Where a rule differs from it, the comment beside it says why.

namespace kest::web {

// The sheet's text, CSS; lives as long as the program.
const char* defaultStyleSheet();

}  // namespace kest::web
