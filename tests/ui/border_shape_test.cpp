// The shapes a border is drawn from: how dashes and dots fit a side, double
// lines split a band, radii fit a box and shrink inside it, which side owns
// which region of the box, and where a dotted side's dots go, corners and all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "platform/ui/border_shape.h"

namespace kest::borders {
namespace {

PixelRect pixels(int x0, int y0, int x1, int y1) { return PixelRect{PixelSpan{x0, x1}, PixelSpan{y0, y1}}; }

std::vector<PixelSpan> allDashes(const Dashes& dashes) {
    std::vector<PixelSpan> all;
    for (int i = 0; i < dashes.count(); ++i) all.push_back(dashes.at(i));
    return all;
}

std::vector<Point> allDots(const Dots& dots) {
    std::vector<Point> all;
    for (int i = 0; i < dots.count(); ++i) all.push_back(dots.centre(i));
    return all;
}

// Whether runs [first, last) of indices hold `i`, and how many they hold.
bool holds(const std::vector<std::pair<int, int>>& runs, int i) {
    return std::any_of(runs.begin(), runs.end(), [&](const auto& run) { return i >= run.first && i < run.second; });
}

int heldCount(const std::vector<std::pair<int, int>>& runs) {
    int count = 0;
    for (const auto& [first, last] : runs) count += last - first;
    return count;
}

std::string spansText(const std::vector<PixelSpan>& spans) {
    std::string s;
    for (const PixelSpan& d : spans) s += "[" + std::to_string(d.begin) + "," + std::to_string(d.end) + ")";
    return s;
}

TEST(BorderShapeTest, DashesRunFromCornerToCornerWithEvenGaps) {
    struct Case {
        int length, startCover, endCover, dash, gap;
        std::vector<PixelSpan> dashes;
    };
    const Case cases[] = {
        // Gaps of 5.33 on whole pixels, alike at both ends.
        {40, 6, 6, 6, 4, {{0, 6}, {11, 17}, {23, 29}, {34, 40}}},
        // A corner wider than a dash: the end dash covers it.
        {60, 10, 6, 6, 4, {{0, 10}, {14, 20}, {24, 30}, {34, 40}, {44, 50}, {54, 60}}},
        // A 1-px side: three pixels on, gaps of 2.67.
        {20, 3, 3, 3, 2, {{0, 3}, {6, 9}, {11, 14}, {17, 20}}},
        // Room for one gap only, stretched rather than halved.
        {19, 6, 6, 6, 4, {{0, 6}, {13, 19}}},
        {16, 6, 6, 6, 4, {{0, 6}, {10, 16}}},
        // Half a dash at each end, where a curve carries the rest of it on.
        {40, 3, 3, 6, 4, {{0, 3}, {7, 13}, {17, 23}, {27, 33}, {37, 40}}},
        // Too short for a gap: one dash.
        {12, 6, 6, 6, 4, {{0, 12}}},
        {5, 3, 3, 3, 2, {{0, 5}}},
    };
    for (const Case& c : cases) {
        const Dashes dashes(c.length, c.startCover, c.endCover, c.dash, c.gap);
        EXPECT_EQ(spansText(allDashes(dashes)), spansText(c.dashes)) << "length " << c.length << ", dash " << c.dash;
    }
}

TEST(BorderShapeTest, DotsLieAtBothEndsAndEvenlyAtLeastAPitchApart) {
    struct Case {
        double length, pitch;
        std::vector<double> at;
    };
    const Case cases[] = {{20, 4, {0, 4, 8, 12, 16, 20}},
                          {21, 4, {0, 4.2, 8.4, 12.6, 16.8, 21}},
                          {7, 4, {0, 7}},
                          {3, 4, {0, 3}},
                          {0, 4, {0}}};
    for (const Case& c : cases) {
        const DotSpacing got(c.length, c.pitch);
        ASSERT_EQ(std::size_t(got.count()), c.at.size()) << "length " << c.length;
        for (int i = 0; i < got.count(); ++i)
            EXPECT_NEAR(got.at(i), c.at[std::size_t(i)], 1e-9) << "length " << c.length;
    }
}

TEST(BorderShapeTest, DoubleLinesAreAThirdEachOnWholePixels) {
    struct Case {
        int thickness;
        DoubleLines lines;
    };
    const Case cases[] = {{1, {1, 0, 0}}, {2, {2, 0, 0}}, {3, {1, 1, 1}},  {4, {1, 2, 1}},  {5, {2, 1, 2}},
                          {6, {2, 2, 2}}, {7, {2, 3, 2}}, {17, {6, 5, 6}}, {20, {7, 6, 7}}, {0, {0, 0, 0}}};
    for (const Case& c : cases) {
        const DoubleLines got = doubleLines(c.thickness);
        EXPECT_EQ(got.outer, c.lines.outer) << c.thickness;
        EXPECT_EQ(got.gap, c.lines.gap) << c.thickness;
        EXPECT_EQ(got.inner, c.lines.inner) << c.thickness;
    }
}

TEST(BorderShapeTest, RadiiFitTheBoxAndShrinkInsideIt) {
    struct Case {
        const char* name;
        PixelRect box;
        CornerRadii radii;
        Thickness insets;
        CornerRadii fitted, inside;
    };
    const CornerRadii::Corner r10{10, 10}, r7{7, 7}, r20{20, 20}, r17{17, 17}, none{};
    const Case cases[] = {
        {"fits", pixels(0, 0, 100, 40), {r10, r10, r10, r10}, {3, 3, 3, 3}, {r10, r10, r10, r10}, {r7, r7, r7, r7}},
        // 30 + 30 on a side 40 high: all cut by 40 / 60.
        {"cut",
         pixels(0, 0, 100, 40),
         {{30, 30}, {30, 30}, {30, 30}, {30, 30}},
         {3, 3, 3, 3},
         {r20, r20, r20, r20},
         {r17, r17, r17, r17}},
        // A corner curved one way only is square; so is one the inset passes.
        {"square",
         pixels(0, 0, 100, 40),
         {{10, 0}, r10, {4, 4}, r10},
         {5, 5, 5, 5},
         {none, r10, {4, 4}, r10},
         {none, {5, 5}, none, {5, 5}}},
        // Each radius less the inset of its own side.
        {"sides",
         pixels(0, 0, 100, 40),
         {{16, 10}, r10, r10, r10},
         {2, 4, 6, 8},
         {{16, 10}, r10, r10, r10},
         {{8, 8}, {6, 8}, {6, 4}, {2, 4}}},
    };
    auto text = [](const CornerRadii& r) {
        std::string s;
        for (const auto& c : r.corners()) s += " " + std::to_string(c.x) + "/" + std::to_string(c.y);
        return s;
    };
    for (const Case& c : cases) {
        const CornerRadii fitted = fitRadii(c.box, c.radii);
        EXPECT_EQ(text(fitted), text(c.fitted)) << c.name;
        const RoundedPixels in = inset(c.box, fitted, c.insets);
        EXPECT_EQ(text(in.radii), text(c.inside)) << c.name;
        EXPECT_EQ(in.rect[0].begin, c.box[0].begin + c.insets[3]) << c.name;
        EXPECT_EQ(in.rect[1].end, c.box[1].end - c.insets[2]) << c.name;
    }
}

// Whether `p` lies inside the convex polygon `region`.
bool inside(const std::vector<Point>& region, Point p) {
    int sign = 0;
    for (std::size_t i = 0; i < region.size(); ++i) {
        const Point& a = region[i];
        const Point& b = region[(i + 1) % region.size()];
        const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (cross == 0) continue;
        if (sign == 0) sign = cross > 0 ? 1 : -1;
        if ((cross > 0 ? 1 : -1) != sign) return false;
    }
    return true;
}

double area(const std::vector<Point>& polygon) {
    double twice = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point& a = polygon[i];
        const Point& b = polygon[(i + 1) % polygon.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2;
}

// A box 30 by 20 with sides 2, 4, 2 and 4 thick: its top left corner's
// diagonal runs from (0, 0) through (4, 2).
TEST(BorderShapeTest, EachSideOwnsTheRegionNearestItTheCornersSplitOnTheirDiagonals) {
    const PixelRect box = pixels(0, 0, 30, 20);
    const Thickness t{2, 4, 2, 4};
    struct Case {
        Point p;
        int side;
    };
    const Case cases[] = {{{15, 1}, 0}, {{3, 0.5}, 0}, {{1, 1}, 3},   {{2, 1.5}, 3},  {{28, 10}, 1},
                          {{27, 1}, 0}, {{29, 1}, 1},  {{15, 19}, 2}, {{0.5, 19}, 3}, {{29.5, 19}, 1}};
    std::vector<std::vector<Point>> regions;
    for (int s = 0; s < 4; ++s) regions.push_back(sideRegion(box, t, s));
    for (const Case& c : cases)
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(inside(regions[s], c.p), s == c.side) << "side " << s << " at " << c.p.x << "," << c.p.y;
    // The regions cover the box once.
    double total = 0;
    for (const auto& region : regions) total += area(region);
    EXPECT_NEAR(total, 30 * 20, 1e-9);
    // A side of no thickness owns nothing, and leaves its corners to the others.
    EXPECT_TRUE(sideRegion(box, Thickness{2, 4, 0, 4}, 2).empty());
    EXPECT_TRUE(inside(sideRegion(box, Thickness{2, 4, 0, 4}, 3), Point{1, 19.9}));
    // A polygon cut to a region keeps what lies inside it.
    const auto cut = convexIntersection({{0, 0}, {30, 0}, {30, 2}, {0, 2}}, regions[0]);
    EXPECT_NEAR(area(cut), 30 * 2 - 2 * (4 * 2 / 2.0), 1e-9);
}

TEST(BorderShapeTest, DotsLieAlongTheBandsMiddleWithOneInEachCorner) {
    // Square, 4 pixels thick all round: corner dots in the corner squares'
    // middles, 8 or more apart.
    const auto top = allDots(Dots(pixels(0, 0, 40, 20), pixels(4, 4, 36, 16), CornerRadii{}, 0));
    ASSERT_EQ(top.size(), 5u);
    for (std::size_t i = 0; i < top.size(); ++i) {
        EXPECT_NEAR(top[i].x, 2 + 9.0 * i, 1e-9);
        EXPECT_NEAR(top[i].y, 2, 1e-9);
    }
    const auto left = allDots(Dots(pixels(0, 0, 40, 20), pixels(4, 4, 36, 16), CornerRadii{}, 3));
    ASSERT_EQ(left.size(), 3u);
    EXPECT_NEAR(left.front().y, 2, 1e-9);
    EXPECT_NEAR(left.back().y, 18, 1e-9);
    // Rounded by 10: the corner dot lies on the diagonal, halfway between the
    // outer curve and the inner one (radius 6) about their centre.
    const CornerRadii::Corner r10{10, 10};
    const auto round = allDots(Dots(pixels(0, 0, 60, 40), pixels(4, 4, 56, 36), CornerRadii{r10, r10, r10, r10}, 0));
    ASSERT_GE(round.size(), 3u);
    EXPECT_NEAR(round.front().x, round.front().y, 1e-6);
    EXPECT_NEAR(std::hypot(round.front().x - 10, round.front().y - 10), 8, 1e-6);
    EXPECT_NEAR(round.back().x, 60 - round.back().y, 1e-6);
    for (std::size_t i = 1; i < round.size(); ++i)
        EXPECT_GE(std::hypot(round[i].x - round[i - 1].x, round[i].y - round[i - 1].y), 8 - 0.1);
    // Against sides of no thickness the end dots move in, whole.
    const auto alone = allDots(Dots(pixels(0, 0, 40, 20), pixels(0, 4, 40, 20), CornerRadii{}, 0));
    ASSERT_GE(alone.size(), 2u);
    EXPECT_NEAR(alone.front().x, 2, 1e-9);
    EXPECT_NEAR(alone.back().x, 38, 1e-9);
}

// Reading a stretch of a side reads what meets it: runAround() holds every
// dash or dot that meets the stretch and few besides, on short sides, with
// end dashes that cover long corners, and on sides as long as coordinates go.
TEST(BorderShapeTest, AStretchOfASideHoldsEveryDashAndDotThatMeetsIt) {
    struct DashCase {
        int length, startCover, endCover, width;
    };
    const DashCase dashCases[] = {{997, 3, 5, 1}, {5000, 12, 2, 2}, {40, 6, 6, 2},   {12, 6, 6, 2},
                                  {331, 9, 9, 3}, {120, 40, 40, 2}, {400, 3, 90, 1}, {73, 2, 2, 4}};
    for (const DashCase& c : dashCases) {
        const Dashes dashes(c.length, c.startCover, c.endCover, 3 * c.width, 2 * c.width);
        for (int from = -7; from < c.length + 7; from += 1 + (from + 7) % 13 + c.length / 97) {
            for (int span : {0, 1, 5, 40, 300}) {
                const int to = from + span;
                const auto [first, last] = dashes.runAround(from, to);
                int meeting = 0;
                for (int i = 0; i < dashes.count(); ++i) {
                    PixelSpan d = dashes.at(i);
                    // The end dashes reach on round their corners.
                    if (i == 0) d.begin = -1000;
                    if (i + 1 == dashes.count()) d.end = c.length + 1000;
                    if (d.end < from || d.begin > to) continue;
                    ++meeting;
                    EXPECT_TRUE(i >= first && i < last)
                        << "length " << c.length << ": dash " << i << " of [" << from << "," << to << "] left out";
                }
                EXPECT_LE(last - first, meeting + 4) << "length " << c.length << " at " << from;
            }
        }
    }
    // The end dashes of a side whose covers are longer than its period.
    const Dashes covered(120, 40, 40, 6, 4);
    EXPECT_EQ(covered.runAround(0, 10).first, 0);
    EXPECT_EQ(covered.runAround(105, 120).second, covered.count());

    struct DotCase {
        PixelRect outer, inner;
        CornerRadii radii;
    };
    const CornerRadii::Corner r12{12, 12}, r30{30, 9}, tall{10, 60};
    const DotCase dotCases[] = {{pixels(0, 0, 400, 90), pixels(4, 4, 396, 86), CornerRadii{}},
                                {pixels(3, 5, 333, 211), pixels(5, 7, 331, 209), CornerRadii{r12, r12, r12, r12}},
                                {pixels(0, 0, 300, 120), pixels(6, 0, 294, 114), CornerRadii{r30, {}, r12, r30}},
                                {pixels(0, 0, 120, 300), pixels(2, 2, 118, 298), CornerRadii{tall, tall, tall, tall}}};
    for (const DotCase& c : dotCases) {
        for (int side = 0; side < 4; ++side) {
            const Dots dots(c.outer, c.inner, c.radii, side);
            const int w = thicknessOf(c.outer, c.inner)[side];
            const auto all = allDots(dots);
            for (int x = -5; x < 340; x += 23) {
                for (int y = -5; y < 340; y += 29) {
                    for (int span : {0, 3, 50}) {
                        const PixelRect window = pixels(x, y, x + span + 1, y + 2 * span + 1);
                        const auto runs = dots.runsAround(window);
                        int meeting = 0;
                        for (std::size_t i = 0; i < all.size(); ++i) {
                            const Point d = all[i];
                            if (d.x + w / 2.0 < x || d.x - w / 2.0 > x + span + 1 || d.y + w / 2.0 < y ||
                                d.y - w / 2.0 > y + 2 * span + 1)
                                continue;
                            ++meeting;
                            EXPECT_TRUE(holds(runs, int(i)))
                                << "side " << side << ": dot " << i << " left out at " << x << "," << y;
                        }
                        EXPECT_LE(heldCount(runs), meeting + 8) << "side " << side << " at " << x << "," << y;
                    }
                }
            }
        }
    }
    // Sides as long as coordinates go: a stretch in the middle holds a
    // handful, evenly spaced, wherever it lies.
    const int far = Graphics::kPixelLimit;
    const Dashes longDashes(2 * far, 6, 6, 6, 4);
    const auto [dashFirst, dashLast] = longDashes.runAround(far, far + 100);
    ASSERT_LE(dashLast - dashFirst, 14);
    for (int i = dashFirst; i < dashLast; ++i) EXPECT_EQ(longDashes.at(i).length(), 6);
    const Dots longDots(pixels(-far, -far, far, far), pixels(-far + 2, -far + 2, far - 2, far - 2),
                        CornerRadii{r12, r12, r12, r12}, 3);
    const auto dotRuns = longDots.runsAround(pixels(-far, -50, -far + 2, 50));
    ASSERT_EQ(dotRuns.size(), 1u);
    const auto [dotFirst, dotLast] = dotRuns.front();
    ASSERT_GE(dotLast - dotFirst, 20);
    ASSERT_LE(dotLast - dotFirst, 30);
    for (int i = dotFirst + 1; i < dotLast; ++i) {
        EXPECT_NEAR(longDots.centre(i).x, -far + 1, 1e-6);
        EXPECT_NEAR(longDots.centre(i).y - longDots.centre(i - 1).y, 4, 0.01);
    }
}

// Radii that are not numbers or reach past every length come back finite:
// none for what is not a number or below 0, the largest for +inf, which the
// box then cuts to fit.
TEST(BorderShapeTest, RadiiThatAreNotNumbersFitAsNoneOrTheLargest) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const PixelRect box = pixels(0, 0, 100, 40);
    const CornerRadii::Corner r10{10, 10};
    struct Case {
        CornerRadii::Corner given;
        bool square;
    };
    const Case cases[] = {{{nan, 10}, true},  {{10, nan}, true},  {{nan, nan}, true}, {{-inf, 10}, true},
                          {{10, -inf}, true}, {{inf, 10}, false}, {{10, inf}, false}, {{inf, inf}, false}};
    for (const Case& c : cases) {
        const CornerRadii fitted = fitRadii(box, CornerRadii{c.given, r10, r10, r10});
        for (const CornerRadii::Corner& corner : fitted.corners()) {
            EXPECT_TRUE(std::isfinite(corner.x) && std::isfinite(corner.y)) << c.given.x << "/" << c.given.y;
            EXPECT_TRUE(corner.x >= 0 && corner.y >= 0 && corner.x <= 100 && corner.y <= 40);
        }
        EXPECT_EQ(fitted.topLeft.x <= 0 || fitted.topLeft.y <= 0, c.square) << c.given.x << "/" << c.given.y;
        // The largest radius takes one of its edges whole.
        if (!c.square) {
            const double across = fitted.topLeft.x + fitted.topRight.x, down = fitted.topLeft.y + fitted.bottomLeft.y;
            EXPECT_TRUE(std::fabs(across - 100) < 1e-6 || std::fabs(down - 40) < 1e-6) << across << ", " << down;
        }
    }
}

// A cut across the band runs from its outer edge to its inner one near its
// own place, whatever the radii: where a radius less the side's width
// reaches 0 on one axis or both (the inner corner square), for huge radii
// and tiny ones, with sides of other widths. So the places whose cuts meet a
// small window are a short run, however long the curve.
TEST(BorderShapeTest, ACutStaysNearItsPlaceWhateverTheRadii) {
    struct Case {
        const char* name;
        PixelRect outer, inner;
        CornerRadii::Corner radius;
    };
    const int tall = 8000000;
    const Case cases[] = {
        {"square across", pixels(0, 0, 200, tall), pixels(2, 2, 198, tall - 2), {2, tall / 2}},
        {"square down", pixels(0, 0, tall, 200), pixels(2, 2, tall - 2, 198), {tall / 2, 2}},
        {"square both", pixels(0, 0, 200, 300), pixels(5, 6, 195, 294), {3, 4}},
        {"under a pixel", pixels(0, 0, 200, tall), pixels(3, 1, 197, tall - 1), {0.4, tall / 2}},
        {"wide sides", pixels(0, 0, 200, tall), pixels(40, 3, 190, tall - 7), {20, 3000000}},
        {"round", pixels(0, 0, 200, 200), pixels(1, 4, 195, 198), {100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CornerRadii radii = fitRadii(c.outer, CornerRadii{c.radius, c.radius, c.radius, c.radius});
        const Thickness t = thicknessOf(c.outer, c.inner);
        const int widest = *std::max_element(t.begin(), t.end());
        for (int side = 0; side < 4; ++side) {
            const SidePath path(c.outer, c.inner, radii, side);
            const double length = path.last() - path.first();
            for (int i = 0; i <= 400; ++i) {
                const double place = path.first() + length * i / 400;
                const auto [out, in] = path.cut(place);
                const Point middle = path.middle(place);
                EXPECT_LE(std::hypot(out.x - in.x, out.y - in.y), 2 * widest + 2) << "side " << side << " at " << place;
                EXPECT_LE(std::hypot(out.x - middle.x, out.y - middle.y), widest + 1)
                    << "side " << side << " at " << place;
            }
            // A small window on the band halfway along the side.
            const Point at = path.middle((path.first() + path.last()) / 2);
            const PixelRect window = pixels(int(at.x) - 5, int(at.y) - 5, int(at.x) + 5, int(at.y) + 5);
            const auto runs = path.placesMeeting(window);
            EXPECT_FALSE(runs.empty()) << "side " << side;
            for (const auto& [from, to] : runs) EXPECT_LE(to - from, 4 * widest + 40) << "side " << side;
            // A window where both of a side's curves end, halfway down a
            // long one beside it: their ends, not the side between.
            const PixelRect middle = pixels(c.outer[0].begin - 2, (c.outer[1].begin + c.outer[1].end) / 2 - 5,
                                            c.outer[0].end + 2, (c.outer[1].begin + c.outer[1].end) / 2 + 5);
            for (const auto& [from, to] : path.placesMeeting(middle))
                EXPECT_LE(to - from, c.outer[0].length() + 4 * widest + 40) << "side " << side;
        }
    }
}

// A band's pieces cover it once: no two share a pixel, a pixel left out is
// inside the inner rectangle and away from its curves, and a straight
// piece is one side's region only, clear of every curve.
TEST(BorderShapeTest, ABandsPiecesCoverItOnceWithTheCurvesInTheCorners) {
    struct Case {
        const char* name;
        PixelRect outer, inner;
        CornerRadii radii;
    };
    const CornerRadii::Corner r10{10, 10}, r7x3{7, 3}, r15{15, 15}, r40{40, 40};
    const Case cases[] = {
        {"square", pixels(0, 0, 60, 40), pixels(2, 3, 56, 39), {}},
        {"rounded", pixels(10, 20, 90, 70), pixels(13, 23, 87, 67), {r10, r10, r10, r10}},
        {"mixed", pixels(0, 0, 70, 50), pixels(0, 5, 62, 49), {r7x3, {}, r10, r10}},
        {"thick", pixels(0, 0, 50, 50), pixels(20, 20, 30, 30), {r10, r10, r10, r10}},
        // The curves meet in the middle: corners only.
        {"round", pixels(0, 0, 80, 80), pixels(2, 2, 78, 78), {r40, r40, r40, r40}},
        // A band reaches past the curves across from it: one piece.
        {"past", pixels(0, 0, 50, 50), pixels(40, 5, 45, 45), {r15, r15, r15, r15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CornerRadii fitted = fitRadii(c.outer, c.radii);
        const BandPieces pieces = bandPieces(c.outer, c.inner, fitted);
        EXPECT_EQ(pieces.whole, std::string(c.name) == "past");
        const Thickness t = thicknessOf(c.outer, c.inner);
        const RoundedPixels in = inset(c.outer, fitted, t);
        auto within = [](const PixelRect& r, int x, int y) {
            return x >= r[0].begin && x < r[0].end && y >= r[1].begin && y < r[1].end;
        };
        // Whether a pixel meets the box of one of `r`'s curves.
        auto nearCurve = [](const RoundedPixels& r, int x, int y) {
            const auto radii = r.radii.corners();
            const int xs[] = {r.rect[0].begin, r.rect[0].end, r.rect[0].end, r.rect[0].begin};
            const int ys[] = {r.rect[1].begin, r.rect[1].begin, r.rect[1].end, r.rect[1].end};
            for (int k = 0; k < 4; ++k) {
                const double dx = std::abs(x + 0.5 - xs[k]), dy = std::abs(y + 0.5 - ys[k]);
                if (radii[k].x > 0 && dx < radii[k].x + 0.5 && dy < radii[k].y + 0.5) return true;
            }
            return false;
        };
        for (int y = c.outer[1].begin; y < c.outer[1].end; ++y) {
            for (int x = c.outer[0].begin; x < c.outer[0].end; ++x) {
                int holders = within(pieces.topRows, x, y) + within(pieces.bottomRows, x, y), straight = -1;
                if (within(pieces.left, x, y)) ++holders, straight = 3;
                if (within(pieces.right, x, y)) ++holders, straight = 1;
                ASSERT_LE(holders, 1) << x << "," << y;
                if (holders == 0) {
                    EXPECT_TRUE(within(c.inner, x, y) && !nearCurve(in, x, y)) << "left out " << x << "," << y;
                    continue;
                }
                if (straight < 0) continue;
                EXPECT_FALSE(within(c.inner, x, y)) << x << "," << y;
                EXPECT_FALSE(nearCurve(in, x, y) || nearCurve(RoundedPixels{c.outer, fitted}, x, y)) << x << "," << y;
                for (int s = 0; s < 4; ++s) {
                    const auto region = sideRegion(c.outer, t, s);
                    EXPECT_EQ(!region.empty() && inside(region, Point{x + 0.5, y + 0.5}), s == straight)
                        << "side " << s << " at " << x << "," << y;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kest::borders
