#pragma once
// A page's <br> where litehtml 0.6 lays it out otherwise than a browser.
// litehtml lays a <br> out as an inline box (the default sheet's display:
// inline-block) that starts the next line: the line it ends is the one
// before it, and what follows it joins its own line. So right before a
// block, that next line holds the <br> alone and takes a line's height,
// where a browser's <br> ends its line and leaves none; and where no line
// comes before it in its block, it ends none, where a browser's ends an
// empty line. Main thread, on a page litehtml has read.

#include <litehtml.h>
#include <litehtml/el_break.h>

#include <memory>

namespace kest::web {

// A <br>: litehtml's el_break, marked where it begins its block's lines.
class LineBreak : public litehtml::el_break {
public:
    using el_break::el_break;

    // No inline content comes before it in its block (it is the first, or
    // follows a block) and no block follows it: its block places it twice
    // (FontCapped::place_element), so that it ends an empty line of its own
    // before the line it starts, as in a browser, where litehtml would set
    // what follows it on its own line, or give a lone <br> no height. Set
    // by settleLineBreaks().
    bool opensBlankLine = false;
};

// Whether the flow of a block's content passes over `el`: white space, a
// comment, what is not laid out and what is taken out of the flow (a float,
// a box positioned absolutely or fixed).
bool passedOver(const litehtml::element& el);

// Takes out of the layout every <br> under `root` that ends a line of
// inline content (text, an inline box, another <br>) right before a block
// or the end of the block it is in, so that no empty line is left there,
// and marks each LineBreak that opens a blank line (above). A <br> between
// two blocks makes a line of its own, and one that clears floats is kept.
// Call after litehtml has read the page's styles, which give each <br> its
// display again, and before it lays the page out; the cost is one pass
// over the page.
void settleLineBreaks(const std::shared_ptr<litehtml::element>& root);

}  // namespace kest::web
