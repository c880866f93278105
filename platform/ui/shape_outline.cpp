#include "platform/ui/shape_outline.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/border_shape.h"

namespace kest::shapes {

namespace {

// How far a flattened curve may stray from the curve, in device pixels
// (cairo's own tolerance).
constexpr double kTolerance = 0.1;

// A box in user units: [x0, x1] x [y0, y1].
struct UserBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The smallest upright box in user units holding every point that `m` maps
// within kFarReach device pixels of `window`.
UserBox farBox(const Mapping& m, const PixelRect& window) {
    const double det = m.xx * m.yy - m.xy * m.yx;
    UserBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (double X : {window[0].begin - kFarReach, window[0].end + kFarReach}) {
        for (double Y : {window[1].begin - kFarReach, window[1].end + kFarReach}) {
            const double x = (m.yy * (X - m.x0) - m.xy * (Y - m.y0)) / det;
            const double y = (m.xx * (Y - m.y0) - m.yx * (X - m.x0)) / det;
            box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
            box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
        }
    }
    return box;
}

// Whether the box of `p` and `q`, grown by `by` each way, meets `window`.
bool meets(const PixelRect& window, const Point& p, const Point& q, double by) {
    return std::min(p.x, q.x) - by <= window[0].end && std::max(p.x, q.x) + by >= window[0].begin &&
           std::min(p.y, q.y) - by <= window[1].end && std::max(p.y, q.y) + by >= window[1].begin;
}

// An ellipse in device pixels: centre + u cos t + v sin t.
struct DeviceEllipse {
    Point centre, u, v;
    double reach = 0;  // the farthest its points lie from the centre

    Point at(double t) const {
        const double c = std::cos(t), s = std::sin(t);
        return Point{centre.x + u.x * c + v.x * s, centre.y + u.y * c + v.y * s};
    }
};

DeviceEllipse deviceEllipse(const Mapping& m, Point centre, double rx, double ry) {
    DeviceEllipse e{m.apply(centre), Point{m.xx * rx, m.yx * rx}, Point{m.xy * ry, m.yy * ry}};
    // The larger singular value of the columns u and v.
    const double a = e.u.x * e.u.x + e.u.y * e.u.y, c = e.v.x * e.v.x + e.v.y * e.v.y;
    const double b = e.u.x * e.v.x + e.u.y * e.v.y;
    e.reach = std::sqrt((a + c) / 2 + std::hypot((a - c) / 2, b));
    return e;
}

// Appends the ellipse's points from `a` (left out) to `b`, b - a at most a
// quarter turn, flattened to within kTolerance where the arc meets `window`
// and one chord where it does not. Such an arc lies within its chord's
// sagitta, 2 reach sin^2((b - a) / 4), of the chord.
void appendArc(Polygon& out, const DeviceEllipse& e, double a, double b, const PixelRect& window, int depth = 0) {
    const Point p = e.at(a), q = e.at(b);
    const double half = std::sin((b - a) / 4);
    const double sagitta = 2 * e.reach * half * half;
    if (depth >= 48 || sagitta <= kTolerance || !meets(window, p, q, sagitta)) {
        out.push_back(q);
        return;
    }
    appendArc(out, e, a, (a + b) / 2, window, depth + 1);
    appendArc(out, e, (a + b) / 2, b, window, depth + 1);
}

}  // namespace

bool Mapping::usable() const {
    const double det = xx * yy - xy * yx;
    return std::isfinite(xx) && std::isfinite(yx) && std::isfinite(xy) && std::isfinite(yy) && std::isfinite(x0) &&
           std::isfinite(y0) && std::isfinite(det) && det != 0;
}

Polygon roundedRect(const Mapping& m, const Rect& r, double rx, double ry, const PixelRect& window) {
    if (!(r.width() > 0 && r.height() > 0) || !m.usable()) return {};
    rx = std::clamp(rx, 0.0, r.width() / 2), ry = std::clamp(ry, 0.0, r.height() / 2);
    // Past the far box no pixel of the window tells the shape from its cut.
    const UserBox far = farBox(m, window);
    const double x0 = std::max(r.minX(), far.x0), x1 = std::min(r.maxX(), far.x1);
    const double y0 = std::max(r.minY(), far.y0), y1 = std::min(r.maxY(), far.y1);
    if (!(x1 > x0 && y1 > y0)) return {};
    rx = std::min(rx, (x1 - x0) / 2), ry = std::min(ry, (y1 - y0) / 2);
    const bool square = !(rx > 0 && ry > 0);
    const Point corners[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    Polygon outline;
    for (int k = 0; k < 4; ++k) {
        if (square) {
            outline.push_back(m.apply(corners[k]));
            continue;
        }
        const double sx = k == 0 || k == 3 ? 1 : -1, sy = k < 2 ? 1 : -1;
        const DeviceEllipse e = deviceEllipse(m, Point{corners[k].x + sx * rx, corners[k].y + sy * ry}, rx, ry);
        const double from = M_PI + k * M_PI / 2;
        outline.push_back(e.at(from));
        appendArc(outline, e, from, from + M_PI / 2, window);
    }
    return borders::cutTo(outline, window);
}

Polygon lineBand(const Mapping& m, Point from, Point to, double width, const PixelRect& window) {
    if (!(width > 0) || !m.usable()) return {};
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double length = std::hypot(dx, dy);
    if (!(length > 0)) return {};
    // The part of the line inside the far box (Liang-Barsky); the band's
    // ends past it lie further off than any pixel of the window can tell.
    const UserBox far = farBox(m, window);
    double t0 = 0, t1 = 1;
    auto keep = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double t = q / p;
        if (p < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        return t0 <= t1;
    };
    if (!keep(-dx, from.x - far.x0) || !keep(dx, far.x1 - from.x) || !keep(-dy, from.y - far.y0) ||
        !keep(dy, far.y1 - from.y))
        return {};
    const Point a{from.x + t0 * dx, from.y + t0 * dy}, b{from.x + t1 * dx, from.y + t1 * dy};
    const Point n{-dy / length * width / 2, dx / length * width / 2};
    const Polygon band{m.apply(a + n), m.apply(b + n), m.apply(b - n), m.apply(a - n)};
    return borders::cutTo(band, window);
}

}  // namespace kest::shapes
