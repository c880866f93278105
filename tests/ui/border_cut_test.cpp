// A border cut by the screen's edge shows what it shows whole: solid,
// dashed, dotted and double borders, 1 to 6 pixels wide, square, rounded,
// rounded elliptically, with inner curves square on one axis and with sides
// of other widths, are drawn whole and then seen through a strip a few
// pixels wide laid over every row and every column of the box, and through
// small windows laid along each corner's curve, at scales that are not
// whole. What the strip or window shows is what the whole border shows
// there, but for the rounding of soft pixels. The whole borders stay among
// the test artefacts. Radii that are not numbers draw as none, or as the
// largest, and return.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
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

// Square, round, round a long way, and elliptical both ways; elliptical with
// a radius under any side's width, so that the inner curve is square across
// or down; then sides of other widths.
const Shape kShapes[] = {
    {"square", 0, 0, 0, 0, 0, 0},     {"r10", 10, 10, 0, 0, 0, 0},    {"r40", 40, 40, 0, 0, 0, 0},
    {"r10x60", 10, 60, 0, 0, 0, 0},   {"r60x10", 60, 10, 0, 0, 0, 0}, {"r0.5x70", 0.5, 70, 0, 0, 0, 0},
    {"r30x0.5", 30, 0.5, 0, 0, 0, 0}, {"sides", 10, 10, 1, 3, 5, 2},  {"sidesWide", 40, 40, 6, 2, 4, 1}};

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
    constexpr int kPad = 6, kStrip = 5, kWindow = 7, kWindowsACurve = 12;
    for (const Shape& shape : kShapes) {
        if (shape.top && width > 1) continue;  // sides of widths of their own: once
        // Inner curves square on one axis: at two widths, one even, one odd.
        if ((shape.rx < 1 || shape.ry < 1) && width != 2 && width != 5) continue;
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
            // Draws the border through `window` and compares what shows
            // with the whole border. Cairo works out a soft pixel exactly,
            // or from fifteen rows of samples where an edge starts or ends
            // in its row, and the clip moves where edges end: a soft pixel
            // may differ a little, on the window's edge rows or columns
            // themselves a little more.
            int wrong = 0;
            auto compareThrough = [&](const PixelRect& window, const std::string& where) {
                canvas.drawThrough(window, draw);
                auto onEdge = [&](int x, int y) {
                    return x == window[0].begin || x == window[0].end - 1 || y == window[1].begin ||
                           y == window[1].end - 1;
                };
                for (int y = std::max(0, window[1].begin); y < std::min(canvas.height(), window[1].end); ++y)
                    for (int x = std::max(0, window[0].begin); x < std::min(canvas.width(), window[0].end); ++x) {
                        const unsigned want = whole[std::size_t(y) * canvas.width() + x];
                        if (near(canvas.at(x, y), want, onEdge(x, y) ? 40 : kSoft)) continue;
                        if (++wrong <= 5)
                            ADD_FAILURE() << (colours ? "sides" : "one colour") << ", " << where << ": pixel " << x
                                          << "," << y << " is " << std::hex << canvas.at(x, y) << ", whole " << want;
                    }
            };
            // A strip over rows [y, y + kStrip), and one over columns.
            for (int axis = 0; axis < 2 && wrong < 5; ++axis) {
                const int length = axis == 0 ? canvas.width() : canvas.height();
                for (int at = -kStrip + 1; at < length && wrong < 5; ++at) {
                    const PixelRect strip = axis == 0 ? pixelRect(at, 0, at + kStrip, canvas.height())
                                                      : pixelRect(0, at, canvas.width(), at + kStrip);
                    compareThrough(strip,
                                   std::string("strip at ") + (axis == 0 ? "column " : "row ") + std::to_string(at));
                }
            }
            // Small windows along each corner's curve, centred on the
            // band's middle there.
            const double rx = corner.x, ry = corner.y;
            for (int k = 0; k < 4 && rx > 0 && ry > 0 && wrong < 5; ++k) {
                const bool left = k == 0 || k == 3, top = k < 2;
                const double cx = left ? outer[0].begin + rx : outer[0].end - rx;
                const double cy = top ? outer[1].begin + ry : outer[1].end - ry;
                const double across = (left ? l : r) / 2.0, down = (top ? t : b) / 2.0;
                for (int i = 0; i < kWindowsACurve && wrong < 5; ++i) {
                    const double angle = M_PI + k * M_PI / 2 + (i + 0.5) * (M_PI / 2) / kWindowsACurve;
                    const int x = int(std::floor(cx + std::max(0.0, rx - across) * std::cos(angle)));
                    const int y = int(std::floor(cy + std::max(0.0, ry - down) * std::sin(angle)));
                    const PixelRect window = pixelRect(x - kWindow / 2, y - kWindow / 2, x - kWindow / 2 + kWindow,
                                                       y - kWindow / 2 + kWindow);
                    compareThrough(window, "window at corner " + std::to_string(k) + ", " + std::to_string(x) + "," +
                                               std::to_string(y));
                }
            }
        }
    }
}

