// A border cut by the screen's edge shows what it shows whole: dashed,
// dotted and double borders, 1 to 6 pixels wide, square, rounded, rounded
// elliptically and with sides of other widths, are drawn whole and then seen
// through a strip a few pixels wide laid over every row and every column of
// the box, at scales that are not whole. What the strip shows is what the
// whole border shows there, but for the rounding of soft pixels. The whole
// borders stay among the test artefacts.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/graphics.h"
#include "tests/ui/render_support.h"

namespace kest::border_cut {
namespace {

using PixelRect = Graphics::PixelRect;
using PixelSpan = Graphics::PixelSpan;

PixelRect pixelRect(int x0, int y0, int x1, int y1) { return PixelRect{PixelSpan{x0, x1}, PixelSpan{y0, y1}}; }

// An opaque white surface that borders are drawn on, read back as 0xRRGGBB.
class Canvas {
public:
    Canvas(int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr_(cairo_create(surface_)) {}
    ~Canvas() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }

    // Clears `window` to white and draws the border seen through it.
    template <class Draw>
    void drawThrough(const PixelRect& window, Draw draw) {
        cairo_save(cr_);
        cairo_rectangle(cr_, window[0].begin, window[1].begin, window[0].length(), window[1].length());
        cairo_clip(cr_);
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
        Graphics g(cr_);
        draw(g);
        cairo_restore(cr_);
        cairo_surface_flush(surface_);
    }

    unsigned at(int x, int y) const {
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFFu;
    }

    std::vector<unsigned> pixels() const {
        std::vector<unsigned> out;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x) out.push_back(at(x, y));
        return out;
    }

