// Colours on served pages as a browser draws them: every CSS colour syntax
// (hsl(), hsla(), #rgba, #rrggbbaa, rgb() with percentages or blanks and a
// slash, names litehtml lacks, colours in capitals, currentColor), a
// gradient after a colour leaving that colour in force and one with none
// before it giving its first colour, never black; groove, ridge, inset and
// outset borders in the two shades a browser draws them in; and a list
// item's marker drawn from its list-style-image. The colours of the
// syntaxes and of the shades were measured once in Chromium on the same
// pages; where Chromium draws a gradient, which litehtml cannot, the test
// holds the page to the colour CSS leaves in force when it cannot use a
// declaration, and to the gradient's first colour, where Chromium starts.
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

int channel(unsigned c, int shift) { return int((c >> shift) & 0xff); }

bool near(unsigned a, unsigned b, int by) {
    for (int shift : {0, 8, 16})
        if (std::abs(channel(a, shift) - channel(b, shift)) > by) return false;
    return true;
}

// A box 100 x 50 CSS px at the page's corner, in `style`, under `sheet`;
// `at` is where in it (CSS px) its colour is read, and `want` the colour a
// browser shows there over the white page.
struct ColourCase {
    const char* name;
    const char* sheet;
    const char* style;
    int atX, atY;
    unsigned want;
};

const ColourCase kColours[] = {
    {"a gradient after its fallback colour", "", "background:#f00;background:linear-gradient(#0f0,#00f)", 50, 25,
     0xff0000},
    {"a webkit gradient after its fallback colour", "",
     "background:#00f;background:-webkit-linear-gradient(top,#0f0,#0ff)", 50, 25, 0x0000ff},
    {"a gradient image after a colour", "", "background-color:#f00;background-image:linear-gradient(#0f0,#00f)", 50, 25,
     0xff0000},
    {"a gradient after its fallback colour in a style sheet",
     ".box{background:#f00;background:linear-gradient(#0f0,#00f)}", "", 50, 25, 0xff0000},
    {"a gradient with no colour before it", "", "background:linear-gradient(to right,#0a0 10%,#00f)", 2, 25, 0x00aa00},
    {"an old webkit gradient with no colour before it", "",
     "background:-webkit-gradient(linear,left top,left bottom,from(#0a0),to(#00f))", 50, 0, 0x00aa00},
    {"hsl", "", "background:hsl(120,100%,25%)", 50, 25, 0x008000},
    {"hsl in turns with blanks", "", "background:hsl(0.5turn 100% 50%)", 50, 25, 0x00ffff},
    {"hsla", "", "background:hsla(240,100%,50%,0.5)", 50, 25, 0x7f7fff},
    {"#rgba", "", "background:#0f08", 50, 25, 0x77ff77},
    {"#rrggbbaa", "", "background:#ff000080", 50, 25, 0xff7f7f},
    {"rgb in percentages", "", "background:rgb(0%,50%,100%)", 50, 25, 0x0080ff},
    {"rgb with blanks and a slash", "", "background:rgb(0 0 255 / 50%)", 50, 25, 0x7f7fff},
    {"a colour in capitals", "", "background:RGB(0,128,0)", 50, 25, 0x008000},
    {"a name litehtml lacks", "", "background:rebeccapurple", 50, 25, 0x663399},
    {"a border in currentColor", "", "color:#0a0;border:10px solid currentColor", 4, 25, 0x00aa00},
};

std::string colourPage(const ColourCase& c) {
    return std::string("<html><head><style>body{margin:0} .box{width:100px;height:50px}") + c.sheet +
           "</style></head><body><div class=\"box\" style=\"" + c.style +
           "\"></div><div style=\"height:600px\"></div></body></html>";
}

// A border 8 px wide in one style and colour round a box 60 x 40 px at the
// page's corner, and the two shades a browser draws it in.
struct ShadeCase {
    const char* name;
    const char* style;  // groove, ridge, inset or outset
    const char* colour;
    unsigned dark, light;
};

const ShadeCase kShades[] = {
    {"inset grey", "inset", "#c0c0c0", 0x6c6c6c, 0xffffff},
    {"outset grey", "outset", "#c0c0c0", 0x6c6c6c, 0xffffff},
    {"groove blue", "groove", "#3060f0", 0x1f3e9c, 0x3366ff},
    {"ridge grey", "ridge", "#c0c0c0", 0x6c6c6c, 0xffffff},
    {"inset black", "inset", "#000", 0x545454, 0xa8a8a8},
    {"outset white", "outset", "#fff", 0xababab, 0xffffff},
    {"groove, its colour left out", "groove", "", 0x9a9a9a, 0xeeeeee},
};

constexpr int kBorder = 8, kInnerW = 60, kInnerH = 40;

std::string shadePage(const ShadeCase& c) {
    return std::string("<html><body style=\"margin:0\"><div style=\"width:") + std::to_string(kInnerW) +
           "px;height:" + std::to_string(kInnerH) + "px;border:" + std::to_string(kBorder) + "px " + c.style + " " +
           c.colour + "\"></div><div style=\"height:600px\"></div></body></html>";
}

constexpr unsigned kMarkGreen = 0x00a000;

// A picture `size` px square in one colour.
std::string squarePng(int size, unsigned rgb) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, channel(rgb, 16) / 255.0, channel(rgb, 8) / 255.0, channel(rgb, 0) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return RasterImage(s).pngData();  // takes the surface over
}

