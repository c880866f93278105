// Drawing at scales other than 2: a stretchable image's nine parts, fills
// that meet, and a dimming over the whole screen meet on whole device
// pixels, so no seam or lighter edge lets the background through and no
// part rounds away. The PNGs stay among the test artefacts.
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/graphics.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/image_view.h"
#include "platform/ui/renderer.h"
#include "render_support.h"

namespace kest {
namespace {

constexpr unsigned kGreen = 0xff00ff00;  // the background the tests draw on
constexpr unsigned kWhite = 0xffffffff;

unsigned blueOf(unsigned p) { return p & 0xff; }
bool magenta(unsigned p) { return ((p >> 16) & 0xff) > 128 && ((p >> 8) & 0xff) < 128; }

// An 11-point image with 5-point caps and a 1-point middle: a blue border
// one point wide round a white body, and a magenta 2-point square one point
// in from each corner. Every colour in it is full blue, the background
// has none, so a pixel where the background shows through has less.
class PixelEdgesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::filesystem::temp_directory_path() / ("kest-pixel-edges-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "edge_box.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="11" height="11">)"
            << R"(<rect width="11" height="11" fill="#0000ff"/><rect x="1" y="1" width="9" height="9" fill="#ffffff"/>)"
            << R"(<rect x="1" y="1" width="2" height="2" fill="#ff00ff"/><rect x="8" y="1" width="2" height="2" fill="#ff00ff"/>)"
            << R"(<rect x="1" y="8" width="2" height="2" fill="#ff00ff"/><rect x="8" y="8" width="2" height="2" fill="#ff00ff"/>)"
            << "</svg>";
        // A dimming drawn for the whole screen, as a first-run tip's is.
        std::ofstream(dir_ / "edge_dim.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="320" height="568" viewBox="0 0 320 568">)"
            << R"(<rect width="320" height="568" fill="#000" fill-opacity="0.62"/></svg>)";
        ImageLoader::addSearchDirectory(dir_);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    static std::filesystem::path dir_;
};

std::filesystem::path PixelEdgesTest::dir_;

std::string scaleName(double scale) { return std::to_string(int(std::lround(scale * 100))); }

// The first and one past the last pixel of a row (or column) with any blue
// in it, or nothing.
std::optional<std::pair<int, int>> blueRun(const Renderer& r, bool row, int at) {
    const int n = row ? r.pixelWidth() : r.pixelHeight();
    int first = -1, last = -1;
    for (int i = 0; i < n; ++i) {
        if (blueOf(row ? r.pixel(i, at) : r.pixel(at, i)) == 0) continue;
        if (first < 0) first = i;
        last = i;
    }
    if (first < 0) return std::nullopt;
    return std::make_pair(first, last + 1);
}

struct StretchCase {
    double scale;
    Rect rect;     // in points, at fractional places on purpose
    bool markers;  // large enough for the corner squares to show
};

TEST_F(PixelEdgesTest, AStretchableImageIsWholeAtEveryScale) {
    const StretchCase cases[] = {
        {0.53, Rect{3.3, 2.7, 145, 40}, true},
        {0.88, Rect{3.3, 2.7, 145, 40}, true},
        {1.25, Rect{3.3, 2.7, 145, 40}, true},
        {1.5, Rect{3.3, 2.7, 145, 40}, true},
        {1.76, Rect{3.3, 2.7, 145, 40}, true},
        {2, Rect{3.3, 2.7, 145, 40}, true},
        {1, Rect{3.5, 2.5, 145, 40}, true},
        {1.5, Rect{10.1, 6.3, 288, 30}, true},
        // Smaller than the two caps: they shrink, the middle stays.
        {0.53, Rect{3.3, 2.7, 9, 8}, false},
        {0.88, Rect{3.3, 2.7, 7, 6}, false},
        {1.5, Rect{3.3, 2.7, 7, 6}, false},
        {1.76, Rect{3.3, 2.7, 6, 9}, false},
    };
    for (const auto& c : cases) {
        const std::string name = "pixel_edges_box_" + scaleName(c.scale) + "_" + std::to_string(int(c.rect.width()));
        SCOPED_TRACE(name);
        Renderer r(Size{c.rect.maxX() + 4, c.rect.maxY() + 4}, c.scale);
        cairo_t* cr = cairo_create(r.surface());
        cairo_set_source_rgb(cr, 0, 1, 0);
        cairo_paint(cr);
        cairo_scale(cr, c.scale, c.scale);
        {
            Graphics g(cr);
            // Inside a fractional translation, as a view inside another is drawn.
            g.translate(0.25, 0.125);
            ASSERT_TRUE(g.drawImage("edge_box.png", c.rect.offsetBy(-0.25, -0.125), EdgeInsets{5, 5, 5, 5}));
        }
        cairo_destroy(cr);
        cairo_surface_flush(r.surface());
        keepArtefact(r, name);

        // The edges lie on the pixel edges nearest to the rectangle's.
        const double s = c.scale;
        const int midY = int((c.rect.midY()) * s), midX = int(c.rect.midX() * s);
        const auto across = blueRun(r, true, midY), down = blueRun(r, false, midX);
        ASSERT_TRUE(across && down);
        const auto [x0, x1] = *across;
        const auto [y0, y1] = *down;
        EXPECT_LE(std::fabs(x0 - c.rect.minX() * s), 0.5);
        EXPECT_LE(std::fabs(x1 - c.rect.maxX() * s), 0.5);
        EXPECT_LE(std::fabs(y0 - c.rect.minY() * s), 0.5);
        EXPECT_LE(std::fabs(y1 - c.rect.maxY() * s), 0.5);
        // Every pixel inside is the image alone; no pixel outside is touched.
        int seams = 0, spills = 0;
        for (int y = 0; y < r.pixelHeight(); ++y)
            for (int x = 0; x < r.pixelWidth(); ++x) {
                const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                const unsigned p = r.pixel(x, y);
                if (inside && blueOf(p) != 0xff) ++seams;
                if (!inside && p != kGreen) ++spills;
            }
        EXPECT_EQ(seams, 0) << "pixels inside where the background shows";
        EXPECT_EQ(spills, 0) << "pixels drawn outside";

        // One colour across the body, through the lines where the parts meet.
        const int border = int(std::ceil(s)) + 1;
        for (int x = x0 + border; x < x1 - border; ++x) ASSERT_EQ(r.pixel(x, midY), kWhite) << "x " << x;
        for (int y = y0 + border; y < y1 - border; ++y) ASSERT_EQ(r.pixel(midX, y), kWhite) << "y " << y;
        if (!c.markers) continue;

        // Each corner's square lies 1 to 3 points in from its corner.
        struct Corner {
            int fromX, fromY;  // the corner's pixel edges
            int dirX, dirY;    // inwards
        } corners[] = {{x0, y0, 1, 1}, {x1, y0, -1, 1}, {x0, y1, 1, -1}, {x1, y1, -1, -1}};
        const int reach = int(std::ceil(4 * s)) + 2;
        for (const auto& k : corners) {
            int nearX = reach, farX = -1, nearY = reach, farY = -1;
            for (int i = 0; i < reach; ++i)
                for (int j = 0; j < reach; ++j) {
                    const int x = k.dirX > 0 ? k.fromX + i : k.fromX - 1 - i;
                    const int y = k.dirY > 0 ? k.fromY + j : k.fromY - 1 - j;
                    if (!magenta(r.pixel(x, y))) continue;
                    nearX = std::min(nearX, i), farX = std::max(farX, i + 1);
                    nearY = std::min(nearY, j), farY = std::max(farY, j + 1);
                }
            SCOPED_TRACE("corner " + std::to_string(k.dirX) + "," + std::to_string(k.dirY));
            ASSERT_GE(farX, 0) << "the corner's square is missing";
            EXPECT_NEAR(nearX, 1 * s, 1.5);
            EXPECT_NEAR(farX, 3 * s, 1.5);
            EXPECT_NEAR(nearY, 1 * s, 1.5);
            EXPECT_NEAR(farY, 3 * s, 1.5);
        }
    }
}

// Mirrored or turned, the parts are put together first and drawn as one
// picture: still one colour across the body, the corners' squares kept.
TEST_F(PixelEdgesTest, AMirroredOrTurnedStretchableImageHasNoSeam) {
    const double scale = 1.5;
    const Rect rect{0, 0, 145, 40};
    const struct {
        const char* name;
        Transform transform;
        bool across;  // the long side runs across the screen
    } cases[] = {{"mirrored", Transform::scale(-1, 1), true}, {"turned", Transform::rotation(M_PI / 2), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Renderer r(Size{200, 200}, scale);
        cairo_t* cr = cairo_create(r.surface());
        cairo_set_source_rgb(cr, 0, 1, 0);
        cairo_paint(cr);
        cairo_scale(cr, scale, scale);
        {
            Graphics g(cr);
            g.translate(100.3, 100.3);
            g.concat(c.transform);
            g.translate(-rect.width() / 2, -rect.height() / 2);
            ASSERT_TRUE(g.drawImage("edge_box.png", rect, EdgeInsets{5, 5, 5, 5}));
        }
        cairo_destroy(cr);
        cairo_surface_flush(r.surface());
        keepArtefact(r, std::string("pixel_edges_box_") + c.name);
        const int centre = int(100.3 * scale), half = int((rect.width() / 2 - 3) * scale);
        int magentaPixels = 0;
        for (int i = centre - half; i < centre + half; ++i)
            ASSERT_EQ(c.across ? r.pixel(i, centre) : r.pixel(centre, i), kWhite) << i;
        for (int y = 0; y < r.pixelHeight(); ++y)
            for (int x = 0; x < r.pixelWidth(); ++x) magentaPixels += magenta(r.pixel(x, y));
        EXPECT_GE(magentaPixels, 4 * 4) << "the four corners' squares";
    }
}

// Where a picture reaches past the longest raster an image draws (8192
// pixels), it is drawn from the largest raster allowed, scaled: plain or
// stretchable, upright or mirrored, and a stretchable one whose own raster
// at the scale would pass the limit. Drawn at 1 pixel a point, the box's
// border is one pixel of blue round its white body, its caps 5 pixels.
TEST_F(PixelEdgesTest, APicturePastTheRasterLimitIsDrawnFromTheLargestRasterScaled) {
    // SomeBlue: a soft border, at least one pixel of it mostly blue.
    enum class Shows { White, Blue, Background, SomeBlue };
    struct Area {
        int x0, y0, x1, y1;  // pixels [x0, x1) x [y0, y1)
        Shows shows;
    };
    const struct {
        const char* name;
        Rect rect;
        EdgeInsets caps;
        double stretchX;  // a further scale across, as a zoomed view's
        bool mirrored;    // about x = 100
        std::vector<Area> areas;
    } cases[] = {
        {"stretchable_wide",
         Rect{20, 20, 10000, 40},
         EdgeInsets{5, 5, 5, 5},
         1,
         false,
         {{19, 40, 20, 41, Shows::Background}, {20, 40, 21, 41, Shows::Blue}, {21, 40, 200, 41, Shows::White}}},
        {"stretchable_tall",
         Rect{20, 20, 40, 9000},
         EdgeInsets{5, 5, 5, 5},
         1,
         false,
         {{40, 19, 41, 20, Shows::Background}, {40, 20, 41, 21, Shows::Blue}, {40, 21, 41, 100, Shows::White}}},
        {"plain_wide",
         Rect{-4900, 20, 10000, 40},
         EdgeInsets{},
         1,
         false,
         {{0, 20, 200, 22, Shows::Blue}, {0, 30, 200, 50, Shows::White}, {0, 61, 200, 62, Shows::Background}}},
        {"plain_wide_mirrored",
         Rect{-5000, 20, 10000, 40},
         EdgeInsets{},
         1,
         true,
         {{0, 20, 200, 22, Shows::Blue}, {0, 30, 200, 50, Shows::White}}},
        {"stretchable_wide_mirrored",
         Rect{-80, 20, 10000, 40},
         EdgeInsets{5, 5, 5, 5},
         1,
         true,
         {{181, 40, 200, 41, Shows::Background}, {175, 40, 181, 41, Shows::SomeBlue}, {0, 40, 170, 41, Shows::White}}},
        // 1000 pixels a point across: the raster of the 11-point box at that
        // scale would be 11000 pixels long. The left border ends at pixel 10.
        {"stretchable_zoomed",
         Rect{-0.99, 20, 20, 40},
         EdgeInsets{5, 5, 5, 5},
         1000,
         false,
         {{0, 40, 8, 41, Shows::Blue}, {14, 40, 200, 41, Shows::White}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Renderer r(Size{200, 100}, 1);
        cairo_t* cr = cairo_create(r.surface());
        cairo_set_source_rgb(cr, 0, 1, 0);
        cairo_paint(cr);
        {
            Graphics g(cr);
            if (c.mirrored) {
                g.translate(100, 0);
                g.concat(Transform::scale(-1, 1));
            }
            g.scale(c.stretchX, 1);
            ASSERT_TRUE(g.drawImage("edge_box.png", c.rect, c.caps));
        }
        cairo_destroy(cr);
        cairo_surface_flush(r.surface());
        keepArtefact(r, std::string("pixel_edges_past_limit_") + c.name);
        for (const Area& a : c.areas) {
            int bluish = 0;
            for (int y = a.y0; y < a.y1; ++y)
                for (int x = a.x0; x < a.x1; ++x) {
                    const unsigned p = r.pixel(x, y);
                    const unsigned red = (p >> 16) & 0xff, green = (p >> 8) & 0xff;
                    bluish += red < 128 && blueOf(p) > 128;
                    if (a.shows == Shows::SomeBlue) continue;
                    const bool shows = a.shows == Shows::White  ? p == kWhite
                                       : a.shows == Shows::Blue ? blueOf(p) == 0xff && red < 64 && green < 64
                                                                : p == kGreen;
                    ASSERT_TRUE(shows) << "pixel " << x << ", " << y << " is " << std::hex << p;
                }
            if (a.shows == Shows::SomeBlue) {
                EXPECT_GE(bluish, 1) << "no border at " << a.x0 << ", " << a.y0;
            }
        }
    }
}

// Two grey fills side by side at fractional places, and a dimming image over
// the whole screen: one colour across where the fills meet, and the dimming
// as dark at the screen's edges as in its middle.
TEST_F(PixelEdgesTest, FillsAndAScreenDimmingMeetOnWholePixels) {
    for (double scale : {0.53, 0.88, 1.25, 1.5, 1.76}) {
        SCOPED_TRACE(scale);
        auto root = makeView<View>(Rect{0, 0, 320, 568});
        root->setBackgroundColor(Color::white());
        auto left = makeView<View>(Rect{10.3, 40.3, 100.35, 50.2});
        auto right = makeView<View>(Rect{110.65, 40.3, 100.35, 50.2});
        for (const auto& v : {left, right}) {
            v->setBackgroundColor(Color::grey(0.5));
            root->addSubview(v);
        }
        Renderer plain(root->frame().size, scale);
        plain.render(*root);
        const int y = int(65 * scale), x = int(110.65 * scale);
        const unsigned grey = plain.pixel(int(50 * scale), y);
        for (int i = int(11 * scale) + 1; i < int(210 * scale); ++i) ASSERT_EQ(plain.pixel(i, y), grey) << "x " << i;
        for (int j = int(41 * scale) + 1; j < int(90 * scale); ++j) ASSERT_EQ(plain.pixel(x, j), grey) << "y " << j;

        auto dim = makeView<ImageView>(ImageRef::named("edge_dim.png"));
        dim->setFrame(root->bounds());
        root->addSubview(dim);
        Renderer dimmed(root->frame().size, scale);
        dimmed.render(*root);
        keepArtefact(dimmed, "pixel_edges_dim_" + scaleName(scale));
        const int w = dimmed.pixelWidth(), h = dimmed.pixelHeight();
        const unsigned middle = dimmed.pixel(w / 2, h - h / 4);
        EXPECT_NE(middle, plain.pixel(w / 2, h - h / 4));
        for (int j : {0, h / 3, h - 1}) {
            EXPECT_EQ(dimmed.pixel(0, j), middle) << "left edge, y " << j;
            EXPECT_EQ(dimmed.pixel(w - 1, j), middle) << "right edge, y " << j;
        }
        for (int i : {0, w / 2, w - 1}) EXPECT_EQ(dimmed.pixel(i, h - 1), middle) << "bottom edge, x " << i;
    }
}

}  // namespace
}  // namespace kest
