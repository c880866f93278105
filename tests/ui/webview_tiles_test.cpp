// Tiled backgrounds on served pages: boxes one screen, a hundred screens and
// 2^25 px tall, tiled with a one-pixel picture or a two-colour one, scrolled
// anywhere in them, show every pixel in the colour the tile grid puts there
// at 1.1, 1.5, 2 and 3.3. A copy may blend with the copy beside it where
// they meet, and its two colours with each other, but never with the page
// behind; tiles meet with no seam. The same holds for bands that repeat one
// way, copies that start before the box, a background size and a rounded
// box. A frame paints the tiles in one go, whatever the box's height: the
// test counts the paints cairo is asked for. A band's edges along the axis
// that does not repeat show only the picture's edge pixels, however much
// longer than a raster's side the band is.
#include <gtest/gtest.h>

#include <cairo.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/ui/raster_image.h"
#include "tests/support/loopback_server.h"
#include "tests/ui/webview_pixels.h"

namespace kest::webview_tiles {
// Paints cairo was asked for, by anything in this program.
std::atomic<long> paintsAsked{0};
}  // namespace kest::webview_tiles

// Counts each paint and passes it on to cairo's own: the program's own
// definition is the one its code calls.
extern "C" void cairo_paint_with_alpha(cairo_t* cr, double alpha) {
    using Paint = void (*)(cairo_t*, double);
    static const Paint cairos = reinterpret_cast<Paint>(dlsym(RTLD_NEXT, "cairo_paint_with_alpha"));
    ++kest::webview_tiles::paintsAsked;
    cairos(cr, alpha);
}

namespace kest::webview_tiles {
namespace {

constexpr unsigned kFirst = 0xc02020, kSecond = 0x2040c0, kPage = 0xffffff;

// A picture `w` x `h` px in the two colours: kFirst where exactly one of
// x < splitX and y < splitY holds, kSecond elsewhere.
std::string twoColourPng(int w, int h, int splitX, int splitY) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned c = (x < splitX) != (y < splitY) ? kFirst : kSecond;
            cairo_set_source_rgb(cr, (c >> 16) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0);
            cairo_rectangle(cr, x, y, 1, 1);
            cairo_fill(cr);
        }
    cairo_destroy(cr);
    return RasterImage(s).pngData();  // takes the surface over
}

int channel(unsigned c, int shift) { return int((c >> shift) & 0xff); }

// Whether `c` is one of the two colours or a blend of them, as where two
// copies or two parts of one meet: every channel on the line between them.
bool blendOfTheTwo(unsigned c) {
    // The red channel tells the blend's share best (0xc0 against 0x20).
    const double t = (channel(c, 16) - channel(kSecond, 16)) / double(channel(kFirst, 16) - channel(kSecond, 16));
    if (t < -0.03 || t > 1.03) return false;
    for (int shift : {0, 8, 16}) {
        const double want = channel(kSecond, shift) + t * (channel(kFirst, shift) - channel(kSecond, shift));
        if (std::fabs(channel(c, shift) - want) > 6) return false;
    }
    return true;
}

bool near(unsigned a, unsigned b) {
    for (int shift : {0, 8, 16})
        if (std::abs(channel(a, shift) - channel(b, shift)) > 3) return false;
    return true;
}

// A tiled box on a served page, all in CSS px: the box, the first copy's
// corner and size, where the picture's colours split in a copy, and which
// ways the copies repeat. A split at 0 makes a picture of one colour.
struct Tiles {
    const char* name;
    const char* style;  // the box's background, after its size
    int boxX, boxY, boxW, boxH;
    double x, y, w, h;
    double splitX, splitY;
    bool repeatX, repeatY;
    int radius;  // the box's corners, left out of the check
    double scroll;
};

void PrintTo(const Tiles& t, std::ostream* out) { *out << t.name; }

std::string pageOf(const Tiles& t) {
    return "<html><body style=\"margin: 0\"><div style=\"margin: " + std::to_string(t.boxY) + "px 0 0 " +
           std::to_string(t.boxX) + "px; width: " + std::to_string(t.boxW) + "px; height: " + std::to_string(t.boxH) +
           "px; " + t.style + "\"></div><div style=\"height: 600px\"></div></body></html>";
}

// Where a device pixel lies against the tiles: off the box or the copies
// (the page), on them, or within a blend's reach of an edge between the
// colours (either colour or a blend of the two), or of the box's or a band's
// edge (the page or a tile colour, but no blend of them).
enum class Expect { Page, First, Second, Blend, PageOrTile, Skip };

