#include "platform/ui/graphics.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "platform/ui/border_shape.h"
#include "platform/ui/image_loader.h"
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

// How far a piece of a border reaches past the band it is laid on through,
// so that the band's edge is antialiased once.
constexpr int kPastBand = 2;

// `r` with each coordinate within Graphics::kPixelLimit of the origin.
PixelRect limited(const PixelRect& r) {
    PixelRect out;
    for (int a = 0; a < 2; ++a) {
        out[a].begin = std::clamp(r[a].begin, -Graphics::kPixelLimit, Graphics::kPixelLimit);
        out[a].end = std::clamp(r[a].end, -Graphics::kPixelLimit, Graphics::kPixelLimit);
    }
    return out;
}

// What `a` and `b` share; empty (of no length) where they do not meet.
PixelRect common(const PixelRect& a, const PixelRect& b) {
    PixelRect out;
    for (int axis = 0; axis < 2; ++axis) {
        out[axis].begin = std::max(a[axis].begin, b[axis].begin);
        out[axis].end = std::max(out[axis].begin, std::min(a[axis].end, b[axis].end));
    }
    return out;
}

bool isEmpty(const PixelRect& r) { return r[0].length() <= 0 || r[1].length() <= 0; }

// `r` reaching `by` pixels further each way.
PixelRect widened(const PixelRect& r, int by) {
    return PixelRect{PixelSpan{r[0].begin - by, r[0].end + by}, PixelSpan{r[1].begin - by, r[1].end + by}};
}

// How far from the origin cairo holds a device coordinate, with room to
// spare: it keeps them in 24.8 fixed point, to about 2^23, and wraps past.
constexpr double kCairoReach = 1 << 22;

// The device pixels the current clip reaches, under the identity matrix,
// within cairo's reach (a surface with no bounds has no bounds).
PixelRect clipPixels(cairo_t* cr) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    auto edge = [](double v) { return int(std::clamp(v, -kCairoReach, kCairoReach)); };
    return PixelRect{PixelSpan{edge(std::floor(x0)), edge(std::ceil(x1))},
                     PixelSpan{edge(std::floor(y0)), edge(std::ceil(y1))}};
}

// How far past the clip a shape handed to cairo reaches, in device pixels,
// so that where the clip cuts it cairo draws the soft edges it has whole.
constexpr int kCutMargin = 2;

// The window a shape is cut to before cairo gets it: the whole pixels the
// clip reaches, and the margin. Cairo works out a soft pixel exactly, or from
// fifteen rows of samples where an edge starts or ends in its row, so where
// a cut puts a corner in a row, a pixel that an edge crosses there may change
// by up to about a tenth of its coverage.
PixelRect cutWindow(cairo_t* cr) { return widened(clipPixels(cr), kCutMargin); }

void addPolygon(cairo_t* cr, const Polygon& polygon) {
    if (polygon.size() < 3) return;
    cairo_move_to(cr, polygon[0].x, polygon[0].y);
    for (std::size_t i = 1; i < polygon.size(); ++i) cairo_line_to(cr, polygon[i].x, polygon[i].y);
    cairo_close_path(cr);
}

void addPixels(cairo_t* cr, const PixelRect& r) {
    cairo_rectangle(cr, r[0].begin, r[1].begin, r[0].length(), r[1].length());
}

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

// The window a shape is cut to (cutWindow), whatever the matrix.
PixelRect deviceWindow(cairo_t* cr) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    const PixelRect window = cutWindow(cr);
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
    addPixels(cr_, common(pixels, cutWindow(cr_)));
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
    addPixels(cr_, common(PixelRect{PixelSpan{left, right}, PixelSpan{top, bottom}}, cutWindow(cr_)));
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
        addPixels(cr_, common(PixelRect{across, PixelSpan{bottom - 1, bottom}}, cutWindow(cr_)));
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

namespace {

bool shownSide(const BorderSide& s) { return s.width > 0 && !s.color.isClear(); }

}  // namespace

