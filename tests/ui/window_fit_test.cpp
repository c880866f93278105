// The scale and place of the desktop window for a display's usable area:
// the largest of 2, 1.5 and 1 at which the 320 x 568 point window and its
// title bar fit, else the scale that just fits; and, in a resized window,
// the screen's scale, place and the mapping of window pixels to points.

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/window_fit.h"

namespace kest {
namespace {

const Size kWindowPoints{320, 568};

TEST(WindowFitTest, TheLargestScaleThatFitsTheUsableArea) {
    struct Case {
        const char* display;
        Rect usable;
        double scale;
    } cases[] = {
        {"2560x1440 with a top panel", Rect{0, 27, 2560, 1413}, 2},
        {"1920x1200, nothing taken", Rect{0, 0, 1920, 1200}, 2},
        {"1920x1080 with a top panel", Rect{0, 27, 1920, 1053}, 1.5},
        {"1280x1024 with a top panel", Rect{0, 27, 1280, 997}, 1.5},
        {"1280x1024, nothing taken", Rect{0, 0, 1280, 1024}, 1.5},
        {"1366x768 with a top panel", Rect{0, 27, 1366, 741}, 1},
        {"1366x768, nothing taken", Rect{0, 0, 1366, 768}, 1},
        {"1440x900 with a dock", Rect{0, 0, 1440, 852}, 1},
        {"2x needs exactly 1136 + the bar", Rect{0, 0, 640, 1136 + WindowFit::kTitleBarAllowance}, 2},
        {"one pixel short of 2x", Rect{0, 0, 640, 1135 + WindowFit::kTitleBarAllowance}, 1.5},
        {"too narrow for 1.5", Rect{0, 0, 479, 1200}, 1},
        {"800x600: what fits", Rect{0, 0, 800, 600}, 0.98},
        {"a 300 pixel wide strip", Rect{0, 0, 300, 2000}, 0.93},
        {"a tiny area: the smallest", Rect{0, 0, 40, 80}, WindowFit::kSmallestScale},
        {"no area known", Rect{}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        const double scale = WindowFit::defaultScale(kWindowPoints, c.usable);
        EXPECT_DOUBLE_EQ(scale, c.scale);
        if (c.usable.size.isEmpty() || scale == WindowFit::kSmallestScale) continue;
        const Size px = WindowFit::pixelSize(kWindowPoints, scale);
        const Point at = WindowFit::origin(px, c.usable);
        EXPECT_TRUE(WindowFit::fits(px, at, c.usable))
            << px.width << "x" << px.height << " at " << at.x << ", " << at.y;
    }
}

TEST(WindowFitTest, TheWindowIsCentredBelowItsTitleBarAndNeverAboveTheArea) {
    // 1280x1024 with a 27-pixel top panel: 480 x 852 pixels at 1.5.
    const Rect usable{0, 27, 1280, 997};
    const Size px = WindowFit::pixelSize(kWindowPoints, 1.5);
    EXPECT_EQ(px, (Size{480, 852}));
    const Point at = WindowFit::origin(px, usable);
    EXPECT_EQ(at.x, 400);
    EXPECT_EQ(at.y, 27 + WindowFit::kTitleBarAllowance + 52);
    // A window given a scale too large keeps its title bar on the display.
    const Size big = WindowFit::pixelSize(kWindowPoints, 2);
    const Point top = WindowFit::origin(big, usable);
    EXPECT_EQ(top.y, 27 + WindowFit::kTitleBarAllowance);
    EXPECT_FALSE(WindowFit::fits(big, top, usable));
    // On a second display to the right.
    const Point right = WindowFit::origin(px, Rect{1280, 0, 1366, 768});
    EXPECT_EQ(right.x, 1280 + 443);
}

// A resized window draws the screen at the largest scale at which it fits
// (any value, never below the smallest), centred, and maps its pixels back
// to points through that place and scale.
TEST(WindowFitTest, AResizedWindowDrawsTheScreenAtTheLargestScaleThatFitsCentred) {
    struct Case {
        const char* window;
        Size pixels;
        double scale;
        Rect screen;  // in the window's pixels
    } cases[] = {
        {"as made at 1", Size{320, 568}, 1, Rect{0, 0, 320, 568}},
        {"as made at 1.5", Size{480, 852}, 1.5, Rect{0, 0, 480, 852}},
        {"as made at 2", Size{640, 1136}, 2, Rect{0, 0, 640, 1136}},
        {"wider than the screen at 1.5", Size{580, 852}, 1.5, Rect{50, 0, 480, 852}},
        {"maximised on 1280x1024", Size{1280, 1024}, 1024.0 / 568, Rect{351, 0, 577, 1024}},
        {"maximised on 1920x1080", Size{1920, 1080}, 1080.0 / 568, Rect{656, 0, 608, 1080}},
        {"tall and narrow", Size{400, 1200}, 1.25, Rect{0, 245, 400, 710}},
        {"wide and low", Size{1000, 400}, 400.0 / 568, Rect{387, 0, 225, 400}},
        {"a 4K display", Size{3840, 2160}, 2160.0 / 568, Rect{1311, 0, 1217, 2160}},
        {"an 8K display", Size{7680, 4320}, 4320.0 / 568, Rect{2623, 0, 2434, 4320}},
        {"tiny: the smallest scale, cut", Size{40, 60}, WindowFit::kSmallestScale, Rect{-20, -41, 80, 142}},
        {"square and small", Size{100, 100}, WindowFit::kSmallestScale, Rect{10, -21, 80, 142}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        const WindowFit::Placement placed = WindowFit::placement(kWindowPoints, c.pixels);
        EXPECT_DOUBLE_EQ(placed.scale, c.scale);
        EXPECT_EQ(placed.pixels, c.screen);
        if (placed.scale > WindowFit::kSmallestScale) {
            const Rect window{Point{}, c.pixels};
            EXPECT_TRUE(window.contains(placed.pixels)) << "it fits";
            const Size larger = WindowFit::pixelSize(kWindowPoints, placed.scale * 1.01);
            EXPECT_TRUE(larger.width > c.pixels.width || larger.height > c.pixels.height) << "and is the largest";
        }
        // The screen's corners and middle, from window pixels to points.
        const double pixel = 1 / placed.scale;
        const Point topLeft = placed.pointAt(placed.pixels.origin);
        EXPECT_DOUBLE_EQ(topLeft.x, 0);
        EXPECT_DOUBLE_EQ(topLeft.y, 0);
        const Point bottomRight = placed.pointAt(Point{placed.pixels.maxX(), placed.pixels.maxY()});
        EXPECT_NEAR(bottomRight.x, kWindowPoints.width, pixel);
        EXPECT_NEAR(bottomRight.y, kWindowPoints.height, pixel);
        const Point middle = placed.pointAt(placed.pixels.center());
        EXPECT_NEAR(middle.x, kWindowPoints.width / 2, pixel);
        EXPECT_NEAR(middle.y, kWindowPoints.height / 2, pixel);
        // The background left of the screen is left of the screen's points.
        if (placed.pixels.x() > 0) {
            EXPECT_LT(placed.pointAt(Point{0, placed.pixels.midY()}).x, 0);
        }
    }
    // A point of a button, from where a click lands in the window.
    const WindowFit::Placement wide = WindowFit::placement(kWindowPoints, Size{580, 852});
    EXPECT_EQ(wide.pointAt(Point{50 + 80 * 1.5, 120 * 1.5}), (Point{80, 120}));
    // The scale a window was made at, centred in another size.
    const WindowFit::Placement at = WindowFit::placementAt(kWindowPoints, Size{400, 600}, 1);
    EXPECT_EQ(at, (WindowFit::Placement{1, Rect{40, 16, 320, 568}}));
}

}  // namespace
}  // namespace kest
