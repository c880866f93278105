/*
 * Plain value types for geometry in points: points, sizes, insets, rectangles stored as origin
 * plus size, and affine transforms. A Rect's edges and middles are derived from origin and size on
 * each call. Intersection and union treat empty rectangles as absent, and a Transform composes
 * with concat, maps points with apply and undoes itself with inverted.
 */
#pragma once

#include <algorithm>
#include <cmath>

namespace kest {

// Geometry in points. The origin is the top-left corner; y grows downwards.

struct Point {
    double x = 0;
    double y = 0;

    Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;

    // Zero or negative on either axis counts as empty, so a {10, 0} line and a {-5, 5} size both
    // are.
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const Size&) const = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    bool isZero() const { return top == 0 && left == 0 && bottom == 0 && right == 0; }
    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return {midX(), midY()}; }

    bool isEmpty() const { return size.isEmpty(); }

    // Half-open on the far edges, like a touch area: a point on maxX is outside.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // Closed on every edge, unlike the point test: a rectangle contains itself, and one whose maxX
    // equals this maxX still fits.
    bool contains(const Rect& r) const {
        return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
    }
    // Rectangles touching only along an edge do not intersect: {0,0,10,10} and {10,0,5,5} give x1
    // equal to x0, so a default Rect at the origin comes back.
    bool intersects(const Rect& r) const { return !intersection(r).isEmpty(); }

    Rect intersection(const Rect& r) const {
        double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
        double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
        if (x1 <= x0 || y1 <= y0) return Rect{};
        return Rect{x0, y0, x1 - x0, y1 - y0};
    }
    Rect unionWith(const Rect& r) const {
        // An empty side is ignored rather than reached to: {5,5,0,0} unioned with r gives r, not a
        // rectangle stretched to (5,5).
        if (isEmpty()) return r;
        if (r.isEmpty()) return *this;
        double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
        double x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
        return Rect{x0, y0, x1 - x0, y1 - y0};
    }
    Rect offsetBy(double dx, double dy) const { return Rect{x() + dx, y() + dy, width(), height()}; }
    // The origin moves by the full inset even when the size clamps: {0,0,10,10}.insetBy(8,0) gives
    // x 8, width 0; negative insets grow the rectangle.
    Rect insetBy(double dx, double dy) const {
        return Rect{x() + dx, y() + dy, std::max(0.0, width() - 2 * dx), std::max(0.0, height() - 2 * dy)};
    }
    Rect inset(const EdgeInsets& e) const {
        return Rect{x() + e.left, y() + e.top, std::max(0.0, width() - e.left - e.right),
                    std::max(0.0, height() - e.top - e.bottom)};
    }

    bool operator==(const Rect&) const = default;
};

// A 2D affine transform applied about a view's centre:
//   x' = a*x + c*y + tx,  y' = b*x + d*y + ty
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Transform identity() { return {}; }
    static Transform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Transform translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    // With y growing downwards, positive radians turn clockwise on screen: at pi/2 the point (1,0)
    // maps to about (0,1).
    static Transform rotation(double radians) {
        double c = std::cos(radians), s = std::sin(radians);
        return {c, s, -s, c, 0, 0};
    }
    bool isIdentity() const { return *this == Transform{}; }

    // This transform followed by `o`.
    Transform concat(const Transform& o) const {
        // The result equals applying this first and then o: scale(2,2).concat(translation(5,0))
        // maps (1,0) to (7,0), while the reverse order gives (12,0).
        return {a * o.a + b * o.c, a * o.b + b * o.d,          c * o.a + d * o.c,
                c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The inverse; a singular transform inverts to identity.
    Transform inverted() const {
        double det = a * d - b * c;
        // A singular transform such as scale(0,1) yields identity instead of dividing by zero.
        if (det == 0) return {};
        // translation(3,4) has det 1 and inverts to tx -3, ty -4; scale(2,4) has det 8 and inverts
        // to scale(0.5,0.25).
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    bool operator==(const Transform&) const = default;
};

}  // namespace kest
