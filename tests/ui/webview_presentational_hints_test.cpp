// HTML's presentational attributes as the HTML standard's rendering section
// maps them to CSS, against the boxes Chromium gives the same small pages
// (320 px wide window, the tests' fonts, line height 20 px): a table's
// cellpadding, a cell's height, <font size>, <hr size color width noshade
// align>, <center> and align centring the blocks inside them, the body's
// margin attributes, an image's border, hspace and vspace, and the legacy
// colours of bgcolor and color. Each loses to the page's own rules. Where
// the figures were not measured, the boxes follow from the mapping: a
// cellpadding of N gives a cell N px of padding, a <font size> of 1 to 7
// the sizes 10, 13, 16, 18, 24, 32 and 48 px, and an <hr> with a colour a
// bar `size` px tall (its 1-px sides round a height of size - 2), as
// Chromium draws it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/web/html_document.h"
#include "platform/ui/web/html_document_probe.h"
#include "platform/ui/web/html_numbers.h"
#include "tests/ui/webview_page_boxes.h"

namespace kest {
namespace presentational_hints {
namespace {

using web::HtmlDocument;
using web::HtmlDocumentProbe;

const std::string kStyle = "<!DOCTYPE html><html><head><style>body{font-family:\"Noto Sans CJK SC\";font-size:16px;"
                           "line-height:20px;width:304px}</style></head>";

std::string page(const std::string& body, const std::string& bodyTag = "<body>") {
    return kStyle + bodyTag + body + "</body></html>";
}

std::vector<PageBoxCase> hintBoxes() {
    const std::string cell = "<table><tr><td id=\"c\"";
    return {
        {"cellpadding", page("<table cellpadding=\"10\"><tr><td id=\"c\">格</td></tr></table>"), "c",
         Rect{10, 10, 36, 40}},
        {"cellpadding in a row group",
         page("<table cellpadding=\" 4\"><tbody><tr><th id=\"c\">格</th></tr></tbody></table>"), "c",
         Rect{10, 10, 24, 28}},
        {"negative cellpadding", page("<table cellpadding=\"-3\"><tr><td id=\"c\">格</td></tr></table>"), "c",
         Rect{10, 10, 18, 22}},
        {"cellpadding under the page's padding",
         page("<table cellpadding=\"10\"><tr><td id=\"c\" style=\"padding:0\">格</td></tr></table>"), "c",
         Rect{10, 10, 16, 20}},
        {"cell height", page(cell + " height=\"60\">格</td></tr></table>"), "c", Rect{10, 10, 18, 60}},
        {"cell height with cellpadding",
         page("<table cellpadding=\"10\"><tr><td id=\"c\" height=\"60\">格</td></tr></table>"), "c",
         Rect{10, 10, 36, 60}},
        {"cell height of junk", page(cell + " height=\"abc\">格</td></tr></table>"), "c", Rect{10, 10, 18, 22}},
        {"hr as a bar", page("<hr id=\"r\" size=\"6\" color=\"#c00000\" width=\"160\" noshade align>"), "r",
         Rect{79, 8, 162, 6}},
        {"hr of size 1 to the left", page("<hr id=\"r\" size=\"1\" width=\"50%\" align=\"left\">"), "r",
         Rect{8, 8, 154, 1}},
        {"block in a center", page("<center><div id=\"b\" style=\"width:200px\">块</div></center>"), "b",
         Rect{60, 8, 200, 20}},
        {"table in a centred div",
         page("<div align=\"center\"><table id=\"t\" width=\"100\"><tr><td>x</td></tr></table></div>"), "t",
         Rect{110, 8, 100, 26}},
        {"block in a div aligned right",
         page("<div align=\"right\"><p id=\"p\" style=\"width:100px;margin:0\">x</p></div>"), "p",
         Rect{212, 8, 100, 20}},
        {"table in a centred cell",
         page("<table width=\"300\" cellspacing=\"0\" cellpadding=\"0\"><tr><td align=\"center\"><table id=\"t\" "
              "width=\"100\" cellspacing=\"0\"><tr><td>x</td></tr></table></td></tr></table>"),
         "t", Rect{108, 8, 100, 22}},
        {"block under a text-align of its own",
         page("<center><div style=\"text-align:left\"><div id=\"n\" style=\"width:100px\">n</div></div></center>"), "n",
         Rect{8, 8, 100, 20}},
        {"center under the page's text-align",
         page("<center style=\"text-align:left\"><div id=\"a\" style=\"width:100px\">x</div></center>"), "a",
         Rect{8, 8, 100, 20}},
        {"body margin attributes",
         page("<p id=\"p\" style=\"margin:0\">x</p>", "<body leftmargin=\"20\" topmargin=\"30\" marginheight=\"5\">"),
         "p", Rect{20, 5, 304, 20}},
        {"marginwidth over leftmargin",
         page("<p id=\"p\" style=\"margin:0\">x</p>", "<body marginwidth=\"0\" leftmargin=\"30\" topmargin=\"0\">"),
         "p", Rect{0, 0, 304, 20}},
        {"body margin under the page's",
         page("<p id=\"p\" style=\"margin:0\">x</p>", "<body leftmargin=\"20\" style=\"margin:3px\">"), "p",
         Rect{3, 3, 304, 20}},
        {"image border and spaces",
         page("<img id=\"i\" src=\"x.png\" width=\"20\" height=\"20\" border=\"2\" hspace=\"5\" vspace=\"3\">"), "i",
         Rect{13, 11, 24, 24}},
    };
}

TEST(WebPresentationalHintsTest, AttributesGiveTheBrowsersBoxes) { expectPageBoxes(hintBoxes()); }

// An old-style page using them together, kept as a shot to look at: a
// centred block and table, a bar, padded cells and large type.
TEST(WebPresentationalHintsTest, OldStylePageDraws) {
    const DrawnPage drawn(page("<center><div style=\"width:200px;background:#ddd\">居中的块</div></center>"
                               "<hr size=\"6\" color=\"#c00000\" width=\"160\" noshade>"
                               "<div align=\"center\"><table border=\"1\" cellpadding=\"10\" width=\"200\"><tr>"
                               "<td bgcolor=\"#ffeecc\" height=\"60\">格</td><td><font size=\"+2\" color=\"blue\">"
                               "大</font>正常</td></tr></table></div>",
                               "<body leftmargin=\"0\" topmargin=\"0\">"),
                          130, "web_presentational_hints_page");
    // The block spans 52 to 252 px of the 304-px body, which starts at the
    // page's left (no body margin).
    EXPECT_EQ(drawn.at(48, 10), 0xffffffu);
    EXPECT_EQ(drawn.at(56, 2), 0xddddddu);
    EXPECT_EQ(drawn.at(248, 2), 0xddddddu);
    EXPECT_EQ(drawn.at(256, 10), 0xffffffu);
}

struct FontSizeCase {
    const char* font;  // the <font> element's attributes
    double want;       // its text's size in px
};

TEST(WebPresentationalHintsTest, FontSizeIsOneOfSevenSizes) {
    const FontSizeCase cases[] = {
        {"size=\"+2\"", 24},
        {"size=\"-1\"", 13},
        {"size=\"7\"", 48},
        {"size=\"1\"", 10},
        {"size=\" +9\"", 48},
        {"size=\"-5\"", 10},
        {"size=\"4x\"", 18},
        {"size=\"big\"", 16},
        {"size=\"3\" style=\"font-size:11px\"", 11},
        {"size=\"6\"", 32},
        // A size is a keyword (x-large), which a monospace face scales from
        // the monospace default of 13 px, as a browser does: 19.5 px.
        {"size=\"5\" face=\"monospace\"", 20},
    };
    for (const FontSizeCase& c : cases) {
        SCOPED_TRACE(c.font);
        HtmlDocument doc(page(std::string("<p>前<font ") + c.font + ">字</font></p>"), "http://127.0.0.1/");
        doc.layout(320, 504);
        std::optional<double> size;
        for (const auto& t : HtmlDocumentProbe::drawing(doc).texts)
            if (t.text == "字") size = t.size;
        ASSERT_TRUE(size);
        EXPECT_EQ(*size, c.want);
    }
}

// The page's own rules for <font> and cells win over the size and
// cellpadding attributes.
TEST(WebPresentationalHintsTest, PageRulesWinOverAttributes) {
    HtmlDocument doc(kStyle + "<style>font{font-size:12px} td{padding:3px}</style><body><font size=\"7\">字</font>"
                              "<table cellpadding=\"10\"><tr><td id=\"c\">格</td></tr></table></body></html>",
                     "http://127.0.0.1/");
    doc.layout(320, 504);
    std::optional<double> size, cellHeight;
    for (const auto& t : HtmlDocumentProbe::drawing(doc).texts)
        if (t.text == "字") size = t.size;
    for (const auto& b : HtmlDocumentProbe::boxes(doc))
        if (b.id == "c") cellHeight = b.box.height();
    EXPECT_EQ(size, 12.0);
    EXPECT_EQ(cellHeight, 26.0);
}

std::string hex(unsigned rgb) {
    char s[8];
    std::snprintf(s, sizeof s, "%06x", rgb & 0xffffff);
    return s;
}

// Colours from bgcolor and color, read as legacy colour values: a hr drawn
// as a bar in its colour, a body's, a table's and a cell's backgrounds.
TEST(WebPresentationalHintsTest, LegacyColoursPaintTheirBoxes) {
    const DrawnPage drawn(page("<hr size=\"6\" color=\"#c00000\" width=\"160\" noshade>"
                               "<table bgcolor=\"lime\" cellspacing=\"10\"><tr><td bgcolor=\"1234567\" width=\"60\" "
                               "height=\"30\"></td></tr></table><hr noshade size=\"4\">",
                               "<body bgcolor=\"ffcc00\">"),
                          120, "web_presentational_hints_colours");
    auto at = [&](int x, int y) { return hex(drawn.at(x, y)); };
    EXPECT_EQ(at(160, 11), "c00000") << "the hr's bar";
    EXPECT_EQ(at(260, 11), "ffcc00") << "the body beside it";
    // The table starts under the hr's 8 px margin: its spacing is lime
    // round the cell, whose colour "1234567" reads as #124570.
    EXPECT_EQ(at(13, 27), "00ff00") << "the table's border spacing";
    EXPECT_EQ(at(40, 40), "124570") << "the cell";
    // The second hr lies 8 px under the table (22 to 72 px down).
    EXPECT_EQ(at(150, 82), "a9a9a9") << "a noshade hr in dark grey";
}

struct DimensionCase {
    const char* text;
    std::optional<double> value;
    bool percent = false;
};

TEST(WebPresentationalHintsTest, NumbersAreReadAsTheStandardSays) {
    const DimensionCase cases[] = {
        {"60", 60},         {" 12.5px", 12.5}, {"50%", 50, true},  {"-5", std::nullopt}, {"abc", std::nullopt},
        {"", std::nullopt}, {"7.", 7},         {"\t3%x", 3, true},
    };
    for (const DimensionCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto d = web::htmlDimension(c.text);
        ASSERT_EQ(d.has_value(), c.value.has_value());
        if (!d) continue;
        EXPECT_EQ(d->value, *c.value);
        EXPECT_EQ(d->percent, c.percent);
    }
    // A huge number is capped, within what the page's layout holds.
    const auto huge = web::htmlDimension("99999999999999999999999999999");
    ASSERT_TRUE(huge);
    EXPECT_GT(huge->value, 1e6);
    EXPECT_LT(huge->value, 1e9);
    EXPECT_EQ(web::htmlNonNegative("+10"), 10);
    EXPECT_EQ(web::htmlNonNegative(" 4abc"), 4);
    EXPECT_EQ(web::htmlNonNegative("-1"), std::nullopt);
    EXPECT_EQ(web::htmlNonNegative("x"), std::nullopt);
    EXPECT_GT(web::htmlNonNegative("99999999999999999999").value_or(0), 1000000);
    EXPECT_LT(web::htmlNonNegative("99999999999999999999").value_or(0), 1000000000);
    EXPECT_EQ(web::htmlLegacyFontSize("+2"), 5);
    EXPECT_EQ(web::htmlLegacyFontSize(" -9"), 1);
    EXPECT_EQ(web::htmlLegacyFontSize("99999999999999999999"), 7);
    EXPECT_EQ(web::htmlLegacyFontSize("+"), std::nullopt);
}

}  // namespace
}  // namespace presentational_hints
}  // namespace kest