std::vector<Case> cases() {
    std::vector<Case> out;
    for (BorderStyle style : {BorderStyle::Solid, BorderStyle::Dashed, BorderStyle::Dotted, BorderStyle::Double})
        for (double scale : {1.1, 1.5, 2.0, 3.3})
            for (int width = 1; width <= 6; ++width) out.push_back({style, scale, width});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Styles, BorderCutTest, ::testing::ValuesIn(cases()), nameOf);

// A border with a radius that is not a number is refused, one below 0 counts
// as none, and one past every length as the largest: the border returns,
// drawn as that radius draws it, in every style, on one corner or all four,
// either way.
TEST(BorderValuesTest, RadiiThatAreNotNumbersDrawAsNoneOrAsTheLargest) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const PixelRect outer = pixelRect(4, 4, 70, 170), inner = pixelRect(7, 7, 67, 167);
    struct Value {
        double given, drawnAs;  // drawnAs NaN: nothing is drawn
    };
    const Value values[] = {{nan, nan}, {-inf, 0}, {inf, double(Graphics::kPixelLimit)}};
    for (BorderStyle style : {BorderStyle::Solid, BorderStyle::Dashed, BorderStyle::Dotted, BorderStyle::Double}) {
        const BorderSide side{3, Color::rgb255(0x20, 0x40, 0xc0), style};
        const BorderSide other{3, Color::rgb255(0xc0, 0x20, 0x40), style};
        for (const Value& value : values) {
            for (bool everyCorner : {false, true}) {
                for (bool across : {false, true}) {
                    SCOPED_TRACE(std::to_string(int(style)) + ": " + std::to_string(value.given) +
                                 (everyCorner ? " on every corner" : " on one corner") +
                                 (across ? " across" : " down"));
                    auto radii = [&](double v) {
                        const CornerRadii::Corner c = across ? CornerRadii::Corner{v, 20} : CornerRadii::Corner{20, v};
                        const CornerRadii::Corner plain{20, 20};
                        return everyCorner ? CornerRadii{c, c, c, c} : CornerRadii{c, plain, plain, plain};
                    };
                    auto pixels = [&](double v) {
                        Canvas canvas(outer[0].end + 4, outer[1].end + 4);
                        canvas.drawThrough(pixelRect(0, 0, canvas.width(), canvas.height()), [&](Graphics& g) {
                            g.fillBorder(outer, inner, BoxBorder{side, other, side, other}, radii(v));
                        });
                        return canvas.pixels();
                    };
                    const auto got = pixels(value.given), want = pixels(value.drawnAs);
                    const bool refused = std::isnan(value.drawnAs);
                    EXPECT_EQ(std::count(want.begin(), want.end(), 0xffffffu) == long(want.size()), refused)
                        << (refused ? "drawn" : "nothing drawn");
                    EXPECT_TRUE(got == want) << "drawn otherwise than a radius of " << value.drawnAs;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kest::border_cut
