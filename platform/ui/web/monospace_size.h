#pragma once
// The size a browser gives text in the generic monospace family. Included
// only by the web view's sources; main thread only, as the page is.
//
// A browser's default size for monospace text is 13 px, where other text's
// is 16: a <pre>, <code>, <tt>, <kbd> or <samp> of a page that sets no size
// is 13 px. As Chromium does, an element whose font family is `monospace`
// alone, where its parent's is not (or the other way round), has its size
// scaled by 13/16 (or 16/13), unless its size comes from a length in
// absolute units (px, pt and the like) given to it or to an element it
// takes its size from: `font-size: 2em` on a <pre> under the default size
// is 26 px, and a <code> in a paragraph of 20 px stays 20 px.

#include <litehtml.h>

namespace kest::web {

// A browser's default size for monospace text, in CSS pixels.
inline constexpr int kMonospaceFontSize = 13;

// The font size `el` takes, in CSS pixels, where litehtml worked out
// `size` (its parent's, or its own as a keyword or relative to its
// parent's) without the monospace default.
int browserFontSize(const litehtml::element& el, int size);

}  // namespace kest::web
