// Tables, rules and borders as a browser draws them: the shades of a
// default <hr> and of a table whose border attribute draws its lines, and
// of an inset, outset, groove or ridge in the text colour; the backgrounds
// of rows and row groups behind their cells; border widths given by
// keyword; a colour that is no colour leaving the one before it in force.
// The colours and boxes were measured once in Chromium on the same pages,
// under the tests' fonts; the keyword widths are CSS's (1, 3 and 5 px).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/web/html_document.h"
#include "platform/ui/web/html_document_probe.h"
#include "platform/ui/web/web_image.h"
#include "tests/ui/render_support.h"

namespace kest {
namespace rules {
namespace {

const std::string kSite = "http://site.invalid/";

// A page whose body starts 10 px down, under a box of its own (a first
// box's margin would collapse through the body).
std::string page(const std::string& body) {
    return "<!DOCTYPE html><html><head><style>body{margin:0}</style></head><body><div style=\"height:10px\">"
           "</div>" +
           body + "</body></html>";
}

std::string hex(unsigned rgb) {
    char s[8];
    std::snprintf(s, sizeof s, "%06x", rgb & 0xffffff);
    return s;
}

// A page drawn at scale 2, and the colours a browser shows at points of
// it (CSS px).
struct ColourAt {
    double x, y;
    unsigned want;
    const char* what = "";  // where it is, for messages
};

struct ColourCase {
    const char* name;
    const char* body;
    std::vector<ColourAt> points;
};

// A page drawn over white at `scale` (2 unless given) through `clip`
// (CSS px; by default the page's top 320 x 150 px), and the colours at
// points of it.
class Drawn {
public:
    explicit Drawn(web::HtmlDocument& doc, double scale = 2, const Rect& clip = Rect{0, 0, 320, 150})
        : scale_(scale), pixels_(drawnOnWhite(kWidth, kHeight, [&](Graphics& g) {
              g.scale(scale, scale);
              doc.draw(g, clip);
          })) {}
    // The colour at a point of the page (CSS px), as 0xRRGGBB.
    unsigned at(double x, double y) const {
        return pixels_[std::size_t(int(y * scale_) * kWidth + int(x * scale_))] & 0xffffff;
    }
    // Each point shows the colour a browser shows there.
    void expect(const std::vector<ColourAt>& points) const {
        for (const ColourAt& p : points)
            EXPECT_EQ(hex(at(p.x, p.y)), hex(p.want)) << p.what << " at " << p.x << "," << p.y;
    }

private:
    static constexpr int kWidth = 640, kHeight = 300;
    double scale_;
    std::vector<unsigned> pixels_;
};

TEST(WebRulesTest, BordersShowTheBrowsersColours) {
    const ColourCase cases[] = {
        {"a default rule: dark top, light bottom",
         "<hr style=\"margin:0\">",
         {{150, 10.5, 0x9a9a9a}, {150, 11.5, 0xeeeeee}}},
        {"a border=1 table: its outset top, its cell's inset top",
         "<table border=1 style=\"margin:0\"><tr><td style=\"width:20px;height:10px\"></td></tr></table>",
         {{12, 10.5, 0xa8a8a8}, {12, 13.5, 0x545454}}},
        {"a border=1 table in red: its cell's inset top",
         "<table border=1 style=\"margin:0;color:red\"><tr><td style=\"width:20px;height:10px\"></td></tr></table>",
         {{12, 13.5, 0xab0000}}},
        {"an inset in the text colour",
         "<div style=\"height:10px;border:4px inset;color:#3060f0\"></div>",
         {{150, 11, 0x9a9a9a}, {150, 26, 0xeeeeee}}},
        {"an outset in currentColor",
         "<div style=\"height:10px;border:4px outset currentColor;color:red\"></div>",
         {{150, 11, 0xeeeeee}}},
        {"an inset just dark enough to be lightened",
         "<div style=\"height:10px;border:4px inset #202020\"></div>",
         {{150, 11, 0x747474}, {150, 26, 0xc8c8c8}}},
        {"a groove in the text colour: dark outside on the top, light outside on the bottom",
         "<div style=\"height:10px;border:4px groove;color:#c00\"></div>",
         {{150, 11, 0x9a9a9a}, {150, 13, 0xeeeeee}, {150, 25, 0x9a9a9a}, {150, 27, 0xeeeeee}}},
        {"a ridge in currentColor: light outside on the top and left",
         "<div style=\"height:10px;border:4px ridge currentColor;color:#00f\"></div>",
         {{150, 11, 0xeeeeee}, {150, 13, 0x9a9a9a}, {1, 20, 0xeeeeee}, {3, 20, 0x9a9a9a}}},
        {"a solid border in the text colour",
         "<div style=\"height:10px;border:4px solid;color:#00f\"></div>",
         {{2, 20, 0x0000ff}}},
        {"border: solid green is medium, 3 px; thick is 5 px",
         "<div style=\"height:20px;border:solid green\"></div><div style=\"height:20px;border:thick solid green\">"
         "</div>",
         {{2.5, 20, 0x008000}, {3.5, 20, 0xffffff}, {4.5, 50, 0x008000}, {5.5, 50, 0xffffff}}},
        {"colours that are no colour",
         "<div style=\"height:20px;border:4px solid #00f;border-color:#fgfgfg\"></div>"
         "<div style=\"height:20px;border:4px solid #00f;border-color:#fg0000\"></div>"
         "<style>.b{border:4px solid #00f}.b{border-top-color:#fgfgfg}</style><div class=b style=\"height:20px\">"
         "</div>",
         {{2, 20, 0x0000ff}, {2, 50, 0x0000ff}, {30, 67, 0x0000ff}}},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        web::HtmlDocument doc(page(c.body), kSite);
        doc.layout(320, 504);
        Drawn(doc).expect(c.points);
    }
}

// A groove or a ridge one device pixel thick is one band: in the light
// grey where its colour is left out, else in its colour.
TEST(WebRulesTest, AGrooveOneDevicePixelThickIsOneBand) {
    web::HtmlDocument doc(page("<div style=\"height:10px;border:1px groove;color:#c00\"></div>"
                               "<div style=\"height:10px;border:1px ridge #00f\"></div>"),
                          kSite);
    doc.layout(320, 504);
    Drawn(doc, 1).expect({{150, 10, 0xeeeeee, "the groove's top"},
                          {150, 21, 0xeeeeee, "the groove's bottom"},
                          {0, 15, 0xeeeeee, "the groove's left"},
                          {319, 15, 0xeeeeee, "the groove's right"},
                          {150, 22, 0x0000ff, "the ridge's top"}});
}

// A cell of a table and its border box as Chromium lays it out (CSS px).
struct CellBox {
    const char* id;
    double x, y, width, height;
};

// A table in a blue background with 10 px between its cells, its foot
// written first: the head row's group is green (its second cell half
// white of its own, over the green), the body's first row red (its second
// cell white of its own), its second row half red, the foot orange.
constexpr const char* kPaintedRows =
    "<style>td{width:40px;height:20px;padding:0}</style>"
    "<table style=\"border-spacing:10px;background:#00f\">"
    "<tfoot style=\"background:#fc0\"><tr><td id=f></td><td id=f2></td></tr></tfoot>"
    "<thead style=\"background:#0f0\"><tr><td id=h></td><td id=h2 style=\"background:rgba(255,255,255,0.5)\"></td></tr>"
    "</thead><tbody><tr style=\"background:#f00\"><td id=b></td><td id=b2 style=\"background:#fff\"></td></tr>"
    "<tr style=\"background:rgba(255,0,0,0.5)\"><td id=c></td><td id=c2></td></tr></tbody></table>";

TEST(WebRulesTest, RowsAndRowGroupsPaintTheirBackgroundsBehindTheirCellsOnly) {
    web::HtmlDocument doc(page(kPaintedRows), kSite);
    doc.layout(320, 504);
    const CellBox cells[] = {{"h", 10, 20, 40, 20},  {"h2", 60, 20, 40, 20}, {"b", 10, 50, 40, 20},
                             {"b2", 60, 50, 40, 20}, {"c", 10, 80, 40, 20},  {"f", 10, 110, 40, 20},
                             {"f2", 60, 110, 40, 20}};
    const auto boxes = web::HtmlDocumentProbe::boxes(doc);
    for (const CellBox& cell : cells) {
        SCOPED_TRACE(cell.id);
        const auto it = std::find_if(boxes.begin(), boxes.end(), [&](const auto& b) { return b.id == cell.id; });
        ASSERT_NE(it, boxes.end());
        EXPECT_EQ(it->box, (Rect{cell.x, cell.y, cell.width, cell.height}));
    }
    Drawn(doc).expect({
        {30, 30, 0x00ff00, "the head's first cell"},
        {80, 30, 0x80ff80, "the group's green under the half-clear cell"},
        {55, 30, 0x0000ff, "between the head's cells"},
        {5, 30, 0x0000ff, "left of the head's cells"},
        {30, 45, 0x0000ff, "between the head and the body"},
        {30, 60, 0xff0000, "the red row's first cell"},
        {80, 60, 0xffffff, "the red row's white cell"},
        {55, 60, 0x0000ff, "between the red row's cells"},
        {30, 90, 0x80007f, "the half red row, once over the blue"},
        {55, 90, 0x0000ff, "between the half red row's cells"},
        {80, 105, 0x0000ff, "between the body and the foot"},
        {30, 120, 0xffcc00, "the foot's first cell"},
        {80, 120, 0xffcc00, "the foot's second cell"},
    });
    // Drawn only through the red row, as when the table's top is scrolled
    // away, the row shows as well.
    Drawn(doc, 2, Rect{0, 55, 320, 10}).expect({{30, 60, 0xff0000, "the red row, drawn alone"}});
}

// A picture in a row's background lies in the row's box (from its first
// cell's edge to its last's), and one in a row group's in the group's,
// each shown only where a cell is; here both at their box's right.
TEST(WebRulesTest, RowAndRowGroupPicturesLieInTheirOwnBoxes) {
    web::HtmlDocument doc(
        page("<style>td{width:40px;height:20px;padding:0}</style>"
             "<table style=\"border-spacing:10px;background:#00f\">"
             "<tr style=\"background:#f00 url(mark.svg) no-repeat right bottom\"><td></td><td></td></tr>"
             "<tbody style=\"background:#fc0 url(mark.svg) no-repeat right top\"><tr><td></td><td></td></tr>"
             "<tr><td></td><td></td></tr></tbody></table>"),
        kSite);
    doc.setImage(kSite + "mark.svg",
                 web::WebImage::decode("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                                       "<rect width=\"10\" height=\"10\" fill=\"#00a000\"/></svg>"));
    doc.layout(320, 504);
    Drawn(doc).expect({
        {95, 35, 0x00a000, "the row's picture, at its last cell's bottom right"},
        {85, 35, 0xff0000, "left of it"},
        {95, 25, 0xff0000, "above it"},
        {105, 35, 0x0000ff, "right of the row, in the spacing"},
        {45, 35, 0xff0000, "the first cell's bottom right"},
        {95, 55, 0x00a000, "the group's picture, at its first row's top right"},
        {95, 65, 0xffcc00, "under it"},
        {95, 85, 0xffcc00, "the group's second row's top right"},
    });
}

// A box 50 x 20 px with a border: its border box as laid out.
struct WidthCase {
    const char* style;
    double width;
};

TEST(WebRulesTest, BorderWidthKeywordsAreOneThreeAndFivePixels) {
    const WidthCase cases[] = {
        {"border-width:thin;border-style:solid", 52},
        {"border-style:solid", 56},
        {"border:solid green", 56},
        {"border-width:medium;border-style:dotted", 56},
        {"border-width:thick;border-style:solid", 60},
        {"border-width:thick", 50},
        {"border:thick none", 50},
        {"border-left:thin solid;border-right:thick double", 56},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.style);
        web::HtmlDocument doc(page(std::string("<div id=b style=\"width:50px;height:20px;") + c.style + "\"></div>"),
                              kSite);
        doc.layout(320, 504);
        for (const auto& b : web::HtmlDocumentProbe::boxes(doc))
            if (b.id == "b") {
                EXPECT_EQ(b.box.width(), c.width);
            }
    }
}

}  // namespace
}  // namespace rules
}  // namespace kest
