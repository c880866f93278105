// Text a browser adds to a page or sizes on its own, as Chromium does: the
// quotation marks round a <q>, the 13 px of monospace text at the default
// size, the Latin faces of the generic monospace and serif families, and
// the empty line a <br> ends where no line comes before it in its block.
// Pages at 320 px in the tests' fonts (tests/support/fonts); a shot of them
// is kept as web_text_marks.png.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/graphics.h"
#include "platform/ui/renderer.h"
#include "platform/ui/web/html_document.h"
#include "platform/ui/web/html_document_probe.h"
#include "tests/ui/render_support.h"

namespace kest {
namespace text_marks {
namespace {

using web::HtmlDocument;
using web::HtmlDocumentProbe;

// A page of the browser's defaults: no size or face of its own.
std::string plainPage(const std::string& body) { return "<!DOCTYPE html><html><body>" + body + "</body></html>"; }

// The style the measured pages of lines were drawn with.
std::string linesPage(const std::string& body) {
    return "<!DOCTYPE html><html><head><style>body{font-family:\"Noto Sans CJK SC\";font-size:16px;"
           "line-height:20px;width:304px}</style></head><body>" +
           body + "</body></html>";
}

std::unique_ptr<HtmlDocument> laidOutPage(const std::string& html) {
    auto doc = std::make_unique<HtmlDocument>(html, "http://127.0.0.1/");
    doc->layout(320, 504);
    return doc;
}

// A box as "x,y wxh", for readable failures.
std::string boxText(const Rect& r) {
    char text[96];
    std::snprintf(text, sizeof text, "%g,%g %gx%g", r.minX(), r.minY(), r.width(), r.height());
    return text;
}

std::map<std::string, Rect> boxesOf(const HtmlDocument& doc) {
    std::map<std::string, Rect> byId;
    for (const auto& b : HtmlDocumentProbe::boxes(doc))
        if (!b.id.empty()) byId[b.id] = b.box;
    return byId;
}

// --- quotation marks ------------------------------------------------------

struct QuoteCase {
    const char* name;
    const char* body;
    std::vector<std::string> texts;  // drawn, in order, on one line
};

class WebQuoteTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(WebQuoteTest, MarksAsChromiumSetsThem) {
    auto doc = laidOutPage(linesPage(GetParam().body));
    const auto drawn = HtmlDocumentProbe::drawing(*doc).texts;
    std::vector<std::string> texts;
    for (const auto& t : drawn) texts.push_back(t.text);
    EXPECT_EQ(texts, GetParam().texts);
    // Each mark takes its room on the line: every text starts where the one
    // before it ends.
    for (std::size_t i = 1; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].box.minY(), drawn[0].box.minY()) << drawn[i].text;
        EXPECT_EQ(drawn[i].box.minX(), drawn[i - 1].box.maxX()) << drawn[i].text;
    }
}

const QuoteCase kQuotes[] = {
    {"Chinese", "<p>甲<q>引用</q>乙</p>", {"甲", "“", "引", "用", "”", "乙"}},
    {"QuoteInAQuote", "<p><q>a<q>b<q>c</q></q></q></p>", {"“", "a", "‘", "b", "‘", "c", "’", "’", "”"}},
    // The page's own marks win.
    {"PageMarks", "<style>q::before{content:\"<\"}</style><p><q>a</q></p>", {"<", "a", "”"}},
};
INSTANTIATE_TEST_SUITE_P(Quotes, WebQuoteTest, testing::ValuesIn(kQuotes),
                         [](const auto& info) { return std::string(info.param.name); });

// --- monospace text --------------------------------------------------------

struct MonospaceCase {
    const char* name;
    const char* body;  // holds one text "x", whose font size is checked
    double size;       // as Chromium sets it
};

class WebMonospaceSizeTest : public testing::TestWithParam<MonospaceCase> {};

TEST_P(WebMonospaceSizeTest, SizedAsChromiumSizesIt) {
    auto doc = laidOutPage(plainPage(GetParam().body));
    std::vector<double> sizes;
    for (const auto& t : HtmlDocumentProbe::drawing(*doc).texts)
        if (t.text == "x") sizes.push_back(t.size);
    EXPECT_EQ(sizes, std::vector<double>{GetParam().size});
}

const MonospaceCase kMonospaceSizes[] = {
    {"Pre", "<pre>x</pre>", 13},
    {"Code", "<p><code>x</code></p>", 13},
    {"Kbd", "<kbd>x</kbd>", 13},
    {"Samp", "<samp>x</samp>", 13},
    {"Tt", "<tt>x</tt>", 13},
    {"CodeInPre", "<pre><code>x</code></pre>", 13},
    {"CodeInAHeading", "<h1><code>x</code></h1>", 26},
    {"PreOfTwoEm", "<pre style=\"font-size:2em\">x</pre>", 26},
    {"SansSerifInPre", "<pre><span style=\"font-family:sans-serif\">x</span></pre>", 16},
    // A size in px, on the element or above it, holds.
    {"CodeInTwentyPx", "<p style=\"font-size:20px\"><code>x</code></p>", 20},
    {"PreUnderAPageSize", "<div style=\"font-size:14px\"><div><pre>x</pre></div></div>", 14},
    {"PreOfFifteenPx", "<pre style=\"font-size:15px\">x</pre>", 15},
    // Only the generic family alone.
    {"MonospaceTwice", "<span style=\"font-family:monospace,monospace\">x</span>", 16},
    {"NamedFaceFirst", "<span style=\"font-family:'DejaVu Sans Mono',monospace\">x</span>", 16},
};
INSTANTIATE_TEST_SUITE_P(Sizes, WebMonospaceSizeTest, testing::ValuesIn(kMonospaceSizes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WebMonospaceTest, TenLinesOfPreAsTallAsChromiums) {
    // At 13 px a line of DejaVu Sans Mono is 15 px (Chromium rounds its
    // ascent, 12.07, and descent, 3.07, apiece); the <pre>'s margin of 1em
    // collapses with the body's 8 px. At 16 px in the CJK monospace face
    // the lines were 19 px and the margin 16.
    std::string lines;
    for (int i = 0; i < 10; ++i) lines += std::string(i ? "\n" : "") + "line " + std::to_string(i);
    auto doc = laidOutPage(plainPage("<pre id=p>" + lines + "</pre>"));
    EXPECT_EQ(boxText(boxesOf(*doc)["p"]), boxText(Rect{8, 13, 304, 150}));
}

// Figures, marks and blanks, which Pango takes for Chinese, in the Latin
// faces too: DejaVu Sans Mono's figures are 0.602 em wide, DejaVu Serif's
// 0.636 em (the CJK monospace face's are half an em).
struct FaceCase {
    const char* name;
    const char* body;
    const char* text;
    double width;
};

class WebGenericFaceTest : public testing::TestWithParam<FaceCase> {};

TEST_P(WebGenericFaceTest, LatinInTheBrowsersFace) {
    const FaceCase& c = GetParam();
    auto doc = laidOutPage(plainPage(c.body));
    const auto r = doc->rectOfText(c.text);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->width(), c.width, 1.0);
}

const FaceCase kFaces[] = {
    {"FiguresInCode", "<code>0123456789</code>", "0123456789", 78.26},
    {"TimesInPre", "<pre>05:30, 22:30</pre>", "05:30, 22:30", 93.91},
    {"FiguresInMonospace", "<div style=\"font-family:monospace;font-size:16px\">0123456789</div>", "0123456789", 96.33},
    {"FiguresInSerif", "<div style=\"font-family:serif\">0123456789</div>", "0123456789", 101.81},
};
INSTANTIATE_TEST_SUITE_P(Faces, WebGenericFaceTest, testing::ValuesIn(kFaces),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a <br> where no line comes before it ----------------------------------

struct BreakCase {
    const char* name;
    const char* body;
    Rect box;  // of the element "o", as Chromium lays it out
};

class WebOpeningBreakTest : public testing::TestWithParam<BreakCase> {};

TEST_P(WebOpeningBreakTest, EndsAnEmptyLineAsInChromium) {
    auto doc = laidOutPage(linesPage(GetParam().body));
    EXPECT_EQ(boxText(boxesOf(*doc)["o"]), boxText(GetParam().box));
}

const BreakCase kBreaks[] = {
    {"AtTheStart", "<div id=o><br>一</div>", {8, 8, 304, 40}},
    {"Alone", "<div id=o><br></div>", {8, 8, 304, 20}},
    {"TwoAtTheStart", "<div id=o><br><br>一</div>", {8, 8, 304, 60}},
    {"AtTheStartOfAnInline", "<div id=o><span><br>一</span></div>", {8, 8, 304, 40}},
    {"AfterABlock", "<div id=o><div>一</div><br>二</div>", {8, 8, 304, 60}},
    {"AfterABlockAtTheEnd", "<div id=o><div>一</div><br></div>", {8, 8, 304, 40}},
    // Before a block it ends its own line only.
    {"BeforeABlock", "<div id=o><br><div>一</div></div>", {8, 8, 304, 40}},
    {"BetweenLines", "<div id=o>一<br>二</div>", {8, 8, 304, 40}},
};
INSTANTIATE_TEST_SUITE_P(Breaks, WebOpeningBreakTest, testing::ValuesIn(kBreaks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WebOpeningBreakTest, TextAfterItOnTheSecondLine) {
    auto doc = laidOutPage(linesPage("<div><br>一</div>"));
    const auto r = doc->rectOfText("一");
    ASSERT_TRUE(r);
    // A 23 px line of the CJK face, centred in the second 20 px line.
    EXPECT_EQ(r->minY(), 26);
}

// --- drawn ---------------------------------------------------------------

// Whether the shot holds a dark pixel in `box` (page pixels).
bool inkIn(const Renderer& r, const Rect& box, double scale) {
    for (int y = int(box.minY() * scale); y < int(box.maxY() * scale); ++y)
        for (int x = int(box.minX() * scale); x < int(box.maxX() * scale); ++x)
            if ((r.pixel(x, y) & 0xff) < 0x80) return true;
    return false;
}

TEST(WebTextMarksTest, DrawnWhereLaidOut) {
    auto doc = laidOutPage(plainPage("<p>甲<q>引用</q>乙</p><pre>05:30 发车\n22:30 末班</pre>"
                                     "<div style=\"border:1px solid #888\"><br>上一行是空行</div>"
                                     "<p style=\"font-family:serif\">Serif 0123</p>"
                                     "<ol><li>一</li><div style=\"display:list-item\">二</div><li>三</li></ol>"));
    constexpr double kScale = 2;
    Renderer r(Size{320, 568}, kScale);
    cairo_t* cr = cairo_create(r.surface());
    {
        Graphics g(cr);
        g.fillRect(Rect{0, 0, double(r.pixelWidth()), double(r.pixelHeight())}, Color::white());
        g.scale(kScale, kScale);
        doc->draw(g, Rect{0, 0, 320, 568});
    }
    cairo_destroy(cr);
    keepArtefact(r, "web_text_marks");
    for (const char* text : {"“", "”", "05:30", "上一行是空行", "0123", "2.", "3."}) {
        const auto box = doc->rectOfText(text);
        ASSERT_TRUE(box) << text;
        EXPECT_TRUE(inkIn(r, *box, kScale)) << text;
    }
    // The empty line above the text, inside the box's border, is blank.
    const auto below = doc->rectOfText("上一行是空行");
    ASSERT_TRUE(below);
    EXPECT_FALSE(inkIn(r, Rect{below->minX(), below->minY() - 16, 100, 14}, kScale));
}

}  // namespace
}  // namespace text_marks
}  // namespace kest
