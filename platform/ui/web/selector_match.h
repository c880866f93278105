#pragma once
// Selector matching for the page's element classes (FontCapped): litehtml's
// own answers, at a cost in proportion to the elements times the parts of
// the selectors. litehtml 0.6 walks a selector's combinators again for
// every path (`div div div p` over nested <div> tries each ancestor for
// each part, doubling with each level) and finds an element's place among
// its siblings by walking its parent's children from the first, each time.
// Here, within a matching pass, what a selector part gives on an element,
// the nearest ancestor and the earliest sibling before an element that
// match a part are each found once, and a parent's children are indexed
// once. A pass ends with the outermost call that opened it (a style pass
// over the whole page, a restyle after a hover, or one element's match);
// what it found is then dropped, so nothing outlives the page's elements.
//
// Also mends litehtml's attribute conditions where they go wrong: `[a$=v]`
// (litehtml compares the value's start and then a wrong tail) holds where
// the value ends with v, and `[a^=v]`, `[a$=v]` and `[a*=v]` with an empty
// v hold for no element, as CSS says.
//
// Included only by the web view's sources. Main thread only, as the page
// is (the scratch memory is the thread's own).

#include <litehtml.h>

namespace kest::web {

// Keeps one matching pass open while it lives: matches made meanwhile
// share what they find. Nests; the outermost one drops the findings.
class MatchingPass {
public:
    MatchingPass();
    ~MatchingPass();
    MatchingPass(const MatchingPass&) = delete;
    MatchingPass& operator=(const MatchingPass&) = delete;
};

// Drops what the open pass found, where the page's elements changed under
// it (litehtml's restyle takes an element's ::before and ::after away and
// makes them again).
void forgetMatches();

// What litehtml's html_tag::select(const css_selector&) answers for `el`
// (a select_result mask), found with the pass's memory. `el` matches its
// own compound part through its virtual select(css_element_selector).
int matchSelector(litehtml::element& el, const litehtml::css_selector& selector, bool applyPseudo);

// What litehtml's html_tag::is_nth_child, is_nth_last_child and
// is_only_child answer on `parent` for its child `child`, from the index of
// the parent's children.
bool isNthChild(const litehtml::element& parent, const litehtml::element& child, int num, int off, bool ofType);
bool isNthLastChild(const litehtml::element& parent, const litehtml::element& child, int num, int off, bool ofType);
bool isOnlyChild(const litehtml::element& parent, const litehtml::element& child, bool ofType);

// Whether `part` holds an attribute condition litehtml gets wrong (above).
bool hasMendedConditions(const litehtml::css_element_selector& part);

// Whether `el` meets the conditions of `part` that litehtml gets wrong;
// `rest` is given the part without them, for litehtml to match.
bool meetsMendedConditions(const litehtml::element& el, const litehtml::css_element_selector& part,
                           litehtml::css_element_selector& rest);

}  // namespace kest::web
