// Values Graphics cannot draw, NaN and infinities, given to each of its
// public calls that take coordinates, radii, widths, alphas, scales,
// translations or transforms, in each argument: the call draws nothing, or
// (an infinite radius, width or alpha) draws what the value clamped to its
// range draws, inside the shape's own box; it returns, and the context goes
// on drawing what follows.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/ui/graphics.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/raster_image.h"
#include "tests/ui/render_support.h"

namespace kest::undrawable_values {
namespace {

using PixelRect = Graphics::PixelRect;
using PixelSpan = Graphics::PixelSpan;

constexpr int kWidth = 120, kHeight = 90;
constexpr double kScale = 2;
constexpr unsigned kWhite = 0xffffff, kGreen = 0x00c000;
const Color kBlue = Color::rgb255(0x20, 0x40, 0xc0);
const Rect kEverywhere{-1e4, -1e4, 2e4, 2e4};

// What a call may do with an undrawable value in one argument: draw
// nothing, or draw inside the box of device pixels [20, 100) x [20, 70)
// (the shapes' box, at 2x), or draw something there.
enum class Outcome { Nothing, Inside, Drawn };

// A call with its arguments, each given by index; the test sets one to an
// undrawable value.
struct Call {
    const char* name;
    std::vector<double> args;
    std::function<void(Graphics&, const std::vector<double>&)> draw;
    // What NaN and an infinity in argument `i` may do.
    std::function<Outcome(int i, double value)> outcome;
};

Outcome nothing(int, double) { return Outcome::Nothing; }

Rect rectOf(const std::vector<double>& a) { return Rect{a[0], a[1], a[2], a[3]}; }

CornerRadii radiiOf(double x, double y) {
    const CornerRadii::Corner c{x, y};
    return CornerRadii{c, c, c, c};
}

// A blue picture 10 points square.
std::shared_ptr<const Image> picture() {
    static const auto image = Image::fromRaster(RasterImage::drawn(Size{10, 10}, 1, [](Graphics& g) {
        g.fillRect(Rect{0, 0, 10, 10}, kBlue);
    }));
    return image;
}

std::vector<Call> calls() {
    // The box [10, 50) x [10, 35) in user units.
    const std::vector<double> box{10, 10, 40, 25};
    auto with = [&](std::vector<double> more) {
        std::vector<double> all = box;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // An infinite radius or width is cut to the box; NaN draws nothing.
    auto clampedFrom = [](int first) {
        return [first](int i, double v) { return i >= first && !std::isnan(v) ? Outcome::Inside : Outcome::Nothing; };
    };
    const PixelRect pixels{PixelSpan{20, 100}, PixelSpan{20, 70}};
    const PixelRect inner{PixelSpan{24, 96}, PixelSpan{24, 66}};
    const BorderSide side{2, kBlue, BorderStyle::Dashed};
    return {
        {"fillRect", box, [](Graphics& g, auto& a) { g.fillRect(rectOf(a), kBlue); }, nothing},
        {"strokeRect", with({2}), [](Graphics& g, auto& a) { g.strokeRect(rectOf(a), kBlue, a[4]); }, nothing},
        {"fillRoundedRect", with({8}), [](Graphics& g, auto& a) { g.fillRoundedRect(rectOf(a), a[4], kBlue); },
         clampedFrom(4)},
        {"strokeRoundedRect", with({8, 2}),
         [](Graphics& g, auto& a) { g.strokeRoundedRect(rectOf(a), a[4], kBlue, a[5]); },
         [](int i, double v) { return i == 4 && !std::isnan(v) ? Outcome::Inside : Outcome::Nothing; }},
        {"clipToRect", box,
         [](Graphics& g, auto& a) {
             g.clipToRect(rectOf(a));
             g.fillRect(kEverywhere, kBlue);
         },
         nothing},
        {"clipToRoundedRect", with({8}),
         [](Graphics& g, auto& a) {
             g.clipToRoundedRect(rectOf(a), a[4]);
             g.fillRect(kEverywhere, kBlue);
         },
         clampedFrom(4)},
        {"clipInside", with({1, 2, 3, 4}),
         [](Graphics& g, auto& a) {
             g.clipInside(rectOf(a), EdgeInsets{a[4], a[5], a[6], a[7]});
             g.fillRect(kEverywhere, kBlue);
         },
         nothing},
        {"fillEllipse", box, [](Graphics& g, auto& a) { g.fillEllipse(rectOf(a), kBlue); }, nothing},
        {"drawLine", std::vector<double>{10, 10, 50, 30, 2},
         [](Graphics& g, auto& a) {
             g.drawLine(Point{a[0], a[1]}, Point{a[2], a[3]}, kBlue, a[4]);
         },
         nothing},
        {"strokeBorder", with({1, 2, 3, 4}),
         [](Graphics& g, auto& a) {
             g.strokeBorder(rectOf(a), BoxBorder{BorderSide{a[4], kBlue}, BorderSide{a[5], kBlue},
                                                 BorderSide{a[6], kBlue}, BorderSide{a[7], kBlue}});
         },
         // A side of no number, or below 0, is not drawn and the others
         // are; an infinite one is cut to the box.
         [](int i, double) { return i >= 4 ? Outcome::Inside : Outcome::Nothing; }},
        {"fillBottomPixelRow", box, [](Graphics& g, auto& a) { g.fillBottomPixelRow(rectOf(a), kBlue); }, nothing},
        {"fillPixels", std::vector<double>{8, 8},
         [=](Graphics& g, auto& a) { g.fillPixels(pixels, kBlue, radiiOf(a[0], a[1])); }, clampedFrom(0)},
        {"clipToPixels", std::vector<double>{8, 8},
         [=](Graphics& g, auto& a) {
             g.clipToPixels(pixels, radiiOf(a[0], a[1]));
             g.fillRect(kEverywhere, kBlue);
         },
         clampedFrom(0)},
        {"fillBorder", std::vector<double>{8, 8},
         [=](Graphics& g, auto& a) {
             g.fillBorder(pixels, inner, BoxBorder{side, side, side, side}, radiiOf(a[0], a[1]));
         },
         clampedFrom(0)},
        {"translate", std::vector<double>{3, 4},
         [](Graphics& g, auto& a) {
             g.translate(a[0], a[1]);
             g.fillRect(kEverywhere, kBlue);
         },
         nothing},
        {"scale", std::vector<double>{1.5, 0.5},
         [](Graphics& g, auto& a) {
             g.scale(a[0], a[1]);
             g.fillRect(kEverywhere, kBlue);
         },
         nothing},
        {"concat", std::vector<double>{1, 0.2, 0.1, 1, 3, 4},
         [](Graphics& g, auto& a) {
             g.concat(Transform{a[0], a[1], a[2], a[3], a[4], a[5]});
             g.fillRect(kEverywhere, kBlue);
         },
         nothing},
        {"setAlpha", std::vector<double>{0.5},
         [](Graphics& g, auto& a) {
             g.setAlpha(a[0]);
             g.fillRect(Rect{10, 10, 40, 25}, kBlue);
         },
         // Clamped: +inf is whole, -inf none.
         [](int, double v) { return v > 0 ? Outcome::Drawn : Outcome::Nothing; }},
        {"beginLayer", std::vector<double>{0.5},
         [](Graphics& g, auto& a) {
             g.beginLayer(a[0]);
             g.fillRect(Rect{10, 10, 40, 25}, kBlue);
             g.endLayer();
         },
         [](int, double v) { return v > 0 ? Outcome::Drawn : Outcome::Nothing; }},
        {"setBox", box,
         [](Graphics& g, auto& a) {
             // A box that cannot be placed places nothing: the fill is drawn
             // as without one.
             g.setBox(rectOf(a));
             g.fillRect(Rect{10, 10, 40, 25}, kBlue);
         },
         [](int, double) { return Outcome::Drawn; }},
        {"drawImage", with({2, 2, 2, 2}),
         [](Graphics& g, auto& a) {
             g.drawImage(*picture(), rectOf(a), EdgeInsets{a[4], a[5], a[6], a[7]});
         },
         nothing},
        {"drawImageVisiblePart", box,
         [](Graphics& g, auto& a) {
             VisiblePartCache cache;
             g.drawImageVisiblePart(picture(), rectOf(a), &cache);
         },
         nothing},
    };
}

TEST(UndrawableValuesTest, EveryCallRefusesOrClampsNaNAndInfinityInEachArgument) {
    const double undrawable[] = {std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY};
    for (const Call& call : calls()) {
        for (std::size_t i = 0; i < call.args.size(); ++i) {
            for (double value : undrawable) {
                SCOPED_TRACE(std::string(call.name) + " with " + std::to_string(value) + " in argument " +
                             std::to_string(i));
                cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
                cairo_t* cr = cairo_create(surface);
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_paint(cr);
                {
                    Graphics g(cr);
                    g.scale(kScale, kScale);
                    std::vector<double> args = call.args;
                    args[i] = value;
                    g.save();
                    call.draw(g, args);
                    g.restore();
                    // What follows is drawn: a green square in the corner.
                    g.fillRect(Rect{1, 1, 4, 4}, Color::rgb255(0, 0xc0, 0));
                }
                EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
                const std::vector<unsigned> pixels = surfacePixels(surface);
                cairo_destroy(cr);
                cairo_surface_destroy(surface);
                int outside = 0, inside = 0;
                for (int y = 0; y < kHeight; ++y) {
                    for (int x = 0; x < kWidth; ++x) {
                        const unsigned p = pixels[std::size_t(y) * kWidth + x];
                        if (x >= 2 && x < 10 && y >= 2 && y < 10) {
                            EXPECT_EQ(p, kGreen) << "what follows is not drawn at " << x << "," << y;
                            continue;
                        }
                        if (p == kWhite) continue;
                        (x >= 20 && x < 100 && y >= 20 && y < 70 ? inside : outside) += 1;
                    }
                }
                switch (call.outcome(int(i), value)) {
                    case Outcome::Nothing: EXPECT_EQ(inside + outside, 0) << "drawn"; break;
                    case Outcome::Inside:
                        EXPECT_EQ(outside, 0) << "drawn outside the shape's box";
                        EXPECT_GT(inside, 0) << "nothing drawn";
                        break;
                    case Outcome::Drawn: EXPECT_GT(inside, 0) << "nothing drawn"; break;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kest::undrawable_values
