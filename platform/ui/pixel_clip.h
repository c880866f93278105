#pragma once
// What Graphics and the border painter share to keep what they hand to cairo
// within what it holds: the device pixels the clip reaches, the window a
// shape is clipped to before cairo gets it, and small helpers on rectangles
// of whole device pixels. Device pixels under the identity matrix; main
// thread, as all drawing is.
//
// Cairo keeps a device coordinate in 24.8 fixed point, to about 2^23 pixels,
// and wraps past it: so no shape reaches it whole. Each is clipped to the
// window (clipWindow), the pixels the clip reaches and kClipMargin past
// them, so that cairo draws the soft edges at the clip's edge as it would
// draw them on the whole shape.

#include "platform/ui/border_shape.h"
#include "platform/ui/graphics.h"

typedef struct _cairo cairo_t;

namespace kest::pixel_clip {

using PixelRect = Graphics::PixelRect;
using PixelSpan = Graphics::PixelSpan;

// How far past the clip a shape handed to cairo reaches, in device pixels,
// so that where the clip cuts it cairo draws the soft edges it has whole.
constexpr int kClipMargin = 2;

// `r` with each coordinate within Graphics::kPixelLimit of the origin.
PixelRect limited(const PixelRect& r);

// What `a` and `b` share; empty (of no length) where they do not meet.
PixelRect common(const PixelRect& a, const PixelRect& b);

bool isEmpty(const PixelRect& r);

// `r` reaching `by` pixels further each way.
PixelRect widened(const PixelRect& r, int by);

// The device pixels the current clip reaches, under the identity matrix,
// within cairo's reach (a surface with no bounds has no bounds).
PixelRect clipPixels(cairo_t* cr);

// The window a shape is clipped to before cairo gets it: the whole pixels
// the clip reaches, and the margin. Cairo works out a soft pixel exactly, or
// from fifteen rows of samples where an edge starts or ends in its row, so
// where a clip puts a corner in a row, a pixel that an edge crosses there may
// change by up to about a tenth of its coverage.
PixelRect clipWindow(cairo_t* cr);

// Adds a closed polygon (three points or more) to the current path.
void addPolygon(cairo_t* cr, const borders::Polygon& polygon);

// Adds a rectangle of whole pixels to the current path.
void addPixels(cairo_t* cr, const PixelRect& r);

}  // namespace kest::pixel_clip
