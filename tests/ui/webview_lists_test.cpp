// List items as a browser numbers and draws them: every item numbered once
// a layout, however long the list, whatever element the page shows as one; markers written in their list style's
// range and never past the int limits; `type` on lists and items; markers on
// the baseline of their item's first line. The marker texts and baselines
// were measured once in Debian's Chromium under the tests' fonts (320 px
// window, standards mode) and are written here.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/web/html_document.h"
#include "platform/ui/web/html_document_probe.h"

namespace kest {
namespace web_lists {
namespace {

using web::HtmlDocument;
using web::HtmlDocumentProbe;

std::string listPage(const std::string& body, const std::string& family = "\"Noto Sans CJK SC\"") {
    return "<!DOCTYPE html><html><head><style>body{font-family:" + family +
           ";font-size:16px;line-height:20px;width:304px;margin:8px}</style></head><body>" + body + "</body></html>";
}

std::unique_ptr<HtmlDocument> laidOutList(const std::string& html) {
    auto doc = std::make_unique<HtmlDocument>(html, "http://127.0.0.1/");
    doc->layout(320, 504);
    return doc;
}

// The markers drawn as text, in order: every text but the items' "x".
std::vector<std::string> markerTexts(HtmlDocument& doc) {
    std::vector<std::string> markers;
    for (const auto& t : HtmlDocumentProbe::drawing(doc).texts)
        if (t.text != "x") markers.push_back(t.text);
    return markers;
}

std::string items(int n) {
    std::string html;
    for (int i = 0; i < n; ++i) html += "<li>x</li>";
    return html;
}

// --- cost ---------------------------------------------------------------

TEST(WebListTest, NumbersEachItemOnceALayout) {
    // litehtml's own <li> counts the items before it: 2,000 items were two
    // million steps. Lists inside a list and items outside any list count
    // once each too.
    auto doc = laidOutList(listPage("<ol>" + items(2000) + "</ol><div style=\"list-style-type:decimal\">" + items(300) +
                                    "</div><ol><li>x<ol>" + items(200) + "</ol></li></ol>"));
    EXPECT_EQ(HtmlDocumentProbe::listWork(*doc).itemsNumbered, 2501u);
    doc->layout(320, 504);
    doc->layout(200, 504);
    EXPECT_EQ(HtmlDocumentProbe::listWork(*doc).itemsNumbered, 3u * 2501);

    const auto markers = markerTexts(*doc);
    ASSERT_EQ(markers.size(), 2501u);
    EXPECT_EQ(markers[1999], "2000.");
    EXPECT_EQ(markers[2000], "1.");
    EXPECT_EQ(markers[2299], "300.");
    EXPECT_EQ(markers[2500], "200.");
}

TEST(WebListTest, MakesEachMarkerOnceALayoutForTheItemsDrawn) {
    // A marker's text is made and measured at the first draw that shows it,
    // not again at every frame. A lower-roman list from 2,000,000,000 once
    // drew markers of two million letters, shaped at every frame.
    auto doc =
        laidOutList(listPage("<ol start=\"2000000000\" style=\"list-style-type:lower-roman\">" + items(50) + "</ol>"));
    EXPECT_EQ(HtmlDocumentProbe::listWork(*doc).markersMade, 0u);
    const auto markers = markerTexts(*doc);
    ASSERT_EQ(markers.size(), 50u);
    EXPECT_EQ(markers.front(), "2000000000.");
    EXPECT_EQ(HtmlDocumentProbe::listWork(*doc).markersMade, 50u);
    HtmlDocumentProbe::drawing(*doc);
    HtmlDocumentProbe::drawing(*doc);
    EXPECT_EQ(HtmlDocumentProbe::listWork(*doc).markersMade, 50u);
    doc->layout(320, 504);
    HtmlDocumentProbe::drawing(*doc);
    EXPECT_EQ(HtmlDocumentProbe::listWork(*doc).markersMade, 100u);
}

// --- numbers and their texts ----------------------------------------------

struct MarkerCase {
    const char* name;
    const char* body;
    std::vector<std::string> markers;
};

class WebListMarkerTest : public testing::TestWithParam<MarkerCase> {};

TEST_P(WebListMarkerTest, AsChromiumWritesThem) {
    auto doc = laidOutList(listPage(GetParam().body));
    EXPECT_EQ(markerTexts(*doc), GetParam().markers);
}

const MarkerCase kNumbered[] = {
    {"DecimalFromZero", "<ol start=\"0\"><li>x<li>x</ol>", {"0.", "1."}},
    {"DecimalNegative", "<ol start=\"-3\"><li>x<li>x</ol>", {"-3.", "-2."}},
    // Numbers stop at the int limits rather than wrap, as Chromium's do.
    {"DecimalAtTheIntLimit", "<ol start=\"2147483647\"><li>x<li>x</ol>", {"2147483647.", "2147483647."}},
    {"ReversedAtTheIntLimit", "<ol reversed start=\"-2147483648\"><li>x<li>x</ol>", {"-2147483648.", "-2147483648."}},
    // A start past the int limit is no start.
    {"StartPastTheIntLimit", "<ol start=\"3000000000\"><li>x<li>x</ol>", {"1.", "2."}},
    {"StartNotANumber", "<ol start=\"abc\"><li>x</ol>", {"1."}},
    {"StartWithTrailingText", "<ol start=\" 7th\"><li>x</ol>", {"7."}},
    {"LeadingZero",
     "<ol start=\"-1\" style=\"list-style-type:decimal-leading-zero\"><li>x<li>x<li>x</ol>",
     {"-1.", "00.", "01."}},
    {"LowerRomanToItsEnd",
     "<ol start=\"3998\" style=\"list-style-type:lower-roman\"><li>x<li>x<li>x</ol>",
     {"mmmcmxcviii.", "mmmcmxcix.", "4000."}},
    {"UpperRomanFromBelowOne",
     "<ol start=\"-1\" style=\"list-style-type:upper-roman\"><li>x<li>x<li>x</ol>",
     {"-1.", "0.", "I."}},
    {"RomanPastItsRange",
     "<ol start=\"2000000000\" style=\"list-style-type:upper-roman\"><li>x<li>x</ol>",
     {"2000000000.", "2000000001."}},
    {"LowerAlphaFromZero", "<ol start=\"0\" style=\"list-style-type:lower-alpha\"><li>x<li>x</ol>", {"0.", "a."}},
    {"LowerAlphaPastZ", "<ol start=\"26\" style=\"list-style-type:lower-latin\"><li>x<li>x</ol>", {"z.", "aa."}},
    {"UpperAlpha", "<ol start=\"703\" style=\"list-style-type:upper-alpha\"><li>x</ol>", {"AAA."}},
    {"AlphaAtTheIntLimit",
     "<ol start=\"2147483646\" style=\"list-style-type:lower-alpha\"><li>x<li>x<li>x</ol>",
     {"fxshrxv.", "fxshrxw.", "fxshrxw."}},
    {"LowerGreek", "<ol start=\"24\" style=\"list-style-type:lower-greek\"><li>x<li>x</ol>", {"ω.", "αα."}},
    {"CjkIdeographicTens",
     "<ol start=\"10\" style=\"list-style-type:cjk-ideographic\"><li>x<li>x</ol>",
     {"十、", "十一、"}},
    {"CjkIdeographicZeros",
     "<ol start=\"0\" style=\"list-style-type:cjk-ideographic\"><li>x</ol>"
     "<ol start=\"101\" style=\"list-style-type:cjk-ideographic\"><li>x</ol>"
     "<ol start=\"1010\" style=\"list-style-type:cjk-ideographic\"><li>x</ol>",
     {"零、", "一百零一、", "一千零一十、"}},
    {"CjkIdeographicEnds",
     "<ol start=\"-5\" style=\"list-style-type:cjk-ideographic\"><li>x</ol>"
     "<ol start=\"9999\" style=\"list-style-type:cjk-ideographic\"><li>x</ol>",
     {"負五、", "九千九百九十九、"}},
    {"Reversed", "<ol reversed><li>x<li>x<li>x</ol>", {"3.", "2.", "1."}},
    {"ReversedFromStart", "<ol reversed start=\"5\"><li>x<li>x</ol>", {"5.", "4."}},
    {"ItemValue", "<ol><li>x<li value=\"10\">x<li>x</ol>", {"1.", "10.", "11."}},
    // An item belongs to its nearest list, through other boxes; one outside
    // any list is counted among its siblings.
    {"ItemsInsideABox", "<ol><li>x</li><div><li>x</li></div><li>x</li></ol>", {"1.", "2.", "3."}},
    {"ItemsOutsideAnyList", "<div style=\"list-style-type:decimal\"><li>x<li>x</div>", {"1.", "2."}},
    {"HiddenItemsUncounted", "<ol><li>x<li style=\"display:none\">x<li>x</ol>", {"1.", "2."}},
    {"BlockItemsUncounted", "<ol><li style=\"display:block\">x<li>x</ol>", {"1."}},
    // Any element shown as a list item is numbered with the items round it;
    // `value` is an <li>'s alone.
    {"OtherElementsAsItems",
     "<ol><li>x</li><div style=\"display:list-item\">x</div><li>x</li></ol>",
     {"1.", "2.", "3."}},
    {"ParagraphsAsItems",
     "<ol start=\"4\"><p style=\"display:list-item;margin:0\">x</p><span style=\"display:list-item\">x</span></ol>",
     {"4.", "5."}},
    {"ValueOnAnItemOnly", "<ol><div style=\"display:list-item\" value=\"7\">x</div><li>x</li></ol>", {"1.", "2."}},
    {"OtherElementsReversed",
     "<ol reversed><div style=\"display:list-item\">x</div><li>x</li><div style=\"display:list-item\">x</div></ol>",
     {"3.", "2.", "1."}},
};
INSTANTIATE_TEST_SUITE_P(Numbers, WebListMarkerTest, testing::ValuesIn(kNumbered),
                         [](const auto& info) { return std::string(info.param.name); });

// `type` as the HTML standard maps it, case by case for ol and li, in any
// case for ul; below the page's own rules.
const MarkerCase kTypes[] = {
    {"UpperAlphaList", "<ol type=\"A\"><li>x<li>x</ol>", {"A.", "B."}},
    {"LowerAlphaList", "<ol type=\"a\"><li>x<li>x</ol>", {"a.", "b."}},
    {"LowerRomanFromStart", "<ol type=\"i\" start=\"3\"><li>x<li>x</ol>", {"iii.", "iv."}},
    {"UpperRomanList", "<ol type=\"I\"><li>x<li>x</ol>", {"I.", "II."}},
    {"DecimalInsideAlpha", "<ol type=\"a\"><li>x<ol type=\"1\"><li>x</ol></ol>", {"a.", "1."}},
    {"OneItem", "<ol><li>x<li>x<li type=\"a\">x<li type=\"I\">x</ol>", {"1.", "2.", "c.", "IV."}},
    {"PageRuleWins", "<style>.d{list-style-type:decimal}</style><ol type=\"a\" class=\"d\"><li>x</ol>", {"1."}},
    {"StyleAttributeWins", "<ol type=\"A\" style=\"list-style-type:decimal\"><li>x</ol>", {"1."}},
    {"ShapeOnANumberedList", "<ol type=\"disc\"><li>x</ol>", {"1."}},
    {"ItemTypeNone", "<ol><li type=\"none\">x<li>x</ol>", {"2."}},
};
INSTANTIATE_TEST_SUITE_P(Types, WebListMarkerTest, testing::ValuesIn(kTypes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WebListTest, ShapeTypesOnUnorderedLists) {
    auto doc = laidOutList(listPage("<ul type=\"SQUARE\"><li>x</ul><ul type=\"circle\"><li>x<li type=\"disc\">x</ul>"
                                    "<ul><li type=\"Square\">x</ul><ol><li type=\"circle\">x</ol>"));
    std::vector<std::string> kinds;
    for (const auto& m : HtmlDocumentProbe::drawing(*doc).markers) kinds.push_back(m.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"square", "circle", "disc", "square", "circle"}));
}

// --- where the marker stands --------------------------------------------

struct BaselineCase {
    const char* name;
    const char* family;
    const char* body;  // one item whose first word is "1."
    double chromium;   // the first line's baseline, from the page's top, as Chromium draws it
};

class WebListBaselineTest : public testing::TestWithParam<BaselineCase> {};

TEST_P(WebListBaselineTest, MarkerOnTheFirstLinesBaselineAsInChromium) {
    // litehtml put a numbered marker at the top of its line: in a 40 px line
    // of 16 px text it stood 8 px above the item's text.
    const BaselineCase& c = GetParam();
    auto doc = laidOutList(listPage(c.body, c.family));
    const auto texts = HtmlDocumentProbe::drawing(*doc).texts;
    ASSERT_EQ(texts.size(), 2u);  // the marker, then the item's word
    const auto& marker = texts[0];
    const auto& word = texts[1];
    EXPECT_EQ(word.text, "1.");
    EXPECT_EQ(marker.text, c.name == std::string("CjkIdeographic") ? "一、" : "1.");
    EXPECT_EQ(marker.baseline, word.baseline);
    EXPECT_LE(std::abs(marker.baseline - c.chromium), 1.0) << marker.baseline;
    // Right-aligned before the content, a space before it where the suffix
    // ends in one.
    EXPECT_LE(marker.box.maxX(), 48);
    EXPECT_GT(marker.box.maxX(), 42);
}

const BaselineCase kBaselines[] = {
    {"TallLine", "\"Noto Sans CJK SC\"", "<ol style=\"margin:0;line-height:40px\"><li>1.</ol>", 34.5},
    {"SmallText", "\"Noto Sans CJK SC\"", "<ol style=\"margin:0;font-size:12px;line-height:18px\"><li>1.</ol>", 22},
    {"TallLineArial", "Arial", "<ol style=\"margin:0;line-height:40px\"><li>1.</ol>", 33.5},
    {"SmallTextArial", "Arial", "<ol style=\"margin:0;font-size:12px;line-height:18px\"><li>1.</ol>", 20.5},
    {"FirstLineInABlock", "Arial", "<ol style=\"margin:0;line-height:40px\"><li><p style=\"margin:0\">1.</p></ol>",
     33.5},
    // A float is not on the line.
    {"FloatBeforeTheText", "\"Noto Sans CJK SC\"",
     "<ol style=\"margin:0;line-height:40px\"><li><img style=\"float:left\" width=\"10\" height=\"60\">1.</ol>", 34.5},
    {"CjkIdeographic", "\"Noto Sans CJK SC\"",
     "<ol style=\"margin:0;line-height:40px;list-style-type:cjk-ideographic\"><li>1.</ol>", 34.5},
};
INSTANTIATE_TEST_SUITE_P(Lines, WebListBaselineTest, testing::ValuesIn(kBaselines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace web_lists
}  // namespace kest