Expect expected(const Tiles& t, double px, double py, double reach) {
    // Along one axis: where the point lies in its copy, whether it is in a
    // copy at all, and whether it is near an edge of the copy or its split.
    struct Along {
        bool inside, nearEdge, nearSplit, before;
    };
    auto along = [&](double p, double origin, double length, double split, bool repeat, int boxFrom, int boxTo) {
        Along a{};
        const double boxDistance = std::min(std::fabs(p - boxFrom), std::fabs(p - boxTo));
        const bool inBox = p >= boxFrom && p < boxTo;
        double f = p - origin;
        if (repeat) f -= std::floor(f / length) * length;
        const bool inCopy = repeat || (f >= 0 && f < length);
        a.inside = inBox && inCopy;
        a.nearEdge = boxDistance < reach || (!repeat && std::min(std::fabs(f), std::fabs(f - length)) < reach);
        // A picture of one colour (split at 0) has no edge between colours.
        a.nearSplit = split > 0 && std::min({std::fabs(f - split), repeat ? std::fabs(f) : 1e9,
                                             repeat ? std::fabs(f - length) : 1e9}) < reach;
        a.before = f < split;
        return a;
    };
    const Along ax = along(px, t.x, t.w, t.splitX, t.repeatX, t.boxX, t.boxX + t.boxW);
    const Along ay = along(py, t.y, t.h, t.splitY, t.repeatY, t.boxY, t.boxY + t.boxH);
    if (t.radius > 0) {
        const bool cornerX = px < t.boxX + t.radius + reach || px > t.boxX + t.boxW - t.radius - reach;
        const bool cornerY = py < t.boxY + t.radius + reach || py > t.boxY + t.boxH - t.radius - reach;
        if (cornerX && cornerY) return Expect::Skip;
    }
    if (ax.nearEdge || ay.nearEdge) return Expect::PageOrTile;
    if (!ax.inside || !ay.inside) return Expect::Page;
    if (ax.nearSplit || ay.nearSplit) return Expect::Blend;
    return ax.before != ay.before ? Expect::First : Expect::Second;
}

const double kScales[] = {1.1, 1.5, 2, 3.3};

constexpr int kTall = 1 << 25;  // as far as a page reaches

// The box 8 px from the page's left, 300 px wide; a two-colour picture
// 10 x 8 px split at (4, 5), or a one-pixel one of the second colour.
const Tiles kCases[] = {
    {"one screen", "background: url(/img/tile.png)", 8, 0, 300, 568, 8, 0, 10, 8, 4, 5, true, true, 0, 0},
    {"one screen of dots", "background: url(/img/dot.png)", 8, 0, 300, 568, 8, 0, 1, 1, 0, 0, true, true, 0, 0},
    {"a hundred screens", "background: url(/img/tile.png)", 8, 0, 300, 56800, 8, 0, 10, 8, 4, 5, true, true, 0,
     30000.3},
    {"a hundred screens of dots", "background: url(/img/dot.png)", 8, 0, 300, 56800, 8, 0, 1, 1, 0, 0, true, true, 0,
     56000},
    {"as tall as a page goes", "background: url(/img/tile.png)", 8, 0, 300, kTall, 8, 0, 10, 8, 4, 5, true, true, 0,
     kTall - 1000.5},
    {"as tall as a page goes, in dots", "background: url(/img/dot.png)", 8, 0, 300, kTall, 8, 0, 1, 1, 0, 0, true, true,
     0, kTall / 2 + 0.3},
    {"a band across", "background: url(/img/tile.png) repeat-x 3px 17px", 8, 20, 300, 200, 11, 37, 10, 8, 4, 5, true,
     false, 0, 0},
    {"a band down", "background: url(/img/tile.png) repeat-y 23px 5px", 8, 20, 300, 500, 31, 25, 10, 8, 4, 5, false,
     true, 0, 0.5},
    {"copies starting before the box", "background: url(/img/tile.png) -7px -3px", 8, 20, 300, 400, 1, 17, 10, 8, 4, 5,
     true, true, 0, 0.3},
    {"a band starting before the box", "background: url(/img/tile.png) repeat-x -13px 2px", 8, 20, 300, 300, -5, 22, 10,
     8, 4, 5, true, false, 0, 0},
    {"a background size", "background: url(/img/tile.png); background-size: 14px 10px", 8, 20, 300, 400, 8, 20, 14, 10,
     5.6, 6.25, true, true, 0, 0},
    {"a large background size", "background: url(/img/tile.png) 5px 0; background-size: 60px 44px", 8, 20, 300, 400, 13,
     20, 60, 44, 24, 27.5, true, true, 0, 0},
    {"a rounded box", "background: url(/img/tile.png); border-radius: 40px", 8, 20, 300, 400, 8, 20, 10, 8, 4, 5, true,
     true, 40, 0},
    {"one picture", "background: url(/img/tile.png) no-repeat 50px 60px; background-size: 100px 80px", 8, 20, 300, 400,
     58, 80, 100, 80, 40, 50, false, false, 0, 0},
};

