// Shapes that reach millions of pixels past the view are drawn where they
// are: fills, clips and borders of every style, square and rounded, reaching
// 10^7, 10^8 and 2^28 device pixels past each edge of a small surface, show
// there what the same shapes show when they reach only a little past it;
// dashed and dotted sides show their dashes and dots, and nothing is drawn
// off their band. Cairo holds coordinates only to about 2^23 pixels and
// wraps past that, so each is cut to the view before cairo gets it.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/graphics.h"
#include "tests/ui/render_support.h"

namespace kest::far_shapes {
namespace {

using PixelRect = Graphics::PixelRect;
using PixelSpan = Graphics::PixelSpan;

constexpr int kWidth = 240, kHeight = 180;
constexpr unsigned kWhite = 0xffffff;
const double kScales[] = {1.1, 1.5, 2, 3.3};
const double kReaches[] = {1e7, 1e8, double(1 << 28)};

PixelRect pixelRect(int x0, int y0, int x1, int y1) { return PixelRect{PixelSpan{x0, x1}, PixelSpan{y0, y1}}; }

// A white surface the size of a small view, something drawn on it, and its
// pixels as 0xRRGGBB.
std::vector<unsigned> drawn(const std::function<void(Graphics&)>& draw, const std::string& keep = {}) {
    return drawnOnWhite(kWidth, kHeight, draw, keep);
}

// How many pixels differ, and where the first does.
std::string differences(const std::vector<unsigned>& got, const std::vector<unsigned>& want) {
    int count = 0;
    std::string first;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i]) continue;
        if (count++ == 0) first = " first at " + std::to_string(i % kWidth) + "," + std::to_string(i / kWidth);
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ," + first;
}

// A box inside the view, [40, 200) x [30, 150), with one edge moved
// `reach` pixels past the view's edge `edge` (0 left, 1 top, 2 right,
// 3 bottom), as far as coordinates go.
PixelRect reaching(int edge, double reach) {
    PixelRect r = pixelRect(40, 30, 200, 150);
    const int far = int(std::min(reach, double(Graphics::kPixelLimit)));
    switch (edge) {
        case 0: r[0].begin = -far; break;
        case 1: r[1].begin = -far; break;
        case 2: r[0].end = int(std::min(kWidth + reach, double(Graphics::kPixelLimit))); break;
        default: r[1].end = int(std::min(kHeight + reach, double(Graphics::kPixelLimit))); break;
    }
    return r;
}

const char* kEdges[] = {"left", "top", "right", "bottom"};

// Fills, rounded fills, clips and solid and double borders: what shows of
// each reaching far is what shows of it reaching 100 pixels past the edge,
// where its curves are off the view too.
TEST(FarShapesTest, FillsClipsAndBordersReachingFarShowWhatTheyShowReachingNear) {
    const Color blue = Color::rgb255(0x20, 0x40, 0xc0), orange = Color::rgb255(0xff, 0xa0, 0x30);
    for (double scale : kScales) {
        const int round = int(std::lround(20 * scale));
        const CornerRadii::Corner r{double(round), double(round)};
        const CornerRadii radii{r, r, r, r};
        const int w = int(std::floor(3 * scale));
        const BorderSide solid{3, blue}, twoLines{6, orange, BorderStyle::Double};
        struct Kind {
            const char* name;
            std::function<void(Graphics&, const PixelRect&)> draw;
        };
        const Kind kinds[] = {
            {"fill", [&](Graphics& g, const PixelRect& p) { g.fillPixels(p, blue); }},
            {"rounded fill", [&](Graphics& g, const PixelRect& p) { g.fillPixels(p, blue, radii); }},
            {"clip",
             [&](Graphics& g, const PixelRect& p) {
                 g.clipToPixels(p, radii);
                 g.fillRect(Rect{0, 0, kWidth, kHeight}, orange);
             }},
            {"user rect",
             [&](Graphics& g, const PixelRect& p) {
                 // Fills and clips in user units under the scale.
                 const Rect box{p[0].begin / scale, p[1].begin / scale, p[0].length() / scale, p[1].length() / scale};
                 g.save();
                 g.clipToRect(box);
                 g.fillRect(box.insetBy(-5, -5), orange);
                 g.restore();
             }},
            {"solid border",
             [&](Graphics& g, const PixelRect& p) {
                 const PixelRect in = pixelRect(p[0].begin + w, p[1].begin + w, p[0].end - w, p[1].end - w);
                 g.fillBorder(p, in, BoxBorder{solid, solid, solid, solid}, radii);
             }},
            {"sides border",
             [&](Graphics& g, const PixelRect& p) {
                 const PixelRect in = pixelRect(p[0].begin + w, p[1].begin + 2 * w, p[0].end - w, p[1].end - w);
                 const BorderSide other{3, orange};
                 g.fillBorder(p, in, BoxBorder{solid, other, solid, other}, radii);
             }},
            {"double border",
             [&](Graphics& g, const PixelRect& p) {
                 const PixelRect in =
                     pixelRect(p[0].begin + 2 * w, p[1].begin + 2 * w, p[0].end - 2 * w, p[1].end - 2 * w);
                 g.fillBorder(p, in, BoxBorder{twoLines, twoLines, twoLines, twoLines}, radii);
             }},
        };
        for (const Kind& kind : kinds) {
            for (int edge = 0; edge < 4; ++edge) {
                SCOPED_TRACE(std::string(kind.name) + " past the " + kEdges[edge] + " edge at " +
                             std::to_string(scale));
                const auto near = drawn([&](Graphics& g) {
                    g.scale(scale, scale);
                    kind.draw(g, reaching(edge, 100));
                });
                EXPECT_NE(std::count(near.begin(), near.end(), kWhite), long(near.size())) << "nothing drawn";
                for (double reach : kReaches) {
                    const auto far = drawn([&](Graphics& g) {
                        g.scale(scale, scale);
                        kind.draw(g, reaching(edge, reach));
                    });
                    EXPECT_EQ(differences(far, near), "") << "reaching " << reach;
                }
            }
        }
    }
}

