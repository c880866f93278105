#pragma once
// The shapes a box's border is drawn from, in device pixels, as
// Graphics::fillBorder draws it: where rounded corners go, which region of the
// border each side owns, and where a dashed, dotted or double side puts its
// dashes, dots and lines. Pure geometry, no drawing; any thread.
//
// A border lies between its outer and inner pixel rectangles; the sides'
// thicknesses are the differences, in the order top, right, bottom, left.
// Corners are numbered clockwise from the top left: 0 top left, 1 top
// right, 2 bottom right, 3 bottom left. A side runs along its axis (x for
// the top and bottom, y for the left and right) from its start corner to its
// end corner: the top from 0 to 1, the right from 1 to 2, the bottom from 3
// to 2, the left from 0 to 3.
//
// - Corners: radii as CSS gives them, shrunk in proportion where two on one
//   edge need more than its length (fitRadii); the inner curve's radii are
//   the outer ones less the sides' thicknesses, and the inner corner is
//   square where either reaches 0 (inset).
// - Sides meet on the corner's diagonal, from the outer corner to the inner
//   one: a point belongs to the side it is nearest, in widths of that side
//   (sideRegion).
// - A place (SidePath) is a position along a side's band, in pixels along
//   the band's middle: on the straight stretch it is the axis coordinate,
//   and round a curve it goes on by the middle's length. A cut is the line
//   across the band at a place, from its outer edge to its inner one; cuts
//   at nearby places lie near each other, whatever the radii, so a stretch
//   of places is a stretch of the band. Dashes and dots are set out by
//   place, so they follow the curves.
// - Dashes are three widths long, gaps two, spread evenly on whole places
//   (Dashes). Where a corner's curve has room for half a dash and a gap,
//   a dash is centred where the side's middle crosses the diagonal, so two
//   sides' halves make one dash round the corner; a square corner, or one too
//   small, is covered by the side's end dash. Dots are one width across, one
//   width apart, centred on the middle of the band, one in each corner where
//   the sides' middles cross the diagonal (Dots). Double lines are a third
//   of the width each, on whole pixels (doubleLines).
// - A band is drawn piece by piece (BandPieces): the rows of its top corners,
//   those of its bottom corners, and between them the left and right sides'
//   straight stretches, plain rectangles of one side each.
// - Outlines handed to the drawing are polygons clipped to a window (clipTo):
//   curves are worked out only where they meet it, so a shape reaching
//   millions of pixels away costs and covers, inside the window, what a
//   small one does.
//
// What a frame reads of a side (its dashes, its dots) costs what of the side
// is read, not the side's length: each mark is found by its place. Pixel
// coordinates lie within Graphics::kPixelLimit of the origin.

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
// A closed polygon, device pixels.
using Polygon = std::vector<Point>;

// The sides' thicknesses of a border between `outer` and `inner`.
Thickness thicknessOf(const PixelRect& outer, const PixelRect& inner);

// `radii` on a box of `r`'s size, as CSS has it: none below 0, and all shrunk
// by one factor where the two on an edge would need more than its length. A
// radius that is not a number is 0, one past Graphics::kPixelLimit is at it
// (and then shrunk to fit), so what comes back is finite.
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
Polygon sideRegion(const PixelRect& outer, const Thickness& thickness, int side);

// What of the polygon `shape` lies inside the convex polygon `window`
// (either turning), as a polygon; empty where they do not meet. `shape`
// need not be convex: a fill of what comes back covers the same points.
Polygon convexIntersection(const Polygon& shape, const Polygon& window);

// What of `shape` lies inside `window`, as convexIntersection has it.
Polygon clipTo(const Polygon& shape, const PixelRect& window);

// The outline of `r` with its corners rounded by (fitted) `radii`,
// clockwise, its curves flattened to within a tenth of a pixel where they
// meet `window` and clipped to it: inside the window a fill of it covers what
// the rounded rectangle covers.
Polygon roundedOutline(const PixelRect& r, const CornerRadii& radii, const PixelRect& window);

// The dashes of a side `length` pixels long, from 0: the first dash ends at
// `startCover`, the last begins `endCover` before the end (both at least a
// pixel); between them dashes `dash` long with gaps as near `gap` as the
// count allows, never under half of it, spread evenly on whole pixels. A
// side too short for two dashes and a gap is one dash. The pattern is
// fitted once and read by index, so reading the dashes of a stretch costs
// what the stretch holds, however long the side.
class Dashes {
public:
    Dashes(int length, int startCover, int endCover, int dash, int gap);

    int count() const { return solid_ ? 1 : between_ + 2; }
    // Dash `i`, 0 <= i < count(), in pixels from the side's start.
    PixelSpan at(int i) const;
    // The indices [first, last) of a run of dashes that holds every dash
    // meeting [from, to] (touching counts), and at most two more at each
    // end: it may hold dashes that do not meet it.
    std::pair<int, int> runAround(double from, double to) const;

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
    // The indices [first, last) of the dots from `from` to `to` along the
    // path, and one more at each end.
    std::pair<int, int> runAround(double from, double to) const;

private:
    double length_ = 0;
    int steps_ = 0;  // 0: one dot, at the path's end
};

// The band of side `side` by place: its axis coordinate along the straight
// stretch, carried on round each corner's curve by the length of the band's
// middle there, so that the places from start() to end() run along the
// middle at one pixel a place. The band is cut across at a place: along the
// straight stretch square to it, on a curve from the outer curve's point to
// the inner ellipse's point at one angle about their centres, the inner
// ellipse's radii being the outer ones less the sides' thicknesses, each
// never below 0 (where the band's inner corner is square, it lies on the
// inner rectangle's edge). A square corner
// has no curve: the straight stretch runs on to the box's edge. The radii
// are fitted. Curves are worked out exactly, by angle, so a place is found
// in a few steps however long the side.
class SidePath {
public:
    SidePath(const PixelRect& outer, const PixelRect& inner, const CornerRadii& radii, int side);

