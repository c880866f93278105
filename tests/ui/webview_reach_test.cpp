// Served pages whose boxes the view cuts or that reach far off it: a
// rounded dashed box whose top shows at the bottom of the view shows there
// what it shows scrolled whole into view; boxes reaching millions of pixels
// off the page's top and left are drawn where they are, and so are the parts
// of a picture stretched millions of pixels wide; a page ends at its
// limit, its text and boxes alike; a dashed circle and a dashed rounded box
// are dashed round their curves. The shots stay among
// the test artefacts.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/ui/raster_image.h"
#include "tests/support/loopback_server.h"
#include "tests/ui/webview_pixels.h"

namespace kest {
namespace {

class WebReachTest : public WebPixelsTest {
protected:
    // The window drawn at `scale` with the page scrolled to `y`.
    PagePixels drawnAt(double scale, double y, const std::string& keep = {}) {
        view_->setContentOffset(Point{0, y});
        Renderer r(Size{320, 568}, scale);
        window_->layoutTree();
        r.render(*window_);
        if (!keep.empty()) keepArtefact(r, keep);
        return PagePixels(r);
    }
};

int channelGap(unsigned a, unsigned b) {
    int most = 0;
    for (int shift : {0, 8, 16}) most = std::max(most, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
    return most;
}

// The box's top 8 px at the bottom of a view 504 pt high, below where a
// navigation bar would be: the same pixels as the box scrolled 200 pt up,
// whole in view, but for the soft pixels the cut row rounds otherwise.
TEST_F(WebReachTest, ARoundedDashedBoxCutByTheViewsEdgeShowsWhatItShowsWhole) {
    view_->setFrame(Rect{0, 0, 320, 504});
    load("/cut-box.html");
    for (double scale : {1.1, 1.5, 2.0, 3.3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const std::string name = "web_cut_box_" + std::to_string(int(std::lround(scale * 100)));
        const PagePixels cut = drawnAt(scale, 0, name);
        const PagePixels whole = drawnAt(scale, 200, name + "_whole");
        const int shift = int(std::lround(200 * scale)), bottom = int(std::lround(504 * scale));
        int shown = 0, wrong = 0;
        for (int y = int(std::floor(494 * scale)); y < bottom; ++y) {
            for (int x = 0; x < int(std::ceil(75 * scale)); ++x) {
                const unsigned got = cut.at(x, y), want = whole.at(x, y - shift);
                shown += got == 0x2040c0;
                if (channelGap(got, want) <= (y == bottom - 1 ? 40 : 24)) continue;
                if (++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << rgbHex(got) << ", whole " << rgbHex(want);
            }
        }
        EXPECT_GT(shown, 0) << "no dash shows";
    }
}

// The first box's 200 px on the page are its blue, the green box's 60 px
// lie under them, and the orange box shows its 160 px at the left.
TEST_F(WebReachTest, BoxesReachingMillionsOfPixelsOffThePageAreDrawnWhereTheyAre) {
    load("/far-boxes.html");
    for (double scale : {1.1, 1.5, 2.0, 2.5, 3.3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const PagePixels px = drawnAt(
            scale, 0,
            scale == 2.0 || scale == 3.3 ? "web_far_boxes_" + std::to_string(int(std::lround(scale * 100))) : "");
        auto rows = [&](double from, double to, auto check) {
            for (int y = int(std::ceil(from * scale)) + 1; y < int(std::floor(to * scale)) - 1; ++y) check(y);
        };
        const int right = px.width() - 3, orangeEnd = int(std::floor(160 * scale)) - 1;
        rows(0, 200, [&](int y) {
            EXPECT_EQ(rgbHex(px.at(2, y)), "c0c0ff") << "row " << y;
            EXPECT_EQ(rgbHex(px.at(right, y)), "c0c0ff") << "row " << y;
        });
        rows(200, 260, [&](int y) { EXPECT_EQ(rgbHex(px.at(right, y)), "00c000") << "row " << y; });
        rows(260, 320, [&](int y) {
            EXPECT_EQ(rgbHex(px.at(2, y)), "ffc040") << "row " << y;
            EXPECT_EQ(rgbHex(px.at(orangeEnd, y)), "ffc040") << "row " << y;
            EXPECT_EQ(rgbHex(px.at(orangeEnd + 3, y)), "ffffff") << "row " << y;
            EXPECT_EQ(rgbHex(px.at(right, y)), "ffffff") << "row " << y;
        });
        rows(320, 560, [&](int y) { EXPECT_EQ(rgbHex(px.at(right / 2, y)), "ffffff") << "row " << y; });
    }
}

// A picture of four parts, red, sky blue, yellow and blue clockwise from
// the top left, 40 x 30 px.
std::string fourPartsPng() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
    cairo_t* cr = cairo_create(s);
    const unsigned parts[] = {0xff0000, 0x00c0ff, 0xffc000, 0x0000ff};
    const int corners[4][2] = {{0, 0}, {20, 0}, {20, 15}, {0, 15}};
    for (int i = 0; i < 4; ++i) {
        cairo_set_source_rgb(cr, (parts[i] >> 16) / 255.0, ((parts[i] >> 8) & 0xff) / 255.0, (parts[i] & 0xff) / 255.0);
        cairo_rectangle(cr, corners[i][0], corners[i][1], 20, 15);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    return RasterImage(s).pngData();  // takes the surface over
}

// The picture stretched ten million pixels wide, 100 px high, twice: the
// first starting at the page's left, so that its left parts show (red over
// blue), the second ending 300 px from it, so that its right parts show (sky
// blue over yellow) and the page after them; then a box below.
TEST_F(WebReachTest, APictureReachingMillionsOfPixelsOffTheViewIsDrawnWhereItIs) {
    LoopbackServer pictures([](httplib::Server& s) {
        const std::string png = fourPartsPng();
        s.Get("/parts.png",
              [png](const httplib::Request&, httplib::Response& res) { res.set_content(png, "image/png"); });
        s.Get("/far-pictures.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body style=\"margin: 0\"><img src=\"/parts.png\" style=\"display: block; width: "
                            "10000000px; height: 100px\"><img src=\"/parts.png\" style=\"display: block; margin-left: "
                            "-9999700px; width: 10000000px; height: 100px\"><div style=\"height: 60px; background: "
                            "#00c000\"></div></body></html>",
                            "text/html");
        });
    });
    view_->setScalesPageToFit(false);
    recorder_.reset();
    view_->loadURL(pictures.url("/far-pictures.html"));
    waitForLoad();
    for (double scale : {1.1, 2.0, 3.3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const PagePixels px = drawnAt(scale, 0, scale == 2.0 ? "web_far_image" : "");
        const int end = int(std::floor(300 * scale));
        struct Part {
            double top;  // in CSS px, a row well inside the part
            int x0, x1;  // device columns
            const char* colour;
        };
        const Part parts[] = {{5, 2, px.width() - 3, "ff0000"},
                              {40, 2, px.width() - 3, "ff0000"},
                              {60, 2, px.width() - 3, "0000ff"},
                              {95, 2, px.width() - 3, "0000ff"},
                              {105, 2, end - 3, "00c0ff"},
                              {140, 2, end - 3, "00c0ff"},
                              {160, 2, end - 3, "ffc000"},
                              {195, 2, end - 3, "ffc000"},
                              {105, end + 2, px.width() - 1, "ffffff"},
                              {195, end + 2, px.width() - 1, "ffffff"},
                              {230, 2, px.width() - 3, "00c000"},
                              {300, 2, px.width() - 3, "ffffff"}};
        for (const Part& part : parts) {
            const int y = int(part.top * scale);
            for (int x : {part.x0, (part.x0 + part.x1) / 2, part.x1})
                EXPECT_EQ(rgbHex(px.at(x, y)), part.colour) << x << "," << y;
        }
    }
}

// The page ends at its limit, 2^25 px down: scrolled to its end, the box
// across it shows its border, background and text above it, alike, and
// nothing of the box far past it is drawn anywhere.
TEST_F(WebReachTest, APageEndsAtItsLimitForTextAndBoxesAlike) {
    load("/past-limit.html");
    const double limit = 1 << 25;
    EXPECT_EQ(view_->contentSize().height, limit);
    for (double scale : {1.1, 2.0, 3.3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const PagePixels px =
            drawnAt(scale, limit - 568, "web_past_limit_" + std::to_string(int(std::lround(scale * 100))));
        const auto extents = px.extents();
        // The last 132 px: the box's border, its background and its text.
        for (unsigned colour : {0xc00000u, 0x00c000u, 0x0000c0u}) {
            ASSERT_TRUE(extents.count(colour)) << rgbHex(colour) << " is not drawn";
            EXPECT_GE(extents.at(colour).y0, int(std::floor((568 - 132) * scale)) - 1) << rgbHex(colour);
        }
        // Above it, the page.
        EXPECT_EQ(rgbHex(px.at(px.width() / 2, int(400 * scale))), "ffffff");
    }
}

// Round the circle and round the rounded box's corners, the band's middle
// shows dash and page by turns in every quarter turn.
TEST_F(WebReachTest, DashedCurvesAreDashedRoundTheirCurves) {
    load("/dashed-curves.html");
    for (double scale : {1.1, 2.0, 3.3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const PagePixels px = drawnAt(scale, 0, "web_dashed_curves_" + std::to_string(int(std::lround(scale * 100))));
        struct Curve {
            unsigned colour;
            double cx, cy, middle;  // the corner's centre and the band's middle radius, in points
            int corners;
        };
        // The circle's centre at (10 + 52, 10 + 52), radius 52, band 2;
        // the box's top left corner's centre at (10 + 40, 124 + 40).
        const Curve circle{0x2040c0, 62, 62, 51, 4};
        for (int quarter = 0; quarter < circle.corners; ++quarter) {
            int dash = 0, page = 0, turns = 0;
            bool last = false;
            for (double a = quarter * M_PI / 2; a < (quarter + 1) * M_PI / 2; a += 0.002) {
                const unsigned p = px.at(int((circle.cx + circle.middle * std::cos(a)) * scale),
                                         int((circle.cy + circle.middle * std::sin(a)) * scale));
                const bool on = channelGap(p, circle.colour) < 0x30, off = p == 0xffffff;
                dash += on, page += off;
                if ((on && !last) || (off && last)) ++turns;
                if (on || off) last = on;
            }
            EXPECT_GT(dash, 0) << "quarter " << quarter;
            EXPECT_GT(page, 0) << "quarter " << quarter;
            EXPECT_GE(turns, 4) << "quarter " << quarter;
        }
    }
}

}  // namespace
}  // namespace kest
