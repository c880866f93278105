#pragma once
// The outlines Graphics hands to cairo for shapes given in user units: a
// rectangle, a rectangle with rounded corners, an ellipse and a line's band,
// each mapped onto device pixels by the current transform (upright, scaled,
// turned, sheared or mirrored) and cut to a window of device pixels. Cairo
// holds device coordinates only to about 2^23 pixels and wraps past that, so
// nothing is handed to it whole: curves are flattened to within a tenth of
// a pixel (cairo's own tolerance) only where they meet the window, and a
// fill of what comes back covers, inside the window, what the shape covers.
// Pure geometry, no drawing; any thread.
//
// Values must be finite (Graphics refuses the others before it gets here);
// a shape reaching more than kFarReach device pixels past the window is
// first cut to that reach in user units, so that its points keep their
// precision in doubles however far it reaches.

#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/graphics.h"

namespace kest::shapes {

using PixelRect = Graphics::PixelRect;
// A closed polygon, device pixels.
using Polygon = std::vector<Point>;

// How far past the window a shape keeps its own edges, in device pixels:
// further out it is cut there, which no pixel of the window can tell.
constexpr double kFarReach = double(1 << 30);

// An affine map from user units to device pixels, as cairo's matrix:
// device x = xx x + xy y + x0, device y = yx x + yy y + y0.
struct Mapping {
    double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;

    Point apply(Point p) const { return Point{xx * p.x + xy * p.y + x0, yx * p.x + yy * p.y + y0}; }
    // Whether every entry is finite and the map can be inverted.
    bool usable() const;
};

// The outline of `r` with each corner rounded by an ellipse `rx` across and
// `ry` down (user units, each cut to half of `r`'s side; a corner with
// either at 0 is square), mapped by `m` and cut to `window`. An ellipse is
// the rectangle rounded by half its width and half its height. Empty when
// nothing of it lies in the window.
Polygon roundedRect(const Mapping& m, const Rect& r, double rx, double ry, const PixelRect& window);

// The band a line `width` user units wide covers from `from` to `to`, its
// ends cut square at the two points, mapped by `m` and cut to `window`.
// Empty for a line of no length.
Polygon lineBand(const Mapping& m, Point from, Point to, double width, const PixelRect& window);

}  // namespace kest::shapes