constexpr const char* kMarkedList =
    "<html><body style=\"margin:0;font-family:'Noto Sans CJK SC';font-size:16px\">"
    "<ul style=\"margin:20px 0;padding-left:40px;list-style-image:url(/img/mark.png)\"><li>one</li><li>two</li></ul>"
    "</body></html>";

// A window over a site serving each case's page and the marker's picture.
class WebColoursTest : public WebWindowTest {
protected:
    WebColoursTest()
        : pages_([](httplib::Server& s) {
              auto serve = [&s](const std::string& path, std::string body, const std::string& type) {
                  s.Get(path,
                        [body, type](const httplib::Request&, httplib::Response& res) { res.set_content(body, type); });
              };
              for (const ColourCase& c : kColours)
                  serve("/colour" + std::to_string(&c - kColours) + ".html", colourPage(c), "text/html");
              for (const ShadeCase& c : kShades)
                  serve("/shade" + std::to_string(&c - kShades) + ".html", shadePage(c), "text/html");
              serve("/list.html", kMarkedList, "text/html");
              serve("/img/mark.png", squarePng(8, kMarkGreen), "image/png");
          }) {}

    void loadPage(const std::string& path) {
        recorder_.reset();
        view_->loadURL(pages_.url(path));
        waitForLoad();
    }
    PagePixels drawn(double scale, const std::string& shotName) {
        Renderer r(Size{320, 568}, scale);
        window_->layoutTree();
        r.render(*window_);
        if (scale == 1.5 || scale == 3.3)
            keepArtefact(r, shotName + "_" + std::to_string(int(std::lround(scale * 100))));
        return PagePixels(r);
    }

    LoopbackServer pages_;
};

TEST_F(WebColoursTest, EveryColourSyntaxAndEveryGradientFallbackIsTheBrowsersColour) {
    for (const ColourCase& c : kColours) {
        SCOPED_TRACE(c.name);
        loadPage("/colour" + std::to_string(&c - kColours) + ".html");
        for (double scale : {1.5, 2.0, 3.3}) {
            const PagePixels px = drawn(scale, "web_colour_" + std::to_string(&c - kColours));
            const unsigned got = px.at(int((c.atX + 0.5) * scale), int((c.atY + 0.5) * scale));
            EXPECT_TRUE(near(got, c.want, 2)) << "at " << scale << ": " << rgbHex(got) << ", want " << rgbHex(c.want);
        }
    }
}

TEST_F(WebColoursTest, GroovesRidgesInsetsAndOutsetsShowTheBrowsersTwoShades) {
    for (const ShadeCase& c : kShades) {
        SCOPED_TRACE(c.name);
        loadPage("/shade" + std::to_string(&c - kShades) + ".html");
        const std::string style = c.style;
        // Where a top or left side, or the outer half of a groove's, is dark.
        const bool topLeftDark = style == "inset" || style == "groove";
        const bool halves = style == "groove" || style == "ridge";
        for (double scale : {1.5, 2.0, 3.3}) {
            SCOPED_TRACE(scale);
            const PagePixels px = drawn(scale, "web_shade_" + std::to_string(&c - kShades));
            const double outerW = kInnerW + 2 * kBorder, outerH = kInnerH + 2 * kBorder;
            // A point `depth` of the border's width in from a side's outer
            // edge, half way along the side, in device pixels.
            auto read = [&](int side, double depth) {
                const double in = depth * kBorder;
                double x = outerW / 2, y = outerH / 2;
                if (side == 0) y = in;
                if (side == 1) x = outerW - in;
                if (side == 2) y = outerH - in;
                if (side == 3) x = in;
                return px.at(int(x * scale), int(y * scale));
            };
            for (int side = 0; side < 4; ++side) {
                SCOPED_TRACE("side " + std::to_string(side));
                const bool topOrLeft = side == 0 || side == 3;
                const unsigned outerShade = topOrLeft == topLeftDark ? c.dark : c.light;
                const unsigned innerShade = halves ? (outerShade == c.dark ? c.light : c.dark) : outerShade;
                const unsigned outer = read(side, 0.2), inner = read(side, 0.8);
                EXPECT_TRUE(near(outer, outerShade, 2)) << rgbHex(outer) << ", want " << rgbHex(outerShade);
                EXPECT_TRUE(near(inner, innerShade, 2)) << rgbHex(inner) << ", want " << rgbHex(innerShade);
            }
        }
    }
}

TEST_F(WebColoursTest, AListItemsMarkerIsItsListStyleImage) {
    loadPage("/list.html");
    ASSERT_TRUE(waitUntil([&] {
        const PagePixels px = drawn(2, "web_list_image");
        return px.extents().count(kMarkGreen) > 0;
    })) << "no marker drawn from its picture";
    for (double scale : {1.5, 2.0, 3.3}) {
        SCOPED_TRACE(scale);
        const PagePixels px = drawn(scale, "web_list_image");
        const auto extents = px.extents();
        const auto green = extents.find(kMarkGreen);
        ASSERT_NE(green, extents.end());
        // Two markers of 8 x 8 px, left of their items' text, and no disc.
        const double side = 8 * scale;
        EXPECT_GE(green->second.count, int(2 * (side - 1) * (side - 1)));
        EXPECT_LE(green->second.count, int(2 * (side + 1) * (side + 1)));
        EXPECT_LT(green->second.x1, int(40 * scale));
        EXPECT_EQ(extents.count(0x000000) ? extents.at(0x000000).x0 < int(30 * scale) : false, false)
            << "a black marker is drawn";
    }
}

}  // namespace
}  // namespace kest
