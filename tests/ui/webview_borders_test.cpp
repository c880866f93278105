// A served page's borders read pixel by pixel at scales that are not whole
// and scrolled by fractions of a pixel: a box's border is one piece whose
// sides meet at every corner, as thick on every side and every box; an <hr>
// is one band with no gap and ends as thick as its middle; a table's lines
// are whole and as thick as each other, where the cells' borders collapse
// too; an underline is as thick under every word. And every border meets
// what lies inside and beside it: a thick border its child's background or
// an image, a box the box directly inside it, a form field, and a table's
// side its cells' sides; and a nest of borders leaves what it holds the
// room the layout gave it. The PNGs stay among the test artefacts.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/ui/webview_pixels.h"

namespace kest {
namespace {

// A one-point line's thickness in device pixels (an underline): the scale
// rounded, at least one.
int onePoint(double scale) { return std::max(1, int(std::floor(scale + 0.5 + 1e-7))); }

// A page's border side `width` CSS pixels wide in device pixels, snapped as
// CSS snaps it: the width times the scale rounded down, at least one.
int sideThickness(int width, double scale) { return std::max(1, int(std::floor(width * scale + 1e-7))); }

// Checks that the pixels of `colour` are exactly a border `t` pixels thick
// on every side of their extent: every pixel of the four bands has the
// colour (no gap, corners met) and none inside them (no side thicker, no
// end overhanging). Returns what is wrong, or "".
std::string borderFault(const PagePixels& px, unsigned colour, const PagePixels::Extent& e, int t) {
    for (int y = e.y0; y < e.y1; ++y)
        for (int x = e.x0; x < e.x1; ++x) {
            const bool band = y < e.y0 + t || y >= e.y1 - t || x < e.x0 + t || x >= e.x1 - t;
            if (band != (px.at(x, y) == colour))
                return std::string(band ? "no border at " : "border inside at ") + std::to_string(x) + "," +
                       std::to_string(y) + " of " + std::to_string(e.x0) + "," + std::to_string(e.y0) + " to " +
                       std::to_string(e.x1) + "," + std::to_string(e.y1) + " (" + rgbHex(px.at(x, y)) + ")";
        }
    return "";
}

// The rows of text drawn in `colour` that its colour covers across at least
// nine tenths of the text's width: its underline.
std::vector<int> underlineRows(const PagePixels& px, const PagePixels::Extent& e, unsigned colour) {
    std::vector<int> rows;
    for (int y = e.y0; y < e.y1; ++y) {
        int n = 0;
        for (int x = e.x0; x < e.x1; ++x) n += px.at(x, y) == colour;
        if (n * 10 >= (e.x1 - e.x0) * 9) rows.push_back(y);
    }
    return rows;
}

// The runs of pixels one of `colours` covers along a row (or a column, with
// `down`), from `from` to `to`: their lengths.
std::vector<int> runsOf(const PagePixels& px, const std::set<unsigned>& colours, int line, int from, int to,
                        bool down) {
    std::vector<int> runs;
    bool in = false;
    for (int i = from; i < to; ++i) {
        const bool hit = colours.count(down ? px.at(line, i) : px.at(i, line)) > 0;
        if (hit && in) ++runs.back();
        if (hit && !in) runs.push_back(1);
        in = hit;
    }
    return runs;
}

// Checks that the pixels of `colours` make a grid of `lines` by `lines`
// lines, each `t` pixels thick with nothing between: every row (and every
// column) crosses either one line along it, from end to end, or each line
// across it once, `t` pixels. Returns what is wrong, or "".
std::string gridFault(const PagePixels& px, const std::set<unsigned>& colours, const PagePixels::Extent& e,
                      std::size_t across, std::size_t along, int t) {
    for (const bool down : {false, true}) {
        const int from = down ? e.y0 : e.x0, to = down ? e.y1 : e.x1;
        const std::size_t lines = down ? along : across;
        std::vector<int> bands;  // the lines along the scan: their thickness
        bool inBand = false;
        for (int line = down ? e.x0 : e.y0; line < (down ? e.x1 : e.y1); ++line) {
            const auto runs = runsOf(px, colours, line, from, to, down);
            const bool whole = runs.size() == 1 && runs[0] == to - from;
            if (whole && inBand) ++bands.back();
            if (whole && !inBand) bands.push_back(1);
            inBand = whole;
            if (!whole &&
                (runs.size() != lines || std::any_of(runs.begin(), runs.end(), [&](int n) { return n != t; })))
                return std::string(down ? "column " : "row ") + std::to_string(line) + " crosses " +
                       std::to_string(runs.size()) + " runs, the first " + std::to_string(runs.empty() ? 0 : runs[0]) +
                       " pixels";
        }
        if (bands.size() != (down ? across : along) ||
            std::any_of(bands.begin(), bands.end(), [&](int n) { return n != t; }))
            return std::string(down ? "columns" : "rows") + ": " + std::to_string(bands.size()) +
                   " lines along, the first " + std::to_string(bands.empty() ? 0 : bands[0]) + " pixels";
    }
    return "";
}

class WebBordersTest : public WebPixelsTest {};

TEST_F(WebBordersTest, EveryBorderIsOnePieceAsThickAsTheOthersAtEveryScale) {
    load("/borders.html");
    atEveryScale("web_borders", {1.1, 1.5, 3.3}, [](const PagePixels& px, double scale) {
        const auto extents = px.extents();
        const int t = sideThickness(1, scale);
        auto extentOf = [&](unsigned colour) {
            auto it = extents.find(colour);
            EXPECT_NE(it, extents.end()) << rgbHex(colour) << " is not drawn";
            return it == extents.end() ? PagePixels::Extent{} : it->second;
        };

        // Each <hr>: one band, both sides' thickness, with no gap and no
        // end thicker than its middle.
        for (unsigned colour = 0xc00001; colour <= 0xc0000a; ++colour) {
            const auto e = extentOf(colour);
            if (e.count == 0) continue;
            EXPECT_EQ(e.y1 - e.y0, 2 * t) << "<hr> " << rgbHex(colour);
            EXPECT_EQ(e.count, (e.x1 - e.x0) * (e.y1 - e.y0)) << "<hr> " << rgbHex(colour) << " has a gap";
        }
        // The boxes, the table and its cells: four sides that meet.
        std::vector<unsigned> boxes{0x00c001};
        for (unsigned c = 0x0000c1; c <= 0x0000c6; ++c) boxes.push_back(c);
        for (unsigned c = 0x00c011; c <= 0x00c016; ++c) boxes.push_back(c);
        for (unsigned colour : boxes) {
            const auto e = extentOf(colour);
            if (e.count == 0) continue;
            EXPECT_EQ(borderFault(px, colour, e, t), "") << "box " << rgbHex(colour);
        }
        // The table whose borders collapse: a grid of three lines by
        // four, every one as thick as the table's outer lines.
        std::set<unsigned> cells;
        PagePixels::Extent grid;
        for (unsigned c = 0x00c021; c <= 0x00c026; ++c) {
            const auto e = extentOf(c);
            if (e.count == 0) continue;
            cells.insert(c);
            grid.x0 = std::min(grid.x0, e.x0), grid.y0 = std::min(grid.y0, e.y0);
            grid.x1 = std::max(grid.x1, e.x1), grid.y1 = std::max(grid.y1, e.y1);
        }
        EXPECT_EQ(gridFault(px, cells, grid, 4, 3, t), "") << "the collapsed table";
        // Underlines: one band as thick as a one-point line under every
        // word of the text.
        for (unsigned colour : {0xa000a0u, 0xa000a1u}) {
            const auto e = extentOf(colour);
            if (e.count == 0) continue;
            const auto rows = underlineRows(px, e, colour);
            EXPECT_EQ(int(rows.size()), onePoint(scale)) << "underline " << rgbHex(colour);
            if (!rows.empty()) {
                EXPECT_EQ(rows.back() - rows.front() + 1, int(rows.size()))
                    << "underline " << rgbHex(colour) << " is not one band";
            }
        }
    });
}

// Checks that within `e` the pixels of `lines` are the lines of a frame
// round `holes` holes: every other pixel lies in one of exactly `holes`
// rectangles (of the `fill` colours only, when given), and from every side
// of every hole, row by row and column by column, the lines run exactly `t`
// pixels to the next hole or to the edge of `e`. So no line has a gap, no
// background shows between a line and what it holds, and every line is as
// thick as the others. Returns what is wrong, or "".
std::string frameFault(const PagePixels& px, const std::set<unsigned>& lines, const PagePixels::Extent& e,
                       std::size_t holes, int t, const std::set<unsigned>& fill = {}) {
    const int w = e.x1 - e.x0, h = e.y1 - e.y0;
    auto line = [&](int x, int y) { return lines.count(px.at(x, y)) > 0; };
    auto at = [&](int x, int y) { return std::to_string(x) + "," + std::to_string(y); };
    std::vector<int> hole(std::size_t(w) * h, -1);
    std::vector<PagePixels::Extent> found;
    for (int y = e.y0; y < e.y1; ++y)
        for (int x = e.x0; x < e.x1; ++x) {
            if (line(x, y) || hole[std::size_t(y - e.y0) * w + (x - e.x0)] >= 0) continue;
            // A new hole: its pixels, four-connected.
            PagePixels::Extent r;
            std::vector<std::pair<int, int>> todo{{x, y}};
            hole[std::size_t(y - e.y0) * w + (x - e.x0)] = int(found.size());
            while (!todo.empty()) {
                const auto [cx, cy] = todo.back();
                todo.pop_back();
                if (!fill.empty() && !fill.count(px.at(cx, cy)))
                    return "hole pixel " + at(cx, cy) + " is " + rgbHex(px.at(cx, cy));
                r.x0 = std::min(r.x0, cx), r.y0 = std::min(r.y0, cy);
                r.x1 = std::max(r.x1, cx + 1), r.y1 = std::max(r.y1, cy + 1);
                ++r.count;
                for (const auto& [nx, ny] : {std::pair{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}}) {
                    if (nx < e.x0 || ny < e.y0 || nx >= e.x1 || ny >= e.y1 || line(nx, ny)) continue;
                    int& mark = hole[std::size_t(ny - e.y0) * w + (nx - e.x0)];
                    if (mark < 0) mark = int(found.size()), todo.emplace_back(nx, ny);
                }
            }
            if (r.count != (r.x1 - r.x0) * (r.y1 - r.y0))
                return "the hole at " + at(r.x0, r.y0) + " to " + at(r.x1, r.y1) + " is not a rectangle";
            found.push_back(r);
        }
    if (found.size() != holes) return std::to_string(found.size()) + " holes, not " + std::to_string(holes);
    // The run of line pixels from (x, y) on, a step (dx, dy) at a time.
    auto run = [&](int x, int y, int dx, int dy) {
        int n = 0;
        for (; x >= e.x0 && y >= e.y0 && x < e.x1 && y < e.y1 && line(x, y); x += dx, y += dy) ++n;
        return n;
    };
    // Beside a hole, the line is `t` pixels; where the scan runs on, it has
    // met a line across it (a T where a cell spans rows or columns), which
    // must be `t` pixels the other way.
    auto beside = [&](int x, int y, int dx, int dy) {
        const int n = run(x, y, dx, dy);
        if (n <= t) return n;
        const int across = run(x + t * dx, y + t * dy, dy, dx) + run(x + t * dx, y + t * dy, -dy, -dx) - 1;
        return across == t ? t : n;
    };
    for (const auto& r : found) {
        for (int y = r.y0; y < r.y1; ++y)
            for (const auto& [x, dx] : {std::pair{r.x0 - 1, -1}, {r.x1, 1}})
                if (const int n = beside(x, y, dx, 0); n != t)
                    return "a line " + std::to_string(n) + " pixels wide beside the hole at " + at(x, y);
        for (int x = r.x0; x < r.x1; ++x)
            for (const auto& [y, dy] : {std::pair{r.y0 - 1, -1}, {r.y1, 1}})
                if (const int n = beside(x, y, 0, dy); n != t)
                    return "a line " + std::to_string(n) + " pixels high beside the hole at " + at(x, y);
    }
    return "";
}

// The smallest rectangle holding the pixels of all `colours`.
PagePixels::Extent extentOf(const std::map<unsigned, PagePixels::Extent>& extents, const std::set<unsigned>& colours) {
    PagePixels::Extent all;
    for (unsigned c : colours) {
        const auto it = extents.find(c);
        EXPECT_NE(it, extents.end()) << rgbHex(c) << " is not drawn";
        if (it == extents.end()) continue;
        all.x0 = std::min(all.x0, it->second.x0), all.y0 = std::min(all.y0, it->second.y0);
        all.x1 = std::max(all.x1, it->second.x1), all.y1 = std::max(all.y1, it->second.y1);
        all.count += it->second.count;
    }
    return all;
}

// Every border meets what lies inside it and beside it: as a browser snaps
// a border's width before layout, the page's coordinates are put on pixels
// once per drawing pass, so a snapped border still meets its content, the
// boxes against it and the form field it holds.
TEST_F(WebBordersTest, EveryBorderMeetsWhatLiesInsideAndBesideIt) {
    load("/borders-meet.html");
    atEveryScale("web_borders_meet", {1.25, 1.5, 3.3}, [](const PagePixels& px, double scale) {
        const int widths[] = {1, 2, 3, 5};
        const auto extents = px.extents();
        auto frame = [&](const std::set<unsigned>& lines, std::size_t holes, int t,
                         const std::set<unsigned>& fill = {}) {
            return frameFault(px, lines, extentOf(extents, lines), holes, t, fill);
        };
        // Borders of 1, 2, 3 and 5 px round a child's background, as
        // thick on all four sides and on both boxes of a width.
        for (unsigned i = 0; i < 8; ++i)
            EXPECT_EQ(frame({0xb10001 + i}, 1, sideThickness(widths[i / 2], scale), {0xd10001 + i}), "")
                << "box " << rgbHex(0xb10001 + i);
        // An image with its own border, in a box.
        EXPECT_EQ(frame({0xb20001}, 1, sideThickness(3, scale), {0xb20002, 0xff0000}), "") << "the image's box";
        EXPECT_EQ(frame({0xb20002}, 1, sideThickness(2, scale), {0xff0000}), "") << "the image's border";
        // A 1-px box directly inside a 1-px box: one line, as thick on
        // every side, each box's half as thick as a 1-px side.
        for (unsigned i = 0; i < 2; ++i) {
            EXPECT_EQ(frame({0xb30001 + 2 * i, 0xb30002 + 2 * i}, 1, 2 * sideThickness(1, scale), {0xd30001 + i}), "")
                << "boxes " << rgbHex(0xb30001 + 2 * i);
            EXPECT_EQ(frame({0xb30001 + 2 * i}, 1, sideThickness(1, scale), {0xb30002 + 2 * i, 0xd30001 + i}), "")
                << "box " << rgbHex(0xb30001 + 2 * i);
        }
        // The field covers no row of the box it lies in.
        EXPECT_EQ(frame({0xb50001}, 1, sideThickness(1, scale)), "") << "the field's box";
        // The table's side with a cell's, and two cells' sides, are each
        // one line two sides thick.
        EXPECT_EQ(frame({0xb40001, 0xb40002}, 6, 2 * sideThickness(1, scale), {0xffffff}), "") << "the table";
        // Collapsed tables with a colspan and a rowspan: every line one
        // run as thick as the others.
        EXPECT_EQ(frame({0xb60001}, 3, sideThickness(1, scale), {0xffffff}), "") << "the colspan table";
        EXPECT_EQ(frame({0xb70001}, 3, sideThickness(1, scale), {0xffffff}), "") << "the rowspan table";
    });
}

// The runs of pixels other than white along one row (or column) from `from`
// to `to`.
int runsOtherThanWhite(const PagePixels& px, int line, int from, int to, bool down) {
    int runs = 0;
    bool in = false;
    for (int i = from; i < to; ++i) {
        const bool hit = (down ? px.at(line, i) : px.at(i, line)) != 0xffffff;
        if (hit && !in) ++runs;
        in = hit;
    }
    return runs;
}

// What lies inside nests of 1-px boxes without padding keeps the room the
// layout gave it, as a snapped border leaves it: text touches no line, a
// 10-px child is drawn at least 10 x the scale less a pixel high, a field
// stands off the innermost line by its margin, and tables nested in each
// other's cells show as many lines as at 2. Each box stays a whole frame as
// thick as a 1-px side.
TEST_F(WebBordersTest, NestedBordersLeaveWhatTheyHoldItsRoom) {
    load("/borders-nested.html");
    std::map<double, std::vector<std::pair<int, int>>> tableLines;  // across and down, at each scroll
    atEveryScale("web_borders_nested", {1.25, 1.5, 3.3}, [&tableLines](const PagePixels& px, double scale) {
        const auto extents = px.extents();
        const int t = sideThickness(1, scale);
        struct Nest {
            unsigned first;
            int levels;
        };
        for (const Nest& nest : {Nest{0xc10001, 3}, Nest{0xc20001, 12}, Nest{0xc30001, 8}})
            for (unsigned colour = nest.first; colour < nest.first + nest.levels; ++colour)
                EXPECT_EQ(frameFault(px, {colour}, extentOf(extents, {colour}), 1, t), "") << "box " << rgbHex(colour);

        // The innermost boxes' holes, inside their lines as drawn.
        auto hole = [&](unsigned colour) {
            PagePixels::Extent e = extentOf(extents, {colour});
            int drawn = 0;
            while (drawn < e.x1 - e.x0 && px.at(e.x0 + drawn, (e.y0 + e.y1) / 2) == colour) ++drawn;
            return PagePixels::Extent{e.x0 + drawn, e.y0 + drawn, e.x1 - drawn, e.y1 - drawn, 0};
        };
        // The text's ink, faint edges too, keeps a clean pixel from the
        // innermost line on the left, above and below (a descender).
        const auto text = hole(0xc10003);
        PagePixels::Extent ink;
        for (int y = text.y0; y < text.y1; ++y)
            for (int x = text.x0; x < text.x1; ++x)
                if (px.at(x, y) != 0xffffff)
                    ink.x0 = std::min(ink.x0, x), ink.y0 = std::min(ink.y0, y), ink.x1 = std::max(ink.x1, x + 1),
                    ink.y1 = std::max(ink.y1, y + 1);
        // Nor do the lines take the text's box: three sides from the
        // outermost line's edge, the text's room starts within three
        // widths times the scale, to the nearest pixel.
        const auto outermost = extentOf(extents, {0xc10001});
        EXPECT_LE(text.x0 - outermost.x0, 3 * scale + 0.5) << "the lines take the text's room on the left";
        EXPECT_LE(text.y0 - outermost.y0, 3 * scale + 0.5) << "the lines take the text's room above";
        EXPECT_LE(outermost.y1 - text.y1, 3 * scale + 0.5) << "the lines take the text's room below";
        EXPECT_GE(ink.x0 - text.x0, 1) << "the text touches the innermost line on the left";
        EXPECT_GE(ink.y0 - text.y0, 1) << "the text touches the innermost line above";
        EXPECT_GE(text.y1 - ink.y1, 1) << "the text touches the innermost line below";

        const auto child = extentOf(extents, {0xd20001});
        EXPECT_GE(child.y1 - child.y0, 10 * scale - 1) << "the child inside twelve boxes";
        EXPECT_EQ(child.count, (child.x1 - child.x0) * (child.y1 - child.y0)) << "the child is cut";

        // The field's margin is 2 px: from the innermost line to the
        // first pixel of the field, on the left and at the top.
        const auto field = hole(0xc30008);
        int left = 0, top = 0;
        while (left < field.x1 - field.x0 && px.at(field.x0 + left, (field.y0 + field.y1) / 2) == 0xffffff) ++left;
        while (top < field.y1 - field.y0 && px.at((field.x0 + field.x1) / 2, field.y0 + top) == 0xffffff) ++top;
        EXPECT_GE(left, 2 * scale - 1) << "the field's margin on the left";
        EXPECT_GE(top, 2 * scale - 1) << "the field's margin at the top";

        // Three tables, each in the cell of the one before: their lines
        // across the middle of the innermost, and down it.
        const auto outer = extentOf(extents, {0xc40001}), inner = extentOf(extents, {0xc40003});
        const int midY = (inner.y0 + inner.y1) / 2, midX = (inner.x0 + inner.x1) / 2;
        tableLines[scale].push_back({runsOtherThanWhite(px, midY, outer.x0, outer.x1, false),
                                     runsOtherThanWhite(px, midX, outer.y0, outer.y1, true)});
    });
    // As many lines at every scale and scroll as at 2: no two levels' lines
    // merge into one band.
    ASSERT_FALSE(tableLines[2.0].empty());
    const auto atTwo = tableLines[2.0].front();
    EXPECT_GE(atTwo.first, 4);
    EXPECT_EQ(atTwo.second, 6);
    for (const auto& [scale, lines] : tableLines)
        for (const auto& across : lines) EXPECT_EQ(across, atTwo) << "the tables' lines at " << scale;
}

}  // namespace
}  // namespace kest
