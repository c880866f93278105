#pragma once
// Where the desktop window goes and how large it is drawn when the command
// line names no scale. The window of `points` (320 x 568) is drawn at the
// largest of 2, 1.5 and 1 pixels per point at which it fits, with the title
// bar the desktop puts above it, into the display's usable area (the display
// less its panels and docks, in pixels); on a display too small even for 1,
// at the scale at which it just fits (rounded down to a hundredth, never
// below kSmallestScale). An area that is empty (the display could not tell)
// gives 1.
//
// A window the desktop resized is drawn again, never stretched: the screen
// at the largest scale at which it fits the window's pixels (any real value,
// never below kSmallestScale), centred, with a plain background around it
// (Placement). Pure functions; the window host asks SDL for the sizes.

#include "platform/ui/geometry.h"

namespace kest {

class WindowFit {
public:
    // Pixels kept above the window for the desktop's title bar.
    static constexpr int kTitleBarAllowance = 40;
    static constexpr double kSmallestScale = 0.25;

    static double defaultScale(Size points, Rect usable, int titleBar = kTitleBarAllowance);
    // The window's size in pixels at `scale` (each side rounded).
    static Size pixelSize(Size points, double scale);
    // The window's top-left corner: centred in the usable area below the
    // title bar, and never above the area's top plus the title bar.
    static Point origin(Size pixels, Rect usable, int titleBar = kTitleBarAllowance);
    // The window of `pixels` at `origin`, with its title bar, lies inside the area.
    static bool fits(Size pixels, Point origin, Rect usable, int titleBar = kTitleBarAllowance);

    // Where the screen lies in a window, in the window's pixels.
    struct Placement {
        double scale = 1;  // pixels per point
        Rect pixels;       // the screen's rectangle: pixelSize(points, scale), centred

        // The screen point under a window pixel (outside the screen when
        // the pixel is on the background).
        Point pointAt(Point windowPixel) const;
        bool operator==(const Placement&) const = default;
    };
    // The screen of `points` in a window of `windowPixels`: drawn at the
    // largest scale at which it fits, centred (on a window too small even
    // for kSmallestScale, centred at that scale and cut at the edges).
    static Placement placement(Size points, Size windowPixels);
    // The screen of `points` drawn at `scale`, centred in `windowPixels`.
    static Placement placementAt(Size points, Size windowPixels, double scale);
};

}  // namespace kest
