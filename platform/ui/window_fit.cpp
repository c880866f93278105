/*
 * Computes the desktop window's scale and position from the display's usable area. Once the window
 * is resized, it also finds where the screen lies inside it and maps window pixels back to screen
 * points. defaultScale tries fixed scales largest first and otherwise fits the screen to the area.
 * origin and fits place the pixel rectangle below the title-bar allowance. placement picks the
 * fitting scale, and placementAt centres the rounded pixel size at that scale.
 */
#include "platform/ui/window_fit.h"

#include <algorithm>
#include <cmath>

namespace kest {

namespace {

// Tried in this order; the first whose rounded pixel size fits is used.
constexpr double kPreferredScales[] = {2, 1.5, 1};

}  // namespace

Size WindowFit::pixelSize(Size points, double scale) {
    return Size{std::round(points.width * scale), std::round(points.height * scale)};
}

double WindowFit::defaultScale(Size points, Rect usable, int titleBar) {
    const double width = usable.width();
    const double height = usable.height() - titleBar;
    if (points.isEmpty() || width <= 0 || height <= 0) return 1;
    for (double scale : kPreferredScales) {
        const Size px = pixelSize(points, scale);
        if (px.width <= width && px.height <= height) return scale;
    }
    // Example: 320 x 568 points in a 1024 x 600 area with a 40-pixel title bar leaves 560 in
    // height. Scale 1 needs 568, so min(3.2, 0.9859) is floored to 0.98.
    const double fitted = std::floor(std::min(width / points.width, height / points.height) * 100) / 100;
    return std::max(fitted, kSmallestScale);
}

Point WindowFit::origin(Size pixels, Rect usable, int titleBar) {
    const double x = usable.x() + std::floor((usable.width() - pixels.width) / 2);
    const double y = usable.y() + titleBar + std::floor((usable.height() - titleBar - pixels.height) / 2);
    // When the window is larger than the area, the centring offset goes negative. The clamp then
    // pins the window to the area's top-left corner below the title bar.
    return Point{std::max(x, usable.x()), std::max(y, usable.y() + titleBar)};
}

bool WindowFit::fits(Size pixels, Point origin, Rect usable, int titleBar) {
    return origin.x >= usable.x() && origin.y - titleBar >= usable.y() && origin.x + pixels.width <= usable.maxX() &&
           origin.y + pixels.height <= usable.maxY();
}

WindowFit::Placement WindowFit::placement(Size points, Size windowPixels) {
    double scale = kSmallestScale;
    if (!points.isEmpty() && !windowPixels.isEmpty())
        scale =
            std::max(std::min(windowPixels.width / points.width, windowPixels.height / points.height), kSmallestScale);
    return placementAt(points, windowPixels, scale);
}

WindowFit::Placement WindowFit::placementAt(Size points, Size windowPixels, double scale) {
    const Size px = pixelSize(points, scale);
    // A screen larger than the window gets negative offsets, so it is cut equally on both sides.
    const Point at{std::floor((windowPixels.width - px.width) / 2), std::floor((windowPixels.height - px.height) / 2)};
    return Placement{scale, Rect{at, px}};
}

Point WindowFit::Placement::pointAt(Point windowPixel) const {
    return Point{(windowPixel.x - pixels.x()) / scale, (windowPixel.y - pixels.y()) / scale};
}

}  // namespace kest