    int side() const { return side_; }
    int axis() const { return side_ % 2; }
    // Where the band's middle crosses its start and end corners' diagonals.
    double start() const { return ends_[0].crossing; }
    double end() const { return ends_[1].crossing; }
    // The first and last places of the band: round each curve to the side
    // beside it, or at the box's edge past a square corner.
    double first() const { return ends_[0].stop; }
    double last() const { return ends_[1].stop; }
    // The length of the start (0) or end (1) corner's curve between the
    // diagonal and the straight stretch, along the middle; 0 when square.
    double curveLength(int end) const;
    // The start (0) or end (1) corner's index (0 top left, clockwise), and
    // the side beside this one there.
    int corner(int end) const;
    int neighbour(int end) const;
    // The point on the band's middle at `place`, first() <= place <= last().
    Point middle(double place) const;
    // Where the cut across the band at `place` meets its outer and inner
    // edges.
    std::pair<Point, Point> cut(double place) const;
    // Runs of places [from, to], in order and apart, that hold every place
    // whose cut meets `window`; none when no cut does. At most three: round
    // the start curve, along the straight stretch, round the end curve. They
    // may hold more, but each no more than the window's width and height
    // along the band, so a window that meets both ends of a long side
    // (where its curves reach far round) reads those ends, not the side.
    std::vector<std::pair<double, double>> placesMeeting(const PixelRect& window) const;
    // The band from place `from` to `to`, reaching `margin` pixels past its
    // outer and inner edges and cut across exactly at the two places, as a
    // polygon whose curves are flattened where they meet `window`. Clipped
    // to the side's region and the band, it is the stretch of the side
    // between the places.
    Polygon piece(double from, double to, double margin, const PixelRect& window) const;

private:
    // One end's corner and curve: the corner's outer and inner ellipses, the
    // middle's lying halfway, and where along the quarter turn the side
    // meets it (the joint). Angles in radians about the ellipses' centres,
    // clockwise from the x axis; lengths and places in pixels.
    struct End {
        bool curved = false;
        int corner = 0;     // the corner's index
        int neighbour = 0;  // the side beside this one at the corner
        Point outerCentre, innerCentre;
        Point inward;                                           // +1 or -1 an axis: from the corner into the box
        double outerX = 0, outerY = 0, innerX = 0, innerY = 0;  // the ellipses' radii
        double jointAngle = 0;                                  // the angle at the straight stretch
        double turn = 1;        // +1 or -1: the angle's way from the joint round the curve
        double jointPlace = 0;  // the joint's place; past a square corner, the box's edge
        double crossing = 0;    // the place where the middle crosses the diagonal
        double stop = 0;        // the band's last place round the curve
        double toCrossing = 0;  // the middle's length from the joint to the diagonal
    };
    End endOf(const PixelRect& outer, const PixelRect& inner, const CornerRadii& radii, int corner, bool atStart);
    // The middle's length from the joint to `away` radians past it, and the
    // angle past the joint (radians) at which that length is `length`.
    double middleLength(const End& e, double away) const;
    double anglePast(const End& e, double length) const;
    // The end whose curve holds `place`, with how far past its joint the
    // place lies (pixels along the middle; 0 on the straight stretch).
    const End* endAt(double place, double* past) const;
    Point outerAt(const End& e, double angle) const;
    Point innerAt(const End& e, double angle) const;
    // The angles [a, b] past an end's joint whose cuts may meet `window`.
    std::pair<double, double> anglesMeeting(const End& e, const PixelRect& window) const;

    int side_ = 0;
    double outerEdge_ = 0, innerEdge_ = 0;  // the band's edges across the axis
    std::array<End, 2> ends_;
};

// The dots of side `side`, one thickness across and one apart, along the
// middle of its band (curved with the corners), the first and last in the
// corners where the middles of the two sides cross the diagonal; a corner
// against a side of no thickness has its dot moved in, whole. The radii are
// fitted. Each dot is placed when it is read, by its place, so reading the
// dots of a stretch costs what the stretch holds, however long the side.
class Dots {
public:
    Dots(const PixelRect& outer, const PixelRect& inner, const CornerRadii& radii, int side);

    int count() const { return present_ ? spacing_.count() : 0; }
    // The centre of dot `i`, 0 <= i < count(), from the side's start.
    Point centre(int i) const;
    // Runs of indices [first, last), in order and apart, that hold every dot
    // whose square (a thickness across) meets `window`, and a few besides.
    std::vector<std::pair<int, int>> runsAround(const PixelRect& window) const;

private:
    SidePath path_;
    bool present_ = false;
    int thickness_ = 0;
    double from_ = 0;
    DotSpacing spacing_{0, 0};
};

// The band between `outer` and `inner` (inside it) with (fitted) `radii`, in
// the pieces it is drawn in: the rows of its top corners and those of its
// bottom ones, across the whole box, where the curves lie and two sides
// meet; and between them the left and right sides' straight stretches,
// rectangles that no other side and no curve reaches. A piece may be empty.
// Where the curves or bands reach past the box's middle, the band is one
// piece (`whole`): topRows is the whole box.
struct BandPieces {
    PixelRect topRows, bottomRows;
    PixelRect left, right;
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
