// The top margins of a block and its first child collapse into one, as in
// a browser: <div><h3 style="margin:10px 0"> at the top of the body starts
// 10 px from the page's top in Chromium (the body's 8 px, the div's 0 and
// the h3's 10 make one margin of 10), where litehtml counted the margin the
// div took from its h3 a second time. The other boxes follow CSS's rule for
// margins that meet: the largest of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/web/html_document.h"
#include "platform/ui/web/html_document_probe.h"

namespace kest {
namespace margin_collapse {
namespace {

using web::HtmlDocument;
using web::HtmlDocumentProbe;

// A box as "x,y wxh", for readable failures.
std::string boxText(const Rect& r) {
    char text[96];
    std::snprintf(text, sizeof text, "%g,%g %gx%g", r.minX(), r.minY(), r.width(), r.height());
    return text;
}

struct Box {
    const char* id;
    Rect box;
};

struct CollapseCase {
    const char* name;
    const char* body;  // in a page of the browser's defaults
    std::vector<Box> boxes;
};

class WebMarginCollapseTest : public testing::TestWithParam<CollapseCase> {};

TEST_P(WebMarginCollapseTest, MarginsThatMeetAreOne) {
    HtmlDocument doc("<!DOCTYPE html><html><body id=b>" + std::string(GetParam().body) + "</body></html>",
                     "http://127.0.0.1/");
    doc.layout(320, 504);
    std::map<std::string, Rect> byId;
    for (const auto& b : HtmlDocumentProbe::boxes(doc))
        if (!b.id.empty()) byId[b.id] = b.box;
    for (const Box& want : GetParam().boxes) EXPECT_EQ(boxText(byId[want.id]), boxText(want.box)) << want.id;
}

#define H3 "<h3 id=h style=\"margin:10px 0;line-height:28px\">x</h3>"

const CollapseCase kCases[] = {
    {"HeadingInADiv",
     "<div id=d>" H3 "</div>",
     {{"b", {8, 10, 304, 28}}, {"d", {8, 10, 304, 28}}, {"h", {8, 10, 304, 28}}}},
    {"HeadingInAForm", "<form id=d>" H3 "</form>", {{"d", {8, 10, 304, 28}}, {"h", {8, 10, 304, 28}}}},
    {"HeadingInTwoDivs", "<div id=d><div id=e>" H3 "</div></div>", {{"d", {8, 10, 304, 28}}, {"h", {8, 10, 304, 28}}}},
    {"HeadingInAListItem",
     "<ul style=\"margin:0\"><li id=d>" H3 "</li></ul>",
     {{"d", {48, 10, 264, 28}}, {"h", {48, 10, 264, 28}}}},
    {"DivWithAMarginOfItsOwn",
     "<div id=d style=\"margin-top:5px\"><h3 id=h style=\"margin:30px 0;line-height:28px\">x</h3></div>",
     {{"d", {8, 30, 304, 28}}, {"h", {8, 30, 304, 28}}}},
    {"TableInADiv",
     "<div id=d><table id=t style=\"margin-top:10px\" cellspacing=0><tr><td>x</td></tr></table></div>",
     {{"d", {8, 10, 304, 25}}}},
    // After a paragraph (its margin 16 px): the larger margin.
    {"AfterAParagraph",
     "<p id=p style=\"line-height:20px\">a</p><div id=d><h3 id=h style=\"margin:30px 0;line-height:28px\">x</h3></div>",
     {{"p", {8, 16, 304, 20}}, {"d", {8, 66, 304, 28}}}},
    {"AfterAParagraphSmaller",
     "<p id=p style=\"line-height:20px\">a</p><div id=d>" H3 "</div>",
     {{"p", {8, 16, 304, 20}}, {"d", {8, 52, 304, 28}}}},
    // A border or padding keeps them apart.
    {"DivWithPadding",
     "<div id=d style=\"padding-top:1px\">" H3 "</div>",
     {{"d", {8, 8, 304, 39}}, {"h", {8, 19, 304, 28}}}},
    {"DivWithABorder",
     "<div id=d style=\"border-top:2px solid\">" H3 "</div>",
     {{"d", {8, 8, 304, 40}}, {"h", {8, 20, 304, 28}}}},
};
INSTANTIATE_TEST_SUITE_P(Pages, WebMarginCollapseTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace margin_collapse
}  // namespace kest
