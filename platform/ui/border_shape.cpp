#include "platform/ui/border_shape.h"

#include <algorithm>
#include <cmath>

namespace kest::borders {

namespace {

constexpr int kTop = 0, kRight = 1, kBottom = 2, kLeft = 3;

// A side's distance from a point inside the box, as a x + b y + c.
struct Distance {
    double a, b, c;
    double at(const Point& p) const { return a * p.x + b * p.y + c; }
};

Distance distanceTo(const PixelRect& outer, int side) {
    switch (side) {
        case kTop: return {0, 1, -double(outer[1].begin)};
        case kRight: return {-1, 0, double(outer[0].end)};
        case kBottom: return {0, -1, double(outer[1].end)};
        default: return {1, 0, -double(outer[0].begin)};
    }
}

// `polygon` cut to where `f` is at most 0 (a half-plane, f linear).
std::vector<Point> clipped(const std::vector<Point>& polygon, const Distance& f) {
    std::vector<Point> out;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point& p = polygon[i];
        const Point& q = polygon[(i + 1) % polygon.size()];
        const double fp = f.at(p), fq = f.at(q);
        if (fp <= 0) out.push_back(p);
        if ((fp < 0 && fq > 0) || (fp > 0 && fq < 0)) {
            const double t = fp / (fp - fq);
            out.push_back(Point{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
        }
    }
    return out;
}

bool isSquareCorner(const CornerRadii::Corner& c) { return c.x <= 0 || c.y <= 0; }

// One corner of a border: its outer and inner corner points and the
// ellipses of its outer and inner curves.
struct Corner {
    Point outer, inner;
    Point outerCentre, innerCentre;
    CornerRadii::Corner outerRadii, innerRadii;
    double from = 0;  // the angle of its curve's start, clockwise; it ends a quarter turn on

    // The point halfway between the outer and the inner curve at `angle`.
    Point middle(double angle) const {
        const double c = std::cos(angle), s = std::sin(angle);
        return Point{(outerCentre.x + outerRadii.x * c + innerCentre.x + innerRadii.x * c) / 2,
                     (outerCentre.y + outerRadii.y * s + innerCentre.y + innerRadii.y * s) / 2};
    }
    // Which side of the diagonal `p` lies on: above 0 toward the side
    // before the corner (clockwise), below toward the one after.
    double across(const Point& p) const {
        return (inner.x - outer.x) * (p.y - outer.y) - (inner.y - outer.y) * (p.x - outer.x);
    }
    // The angle at which the band's middle crosses the diagonal.
    double crossing() const {
        double lo = from, hi = from + M_PI / 2;
        const double flo = across(middle(lo)), fhi = across(middle(hi));
        if (flo == 0 && fhi == 0) return (lo + hi) / 2;
        if ((flo > 0) == (fhi > 0)) return std::fabs(flo) < std::fabs(fhi) ? lo : hi;
        for (int i = 0; i < 40; ++i) {
            const double mid = (lo + hi) / 2;
            if ((across(middle(mid)) > 0) == (flo > 0))
                lo = mid;
            else
                hi = mid;
        }
        return (lo + hi) / 2;
    }
};

Corner cornerOf(const PixelRect& outer, const PixelRect& inner, const CornerRadii& radii, int k) {
    const Thickness t = thicknessOf(outer, inner);
    const bool left = k == 0 || k == 3, top = k < 2;
    const double sx = left ? 1 : -1, sy = top ? 1 : -1;
    const int across = left ? t[kLeft] : t[kRight], down = top ? t[kTop] : t[kBottom];
    Corner c;
    c.outer = Point{double(left ? outer[0].begin : outer[0].end), double(top ? outer[1].begin : outer[1].end)};
    c.inner = Point{double(left ? inner[0].begin : inner[0].end), double(top ? inner[1].begin : inner[1].end)};
    c.outerRadii = radii.corners()[k];
    c.innerRadii = {std::max(0.0, c.outerRadii.x - across), std::max(0.0, c.outerRadii.y - down)};
    if (isSquareCorner(c.innerRadii)) c.innerRadii = {};
    c.outerCentre = Point{c.outer.x + sx * c.outerRadii.x, c.outer.y + sy * c.outerRadii.y};
    c.innerCentre = Point{c.inner.x + sx * c.innerRadii.x, c.inner.y + sy * c.innerRadii.y};
    c.from = M_PI + k * M_PI / 2;
    return c;
}

double distance(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The point `at` along `path` from its start.
Point along(const std::vector<Point>& path, double at) {
    for (std::size_t i = 1; i < path.size(); ++i) {
        const double d = distance(path[i - 1], path[i]);
        if (at <= d || i + 1 == path.size()) {
            const double t = d > 0 ? std::clamp(at / d, 0.0, 1.0) : 0;
            return Point{path[i - 1].x + t * (path[i].x - path[i - 1].x),
                         path[i - 1].y + t * (path[i].y - path[i - 1].y)};
        }
        at -= d;
    }
    return path.front();
}

}  // namespace

Thickness thicknessOf(const PixelRect& outer, const PixelRect& inner) {
    return {std::max(0, inner[1].begin - outer[1].begin), std::max(0, outer[0].end - inner[0].end),
            std::max(0, outer[1].end - inner[1].end), std::max(0, inner[0].begin - outer[0].begin)};
}

CornerRadii fitRadii(const PixelRect& r, CornerRadii radii) {
    for (CornerRadii::Corner* c : {&radii.topLeft, &radii.topRight, &radii.bottomRight, &radii.bottomLeft}) {
        // A corner curved one way only is square.
        if (c->x <= 0 || c->y <= 0) *c = {};
    }
    double f = 1;
    auto fit = [&f](int length, double a, double b) {
        if (a + b > 0) f = std::min(f, std::max(0, length) / (a + b));
    };
    fit(r[0].length(), radii.topLeft.x, radii.topRight.x);
    fit(r[0].length(), radii.bottomLeft.x, radii.bottomRight.x);
    fit(r[1].length(), radii.topLeft.y, radii.bottomLeft.y);
    fit(r[1].length(), radii.topRight.y, radii.bottomRight.y);
    if (f < 1)
        for (CornerRadii::Corner* c : {&radii.topLeft, &radii.topRight, &radii.bottomRight, &radii.bottomLeft})
            c->x *= f, c->y *= f;
    return radii;
}

RoundedPixels inset(const PixelRect& r, const CornerRadii& radii, const Thickness& insets) {
    RoundedPixels out;
    const int left = std::min(r[0].begin + insets[kLeft], r[0].end);
    const int top = std::min(r[1].begin + insets[kTop], r[1].end);
    out.rect = PixelRect{PixelSpan{left, std::max(left, r[0].end - insets[kRight])},
                         PixelSpan{top, std::max(top, r[1].end - insets[kBottom])}};
    auto less = [](const CornerRadii::Corner& c, int across, int down) {
        CornerRadii::Corner inner{std::max(0.0, c.x - across), std::max(0.0, c.y - down)};
        return isSquareCorner(inner) ? CornerRadii::Corner{} : inner;
    };
    out.radii.topLeft = less(radii.topLeft, insets[kLeft], insets[kTop]);
    out.radii.topRight = less(radii.topRight, insets[kRight], insets[kTop]);
    out.radii.bottomRight = less(radii.bottomRight, insets[kRight], insets[kBottom]);
    out.radii.bottomLeft = less(radii.bottomLeft, insets[kLeft], insets[kBottom]);
    return out;
}

std::vector<Point> sideRegion(const PixelRect& outer, const Thickness& thickness, int side) {
    if (thickness[side] <= 0) return {};
    const double x0 = outer[0].begin, x1 = outer[0].end, y0 = outer[1].begin, y1 = outer[1].end;
    std::vector<Point> region{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const Distance own = distanceTo(outer, side);
    for (int other = 0; other < 4 && !region.empty(); ++other) {
        if (other == side || thickness[other] <= 0) continue;
        // Nearer this side than the other, in each one's thickness.
        const Distance d = distanceTo(outer, other);
        const double a = thickness[other], b = thickness[side];
        region = clipped(region, Distance{a * own.a - b * d.a, a * own.b - b * d.b, a * own.c - b * d.c});
    }
    return region;
}

std::vector<Point> convexIntersection(const std::vector<Point>& shape, const std::vector<Point>& window) {
    double turn = 0;  // twice the window's area, signed by its turning
    for (std::size_t i = 0; i < window.size(); ++i) {
        const Point& p = window[i];
        const Point& q = window[(i + 1) % window.size()];
        turn += p.x * q.y - q.x * p.y;
    }
    std::vector<Point> out = shape;
    for (std::size_t i = 0; i < window.size() && out.size() >= 3; ++i) {
        const Point& p = window[i];
        const Point& q = window[(i + 1) % window.size()];
        // Outside the edge from p to q: on the other side from the turning.
        const double a = -(q.y - p.y), b = q.x - p.x;
        const double sign = turn > 0 ? -1 : 1;
        out = clipped(out, Distance{sign * a, sign * b, -sign * (a * p.x + b * p.y)});
    }
    return out.size() >= 3 ? out : std::vector<Point>{};
}

Dashes::Dashes(int length, int startCover, int endCover, int dash, int gap)
    : length_(std::max(0, length)), dash_(std::max(1, dash)) {
    gap = std::max(1, gap);
    first_ = std::max(dash_, startCover), last_ = std::max(dash_, endCover);
    // For the gaps and the dashes between; in doubles, since a side may
    // be as long as kPixelLimit and a dash and a gap five widths.
    const double room = double(length) - first_ - last_;
    auto gapWith = [&](double dashes) { return (room - dashes * dash_) / (dashes + 1); };
    // The count of dashes between whose gaps come nearest `gap`: the most
    // whose gaps are no shorter, or one more.
    double best = -1;
    const double most = std::max(0.0, std::floor((room - gap) / (double(dash_) + gap)));
    for (double count : {most, most + 1}) {
        if (gapWith(count) < gap / 2.0) continue;
        if (best < 0 || std::fabs(gapWith(count) - gap) < std::fabs(gapWith(best) - gap)) best = count;
    }
    if (best < 0) return;
    solid_ = false;
    between_ = int(best);
    stretched_ = gapWith(best);
}

PixelSpan Dashes::at(int i) const {
    if (solid_) return PixelSpan{0, length_};
    if (i <= 0) return PixelSpan{0, first_};
    if (i > between_) return PixelSpan{length_ - last_, length_};
    const int begin = first_ + int(std::lround(i * stretched_ + (i - 1) * double(dash_)));
    return PixelSpan{begin, begin + dash_};
}

std::pair<int, int> Dashes::near(double from, double to) const {
    if (solid_) return {0, 1};
    // Dash i ends about first + i x period and begins a dash before; the
    // end dashes keep to that too.
    const double period = stretched_ + dash_;
    const double lo = std::floor((from - first_) / period) - 1, hi = std::ceil((to - first_ + dash_) / period) + 2;
    const double last = between_ + 2;
    return {int(std::clamp(lo, 0.0, last)), int(std::clamp(hi, 0.0, last))};
}

DotSpacing::DotSpacing(double length, double pitch) : length_(length) {
    if (length <= 0 || pitch <= 0) {
        length_ = std::max(0.0, length);
        return;
    }
    steps_ = int(std::clamp(std::floor(length / pitch + 1e-9), 1.0, double(kPixelLimit)));
}

double DotSpacing::at(int i) const { return steps_ == 0 ? length_ : length_ * i / steps_; }

Dots::Dots(const PixelRect& outer, const PixelRect& inner, const CornerRadii& radii, int side) {
    const Thickness t = thicknessOf(outer, inner);
    if (t[side] <= 0) return;
    side_ = side;
    const Corner start = cornerOf(outer, inner, radii, side), end = cornerOf(outer, inner, radii, (side + 1) % 4);
    // The band's middle: along the start corner's curve from the diagonal
    // to the side, straight on, along the end corner's curve to its diagonal.
    auto arc = [this](const Corner& c, double from, double to) {
        const double r = std::max({c.outerRadii.x, c.outerRadii.y, 0.0});
        const int steps = std::clamp(int(std::ceil(std::min(r, 1e6) / 2)), 1, 24);
        for (int i = 0; i <= steps; ++i) {
            const Point p = c.middle(from + (to - from) * i / steps);
            if (path_.empty() || distance(path_.back(), p) > 1e-9) path_.push_back(p);
        }
    };
    arc(start, start.crossing(), start.from + M_PI / 2);
    arc(end, end.from, end.crossing());
    if (path_.size() < 2) path_.push_back(path_.front());
    double length = 0;
    for (std::size_t i = 1; i < path_.size(); ++i) length += distance(path_[i - 1], path_[i]);
    // Against a side of no thickness the corner dot would be cut in half.
    const double in = t[side] / 2.0;
    from_ = t[(side + 3) % 4] > 0 ? 0 : std::min(in, length / 2);
    const double to = t[(side + 1) % 4] > 0 ? length : std::max(length - in, length / 2);
    spacing_ = DotSpacing(to - from_, 2.0 * t[side]);
}

Point Dots::centre(int i) const { return along(path_, from_ + spacing_.at(i)); }

std::pair<int, int> Dots::near(double from, double to) const {
    if (count() == 0) return {0, 0};
    // Along the side the centres move one way only (the top's to the right,
    // the right's down, the bottom's to the left, the left's up): the ones
    // in [from, to] are a run, found by halving.
    const bool across = side_ % 2 == 0, forward = side_ < 2;
    auto key = [&](int i) {
        const Point c = centre(i);
        return forward ? (across ? c.x : c.y) : -(across ? c.x : c.y);
    };
    const double lo = forward ? std::min(from, to) : -std::max(from, to);
    const double hi = forward ? std::max(from, to) : -std::min(from, to);
    // The first dot whose key is at least `bound` (past: above it).
    auto firstFrom = [&](double bound, bool past) {
        int a = 0, b = count();
        while (a < b) {
            const int mid = a + (b - a) / 2;
            const double k = key(mid);
            if (past ? k > bound : k >= bound)
                b = mid;
            else
                a = mid + 1;
        }
        return a;
    };
    return {std::max(0, firstFrom(lo, false) - 2), std::min(count(), firstFrom(hi, true) + 2)};
}

BandPieces bandPieces(const PixelRect& outer, const PixelRect& inner, const CornerRadii& radii) {
    const auto r = radii.corners();
    // Along each axis: where the start corners end and the end ones begin,
    // past the inner edges and the curves.
    auto cut = [](const PixelSpan& out, const PixelSpan& in, double startRadius, double endRadius) {
        return std::pair<int, int>{
            std::max(in.begin, out.begin + int(std::ceil(std::min(startRadius, double(kPixelLimit))))),
            std::min(in.end, out.end - int(std::ceil(std::min(endRadius, double(kPixelLimit)))))};
    };
    const auto [xa, xb] = cut(outer[0], inner[0], std::max(r[0].x, r[3].x), std::max(r[1].x, r[2].x));
    const auto [ya, yb] = cut(outer[1], inner[1], std::max(r[0].y, r[1].y), std::max(r[2].y, r[3].y));
    BandPieces p;
    if (xa > xb || ya > yb) {
        // Curves or bands that reach past the middle: one piece, drawn as a
        // corner is.
        p.corners[0] = outer;
        p.whole = true;
        return p;
    }
    const int x0 = outer[0].begin, x1 = outer[0].end, y0 = outer[1].begin, y1 = outer[1].end;
    auto rect = [](int ax, int bx, int ay, int by) { return PixelRect{PixelSpan{ax, bx}, PixelSpan{ay, by}}; };
    p.corners = {rect(x0, xa, y0, ya), rect(xb, x1, y0, ya), rect(xb, x1, yb, y1), rect(x0, xa, yb, y1)};
    p.straights = {rect(xa, xb, y0, inner[1].begin), rect(inner[0].end, x1, ya, yb), rect(xa, xb, inner[1].end, y1),
                   rect(x0, inner[0].begin, ya, yb)};
    return p;
}

DoubleLines doubleLines(int thickness) {
    if (thickness < 3) return {std::max(0, thickness), 0, 0};
    const int line = int(std::lround(thickness / 3.0));
    return {line, thickness - 2 * line, line};
}

}  // namespace kest::borders