// A window over a site serving each case's page and the two pictures.
class WebTilesTest : public WebWindowTest, public ::testing::WithParamInterface<Tiles> {
protected:
    WebTilesTest()
        : tiles_([](httplib::Server& s) {
              auto serve = [&s](const std::string& path, std::string body, const std::string& type) {
                  s.Get(path,
                        [body, type](const httplib::Request&, httplib::Response& res) { res.set_content(body, type); });
              };
              serve("/img/tile.png", twoColourPng(10, 8, 4, 5), "image/png");
              serve("/img/dot.png", twoColourPng(1, 1, 0, 0), "image/png");
              for (const Tiles& t : kCases) serve("/" + std::to_string(&t - kCases) + ".html", pageOf(t), "text/html");
          }) {}

    static std::string caseIndex(const Tiles& t) {
        for (const Tiles& c : kCases)
            if (std::string(c.name) == t.name) return std::to_string(&c - kCases);
        return "none";
    }
    void loadCase(const Tiles& t) {
        recorder_.reset();
        view_->loadURL(tiles_.url("/" + caseIndex(t) + ".html"));
        waitForLoad();
    }

    LoopbackServer tiles_;
};

TEST_P(WebTilesTest, EveryPixelOfATiledBoxIsWhereTheTileGridPutsIt) {
    {
        const Tiles& t = GetParam();
        loadCase(t);
        ASSERT_GE(view_->contentSize().height, std::min<double>(t.boxY + t.boxH, kTall)) << t.name;
        for (double scale : kScales) {
            SCOPED_TRACE(std::string(t.name) + " at " + std::to_string(scale));
            view_->setContentOffset(Point{0, t.scroll});
            Renderer r(Size{320, 568}, scale);
            window_->layoutTree();
            const long paintsBefore = paintsAsked;
            r.render(*window_);
            // The tiles are one paint; the window may add a few of its own.
            EXPECT_LE(paintsAsked - paintsBefore, 8) << "paints in one frame";
            if (scale == 1.5 || scale == 3.3)
                keepArtefact(
                    r, std::string("web_tiles_") + caseIndex(t) + "_" + std::to_string(int(std::lround(scale * 100))));
            const PagePixels px(r);
            // How far, in CSS px, a blend reaches from an edge: a pixel and
            // a half, and the half of a picture's pixel that an enlarged
            // raster spreads it over.
            const double reach = (1.5 + std::max(0.5, scale * std::max(t.w / 10, t.h / 8) / 2)) / scale;
            int wrong = 0, tiled = 0;
            for (int y = 0; y < px.height(); ++y) {
                for (int x = 0; x < px.width(); ++x) {
                    const double pageX = (x + 0.5) / scale, pageY = (y + 0.5) / scale + t.scroll;
                    const Expect want = expected(t, pageX, pageY, reach);
                    const unsigned got = px.at(x, y);
                    bool ok = true;
                    switch (want) {
                        case Expect::Page: ok = got == kPage; break;
                        case Expect::First: ok = near(got, kFirst); break;
                        case Expect::Second: ok = near(got, kSecond); break;
                        case Expect::Blend: ok = blendOfTheTwo(got); break;
                        case Expect::PageOrTile: ok = got == kPage || blendOfTheTwo(got); break;
                        case Expect::Skip: break;
                    }
                    tiled += want == Expect::First || want == Expect::Second;
                    if (ok) continue;
                    if (++wrong <= 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " (page " << pageX << "," << pageY << ") is "
                                      << rgbHex(got);
                }
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_GT(tiled, 50) << "too little of the tiles checked";
        }
    }
}

std::string caseName(const ::testing::TestParamInfo<Tiles>& info) {
    std::string name;
    bool upper = true;
    for (const char* c = info.param.name; *c; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c))) {
            upper = true;
            continue;
        }
        name += upper ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
        upper = false;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, WebTilesTest, ::testing::ValuesIn(kCases), caseName);

