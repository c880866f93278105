// The page's element classes and default sheet against litehtml's own
// classes and a browser. A page using every tag litehtml has a class for
// lays out and draws alike through the page's classes and through the
// library's. Small pages of everyday patterns put their boxes where
// Chromium puts them: the numbers were measured once in Debian's Chromium
// (320 px wide window, the same font, line height 20 px, standards mode)
// and are written here. List items are numbered as a browser numbers them
// (webview_lists_test.cpp holds the rest of lists); text at a size of 0 takes no room; a pseudo-element's lengths in em
// follow the capped font size; numeric weights are bold from 600.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/web/html_document.h"
#include "platform/ui/web/html_document_probe.h"

namespace kest {
namespace page_elements {
namespace {

using web::HtmlDocument;
using web::HtmlDocumentProbe;

// The style both the web view and Chromium drew the measured pages with.
const std::string kHead = "<!DOCTYPE html><html><head><style>body{font-family:\"Noto Sans CJK SC\";font-size:16px;"
                          "line-height:20px;width:304px}</style></head><body>";

std::string page(const std::string& body) { return kHead + body + "</body></html>"; }

std::unique_ptr<HtmlDocument> laidOut(std::unique_ptr<HtmlDocument> doc) {
    doc->layout(320, 504);
    return doc;
}

std::unique_ptr<HtmlDocument> laidOut(const std::string& html) {
    return laidOut(std::make_unique<HtmlDocument>(html, "http://127.0.0.1/"));
}

std::map<std::string, Rect> boxesById(const HtmlDocument& doc) {
    std::map<std::string, Rect> byId;
    for (const auto& b : HtmlDocumentProbe::boxes(doc))
        if (!b.id.empty()) byId[b.id] = b.box;
    return byId;
}

std::vector<std::string> textsOf(HtmlDocument& doc) {
    std::vector<std::string> texts;
    for (const auto& t : HtmlDocumentProbe::drawing(doc).texts) texts.push_back(t.text);
    return texts;
}

// --- the page's classes against litehtml's own --------------------------

// Every tag litehtml 0.6 has a class of its own for, with the attributes
// those classes read.
const std::string kEveryClass = page(R"html(
<title>标题</title><base href="http://127.0.0.1/dir/"><link rel="stylesheet" href="a.css">
<style>.x { color: #333 }</style><script>var a = 1;</script>
<div align="center" id="d">居中<br>下一行</div>
<p align="right" id="p">右边的段落</p>
<a href="next.html" id="a">链接</a> <a name="top">锚</a>
<img src="none.png" width="40" height="30" id="i"> <img width="20" height="20">
<font face="Noto Sans CJK SC" size="5" color="red" id="f">大字</font>
<table border="1" cellspacing="3" width="200" bgcolor="#eee" align="center" id="t">
<tr align="left" valign="top" bgcolor="#ddd"><th width="60">头</th><td>格</td></tr>
<tr><td align="right" valign="bottom" bgcolor="#ccc" background="bg.png">右下</td><td>格<br>两行</td></tr>
</table>
<ol><li>一</li><li>二</li><li>三</li></ol>
<ol start="5"><li>五</li><li>六</li></ol>
<ol style="list-style-type:lower-alpha"><li>甲</li><li>乙</li></ol>
<ol style="list-style-type:upper-roman"><li>罗</li><li>马</li></ol>
<ul><li>点<ul><li>圈<ul><li>方</li></ul></li></ul></li></ul>
)html");

TEST(WebPageElementsTest, LaysOutAndDrawsAsLitehtmlsOwnElements) {
    auto ours = laidOut(kEveryClass);
    auto library = laidOut(HtmlDocumentProbe::withLibraryElements(kEveryClass));

    const auto ourBoxes = HtmlDocumentProbe::boxes(*ours);
    const auto libraryBoxes = HtmlDocumentProbe::boxes(*library);
    ASSERT_GT(ourBoxes.size(), 60u);
    ASSERT_EQ(ourBoxes.size(), libraryBoxes.size());
    for (std::size_t i = 0; i < ourBoxes.size(); ++i) {
        SCOPED_TRACE("element " + std::to_string(i) + " <" + ourBoxes[i].tag + ">");
        EXPECT_EQ(ourBoxes[i], libraryBoxes[i]);
    }

    const auto ourDrawing = HtmlDocumentProbe::drawing(*ours);
    const auto libraryDrawing = HtmlDocumentProbe::drawing(*library);
    ASSERT_EQ(ourDrawing.texts.size(), libraryDrawing.texts.size());
    // litehtml draws a numbered item's marker at the top of the item's line,
    // as tall as the line; ours stands where a browser puts it, on the line's
    // baseline, as tall as the words on it (the same font). It lies across
    // as litehtml's does.
    const std::vector<std::string> itemWords{"一", "二", "三", "五", "六", "甲", "乙", "罗", "马"};
    std::size_t marker = 0;
    for (std::size_t i = 0; i < ourDrawing.texts.size(); ++i) {
        SCOPED_TRACE("text " + std::to_string(i));
        const auto& our = ourDrawing.texts[i];
        const auto& library = libraryDrawing.texts[i];
        EXPECT_EQ(our.text, library.text);
        if (our.text.back() != '.') {
            EXPECT_EQ(our.box, library.box);
            continue;
        }
        ASSERT_LT(marker, itemWords.size());
        const auto word = std::find_if(ourDrawing.texts.begin(), ourDrawing.texts.end(), [&](const auto& t) {
            return t.text == itemWords[marker] && t.box.y() >= library.box.y() - 5 && t.box.y() < library.box.maxY();
        });
        ++marker;
        ASSERT_NE(word, ourDrawing.texts.end());
        EXPECT_EQ(our.box.x(), library.box.x());
        EXPECT_EQ(our.box.width(), library.box.width());
        EXPECT_EQ(our.baseline, word->baseline);
        EXPECT_EQ(our.box.y(), word->box.y());
        EXPECT_EQ(our.box.height(), word->box.height());
    }
    EXPECT_EQ(marker, itemWords.size());
    EXPECT_EQ(ourDrawing.markers, libraryDrawing.markers);
    ASSERT_EQ(ourDrawing.markers.size(), 3u);
}

// --- list items numbered ------------------------------------------------

struct ListCase {
    const char* name;
    const char* html;
    std::vector<std::string> markers;  // the markers' texts, in order
};

TEST(WebPageElementsTest, NumbersListItemsAsABrowserDoes) {
    const ListCase cases[] = {
        {"decimal", "<ol><li>x</li><li>y</li><li>z</li></ol>", {"1.", "2.", "3."}},
        {"lower-alpha", "<ol style=\"list-style-type:lower-alpha\"><li>x</li><li>y</li></ol>", {"a.", "b."}},
        {"upper-roman", "<ol style=\"list-style-type:upper-roman\"><li>x</li><li>y</li></ol>", {"I.", "II."}},
        {"start", "<ol start=\"123\"><li>x</li><li>y</li></ol>", {"123.", "124."}},
        {"negative start", "<ol start=\"-3\"><li>x</li><li>y</li></ol>", {"-3.", "-2."}},
        {"start near the int limit", "<ol start=\"2147483646\"><li>x</li></ol>", {"2147483646."}},
        {"items among other children", "<ol><li>x</li><div>d</div><li>y</li></ol>", {"1.", "2."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = laidOut(page(c.html));
        std::vector<std::string> markers;
        for (const std::string& text : textsOf(*doc))
            if (text.back() == '.') markers.push_back(text);
        EXPECT_EQ(markers, c.markers);
        EXPECT_TRUE(HtmlDocumentProbe::drawing(*doc).markers.empty());
    }
}

// --- small pages against the browser ------------------------------------

// A box as Chromium measured it; -1 where the number depends on how wide a
// font draws its text, which is not what these pages are about.
struct Measured {
    const char* id;
    double x, y, width, height;
};

struct BrowserCase {
    const char* name;
    const char* body;
    std::vector<Measured> boxes;
};

// A box of 10 x 10 px for a table's cells.
#define BOX "<div style=\"width:10px;height:10px\"></div>"

TEST(WebPageElementsTest, SmallPagesPutBoxesWhereABrowserDoes) {
    const BrowserCase cases[] = {
        {"blank lines from <br>",
         "<div id=a>一<br>二<br><br>三</div>"
         "<table id=t1 cellspacing=0><tr><td>x</td></tr></table><br>"
         "<table id=t2 cellspacing=0><tr><td>y</td></tr></table>",
         {{"a", 8, 8, 304, 80}, {"t1", 8, 88, -1, 22}, {"t2", 8, 130, -1, 22}}},
        {"<br> before a block",
         "<div id=o>line<br><div id=b>block</div></div>",
         {{"o", 8, 8, 304, 40}, {"b", 8, 28, 304, 20}}},
        {"<br> after a link before a block",
         "<div id=o><a href=\"#\">a</a><br><div id=b>x</div></div>",
         {{"o", 8, 8, 304, 40}, {"b", 8, 28, 304, 20}}},
        {"<br> after a picture before a block",
         "<div id=o><img width=10 height=10><br><div id=b>x</div></div>",
         {{"o", 8, 8, 304, 40}, {"b", 8, 28, 304, 20}}},
        {"<br> ending an inline before a block",
         "<div id=o><span>x<br></span> <div id=b>y</div></div>",
         {{"o", 8, 8, 304, 40}, {"b", 8, 28, 304, 20}}},
        {"two <br> before a block",
         "<div id=o>x<br><br><div id=b>y</div></div>",
         {{"o", 8, 8, 304, 60}, {"b", 8, 48, 304, 20}}},
        {"layout table with border=0",
         "<table border=\"0\" cellspacing=\"0\" id=t><tr><td id=c1>" BOX "</td><td id=c2>" BOX "</td></tr></table>"
         "<table border=\"1\" id=u><tr><td id=d1>" BOX "</td></tr></table>",
         {{"t", 8, 8, 24, 12},
          {"c1", 8, 8, 12, 12},
          {"c2", 20, 8, 12, 12},
          {"u", 8, 20, 20, 20},
          {"d1", 11, 23, 14, 14}}},
        {"table head",
         "<table cellspacing=0 id=t><thead><tr><td id=h>" BOX "</td></tr></thead>"
         "<tbody><tr><td id=b>" BOX "</td></tr></tbody></table>",
         {{"t", 8, 8, 12, 24}, {"h", 8, 8, 12, 12}, {"b", 8, 20, 12, 12}}},
        {"table foot after the body",
         "<table cellspacing=0 id=t><tbody><tr><td id=b>" BOX "</td></tr></tbody>"
         "<tfoot><tr><td id=f>" BOX "</td></tr></tfoot></table>",
         {{"t", 8, 8, 12, 24}, {"b", 8, 8, 12, 12}, {"f", 8, 20, 12, 12}}},
        {"table foot written before the body",
         "<table cellspacing=0 id=t><tfoot><tr><td id=f>" BOX "</td></tr></tfoot>"
         "<tbody><tr><td id=b>" BOX "</td></tr><tr><td id=c>" BOX "</td></tr></tbody></table>",
         {{"t", 8, 8, 12, 36}, {"f", 8, 32, 12, 12}, {"b", 8, 8, 12, 12}, {"c", 8, 20, 12, 12}}},
        {"table head, foot and body",
         "<table cellspacing=0 id=t><thead><tr><td id=h>" BOX "</td></tr></thead><tfoot><tr><td id=f>" BOX
         "</td></tr></tfoot><tbody><tr><td id=b>" BOX "</td></tr></tbody></table>",
         {{"t", 8, 8, 12, 36}, {"h", 8, 8, 12, 12}, {"f", 8, 32, 12, 12}, {"b", 8, 20, 12, 12}}},
        {"images aligned left and right",
         "<img align=\"left\" width=\"50\" height=\"40\" id=i>"
         "<div id=x style=\"display:inline-block;width:20px;height:20px\"></div>"
         "<img align=\"right\" width=\"30\" height=\"30\" id=r>",
         {{"i", 8, 8, 50, 40}, {"x", 58, 8, 20, 20}, {"r", 282, 8, 30, 30}}},
        {"cell that does not wrap",
         "<table style=\"width:60px\" cellspacing=0><tr><td nowrap id=c>一 二 三 四 五 六</td></tr></table>",
         {{"c", 8, 8, -1, 22}}},
        {"indents of lists, quotes and definitions",
         "<ul id=u><li id=l1>一</li></ul><ol id=o><li id=l2>二<ol id=in><li id=l3>三</li></ol></li></ol>"
         "<blockquote id=q>四</blockquote><dl><dt>五</dt><dd id=d>六</dd></dl>",
         {{"u", 8, 16, 304, 20},
          {"l1", 48, 16, 264, 20},
          {"o", 8, 52, 304, 40},
          {"l2", 48, 52, 264, 40},
          {"in", 48, 72, 264, 20},
          {"l3", 88, 72, 224, 20},
          {"q", 48, 108, 224, 20},
          {"d", 48, 164, 264, 20}}},
        {"rule between paragraphs",
         "<p id=p style=\"margin:0\">一</p><hr id=h><p id=q style=\"margin:0\">二</p>",
         {{"p", 8, 8, 304, 20}, {"h", 8, 36, 304, 2}, {"q", 8, 46, 304, 20}}},
        {"inline blocks under font-size 0",
         "<div id=z style=\"font-size:0;width:320px\">"
         " <span id=a style=\"display:inline-block;width:80px;height:30px;font-size:14px\">A</span>"
         " <span id=b style=\"display:inline-block;width:80px;height:30px;font-size:14px\">B</span>"
         " <span id=c style=\"display:inline-block;width:80px;height:30px;font-size:14px\">C</span>"
         " <span id=d style=\"display:inline-block;width:80px;height:30px;font-size:14px\">D</span> </div>",
         {{"z", 8, 8, 320, 30},
          {"a", 8, 8, 80, 30},
          {"b", 88, 8, 80, 30},
          {"c", 168, 8, 80, 30},
          {"d", 248, 8, 80, 30}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = laidOut(page(c.body));
        const auto boxes = boxesById(*doc);
        for (const auto& m : c.boxes) {
            SCOPED_TRACE(m.id);
            const auto it = boxes.find(m.id);
            ASSERT_NE(it, boxes.end());
            EXPECT_EQ(it->second.x(), m.x);
            EXPECT_EQ(it->second.y(), m.y);
            if (m.width >= 0) {
                EXPECT_EQ(it->second.width(), m.width);
            }
            if (m.height >= 0) {
                EXPECT_EQ(it->second.height(), m.height);
            }
        }
    }
}

#undef BOX

TEST(WebPageElementsTest, DrawsMarkersAndAnchorsAsABrowserDoes) {
    // Chromium: disc, then circle, then square; an <a> without href is
    // plain text, a link is #0000ee and underlined.
    auto lists = laidOut(page("<ul><li>一<ul><li>二<ul><li>三</li></ul></li></ul></li></ul>"));
    std::vector<std::string> kinds;
    for (const auto& m : HtmlDocumentProbe::drawing(*lists).markers) kinds.push_back(m.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"disc", "circle", "square"}));

    auto anchors = laidOut(page("<a name=\"top\">标题</a> <a href=\"#top\">链接</a>"));
    const auto texts = HtmlDocumentProbe::drawing(*anchors).texts;
    ASSERT_EQ(texts.size(), 4u);  // a word a character
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].text);
        const bool link = i >= 2;
        EXPECT_EQ(texts[i].color, link ? Color::rgb255(0, 0, 238) : Color::rgb255(0, 0, 0));
        EXPECT_EQ(texts[i].underlined, link);
    }
}

// --- fonts the page's classes set up ------------------------------------

TEST(WebPageElementsTest, TextAtSizeZeroTakesNoRoomAndDrawsNothing) {
    auto doc = laidOut(page("<p id=p style=\"font-size:0;line-height:normal\">hidden text</p>"
                            "<p id=q style=\"font-size:0.3px;line-height:normal\">hidden text</p><div id=e>一</div>"));
    EXPECT_EQ(textsOf(*doc), std::vector<std::string>{"一"});
    const auto boxes = boxesById(*doc);
    EXPECT_EQ(boxes.at("p").height(), 0);
    EXPECT_EQ(boxes.at("q").height(), 0);
}

TEST(WebPageElementsTest, PseudoElementsFollowTheCappedFontSize) {
    // 0.001em of a size capped at 10,000 px is 10 px, for a pseudo-element
    // as for a <div>.
    auto doc = laidOut(page("<style>#b::before { content: \"\"; display: block; font-size: 100000px;"
                            " width: 0.001em; height: 0.001em }"
                            " #a::after { content: \"\"; display: block; font-size: 100000px;"
                            " width: 0.002em; height: 0.002em }</style>"
                            "<div id=b style=\"line-height:0\"></div><div id=a style=\"line-height:0\"></div>"
                            "<div id=d style=\"font-size:100000px;width:0.001em;height:0.001em\"></div>"));
    const auto boxes = boxesById(*doc);
    EXPECT_EQ(boxes.at("d").width(), 10);
    EXPECT_EQ(boxes.at("d").height(), 10);
    EXPECT_EQ(boxes.at("b").height(), 10);
    EXPECT_EQ(boxes.at("a").height(), 20);
}

TEST(WebPageElementsTest, NumericWeightsFromSixHundredAreBold) {
    struct Weight {
        const char* css;
        bool bold;
    };
    const Weight weights[] = {{"100", false}, {"400", false}, {"500", false}, {"600", true},    {"700", true},
                              {"800", true},  {"900", true},  {"bold", true}, {"normal", false}};
    for (const auto& w : weights) {
        SCOPED_TRACE(w.css);
        auto doc = laidOut(page(std::string("<div style=\"font-weight:") + w.css + "\">字</div>"));
        const auto texts = HtmlDocumentProbe::drawing(*doc).texts;
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].bold, w.bold);
    }
}

}  // namespace
}  // namespace page_elements
}  // namespace kest
