// Every shape call of Graphics, in user units under a transform that keeps
// rectangles upright or turns them, reaching 10^7, 10^8 and 2^28 device
// pixels past each edge of a small surface, shows there what the same shape
// shows reaching only a little past it; a shape or picture lying that far
// off the surface draws nothing on it. Cairo holds coordinates only to about
// 2^23 pixels and wraps past that, so each is cut to the view before cairo
// gets it.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/graphics.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/raster_image.h"
#include "tests/ui/render_support.h"

namespace kest::far_calls {
namespace {

using PixelRect = Graphics::PixelRect;
using PixelSpan = Graphics::PixelSpan;

constexpr int kWidth = 240, kHeight = 180;
constexpr unsigned kWhite = 0xffffff;
const double kReaches[] = {1e7, 1e8, double(1 << 28)};
const char* kEdges[] = {"left", "top", "right", "bottom"};
const Color kBlue = Color::rgb255(0x20, 0x40, 0xc0), kOrange = Color::rgb255(0xff, 0xa0, 0x30);

// How user space lies on the surface: its origin at the surface's middle,
// turned by `degrees` clockwise and scaled. Turned too, a far shape matches
// a near one pixel for pixel: the cut puts its new corners on the window
// two pixels outside the view, in rows that the view does not show.
struct Placement {
    const char* name;
    double scale;
    double degrees;
};
const Placement kPlacements[] = {
    {"upright at 1.5", 1.5, 0},
    {"upright at 3.3", 3.3, 0},
    {"turned 90 degrees at 2", 2, 90},
    {"turned 30 degrees at 1.1", 1.1, 30},
};

void place(Graphics& g, const Placement& p) {
    g.translate(kWidth / 2.0, kHeight / 2.0);
    g.concat(Transform::rotation(p.degrees * M_PI / 180));
    g.scale(p.scale, p.scale);
}

// A white surface the size of a small view, something drawn on it, and its
// pixels as 0xRRGGBB.
std::vector<unsigned> drawn(const std::function<void(Graphics&)>& draw, const std::string& keep = {}) {
    return drawnOnWhite(kWidth, kHeight, draw, keep);
}

int channelDifference(unsigned a, unsigned b) {
    int most = 0;
    for (int shift : {0, 8, 16}) most = std::max(most, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
    return most;
}

// How many pixels differ by more than `tolerance` levels in a channel, and
// where the first does; empty when none.
std::string differences(const std::vector<unsigned>& got, const std::vector<unsigned>& want, int tolerance) {
    int count = 0, most = 0;
    std::string first;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const int d = channelDifference(got[i], want[i]);
        most = std::max(most, d);
        if (d <= tolerance) continue;
        if (count++ == 0) first = " first at " + std::to_string(i % kWidth) + "," + std::to_string(i / kWidth);
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ, by up to " + std::to_string(most) + "," + first;
}

long whitePixels(const std::vector<unsigned>& pixels) { return std::count(pixels.begin(), pixels.end(), kWhite); }

// A box about the origin, 160 x 120 device pixels, with edge `edge` (0
// left, 1 top, 2 right, 3 bottom) moved to `reach` device pixels past the
// farthest point of the view from its middle (150 pixels), in user units.
Rect reaching(int edge, double reach, double scale) {
    double x0 = -80, y0 = -60, x1 = 80, y1 = 60;
    const double far = 150 + reach;
    switch (edge) {
        case 0: x0 = -far; break;
        case 1: y0 = -far; break;
        case 2: x1 = far; break;
        default: y1 = far; break;
    }
    return Rect{x0 / scale, y0 / scale, (x1 - x0) / scale, (y1 - y0) / scale};
}

// The same box in device pixels, for the calls that take them (the
// transform does not apply to them), as far as coordinates go.
PixelRect reachingPixels(int edge, double reach) {
    PixelRect r{PixelSpan{40, 200}, PixelSpan{30, 150}};
    const int far = int(std::min(reach, double(Graphics::kPixelLimit)));
    switch (edge) {
        case 0: r[0].begin = -far; break;
        case 1: r[1].begin = -far; break;
        case 2: r[0].end = int(std::min(kWidth + reach, double(Graphics::kPixelLimit))); break;
        default: r[1].end = int(std::min(kHeight + reach, double(Graphics::kPixelLimit))); break;
    }
    return r;
}

// A sloped direction out of the view through edge `edge`.
Point outThrough(int edge) {
    const Point ways[] = {{-1, 0.3}, {-0.4, -1}, {1, -0.2}, {0.25, 1}};
    const Point w = ways[edge];
    const double length = std::hypot(w.x, w.y);
    return Point{w.x / length, w.y / length};
}

// One call, drawn with the box reaching `reach` past an edge: `user` in
// user units, `device` in device pixels.
struct Call {
    const char* name;
    std::function<void(Graphics&, const Rect& user, const PixelRect& device, int edge, double reach, double scale)>
        draw;
};

std::vector<Call> calls() {
    const BorderSide top{3, kBlue}, right{3, kOrange}, bottom{2, Color::rgb255(0x30, 0xa0, 0x40)},
        left{4, Color::rgb255(0xa0, 0x20, 0x60)};
    const Rect everywhere{-1e4, -1e4, 2e4, 2e4};
    return {
        {"fillRect", [](Graphics& g, const Rect& r, auto&, int, double, double) { g.fillRect(r, kBlue); }},
        {"strokeRect", [](Graphics& g, const Rect& r, auto&, int, double, double) { g.strokeRect(r, kBlue, 3); }},
        {"fillRoundedRect",
         [](Graphics& g, const Rect& r, auto&, int, double, double s) { g.fillRoundedRect(r, 20 / s, kBlue); }},
        {"strokeRoundedRect",
         [](Graphics& g, const Rect& r, auto&, int, double, double s) { g.strokeRoundedRect(r, 20 / s, kBlue, 3); }},
        {"clipToRect",
         [=](Graphics& g, const Rect& r, auto&, int, double, double) {
             g.clipToRect(r);
             g.fillRect(everywhere, kOrange);
         }},
        {"clipToRoundedRect",
         [=](Graphics& g, const Rect& r, auto&, int, double, double s) {
             g.clipToRoundedRect(r, 20 / s);
             g.fillRect(everywhere, kOrange);
         }},
        {"clipInside",
         [=](Graphics& g, const Rect& r, auto&, int, double, double) {
             g.clipInside(r, EdgeInsets{3, 4, 5, 6});
             g.fillRect(everywhere, kOrange);
         }},
        {"strokeBorder",
         [=](Graphics& g, const Rect& r, auto&, int, double, double) {
             g.strokeBorder(r, BoxBorder{top, right, bottom, left});
         }},
        {"fillBottomPixelRow",
         [](Graphics& g, const Rect& r, auto&, int edge, double, double) {
             // The row along the bottom edge: moved with it, it would leave
             // the view.
             if (edge != 3) g.fillBottomPixelRow(r, kBlue);
         }},
        {"drawLine level",
         [](Graphics& g, const Rect&, auto&, int edge, double reach, double s) {
             const double far = (150 + reach) / s;
             const Point from{-10 / s, 15 / s};
             const Point to = edge % 2 == 0 ? Point{from.x + (edge == 0 ? -far : far), from.y}
                                            : Point{from.x, from.y + (edge == 1 ? -far : far)};
             g.drawLine(from, to, kBlue, 3);
         }},
        {"drawLine sloped",
         [](Graphics& g, const Rect&, auto&, int edge, double reach, double s) {
             const double far = (150 + reach) / s;
             const Point from{-10 / s, 15 / s}, way = outThrough(edge);
             g.drawLine(from, Point{from.x + way.x * far, from.y + way.y * far}, kBlue, 5);
         }},
        {"fillPixels",
         [](Graphics& g, auto&, const PixelRect& p, int, double, double) {
             const CornerRadii::Corner c{20, 20};
             g.fillPixels(p, kBlue, CornerRadii{c, c, c, c});
         }},
        {"clipToPixels",
         [=](Graphics& g, auto&, const PixelRect& p, int, double, double) {
             const CornerRadii::Corner c{20, 20};
             g.clipToPixels(p, CornerRadii{c, c, c, c});
             g.fillRect(everywhere, kOrange);
         }},
        {"fillBorder",
         [=](Graphics& g, auto&, const PixelRect& p, int, double, double) {
             const CornerRadii::Corner c{20, 20};
             const PixelRect in{PixelSpan{p[0].begin + 4, p[0].end - 3}, PixelSpan{p[1].begin + 3, p[1].end - 2}};
             g.fillBorder(p, in, BoxBorder{top, right, bottom, left}, CornerRadii{c, c, c, c});
         }},
    };
}

// Each call reaching far past each edge, upright and turned, shows what it
// shows reaching 100 pixels past: its corners and ends are off the view in
// both.
TEST(FarShapesTest, EveryShapeCallReachingFarShowsWhatItShowsReachingNear) {
    for (const Placement& placement : kPlacements) {
        for (const Call& call : calls()) {
            for (int edge = 0; edge < 4; ++edge) {
                SCOPED_TRACE(std::string(call.name) + " past the " + kEdges[edge] + " edge, " + placement.name);
                auto at = [&](double reach) {
                    return drawn([&](Graphics& g) {
                        place(g, placement);
                        call.draw(g, reaching(edge, reach, placement.scale), reachingPixels(edge, reach), edge, reach,
                                  placement.scale);
                    });
                };
                const auto near = at(100);
                if (std::string(call.name) != "fillBottomPixelRow" || edge != 3) {
                    EXPECT_LT(whitePixels(near), long(near.size())) << "nothing drawn";
                }
                for (double reach : kReaches) EXPECT_EQ(differences(at(reach), near, 0), "") << "reaching " << reach;
            }
        }
    }
}

// A picture of four coloured quarters, 20 points square.
std::shared_ptr<const Image> quarters() {
    return Image::fromRaster(RasterImage::drawn(Size{20, 20}, 1, [](Graphics& g) {
        g.fillRect(Rect{0, 0, 10, 10}, kBlue);
        g.fillRect(Rect{10, 0, 10, 10}, kOrange);
        g.fillRect(Rect{0, 10, 10, 10}, Color::rgb255(0x30, 0xa0, 0x40));
        g.fillRect(Rect{10, 10, 10, 10}, Color::black());
    }));
}

// Shapes and pictures the size of a list's bullet or a control, lying
// 10^7 to 2^28 device pixels off each edge, upright and turned, draw
// nothing on the view (cairo would wrap them onto it).
TEST(FarShapesTest, ShapesAndPicturesFarOffTheViewDrawNothing) {
    const auto picture = quarters();
    ASSERT_TRUE(picture);
    for (const Placement& placement : kPlacements) {
        for (int edge = 0; edge < 4; ++edge) {
            for (double reach : kReaches) {
                SCOPED_TRACE(std::string("past the ") + kEdges[edge] + " edge by " + std::to_string(reach) + ", " +
                             placement.name);
                const double s = placement.scale, far = (150 + reach) / s;
                const Point centre =
                    edge % 2 == 0 ? Point{edge == 0 ? -far : far, 0} : Point{0, edge == 1 ? -far : far};
                const Rect bullet{centre.x - 17 / s, centre.y - 17 / s, 34 / s, 34 / s};
                const Rect button{centre.x - 100 / s, centre.y - 20 / s, 200 / s, 40 / s};
                VisiblePartCache cache;
                const auto pixels = drawn([&](Graphics& g) {
                    place(g, placement);
                    g.fillEllipse(bullet, kBlue);
                    g.strokeRoundedRect(bullet, bullet.width() / 2, kBlue, 2);
                    g.fillRoundedRect(button, 8 / s, kBlue);
                    g.strokeRoundedRect(button, 8 / s, kOrange, 1);
                    g.drawLine(Point{bullet.minX(), bullet.minY()}, Point{bullet.maxX(), bullet.maxY()}, kBlue, 3);
                    g.drawImage(*picture, button);
                    g.drawImage(*picture, button, EdgeInsets{5, 5, 5, 5});
                    g.drawImageVisiblePart(picture, button, &cache);
                    g.save();
                    g.clipToRoundedRect(button, 8 / s);
                    g.fillRect(Rect{-1e4, -1e4, 2e4, 2e4}, kOrange);
                    g.restore();
                });
                EXPECT_EQ(whitePixels(pixels), long(pixels.size()));
            }
        }
    }
}

// A disc whose edge crosses the view far from its centre shows that edge
// as the straight edge of a fill, to within the curve's flattening (cairo's
// tolerance, a tenth of a pixel: at most 26 levels on an edge's pixel; 10
// are seen), and covers the view where it lies inside. Its curve bends less
// than a thousandth of a pixel across the view.
TEST(FarShapesTest, AFarDiscShowsItsEdgeAsAStraightOne) {
    for (const Placement& placement : kPlacements) {
        for (double radius : kReaches) {
            for (int edge = 0; edge < 4; ++edge) {
                SCOPED_TRACE(std::string("centred past the ") + kEdges[edge] + " edge, " + std::to_string(radius) +
                             " across, " + placement.name);
                const double s = placement.scale, r = radius / s;
                // The disc's edge lies 20 pixels from the middle of the view
                // towards the edge its centre lies past.
                const double at = 20 / s;
                const Rect disc = edge % 2 == 0 ? Rect{edge == 0 ? -at - 2 * r : at, -r, 2 * r, 2 * r}
                                                : Rect{-r, edge == 1 ? -at - 2 * r : at, 2 * r, 2 * r};
                const Rect half = edge % 2 == 0 ? Rect{edge == 0 ? -at - 1e4 : at, -1e4, 1e4, 2e4}
                                                : Rect{-1e4, edge == 1 ? -at - 1e4 : at, 2e4, 1e4};
                const auto got = drawn([&](Graphics& g) {
                    place(g, placement);
                    g.fillEllipse(disc, kBlue);
                });
                const auto want = drawn([&](Graphics& g) {
                    place(g, placement);
                    g.fillRect(half, kBlue);
                });
                EXPECT_EQ(differences(got, want, 26), "");
            }
        }
    }
}

}  // namespace
}  // namespace kest::far_calls
