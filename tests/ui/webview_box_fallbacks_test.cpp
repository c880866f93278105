// Boxes litehtml 0.6 does not lay out, as the web view lays them out: a
// flex, grid or -webkit-box container as a block (an inline block where it
// is inline-level), so that its text shows where a browser shows it, and a
// max-height cutting a box. The boxes are where Chromium puts them on the
// same pages (320 px wide window, the tests' fonts, line height 20 px),
// worked out from CSS's layout for each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/webview_page_boxes.h"

namespace kest {
namespace box_fallbacks {
namespace {

// A news list's two-line title, as such lists write it.
const std::string kHead =
    "<!DOCTYPE html><html><head><style>body{font-family:\"Noto Sans CJK SC\";font-size:16px;line-height:20px;"
    "width:304px} .t{display:-webkit-box;-webkit-line-clamp:2;-webkit-box-orient:vertical;overflow:hidden;"
    "max-height:40px;margin:0;font-size:16px}</style></head><body>";

std::string page(const std::string& body) { return kHead + body + "</body></html>"; }

// A list entry: a floated thumbnail, a title of three lines cut to two,
// and a date line.
const std::string kNewsItem =
    page("<div><img style=\"float:left;width:100px;height:70px;margin-right:8px\">"
         "<h3 class=\"t\" id=\"title\">北京地铁新线路今日开通运营首日客流超过预期全天十万人次乘坐新线出行</h3>"
         "<p id=\"date\" style=\"margin:0\">2024-01-01</p></div>");

std::vector<PageBoxCase> boxCases() {
    return {
        {"clamped title beside a thumbnail", kNewsItem, "title", Rect{116, 8, 196, 40}},
        {"date line under the clamped title", kNewsItem, "date", Rect{8, 48, 304, 20}},
        {"flex row cut by overflow",
         page("<div id=\"f\" style=\"display:flex;overflow:hidden\"><span>甲</span><span>乙</span></div>"), "f",
         Rect{8, 8, 304, 20}},
        {"flex span", page("<span id=\"s\" style=\"display:flex;overflow:hidden\">甲</span>"), "s",
         Rect{8, 8, 304, 20}},
        {"grid", page("<div id=\"g\" style=\"display: GRID ;overflow:hidden\">一</div>"), "g", Rect{8, 8, 304, 20}},
        {"prefixed flex", page("<div id=\"w\" style=\"display:-webkit-flex;overflow:hidden\">一</div>"), "w",
         Rect{8, 8, 304, 20}},
        {"inline flex among words",
         page("前<span id=\"i\" style=\"display:inline-flex;overflow:hidden;vertical-align:top;height:20px\">甲乙"
              "</span>后"),
         "i", Rect{24, 8, 32, 20}},
        {"inline -webkit-box with a width",
         page("<span id=\"b\" style=\"display:-webkit-inline-box;vertical-align:top;width:50px\">甲</span>"), "b",
         Rect{8, 8, 50, 20}},
        {"floated flex", page("<div id=\"r\" style=\"display:flex;float:right;width:100px\">甲</div>"), "r",
         Rect{212, 8, 100, 20}},
        {"block cut by max-height",
         page("<div id=\"m\" style=\"max-height:30px;overflow:hidden\">一<br>二<br>三</div>"), "m",
         Rect{8, 8, 304, 30}},
        {"max-height counting padding and border",
         page("<div id=\"p\" style=\"box-sizing:border-box;max-height:40px;padding:5px;border:1px solid;"
              "overflow:hidden\">一<br>二<br>三</div>"),
         "p", Rect{8, 8, 304, 40}},
        {"max-height in em", page("<div id=\"e\" style=\"max-height:2em\">一<br>二<br>三</div>"), "e",
         Rect{8, 8, 304, 32}},
        {"min-height over max-height", page("<div id=\"n\" style=\"min-height:50px;max-height:30px\">一</div>"), "n",
         Rect{8, 8, 304, 50}},
        {"max-height above the content", page("<div id=\"a\" style=\"max-height:300px\">一</div>"), "a",
         Rect{8, 8, 304, 20}},
        {"max-height in percent of an auto height", page("<div id=\"c\" style=\"max-height:10%\">一<br>二</div>"), "c",
         Rect{8, 8, 304, 40}},
    };
}

TEST(WebBoxFallbacksTest, BoxesLieWhereTheBrowserPutsThem) { expectPageBoxes(boxCases()); }

// The clamped title's two lines are drawn within its box, and its third
// line is cut off: below the box, past the date, the page stays white.
TEST(WebBoxFallbacksTest, ClampedTitleShowsTwoLinesAndCutsTheRest) {
    const DrawnPage drawn(kNewsItem, 100, "web_box_fallbacks_news");
    EXPECT_GT(drawn.inked(116, 8, 312, 28), 200) << "the title's first line";
    EXPECT_GT(drawn.inked(116, 28, 312, 48), 200) << "the title's second line";
    EXPECT_GT(drawn.inked(116, 48, 200, 68), 50) << "the date";
    EXPECT_EQ(drawn.inked(210, 48, 320, 100), 0) << "the title's third line, cut off";
}

}  // namespace
}  // namespace box_fallbacks
}  // namespace kest
