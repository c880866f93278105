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
//   and the gaps between are stretched evenly (Dashes). Dots are one width
//   across, one width apart, centred on the middle of the band, one in each
//   corner where the sides' middles cross the diagonal (Dots). Double lines
//   are a third of the width each, on whole pixels (doubleLines).
// - A band is drawn piece by piece (bandPieces): its four corners, where the
//   curves lie and two sides meet, and the straight stretches between them,
//   where one side's band is a plain rectangle.
//
// What a frame reads of a side (its dashes, its dots) costs what of the side
// is read, not the side's length. Coordinates are device pixels, at most
// kPixelLimit from the origin; Graphics clamps what it is given to that.

#include <array>
#include <utility>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/graphics.h"

namespace kest::borders {

using PixelRect = Graphics::PixelRect;
using PixelSpan = Graphics::PixelSpan;
// Thicknesses in whole device pixels: top, right, bottom, left.
using Thickness = std::array<int, 4>;

// How far from the origin a pixel coordinate may lie: a sum or difference of
// two, or three times one, stays inside an int.
inline constexpr int kPixelLimit = 1 << 28;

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
// pixels. A side too short for two dashes and a gap is one dash. The
// pattern is fitted once and read by index, so reading the dashes of a
// stretch costs what the stretch holds, however long the side.
class Dashes {
public:
    Dashes(int length, int startCover, int endCover, int dash, int gap);

    int count() const { return solid_ ? 1 : between_ + 2; }
    // Dash `i`, 0 <= i < count(), in pixels from the side's start.
    PixelSpan at(int i) const;
    // The indices [first, last) of the dashes that may meet [from, to]: all
    // that do, and at most one more at each end.
    std::pair<int, int> near(double from, double to) const;

private:
    int length_ = 0, first_ = 0, last_ = 0, dash_ = 1, between_ = 0;
    double stretched_ = 0;  // the gap between two dashes
    bool solid_ = true;
};

// Where the dots go along a path `length` long: at both ends and evenly
// between, at least `pitch` apart (as many as fit). Dot `i` of count() lies
// at(i) along the path.
class DotSpacing {
public:
    DotSpacing(double length, double pitch);
    int count() const { return steps_ + 1; }
    double at(int i) const;

private:
    double length_ = 0;
    int steps_ = 0;  // 0: one dot, at the path's end
};

// The dots of side `side`, one thickness across and one apart, along the
// middle of its band (curved with the corners), the first and last in the
// corners where the middles of the two sides cross the diagonal; a corner
// against a side of no thickness has its dot moved in, whole. The radii are
// fitted. Each dot is placed when it is read, so reading the dots of a
// stretch costs what the stretch holds, however long the side; what is kept
// is the band's middle round its two corners, a few dozen points.
class Dots {
public:
    Dots(const PixelRect& outer, const PixelRect& inner, const CornerRadii& radii, int side);

    int count() const { return side_ < 0 ? 0 : spacing_.count(); }
    // The centre of dot `i`, 0 <= i < count().
    Point centre(int i) const;
    // The indices [first, last) of the dots whose centres may lie within
    // [from, to] along the side's axis (x for the top and bottom, y for the
    // sides): all that do, and at most two more at each end.
    std::pair<int, int> near(double from, double to) const;

private:
    int side_ = -1;  // -1: no band, no dots
    std::vector<Point> path_;
    double from_ = 0;
    DotSpacing spacing_{0, 0};
};

// The band between `outer` and `inner` (inside it) with (fitted) `radii` in
// pieces that cover it once: `corners[k]` holds corner k, its curves and the
// meeting of its two sides; `straights[s]` is side s's band between two
// corners, a rectangle that no other side and no curve reaches. A piece may
// be empty. Where the curves or bands reach past the box's middle, the band
// is one piece, corners[0], the whole box (`whole`).
struct BandPieces {
    std::array<PixelRect, 4> corners;
    std::array<PixelRect, 4> straights;
    bool whole = false;
};
BandPieces bandPieces(const PixelRect& outer, const PixelRect& inner, const CornerRadii& radii);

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
