/*
 * Works on Graphics::PixelRect as two spans, index 0 for x and 1 for y: clamping, intersecting,
 * emptiness and widening. clipPixels reads cairo's current clip extents and rounds them outward to
 * whole pixels held within cairo's reach, clipWindow widens that result by kClipMargin, and the
 * last two functions add a polygon or a pixel rectangle to cairo's current path.
 */
#include "platform/ui/pixel_clip.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace kest::pixel_clip {

namespace {

// How far from the origin cairo holds a device coordinate, with room to
// spare: it keeps them in 24.8 fixed point, to about 2^23, and wraps past.
constexpr double kCairoReach = 1 << 22;

}  // namespace

PixelRect limited(const PixelRect& r) {
    PixelRect out;
    for (int a = 0; a < 2; ++a) {
        out[a].begin = std::clamp(r[a].begin, -Graphics::kPixelLimit, Graphics::kPixelLimit);
        out[a].end = std::clamp(r[a].end, -Graphics::kPixelLimit, Graphics::kPixelLimit);
    }
    return out;
}

PixelRect common(const PixelRect& a, const PixelRect& b) {
    PixelRect out;
    for (int axis = 0; axis < 2; ++axis) {
        out[axis].begin = std::max(a[axis].begin, b[axis].begin);
        // end is raised to at least begin, so rectangles that miss each other give a zero-length
        // span instead of a negative one, e.g. [0,5) and [8,10) give [8,8).
        out[axis].end = std::max(out[axis].begin, std::min(a[axis].end, b[axis].end));
    }
    return out;
}

bool isEmpty(const PixelRect& r) { return r[0].length() <= 0 || r[1].length() <= 0; }

PixelRect widened(const PixelRect& r, int by) {
    return PixelRect{PixelSpan{r[0].begin - by, r[0].end + by}, PixelSpan{r[1].begin - by, r[1].end + by}};
}

PixelRect clipPixels(cairo_t* cr) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    // Floor for the low edges and ceil for the high edges count partly covered pixels; the clamp
    // keeps the int conversion in range when the clip has no bounds.
    auto edge = [](double v) { return int(std::clamp(v, -kCairoReach, kCairoReach)); };
    return PixelRect{PixelSpan{edge(std::floor(x0)), edge(std::ceil(x1))},
                     PixelSpan{edge(std::floor(y0)), edge(std::ceil(y1))}};
}

PixelRect clipWindow(cairo_t* cr) { return widened(clipPixels(cr), kClipMargin); }

void addPolygon(cairo_t* cr, const borders::Polygon& polygon) {
    // Fewer than three points add nothing to the path.
    if (polygon.size() < 3) return;
    cairo_move_to(cr, polygon[0].x, polygon[0].y);
    for (std::size_t i = 1; i < polygon.size(); ++i) cairo_line_to(cr, polygon[i].x, polygon[i].y);
    cairo_close_path(cr);
}

void addPixels(cairo_t* cr, const PixelRect& r) {
    cairo_rectangle(cr, r[0].begin, r[1].begin, r[0].length(), r[1].length());
}

}  // namespace kest::pixel_clip
