// The scale and place of the desktop window for a display's usable area:
// the largest of 2, 1.5 and 1 at which the 320 x 568 point window and its
// title bar fit, else the scale that just fits.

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

}  // namespace
}  // namespace kest
