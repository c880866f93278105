#pragma once
// Where a web page's coordinates fall on the device pixels, decided once per
// drawing pass, so that a border whose width was snapped to whole pixels
// still meets what lies inside it and what lies against it, as a browser's
// border snapped before layout does.
//
// The page is laid out in whole CSS pixels with the widths as written; a
// border side w CSS pixels wide is drawn as CSS snaps a border's width:
// w x the scale, under one pixel up to one, above it down to whole pixels.
// A band is thus never wider than the layout made it (but for the one pixel
// a side gets at a scale under 1), and what it gives up goes to what lies
// inside it. The pixel edge of a coordinate is not one function of it: at
// 1.5 a 5-px border at x = 8 puts x = 13 at 8 x 1.5 + 7, a chain of five
// 1-px sides from x = 8 puts it at 8 x 1.5 + 5. Each border therefore marks
// where its edges went, and what is drawn later at a marked coordinate uses
// the mark:
//
// - A mark holds only across the extent, on the other axis, of the box that
//   made it (a box's left and right edges hold over its height), so that
//   unrelated boxes that share a coordinate keep their own edges.
// - The first mark for a coordinate wins; boxes are placed in drawing order,
//   parents before children, earlier boxes before the later ones they abut.
// - A coordinate nobody marked falls where the scale puts it, kept between
//   its nearest marked neighbours so that nothing folds over.
// - A border side lies against an edge already decided: its inner edge if
//   that is marked, else its outer edge; it then marks the other one. Where
//   sides need more pixels than the box has (one a side at a scale under
//   1), the bands stay inside the box, cut to the room left.
//
// Coordinates are whole CSS pixels, at most kLimit from the page's origin:
// the page ends there, and the caller clamps what the layout gives it,
// boxes and text alike. Widths lie between 0 and kLimit.
// Pixel edges are whole device pixels under a transform that keeps
// rectangles upright (device = scale x page + origin, per axis). Plain
// data, no drawing; one per page, main thread.

#include <array>
#include <map>
#include <vector>

#include "platform/ui/graphics.h"

namespace kest::web {

class PageGrid {
public:
    // How far from the origin a coordinate, and how large a width, may be:
    // 2^25 CSS pixels, as far as a browser's layout reaches. At the largest
    // scale a window takes (4), a page coordinate or a scroll offset within
    // the page, and their difference, lie within Graphics::kPixelLimit on
    // the device, and a sum or difference of two here stays inside an int.
    static constexpr int kLimit = Graphics::kPixelLimit / 8;

    // One axis of the page's mapping onto the device: device coordinate =
    // scale x page coordinate + origin.
    struct Axis {
        double scale = 1;
        double origin = 0;
    };
    // A box in whole CSS pixels: [x0, x1) x [y0, y1).
    struct Box {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    // A box in whole device pixels, across and down.
    using Pixels = Graphics::PixelRect;
    // A border's widths in CSS pixels, 0 where a side is not drawn.
    struct Widths {
        int top = 0, right = 0, bottom = 0, left = 0;
    };
    // Where a border went: its outer edges, and its inner ones, where what
    // lies inside it starts.
    struct Placement {
        Pixels outer;
        Pixels inner;
    };

    // Starts a pass over a page mapped onto the device by `x` and `y`,
    // forgetting every mark.
    void reset(Axis x, Axis y);

    // How many device pixels a side `width` CSS pixels wide covers along
    // `axis` (0 across, 1 down): the width times the scale, rounded down,
    // at least one; 0 for no side.
    int thickness(int axis, int width) const;

    // The pixel edge of `coordinate` along `axis` (0: an x, 1: a y) for a
    // piece that spans [from, to) on the other axis.
    int edge(int axis, int coordinate, int from, int to) const;

    // `box` on the pixels: each edge where edge() puts it, at least one
    // pixel each way when the box is not empty.
    Pixels place(const Box& box) const;

    // Places a border along `box` (its border box) with sides `widths`
    // wide, marking its outer and inner edges.
    Placement placeBorder(const Box& box, const Widths& widths);

    // `box` on the pixels, drawn with the border `placement` placed along
    // `borderBox`: an edge on the border's outer or inner edge takes that
    // edge's pixels, any other one falls where edge() puts it.
    Pixels placeWithin(const Box& box, const Box& borderBox, const Widths& widths, const Placement& placement) const;

    // The device coordinate of `coordinate` as the scale puts it, unrounded.
    double device(int axis, double coordinate) const;
    // The page coordinate of a device pixel edge.
    double page(int axis, int pixel) const;

private:
    struct Mark {
        int pixel;
        int from, to;  // on the other axis
    };
    const Mark* markAt(int axis, int coordinate, int from, int to) const;
    void mark(int axis, int coordinate, int pixel, int from, int to);
    // One axis of a border: the two sides' [outer, inner] edges.
    std::array<int, 4> placeAxis(int axis, int first, int last, int firstWidth, int lastWidth, int from, int to);

    std::array<Axis, 2> axes_{};
    std::array<std::map<int, std::vector<Mark>>, 2> marks_;
};

}  // namespace kest::web