// A 7 x 7 picture of four quadrants: red over blue on the left, green over
// cyan on the right. Its top row has no blue and its bottom row all of it;
// its left column no green and its right column all of it.
std::string quadPng() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 7, 7);
    cairo_t* cr = cairo_create(s);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            cairo_set_source_rgb(cr, x < 4 && y < 4 ? 1 : 0, x < 4 ? 0 : 1, y < 4 ? 0 : 1);
            cairo_rectangle(cr, x, y, 1, 1);
            cairo_fill(cr);
        }
    cairo_destroy(cr);
    return RasterImage(s).pngData();  // takes the surface over
}

// A band of copies of the quadrants, 320 x `length` CSS px repeating across
// (or `length` x 400 repeating down), one copy long along the axis that does
// not repeat, placed with its start (or its end) on the screen.
std::string bandPage(bool across, int length, bool end) {
    const std::string l = std::to_string(length);
    const std::string place = end ? (across ? "top:" : "left:") + std::to_string(300 - length) + "px" : "top:0";
    const std::string box = across ? "width:320px;height:" + l + "px;background-size:7px " + l + "px"
                                   : "width:" + l + "px;height:400px;background-size:" + l + "px 7px";
    return "<html><body style=\"margin:0\"><div style=\"position:absolute;" + place + ";" + box +
           ";background-image:url(/img/quad7.png);background-repeat:" + (across ? "repeat-x" : "repeat-y") +
           "\"></div></body></html>";
}

// A band's copy, longer than a raster's side or not, shows only the
// picture's own edge rows at its edges along the axis that does not repeat:
// its first and last rows (columns, for a band down) never blend with the
// far ones. One scale a case, so that each stays short under the
// sanitizers.
class WebBandEdgesTest : public WebWindowTest, public ::testing::WithParamInterface<double> {};

TEST_P(WebBandEdgesTest, ABandsEdgesShowOnlyThePicturesOwnEdgePixels) {
    const double scale = GetParam();
    LoopbackServer site([](httplib::Server& s) {
        s.Get(R"(/img/quad7\.png)",
              [](const httplib::Request&, httplib::Response& res) { res.set_content(quadPng(), "image/png"); });
        s.Get(R"(/band/(x|y)/(\d+)/(start|end))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(bandPage(req.matches[1] == "x", std::stoi(req.matches[2]), req.matches[3] == "end"),
                            "text/html");
        });
    });
    for (int device : {3000, 6000, 20000})
        for (bool across : {true, false})
            for (bool end : {false, true}) {
                // CSS px whose length on the device is whole at this scale.
                const int length = int(std::ceil(device / scale / 2)) * 2;
                SCOPED_TRACE(std::string(across ? "repeat-x" : "repeat-y") + " band " + std::to_string(length) +
                             " px long at " + std::to_string(scale) + (end ? ", its end" : ", its start"));
                recorder_.reset();
                view_->loadURL(site.url("/band/" + std::string(across ? "x/" : "y/") + std::to_string(length) +
                                        (end ? "/end" : "/start")));
                waitForLoad();
                Renderer r(Size{320, 568}, scale);
                window_->layoutTree();
                ASSERT_TRUE(waitUntil([&] {
                    r.render(*window_);
                    return PagePixels(r).at(2, 2) != kPage;
                })) << "the band is never drawn";
                if (device == 20000 && !end && (scale == 2.0 || scale == 3.5))
                    keepArtefact(r, std::string("web_band_") + (across ? "x_" : "y_") +
                                        std::to_string(int(std::lround(scale * 100))));
                const PagePixels px(r);
                // The edge: the first row or column, or the last one on
                // the screen at 300 CSS px.
                const int edge = end ? int(std::lround(300 * scale)) - 1 : 0;
                const int along = int(std::lround((across ? 320 : 400) * scale));
                // Blue (green, down) is the far edge's: none at the start,
                // all at the end.
                const int shift = across ? 0 : 8;
                int wrong = 0;
                for (int i = 0; i < along; ++i) {
                    const unsigned c = across ? px.at(i, edge) : px.at(edge, i);
                    const int far = channel(c, shift);
                    if (end ? far >= 250 : far <= 5) continue;
                    if (++wrong <= 3) ADD_FAILURE() << "pixel " << i << " of the edge is " << rgbHex(c);
                }
                EXPECT_EQ(wrong, 0);
            }
}

INSTANTIATE_TEST_SUITE_P(Scales, WebBandEdgesTest, ::testing::Values(2.0, 3.0, 3.5),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return "at_" + std::to_string(int(std::lround(info.param * 10)));
                         });

}  // namespace
}  // namespace kest::webview_tiles
