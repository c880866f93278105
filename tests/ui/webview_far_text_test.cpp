// A page's text reaching far is drawn where it is, and its font size is cut
// where it is worked out: a line of a thousand letters at 10,000 px shows in
// the view what a line of forty shows, whose first letters are the same,
// nothing of its far glyphs wrapped back onto it; and lengths in em under a
// font size past the cap, set, inherited, nested or in percent, are those
// under the cap.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/ui/graphics.h"
#include "platform/ui/web/html_document.h"
#include "tests/ui/render_support.h"

namespace kest::web_far_text {
namespace {

const double kScales[] = {1.1, 1.5, 2, 3.3};
constexpr double kViewWidth = 320, kViewHeight = 568;

// A page of one line of `count` letters W at 10,000 px, green, starting at
// the page's top-left corner.
std::string lineOfW(int count) {
    return "<html><body style=\"margin:0\"><div style=\"font-size:10000px;color:#00c000;white-space:nowrap\">" +
           std::string(std::size_t(count), 'W') + "</div></body></html>";
}

// The page drawn in a view at `scale`, scrolled to `at` (page pixels).
std::unique_ptr<Renderer> drawnPage(web::HtmlDocument& doc, double scale, Point at, const std::string& keep = {}) {
    auto r = std::make_unique<Renderer>(Size{kViewWidth, kViewHeight}, scale);
    cairo_t* cr = cairo_create(r->surface());
    {
        Graphics g(cr);
        g.fillRect(Rect{0, 0, double(r->pixelWidth()), double(r->pixelHeight())}, Color::white());
        g.scale(scale, scale);
        g.translate(-at.x, -at.y);
        doc.draw(g, Rect{at.x, at.y, kViewWidth, kViewHeight});
    }
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    if (!keep.empty()) keepArtefact(*r, keep);
    return r;
}

// Whether a pixel is of the green text, its soft edges on the white page
// included.
bool isGreen(unsigned argb) {
    const unsigned r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
    return r == b && g >= r + 32;
}

int greenPixels(const Renderer& r) {
    int n = 0;
    for (int y = 0; y < r.pixelHeight(); ++y)
        for (int x = 0; x < r.pixelWidth(); ++x) n += isGreen(r.pixel(x, y));
    return n;
}

// Scrolled over the first letter's strokes, the long line and the short
// one show the same pixels.
TEST(WebFarTextTest, ALineReachingFarShowsWhatAShortLineShows) {
    web::HtmlDocument longLine(lineOfW(1000), "http://site.invalid/");
    web::HtmlDocument shortLine(lineOfW(40), "http://site.invalid/");
    longLine.layout(kViewWidth, kViewHeight);
    shortLine.layout(kViewWidth, kViewHeight);
    const auto line = shortLine.rectOfText("WWWW");
    ASSERT_TRUE(line);
    for (double scale : kScales) {
        // Over the first letter's left stroke, and over its middle.
        for (Point at : {Point{1000, line->midY()}, Point{4200, line->minY() + 0.4 * line->height()}}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", scrolled to " + std::to_string(at.x) + "," +
                         std::to_string(at.y));
            const std::string name = "web_far_text_" + std::to_string(int(std::lround(scale * 100)));
            const auto far = drawnPage(longLine, scale, at, at.x == 1000 ? name : "");
            const auto near = drawnPage(shortLine, scale, at, at.x == 1000 ? name + "_short" : "");
            EXPECT_GT(greenPixels(*near), 1000) << "the first letter is not drawn";
            EXPECT_EQ(countDifferentPixels(*far, *near), 0);
        }
    }
}

// The same long line scrolled below and beside its glyphs draws nothing:
// its box reaches the view, its glyphs do not.
TEST(WebFarTextTest, TextFarOffTheViewDrawsNothing) {
    const std::string page =
        "<html><body style=\"margin:0\"><div style=\"font-size:10000px;color:#00c000;white-space:nowrap;"
        "margin-left:-500000px\">" +
        std::string(1000, 'W') + "</div></body></html>";
    web::HtmlDocument doc(page, "http://site.invalid/");
    doc.layout(kViewWidth, kViewHeight);
    const auto line = doc.rectOfText("WWWW");
    ASSERT_TRUE(line);
    for (double scale : kScales) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        // Below the glyphs' baseline, inside the line's box.
        EXPECT_EQ(greenPixels(*drawnPage(doc, scale, Point{0, line->maxY() - 0.1 * line->height()})), 0);
    }
}

// An element's width of 0.004em (or its margin of 0.002em) under a font
// size past the cap, however that size comes, is what it is under the cap:
// the text after the box starts there.
struct EmCase {
    const char* name;
    const char* outer;  // the style of the element whose size is past the cap
    const char* inner;  // the style of an element inside it, whose em is measured
    double capped;      // where the text starts, page pixels
};

const EmCase kEmCases[] = {
    {"set", "font-size:65535px", "margin-left:0.004em", 40},
    {"in points", "font-size:60000pt", "margin-left:0.004em", 40},
    {"inherited", "font-size:65535px", "font-size:inherit;margin-left:0.004em", 40},
    {"nested em", "font-size:65535px", "font-size:2em;margin-left:0.004em", 40},
    {"percent", "font-size:65535px", "font-size:300%;margin-left:0.004em", 40},
    {"a part of it", "font-size:65535px", "font-size:0.01em;margin-left:0.5em", 50},
    {"on the element itself", "font-size:65535px;padding-left:0.002em", "", 20},
    {"under the cap", "font-size:5000px", "margin-left:0.004em", 20},
};

TEST(WebFarTextTest, LengthsInEmFollowTheCappedFontSize) {
    for (const EmCase& c : kEmCases) {
        SCOPED_TRACE(c.name);
        const std::string page = std::string("<html><body style=\"margin:0\"><div style=\"") + c.outer +
                                 "\"><div style=\"" + c.inner +
                                 "\"><span style=\"font-size:16px\">mark</span></div></div></body></html>";
        web::HtmlDocument doc(page, "http://site.invalid/");
        doc.layout(kViewWidth, kViewHeight);
        const auto mark = doc.rectOfText("mark");
        ASSERT_TRUE(mark);
        EXPECT_NEAR(mark->minX(), c.capped, 1);
    }
}

}  // namespace
}  // namespace kest::web_far_text
