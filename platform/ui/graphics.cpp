#include "platform/ui/graphics.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "platform/ui/border_painter.h"
#include "platform/ui/border_shape.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/pixel_clip.h"
#include "platform/ui/raster_image.h"
#include "platform/ui/shape_outline.h"

namespace kest {

namespace {

// How the current transform maps user space onto device pixels.
struct DeviceMapping {
    cairo_matrix_t m;

    // Rectangles stay upright, unmirrored rectangles: their edges can be put
    // on whole device pixels.
    bool upright() const { return std::fabs(m.xy) < 1e-12 && std::fabs(m.yx) < 1e-12 && m.xx > 0 && m.yy > 0; }
    // Device pixels per user unit along the user's x and y axes.
    double perUnitX() const { return std::hypot(m.xx, m.yx); }
    double perUnitY() const { return std::hypot(m.xy, m.yy); }
};

DeviceMapping deviceMapping(cairo_t* cr) {
    DeviceMapping d;
    cairo_get_matrix(cr, &d.m);
    return d;
}

using PixelRun = Graphics::PixelSpan;

// The pixels between two device coordinates once both are on pixel edges:
// at least one, so nothing with a size rounds away.
PixelRun pixelRun(double from, double to) {
    PixelRun run{Graphics::pixelEdge(std::min(from, to)), Graphics::pixelEdge(std::max(from, to))};
    run.end = std::max(run.end, run.begin + 1);
    return run;
}

// A thin piece's thickness in whole device pixels, rounded once: a user
// unit counts as `perUnit` rounded to whole pixels (at least one), so a
// two-point line is twice a one-point one, as at 2; halves go up, and a piece
// is never under one pixel.
int thinThickness(double userLength, double perUnit) {
    const double unit = std::max(1.0, std::floor(std::min(perUnit, 1e6) + 0.5));
    return std::max(
        1, int(std::floor(std::min(std::fabs(userLength) * unit, double(Graphics::kPixelLimit)) + 0.5 + 1e-7)));
}

using borders::Polygon;
using PixelRect = Graphics::PixelRect;
using PixelSpan = Graphics::PixelSpan;
using pixel_clip::addPixels;
using pixel_clip::addPolygon;
using pixel_clip::clipPixels;
using pixel_clip::clipWindow;
using pixel_clip::common;
using pixel_clip::isEmpty;
using pixel_clip::limited;

bool sameEdge(double a, double b) { return std::fabs(a - b) < 1e-4; }

bool isFinite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Whether a rectangle's corners are all finite.
bool isFinite(const Rect& r) { return isFinite(r.origin) && std::isfinite(r.maxX()) && std::isfinite(r.maxY()); }

// A box's radii within Graphics::kPixelLimit, or nullopt where one is no
// number.
std::optional<CornerRadii> drawableRadii(CornerRadii radii) {
    for (CornerRadii::Corner* c : {&radii.topLeft, &radii.topRight, &radii.bottomRight, &radii.bottomLeft}) {
        if (std::isnan(c->x) || std::isnan(c->y)) return std::nullopt;
        c->x = std::min(c->x, double(Graphics::kPixelLimit)), c->y = std::min(c->y, double(Graphics::kPixelLimit));
    }
    return radii;
}

shapes::Mapping mappingOf(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return shapes::Mapping{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

// The window a shape is clipped to (clipWindow), whatever the matrix.
PixelRect deviceWindow(cairo_t* cr) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    const PixelRect window = clipWindow(cr);
    cairo_restore(cr);
    return window;
}

// Adds an outline in device pixels to the path, whatever the matrix.
void addDevicePolygon(cairo_t* cr, const Polygon& polygon) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    addPolygon(cr, polygon);
    cairo_restore(cr);
}

}  // namespace

int Graphics::pixelEdge(double device) {
    return int(std::floor(std::clamp(device, -double(kPixelLimit), double(kPixelLimit)) + 0.5 + 1e-7));
}

Graphics::Graphics(cairo_t* cr) : cr_(cr) {}

Graphics::~Graphics() = default;

void Graphics::save() {
    cairo_save(cr_);
    savedAlpha_.push_back(alpha_);
    savedBoxes_.push_back(boxes_.size());
}

void Graphics::restore() {
    if (savedAlpha_.empty()) return;  // unbalanced restore: ignore
    cairo_restore(cr_);
    alpha_ = savedAlpha_.back();
    savedAlpha_.pop_back();
    boxes_.resize(std::min(boxes_.size(), savedBoxes_.back()));
    savedBoxes_.pop_back();
}

void Graphics::translate(double dx, double dy) { transformBy(1, 0, 0, 1, dx, dy); }

void Graphics::transformBy(double xx, double yx, double xy, double yy, double x0, double y0) {
    cairo_matrix_t by, now;
    cairo_matrix_init(&by, xx, yx, xy, yy, x0, y0);
    cairo_get_matrix(cr_, &now);
    cairo_matrix_multiply(&now, &by, &now);
    if (!shapes::Mapping{now.xx, now.yx, now.xy, now.yy, now.x0, now.y0}.usable()) {
        // What follows has no place on the device: it is not drawn.
        alpha_ = 0;
        clipToNothing();
        return;
    }
    cairo_set_matrix(cr_, &now);
}

void Graphics::setBox(const Rect& bounds) {
    Box box;
    const DeviceMapping d = deviceMapping(cr_);
    if (d.upright() && isFinite(bounds)) {
        box.placed = true;
        box.from[0] = d.m.xx * bounds.minX() + d.m.x0;
        box.to[0] = d.m.xx * bounds.maxX() + d.m.x0;
        box.from[1] = d.m.yy * bounds.minY() + d.m.y0;
        box.to[1] = d.m.yy * bounds.maxY() + d.m.y0;
        box.thin[0] = bounds.width() <= kThinPoints + 1e-9;
        box.thin[1] = bounds.height() <= kThinPoints + 1e-9;
    }
    boxes_.push_back(box);
}

Graphics::PixelSpan Graphics::span(int axis, double from, double to, double userLength, double perUnit) const {
    if (from > to) std::swap(from, to);
    if (userLength > kThinPoints + 1e-9) return pixelRun(from, to);
    const int t = thinThickness(userLength, perUnit);
    // The innermost box that is not itself thin this way: a thin view's own
    // bounds are the piece, the box it lies in is its parent's.
    for (auto box = boxes_.rbegin(); box != boxes_.rend(); ++box) {
        if (!box->placed) break;
        if (box->thin[axis]) continue;
        if (sameEdge(from, box->from[axis])) {
            const int begin = pixelEdge(box->from[axis]);
            return {begin, begin + t};
        }
        if (sameEdge(to, box->to[axis])) {
            const int end = pixelEdge(box->to[axis]);
            return {end - t, end};
        }
        break;
    }
    const int begin = pixelEdge((from + to - t) / 2);
    return {begin, begin + t};
}

std::array<Graphics::PixelSpan, 2> Graphics::pixelRect(const Rect& r) const {
    const DeviceMapping d = deviceMapping(cr_);
    return {span(0, d.m.xx * r.minX() + d.m.x0, d.m.xx * r.maxX() + d.m.x0, r.width(), d.m.xx),
            span(1, d.m.yy * r.minY() + d.m.y0, d.m.yy * r.maxY() + d.m.y0, r.height(), d.m.yy)};
}

void Graphics::addPixelRect(const Rect& r) {
    if (!deviceMapping(cr_).upright()) {
        addDevicePolygon(cr_, shapes::roundedRect(mappingOf(cr_), r, 0, 0, deviceWindow(cr_)));
        return;
    }
    // Cut to the clip, so that cairo gets no coordinate it cannot hold.
    const PixelRect pixels = pixelRect(r);
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    addPixels(cr_, common(pixels, clipWindow(cr_)));
    cairo_restore(cr_);
}

void Graphics::scale(double sx, double sy) {
    if (sx != 0 && sy != 0) transformBy(sx, 0, 0, sy, 0, 0);
}

void Graphics::clipToRect(const Rect& r) { clipToRoundedRect(r, 0); }

void Graphics::clipToRoundedRect(const Rect& r, double radius) {
    if (!isFinite(r) || std::isnan(radius)) {
        clipToNothing();
        return;
    }
    roundedRectPath(r, radius);
    cairo_clip(cr_);
}

void Graphics::clipToNothing() {
    cairo_new_path(cr_);
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_rectangle(cr_, 0, 0, 0, 0);
    cairo_restore(cr_);
    cairo_clip(cr_);
}

void Graphics::clipInside(const Rect& r, const EdgeInsets& border) {
    const DeviceMapping d = deviceMapping(cr_);
    if (!isFinite(r) || !std::isfinite(border.top) || !std::isfinite(border.left) || !std::isfinite(border.bottom) ||
        !std::isfinite(border.right)) {
        clipToNothing();
        return;
    }
    if (!d.upright() || r.isEmpty()) {
        clipToRect(r.inset(border));
        return;
    }
    const auto [across, down] = pixelRect(r);
    auto pixels = [](double width, double perUnit) {
        return int(std::ceil(std::min(std::max(0.0, width) * perUnit, double(kPixelLimit)) - 1e-6));
    };
    const int left = across.begin + pixels(border.left, d.m.xx);
    const int right = std::max(left, across.end - pixels(border.right, d.m.xx));
    const int top = down.begin + pixels(border.top, d.m.yy);
    const int bottom = std::max(top, down.end - pixels(border.bottom, d.m.yy));
    cairo_new_path(cr_);
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    addPixels(cr_, common(PixelRect{PixelSpan{left, right}, PixelSpan{top, bottom}}, clipWindow(cr_)));
    cairo_restore(cr_);
    cairo_clip(cr_);
}

void Graphics::setAlpha(double alpha) { alpha_ *= std::isnan(alpha) ? 0 : std::clamp(alpha, 0.0, 1.0); }

double Graphics::alpha() const { return alpha_; }

void Graphics::beginLayer(double alpha) {
    layerAlpha_.push_back(std::isnan(alpha) ? 0 : alpha_ * std::clamp(alpha, 0.0, 1.0));
    save();
    alpha_ = 1;
    cairo_push_group(cr_);
}

void Graphics::endLayer() {
    if (layerAlpha_.empty()) return;
    double alpha = layerAlpha_.back();
    layerAlpha_.pop_back();
    cairo_pattern_t* group = cairo_pop_group(cr_);
    restore();
    cairo_set_source(cr_, group);
    cairo_paint_with_alpha(cr_, alpha);
    cairo_pattern_destroy(group);
}

void Graphics::concat(const Transform& t) { transformBy(t.a, t.b, t.c, t.d, t.tx, t.ty); }

void Graphics::setSource(const Color& c) {
    // A component that is no number counts as none.
    auto part = [](double v) { return std::isnan(v) ? 0.0 : v; };
    cairo_set_source_rgba(cr_, part(c.r), part(c.g), part(c.b), part(c.a) * alpha_);
}

void Graphics::roundedRectPath(const Rect& r, double radius) {
    cairo_new_path(cr_);
    if (!(r.width() > 0 && r.height() > 0)) return;
    if (!(radius > 0)) {
        addPixelRect(r);
        return;
    }
    addDevicePolygon(cr_, shapes::roundedRect(mappingOf(cr_), r, radius, radius, deviceWindow(cr_)));
}

void Graphics::fillRect(const Rect& r, const Color& c) { fillRoundedRect(r, 0, c); }

void Graphics::fillBottomPixelRow(const Rect& r, const Color& c) {
    if (!isFinite(r) || r.isEmpty() || c.isClear()) return;
    const DeviceMapping d = deviceMapping(cr_);
    if (d.upright()) {
        const PixelRun across = pixelRect(r)[0];
        const int bottom = pixelEdge(d.m.yy * r.maxY() + d.m.y0);
        cairo_save(cr_);
        cairo_identity_matrix(cr_);
        addPixels(cr_, common(PixelRect{across, PixelSpan{bottom - 1, bottom}}, clipWindow(cr_)));
        cairo_restore(cr_);
    } else {
        const double h = std::min(r.height(), 1 / std::max(d.perUnitY(), 1e-6));
        cairo_new_path(cr_);
        addPixelRect(Rect{r.minX(), r.maxY() - h, r.width(), h});
    }
    setSource(c);
    cairo_fill(cr_);
}

void Graphics::strokeRect(const Rect& r, const Color& c, double lineWidth) { strokeRoundedRect(r, 0, c, lineWidth); }

void Graphics::fillRoundedRect(const Rect& r, double radius, const Color& c) {
    if (!isFinite(r) || std::isnan(radius) || r.isEmpty()) return;
    if (c.isPattern()) {
        save();
        clipToRoundedRect(r, radius);
        fillPattern(c.patternImage, r);
        restore();
        return;
    }
    if (c.isClear()) return;
    roundedRectPath(r, radius);
    setSource(c);
    cairo_fill(cr_);
}

void Graphics::strokeRoundedRect(const Rect& r, double radius, const Color& c, double lineWidth) {
    if (!isFinite(r) || std::isnan(radius) || !std::isfinite(lineWidth)) return;
    if (r.isEmpty() || c.isClear() || lineWidth <= 0) return;
    if (radius <= 0 && deviceMapping(cr_).upright()) {
        const BorderSide side{lineWidth, c};
        strokeBorder(r, BoxBorder{side, side, side, side});
        return;
    }
    // The line lies inside the rectangle, so that a 1-point border stays
    // within the box: the band between the outline of the line's middle
    // moved half the width out and half in, as a stroke of it has it (a
    // curve too tight for the inner edge leaves it a square corner).
    const double w = std::min(lineWidth, std::min(r.width(), r.height()) / 2);
    const Rect middle = r.insetBy(w / 2, w / 2);
    const double bend = std::clamp(radius - w / 2, 0.0, std::min(middle.width(), middle.height()) / 2);
    const Rect inner = r.insetBy(w, w);
    const double outerRadius = bend > 0 ? bend + w / 2 : 0, innerRadius = std::max(0.0, bend - w / 2);
    const shapes::Mapping m = mappingOf(cr_);
    const PixelRect window = deviceWindow(cr_);
    cairo_new_path(cr_);
    addDevicePolygon(cr_, shapes::roundedRect(m, r, outerRadius, outerRadius, window));
    addDevicePolygon(cr_, shapes::roundedRect(m, inner, innerRadius, innerRadius, window));
    fillEvenOdd(c);
}

void Graphics::fillEvenOdd(const Color& c) {
    cairo_save(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    setSource(c);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void Graphics::strokeBorder(const Rect& r, const BoxBorder& border) {
    if (!isFinite(r) || r.isEmpty()) return;
    const DeviceMapping d = deviceMapping(cr_);
    if (d.upright()) {
        // Each band as thick as a thin piece of its width, inside the box's
        // pixels, the first side of each axis first, cut to the room left.
        const PixelRect outer = pixelRect(r);
        auto inside = [&](const BorderSide& first, const BorderSide& last, const PixelSpan& run, double perUnit) {
            auto thickness = [&](const BorderSide& s, int room) {
                return borders::isShown(s) ? std::min(thinThickness(s.width, perUnit), room) : 0;
            };
            const int a = thickness(first, run.length());
            const int b = thickness(last, run.length() - a);
            return PixelSpan{run.begin + a, run.end - b};
        };
        fillBorder(outer,
                   PixelRect{inside(border.left, border.right, outer[0], d.m.xx),
                             inside(border.top, border.bottom, outer[1], d.m.yy)},
                   border);
        return;
    }
    const double top = std::min(borders::isShown(border.top) ? border.top.width : 0, r.height());
    const double bottom = std::min(borders::isShown(border.bottom) ? border.bottom.width : 0, r.height() - top);
    const double left = std::min(borders::isShown(border.left) ? border.left.width : 0, r.width());
    const double right = std::min(borders::isShown(border.right) ? border.right.width : 0, r.width() - left);
    const double middle = r.height() - top - bottom;
    const std::pair<const BorderSide*, Rect> bands[] = {
        {&border.top, Rect{r.minX(), r.minY(), r.width(), top}},
        {&border.bottom, Rect{r.minX(), r.maxY() - bottom, r.width(), bottom}},
        {&border.left, Rect{r.minX(), r.minY() + top, left, middle}},
        {&border.right, Rect{r.maxX() - right, r.minY() + top, right, middle}}};
    for (const auto& [side, band] : bands) {
        if (band.width() <= 0 || band.height() <= 0 || !borders::isShown(*side)) continue;
        cairo_new_path(cr_);
        addPixelRect(band);
        setSource(side->color);
        cairo_fill(cr_);
    }
}

bool CornerRadii::isSquare() const {
    for (const Corner& c : corners())
        if (c.x > 0 && c.y > 0) return false;
    return true;
}

void Graphics::fillBorder(const PixelRect& outerGiven, const PixelRect& innerGiven, const BoxBorder& border,
                          const CornerRadii& radiiGiven) {
    const std::optional<CornerRadii> drawable = drawableRadii(radiiGiven);
    if (!drawable) return;
    const CornerRadii& radii = *drawable;
    // What comes in is kept within kPixelLimit, the inner rectangle within
    // the outer one, so that no sum below overflows.
    const PixelRect outer = limited(outerGiven);
    PixelRect inner = limited(innerGiven);
    for (int a = 0; a < 2; ++a) {
        inner[a].begin = std::clamp(inner[a].begin, outer[a].begin, std::max(outer[a].begin, outer[a].end));
        inner[a].end = std::clamp(inner[a].end, inner[a].begin, std::max(inner[a].begin, outer[a].end));
    }
    const std::array<const BorderSide*, 4> sides{&border.top, &border.right, &border.bottom, &border.left};
    const borders::Thickness t = borders::thicknessOf(outer, inner);
    bool any = false;
    for (int s = 0; s < 4; ++s) any = any || (t[s] > 0 && borders::isShown(*sides[s]));
    if (!any) return;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    borders::BorderPainter painter(cr_, alpha_, outer, inner, border, radii);
    const BorderSide* colour = painter.oneColour();
    if (colour && borders::fitRadii(outer, radii).isSquare()) {
        // The top and bottom bands reach across the left and right ones,
        // which lie between them.
        const PixelSpan across = outer[0];
        const std::pair<const BorderSide*, PixelRect> bands[] = {
            {&border.top, PixelRect{across, PixelSpan{outer[1].begin, inner[1].begin}}},
            {&border.bottom, PixelRect{across, PixelSpan{inner[1].end, outer[1].end}}},
            {&border.left, PixelRect{PixelSpan{outer[0].begin, inner[0].begin}, inner[1]}},
            {&border.right, PixelRect{PixelSpan{inner[0].end, outer[0].end}, inner[1]}}};
        const PixelRect cut = clipWindow(cr_);
        cairo_new_path(cr_);
        for (const auto& [side, band] : bands)
            if (borders::isShown(*side)) addPixels(cr_, common(band, cut));
        setSource(colour->color);
        cairo_fill(cr_);
    } else {
        painter.paint();
    }
    cairo_restore(cr_);
}

void Graphics::fillPixels(const PixelRect& given, const Color& c, const CornerRadii& radiiGiven) {
    const PixelRect r = limited(given);
    const std::optional<CornerRadii> radii = drawableRadii(radiiGiven);
    if (isEmpty(r) || c.isClear() || !radii) return;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_new_path(cr_);
    addPolygon(cr_, borders::roundedOutline(r, borders::fitRadii(r, *radii), clipWindow(cr_)));
    setSource(c);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void Graphics::clipToPixels(const PixelRect& given, const CornerRadii& radiiGiven) {
    const std::optional<CornerRadii> radii = drawableRadii(radiiGiven);
    if (!radii) {
        clipToNothing();
        return;
    }
    const PixelRect r = limited(given);
    cairo_new_path(cr_);
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    const Polygon outline =
        isEmpty(r) ? Polygon{} : borders::roundedOutline(r, borders::fitRadii(r, *radii), clipWindow(cr_));
    if (outline.empty())
        cairo_rectangle(cr_, 0, 0, 0, 0);
    else
        addPolygon(cr_, outline);
    cairo_restore(cr_);
    cairo_clip(cr_);
}

std::optional<std::array<Graphics::AxisMapping, 2>> Graphics::uprightMapping() const {
    const DeviceMapping d = deviceMapping(cr_);
    if (!d.upright()) return std::nullopt;
    return std::array<AxisMapping, 2>{AxisMapping{d.m.xx, d.m.x0}, AxisMapping{d.m.yy, d.m.y0}};
}

void Graphics::fillEllipse(const Rect& r, const Color& c) {
    if (!isFinite(r) || r.isEmpty() || c.isClear()) return;
    cairo_new_path(cr_);
    addDevicePolygon(cr_, shapes::roundedRect(mappingOf(cr_), r, r.width() / 2, r.height() / 2, deviceWindow(cr_)));
    setSource(c);
    cairo_fill(cr_);
}

void Graphics::drawLine(Point from, Point to, const Color& c, double lineWidth) {
    if (!isFinite(from) || !isFinite(to) || !std::isfinite(lineWidth)) return;
    if (c.isClear() || lineWidth <= 0) return;
    cairo_new_path(cr_);
    // Ends that differ by no more than a rounding error (a sine of pi) count
    // as level or plumb.
    auto same = [](double a, double b) {
        return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
    };
    const bool level = same(from.y, to.y), plumb = same(from.x, to.x);
    if ((level || plumb) && deviceMapping(cr_).upright()) {
        // Level or plumb: the band the line covers, a thin piece on pixels.
        if (level && plumb) return;
        const Rect band =
            level ? Rect{std::min(from.x, to.x), (from.y + to.y - lineWidth) / 2, std::fabs(to.x - from.x), lineWidth}
                  : Rect{(from.x + to.x - lineWidth) / 2, std::min(from.y, to.y), lineWidth, std::fabs(to.y - from.y)};
        addPixelRect(band);
        setSource(c);
        cairo_fill(cr_);
        return;
    }
    addDevicePolygon(cr_, shapes::lineBand(mappingOf(cr_), from, to, lineWidth, deviceWindow(cr_)));
    setSource(c);
    cairo_fill(cr_);
}

namespace {

// One axis of an image drawn in three parts, start cap, middle and end cap:
// the length of the raster of the whole image, and the parts' edges in that
// raster and in the destination's pixels (counted from its start).
struct AxisParts {
    int rasterLength = 1;
    std::array<int, 4> source{};
    std::array<int, 4> destination{};
};

// The whole image stretched over `length` pixels, drawn at that size.
AxisParts wholeAxis(int length) { return AxisParts{length, {0, 0, length, length}, {0, 0, length, length}}; }

// Lays out one axis of an image `imageLength` points long with caps of
// `startCap` and `endCap` points, drawn at `pixelsPerPoint` into `length`
// pixels. The caps are copied pixel for pixel from a raster of the whole
// image at about that scale and the middle takes the rest, so the corners
// keep their shape. Every part with a source keeps at least a pixel; when
// the caps would leave the middle none, they shrink in proportion (the
// raster is drawn smaller). With no caps, or no middle between them, the
// whole image stretches. A thin picture (a line of two tones) is drawn from
// a raster in which the caps end on whole pixels where one of the
// destination's length or within a pixel of that scale has them so: its
// tones stay apart, with no blended row between.
AxisParts layoutAxis(double imageLength, double startCap, double endCap, double pixelsPerPoint, int length, bool thin) {
    startCap = std::clamp(startCap, 0.0, imageLength);
    endCap = std::clamp(endCap, 0.0, imageLength - startCap);
    const double middle = imageLength - startCap - endCap;
    if ((startCap == 0 && endCap == 0) || middle <= 0) return wholeAxis(length);
    auto edgesAt = [&](int raster) {
        return std::array<int, 4>{0, int(std::lround(startCap * raster / imageLength)),
                                  int(std::lround((imageLength - endCap) * raster / imageLength)), raster};
    };
    auto capsOf = [](const std::array<int, 4>& e) { return e[1] + e[3] - e[2]; };
    auto complete = [&](int raster) {
        const auto e = edgesAt(raster);
        return (startCap == 0 || e[1] > 0) && e[2] > e[1] && (endCap == 0 || e[3] > e[2]);
    };
    auto fits = [&](int raster) { return complete(raster) && capsOf(edgesAt(raster)) < length; };

    const int natural = std::max(1, int(std::lround(imageLength * pixelsPerPoint)));
    int raster = natural;
    auto capsOnPixels = [&](int r) {
        const double start = startCap * r / imageLength, end = (imageLength - endCap) * r / imageLength;
        return std::fabs(start - std::round(start)) < 1e-6 && std::fabs(end - std::round(end)) < 1e-6;
    };
    if (thin) {
        for (int candidate : {length, natural, natural - 1, natural + 1}) {
            if (candidate < 1 || !capsOnPixels(candidate) || !complete(candidate)) continue;
            raster = candidate;
            break;
        }
    }
    while (!complete(raster) && raster < 4 * natural + 8) ++raster;
    if (!fits(raster)) {
        const int larger = raster;
        raster = std::clamp(int(raster * double(length - 1) / std::max(1, capsOf(edgesAt(raster)))), 1, larger);
        while (raster > 1 && !fits(raster)) --raster;
        while (raster + 1 < larger && fits(raster + 1)) ++raster;
        if (!fits(raster)) return wholeAxis(length);  // too short for three parts
    }
    const auto e = edgesAt(raster);
    return AxisParts{raster, e, {0, e[1], length - (e[3] - e[2]), length}};
}

// One axis laid out as layoutAxis does, over a grid of `grid` pixels that
// stands for the destination's `length`: the destination itself, or a
// shorter grid when the raster, or with `gridLimit` the grid, would be longer
// than its limit. The shorter grid is laid out as for a smaller scale, the
// caps keeping their share, and stretched back over the destination.
struct AxisPlan {
    AxisParts parts;
    int grid = 1;
};

AxisPlan planAxis(double imageLength, double startCap, double endCap, double pixelsPerPoint, int length,
                  int rasterLimit, int gridLimit, bool thin) {
    AxisPlan plan{layoutAxis(imageLength, startCap, endCap, pixelsPerPoint, length, thin), length};
    double factor = 1;
    // Each turn shrinks the factor by at least the raster's excess; a few
    // are enough for the rounding of the caps to settle.
    for (int turn = 0; turn < 8 && (plan.parts.rasterLength > rasterLimit || plan.grid > gridLimit); ++turn) {
        factor *= std::min(double(rasterLimit) / std::max(rasterLimit, plan.parts.rasterLength),
                           double(gridLimit) / std::max(gridLimit, plan.grid));
        if (turn > 0) factor *= 0.99;
        plan.grid = std::clamp(int(length * factor), 1, gridLimit);
        plan.parts = layoutAxis(imageLength, startCap, endCap, pixelsPerPoint * factor, plan.grid, thin);
    }
    if (plan.parts.rasterLength > rasterLimit) {
        plan.grid = std::min({length, rasterLimit, gridLimit});
        plan.parts = wholeAxis(plan.grid);
    }
    return plan;
}

// The plan's parts with their destination edges stretched from its grid
// over `length` pixels.
AxisParts stretchedOver(const AxisPlan& plan, int length) {
    AxisParts parts = plan.parts;
    if (plan.grid == length) return parts;
    for (int& edge : parts.destination) edge = int(std::lround(double(edge) * length / plan.grid));
    parts.destination[3] = length;
    return parts;
}

// Paints the nine parts of `raster` laid out by `across` and `down`, the
// destination's top-left corner at device pixel (x, y), within `window`.
// The context's matrix is the identity: each part fills whole pixels with no
// soft edge, and two parts share the edge between them.
void paintParts(cairo_t* cr, cairo_surface_t* raster, const AxisParts& across, const AxisParts& down, int x, int y,
                double alpha, const PixelRect& window) {
    for (int row = 0; row < 3; ++row) {
        const int sy = down.source[row], sh = down.source[row + 1] - sy;
        const int dy = y + down.destination[row], dh = down.destination[row + 1] - down.destination[row];
        if (sh <= 0 || dh <= 0) continue;
        for (int col = 0; col < 3; ++col) {
            const int sx = across.source[col], sw = across.source[col + 1] - sx;
            const int dx = x + across.destination[col], dw = across.destination[col + 1] - across.destination[col];
            if (sw <= 0 || dw <= 0) continue;
            // Sample only inside the part, so that it does not blend with
            // its neighbours in the raster where it is stretched.
            cairo_surface_t* part = cairo_surface_create_for_rectangle(raster, sx, sy, sw, sh);
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part);
            cairo_matrix_t m;
            cairo_matrix_init_scale(&m, double(sw) / dw, double(sh) / dh);
            cairo_matrix_translate(&m, -dx, -dy);
            cairo_pattern_set_matrix(pattern, &m);
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
            if (sw == dw && sh == dh) cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
            cairo_save(cr);
            addPixels(cr, common(PixelRect{PixelSpan{dx, dx + dw}, PixelSpan{dy, dy + dh}}, window));
            cairo_clip(cr);
            cairo_set_source(cr, pattern);
            cairo_paint_with_alpha(cr, alpha);
            cairo_restore(cr);
            cairo_pattern_destroy(pattern);
            cairo_surface_destroy(part);
        }
    }
}

// Paints the whole of `surface` stretched over `dst` in user space.
void paintSurface(cairo_t* cr, cairo_surface_t* surface, const Rect& dst, double alpha) {
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    if (dst.width() <= 0 || dst.height() <= 0 || w <= 0 || h <= 0) return;
    cairo_save(cr);
    cairo_new_path(cr);
    addDevicePolygon(cr, shapes::roundedRect(mappingOf(cr), dst, 0, 0, deviceWindow(cr)));
    cairo_clip(cr);
    cairo_translate(cr, dst.x(), dst.y());
    cairo_scale(cr, dst.width() / w, dst.height() / h);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

}  // namespace

bool Graphics::drawImage(std::string_view name, const Rect& r, const EdgeInsets& caps) {
    if (!isFinite(r) || r.isEmpty() || alpha_ <= 0) return false;
    auto image = ImageLoader::named(name);
    return image && drawImage(*image, r, caps);
}

bool Graphics::drawImage(const Image& image, const Rect& r, const EdgeInsets& caps) {
    if (!isFinite(r) || r.isEmpty() || alpha_ <= 0 || image.width() <= 0 || image.height() <= 0) return false;
    if (!std::isfinite(caps.top) || !std::isfinite(caps.left) || !std::isfinite(caps.bottom) ||
        !std::isfinite(caps.right))
        return false;
    const DeviceMapping device = deviceMapping(cr_);
    const bool upright = device.upright();
    // The destination in device pixels: its own pixels when upright, else
    // a grid of its size in pixels that the transform then carries.
    auto gridLength = [](double pixels) {
        return std::max(1, int(std::lround(std::min(pixels, double(kPixelLimit)))));
    };
    std::array<PixelRun, 2> place{PixelRun{0, gridLength(r.width() * device.perUnitX())},
                                  PixelRun{0, gridLength(r.height() * device.perUnitY())}};
    if (upright) place = pixelRect(r);
    const auto [across, down] = place;
    // No raster is drawn longer than the image allows: past that, the
    // picture is drawn from the largest one, scaled. A turned picture is
    // put together in a grid of no more than that either.
    const int limit = image.maxRasterSide();
    const int gridLimit = upright ? std::numeric_limits<int>::max() : limit;
    const AxisPlan h = planAxis(image.width(), caps.left, caps.right, device.perUnitX(), across.length(), limit,
                                gridLimit, r.width() <= kThinPoints + 1e-9);
    const AxisPlan v = planAxis(image.height(), caps.top, caps.bottom, device.perUnitY(), down.length(), limit,
                                gridLimit, r.height() <= kThinPoints + 1e-9);
    cairo_surface_t* raster = image.raster(h.parts.rasterLength, v.parts.rasterLength);
    if (!raster) return false;
    if (upright) {
        cairo_save(cr_);
        cairo_identity_matrix(cr_);
        paintParts(cr_, raster, stretchedOver(h, across.length()), stretchedOver(v, down.length()), across.begin,
                   down.begin, alpha_, clipWindow(cr_));
        cairo_restore(cr_);
        return true;
    }
    // Turned or mirrored. A picture in one part is its raster, scaled.
    auto onePart = [](const AxisParts& parts) { return parts.source[1] == 0 && parts.source[2] == parts.rasterLength; };
    if (onePart(h.parts) && onePart(v.parts)) {
        paintSurface(cr_, raster, r, alpha_);
        return true;
    }
    // The parts are put together first and drawn as one picture, so that no
    // seam shows between them: only the part of the grid inside the clip,
    // so that what is built follows the screen's size, not the picture's.
    double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
    const double perGridX = h.grid / r.width(), perGridY = v.grid / r.height();
    auto gridSpan = [](double from, double to, int grid) {
        return PixelRun{std::clamp(int(std::floor(from)), 0, grid), std::clamp(int(std::ceil(to)), 0, grid)};
    };
    const PixelRun gx = gridSpan((cx0 - r.minX()) * perGridX, (cx1 - r.minX()) * perGridX, h.grid);
    const PixelRun gy = gridSpan((cy0 - r.minY()) * perGridY, (cy1 - r.minY()) * perGridY, v.grid);
    if (gx.length() <= 0 || gy.length() <= 0) return true;  // wholly clipped away
    cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gx.length(), gy.length());
    const bool made = cairo_surface_status(part) == CAIRO_STATUS_SUCCESS;
    if (made) {
        cairo_t* partCr = cairo_create(part);
        paintParts(partCr, raster, h.parts, v.parts, -gx.begin, -gy.begin, 1,
                   PixelRect{PixelSpan{0, gx.length()}, PixelSpan{0, gy.length()}});
        cairo_destroy(partCr);
        paintSurface(cr_, part,
                     Rect{r.minX() + gx.begin / perGridX, r.minY() + gy.begin / perGridY, gx.length() / perGridX,
                          gy.length() / perGridY},
                     alpha_);
    }
    cairo_surface_destroy(part);
    return made;
}

bool Graphics::drawImageVisiblePart(const std::shared_ptr<const Image>& image, const Rect& r, VisiblePartCache* cache) {
    if (!image || !isFinite(r) || r.isEmpty() || alpha_ <= 0 || image->width() <= 0 || image->height() <= 0)
        return false;
    double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
    const Rect shown = r.intersection(Rect{cx0, cy0, cx1 - cx0, cy1 - cy0});
    if (shown.isEmpty() || !r.intersects(Rect{cx0, cy0, cx1 - cx0, cy1 - cy0})) return false;
    double ax = 1, ay = 0, bx = 0, by = 1;
    cairo_user_to_device_distance(cr_, &ax, &ay);
    cairo_user_to_device_distance(cr_, &bx, &by);
    const double perPointX = std::hypot(ax, ay), perPointY = std::hypot(bx, by);
    if (cache && cache->raster && cache->image == image && cache->imageRect == r &&
        std::fabs(cache->pixelsPerPointX - perPointX) < 1e-9 && std::fabs(cache->pixelsPerPointY - perPointY) < 1e-9 &&
        cache->userRect.contains(shown)) {
        paintSurface(cr_, cache->raster->surface(), cache->userRect, alpha_);
        return true;
    }
    // Widen the part to whole device pixels, so the raster lands on the pixel grid.
    double x0 = shown.minX(), y0 = shown.minY(), x1 = shown.maxX(), y1 = shown.maxY();
    cairo_user_to_device(cr_, &x0, &y0);
    cairo_user_to_device(cr_, &x1, &y1);
    const double dx0 = std::floor(std::min(x0, x1)), dy0 = std::floor(std::min(y0, y1));
    const double dx1 = std::ceil(std::max(x0, x1)), dy1 = std::ceil(std::max(y0, y1));
    x0 = dx0, y0 = dy0, x1 = dx1, y1 = dy1;
    cairo_device_to_user(cr_, &x0, &y0);
    cairo_device_to_user(cr_, &x1, &y1);
    const Rect placed{std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)};
    const double sx = image->width() / r.width(), sy = image->height() / r.height();
    const Rect part{(placed.x() - r.x()) * sx, (placed.y() - r.y()) * sy, placed.width() * sx, placed.height() * sy};
    auto raster = image->rasterPart(part, int(dx1 - dx0), int(dy1 - dy0));
    if (!raster) return false;
    paintSurface(cr_, raster->surface(), placed, alpha_);
    if (cache) *cache = VisiblePartCache{image, r, placed, perPointX, perPointY, std::move(raster)};
    return true;
}

namespace {

// One axis of copies of a picture over device pixels: where the first copy
// starts and how long each is (device pixels), how many pixels its raster
// has along it, and whether it repeats.
struct TileAxis {
    double origin = 0;
    double length = 1;
    int raster = 1;
    bool repeat = false;
};

// The raster length for a copy `length` device pixels long: about that,
// at least one pixel and no more than `limit`.
int rasterLength(double length, int limit) {
    return std::clamp(int(std::lround(std::min(length, double(limit)))), 1, limit);
}

// `raster` with its edge pixels copied `pad` more times beyond each edge
// along each axis; null on failure. The caller owns the result.
cairo_surface_t* withEdgesRepeated(cairo_surface_t* raster, const std::array<int, 2>& rasterSize,
                                   const std::array<int, 2>& pad) {
    cairo_surface_t* padded =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rasterSize[0] + 2 * pad[0], rasterSize[1] + 2 * pad[1]);
    if (cairo_surface_status(padded) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(padded);
        return nullptr;
    }
    cairo_t* cr = cairo_create(padded);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, raster, pad[0], pad[1]);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_destroy(cr);
    return padded;
}

// Paints the path set on `cr` (under the identity matrix, in device pixels)
// with `raster` laid as copies: `toTile` maps a device step to a step in
// copies (1 a copy's length) along each axis, and `atReference` is where, in
// copies from the first one's start, the device point `reference` lies. The
// whole copies before `reference` are dropped from the pattern's phase, so
// that cairo gets small numbers wherever the copies started; the path itself
// must lie near `reference`, on the clip, and within the one copy along an
// axis that does not repeat.
void paintTiles(cairo_t* cr, cairo_surface_t* raster, const std::array<int, 2>& rasterSize,
                const cairo_matrix_t& toTile, Point reference, std::array<double, 2> atReference,
                const std::array<bool, 2>& repeat, double alpha) {
    for (int a = 0; a < 2; ++a)
        if (repeat[a]) atReference[a] -= std::floor(atReference[a]);
    const double nx = rasterSize[0], ny = rasterSize[1];
    cairo_matrix_t m;
    m.xx = nx * toTile.xx, m.xy = nx * toTile.xy;
    m.yx = ny * toTile.yx, m.yy = ny * toTile.yy;
    m.x0 = nx * atReference[0] - (m.xx * reference.x + m.xy * reference.y);
    m.y0 = ny * atReference[1] - (m.yx * reference.x + m.yy * reference.y);
    // Pixel for pixel where the raster lies on whole device pixels at its
    // own size; else each pixel blends its raster neighbours, across a
    // copy's edge with the next copy where it repeats.
    auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-9; };
    const bool onPixelsX = std::fabs(m.xx - 1) < 1e-9 && std::fabs(m.xy) < 1e-12 && whole(m.x0);
    const bool onPixelsY = std::fabs(m.yy - 1) < 1e-9 && std::fabs(m.yx) < 1e-12 && whole(m.y0);
    // The one pattern repeats both ways where either axis repeats. Along an
    // axis that does not, a copy blended from its raster would blend its
    // edge with the far edge, so its raster's edges are repeated twice (a
    // pixel cut by a turned copy's edge samples beyond it by up to one): the
    // copy's edge then blends only with itself.
    const std::array<int, 2> pad{!repeat[0] && repeat[1] && !onPixelsX ? 2 : 0,
                                 !repeat[1] && repeat[0] && !onPixelsY ? 2 : 0};
    cairo_surface_t* padded = pad[0] || pad[1] ? withEdgesRepeated(raster, rasterSize, pad) : nullptr;
    if (padded) {
        m.x0 += pad[0];
        m.y0 += pad[1];
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(padded ? padded : raster);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_extend(pattern, repeat[0] || repeat[1] ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, onPixelsX && onPixelsY ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_save(cr);
    cairo_clip(cr);
    cairo_set_source(cr, pattern);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    if (padded) cairo_surface_destroy(padded);
}

bool allFinite(const Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// How far from the origin a copy's start is taken (device pixels): far
// enough for any page, near enough that its phase keeps a fraction of a
// pixel.
constexpr double kTileReach = double(1LL << 40);

}  // namespace

bool Graphics::fillPattern(std::string_view imageName, const Rect& r) {
    if (r.isEmpty() || alpha_ <= 0) return false;
    auto image = ImageLoader::named(imageName);
    if (!image || image->width() <= 0 || image->height() <= 0) return false;
    const DeviceMapping d = deviceMapping(cr_);
    if (!d.upright())
        return fillTiles(*image, r, Tiling{Rect{r.origin, Size{image->width(), image->height()}}, true, true});
    // Whole-pixel tiles from the fill's first pixel, no tile's edge blended
    // with the next one's.
    const PixelRect place = pixelRect(r);
    auto tileLength = [](double fill, double tile, double perUnit, int pixels) {
        return std::fabs(fill - tile) < 1e-6 ? pixels : std::max(1, int(std::lround(std::min(tile * perUnit, 1e6))));
    };
    const int pw = tileLength(r.width(), image->width(), d.m.xx, place[0].length());
    const int ph = tileLength(r.height(), image->height(), d.m.yy, place[1].length());
    return fillTilePixels(
        *image, place,
        Tiling{Rect{double(place[0].begin), double(place[1].begin), double(pw), double(ph)}, true, true});
}

bool Graphics::fillTilePixels(const Image& image, const PixelRect& area, const Tiling& tiling) {
    if (alpha_ <= 0 || image.width() <= 0 || image.height() <= 0 || !allFinite(tiling.tile)) return true;
    if (!(tiling.tile.width() > 0) || !(tiling.tile.height() > 0)) return true;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    PixelRect shown = common(limited(area), clipPixels(cr_));
    cairo_restore(cr_);
    const int limit = image.maxRasterSide();
    const bool repeats[2] = {tiling.repeatAcross, tiling.repeatDown};
    const double starts[2] = {tiling.tile.x(), tiling.tile.y()},
                 lengths[2] = {tiling.tile.width(), tiling.tile.height()};
    std::array<TileAxis, 2> axes;
    for (int a = 0; a < 2; ++a) {
        TileAxis& axis = axes[std::size_t(a)];
        axis.repeat = repeats[a];
        const double start = std::clamp(starts[a], -kTileReach, kTileReach);
        const double length = std::min(lengths[a], kTileReach);
        if (axis.repeat) {
            axis.origin = start;
            axis.length = length;
            axis.raster = rasterLength(length, limit);
            if (std::fabs(length - axis.raster) < 1e-6) axis.length = axis.raster;
        } else {
            // The one copy on whole pixels, and nothing drawn past it.
            const PixelSpan copy = pixelRun(start, start + length);
            shown[std::size_t(a)] = common(shown, PixelRect{copy, copy})[std::size_t(a)];
            axis.origin = copy.begin;
            axis.length = copy.length();
            axis.raster = std::min(copy.length(), limit);
        }
    }
    if (isEmpty(shown)) return true;
    cairo_surface_t* raster = image.raster(axes[0].raster, axes[1].raster);
    if (!raster) return false;
    const Point reference{double(shown[0].begin), double(shown[1].begin)};
    cairo_matrix_t toTile;
    cairo_matrix_init_scale(&toTile, 1 / axes[0].length, 1 / axes[1].length);
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_new_path(cr_);
    addPixels(cr_, shown);
    paintTiles(cr_, raster, {axes[0].raster, axes[1].raster}, toTile, reference,
               {(reference.x - axes[0].origin) / axes[0].length, (reference.y - axes[1].origin) / axes[1].length},
               {axes[0].repeat, axes[1].repeat}, alpha_);
    cairo_restore(cr_);
    return true;
}

bool Graphics::fillTiles(const Image& image, const Rect& area, const Tiling& tiling) {
    if (alpha_ <= 0 || image.width() <= 0 || image.height() <= 0 || area.isEmpty()) return true;
    if (!allFinite(area) || !allFinite(tiling.tile) || !(tiling.tile.width() > 0) || !(tiling.tile.height() > 0))
        return true;
    const DeviceMapping d = deviceMapping(cr_);
    const Rect& t = tiling.tile;
    if (d.upright()) {
        const Rect device{d.m.xx * t.x() + d.m.x0, d.m.yy * t.y() + d.m.y0, d.m.xx * t.width(), d.m.yy * t.height()};
        return fillTilePixels(image, pixelRect(area), Tiling{device, tiling.repeatAcross, tiling.repeatDown});
    }
    // Turned, sheared or mirrored: the part of the area the clip's bounds
    // reach, within the copy along an axis that does not repeat, as a
    // polygon on the device.
    double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
    Rect shown = area.intersection(Rect{cx0, cy0, cx1 - cx0, cy1 - cy0});
    if (!tiling.repeatAcross) shown = shown.intersection(Rect{t.x(), shown.y(), t.width(), shown.height()});
    if (!tiling.repeatDown) shown = shown.intersection(Rect{shown.x(), t.y(), shown.width(), t.height()});
    if (shown.isEmpty() || !allFinite(shown)) return true;
    cairo_matrix_t toUser = d.m;
    if (cairo_matrix_invert(&toUser) != CAIRO_STATUS_SUCCESS) return true;
    const int limit = image.maxRasterSide();
    const std::array<int, 2> raster{rasterLength(t.width() * d.perUnitX(), limit),
                                    rasterLength(t.height() * d.perUnitY(), limit)};
    cairo_surface_t* surface = image.raster(raster[0], raster[1]);
    if (!surface) return false;
    // A device step, in copies: the user step it is, over a copy's length.
    cairo_matrix_t toTile;
    toTile.xx = toUser.xx / t.width(), toTile.xy = toUser.xy / t.width();
    toTile.yx = toUser.yx / t.height(), toTile.yy = toUser.yy / t.height();
    toTile.x0 = toTile.y0 = 0;
    Point reference = shown.origin;
    cairo_user_to_device(cr_, &reference.x, &reference.y);
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_identity_matrix(cr_);
    bool first = true;
    for (Point corner : {shown.origin, Point{shown.maxX(), shown.minY()}, Point{shown.maxX(), shown.maxY()},
                         Point{shown.minX(), shown.maxY()}}) {
        cairo_matrix_transform_point(&d.m, &corner.x, &corner.y);
        if (first)
            cairo_move_to(cr_, corner.x, corner.y);
        else
            cairo_line_to(cr_, corner.x, corner.y);
        first = false;
    }
    cairo_close_path(cr_);
    paintTiles(cr_, surface, raster, toTile, reference,
               {(shown.minX() - t.x()) / t.width(), (shown.minY() - t.y()) / t.height()},
               {tiling.repeatAcross, tiling.repeatDown}, alpha_);
    cairo_restore(cr_);
    return true;
}

}  // namespace kest
