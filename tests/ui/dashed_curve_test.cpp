// Dashes follow a rounded corner: round a dashed circle and round the
// corners of a dashed box rounded by 40 px, dashes and gaps take turns
// along the middle of the band, evenly, with a dash where two sides meet
// on each corner's diagonal; a corner too small for a dash and a gap stays
// covered. Drawn at scales that are not whole; the shots stay among the
// test artefacts.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/graphics.h"
#include "tests/ui/render_support.h"

namespace kest::dashed_curve {
namespace {

using PixelRect = Graphics::PixelRect;
using PixelSpan = Graphics::PixelSpan;

constexpr unsigned kDash = 0x2040c0;

// Whether a pixel is the dashes' colour, or the page's white, or between.
enum class Tone { Dash, Page, Soft };
Tone toneOf(unsigned rgb) {
    const int blue = int(rgb & 0xff), red = int(rgb >> 16);
    if (red < 0x20 + 0x30 && blue < 0xc0 + 0x20) return Tone::Dash;
    if (red > 0xff - 0x30) return Tone::Page;
    return Tone::Soft;
}

// A dashed box `width` x `height` CSS pixels with sides `side` wide and
// corners `radius` round, drawn at `scale` on white; what its band shows
// along its middle round each corner, as runs of dash and page, in order
// from one side's diagonal... round the quarter turn.
struct Corners {
    std::vector<std::vector<std::pair<Tone, double>>> runs;  // a corner's runs: tone, length along the middle
    double band = 0;                                         // the band's thickness in pixels
};

Corners drawnCorners(double scale, int width, int height, int side, double radius, const std::string& keep) {
    constexpr int kPad = 4;
    const int w = std::max(1, int(std::floor(side * scale + 1e-7)));
    const int x1 = kPad + int(std::lround(width * scale)), y1 = kPad + int(std::lround(height * scale));
    const PixelRect outer{PixelSpan{kPad, x1}, PixelSpan{kPad, y1}};
    const PixelRect inner{PixelSpan{kPad + w, x1 - w}, PixelSpan{kPad + w, y1 - w}};
    const double r = radius * scale;
    const CornerRadii::Corner corner{r, r};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, x1 + kPad, y1 + kPad);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    {
        Graphics g(cr);
        const BorderSide dashed{double(side), Color::rgb255(0x20, 0x40, 0xc0), BorderStyle::Dashed};
        g.fillBorder(outer, inner, BoxBorder{dashed, dashed, dashed, dashed},
                     CornerRadii{corner, corner, corner, corner});
    }
    cairo_surface_flush(surface);
    cairo_surface_write_to_png(surface, (artefactDir() / (keep + ".png")).c_str());
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    auto at = [&](double x, double y) {
        const int px = int(std::floor(x)), py = int(std::floor(y));
        return *reinterpret_cast<const std::uint32_t*>(data + py * stride + px * 4) & 0xFFFFFFu;
    };
    // Round each corner along the middle of the band, in steps of a
    // tenth of a pixel, as runs of one tone; soft pixels join the run
    // before them.
    Corners out;
    out.band = w;
    const double middle = r - w / 2.0;
    const double cx[] = {kPad + r, x1 - r, x1 - r, kPad + r}, cy[] = {kPad + r, kPad + r, y1 - r, y1 - r};
    for (int k = 0; k < 4; ++k) {
        std::vector<std::pair<Tone, double>> runs;
        const double from = M_PI + k * M_PI / 2, step = 0.1 / middle;
        for (double a = from; a <= from + M_PI / 2; a += step) {
            Tone tone = toneOf(at(cx[k] + middle * std::cos(a), cy[k] + middle * std::sin(a)));
            if (tone == Tone::Soft) tone = runs.empty() ? Tone::Dash : runs.back().first;
            if (runs.empty() || runs.back().first != tone)
                runs.push_back({tone, 0.1});
            else
                runs.back().second += 0.1;
        }
        out.runs.push_back(runs);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return out;
}

std::string describe(const std::vector<std::pair<Tone, double>>& runs) {
    std::string s;
    for (const auto& [tone, length] : runs)
        s += (tone == Tone::Dash ? " dash " : " gap ") + std::to_string(int(std::lround(length)));
    return s;
}

TEST(DashedCurveTest, DashesAndGapsTakeTurnsRoundEveryCurve) {
    struct Case {
        const char* name;
        int width, height, side;
        double radius;
    };
    // A circle 2 px wide, and a box 3 px wide rounded by 40 px.
    const Case cases[] = {{"circle", 100, 100, 2, 50}, {"rounded", 200, 100, 3, 40}};
    for (const Case& c : cases) {
        for (double scale : {1.1, 1.5, 2.0, 3.3}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            const Corners corners = drawnCorners(
                scale, c.width, c.height, c.side, c.radius,
                std::string("dashed_curve_") + c.name + "_" + std::to_string(int(std::lround(scale * 100))));
            const double dash = 3 * corners.band, gap = 2 * corners.band;
            for (std::size_t k = 0; k < corners.runs.size(); ++k) {
                const auto& runs = corners.runs[k];
                SCOPED_TRACE("corner " + std::to_string(k) + ":" + describe(runs));
                // A quarter turn of the middle holds several dashes and gaps.
                int dashes = 0, gaps = 0;
                for (std::size_t i = 0; i < runs.size(); ++i) {
                    const bool whole = i > 0 && i + 1 < runs.size();
                    if (runs[i].first == Tone::Dash) {
                        ++dashes;
                        if (whole) {
                            EXPECT_NEAR(runs[i].second, dash, 2.5);
                        }
                    } else {
                        ++gaps;
                        if (whole) {
                            EXPECT_NEAR(runs[i].second, gap, 0.5 * gap + 2.5);
                        }
                    }
                }
                EXPECT_GE(dashes, 3);
                EXPECT_GE(gaps, 2);
            }
            // Where two sides meet, on each corner's diagonal, a dash: the
            // run holding the quarter's middle is a dash.
            for (const auto& runs : corners.runs) {
                double total = 0, at = 0;
                for (const auto& run : runs) total += run.second;
                for (const auto& [tone, length] : runs) {
                    if (at + length >= total / 2) {
                        EXPECT_EQ(int(tone), int(Tone::Dash)) << describe(runs);
                        break;
                    }
                    at += length;
                }
            }
        }
    }
}

// A corner too small for half a dash and a gap is covered whole, as a
// square one is.
TEST(DashedCurveTest, ACornerTooSmallForADashAndAGapStaysCovered) {
    for (double scale : {1.1, 2.0, 3.3}) {
        const Corners corners =
            drawnCorners(scale, 120, 60, 3, 4, "dashed_curve_small_" + std::to_string(int(std::lround(scale * 100))));
        for (const auto& runs : corners.runs) {
            ASSERT_FALSE(runs.empty());
            EXPECT_EQ(runs.size(), 1u) << describe(runs);
            EXPECT_EQ(int(runs.front().first), int(Tone::Dash)) << describe(runs);
        }
    }
}

}  // namespace
}  // namespace kest::dashed_curve