    bool writePng(const std::string& name) const {
        return cairo_surface_write_to_png(surface_, (artefactDir() / (name + ".png")).c_str()) == CAIRO_STATUS_SUCCESS;
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// Whether two colours differ by no more than `levels` in any channel.
bool near(unsigned a, unsigned b, int levels) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > levels) return false;
    return true;
}

// How far a soft pixel may differ where a cut moves where edges end: about
// a tenth of its coverage.
constexpr int kSoft = 24;

struct Shape {
    const char* name;
    double rx, ry;                 // corner radii in CSS pixels
    int top, right, bottom, left;  // side widths in CSS pixels; 0: the style's width
};

// Square, round, round a long way, and elliptical both ways; then sides of
// other widths.
const Shape kShapes[] = {{"square", 0, 0, 0, 0, 0, 0},     {"r10", 10, 10, 0, 0, 0, 0},
                         {"r40", 40, 40, 0, 0, 0, 0},      {"r10x60", 10, 60, 0, 0, 0, 0},
                         {"r60x10", 60, 10, 0, 0, 0, 0},   {"sides", 10, 10, 1, 3, 5, 2},
                         {"sidesWide", 40, 40, 6, 2, 4, 1}};

struct Case {
    BorderStyle style;
    double scale;
    int width;  // in CSS pixels; with 1 also the shapes with sides of their own widths
};

std::string nameOf(const ::testing::TestParamInfo<Case>& info) {
    const char* styles[] = {"solid", "dashed", "dotted", "double"};
    return std::string(styles[int(info.param.style)]) + "_" + std::to_string(int(std::lround(info.param.scale * 100))) +
           "_" + std::to_string(info.param.width) + "px";
}

class BorderCutTest : public ::testing::TestWithParam<Case> {};

TEST_P(BorderCutTest, AStripOverEveryRowAndColumnShowsWhatTheWholeBorderShows) {
    const auto [style, scale, width] = GetParam();
    constexpr int kPad = 6, kStrip = 5;
    for (const Shape& shape : kShapes) {
        if (shape.top && width > 1) continue;  // sides of widths of their own: once
        SCOPED_TRACE(shape.name);
        // A 60 x 150 box, as a page puts it on the pixels: widths
        // snapped down, at least one pixel.
        auto pixels = [&](double css) { return int(std::lround(css * scale)); };
        auto band = [&](int css) { return std::max(1, int(std::floor(css * scale + 1e-7))); };
        const PixelRect outer = pixelRect(kPad, kPad, kPad + pixels(60), kPad + pixels(150));
        const int t = band(shape.top ? shape.top : width), r = band(shape.right ? shape.right : width);
        const int b = band(shape.bottom ? shape.bottom : width), l = band(shape.left ? shape.left : width);
        const PixelRect inner = pixelRect(outer[0].begin + l, outer[1].begin + t, outer[0].end - r, outer[1].end - b);
        const CornerRadii::Corner corner{shape.rx * scale, shape.ry * scale};
        const CornerRadii radii{corner, corner, corner, corner};
        auto side = [&](unsigned rgb) {
            return BorderSide{double(width), Color::rgb255(rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff), style};
        };
        // One colour all round, or a colour a side.
        for (bool colours : {false, true}) {
            const BoxBorder border = colours
                                         ? BoxBorder{side(0x2040c0), side(0xc02040), side(0x20a040), side(0xa0a020)}
                                         : BoxBorder{side(0x2040c0), side(0x2040c0), side(0x2040c0), side(0x2040c0)};
            auto draw = [&](Graphics& g) { g.fillBorder(outer, inner, border, radii); };
            Canvas canvas(outer[0].end + kPad, outer[1].end + kPad);
            const PixelRect all = pixelRect(0, 0, canvas.width(), canvas.height());
            canvas.drawThrough(all, draw);
            const std::vector<unsigned> whole = canvas.pixels();
            if (width == 2 && colours) canvas.writePng("border_cut_" + nameOf({GetParam(), 0}) + "_" + shape.name);
            // A strip over rows [y, y + kStrip), and one over columns.
            int wrong = 0;
            for (int axis = 0; axis < 2 && wrong < 5; ++axis) {
                const int length = axis == 0 ? canvas.width() : canvas.height();
                for (int at = -kStrip + 1; at < length && wrong < 5; ++at) {
                    const PixelRect strip = axis == 0 ? pixelRect(at, 0, at + kStrip, canvas.height())
                                                      : pixelRect(0, at, canvas.width(), at + kStrip);
                    canvas.drawThrough(strip, draw);
                    // Cairo works out a soft pixel exactly, or from
                    // fifteen rows of samples where an edge starts or
                    // ends in its row, and a cut moves where edges end:
                    // a soft pixel may differ a little, on the cut rows
                    // or columns themselves a little more.
                    auto onCut = [&](int x, int y) {
                        const int c = axis == 0 ? x : y;
                        return c == strip[axis].begin || c == strip[axis].end - 1;
                    };
                    for (int y = std::max(0, strip[1].begin); y < std::min(canvas.height(), strip[1].end); ++y)
                        for (int x = std::max(0, strip[0].begin); x < std::min(canvas.width(), strip[0].end); ++x) {
                            const unsigned want = whole[std::size_t(y) * canvas.width() + x];
                            if (near(canvas.at(x, y), want, onCut(x, y) ? 40 : kSoft)) continue;
                            if (++wrong <= 5)
                                ADD_FAILURE() << (colours ? "sides" : "one colour") << ", strip at "
                                              << (axis == 0 ? "column " : "row ") << at << ": pixel " << x << "," << y
                                              << " is " << std::hex << canvas.at(x, y) << ", whole " << want;
                        }
                }
            }
        }
    }
}

std::vector<Case> cases() {
    std::vector<Case> out;
    for (BorderStyle style : {BorderStyle::Dashed, BorderStyle::Dotted, BorderStyle::Double})
        for (double scale : {1.1, 1.5, 2.0, 3.3})
            for (int width = 1; width <= 6; ++width) out.push_back({style, scale, width});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Styles, BorderCutTest, ::testing::ValuesIn(cases()), nameOf);

}  // namespace
}  // namespace kest::border_cut
