#pragma once
// Where a page's <br> makes no line of its own. litehtml 0.6 lays a <br>
// out as an inline box (the default sheet's display: inline-block) that
// starts the next line: the line it ends is the one before it. Right before
// a block, that next line holds the <br> alone and takes a line's height,
// where a browser's <br> ends its line and leaves none. Main thread, on a
// page litehtml has read.

#include <memory>

namespace litehtml {
class element;
}

namespace kest::web {

// Takes out of the layout every <br> under `root` that ends a line of
// inline content (text, an inline box, another <br>) right before a block
// or the end of the block it is in, so that no empty line is left there. A
// <br> after a block or at a block's start still makes a line of its own,
// and one that clears floats is kept. Call after litehtml has read the
// page's styles, which give each <br> its display again, and before it
// lays the page out; the cost is one pass over the page.
void dropBreaksBeforeBlocks(const std::shared_ptr<litehtml::element>& root);

}  // namespace kest::web
