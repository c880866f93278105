// A served page's borders read pixel by pixel at scales that are not whole:
// a box's border is one piece whose sides meet at every corner, as thick on
// every side and every box; an <hr> is one band with no gap and ends as
// thick as its middle; a table's outer border and its cells' borders are
// whole, and where the cells' borders collapse into one grid, each of its
// lines is as thick as the others; an underline is as thick under every word. The PNGs stay among the
// test artefacts.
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

#include "tests/ui/webview_fixture.h"

namespace kest {
namespace {

const double kBorderScales[] = {1.1, 1.25, 1.33, 1.5, 1.76, 2, 2.5, 3.3};
// Where the page is scrolled to, in points: its pieces fall on other
// fractions of a pixel at each.
const double kScrolls[] = {0, 0.3, 0.5};

// A one-point line's thickness in device pixels: the scale rounded, at
// least one.
int onePoint(double scale) { return std::max(1, int(std::floor(scale + 0.5 + 1e-7))); }

std::string hex(unsigned rgb) {
    char s[8];
    std::snprintf(s, sizeof s, "%06x", rgb);
    return s;
}

// The surface's pixels as 0xRRGGBB (the page is opaque), read once.
class PagePixels {
public:
    explicit PagePixels(const Renderer& r) : width_(r.pixelWidth()), height_(r.pixelHeight()) {
        cairo_surface_flush(r.surface());
        const unsigned char* data = cairo_image_surface_get_data(r.surface());
        const int stride = cairo_image_surface_get_stride(r.surface());
        pixels_.resize(std::size_t(width_) * height_);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                pixels_[std::size_t(y) * width_ + x] =
                    *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFFu;
    }
    unsigned at(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The pixels of one colour: the smallest rectangle holding them all,
    // [x0, x1) x [y0, y1).
    struct Extent {
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        int count = 0;
    };
    std::map<unsigned, Extent> extents() const {
        std::map<unsigned, Extent> out;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                Extent& e = out[at(x, y)];
                e.x0 = std::min(e.x0, x), e.y0 = std::min(e.y0, y);
                e.x1 = std::max(e.x1, x + 1), e.y1 = std::max(e.y1, y + 1);
                ++e.count;
            }
        return out;
    }

private:
    int width_, height_;
    std::vector<unsigned> pixels_;
};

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
                       std::to_string(e.x1) + "," + std::to_string(e.y1) + " (" + hex(px.at(x, y)) + ")";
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

using WebBordersTest = WebWindowTest;

TEST_F(WebBordersTest, EveryBorderIsOnePieceAsThickAsTheOthersAtEveryScale) {
    load("/borders.html");
    for (double scale : kBorderScales) {
        for (double scroll : kScrolls) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", scrolled " + std::to_string(scroll));
            view_->setContentOffset(Point{0, scroll});
            Renderer r(Size{320, 568}, scale);
            window_->layoutTree();
            r.render(*window_);
            if (scroll == 0 && (scale == 1.1 || scale == 1.5 || scale == 3.3))
                keepArtefact(r, "web_borders_" + std::to_string(int(std::lround(scale * 100))));
            const PagePixels px(r);
            const auto extents = px.extents();
            const int t = onePoint(scale);
            auto extentOf = [&](unsigned colour) {
                auto it = extents.find(colour);
                EXPECT_NE(it, extents.end()) << hex(colour) << " is not drawn";
                return it == extents.end() ? PagePixels::Extent{} : it->second;
            };

            // Each <hr>: one band, both sides' thickness, with no gap and no
            // end thicker than its middle.
            for (unsigned colour = 0xc00001; colour <= 0xc0000a; ++colour) {
                const auto e = extentOf(colour);
                if (e.count == 0) continue;
                EXPECT_EQ(e.y1 - e.y0, 2 * t) << "<hr> " << hex(colour);
                EXPECT_EQ(e.count, (e.x1 - e.x0) * (e.y1 - e.y0)) << "<hr> " << hex(colour) << " has a gap";
            }
            // The boxes, the table and its cells: four sides that meet.
            std::vector<unsigned> boxes{0x00c001};
            for (unsigned c = 0x0000c1; c <= 0x0000c6; ++c) boxes.push_back(c);
            for (unsigned c = 0x00c011; c <= 0x00c016; ++c) boxes.push_back(c);
            for (unsigned colour : boxes) {
                const auto e = extentOf(colour);
                if (e.count == 0) continue;
                EXPECT_EQ(borderFault(px, colour, e, t), "") << "box " << hex(colour);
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
                EXPECT_EQ(int(rows.size()), t) << "underline " << hex(colour);
                if (!rows.empty()) {
                    EXPECT_EQ(rows.back() - rows.front() + 1, int(rows.size()))
                        << "underline " << hex(colour) << " is not one band";
                }
            }
        }
    }
}

}  // namespace
}  // namespace kest
