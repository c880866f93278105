// Borders with rounded corners and in styles, read pixel by pixel from a
// served page at scales that are not whole and scrolled by fractions of a
// pixel: a rounded border meets its fill with no page between them and
// leaves its corners' outer pixels to the page; a dashed side is dashes
// three widths long, whole at the corners and alike at both ends; a dotted
// side separate dots a width across, one in each corner; a double side two
// lines and a gap, a third of the width each, whose lines run on round the
// corners; and sides of other colours meet on the corners' diagonals. The
// PNGs stay among the test artefacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/ui/webview_pixels.h"

namespace kest {
namespace {

constexpr unsigned kPageWhite = 0xffffff;

unsigned colourChannel(unsigned rgb, int shift) { return (rgb >> shift) & 0xff; }

// Whether a side drawn `t` pixels thick is its width times the scale, to a
// pixel.
bool asThickAsItsWidth(int t, int width, double scale) { return std::fabs(t - width * scale) <= 1; }

std::string at(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

// A run of pixels along a row or a column: [begin, end).
struct PixelRun {
    int begin = 0, end = 0;
    int length() const { return end - begin; }
};

// The runs of the pixels for which `in(x, y)` holds along row `line` (a
// column, with `down`), from `from` to `to`.
template <class In>
std::vector<PixelRun> runsWhere(int line, int from, int to, bool down, In in) {
    std::vector<PixelRun> runs;
    bool inside = false;
    for (int i = from; i < to; ++i) {
        const bool hit = down ? in(line, i) : in(i, line);
        if (hit && !inside) runs.push_back(PixelRun{i, i + 1});
        if (hit) runs.back().end = i + 1;
        inside = hit;
    }
    return runs;
}

// The lengths of the gaps between runs.
std::vector<int> gapsBetween(const std::vector<PixelRun>& runs) {
    std::vector<int> gaps;
    for (std::size_t i = 1; i < runs.size(); ++i) gaps.push_back(runs[i].begin - runs[i - 1].end);
    return gaps;
}

std::string lengths(const std::vector<PixelRun>& runs) {
    std::string s;
    for (const PixelRun& r : runs)
        s += (s.empty() ? "" : " ") + std::to_string(r.begin) + "+" + std::to_string(r.length());
    return s;
}

// How much of `colour` over the page a pixel shows, 0 to 1; -1 where it is
// not a mix of the two.
double shareOf(unsigned pixel, unsigned colour) {
    int strongest = 0;
    for (int shift : {0, 8, 16})
        if (255 - colourChannel(colour, shift) > 255 - colourChannel(colour, strongest)) strongest = shift;
    const double share = (255.0 - colourChannel(pixel, strongest)) / (255.0 - colourChannel(colour, strongest));
    for (int shift : {0, 8, 16})
        if (std::fabs(255 - share * (255 - colourChannel(colour, shift)) - colourChannel(pixel, shift)) > 16) return -1;
    return share;
}

// Whether each channel of `pixel` lies between those of `a` and `b`.
bool between(unsigned pixel, unsigned a, unsigned b) {
    for (int shift : {0, 8, 16}) {
        const int p = int(colourChannel(pixel, shift)),
                  lo = int(std::min(colourChannel(a, shift), colourChannel(b, shift))),
                  hi = int(std::max(colourChannel(a, shift), colourChannel(b, shift)));
        if (p < lo - 2 || p > hi + 2) return false;
    }
    return true;
}

// For each of `colours`, the smallest rectangle holding the pixels of
// exactly that colour; in one pass over the page.
std::vector<PagePixels::Extent> exactExtents(const PagePixels& px, const std::vector<unsigned>& colours) {
    std::vector<PagePixels::Extent> extents(colours.size());
    for (int y = 0; y < px.height(); ++y)
        for (int x = 0; x < px.width(); ++x) {
            const unsigned p = px.at(x, y);
            if (p == kPageWhite) continue;
            const auto it = std::find(colours.begin(), colours.end(), p);
            if (it == colours.end()) continue;
            PagePixels::Extent& e = extents[std::size_t(it - colours.begin())];
            e.x0 = std::min(e.x0, x), e.y0 = std::min(e.y0, y);
            e.x1 = std::max(e.x1, x + 1), e.y1 = std::max(e.y1, y + 1);
            ++e.count;
        }
    for (std::size_t i = 0; i < colours.size(); ++i)
        EXPECT_GT(extents[i].count, 0) << rgbHex(colours[i]) << " is not drawn";
    return extents;
}

// The four sides of a box's extent, each as the line of pixels along its
// outer edge: the row or column, whether it is a column, its first and end
// pixel along it, and the step inward.
struct Edge {
    const char* name;
    int line;
    bool down;
    int from, to;
    int inward;
};
std::array<Edge, 4> edgesOf(const PagePixels::Extent& e) {
    return {Edge{"top", e.y0, false, e.x0, e.x1, 1}, Edge{"right", e.x1 - 1, true, e.y0, e.y1, -1},
            Edge{"bottom", e.y1 - 1, false, e.x0, e.x1, -1}, Edge{"left", e.x0, true, e.y0, e.y1, 1}};
}

// The run of `colour` from the middle of `edge` inward: the side's
// thickness where it is straight.
int inwardRun(const PagePixels& px, const Edge& edge, unsigned colour) {
    const int middle = (edge.from + edge.to) / 2;
    int n = 0;
    for (int i = edge.line; n < 1000; i += edge.inward, ++n) {
        const unsigned p = edge.down ? px.at(i, middle) : px.at(middle, i);
        if (p != colour) break;
    }
    return n;
}

// Walks from the middle of each row and each column of `e` outward, one
// pixel past its edge, and reports the first pixel that is greener than
// one nearer the middle: between a band and a fill that share their green,
// where the page (white) shows through before the band. Returns "" if none.
std::string pageBetween(const PagePixels& px, const PagePixels::Extent& e) {
    auto walk = [&](int line, int from, int to, bool down) -> std::string {
        const int middle = (from + to) / 2;
        for (const int step : {-1, 1}) {
            int greenest = 0;
            for (int i = middle; i >= from - 1 && i <= to; i += step) {
                const int x = down ? line : i, y = down ? i : line;
                const int green = int(colourChannel(px.at(x, y), 8));
                if (green + 8 < greenest) return "page between band and fill before " + at(x, y);
                greenest = std::max(greenest, green);
            }
        }
        return "";
    };
    for (int y = e.y0; y < e.y1; ++y)
        if (auto fault = walk(y, e.x0, e.x1, false); !fault.empty()) return fault;
    for (int x = e.x0; x < e.x1; ++x)
        if (auto fault = walk(x, e.y0, e.y1, true); !fault.empty()) return fault;
    return "";
}

// A box of the page whose border is drawn in one colour and style, and its
// width in CSS pixels.
struct StyledBox {
    unsigned colour;
    int width;
};

class WebBorderStylesTest : public WebPixelsTest {
protected:
    void SetUp() override { load("/border-styles.html"); }

    // Draws the page at every scale, scrolled by each offset, keeping the
    // unscrolled shots at 1.5 and 3.3, and hands each of `boxes` with the
    // extent of its colour to `check`.
    template <class Check>
    void eachBoxAtEveryScale(const std::string& name, const std::vector<StyledBox>& boxes, Check check) {
        std::vector<unsigned> colours;
        for (const StyledBox& box : boxes) colours.push_back(box.colour);
        atEveryScale(
            name, {1.5, 3.3},
            [&](const PagePixels& px, double scale) {
                const auto extents = exactExtents(px, colours);
                for (std::size_t i = 0; i < boxes.size(); ++i) {
                    SCOPED_TRACE("box " + rgbHex(boxes[i].colour));
                    if (extents[i].count > 0) check(px, scale, boxes[i], extents[i]);
                }
            },
            1);
    }
};

// Rounded boxes: 1 and 5 px with a 10-px radius round a background, one
// clipped to the padding box, and one with corners of other radii, one of
// them square. Band and fill share their green.
TEST_F(WebBorderStylesTest, RoundedBordersMeetTheirFillWithNoPageBetween) {
    struct Box {
        unsigned band, fill;
        int width;
        std::array<bool, 4> rounded;  // top left, top right, bottom right, bottom left
    };
    const Box boxes[] = {{0x2040a0, 0xa04020, 1, {true, true, true, true}},
                         {0x0040d0, 0xd04010, 5, {true, true, true, true}},
                         {0x1040e0, 0xe04030, 5, {true, true, true, true}},
                         {0x5040c0, 0xc04050, 4, {true, true, true, false}}};
    atEveryScale(
        "web_border_rounded", {1.5, 3.3},
        [&](const PagePixels& px, double scale) {
            std::vector<unsigned> bands;
            for (const Box& box : boxes) bands.push_back(box.band);
            const auto extents = exactExtents(px, bands);
            for (std::size_t i = 0; i < bands.size(); ++i) {
                const Box& box = boxes[i];
                const auto& e = extents[i];
                SCOPED_TRACE("box " + rgbHex(box.band));
                if (e.count == 0) continue;
                const std::array<std::pair<int, int>, 4> corners{
                    {{e.x0, e.y0}, {e.x1 - 1, e.y0}, {e.x1 - 1, e.y1 - 1}, {e.x0, e.y1 - 1}}};
                for (int k = 0; k < 4; ++k) {
                    const auto [x, y] = corners[k];
                    EXPECT_EQ(rgbHex(px.at(x, y)), rgbHex(box.rounded[k] ? kPageWhite : box.band)) << "corner " << k;
                }
                EXPECT_EQ(pageBetween(px, e), "");
                for (const Edge& edge : edgesOf(e)) {
                    const int t = inwardRun(px, edge, box.band);
                    EXPECT_TRUE(asThickAsItsWidth(t, box.width, scale)) << edge.name << " side " << t << " pixels";
                }
                EXPECT_EQ(rgbHex(px.at((e.x0 + e.x1) / 2, (e.y0 + e.y1) / 2)), rgbHex(box.fill));
            }
        },
        1);
}

// Dashed sides of 3 and 1 px: on every side the dashes run from corner to
// corner, the end ones covering the corners, the others three widths long,
// with gaps stretched alike, never under a width.
TEST_F(WebBorderStylesTest, DashedSidesAreDashesThreeWidthsLongWholeAtTheCorners) {
    auto check = [](const PagePixels& px, double scale, const StyledBox& box, const PagePixels::Extent& e) {
        auto in = [&](int x, int y) { return px.at(x, y) == box.colour; };
        const auto top = runsWhere(e.y0, e.x0, e.x1, false, in);
        ASSERT_GE(top.size(), 3u) << lengths(top);
        // The thickness where the second dash lies, away from the corner.
        const int middle = (top[1].begin + top[1].end) / 2;
        const auto across = runsWhere(middle, e.y0, e.y1, true, in);
        ASSERT_FALSE(across.empty());
        const int t = across.front().length();
        EXPECT_TRUE(asThickAsItsWidth(t, box.width, scale)) << t << " pixels";
        for (const Edge& edge : edgesOf(e)) {
            SCOPED_TRACE(edge.name);
            const auto runs = runsWhere(edge.line, edge.from, edge.to, edge.down, in);
            ASSERT_GE(runs.size(), 3u) << lengths(runs);
            EXPECT_EQ(runs.front().begin, edge.from) << lengths(runs);
            EXPECT_EQ(runs.back().end, edge.to) << lengths(runs);
            for (const PixelRun& r : runs) EXPECT_LE(std::abs(r.length() - 3 * t), 1) << lengths(runs);
            const auto gaps = gapsBetween(runs);
            const auto [shortest, longest] = std::minmax_element(gaps.begin(), gaps.end());
            EXPECT_LE(*longest - *shortest, 1) << lengths(runs);
            EXPECT_GE(*shortest, t) << lengths(runs);
            EXPECT_LE(*longest, 4 * t) << lengths(runs);
            // The corners are whole, t by t.
            for (int i = 0; i < t; ++i) {
                for (int j = 0; j < t; ++j) {
                    const int a = edge.from + i, b = edge.line + j * edge.inward;
                    EXPECT_TRUE(edge.down ? in(b, a) : in(a, b)) << "corner pixel " << i << "," << j;
                }
            }
        }
    };
    eachBoxAtEveryScale("web_border_dashed", {{0xe00001, 3}, {0xe00002, 1}}, check);
}

// Dotted sides of 4 and 2 px: along the middle of every side, separate dots
// a width across and about a width apart, the first and last in the corners.
TEST_F(WebBorderStylesTest, DottedSidesAreDotsAWidthAcrossWithOneInEachCorner) {
    auto check = [](const PagePixels& px, double scale, const StyledBox& box, const PagePixels::Extent& exact) {
        auto in = [&](int x, int y) { return shareOf(px.at(x, y), box.colour) >= 0.5; };
        // The dots' extent, their soft edges included.
        PagePixels::Extent e;
        for (int y = exact.y0 - 2; y < exact.y1 + 2; ++y)
            for (int x = exact.x0 - 2; x < exact.x1 + 2; ++x)
                if (in(x, y)) {
                    e.x0 = std::min(e.x0, x), e.y0 = std::min(e.y0, y);
                    e.x1 = std::max(e.x1, x + 1), e.y1 = std::max(e.y1, y + 1);
                }
        // A dot's height, along the top side.
        int t = 0;
        for (int x = e.x0; x < e.x1; ++x) {
            const auto down = runsWhere(x, e.y0, e.y1, true, in);
            if (!down.empty() && down.front().begin == e.y0) t = std::max(t, down.front().length());
        }
        EXPECT_TRUE(asThickAsItsWidth(t, box.width, scale)) << t << " pixels";
        for (const Edge& edge : edgesOf(e)) {
            SCOPED_TRACE(edge.name);
            const int middle = edge.line + edge.inward * (t / 2);
            const auto runs = runsWhere(middle, edge.from, edge.to, edge.down, in);
            ASSERT_GE(runs.size(), 3u) << lengths(runs);
            EXPECT_LE(runs.front().begin - edge.from, 1) << lengths(runs);
            EXPECT_LE(edge.to - runs.back().end, 1) << lengths(runs);
            for (const PixelRun& r : runs) EXPECT_LE(std::abs(r.length() - t), 1) << lengths(runs);
            for (int gap : gapsBetween(runs)) {
                EXPECT_GE(gap, t - 1) << lengths(runs);
                EXPECT_LE(gap, 2 * t + 1) << lengths(runs);
            }
        }
    };
    eachBoxAtEveryScale("web_border_dotted", {{0xe00003, 4}, {0xe00004, 2}}, check);
}

// Double sides of 6 and 3 px: across the middle of every side, two lines
// and a gap a third of the width each, which run on round the corners: the
// outer lines of the sides meet and so do the inner ones.
TEST_F(WebBorderStylesTest, DoubleSidesAreTwoLinesAndAGapAThirdEach) {
    auto check = [](const PagePixels& px, double scale, const StyledBox& box, const PagePixels::Extent& e) {
        auto in = [&](int x, int y) { return px.at(x, y) == box.colour; };
        for (const Edge& edge : edgesOf(e)) {
            SCOPED_TRACE(edge.name);
            // Across the side's middle, from its outer edge to the box's middle.
            const int middle = (edge.from + edge.to) / 2;
            const int centre = edge.down ? (e.x0 + e.x1) / 2 : (e.y0 + e.y1) / 2;
            auto runs = runsWhere(middle, std::min(edge.line, centre), std::max(edge.line, centre) + 1, !edge.down, in);
            ASSERT_EQ(runs.size(), 2u) << lengths(runs);
            if (edge.inward < 0) std::swap(runs[0], runs[1]);
            const int outer = runs[0].length(), inner = runs[1].length();
            const int gap = edge.inward > 0 ? runs[1].begin - runs[0].end : runs[0].begin - runs[1].end;
            const int t = outer + gap + inner;
            EXPECT_TRUE(asThickAsItsWidth(t, box.width, scale)) << t << " pixels";
            EXPECT_EQ(outer, inner);
            for (int layer : {outer, gap, inner}) EXPECT_LE(std::fabs(layer - t / 3.0), 1) << lengths(runs);
            // Along the gap, the outer lines of the sides across it;
            // along the inner line, those and the inner line, which
            // meets the inner lines of the sides across it.
            const auto gapRow = runsWhere(edge.line + edge.inward * outer, edge.from, edge.to, edge.down, in);
            ASSERT_EQ(gapRow.size(), 2u) << lengths(gapRow);
            EXPECT_EQ(gapRow[0].begin, edge.from) << lengths(gapRow);
            EXPECT_EQ(gapRow[1].end, edge.to) << lengths(gapRow);
            EXPECT_EQ(gapRow[0].length(), outer) << lengths(gapRow);
            EXPECT_EQ(gapRow[1].length(), outer) << lengths(gapRow);
            const auto innerRow = runsWhere(edge.line + edge.inward * (outer + gap), edge.from, edge.to, edge.down, in);
            ASSERT_EQ(innerRow.size(), 3u) << lengths(innerRow);
            EXPECT_EQ(innerRow[1].begin, edge.from + outer + gap) << lengths(innerRow);
            EXPECT_EQ(innerRow[1].end, edge.to - outer - gap) << lengths(innerRow);
        }
    };
    eachBoxAtEveryScale("web_border_double", {{0xe00005, 6}, {0xe00006, 3}}, check);
}

// Boxes whose four sides have four colours, 6 px each and 3, 8, 5 and 2 px:
// each corner is split on its diagonal, from the outer corner to the inner
// one, each side's colour on its side of it and a mix of the two on it;
// straight on, each band is its side's colour; the inside is the page.
TEST_F(WebBorderStylesTest, SidesOfOtherColoursMeetOnTheCornersDiagonals) {
    struct Box {
        std::array<unsigned, 4> colours;  // top, right, bottom, left
        std::array<int, 4> widths;
    };
    const Box boxes[] = {{{0xc00011, 0xc00012, 0xc00013, 0xc00014}, {6, 6, 6, 6}},
                         {{0xc00021, 0xc00022, 0xc00023, 0xc00024}, {3, 8, 5, 2}}};
    atEveryScale(
        "web_border_colours", {1.5, 3.3},
        [&](const PagePixels& px, double scale) {
            std::vector<unsigned> colours;
            for (const Box& box : boxes) colours.insert(colours.end(), box.colours.begin(), box.colours.end());
            const auto extents = exactExtents(px, colours);
            for (std::size_t i = 0; i < 2; ++i) {
                const Box& box = boxes[i];
                SCOPED_TRACE("box " + rgbHex(box.colours[0]));
                PagePixels::Extent e;
                for (std::size_t s = 0; s < 4; ++s) {
                    const auto& side = extents[4 * i + s];
                    e.x0 = std::min(e.x0, side.x0), e.y0 = std::min(e.y0, side.y0);
                    e.x1 = std::max(e.x1, side.x1), e.y1 = std::max(e.y1, side.y1);
                }
                if (e.x1 <= e.x0) continue;
                std::array<int, 4> t{};
                const auto edges = edgesOf(e);
                for (int s = 0; s < 4; ++s) {
                    t[s] = inwardRun(px, edges[s], box.colours[s]);
                    EXPECT_TRUE(asThickAsItsWidth(t[s], box.widths[s], scale)) << edges[s].name << " " << t[s];
                }
                const auto [top, right, bottom, left] = box.colours;
                std::string fault;
                for (int y = e.y0; y < e.y1 && fault.empty(); ++y) {
                    for (int x = e.x0; x < e.x1 && fault.empty(); ++x) {
                        // Distances from the sides in their thicknesses.
                        const double dt = (y + 0.5 - e.y0) / t[0], dr = (e.x1 - x - 0.5) / t[1],
                                     db = (e.y1 - y - 0.5) / t[2], dl = (x + 0.5 - e.x0) / t[3];
                        const bool inTop = dt < 1, inRight = dr < 1, inBottom = db < 1, inLeft = dl < 1;
                        const unsigned p = px.at(x, y);
                        // In a corner, the two sides and the diagonal's pixels.
                        auto corner = [&](double d1, double d2, int s1, int s2, unsigned c1, unsigned c2) {
                            const double margin = 0.5 / t[s1] + 0.5 / t[s2] + 1e-9;
                            const bool ok = d1 < d2 - margin   ? p == c1
                                            : d2 < d1 - margin ? p == c2
                                                               : between(p, c1, c2);
                            if (!ok) fault = rgbHex(p) + " at " + at(x, y);
                        };
                        if (inTop && inLeft)
                            corner(dt, dl, 0, 3, top, left);
                        else if (inTop && inRight)
                            corner(dt, dr, 0, 1, top, right);
                        else if (inBottom && inRight)
                            corner(db, dr, 2, 1, bottom, right);
                        else if (inBottom && inLeft)
                            corner(db, dl, 2, 3, bottom, left);
                        else {
                            const unsigned want = inTop      ? top
                                                  : inRight  ? right
                                                  : inBottom ? bottom
                                                  : inLeft   ? left
                                                             : kPageWhite;
                            if (p != want) fault = rgbHex(p) + " at " + at(x, y) + ", not " + rgbHex(want);
                        }
                    }
                }
                EXPECT_EQ(fault, "");
            }
        },
        1);
}

class WebDoubleRoundTest : public WebPixelsTest {
protected:
    void SetUp() override { load("/border-double-round.html"); }
};

// A rounded double border shows between its lines what a square one shows:
// the box's background where it reaches under the border, the page where it
// stops at the padding box, along the straight sides and round the curves;
// and none of the background tinges the band's outer soft edge.
TEST_F(WebDoubleRoundTest, TheGapBetweenTheLinesShowsTheBoxesBackground) {
    constexpr unsigned kGrey = 0xc0c0c0;
    struct Box {
        unsigned line, fill, gap;
    };
    const Box boxes[] = {{0x203080, 0xfffbe8, 0xfffbe8}, {0x208030, 0xe8fbff, kGrey}};
    atEveryScale(
        "web_border_double_round", {1.5, 3.3},
        [&](const PagePixels& px, double scale) {
            const auto extents = exactExtents(px, {boxes[0].line, boxes[1].line});
            for (std::size_t i = 0; i < 2; ++i) {
                const Box& box = boxes[i];
                const auto& e = extents[i];
                SCOPED_TRACE("box " + rgbHex(box.line));
                if (e.count == 0) continue;
                // Across the left side's middle: page, line, gap, line, fill.
                const int middle = (e.y0 + e.y1) / 2;
                auto isLine = [&](int x, int y) { return px.at(x, y) == box.line; };
                const auto lines = runsWhere(middle, e.x0 - 2, (e.x0 + e.x1) / 2, false, isLine);
                ASSERT_EQ(lines.size(), 2u) << lengths(lines);
                EXPECT_EQ(rgbHex(px.at(lines[0].begin - 1, middle)), rgbHex(kGrey));
                for (int x = lines[0].end; x < lines[1].begin; ++x)
                    EXPECT_EQ(rgbHex(px.at(x, middle)), rgbHex(box.gap)) << "gap at " << at(x, middle);
                EXPECT_EQ(rgbHex(px.at(lines[1].end, middle)), rgbHex(box.fill));
                // Round the top left corner, along its diagonal: outside
                // the outer line's inner curve only the page and the line,
                // between the lines the gap's colour or a mix of it and the
                // line's (half a pixel's margin round each curve).
                const double radius = 10 * scale;
                const int band = int(std::floor(6 * scale + 1e-7));
                const int outerLine = int(std::lround(band / 3.0)), gap = band - 2 * outerLine;
                int gapPixels = 0;
                for (int d = 0; d < int(radius); ++d) {
                    const double rho = std::sqrt(2.0) * (radius - d - 0.5);  // from the curves' centre
                    const unsigned p = px.at(e.x0 + d, e.y0 + d);
                    if (rho > radius - outerLine + 0.75) {
                        EXPECT_TRUE(between(p, kGrey, box.line)) << "outer edge " << rgbHex(p) << " at " << d;
                    } else if (rho < radius - outerLine - 0.75 && rho > radius - outerLine - gap + 0.75) {
                        EXPECT_TRUE(between(p, box.gap, box.line)) << "gap " << rgbHex(p) << " at " << d;
                        ++gapPixels;
                    }
                }
                EXPECT_EQ(lines[1].begin - lines[0].end, gap);
                if (gap >= 3) {
                    EXPECT_GT(gapPixels, 0) << "no gap on the diagonal";
                }
            }
        },
        1);
}

}  // namespace
}  // namespace kest
