// Tiled fills and pictures that reach millions of pixels past the view are
// drawn where they are: copies repeating both ways, bands repeating one way
// and one picture, over an area reaching 10^7, 10^8 and 2^28 device pixels
// past each edge of a small surface, with the first copy near the view or as
// far off as the area reaches, upright and turned, show what the same fill
// shows reaching only 100 pixels past the edge. The picture has four parts
// of four colours, so a copy laid out of place shows.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/graphics.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/raster_image.h"
#include "tests/ui/render_support.h"

namespace kest::far_tiles {
namespace {

constexpr int kWidth = 240, kHeight = 180;
const double kScales[] = {1.1, 1.5, 2, 3.3};
const double kReaches[] = {1e7, 1e8, double(1 << 28)};
const char* kEdges[] = {"left", "top", "right", "bottom"};
// The picture's four parts, clockwise from the top left.
constexpr unsigned kParts[] = {0xc02020, 0x20a040, 0x2040c0, 0xe0a020};

// A picture 8 x 6 px in four parts of the four colours.
std::shared_ptr<const Image> fourParts() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 6);
    cairo_t* cr = cairo_create(s);
    const int corners[4][2] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    for (int i = 0; i < 4; ++i) {
        const unsigned c = kParts[i];
        cairo_set_source_rgb(cr, (c >> 16) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0);
        cairo_rectangle(cr, corners[i][0], corners[i][1], 4, 3);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    return Image::fromRaster(std::make_shared<RasterImage>(s), "four parts");
}

// A white surface the size of a small view, something drawn on it, and its
// pixels as 0xRRGGBB.
std::vector<unsigned> drawn(const std::function<void(Graphics&)>& draw, const std::string& keep = {}) {
    return drawnOnWhite(kWidth, kHeight, draw, keep);
}

// How many pixels differ by more than two in a channel (a phase worked out
// from a far start may round a blend otherwise), and where the first does.
std::string differences(const std::vector<unsigned>& got, const std::vector<unsigned>& want) {
    int count = 0;
    std::string first;
    for (std::size_t i = 0; i < got.size(); ++i) {
        bool same = true;
        for (int shift : {0, 8, 16})
            same = same && std::abs(int((got[i] >> shift) & 0xff) - int((want[i] >> shift) & 0xff)) <= 2;
        if (same) continue;
        if (count++ == 0) first = " first at " + std::to_string(i % kWidth) + "," + std::to_string(i / kWidth);
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ," + first;
}

// How user space lies on the view: scaled, and upright or turned about the
// view's middle.
struct Turn {
    const char* name;
    double degrees;
};
const Turn kTurns[] = {{"upright", 0}, {"turned a quarter", 90}, {"turned 30 degrees", 30}};

void place(Graphics& g, double scale, const Turn& turn) {
    g.scale(scale, scale);
    if (turn.degrees == 0) return;
    const double cx = kWidth / 2.0 / scale, cy = kHeight / 2.0 / scale, a = turn.degrees * M_PI / 180;
    g.translate(cx, cy);
    g.concat(Transform{std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0});
    g.translate(-cx, -cy);
}

// The box [40, 200) x [30, 150) of device pixels at no turn, in user units,
// with one edge moved `reach` device pixels past the view's edge `edge`.
Rect reaching(double scale, int edge, double reach) {
    double x0 = 40, y0 = 30, x1 = 200, y1 = 150;
    switch (edge) {
        case 0: x0 = -reach; break;
        case 1: y0 = -reach; break;
        case 2: x1 = kWidth + reach; break;
        default: y1 = kHeight + reach; break;
    }
    return Rect{x0 / scale, y0 / scale, (x1 - x0) / scale, (y1 - y0) / scale};
}

// A way of laying the picture over the area: which ways it repeats, and
// where the first copy lies given the area (user units), the copy's size
// and the scale.
struct Laying {
    const char* name;
    bool across, down;
    bool startFar;  // the first copy at the area's far end, in step with one near the view
};
const Laying kLayings[] = {
    {"copies both ways", true, true, false},
    {"copies both ways from far off", true, true, true},
    {"a band across", true, false, false},
    {"a band across from far off", true, false, true},
    {"a band down", false, true, false},
    {"a band down from far off", false, true, true},
    {"one picture in a far area", false, false, false},
};

// The first copy: 7 x 5 user units at (50, 40) device pixels, or a whole
// number of copies before it, reaching as far as the area does.
Rect firstCopy(const Laying& laying, const Rect& area, double scale) {
    Rect copy{50 / scale, 40 / scale, 7, 5};
    if (!laying.startFar) return copy;
    if (laying.across) copy.origin.x -= 7 * std::floor((copy.minX() - area.minX()) / 7);
    if (laying.down) copy.origin.y -= 5 * std::floor((copy.minY() - area.minY()) / 5);
    return copy;
}

TEST(FarShapesTest, TiledFillsReachingFarShowWhatTheyShowReachingNear) {
    const auto picture = fourParts();
    ASSERT_TRUE(picture);
    for (double scale : kScales) {
        for (const Turn& turn : kTurns) {
            for (const Laying& laying : kLayings) {
                for (int edge = 0; edge < 4; ++edge) {
                    SCOPED_TRACE(std::string(laying.name) + ", " + turn.name + ", past the " + kEdges[edge] +
                                 " edge at " + std::to_string(scale));
                    auto fill = [&](double reach) {
                        return drawn([&](Graphics& g) {
                            place(g, scale, turn);
                            const Rect area = reaching(scale, edge, reach);
                            Rect copy = firstCopy(laying, area, scale);
                            if (!laying.across && !laying.down)
                                copy = Rect{60 / scale, 50 / scale, 90 / scale, 70 / scale};
                            EXPECT_TRUE(
                                g.fillTiles(*picture, area, Graphics::Tiling{copy, laying.across, laying.down}));
                        });
                    };
                    const auto near = fill(100);
                    int parts = 0;
                    for (unsigned part : kParts) parts += std::count(near.begin(), near.end(), part) > 0;
                    EXPECT_EQ(parts, 4) << "not every part of the picture shows";
                    for (double reach : kReaches) EXPECT_EQ(differences(fill(reach), near), "") << "reaching " << reach;
                }
            }
        }
    }
}

// A fill of device pixels: each copy lies where its start and length put
// it, part by part, however far the area reaches and the first copy starts;
// a copy of whole pixels at the picture's own size is copied pixel for
// pixel.
TEST(FarShapesTest, TilePixelsReachingFarLieWhereTheirStartPutsThem) {
    const auto picture = fourParts();
    ASSERT_TRUE(picture);
    for (double reach : {100.0, 1e7, 1e8, double(1 << 28)}) {
        const int far = int(std::min(reach, double(Graphics::kPixelLimit)));
        // Copies of 8 x 6 px starting as far off as the area reaches, in
        // step with one at (5, 3).
        const double startX = 5 - 8.0 * std::floor((far + 5) / 8.0), startY = 3 - 6.0 * std::floor((far + 3) / 6.0);
        const auto pixels = drawn([&](Graphics& g) {
            g.fillTilePixels(
                *picture,
                Graphics::PixelRect{Graphics::PixelSpan{-far, kWidth + far}, Graphics::PixelSpan{-far, kHeight + far}},
                Graphics::Tiling{Rect{startX, startY, 8, 6}, true, true});
        });
        SCOPED_TRACE("reaching " + std::to_string(reach));
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int fx = ((x - 5) % 8 + 8) % 8, fy = ((y - 3) % 6 + 6) % 6;
                const unsigned want = kParts[fy < 3 ? (fx < 4 ? 0 : 1) : (fx < 4 ? 3 : 2)];
                const unsigned got = pixels[std::size_t(y) * kWidth + x];
                if (got != want && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got;
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
}  // namespace kest::far_tiles
