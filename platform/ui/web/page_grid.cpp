#include "platform/ui/web/page_grid.h"

#include <algorithm>
#include <cmath>

namespace kest::web {

namespace {

// How far, in CSS pixels, a coordinate looks for the marked neighbours it
// must stay between: more than bands of a pixel at least ever push an edge.
constexpr int kReach = 64;

// Whether a mark over [from, to) on the other axis holds for a piece over
// [pieceFrom, pieceTo); an empty extent counts as one pixel.
bool overlaps(int from, int to, int pieceFrom, int pieceTo) {
    return from < std::max(pieceTo, pieceFrom + 1) && pieceFrom < std::max(to, from + 1);
}

// The first of `marks` that holds for a piece over [from, to).
template <class Mark>
const Mark* firstHolding(const std::vector<Mark>& marks, int from, int to) {
    for (const Mark& m : marks)
        if (overlaps(m.from, m.to, from, to)) return &m;
    return nullptr;
}

}  // namespace

void PageGrid::reset(Axis x, Axis y) {
    axes_ = {x, y};
    for (auto& marks : marks_) marks.clear();
}

int PageGrid::thickness(int axis, int width) const {
    if (width <= 0) return 0;
    // Snapped as CSS snaps a border's width: under a pixel up to one, above
    // it down to whole pixels, so a band never takes more than the layout
    // gave it and a nest of borders leaves its content its room.
    const double exact = std::min(double(width) * axes_[axis].scale, double(Graphics::kPixelLimit));
    return std::max(1, int(std::floor(exact + 1e-7)));
}

double PageGrid::device(int axis, double coordinate) const {
    return axes_[axis].scale * coordinate + axes_[axis].origin;
}

double PageGrid::page(int axis, int pixel) const { return (pixel - axes_[axis].origin) / axes_[axis].scale; }

const PageGrid::Mark* PageGrid::markAt(int axis, int coordinate, int from, int to) const {
    const auto& marks = marks_[axis];
    const auto it = marks.find(coordinate);
    return it == marks.end() ? nullptr : firstHolding(it->second, from, to);
}

void PageGrid::mark(int axis, int coordinate, int pixel, int from, int to) {
    auto& list = marks_[axis][coordinate];
    // A mark that already says the same over all of this extent is enough.
    for (const Mark& m : list)
        if (m.pixel == pixel && m.from <= from && m.to >= to) return;
    list.push_back(Mark{pixel, from, to});
}

int PageGrid::edge(int axis, int coordinate, int from, int to) const {
    if (const Mark* m = markAt(axis, coordinate, from, to)) return m->pixel;
    int pixel = Graphics::pixelEdge(device(axis, coordinate));
    const auto& marks = marks_[axis];
    for (auto below = marks.lower_bound(coordinate); below != marks.begin();) {
        --below;
        if (below->first < coordinate - kReach) break;
        if (const Mark* m = firstHolding(below->second, from, to)) {
            pixel = std::max(pixel, m->pixel);
            break;
        }
    }
    for (auto above = marks.upper_bound(coordinate); above != marks.end() && above->first <= coordinate + kReach;
         ++above) {
        if (const Mark* m = firstHolding(above->second, from, to)) {
            pixel = std::min(pixel, m->pixel);
            break;
        }
    }
    return pixel;
}

PageGrid::Pixels PageGrid::place(const Box& box) const {
    Pixels p{Graphics::PixelSpan{edge(0, box.x0, box.y0, box.y1), edge(0, box.x1, box.y0, box.y1)},
             Graphics::PixelSpan{edge(1, box.y0, box.x0, box.x1), edge(1, box.y1, box.x0, box.x1)}};
    if (box.x1 > box.x0) p[0].end = std::max(p[0].end, p[0].begin + 1);
    if (box.y1 > box.y0) p[1].end = std::max(p[1].end, p[1].begin + 1);
    return p;
}

std::array<int, 4> PageGrid::placeAxis(int axis, int first, int last, int firstWidth, int lastWidth, int from, int to) {
    const int firstThickness = thickness(axis, firstWidth), lastThickness = thickness(axis, lastWidth);
    // The first side: against its inner edge if that is decided, else
    // against its outer edge.
    int outFirst = 0, inFirst = 0;
    if (const Mark* m = firstWidth > 0 ? markAt(axis, first + firstWidth, from, to) : nullptr) {
        inFirst = m->pixel;
        outFirst = inFirst - firstThickness;
    } else {
        outFirst = edge(axis, first, from, to);
        inFirst = outFirst + firstThickness;
    }
    // The last side likewise; the first side's edges are decided now (an
    // <hr>'s bottom side lies against its top side's inner edge).
    auto decided = [&](int coordinate) -> const int* {
        if (coordinate == first + firstWidth) return &inFirst;
        if (coordinate == first) return &outFirst;
        return nullptr;
    };
    auto edgeOf = [&](int coordinate) {
        const int* d = decided(coordinate);
        return d ? *d : edge(axis, coordinate, from, to);
    };
    int outLast = 0, inLast = 0;
    const int* innerDecided = lastWidth > 0 ? decided(last - lastWidth) : nullptr;
    const Mark* innerMark = lastWidth > 0 && !innerDecided ? markAt(axis, last - lastWidth, from, to) : nullptr;
    if (innerDecided || innerMark) {
        inLast = innerDecided ? *innerDecided : innerMark->pixel;
        outLast = inLast + lastThickness;
    } else {
        outLast = edgeOf(last);
        inLast = outLast - lastThickness;
    }
    // Bands stay inside the box, the first side first, cut to the room left.
    outLast = std::max(outLast, outFirst);
    inFirst = std::min(inFirst, outLast);
    inLast = std::clamp(inLast, inFirst, outLast);

    mark(axis, first, outFirst, from, to);
    if (firstWidth > 0) mark(axis, first + firstWidth, inFirst, from, to);
    mark(axis, last, outLast, from, to);
    if (lastWidth > 0) mark(axis, last - lastWidth, inLast, from, to);
    return {outFirst, inFirst, inLast, outLast};
}

PageGrid::Placement PageGrid::placeBorder(const Box& box, const Widths& widths) {
    const auto x = placeAxis(0, box.x0, box.x1, widths.left, widths.right, box.y0, box.y1);
    const auto y = placeAxis(1, box.y0, box.y1, widths.top, widths.bottom, box.x0, box.x1);
    return Placement{Pixels{Graphics::PixelSpan{x[0], x[3]}, Graphics::PixelSpan{y[0], y[3]}},
                     Pixels{Graphics::PixelSpan{x[1], x[2]}, Graphics::PixelSpan{y[1], y[2]}}};
}

PageGrid::Pixels PageGrid::placeWithin(const Box& box, const Box& borderBox, const Widths& widths,
                                       const Placement& placement) const {
    Pixels p = place(box);
    auto onBorder = [](int coordinate, int outer, int inner, int outerPixel, int innerPixel, int& pixel) {
        if (coordinate == outer)
            pixel = outerPixel;
        else if (coordinate == inner)
            pixel = innerPixel;
    };
    onBorder(box.x0, borderBox.x0, borderBox.x0 + widths.left, placement.outer[0].begin, placement.inner[0].begin,
             p[0].begin);
    onBorder(box.x1, borderBox.x1, borderBox.x1 - widths.right, placement.outer[0].end, placement.inner[0].end,
             p[0].end);
    onBorder(box.y0, borderBox.y0, borderBox.y0 + widths.top, placement.outer[1].begin, placement.inner[1].begin,
             p[1].begin);
    onBorder(box.y1, borderBox.y1, borderBox.y1 - widths.bottom, placement.outer[1].end, placement.inner[1].end,
             p[1].end);
    return p;
}

}  // namespace kest::web
