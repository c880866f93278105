#pragma once
// What a page asks of a box that litehtml 0.6 does not lay out, laid out as
// the nearest thing it does. Included only by the web view's sources. Pure
// functions of their arguments; main thread, as the page is.
//
// - A display asking for a kind of box litehtml has not: a flex or grid
//   container, or an old-style one (-webkit-box, which pages pair with
//   -webkit-line-clamp for titles cut to two lines).
//   litehtml reads such a value as `inline`, so that a box the page cuts
//   with `overflow: hidden` gets no size and its text vanishes. It is laid
//   out instead as the nearest box litehtml knows: a block for a
//   block-level container, an inline block for an inline-level one, so that
//   its content shows where a browser shows it. Its items are laid out as a
//   block's children (docs/web-view.md says what that leaves out).
// - A max-height, which litehtml reads but never applies: a block or inline
//   block laid out taller is cut to it, as a browser cuts it, and what it
//   holds overflows (shown, or clipped where the page says so).

#include <litehtml.h>

namespace kest::web {

// The display an element is laid out with, where litehtml read its
// declared display (`declared`, as the cascade holds it; null for none) as
// `read`: `read` itself, unless litehtml fell back to inline for a flex,
// grid or -webkit-box value. A floated or absolutely placed
// element, which litehtml has already made a block, keeps that.
litehtml::style_display knownDisplay(litehtml::style_display read, const char* declared);

// The height of the content box of `el` (a block, list item or inline block
// litehtml has laid out `laidOut` px tall) under its max-height and
// min-height, as a browser works it out: the max-height, in the box its
// box-sizing names, where it is less, but never under the min-height. A
// percentage, which litehtml 0.6 resolves against no height, stands for
// none, as a browser reads one against a height the page leaves to its
// content. Other elements keep `laidOut`.
int heightWithinMax(const litehtml::element& el, int laidOut, const litehtml::css_length& maxHeight,
                    const litehtml::css_length& minHeight, litehtml::box_sizing sizing, int fontSize);

}  // namespace kest::web