// A shape wholly off the view, however far, draws nothing; so does a
// rounded border whose curve lies far off, where the view shows the
// inside of its corner's square.
TEST(FarShapesTest, WhatLiesFarOffTheViewIsNotDrawn) {
    const Color blue = Color::rgb255(0x20, 0x40, 0xc0);
    for (double reach : kReaches) {
        const int far = int(std::min(reach, double(Graphics::kPixelLimit)));
        const auto pixels = drawn([&](Graphics& g) {
            g.fillPixels(pixelRect(0, -far, kWidth, -far / 5), blue);
            g.fillPixels(pixelRect(far / 5, 0, far, kHeight), blue);
            g.fillRect(Rect{0, -double(far), kWidth, far / 2.0}, blue);
            // A 1-px dashed box `far` pixels square, rounded to a circle,
            // whose top left corner is the view's.
            const BorderSide dashed{1, blue, BorderStyle::Dashed};
            const CornerRadii::Corner half{far / 2.0, far / 2.0};
            for (BorderStyle style : {BorderStyle::Dashed, BorderStyle::Dotted, BorderStyle::Solid}) {
                BorderSide side = dashed;
                side.style = style;
                g.fillBorder(pixelRect(0, 0, far, far), pixelRect(2, 2, far - 2, far - 2),
                             BoxBorder{side, side, side, side}, CornerRadii{half, half, half, half});
            }
        });
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kWhite), long(pixels.size())) << "reaching " << reach;
    }
}

