// Selector matching on the page's element classes (selector_match.h): a
// table of selectors over one small page, each with the elements CSS says
// it matches, held to litehtml's own elements where litehtml answers as CSS
// does, and to CSS where it does not (`$=`, an empty value). Chains of
// combinators over deep nesting and long runs of siblings still match only
// where the whole chain does, and a restyle matches as the first styling.
// A long font family list picks the face of its
// first name the system has.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/web/html_document.h"
#include "platform/ui/web/html_document_probe.h"

namespace kest {
namespace selectors {
namespace {

using web::HtmlDocument;
using web::HtmlDocumentProbe;

// The page's elements are blocks 50 px wide; the selector asked about
// makes the ones it matches 7 px wide.
std::string pageWith(const std::string& selector, const std::string& body) {
    return "<html><head><style>body *{display:block;width:50px;margin:0;padding:0} " + selector +
           "{width:7px !important}</style></head><body>" + body + "</body></html>";
}

// The ids of the elements 7 px wide, once laid out.
std::set<std::string> matched(std::unique_ptr<HtmlDocument> doc) {
    doc->layout(320, 568);
    std::set<std::string> ids;
    for (const auto& b : HtmlDocumentProbe::boxes(*doc))
        if (!b.id.empty() && b.box.width() == 7) ids.insert(b.id);
    return ids;
}

std::set<std::string> matchedByPage(const std::string& html) {
    return matched(std::make_unique<HtmlDocument>(html, "http://127.0.0.1/"));
}

const std::string kBody = R"html(
<div id="a" class="x y" lang="en-US">
  <p id="p1" title="a.pdf"></p>
  <p id="p2" class="y"></p>
  <span id="s1"></span>
  <p id="p3"><a id="l1" href="doc.pdf"></a><a id="l2" href="http://host/pdf"></a></p>
  <div id="b"><div id="c"><p id="p4"></p></div></div>
</div>
<ul id="u"><li id="i1"></li><li id="i2"></li><li id="i3"></li><li id="i4"></li><li id="i5"></li></ul>
)html";

struct SelectorCase {
    const char* selector;
    std::set<std::string> ids;  // what CSS matches
    bool asLitehtml;            // litehtml's own elements match the same
};

const SelectorCase kCases[] = {
    {"div p", {"p1", "p2", "p3", "p4"}, true},
    {"div div div p", {"p4"}, true},
    {"div div div div p", {}, true},
    {"#a > p", {"p1", "p2", "p3"}, true},
    {"div > div > p", {"p4"}, true},
    {".x p.y", {"p2"}, true},
    {"p + p", {"p2"}, true},
    {"span + p", {"p3"}, true},
    {"p ~ p", {"p2", "p3"}, true},
    {"p ~ div", {"b"}, true},
    {"p + p ~ div p", {"p4"}, true},
    {"li + li + li", {"i3", "i4", "i5"}, true},
    {"li ~ li ~ li ~ li", {"i4", "i5"}, true},
    {"li:first-child", {"i1"}, true},
    {"li:last-child", {"i5"}, true},
    {"li:nth-child(2n+1)", {"i1", "i3", "i5"}, true},
    {"li:nth-child(even)", {"i2", "i4"}, true},
    {"li:nth-child(3)", {"i3"}, true},
    {"li:nth-last-child(2)", {"i4"}, true},
    {"li:nth-last-child(3n)", {"i3"}, true},
    {"p:first-of-type", {"p1", "p4"}, true},
    {"p:last-of-type", {"p3", "p4"}, true},
    {"p:nth-of-type(2)", {"p2"}, true},
    {"li:nth-last-of-type(1)", {"i5"}, true},
    {"p:only-child", {"p4"}, true},
    {"span:only-of-type", {"s1"}, true},
    {"p:not(.y)", {"p1", "p3", "p4"}, true},
    {"li:first-child + li", {"i2"}, true},
    {"li:nth-child(2) ~ li", {"i3", "i4", "i5"}, true},
    {"#u > li:last-child", {"i5"}, true},
    {"div:hover p", {}, true},
    {"div:not(#b) > p", {"p1", "p2", "p3", "p4"}, true},
    {"li:nth-child(1n-2147483647)", {"i1", "i2", "i3", "i4", "i5"}, false},
    {"[href^=\"http\"]", {"l2"}, true},
    {"[href*=\"pdf\"]", {"l1", "l2"}, true},
    {"[class~=\"y\"]", {"a", "p2"}, true},
    {"[lang|=\"en\"]", {"a"}, true},
    {"[href$=\".pdf\"]", {"l1"}, false},
    {"p[title$=\"pdf\"]", {"p1"}, false},
    {"a[href$=\"pdf\"]", {"l1", "l2"}, false},
    {"[href$=\".PDF\"]", {}, true},
    {"[href$=\"\"]", {}, false},
    {"[href^=\"\"]", {}, false},
    {"[href*=\"\"]", {}, false},
};

void PrintTo(const SelectorCase& c, std::ostream* os) { *os << c.selector; }

class WebSelectorsTest : public ::testing::TestWithParam<SelectorCase> {};

TEST_P(WebSelectorsTest, MatchesAsCssAndLitehtml) {
    const SelectorCase& c = GetParam();
    SCOPED_TRACE(c.selector);
    const std::string html = pageWith(c.selector, kBody);
    EXPECT_EQ(matchedByPage(html), c.ids);
    if (c.asLitehtml) {
        EXPECT_EQ(matched(HtmlDocumentProbe::withLibraryElements(html)), c.ids);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WebSelectorsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SelectorCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

// Every element's tag, id and border box, a line each.
std::vector<std::string> boxLines(const HtmlDocument& doc) {
    std::vector<std::string> lines;
    for (const auto& b : HtmlDocumentProbe::boxes(doc))
        lines.push_back(b.tag + "#" + b.id + " " + std::to_string(b.box.x()) + "," + std::to_string(b.box.y()) + " " +
                        std::to_string(b.box.width()) + "x" + std::to_string(b.box.height()));
    return lines;
}

// A width that brings a media query's rules in restyles the page, and
// its generated ::before and ::after, which litehtml counts as siblings:
// the page's classes then match as litehtml's own, and again on going
// back.
TEST(WebSelectorRestyleTest, MediaChangeMatchesAsLitehtml) {
    const std::string html =
        "<html><head><style>body *{display:block;width:50px;margin:0;padding:0}"
        "#u::before{content:'-';display:block} li:first-child{width:7px} p+p{width:6px}"
        "@media (min-width:400px){li+li{width:8px} li:nth-last-child(2){width:9px} p~p{width:5px}"
        "#u::after{content:'+';display:block} li:last-child{width:4px}}</style></head><body>"
        "<div><p id=\"p1\"></p><p id=\"p2\"></p><span></span><p id=\"p3\"></p></div>"
        "<ul id=\"u\"><li id=\"i1\"></li><li id=\"i2\"></li><li id=\"i3\"></li><li id=\"i4\"></li></ul>"
        "</body></html>";
    HtmlDocument ours(html, "http://127.0.0.1/");
    const auto library = HtmlDocumentProbe::withLibraryElements(html);
    std::vector<std::vector<std::string>> laidOut;
    for (const double width : {320.0, 600.0, 320.0}) {
        SCOPED_TRACE(width);
        ours.layout(width, 568);
        library->layout(width, 568);
        laidOut.push_back(boxLines(ours));
        EXPECT_EQ(laidOut.back(), boxLines(*library));
    }
    EXPECT_NE(laidOut[0], laidOut[1]);
}

std::string repeated(const std::string& s, int n) {
    std::string all;
    for (int i = 0; i < n; ++i) all += s;
    return all;
}

// A <p> in 40 nested <div> matches a chain of 40 `div` parts and not one
// of 41; the 37th of 40 sibling <p> is the first with 36 before it.
TEST(WebSelectorChainsTest, MatchOnlyWhereTheWholeChainDoes) {
    const std::string nested =
        repeated("<div>", 39) + "<div id=\"last\"><p id=\"deep\"></p></div>" + repeated("</div>", 39);
    EXPECT_EQ(matchedByPage(pageWith(repeated("div ", 40) + "p", nested)), std::set<std::string>{"deep"});
    EXPECT_EQ(matchedByPage(pageWith(repeated("div ", 41) + "p", nested)), std::set<std::string>{});
    EXPECT_EQ(matchedByPage(pageWith(repeated("div ", 39) + "> div > p", nested)), std::set<std::string>{"deep"});

    std::string siblings = "<div>";
    for (int i = 1; i <= 40; ++i) siblings += "<p id=\"p" + std::to_string(i) + "\"></p>";
    siblings += "</div>";
    std::set<std::string> from37;
    for (int i = 37; i <= 40; ++i) from37.insert("p" + std::to_string(i));
    EXPECT_EQ(matchedByPage(pageWith(repeated("p + ", 36) + "p", siblings)), from37);
    EXPECT_EQ(matchedByPage(pageWith(repeated("p ~ ", 36) + "p", siblings)), from37);
    EXPECT_EQ(matchedByPage(pageWith("p:nth-last-child(4n+1)", siblings)),
              (std::set<std::string>{"p40", "p36", "p32", "p28", "p24", "p20", "p16", "p12", "p8", "p4"}));
}

// The width of "Bus 12" in a face list.
double wordWidth(const std::string& family) {
    HtmlDocument doc("<html><body><p style=\"font-family:" + family + "\">Bus 12</p></body></html>",
                     "http://127.0.0.1/");
    doc.layout(320, 568);
    const auto texts = HtmlDocumentProbe::drawing(doc).texts;
    double width = 0;
    for (const auto& t : texts) width += t.box.width();
    return width;
}

TEST(WebFontListTest, LongListTakesItsFirstAvailableFace) {
    std::string missing;
    for (int i = 0; i < 20000; ++i) missing += ",Nofont" + std::to_string(i);
    const double serif = wordWidth("'DejaVu Serif'");
    ASSERT_GT(serif, 0);
    ASSERT_NE(serif, wordWidth("'DejaVu Sans'"));
    EXPECT_EQ(wordWidth("Nofont,'DejaVu Serif'" + missing), serif);
    EXPECT_EQ(wordWidth("Nofont,'DejaVu Serif','DejaVu Sans'" + missing + ",'Liberation Mono'"), serif);
}

}  // namespace
}  // namespace selectors
}  // namespace kest
