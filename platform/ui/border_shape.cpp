#include "platform/ui/border_shape.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
Polygon clipped(const Polygon& polygon, const Distance& f) {
    Polygon out;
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

// One corner of a border: its outer and inner corner points, the ellipse of
// its outer curve and the one its cuts end on inside. The inner one has the
// outer radii less the sides' thicknesses, each never below 0: where one
// reaches 0 the band's inner corner is square (inset), and the ellipse
// flattens to a stretch of the inner rectangle's edge, so that each cut
// still ends where its place lies along the side rather than all of them
// on the inner corner's point.
struct Corner {
    Point outer, inner;
    Point outerCentre, innerCentre;
    CornerRadii::Corner outerRadii, innerRadii;
    Point inward;     // +1 or -1 an axis: from the corner into the box
    double from = 0;  // the angle of its curve's start, clockwise; it ends a quarter turn on

    // The point halfway between the outer and the inner curve at `angle`.
    Point middle(double angle) const {
        const double c = std::cos(angle), s = std::sin(angle);
        return Point{(outerCentre.x + outerRadii.x * c + innerCentre.x + innerRadii.x * c) / 2,
                     (outerCentre.y + outerRadii.y * s + innerCentre.y + innerRadii.y * s) / 2};
    }
    // Which side of the diagonal `p` lies on: above 0 toward the side
    // before the corner (clockwise), below toward the one after.
    double sideOfDiagonal(const Point& p) const {
        return (inner.x - outer.x) * (p.y - outer.y) - (inner.y - outer.y) * (p.x - outer.x);
    }
    // The angle at which the band's middle crosses the diagonal.
    double crossing() const {
        double lo = from, hi = from + M_PI / 2;
        const double flo = sideOfDiagonal(middle(lo)), fhi = sideOfDiagonal(middle(hi));
        if (flo == 0 && fhi == 0) return (lo + hi) / 2;
        if ((flo > 0) == (fhi > 0)) return std::fabs(flo) < std::fabs(fhi) ? lo : hi;
        for (int i = 0; i < 40; ++i) {
            const double mid = (lo + hi) / 2;
            if ((sideOfDiagonal(middle(mid)) > 0) == (flo > 0))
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
    // The thicknesses of the corner's side along y (left or right) and of
    // its side along x (top or bottom).
    const int xThickness = left ? t[kLeft] : t[kRight], yThickness = top ? t[kTop] : t[kBottom];
    Corner c;
    c.inward = Point{sx, sy};
    c.outer = Point{double(left ? outer[0].begin : outer[0].end), double(top ? outer[1].begin : outer[1].end)};
    c.inner = Point{double(left ? inner[0].begin : inner[0].end), double(top ? inner[1].begin : inner[1].end)};
    c.outerRadii = radii.corners()[k];
    c.innerRadii = {std::max(0.0, c.outerRadii.x - xThickness), std::max(0.0, c.outerRadii.y - yThickness)};
    c.outerCentre = Point{c.outer.x + sx * c.outerRadii.x, c.outer.y + sy * c.outerRadii.y};
    c.innerCentre = Point{c.inner.x + sx * c.innerRadii.x, c.inner.y + sy * c.innerRadii.y};
    c.from = M_PI + k * M_PI / 2;
    return c;
}

// How far a flattened curve may stray from the curve, in pixels (cairo's own
// tolerance).
constexpr double kTolerance = 0.1;

bool meets(const PixelRect& window, double x0, double y0, double x1, double y1) {
    return std::min(x0, x1) <= window[0].end && std::max(x0, x1) >= window[0].begin &&
           std::min(y0, y1) <= window[1].end && std::max(y0, y1) >= window[1].begin;
}

Point onEllipse(const Point& centre, double rx, double ry, double angle) {
    return Point{centre.x + rx * std::cos(angle), centre.y + ry * std::sin(angle)};
}

// Appends the ellipse's points from angle `a` (left out) to `b`, both within
// one quarter turn, flattened to within kTolerance where the arc meets
// `window` and one chord where it does not. Within a quarter turn both
// coordinates move one way, so an arc's box is its ends'.
void appendArc(Polygon& out, const Point& centre, double rx, double ry, double a, double b, const PixelRect& window,
               int depth = 0) {
    const Point p = onEllipse(centre, rx, ry, a), q = onEllipse(centre, rx, ry, b);
    const double half = std::sin((b - a) / 4);
    const bool flat = 2 * std::max(rx, ry) * half * half <= kTolerance;
    if (depth >= 48 || flat || !meets(window, p.x, p.y, q.x, q.y)) {
        out.push_back(q);
        return;
    }
    appendArc(out, centre, rx, ry, a, (a + b) / 2, window, depth + 1);
    appendArc(out, centre, rx, ry, (a + b) / 2, b, window, depth + 1);
}

// The length of an ellipse's arc of radii (rx, ry) from angle `a` to `b`,
// a <= b: Gauss-Legendre on halves until two readings agree.
double arcLength(double rx, double ry, double a, double b, int depth = 0) {
    if (!(b > a) || !std::isfinite(b - a) || !std::isfinite(rx) || !std::isfinite(ry)) return 0;
    if (std::fabs(rx - ry) <= 1e-12 * std::max(rx, ry)) return rx * (b - a);
    static constexpr double kNodes[] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
    static constexpr double kWeights[] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                          0.1012285362903763};
    auto speed = [&](double t) { return std::hypot(rx * std::sin(t), ry * std::cos(t)); };
    auto gauss = [&](double from, double to) {
        const double mid = (from + to) / 2, half = (to - from) / 2;
        double sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += kWeights[i] * (speed(mid - half * kNodes[i]) + speed(mid + half * kNodes[i]));
        return sum * half;
    };
    const double whole = gauss(a, b), mid = (a + b) / 2;
    const double halves = gauss(a, mid) + gauss(mid, b);
    if (depth >= 24 || std::fabs(whole - halves) <= std::max(1e-10, 1e-13 * halves)) return halves;
    return arcLength(rx, ry, a, mid, depth + 1) + arcLength(rx, ry, mid, b, depth + 1);
}

}  // namespace

Thickness thicknessOf(const PixelRect& outer, const PixelRect& inner) {
    return {std::max(0, inner[1].begin - outer[1].begin), std::max(0, outer[0].end - inner[0].end),
            std::max(0, outer[1].end - inner[1].end), std::max(0, inner[0].begin - outer[0].begin)};
}

CornerRadii fitRadii(const PixelRect& r, CornerRadii radii) {
    for (CornerRadii::Corner* c : {&radii.topLeft, &radii.topRight, &radii.bottomRight, &radii.bottomLeft}) {
        // What is not a number is no radius; what is past the pixel limit
        // is at it, and then fitted as any radius too long for its edge.
        for (double* v : {&c->x, &c->y}) *v = std::isnan(*v) ? 0 : std::min(*v, double(Graphics::kPixelLimit));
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
    auto less = [](const CornerRadii::Corner& c, int xThickness, int yThickness) {
        CornerRadii::Corner inner{std::max(0.0, c.x - xThickness), std::max(0.0, c.y - yThickness)};
        return isSquareCorner(inner) ? CornerRadii::Corner{} : inner;
    };
    out.radii.topLeft = less(radii.topLeft, insets[kLeft], insets[kTop]);
    out.radii.topRight = less(radii.topRight, insets[kRight], insets[kTop]);
    out.radii.bottomRight = less(radii.bottomRight, insets[kRight], insets[kBottom]);
    out.radii.bottomLeft = less(radii.bottomLeft, insets[kLeft], insets[kBottom]);
    return out;
}

Polygon sideRegion(const PixelRect& outer, const Thickness& thickness, int side) {
    if (thickness[side] <= 0) return {};
    const double x0 = outer[0].begin, x1 = outer[0].end, y0 = outer[1].begin, y1 = outer[1].end;
    Polygon region{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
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

Polygon convexIntersection(const Polygon& shape, const Polygon& window) {
    double turn = 0;  // twice the window's area, signed by its turning
    for (std::size_t i = 0; i < window.size(); ++i) {
        const Point& p = window[i];
        const Point& q = window[(i + 1) % window.size()];
        turn += p.x * q.y - q.x * p.y;
    }
    Polygon out = shape;
    for (std::size_t i = 0; i < window.size() && out.size() >= 3; ++i) {
        const Point& p = window[i];
        const Point& q = window[(i + 1) % window.size()];
        // Outside the edge from p to q: on the other side from the turning.
        const double a = -(q.y - p.y), b = q.x - p.x;
        const double sign = turn > 0 ? -1 : 1;
        const Distance outside{sign * a, sign * b, -sign * (a * p.x + b * p.y)};
        if (std::any_of(out.begin(), out.end(), [&](const Point& v) { return outside.at(v) > 0; }))
            out = clipped(out, outside);
    }
    return out.size() >= 3 ? out : Polygon{};
}

Polygon clipTo(const Polygon& shape, const PixelRect& window) {
    const double x0 = window[0].begin, x1 = window[0].end, y0 = window[1].begin, y1 = window[1].end;
    if (shape.size() >= 3 && std::all_of(shape.begin(), shape.end(), [&](const Point& v) {
            return v.x >= x0 && v.x <= x1 && v.y >= y0 && v.y <= y1;
        }))
        return shape;
    return convexIntersection(shape, Polygon{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

Polygon roundedOutline(const PixelRect& r, const CornerRadii& radii, const PixelRect& window) {
    if (r[0].length() <= 0 || r[1].length() <= 0) return {};
    const double x0 = r[0].begin, x1 = r[0].end, y0 = r[1].begin, y1 = r[1].end;
    const Point points[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const auto corners = radii.corners();
    Polygon outline;
    for (int k = 0; k < 4; ++k) {
        const CornerRadii::Corner& c = corners[k];
        if (isSquareCorner(c)) {
            outline.push_back(points[k]);
            continue;
        }
        const double sx = k == 0 || k == 3 ? 1 : -1, sy = k < 2 ? 1 : -1;
        const Point centre{points[k].x + sx * c.x, points[k].y + sy * c.y};
        const double from = M_PI + k * M_PI / 2;
        outline.push_back(onEllipse(centre, c.x, c.y, from));
        appendArc(outline, centre, c.x, c.y, from, from + M_PI / 2, window);
    }
    return clipTo(outline, window);
}

Dashes::Dashes(int length, int startCover, int endCover, int dash, int gap)
    : length_(std::max(0, length)), dash_(std::max(1, dash)) {
    gap = std::max(1, gap);
    first_ = std::max(1, startCover), last_ = std::max(1, endCover);
    // For the gaps and the dashes between; in doubles, since a side may
    // be as long as coordinates go and a dash and a gap five widths.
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

std::pair<int, int> Dashes::runAround(double from, double to) const {
    if (from > to) return {0, 0};
    if (solid_) return {0, 1};
    int first = count(), last = 0;
    auto take = [&](double a, double b) {
        const int i = int(std::clamp(a, 0.0, double(count()))), j = int(std::clamp(b, 0.0, double(count())));
        if (i < j) first = std::min(first, i), last = std::max(last, j);
    };
    // The end dashes cover their corners, whatever their length; those
    // between begin about first + i x period - dash, on whole pixels.
    if (from <= first_) take(0, 1);
    if (to >= length_ - last_) take(count() - 1, count());
    const double period = stretched_ + dash_;
    take(std::max(1.0, std::floor((from - first_) / period) - 1),
         std::min(double(between_ + 1), std::ceil((to - first_ + dash_) / period) + 2));
    return first < last ? std::pair{first, last} : std::pair{0, 0};
}

DotSpacing::DotSpacing(double length, double pitch) : length_(length) {
    if (length <= 0 || pitch <= 0) {
        length_ = std::max(0.0, length);
        return;
    }
    steps_ = int(std::clamp(std::floor(length / pitch + 1e-9), 1.0, double(Graphics::kPixelLimit)));
}

double DotSpacing::at(int i) const { return steps_ == 0 ? length_ : length_ * i / steps_; }

std::pair<int, int> DotSpacing::runAround(double from, double to) const {
    if (from > to) return {0, 0};
    if (steps_ == 0 || length_ <= 0) return {0, count()};
    const double perLength = steps_ / length_;
    const double first = std::clamp(std::floor(from * perLength) - 1, 0.0, double(count()));
    const double last = std::clamp(std::ceil(to * perLength) + 2, 0.0, double(count()));
    return {int(first), int(std::max(first, last))};
}

// --- a side's band by place ---------------------------------------------

namespace {

// Side s's start and end corners, and the sides beside it there.
constexpr int kStartCorner[4] = {0, 1, 3, 0}, kEndCorner[4] = {1, 2, 2, 3};
constexpr int kStartNeighbour[4] = {3, 0, 3, 0}, kEndNeighbour[4] = {1, 2, 1, 2};

double axisOf(const Point& p, int axis) { return axis == 0 ? p.x : p.y; }

}  // namespace

SidePath::End SidePath::endOf(const PixelRect& outer, const PixelRect& inner, const CornerRadii& radii, int corner,
                              bool atStart) {
    const Thickness t = thicknessOf(outer, inner);
    const int a = axis();
    const Corner c = cornerOf(outer, inner, radii, corner);
    End e;
    e.corner = corner;
    e.neighbour = atStart ? kStartNeighbour[side_] : kEndNeighbour[side_];
    e.curved = !isSquareCorner(c.outerRadii);
    if (!e.curved) {
        // The straight stretch runs on to the box's edge; the middle meets
        // the diagonal halfway across the side there.
        const int neighbourThickness = t[e.neighbour];
        e.jointPlace = e.stop = atStart ? outer[a].begin : outer[a].end;
        e.crossing = e.jointPlace + (atStart ? neighbourThickness : -neighbourThickness) / 2.0;
        return e;
    }
    e.outerCentre = c.outerCentre, e.innerCentre = c.innerCentre, e.inward = c.inward;
    e.outerX = c.outerRadii.x, e.outerY = c.outerRadii.y, e.innerX = c.innerRadii.x, e.innerY = c.innerRadii.y;
    // The quarter turn runs from the side before the corner to side
    // `corner`; the straight stretch meets it at one end.
    e.jointAngle = corner == side_ ? c.from + M_PI / 2 : c.from;
    e.turn = corner == side_ ? -1 : 1;
    e.jointPlace = axisOf(Point{(c.outerCentre.x + c.innerCentre.x) / 2, (c.outerCentre.y + c.innerCentre.y) / 2}, a);
    const double sign = atStart ? -1 : 1;
    e.toCrossing = middleLength(e, std::fabs(c.crossing() - e.jointAngle));
    e.crossing = e.jointPlace + sign * e.toCrossing;
    e.stop = e.jointPlace + sign * middleLength(e, M_PI / 2);
    return e;
}

SidePath::SidePath(const PixelRect& outer, const PixelRect& inner, const CornerRadii& radii, int side) : side_(side) {
    const int across = 1 - axis();
    const bool far = side == 1 || side == 2;
    outerEdge_ = far ? outer[across].end : outer[across].begin;
    innerEdge_ = far ? inner[across].end : inner[across].begin;
    ends_ = {endOf(outer, inner, radii, kStartCorner[side], true), endOf(outer, inner, radii, kEndCorner[side], false)};
}

double SidePath::curveLength(int end) const { return ends_[std::size_t(end)].toCrossing; }

int SidePath::corner(int end) const { return ends_[std::size_t(end)].corner; }

int SidePath::neighbour(int end) const { return ends_[std::size_t(end)].neighbour; }

double SidePath::middleLength(const End& e, double away) const {
    // The middle's ellipse: its points lie halfway between the outer
    // curve's and the inner one's at each angle.
    return arcLength((e.outerX + e.innerX) / 2, (e.outerY + e.innerY) / 2, e.jointAngle, e.jointAngle + away);
}

double SidePath::anglePast(const End& e, double length) const {
    // Newton's steps on the middle's length, kept within a bracket.
    const double rx = (e.outerX + e.innerX) / 2, ry = (e.outerY + e.innerY) / 2;
    if (length <= 0) return 0;
    // The whole quarter turn's length, worked out once with the end.
    if (length >= std::fabs(e.stop - e.jointPlace)) return M_PI / 2;
    // A bracket in closed form. `away` past the joint, the middle has moved
    // a sin(away) along the side's axis and b (1 - cos(away)) across it:
    // its length is at least either, and at most their sum.
    const bool alongX = axis() == 0;
    const double a = alongX ? rx : ry, b = alongX ? ry : rx;
    double hi = length < a ? std::asin(length / a) : M_PI / 2;
    if (length < 2 * b) hi = std::min(hi, std::acos(1 - length / b));
    const double r = std::hypot(a, b);
    double lo = r > 0 ? std::atan2(b, a) + std::asin(std::clamp((length - b) / r, -1.0, 1.0)) : 0;
    hi = std::clamp(hi, 0.0, M_PI / 2), lo = std::clamp(lo, 0.0, hi);
    double away = (lo + hi) / 2;
    // The length to `away`, carried from step to step by the short arc
    // between them: each step integrates what it moves, not the whole way.
    double at = middleLength(e, away);
    for (int step = 0; step < 64; ++step) {
        const double off = at - length;
        if (std::fabs(off) <= 1e-9) break;
        (off > 0 ? hi : lo) = away;
        const double angle = e.jointAngle + away;
        const double speed = std::hypot(rx * std::sin(angle), ry * std::cos(angle));
        double next = speed > 0 ? away - off / speed : (lo + hi) / 2;
        if (!(next > lo && next < hi)) next = (lo + hi) / 2;
        if (hi - lo <= 1e-15) break;
        const double a0 = e.jointAngle + std::min(away, next), a1 = e.jointAngle + std::max(away, next);
        at += (next > away ? 1 : -1) * arcLength(rx, ry, a0, a1);
        away = next;
    }
    return away;
}

const SidePath::End* SidePath::endAt(double place, double* past) const {
    if (ends_[0].curved && place < ends_[0].jointPlace) {
        *past = ends_[0].jointPlace - place;
        return &ends_[0];
    }
    if (ends_[1].curved && place > ends_[1].jointPlace) {
        *past = place - ends_[1].jointPlace;
        return &ends_[1];
    }
    *past = 0;
    return nullptr;
}

Point SidePath::outerAt(const End& e, double angle) const {
    return onEllipse(e.outerCentre, e.outerX, e.outerY, angle);
}

Point SidePath::innerAt(const End& e, double angle) const {
    return onEllipse(e.innerCentre, e.innerX, e.innerY, angle);
}

Point SidePath::middle(double place) const {
    double past = 0;
    if (endAt(place, &past)) {
        const auto [out, in] = cut(place);
        return Point{(out.x + in.x) / 2, (out.y + in.y) / 2};
    }
    const double across = (outerEdge_ + innerEdge_) / 2;
    return axis() == 0 ? Point{place, across} : Point{across, place};
}

std::pair<Point, Point> SidePath::cut(double place) const {
    double past = 0;
    if (const End* e = endAt(place, &past)) {
        const double angle = e->jointAngle + e->turn * anglePast(*e, past);
        return {outerAt(*e, angle), innerAt(*e, angle)};
    }
    if (axis() == 0) return {Point{place, outerEdge_}, Point{place, innerEdge_}};
    return {Point{outerEdge_, place}, Point{innerEdge_, place}};
}

std::pair<double, double> SidePath::anglesMeeting(const End& e, const PixelRect& window) const {
    // Along a quarter turn each end of the cut moves one way on each axis,
    // so each of the cut's box's edges does: each test below holds on one
    // run of angles from one end of the turn, found by halving.
    auto box = [&](double away, int axis, bool high) {
        const double angle = e.jointAngle + e.turn * away;
        const double a = axisOf(outerAt(e, angle), axis), b = axisOf(innerAt(e, angle), axis);
        return high ? std::max(a, b) : std::min(a, b);
    };
    // The whole quarter's box first: most corners lie wholly inside the
    // window or wholly outside it.
    double whole[2][2];
    for (int axis = 0; axis < 2; ++axis) {
        whole[axis][0] = std::min(box(0, axis, false), box(M_PI / 2, axis, false));
        whole[axis][1] = std::max(box(0, axis, true), box(M_PI / 2, axis, true));
        if (whole[axis][1] < window[axis].begin || whole[axis][0] > window[axis].end) return {1, 0};
    }
    if (whole[0][0] >= window[0].begin && whole[0][1] <= window[0].end && whole[1][0] >= window[1].begin &&
        whole[1][1] <= window[1].end)
        return {0, M_PI / 2};
    double lo = 0, hi = M_PI / 2;
    for (int axis = 0; axis < 2 && lo <= hi; ++axis) {
        for (bool high : {true, false}) {
            auto holds = [&](double away) {
                return high ? box(away, axis, true) >= window[axis].begin : box(away, axis, false) <= window[axis].end;
            };
            const bool atLo = holds(lo), atHi = holds(hi);
            if (atLo && atHi) continue;
            if (!atLo && !atHi) return {1, 0};
            double a = lo, b = hi;  // holds at one, not the other
            for (int i = 0; i < 48; ++i) {
                const double mid = (a + b) / 2;
                (holds(mid) == atLo ? a : b) = mid;
            }
            if (atLo)
                hi = b;
            else
                lo = a;
        }
    }
    return {lo, hi};
}

std::vector<std::pair<double, double>> SidePath::placesMeeting(const PixelRect& window) const {
    // The start curve's run, the straight stretch's, the end curve's: in
    // order, so that runs that meet are joined as they come.
    std::vector<std::pair<double, double>> runs;
    auto take = [&](double a, double b) {
        if (a > b) return;
        if (!runs.empty() && a <= runs.back().second)
            runs.back().second = std::max(runs.back().second, b);
        else
            runs.push_back({a, b});
    };
    std::pair<double, double> parts[3] = {{1, 0}, {1, 0}, {1, 0}};
    const int a = axis(), across = 1 - a;
    if (std::min(outerEdge_, innerEdge_) <= window[across].end &&
        std::max(outerEdge_, innerEdge_) >= window[across].begin)
        parts[1] = {std::max(ends_[0].jointPlace, double(window[a].begin)),
                    std::min(ends_[1].jointPlace, double(window[a].end))};
    for (int i = 0; i < 2; ++i) {
        const End& e = ends_[std::size_t(i)];
        if (!e.curved) continue;
        const auto [lo, hi] = anglesMeeting(e, window);
        if (lo > hi) continue;
        const double near = middleLength(e, lo), far = middleLength(e, hi);
        parts[i == 0 ? 0 : 2] = i == 0 ? std::pair{e.jointPlace - far, e.jointPlace - near}
                                       : std::pair{e.jointPlace + near, e.jointPlace + far};
    }
    for (const auto& [from, to] : parts) take(from, to);
    return runs;
}

Polygon SidePath::piece(double from, double to, double margin, const PixelRect& window) const {
    from = std::max(from, first()), to = std::min(to, last());
    if (from > to) return {};
    const int a = axis();
    // Outward: away from the inner edge.
    const double out = outerEdge_ < innerEdge_ ? -1 : 1;
    auto straight = [&](double place, double across) { return a == 0 ? Point{place, across} : Point{across, place}; };
    const double joints[] = {ends_[0].curved ? ends_[0].jointPlace : first(),
                             ends_[1].curved ? ends_[1].jointPlace : last()};
    if (from >= joints[0] && to <= joints[1]) {
        // On the straight stretch: a rectangle across the band.
        const double outerAcross = outerEdge_ + out * margin, innerAcross = innerEdge_ - out * margin;
        return Polygon{straight(from, outerAcross), straight(to, outerAcross), straight(to, innerAcross),
                       straight(from, innerAcross)};
    }
    // The angle of the cut at a place on a curve; those at `from` and `to`
    // are worked out once, for the walk and the ends' cuts alike.
    struct Known {
        const End* end;
        double place, angle;
    };
    std::vector<Known> known;
    auto angleAt = [&](const End& e, double place) {
        for (const Known& k : known)
            if (k.end == &e && k.place == place) return k.angle;
        const double angle = e.jointAngle + e.turn * anglePast(e, std::fabs(place - e.jointPlace));
        if (place == from || place == to) known.push_back({&e, place, angle});
        return angle;
    };
    // The outer edge pushed out by the margin, and the inner one pushed in,
    // along each curve's radius.
    Polygon outerChain, innerChain;
    // Walks the outer edge from `from` to `to` and the inner one alike,
    // curve by curve.
    auto walk = [&](double place0, double place1) {
        double past = 0;
        const End* e = endAt((place0 + place1) / 2, &past);
        if (!e) {
            outerChain.push_back(straight(place0, outerEdge_ + out * margin));
            outerChain.push_back(straight(place1, outerEdge_ + out * margin));
            innerChain.push_back(straight(place0, innerEdge_ - out * margin));
            innerChain.push_back(straight(place1, innerEdge_ - out * margin));
            return;
        }
        double a0 = angleAt(*e, place0), a1 = angleAt(*e, place1);
        const bool reversed = a0 > a1;
        if (reversed) std::swap(a0, a1);
        Polygon o{onEllipse(e->outerCentre, e->outerX + margin, e->outerY + margin, a0)};
        appendArc(o, e->outerCentre, e->outerX + margin, e->outerY + margin, a0, a1, window);
        // Where a radius is shorter than the margin, the centre moves in
        // by the rest, so that the edge moves in by the margin on each axis.
        const double ix = std::max(0.0, e->innerX - margin), iy = std::max(0.0, e->innerY - margin);
        const Point centre{e->innerCentre.x + e->inward.x * std::max(0.0, margin - e->innerX),
                           e->innerCentre.y + e->inward.y * std::max(0.0, margin - e->innerY)};
        Polygon in{onEllipse(centre, ix, iy, a0)};
        appendArc(in, centre, ix, iy, a0, a1, window);
        if (reversed) std::reverse(o.begin(), o.end()), std::reverse(in.begin(), in.end());
        outerChain.insert(outerChain.end(), o.begin(), o.end());
        innerChain.insert(innerChain.end(), in.begin(), in.end());
    };
    // The stretches between the places: the start curve, the straight
    // stretch, the end curve.
    double at = from;
    for (double joint : joints) {
        if (at < joint && at < to) {
            walk(at, std::min(joint, to));
            at = std::min(joint, to);
        }
    }
    if (at < to || outerChain.empty()) walk(at, to);
    // Each end: the cut, carried past both edges by the margin.
    auto extended = [&](double place) {
        double past = 0;
        const End* e = endAt(place, &past);
        const auto [o, i] =
            e ? std::pair{outerAt(*e, angleAt(*e, place)), innerAt(*e, angleAt(*e, place))} : cut(place);
        const double dx = o.x - i.x, dy = o.y - i.y, d = std::hypot(dx, dy);
        const double ux = d > 0 ? dx / d : 0, uy = d > 0 ? dy / d : 0;
        return std::pair<Point, Point>{Point{o.x + ux * margin, o.y + uy * margin},
                                       Point{i.x - ux * margin, i.y - uy * margin}};
    };
    const auto [startOut, startIn] = extended(from);
    const auto [endOut, endIn] = extended(to);
    Polygon shape{startOut};
    shape.insert(shape.end(), outerChain.begin(), outerChain.end());
    shape.push_back(endOut);
    shape.push_back(endIn);
    shape.insert(shape.end(), innerChain.rbegin(), innerChain.rend());
    shape.push_back(startIn);
    return shape;
}

Dots::Dots(const PixelRect& outer, const PixelRect& inner, const CornerRadii& radii, int side)
    : path_(outer, inner, radii, side) {
    const Thickness t = thicknessOf(outer, inner);
    if (t[side] <= 0) return;
    present_ = true;
    thickness_ = t[side];
    // Against a side of no thickness the corner dot would be cut in half.
    const double in = t[side] / 2.0, start = path_.start(), end = path_.end();
    const double halfway = (start + end) / 2;
    from_ = t[kStartNeighbour[side]] > 0 ? start : std::min(start + in, halfway);
    const double to = t[kEndNeighbour[side]] > 0 ? end : std::max(end - in, halfway);
    spacing_ = DotSpacing(to - from_, 2.0 * t[side]);
}

Point Dots::centre(int i) const { return path_.middle(from_ + spacing_.at(i)); }

std::vector<std::pair<int, int>> Dots::runsAround(const PixelRect& window) const {
    if (!present_) return {};
    const int w = thickness_;
    const PixelRect reach{PixelSpan{window[0].begin - w, window[0].end + w},
                          PixelSpan{window[1].begin - w, window[1].end + w}};
    std::vector<std::pair<int, int>> runs;
    for (const auto& [from, to] : path_.placesMeeting(reach)) {
        auto [first, last] = spacing_.runAround(from - from_, to - from_);
        // Runs in order: one that reaches into the last goes on from it.
        if (!runs.empty()) first = std::max(first, runs.back().second);
        if (first >= last) continue;
        if (!runs.empty() && first == runs.back().second)
            runs.back().second = last;
        else
            runs.push_back({first, last});
    }
    return runs;
}

BandPieces bandPieces(const PixelRect& outer, const PixelRect& inner, const CornerRadii& radii) {
    const auto r = radii.corners();
    // Along each axis: where the start corners end and the end ones begin,
    // past the inner edges and the curves.
    auto between = [](const PixelSpan& out, const PixelSpan& in, double startRadius, double endRadius) {
        const double limit = Graphics::kPixelLimit;
        return std::pair<int, int>{std::max(in.begin, out.begin + int(std::ceil(std::min(startRadius, limit)))),
                                   std::min(in.end, out.end - int(std::ceil(std::min(endRadius, limit))))};
    };
    const auto [xa, xb] = between(outer[0], inner[0], std::max(r[0].x, r[3].x), std::max(r[1].x, r[2].x));
    const auto [ya, yb] = between(outer[1], inner[1], std::max(r[0].y, r[1].y), std::max(r[2].y, r[3].y));
    BandPieces p;
    if (xa > xb || ya > yb) {
        // Curves or bands that reach past the middle: one piece.
        p.topRows = outer;
        p.whole = true;
        return p;
    }
    auto rect = [](int ax, int bx, int ay, int by) { return PixelRect{PixelSpan{ax, bx}, PixelSpan{ay, by}}; };
    p.topRows = rect(outer[0].begin, outer[0].end, outer[1].begin, ya);
    p.bottomRows = rect(outer[0].begin, outer[0].end, yb, outer[1].end);
    p.left = rect(outer[0].begin, inner[0].begin, ya, yb);
    p.right = rect(inner[0].end, outer[0].end, ya, yb);
    return p;
}

DoubleLines doubleLines(int thickness) {
    if (thickness < 3) return {std::max(0, thickness), 0, 0};
    const int line = int(std::lround(thickness / 3.0));
    return {line, thickness - 2 * line, line};
}

}  // namespace kest::borders