// Dashed and dotted sides reaching far past the view: along the stretch
// the view shows, their dashes and dots lie where the rules of
// border_shape.h put them, worked out here by hand: whole pixels of the
// side's colour between white gaps, and nothing drawn off the band.
TEST(FarShapesTest, DashesAndDotsReachingFarLieWhereThePatternPutsThem) {
    const Color blue = Color::rgb255(0x20, 0x40, 0xc0);
    constexpr unsigned kBlue = 0x2040c0;
    constexpr int kRadius = 30;
    for (double scale : kScales) {
        const int w = std::max(1, int(std::floor(2 * scale)));
        for (BorderStyle style : {BorderStyle::Dashed, BorderStyle::Dotted}) {
            for (double reach : kReaches) {
                // The top side runs from far left to far right through the
                // view, the box below it reaching far down; dashes with
                // square corners, dots round rounded ones.
                const int far = int(std::min(reach, double(Graphics::kPixelLimit)));
                const PixelRect outer = pixelRect(-far + 7, 20, far - 3, far);
                const PixelRect inner = pixelRect(outer[0].begin + w, 20 + w, outer[0].end - w, far - w);
                const BorderSide side{2, blue, style};
                const CornerRadii::Corner r{kRadius, kRadius};
                const CornerRadii radii = style == BorderStyle::Dotted ? CornerRadii{r, r, r, r} : CornerRadii{};
                const auto pixels = drawn([&](Graphics& g) {
                    g.fillBorder(outer, inner, BoxBorder{side, side, side, side}, radii);
                });
                SCOPED_TRACE(std::string(style == BorderStyle::Dashed ? "dashed" : "dotted") + " at " +
                             std::to_string(scale) + ", reaching " + std::to_string(reach));
                // Nothing off the band.
                int off = 0;
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x)
                        off += (y < 20 || y >= 20 + w) && pixels[std::size_t(y) * kWidth + x] != kWhite;
                EXPECT_EQ(off, 0) << "pixels drawn off the band";
                // Along the band's middle row: each column is a mark's (its
                // colour), a gap's (white), or an edge's that rounding may
                // put either way (a round dot's soft edge, or a mark whose
                // end falls within a hair of half a pixel).
                enum Column { kGap, kMark, kEdge };
                std::vector<Column> want(kWidth, kGap);
                // Marks [x0, x1) in pixels, their ends rounded from `exact`.
                auto mark = [&](double exact0, double exact1, bool soft) {
                    const int x0 = int(std::floor(exact0 + 0.5)), x1 = int(std::floor(exact1 + 0.5));
                    for (int x = std::max(0, x0 - 1); x < std::min(kWidth, x1 + 1); ++x) {
                        const bool inside = x >= x0 && x < x1;
                        const bool hair =
                            (x == x0 - 1 || x == x0) && std::fabs(exact0 - std::floor(exact0) - 0.5) < 1e-3;
                        const bool hairEnd =
                            (x == x1 - 1 || x == x1) && std::fabs(exact1 - std::floor(exact1) - 0.5) < 1e-3;
                        if (hair || hairEnd || (soft && inside && (x == x0 || x == x1 - 1)))
                            want[std::size_t(x)] = kEdge;
                        else if (inside)
                            want[std::size_t(x)] = kMark;
                    }
                };
                if (style == BorderStyle::Dashed) {
                    // Square corners: the end dashes are a dash long, 3
                    // widths; between them, dashes of 3 widths with gaps as
                    // near 2 widths as a whole count of dashes allows.
                    const double length = double(outer[0].length()), dash = 3 * w;
                    const double room = length - 2 * dash;
                    auto gapWith = [&](double n) { return (room - n * dash) / (n + 1); };
                    double n = std::floor((room - 2 * w) / (5.0 * w));
                    if (std::fabs(gapWith(n + 1) - 2 * w) < std::fabs(gapWith(n) - 2 * w)) n += 1;
                    const double gap = gapWith(n);
                    ASSERT_GE(gap, w);
                    // Dash i, 1 <= i <= n, begins dash + i gaps + (i - 1)
                    // dashes from the side's start: the view shows a few.
                    const double period = gap + dash;
                    const double i0 = std::floor((0 - outer[0].begin - dash) / period);
                    for (double i = std::max(1.0, i0 - 1); i <= std::min(n, i0 + kWidth / period + 2); ++i) {
                        const double begin = outer[0].begin + dash + i * gap + (i - 1) * dash;
                        mark(begin, begin + dash, false);
                    }
                } else {
                    // Round corners of equal widths: the corner dots lie on
                    // the diagonals, at 45 degrees round the middle's circle
                    // (radius 30 less half a width); between them the dots
                    // are spaced evenly along the middle, at least 2 widths
                    // apart. Those the view shows lie on the straight stretch.
                    const double middle = kRadius - w / 2.0, curve = middle * M_PI / 4;
                    const double straightFrom = outer[0].begin + kRadius, straightTo = outer[0].end - kRadius;
                    const double path = 2 * curve + (straightTo - straightFrom);
                    const double steps = std::floor(path / (2.0 * w) + 1e-9), pitch = path / steps;
                    const double i0 = std::floor((0 - straightFrom + curve) / pitch);
                    for (double i = i0 - 1; i <= i0 + kWidth / pitch + 2; ++i) {
                        const double centre = straightFrom + (i * pitch - curve);
                        mark(centre - w / 2.0, centre + w / 2.0, w >= 3);
                    }
                }
                int marks = 0;
                for (int x = 0; x < kWidth; ++x) {
                    const unsigned got = pixels[std::size_t(20 + w / 2) * kWidth + x];
                    if (want[std::size_t(x)] != kEdge) {
                        EXPECT_EQ(got, want[std::size_t(x)] == kMark ? kBlue : kWhite) << "column " << x;
                    }
                    marks += x > 0 && want[std::size_t(x)] != kGap && want[std::size_t(x - 1)] == kGap;
                }
                EXPECT_GT(marks, kWidth / (6 * w));
            }
        }
    }
}

}  // namespace
}  // namespace kest::far_shapes
