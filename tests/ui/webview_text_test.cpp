// A web page's text as a browser sets it: each face's line as tall as that
// face's own ascent and descent, words as wide as a browser's so that a line
// holds as many, generic families resolved as a browser resolves them,
// every letter on the line's baseline whichever face Pango picked for it,
// and text-transform over the whole of Unicode. The numbers were measured
// once in Chromium at scale 2, 320 px wide, under the tests' own fonts
// (tests/support/fonts), where Arial is Liberation Sans.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/web/html_document.h"
#include "platform/ui/web/html_document_probe.h"
#include "tests/ui/render_support.h"

namespace kest {
namespace {

const std::string kPage = "http://site.invalid/";

std::string styledDiv(const std::string& style, const std::string& body) {
    return "<!DOCTYPE html><html><body><div style=\"" + style + "\">" + body + "</div></body></html>";
}

// The number of words on each line, in order.
std::vector<int> wordsPerLine(const std::vector<web::HtmlWord>& words) {
    std::vector<int> lines;
    double top = -1;
    for (const auto& w : words) {
        if (lines.empty() || w.box.minY() > top + 1) {
            lines.push_back(0);
            top = w.box.minY();
        }
        ++lines.back();
    }
    return lines;
}

// Five lines of "Hxg", each a block of its own, at 32 px: Chromium's
// heights. A face's line is its own ascent, descent and line gap (which
// Liberation Sans has), not the CJK fallback's (46 px at 32 px). At 32 px
// a line of each face is a whole number of pixels at scale 2 as well.
struct LineCase {
    const char* family;
    double fiveLines;
};

class WebTextLineHeightTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(WebTextLineHeightTest, FiveLinesAsTallAsInChromium) {
    const LineCase& c = GetParam();
    std::string lines;
    for (int i = 0; i < 5; ++i) lines += "<div>Hxg</div>";
    web::HtmlDocument doc(styledDiv(std::string("font-size:32px;font-family:") + c.family, lines), kPage);
    doc.layout(320, 504);
    const auto& words = doc.words();
    ASSERT_EQ(words.size(), 5u);
    EXPECT_EQ(words.back().box.maxY() - words.front().box.minY(), c.fiveLines) << c.family;
}

INSTANTIATE_TEST_SUITE_P(Faces, WebTextLineHeightTest,
                         ::testing::Values(LineCase{"'DejaVu Sans'", 185}, LineCase{"Arial,sans-serif", 185},
                                           LineCase{"monospace", 185}));

// A line of `line-height: normal` as tall as Chromium's where it holds
// Chinese set in a Latin face's fallback: it grows by the CJK face's ascent
// and descent, in the element's own words and in its children's; a line of
// Latin alone keeps its face's height, and a line height given holds.
struct ChineseLineCase {
    const char* name;
    const char* style;
    const char* body;
    double height;  // the block's, as Chromium draws it
};

class WebTextChineseLineTest : public ::testing::TestWithParam<ChineseLineCase> {};

TEST_P(WebTextChineseLineTest, LinesAsTallAsInChromium) {
    const ChineseLineCase& c = GetParam();
    web::HtmlDocument doc("<!DOCTYPE html><html><body><div id=t style=\"" + std::string(c.style) + "\">" + c.body +
                              "</div></body></html>",
                          kPage);
    doc.layout(320, 504);
    for (const auto& b : web::HtmlDocumentProbe::boxes(doc))
        if (b.id == "t") {
            EXPECT_EQ(b.box.height(), c.height);
        }
}

INSTANTIATE_TEST_SUITE_P(
    Faces, WebTextChineseLineTest,
    ::testing::Values(
        ChineseLineCase{"Arial32", "font-size:32px;font-family:Arial,'Microsoft YaHei',sans-serif", "汉字", 46},
        ChineseLineCase{"Helvetica32", "font-size:32px;font-family:Helvetica", "汉字", 46},
        ChineseLineCase{"LatinAlone32", "font-size:32px;font-family:Arial", "Hxg", 37},
        ChineseLineCase{"ThreeLines32", "font-size:32px;font-family:Arial,'Microsoft YaHei',sans-serif",
                        "汉字<br>Hxg<br>Bus 汉字 stop", 129},
        ChineseLineCase{"Arial16", "font-size:16px;font-family:Arial", "x 汉字", 23},
        ChineseLineCase{"InAChild16", "font-size:16px;font-family:Arial", "x <b>汉字</b>", 23},
        ChineseLineCase{"DejaVu16", "font-size:16px;font-family:'DejaVu Sans'", "汉字", 23},
        ChineseLineCase{"DejaVuLatin16", "font-size:16px;font-family:'DejaVu Sans'", "Hxg", 19},
        ChineseLineCase{"LineHeightGiven", "font-size:16px;font-family:Arial;line-height:20px", "汉字", 20}),
    [](const auto& info) { return std::string(info.param.name); });

// Text at 14 px in a 300 px box breaks into the lines Chromium gives it:
// no rounding of word or space widths may add up along a line.
struct BreakCase {
    const char* name;
    const char* family;
    std::string text;
    std::vector<int> wordsPerLine;
};

std::string oneLetterWords() {
    std::string s;
    for (int i = 0; i < 78; ++i) s += std::string(s.empty() ? "" : " ") + char('a' + i % 26);
    return s;
}

const char* const kParagraph =
    "The buses on this line run every eight minutes from half past five in the morning until half past ten at "
    "night. Passengers with a transit card pay one yuan; others pay two. Please have your fare ready, keep your "
    "bags off the seats and let people get off before you get on.";

class WebTextBreakTest : public ::testing::TestWithParam<BreakCase> {};

TEST_P(WebTextBreakTest, LinesHoldWhatChromiumsHold) {
    const BreakCase& c = GetParam();
    web::HtmlDocument doc(styledDiv(std::string("width:300px;font-size:14px;font-family:") + c.family, c.text), kPage);
    doc.layout(320, 504);
    EXPECT_EQ(wordsPerLine(doc.words()), c.wordsPerLine);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WebTextBreakTest,
    ::testing::Values(BreakCase{"LettersCjk", "'Noto Sans CJK SC'", oneLetterWords(), {28, 28, 22}},
                      BreakCase{"LettersDejaVu", "'DejaVu Sans'", oneLetterWords(), {24, 24, 24, 6}},
                      BreakCase{"EnglishCjk", "'Noto Sans CJK SC'", kParagraph, {9, 9, 8, 8, 9, 10}},
                      BreakCase{"EnglishDejaVu", "'DejaVu Sans'", kParagraph, {8, 8, 7, 8, 7, 8, 7}}),
    [](const auto& info) { return std::string(info.param.name); });

// A run at 16 px in a family list, as wide as Chromium draws it: generic
// families resolve to their own faces (DejaVu Sans Mono for monospace,
// DejaVu Serif for serif), Arial to Liberation Sans, with Chinese in a CJK
// face.
struct FamilyCase {
    const char* name;
    const char* family;
    const char* text;
    double width;
};

class WebTextFamilyTest : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(WebTextFamilyTest, RunAsWideAsInChromium) {
    const FamilyCase& c = GetParam();
    web::HtmlDocument doc(styledDiv(std::string("font-size:16px;font-family:") + c.family, c.text), kPage);
    doc.layout(320, 504);
    auto r = doc.rectOfText(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_NEAR(r->width(), c.width, 1.0) << c.family << " " << c.text;
}

INSTANTIATE_TEST_SUITE_P(Families, WebTextFamilyTest,
                         ::testing::Values(FamilyCase{"MonospaceNarrow", "monospace", "iiiiiiiiii", 96.33},
                                           FamilyCase{"MonospaceWide", "monospace", "MMMMMMMMMM", 96.33},
                                           FamilyCase{"MonospaceChinese", "monospace", "MMMMM中文", 80.17},
                                           FamilyCase{"SerifNarrow", "serif", "iiiiiiiiii", 51.17},
                                           FamilyCase{"SerifWide", "serif", "MMMMMMMMMM", 163.83},
                                           FamilyCase{"SansSerif", "sans-serif", "MMMMMMMMMM", 138.05},
                                           FamilyCase{"ArialThenSansSerif", "Arial,sans-serif", "MMMMMMMMMM", 133.28}),
                         [](const auto& info) { return std::string(info.param.name); });

// Text-transform maps case over the whole of Unicode.
struct TransformCase {
    const char* name;
    const char* transform;
    const char* text;
    const char* shown;
};

class WebTextTransformTest : public ::testing::TestWithParam<TransformCase> {};

TEST_P(WebTextTransformTest, CaseMappedAsCssAsks) {
    const TransformCase& c = GetParam();
    web::HtmlDocument doc(styledDiv(std::string("text-transform:") + c.transform, c.text), kPage);
    doc.layout(320, 504);
    std::string shown;
    for (const auto& w : doc.words()) shown += (shown.empty() ? "" : " ") + w.text;
    EXPECT_EQ(shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Transforms, WebTextTransformTest,
                         ::testing::Values(TransformCase{"UpperSharpS", "uppercase", "straße élan", "STRASSE ÉLAN"},
                                           TransformCase{"LowerGreek", "lowercase", "ÉLAN ΟΔΟΣ", "élan οδος"},
                                           TransformCase{"CapitalizeKeepsTheRest", "capitalize", "élan über mcDonald",
                                                         "Élan Über McDonald"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where each colour's ink lies on a white surface: its top and bottom rows.
struct Ink {
    int top = -1;
    int bottom = -1;
};

// Red, green and blue text on white, told apart by the channel that stays
// high where the others fade.
Ink inkOf(const std::vector<unsigned>& pixels, int width, int channel) {
    Ink ink;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const int c[3] = {int(pixels[i] >> 16) & 255, int(pixels[i] >> 8) & 255, int(pixels[i]) & 255};
        const int a = c[(channel + 1) % 3], b = c[(channel + 2) % 3];
        if (c[channel] < 200 || a > 128 || b > 128 || std::abs(a - b) > 24) continue;
        const int y = int(i) / width;
        if (ink.top < 0) ink.top = y;
        ink.bottom = y;
    }
    return ink;
}

// A run beside an "H" in the CJK face (blue), on one line at 32 px: its
// ink lies where Chromium draws it against that "H", rows counted from the
// H's top and bottom at scale 1, whichever face Pango picked for it: a
// named Latin face, or a fallback face for a mark the CJK face lacks.
struct BaselineCase {
    const char* name;
    const char* run;  // red
    int top;          // the run's top ink row less the H's
    int bottom;       // the run's bottom ink row less the H's
};

class WebTextBaselineTest : public ::testing::TestWithParam<BaselineCase> {};

TEST_P(WebTextBaselineTest, RunsStandOnTheLinesBaseline) {
    const BaselineCase& c = GetParam();
    web::HtmlDocument doc(
        styledDiv("font-size:32px", std::string(c.run) + "<span style=\"color:#00f;font-family:'Noto Sans CJK "
                                                         "SC'\">H</span>"),
        kPage);
    doc.layout(320, 504);
    constexpr int kWidth = 320, kHeight = 80;
    const auto pixels = drawnOnWhite(
        kWidth, kHeight,
        [&](Graphics& g) {
            doc.draw(g, Rect{0, 0, kWidth, kHeight});
        },
        std::string("web_text_baseline_") + c.name);
    const Ink run = inkOf(pixels, kWidth, 0), h = inkOf(pixels, kWidth, 2);
    ASSERT_GE(run.top, 0);
    ASSERT_GE(h.top, 0);
    EXPECT_NEAR(run.top - h.top, c.top, 1);
    EXPECT_NEAR(run.bottom - h.bottom, c.bottom, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, WebTextBaselineTest,
    ::testing::Values(
        BaselineCase{"DejaVuH", "<span style=\"color:#f00;font-family:'DejaVu Sans',sans-serif\">H</span>", 1, 0},
        BaselineCase{"DejaVuMonoH", "<span style=\"color:#f00;font-family:'DejaVu Sans Mono'\">H</span>", 1, 0},
        BaselineCase{"CheckMark", "<span style=\"color:#f00;font-family:'Noto Sans CJK SC'\">✔</span>", 4, -3},
        BaselineCase{"Arrow", "<span style=\"color:#f00;font-family:'Noto Sans CJK SC'\">➜</span>", 6, -2}),
    [](const auto& info) { return std::string(info.param.name); });

// Chinese in a Latin face on a second line, drawn at scale 2 under a blue
// bar of 40 px and a line of Latin: its ink lies where Chromium draws it,
// inside its own line box (rows of the device, at most two rows off: the
// Latin line at 16 px is 18.5 px tall in Chromium, 18 here).
struct InkCase {
    const char* name;
    int size;
    int top, bottom;  // the ink's first and last rows in Chromium
};

class WebTextChineseInkTest : public ::testing::TestWithParam<InkCase> {};

TEST_P(WebTextChineseInkTest, GlyphsLieWhereChromiumDrawsThem) {
    const InkCase& c = GetParam();
    web::HtmlDocument doc("<!DOCTYPE html><html><body style=\"margin:0\"><div style=\"height:40px;"
                          "background:#00f\"></div><div style=\"font-size:" +
                              std::to_string(c.size) +
                              "px;font-family:Arial;color:#f00\"><span style=\"color:#00f\">Hxg</span><br>"
                              "髙鼎汉字</div></body></html>",
                          kPage);
    doc.layout(320, 504);
    constexpr int kWidth = 640, kHeight = 240;
    const auto pixels = drawnOnWhite(kWidth, kHeight, [&](Graphics& g) {
        g.scale(2, 2);
        doc.draw(g, Rect{0, 0, kWidth / 2.0, kHeight / 2.0});
    });
    const Ink ink = inkOf(pixels, kWidth, 0);
    ASSERT_GE(ink.top, 0);
    EXPECT_NEAR(ink.top, c.top, 2);
    EXPECT_NEAR(ink.bottom, c.bottom, 2);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WebTextChineseInkTest,
                         ::testing::Values(InkCase{"Size16", 16, 127, 156}, InkCase{"Size32", 32, 174, 233}),
                         [](const auto& info) { return std::string(info.param.name); });

// A negative font size is invalid, and CSS ignores it: the text keeps the
// size it inherits and its line, where litehtml would hide it and move
// the next block up.
TEST(WebTextNegativeSizeTest, TextKeepsTheSizeItInherits) {
    web::HtmlDocument doc("<!DOCTYPE html><html><body><div style=\"font-size:20px\"><div id=k>text</div>"
                          "<div id=n style=\"font-size:-5px\">text</div><style>#m{font-size:-1em}</style>"
                          "<div id=m>text</div></div></body></html>",
                          kPage);
    doc.layout(320, 504);
    std::map<std::string, Rect> boxes;
    for (const auto& b : web::HtmlDocumentProbe::boxes(doc))
        if (!b.id.empty()) boxes[b.id] = b.box;
    ASSERT_GT(boxes["k"].height(), 20);
    EXPECT_EQ(boxes["n"].height(), boxes["k"].height());
    EXPECT_EQ(boxes["m"].height(), boxes["k"].height());
    const auto texts = web::HtmlDocumentProbe::drawing(doc).texts;
    ASSERT_EQ(texts.size(), 3u);
    for (const auto& t : texts) EXPECT_EQ(t.size, 20);
}

// A page whose text is measured again and again: a select's label at every
// layout, a numbered item's marker at every drawing, and all the text where
// a media query's answer changes with the width.
std::string steadyPage(const std::string& title) {
    return "<!DOCTYPE html><html><head><title>" + title +
           "</title><style>#p { width:174px; font-family:'DejaVu Sans'; font-size:14px }"
           " @media (min-width:500px) { #p { width:300px } }</style></head><body>"
           "<div style=\"width:203px\"><select><option>Shanghai Hongqiao</option></select> iiii</div>"
           "<p id=p>Test passes if 5 multi-colored squares are identical, and the buses on this line run every "
           "eight minutes from half past five until half past ten at night.</p>"
           "<ol><li>one</li><li>two</li></ol></body></html>";
}

// Every box alike, in order; the first that differs is reported.
void expectSameBoxes(const std::vector<web::ProbedBox>& got, const std::vector<web::ProbedBox>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        if (!(got[i] == want[i])) {
            ADD_FAILURE() << "box " << i << " <" << got[i].tag << "> at " << got[i].box.x() << "," << got[i].box.y()
                          << " " << got[i].box.width() << "x" << got[i].box.height() << ", wanted at "
                          << want[i].box.x() << "," << want[i].box.y() << " " << want[i].box.width() << "x"
                          << want[i].box.height();
            return;
        }
}

TEST(WebTextSteadyTest, BoxesDependOnThePageAndTheWidthAlone) {
    web::HtmlDocument fresh(steadyPage("A"), kPage);
    fresh.layout(320, 504);
    const auto once = web::HtmlDocumentProbe::boxes(fresh);
    web::HtmlDocument wide(steadyPage("A"), kPage);
    wide.layout(600, 504);
    const auto wideOnce = web::HtmlDocumentProbe::boxes(wide);

    web::HtmlDocument doc(steadyPage("A"), kPage);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        doc.layout(320, 504);
        web::HtmlDocumentProbe::drawing(doc);
        doc.layout(320, 504);
        expectSameBoxes(web::HtmlDocumentProbe::boxes(doc), once);
        doc.layout(600, 504);
        web::HtmlDocumentProbe::drawing(doc);
        expectSameBoxes(web::HtmlDocumentProbe::boxes(doc), wideOnce);
    }
}

TEST(WebTextSteadyTest, TextElsewhereMovesNoWord) {
    web::HtmlDocument one(steadyPage("A"), kPage), other(steadyPage("A A"), kPage);
    one.layout(320, 504);
    other.layout(320, 504);
    std::vector<Rect> oneBoxes, otherBoxes;
    for (const auto& w : one.words()) oneBoxes.push_back(w.box);
    for (const auto& w : other.words()) otherBoxes.push_back(w.box);
    EXPECT_EQ(oneBoxes, otherBoxes);
}

}  // namespace
}  // namespace kest
