// Where a page's coordinates fall on the pixels: a snapped border marks its
// edges where it put them, and what lies inside or against it uses the
// marks, while unrelated boxes that share a coordinate keep their own.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/graphics.h"
#include "platform/ui/web/page_grid.h"

namespace kest::web {
namespace {

PageGrid gridAt(double scale, double originX = 0, double originY = 0) {
    PageGrid grid;
    grid.reset(PageGrid::Axis{scale, originX}, PageGrid::Axis{scale, originY});
    return grid;
}

// A side is snapped as CSS snaps a border's width: under one pixel up to
// one, above it down to whole pixels, so no band is wider than its width
// times the scale.
TEST(PageGridTest, ASideIsItsWidthTimesTheScaleRoundedDownAtLeastOnePixel) {
    struct Case {
        int width;
        double scale;
        int pixels;
    };
    for (const Case& c :
         {Case{1, 1.1, 1}, Case{1, 1.5, 1}, Case{1, 1.76, 1}, Case{1, 2, 2}, Case{1, 2.5, 2}, Case{2, 1.5, 3},
          Case{2, 1.76, 3}, Case{5, 1.25, 6}, Case{5, 1.1, 5}, Case{3, 1.33, 3}, Case{3, 4.0 / 3, 4}, Case{10, 1.5, 15},
          Case{5, 3.3, 16}, Case{1, 0.4, 1}, Case{3, 0.4, 1}, Case{0, 2, 0}}) {
        EXPECT_EQ(gridAt(c.scale).thickness(0, c.width), c.pixels) << c.width << " px at " << c.scale;
    }
}

// At 1.5 a 5-px border at x = 8 puts x = 13 at 12 + 7; five 1-px boxes
// nested from x = 8 put it at 12 + 5. Each holds across its own boxes only.
// A coordinate nobody marked stays past the marks below it: at 0.5, where a
// 1-px side still takes a pixel, five nested sides push x = 13 to pixel 9,
// past where the scale puts x = 14.
TEST(PageGridTest, MarksHoldOnlyAcrossTheBoxesThatMadeThem) {
    PageGrid grid = gridAt(1.5);
    const auto thick = grid.placeBorder(PageGrid::Box{8, 0, 200, 20}, PageGrid::Widths{5, 5, 5, 5});
    EXPECT_EQ(thick.outer[0].begin, 12);
    EXPECT_EQ(thick.inner[0].begin, 19);
    for (int i = 0; i < 5; ++i) {
        const auto thin = grid.placeBorder(PageGrid::Box{8 + i, 30 + i, 200 - i, 60 - i}, PageGrid::Widths{1, 1, 1, 1});
        EXPECT_EQ(thin.outer[0].begin, 12 + i) << "box " << i;
        EXPECT_EQ(thin.inner[0].begin, 13 + i) << "box " << i;
    }
    EXPECT_EQ(grid.edge(0, 13, 5, 15), 19) << "inside the 5-px border";
    EXPECT_EQ(grid.edge(0, 13, 40, 45), 17) << "inside the nested boxes";
    EXPECT_EQ(grid.edge(0, 13, 70, 80), Graphics::pixelEdge(13 * 1.5)) << "below both";

    PageGrid small = gridAt(0.5);
    for (int i = 0; i < 5; ++i)
        small.placeBorder(PageGrid::Box{8 + i, i, 200 - i, 60 - i}, PageGrid::Widths{1, 1, 1, 1});
    EXPECT_EQ(small.edge(0, 13, 20, 30), 9);
    EXPECT_EQ(small.edge(0, 14, 20, 30), 9) << "folded back past the innermost side";
    EXPECT_EQ(small.edge(0, 14, 70, 80), 7) << "below the boxes";
}

// The sides of boxes that abut or overlap (a table's cells, collapsed or
// not) lie on the same pixels, whatever the fraction the page starts at.
TEST(PageGridTest, AbuttingAndSharedSidesLieOnOnePlace) {
    for (const double origin : {0.0, 0.3, 0.5, 0.8}) {
        for (const double scale : {1.1, 1.25, 1.33, 1.5, 1.76, 2.5, 3.3}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + " origin " + std::to_string(origin));
            PageGrid grid = gridAt(scale, origin, origin);
            const int t = grid.thickness(0, 1);
            // Collapsed: cells overlap by the shared 1-px side.
            const auto a = grid.placeBorder(PageGrid::Box{5, 5, 31, 20}, PageGrid::Widths{1, 1, 1, 1});
            const auto b = grid.placeBorder(PageGrid::Box{30, 5, 57, 20}, PageGrid::Widths{1, 1, 1, 1});
            const auto c = grid.placeBorder(PageGrid::Box{5, 19, 57, 33}, PageGrid::Widths{1, 1, 1, 1});
            EXPECT_EQ(b.outer[0].begin, a.inner[0].end);
            EXPECT_EQ(b.inner[0].begin, a.outer[0].end);
            EXPECT_EQ(c.outer[1].begin, a.inner[1].end);
            EXPECT_EQ(c.outer[1].begin, b.inner[1].end);
            EXPECT_EQ(c.inner[1].begin - c.outer[1].begin, t);
            // An <hr>: two 1-px sides with nothing between, one band.
            const auto hr = grid.placeBorder(PageGrid::Box{8, 40, 100, 42}, PageGrid::Widths{1, 1, 1, 1});
            EXPECT_EQ(hr.inner[1].begin, hr.inner[1].end);
            EXPECT_EQ(hr.outer[1].end - hr.outer[1].begin, 2 * t);
        }
    }
}

// Four 1-px boxes nested in a box 10 px high need 8 pixels at 0.5, where
// it has 5: the bands stay inside, in order, cut to the room left.
TEST(PageGridTest, BandsThatNeedMoreRoomThanTheBoxHasStayInsideIt) {
    PageGrid grid = gridAt(0.5);
    int top = 0, bottom = 0;
    for (int i = 0; i < 4; ++i) {
        const auto p = grid.placeBorder(PageGrid::Box{i, i, 100 - i, 10 - i}, PageGrid::Widths{1, 1, 1, 1});
        if (i > 0) {
            EXPECT_GE(p.outer[1].begin, top) << "box " << i;
            EXPECT_LE(p.outer[1].end, bottom) << "box " << i;
        }
        EXPECT_LE(p.outer[1].begin, p.inner[1].begin) << "box " << i;
        EXPECT_LE(p.inner[1].begin, p.inner[1].end) << "box " << i;
        EXPECT_LE(p.inner[1].end, p.outer[1].end) << "box " << i;
        top = p.inner[1].begin, bottom = p.inner[1].end;
    }
    EXPECT_EQ(grid.edge(1, 0, 0, 100), 0);
    EXPECT_EQ(grid.edge(1, 10, 0, 100), 5);
}

// A nest of 1-px boxes leaves its content at least the room the layout
// gave it, less the pixel its outer edges round by: twelve round 10 px at
// 1.5 leave at least 14 of 15 pixels, where sides rounded up left 3.
TEST(PageGridTest, NestedSidesLeaveTheirContentItsRoom) {
    for (const double scale : {1.1, 1.25, 1.33, 1.5, 1.76, 2.0, 2.5, 3.3}) {
        for (const int levels : {3, 8, 12}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", " + std::to_string(levels) + " levels");
            PageGrid grid = gridAt(scale, 0.3, 0.5);
            PageGrid::Placement p;
            for (int i = 0; i < levels; ++i)
                p = grid.placeBorder(PageGrid::Box{20 + i, 20 + i, 60 + 2 * levels - i, 30 + 2 * levels - i},
                                     PageGrid::Widths{1, 1, 1, 1});
            EXPECT_GE(p.inner[0].length(), 40 * scale - 1);
            EXPECT_GE(p.inner[1].length(), 10 * scale - 1);
            EXPECT_LE(p.inner[1].begin, grid.device(1, 20 + levels) + 0.5) << "the content's top is not pushed down";
        }
    }
}

}  // namespace
}  // namespace kest::web