void Graphics::strokeBorder(const Rect& r, const BoxBorder& border) {
    if (!isFinite(r) || r.isEmpty()) return;
    const DeviceMapping d = deviceMapping(cr_);
    if (d.upright()) {
        // Each band as thick as a thin piece of its width, inside the box's
        // pixels, the first side of each axis first, cut to the room left.
        const PixelRect outer = pixelRect(r);
        auto inside = [&](const BorderSide& first, const BorderSide& last, const PixelSpan& run, double perUnit) {
            auto thickness = [&](const BorderSide& s, int room) {
                return shownSide(s) ? std::min(thinThickness(s.width, perUnit), room) : 0;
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
    const double top = std::min(shownSide(border.top) ? border.top.width : 0, r.height());
    const double bottom = std::min(shownSide(border.bottom) ? border.bottom.width : 0, r.height() - top);
    const double left = std::min(shownSide(border.left) ? border.left.width : 0, r.width());
    const double right = std::min(shownSide(border.right) ? border.right.width : 0, r.width() - left);
    const double middle = r.height() - top - bottom;
    const std::pair<const BorderSide*, Rect> bands[] = {
        {&border.top, Rect{r.minX(), r.minY(), r.width(), top}},
        {&border.bottom, Rect{r.minX(), r.maxY() - bottom, r.width(), bottom}},
        {&border.left, Rect{r.minX(), r.minY() + top, left, middle}},
        {&border.right, Rect{r.maxX() - right, r.minY() + top, right, middle}}};
    for (const auto& [side, band] : bands) {
        if (band.width() <= 0 || band.height() <= 0 || !shownSide(*side)) continue;
        cairo_new_path(cr_);
        addPixelRect(band);
        setSource(side->color);
        cairo_fill(cr_);
    }
}

namespace {

// How side `side` of a border is drawn, with its band `thickness` pixels
// thick: a double band too thin for two lines is one.
BorderStyle styleOf(const BorderSide& side, int thickness) {
    return side.style == BorderStyle::Double && borders::doubleLines(thickness).gap == 0 ? BorderStyle::Solid
                                                                                         : side.style;
}

// Calls `each(x, y)` with the top left pixel of the square of each of the
// dots `dots`, `w` pixels across, that meets `window` (touching counts), in
// order along the side: the dots' squares start on whole pixels.
template <class Each>
void forEachDot(const borders::Dots& dots, int w, const PixelRect& window, Each each) {
    const auto [first, last] = dots.runAround(window);
    for (int i = first; i < last; ++i) {
        const Point c = dots.centre(i);
        const int x = Graphics::pixelEdge(c.x - w / 2.0), y = Graphics::pixelEdge(c.y - w / 2.0);
        if (x + w < window[0].begin || x > window[0].end || y + w < window[1].begin || y > window[1].end) continue;
        each(x, y);
    }
}

// Draws one box's border (Graphics::fillBorder) onto a context under the
// identity matrix: a band of one colour in one fill, any other piece by
// piece, each worked out only where the clip reaches and cut to it, with a
// margin, before cairo gets it.
class BorderPainter {
public:
    BorderPainter(cairo_t* cr, double alpha, const PixelRect& outer, const PixelRect& inner, const BoxBorder& border,
                  const CornerRadii& radii)
        : cr_(cr),
          alpha_(alpha),
          outer_(outer),
          inner_(inner),
          sides_{&border.top, &border.right, &border.bottom, &border.left},
          t_(borders::thicknessOf(outer, inner)),
          radii_(borders::fitRadii(outer, radii)),
          visible_(common(outer, clipPixels(cr))) {}

    void paint() {
        if (isEmpty(visible_)) return;
        if (const BorderSide* colour = oneColour()) {
            // One fill of the band, whose curves are worked out only where
            // the clip reaches.
            cairo_new_path(cr_);
            addBand(visible_);
            setSource(colour->color);
            cairo_fill(cr_);
            return;
        }
        const borders::BandPieces pieces = borders::bandPieces(outer_, inner_, radii_);
        drawLayered(pieces.topRows);
        if (pieces.whole) return;
        drawLayered(pieces.bottomRows);
        drawStraight(1, pieces.right);
        drawStraight(3, pieces.left);
    }

    // The side every band shares when all are solid in one colour.
    const BorderSide* oneColour() const {
        const BorderSide* first = nullptr;
        for (int s = 0; s < 4; ++s) {
            if (t_[s] <= 0) continue;
            const BorderSide& side = *sides_[s];
            if (!shownSide(side) || styleOf(side, t_[s]) != BorderStyle::Solid ||
                (first && !(first->color == side.color)))
                return nullptr;
            first = &side;
        }
        return first;
    }

private:
    void setSource(const Color& c) { cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a * alpha_); }

    // Solid and double sides are outlines filled even-odd; marks are apart.
    static cairo_fill_rule_t evenOdd(BorderStyle style) {
        return style == BorderStyle::Solid || style == BorderStyle::Double ? CAIRO_FILL_RULE_EVEN_ODD
                                                                           : CAIRO_FILL_RULE_WINDING;
    }

    bool drawn(int s) const { return t_[s] > 0 && shownSide(*sides_[s]); }

    // The rounded rectangle `in` inside the box (fitted radii, less the
    // insets), moved `by` pixels outward, cut to `cut`.
    Polygon outline(const borders::Thickness& in, int by, const PixelRect& cut) const {
        borders::RoundedPixels r = borders::inset(outer_, radii_, in);
        if (by != 0) {
            r.rect = widened(r.rect, by);
            for (CornerRadii::Corner* c :
                 {&r.radii.topLeft, &r.radii.topRight, &r.radii.bottomRight, &r.radii.bottomLeft})
                if (c->x > 0 && c->y > 0) *c = {std::max(0.0, c->x + by), std::max(0.0, c->y + by)};
        }
        return borders::roundedOutline(r.rect, r.radii, cut);
    }

    // Side `s`'s band by place, and its dots, made once a border.
    const borders::SidePath& pathOf(int s) const {
        if (!paths_[s]) paths_[s] = std::make_unique<borders::SidePath>(outer_, inner_, radii_, s);
        return *paths_[s];
    }
    const borders::Dots& dotsOf(int s) const {
        if (!dots_[s]) dots_[s] = std::make_unique<borders::Dots>(outer_, inner_, radii_, s);
        return *dots_[s];
    }

    // Adds the band, cut to `window` and the margin, for an even-odd fill.
    void addBand(const PixelRect& window) {
        const PixelRect cut = widened(window, kCutMargin);
        addPolygon(cr_, borders::roundedOutline(outer_, radii_, cut));
        const borders::RoundedPixels in = borders::inset(outer_, radii_, t_);
        addPolygon(cr_, borders::roundedOutline(in.rect, in.radii, cut));
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    }

    // What side `side` covers within `window`, before it is cut to its
    // region and clipped to the band: the band for a solid side, its two
    // lines for a double one (even-odd, both reaching past the band's
    // edges), or those of its dashes or dots that meet the window.
    std::vector<Polygon> sideShapes(BorderStyle style, int side, const PixelRect& window) const {
        const PixelRect cut = widened(window, kCutMargin);
        // The marks drawn: those whose pieces may reach a pixel of the
        // window, past the band too.
        const PixelRect reach = widened(cut, kPastBand + 1);
        const int w = t_[side];
        std::vector<Polygon> shapes;
        switch (style) {
            case BorderStyle::Solid:
                // The band, reaching past both its edges (even-odd).
                shapes.push_back(outline({}, kPastBand, cut));
                shapes.push_back(outline(t_, -kPastBand, cut));
                break;
            case BorderStyle::Double: {
                // Each side's lines are a third of its own band, so that the
                // lines of two double sides run on round their corner.
                borders::Thickness outerLine{}, innerLine{};
                for (int s = 0; s < 4; ++s) {
                    const borders::DoubleLines lines = borders::doubleLines(t_[s]);
                    outerLine[s] = lines.outer;
                    innerLine[s] = t_[s] - lines.inner;
                }
                // The outer line reaching past the band's outer edge, and the
                // inner one past its inner edge.
                shapes.push_back(outline({}, kPastBand, cut));
                shapes.push_back(outline(outerLine, 0, cut));
                shapes.push_back(outline(innerLine, 0, cut));
                shapes.push_back(outline(t_, -kPastBand, cut));
                break;
            }
            case BorderStyle::Dashed: {
                const borders::SidePath& path = pathOf(side);
                const borders::Dashes dashes = dashesOf(path);
                const PixelSpan along = outer_[path.axis()];
                const auto [from, to] = path.placesMeeting(reach);
                const auto [first, last] = dashes.runAround(from - along.begin, to - along.begin);
                for (int i = first; i < last; ++i) {
                    // The end dashes reach round their corners to the sides
                    // across, where the regions cut them.
                    const PixelSpan dash = dashes.at(i);
                    const double begin = i == 0 ? path.first() : along.begin + dash.begin;
                    const double end = i + 1 == dashes.count() ? path.last() : along.begin + dash.end;
                    shapes.push_back(borders::cutTo(path.piece(begin, end, kPastBand, cut), cut));
                }
                break;
            }
            case BorderStyle::Dotted:
                // Round dots whose squares start on whole pixels, so that
                // dots on a straight side are alike; little ones are those
                // squares.
                forEachDot(dotsOf(side), w, reach, [&](int x, int y) {
                    const PixelRect square{PixelSpan{x, x + w}, PixelSpan{y, y + w}};
                    const CornerRadii::Corner round{w / 2.0, w / 2.0};
                    shapes.push_back(borders::roundedOutline(
                        square, w < 3 ? CornerRadii{} : CornerRadii{round, round, round, round}, cut));
                });
                break;
        }
        return shapes;
    }

    // A dashed side's dashes, three widths long with gaps of two. At a
    // curve with room for half a dash and a gap the end dash is half a dash
    // past the diagonal, so the two sides' halves make one dash there;
    // a square corner, or a curve too small, the end dash covers.
    borders::Dashes dashesOf(const borders::SidePath& path) const {
        static constexpr int kEnds[4][4] = {{0, 1, 3, 1}, {1, 2, 0, 2}, {3, 2, 3, 1}, {0, 3, 0, 2}};
        const int side = path.side(), w = t_[side], dash = 3 * w, gap = 2 * w;
        const PixelSpan along = outer_[path.axis()];
        const auto corners = radii_.corners();
        auto cover = [&](int end) {
            const int corner = kEnds[side][end], across = kEnds[side][2 + end];
            if (path.curveLength(end) >= dash / 2.0 + gap)
                return int(std::lround(end == 0 ? path.start() + dash / 2.0 - along.begin
                                                : along.end - (path.end() - dash / 2.0)));
            const double r = path.axis() == 0 ? corners[corner].x : corners[corner].y;
            return std::max({dash, t_[across], int(std::ceil(std::min(r, double(Graphics::kPixelLimit)) - 1e-6))});
        };
        return borders::Dashes(along.length(), cover(0), cover(1), dash, gap);
    }

    // Fills, within `window`, the sides alike with side `s` (one colour and
    // style), each cut to its region, so that where their regions meet no
    // edge is drawn; marks them `done`.
    void fillAlike(int s, std::array<bool, 4>& done, const PixelRect& window) {
        const BorderStyle style = styleOf(*sides_[s], t_[s]);
        cairo_new_path(cr_);
        for (int alike = s; alike < 4; ++alike) {
            if (!drawn(alike) || !(sides_[alike]->color == sides_[s]->color) ||
                styleOf(*sides_[alike], t_[alike]) != style)
                continue;
            done[alike] = true;
            const Polygon region = borders::sideRegion(outer_, t_, alike);
            for (const Polygon& shape : sideShapes(style, alike, window))
                addPolygon(cr_, borders::convexIntersection(shape, region));
        }
        cairo_set_fill_rule(cr_, evenOdd(style));
        setSource(sides_[s]->color);
        cairo_fill(cr_);
    }

    // Draws the band within `piece` where the clip reaches it, every side in
    // its style, in a layer. Where two regions meet on a diagonal their edge
    // pixels are each partly covered; added up in the layer, each taking no
    // more than what the ones before left, the two coverages make one whole
    // pixel, so no seam shows. Round dots are drawn in a layer too, so that
    // their soft edges are the same wherever they lie. The layer reaches a
    // few rows past the piece and is laid on the piece only, through a fill
    // of the band unless the piece lies `inBand`: a shape whose corner lies
    // on the piece's edge is cut only then, and no clip but rectangles cuts
    // an edge, so each pixel is what it is when the whole border is drawn.
    void drawLayered(const PixelRect& piece, bool inBand = false) {
        const PixelRect window = common(piece, visible_);
        if (isEmpty(window)) return;
        constexpr int kRows = 2;
        const PixelRect layer =
            common(PixelRect{window[0], PixelSpan{window[1].begin - kRows, window[1].end + kRows}}, visible_);
        // The layer holds the pieces whole, cut only by the margin past its
        // own window: cairo cuts a piece to the layer's edge more coarsely.
        cairo_save(cr_);
        cairo_reset_clip(cr_);
        cairo_new_path(cr_);
        addPixels(cr_, widened(layer, kCutMargin + 1));
        cairo_clip(cr_);
        cairo_push_group(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_SATURATE);
        if (!inBand) {
            cairo_new_path(cr_);
            addBand(layer);
            cairo_clip(cr_);
        }
        std::array<bool, 4> done{};
        for (int s = 0; s < 4; ++s)
            if (!done[s] && drawn(s)) fillAlike(s, done, layer);
        cairo_pattern_t* pattern = cairo_pop_group(cr_);
        cairo_restore(cr_);
        cairo_save(cr_);
        cairo_new_path(cr_);
        addPixels(cr_, window);
        cairo_clip(cr_);
        cairo_set_source(cr_, pattern);
        cairo_paint(cr_);
        cairo_restore(cr_);
        cairo_pattern_destroy(pattern);
    }

    // Draws side `s`'s straight stretch where the clip reaches it. The
    // side's region holds the whole stretch, and what it draws there lies on
    // whole pixels: no cut to the region, no layer. Little dots, squares of
    // whole pixels, are set in a mask of the stretch, which is laid on once.
    void drawStraight(int s, const PixelRect& stretch) {
        const PixelRect window = common(stretch, visible_);
        if (isEmpty(window) || !drawn(s)) return;
        const BorderStyle style = styleOf(*sides_[s], t_[s]);
        if (style == BorderStyle::Dotted && t_[s] >= 3) {
            drawLayered(stretch, true);
            return;
        }
        cairo_save(cr_);
        setSource(sides_[s]->color);
        if (style == BorderStyle::Dotted) {
            maskDots(s, window);
        } else {
            cairo_new_path(cr_);
            addPixels(cr_, window);
            cairo_clip(cr_);
            cairo_new_path(cr_);
            for (const Polygon& shape : sideShapes(style, s, window)) addPolygon(cr_, shape);
            cairo_set_fill_rule(cr_, evenOdd(style));
            cairo_fill(cr_);
        }
        cairo_restore(cr_);
    }

    // Fills side `s`'s little dots (squares of whole pixels, under three
    // pixels across) that meet `window` with the current source: the dots
    // are set in an A8 mask of the window, which is laid on once.
    void maskDots(int s, const PixelRect& window) {
        const int w = t_[s];
        const int width = window[0].length(), height = window[1].length();
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
        cairo_surface_flush(mask);
        unsigned char* to = cairo_image_surface_get_data(mask);
        const int stride = cairo_image_surface_get_stride(mask);
        if (!to) {
            cairo_surface_destroy(mask);
            return;
        }
        forEachDot(dotsOf(s), w, window, [&](int x, int y) {
            x -= window[0].begin, y -= window[1].begin;
            const int x0 = std::max(0, x), x1 = std::min(width, x + w);
            for (int row = std::max(0, y); row < std::min(height, y + w); ++row)
                if (x0 < x1) std::fill(to + row * stride + x0, to + row * stride + x1, 255);
        });
        cairo_surface_mark_dirty(mask);
        cairo_mask_surface(cr_, mask, window[0].begin, window[1].begin);
        cairo_surface_destroy(mask);
    }

    cairo_t* cr_;
    double alpha_;
    PixelRect outer_, inner_;
    std::array<const BorderSide*, 4> sides_;
    borders::Thickness t_;
    CornerRadii radii_;
    PixelRect visible_;  // the part of the box the clip reaches
    mutable std::array<std::unique_ptr<borders::SidePath>, 4> paths_;
    mutable std::array<std::unique_ptr<borders::Dots>, 4> dots_;
};

}  // namespace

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
    for (int s = 0; s < 4; ++s) any = any || (t[s] > 0 && shownSide(*sides[s]));
    if (!any) return;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    BorderPainter painter(cr_, alpha_, outer, inner, border, radii);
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
        const PixelRect cut = cutWindow(cr_);
        cairo_new_path(cr_);
        for (const auto& [side, band] : bands)
            if (shownSide(*side)) addPixels(cr_, common(band, cut));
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
    addPolygon(cr_, borders::roundedOutline(r, borders::fitRadii(r, *radii), cutWindow(cr_)));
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
        isEmpty(r) ? Polygon{} : borders::roundedOutline(r, borders::fitRadii(r, *radii), cutWindow(cr_));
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
                   down.begin, alpha_, cutWindow(cr_));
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

// Paints the path set on `cr` (under the identity matrix, in device pixels)
// with `raster` laid as copies: `toTile` maps a device step to a step in
// copies (1 a copy's length) along each axis, and `atReference` is where, in
// copies from the first one's start, the device point `reference` lies. The
// whole copies before `reference` are dropped from the pattern's phase, so
// that cairo gets small numbers wherever the copies started; the path itself
// must lie near `reference`, on the clip.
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
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(raster);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_extend(pattern, repeat[0] || repeat[1] ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    // Pixel for pixel where the raster lies on whole device pixels at its
    // own size; else each pixel blends its raster neighbours, across a
    // copy's edge with the next copy where it repeats.
    auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-9; };
    const bool onPixels = std::fabs(m.xx - 1) < 1e-9 && std::fabs(m.yy - 1) < 1e-9 && std::fabs(m.xy) < 1e-12 &&
                          std::fabs(m.yx) < 1e-12 && whole(m.x0) && whole(m.y0);
    cairo_pattern_set_filter(pattern, onPixels ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_save(cr);
    cairo_clip(cr);
    cairo_set_source(cr, pattern);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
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
