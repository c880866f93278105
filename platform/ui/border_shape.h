#pragma once
// The shapes a box's border is drawn from, in device pixels, as
// Graphics::fillBorder draws it: where rounded corners go, which region of the
// border each side owns, and where a dashed, dotted or double side puts its
// dashes, dots and lines. Pure geometry, no drawing; any thread.
//
// A border lies between its outer and inner pixel rectangles; the sides'
// thicknesses are the differences, in the order top, right, bottom, left.
// Corners are numbered clockwise from the top left: 0 top left, 1 top
// right, 2 bottom right, 3 bottom left, so that side s runs from corner s to
// corner s + 1.
//
// - Corners: radii as CSS gives them, cut in proportion where two on one
//   edge need more than its length (fitRadii); the inner curve's radii are
//   the outer ones less the sides' thicknesses, never below 0 (inset).
// - Sides meet on the corner's diagonal, from the outer corner to the inner
//   one: a point belongs to the side it is nearest, in widths of that side
//   (sideRegion).
// - Dashes are three widths long, gaps two; each end dash covers its corner
//   and the gaps between are stretched evenly (fitDashes). Dots are one
//   width across, one width apart, centred on the middle of the band, one
//   in each corner where the sides' middles cross the diagonal (dotCentres).
//   Double lines are a third of the width each, on whole pixels (doubleLines).

#include <array>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/graphics.h"

namespace kest::borders {

using PixelRect = Graphics::PixelRect;
using PixelSpan = Graphics::PixelSpan;
// Thicknesses in whole device pixels: top, right, bottom, left.
using Thickness = std::array<int, 4>;

// The sides' thicknesses of a border between `outer` and `inner`.
Thickness thicknessOf(const PixelRect& outer, const PixelRect& inner);

// `radii` on a box of `r`'s size, as CSS has it: none below 0, and all cut by
// one factor where the two on an edge would need more than its length.
CornerRadii fitRadii(const PixelRect& r, CornerRadii radii);

// A rectangle of whole pixels with rounded corners.
struct RoundedPixels {
    PixelRect rect;
    CornerRadii radii;
};

// The rounded rectangle `insets` pixels inside `r` with (fitted) `radii`:
// each corner's radii less the insets of its two sides, never below 0.
RoundedPixels inset(const PixelRect& r, const CornerRadii& radii, const Thickness& insets);

// The region of the box `outer` that side `side` owns: the points nearer to
// it than to any other side, each distance counted in that side's
// thickness, as a convex polygon (clockwise, device coordinates). Against a
// side next to it the region ends on their corner's diagonal; the four regions
// share their edges and cover the box. Empty for a side of no thickness.
std::vector<Point> sideRegion(const PixelRect& outer, const Thickness& thickness, int side);

// What of the convex polygon `shape` lies inside the convex polygon
// `window` (either turning), as a polygon; empty where they do not meet.
std::vector<Point> convexIntersection(const std::vector<Point>& shape, const std::vector<Point>& window);

// The dashes of a side `length` pixels long, from 0: the first dash covers
// at least `startCover` pixels, the last at least `endCover` (the corners),
// both at least `dash`; between them dashes `dash` long with gaps as near
// `gap` as the count allows, never under half of it, spread evenly on whole
// pixels. A side too short for two dashes and a gap is one dash.
std::vector<PixelSpan> fitDashes(int length, int startCover, int endCover, int dash, int gap);

// Where the dots go along a path `length` long: at both ends and evenly
// between, at least `pitch` apart (as many as fit).
std::vector<double> fitDots(double length, double pitch);

// The centres of side `side`'s dots, one thickness across and one apart,
// along the middle of its band (curved with the corners), the first and last
// in the corners where the middles of the two sides cross the diagonal; a
// corner against a side of no thickness has its dot moved in, whole. The
// radii are fitted.
std::vector<Point> dotCentres(const PixelRect& outer, const PixelRect& inner, const CornerRadii& radii, int side);

// A double band `thickness` pixels thick: the outer line, the gap and the
// inner line, about a third each, the lines alike. Under three pixels the
// band is one line.
struct DoubleLines {
    int outer = 0;
    int gap = 0;
    int inner = 0;
};
DoubleLines doubleLines(int thickness);

}  // namespace kest::borders
