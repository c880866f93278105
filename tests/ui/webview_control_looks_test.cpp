// Where a page's form controls stand on their line and what they show, as
// Chromium draws them under the tests' fonts: controls on the line's
// baseline, a text area's placeholder, a text area's natural size, and
// check boxes and radio buttons filling their box.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/ui/text_view.h"
#include "tests/ui/webview_form_page.h"
#include "tests/ui/webview_pixels.h"

namespace kest::control_looks {
namespace {

constexpr unsigned kRed = 0xff0000;

class WebControlLooksTest : public WebFormPageTest {
protected:
    // The window drawn at 2x, twice (a control takes the place the page's
    // pass gave it on the next frame), kept as NAME.png.
    PagePixels draw(const std::string& name) {
        Renderer r(Size{320, 568}, 2);
        window_->layoutTree();
        r.render(*window_);
        r.render(*window_);
        keepArtefact(r, name);
        return PagePixels(r);
    }
};

// The lowest row of dark ink between x0 and x1 (device pixels) of `px`,
// from y0 down to y1; -1 where there is none.
int lowestInk(const PagePixels& px, int x0, int x1, int y0, int y1) {
    int lowest = -1;
    for (int y = y0; y < y1 && y < px.height(); ++y)
        for (int x = x0; x < x1 && x < px.width(); ++x) {
            const unsigned c = px.at(x, y);
            const unsigned r = c >> 16, g = (c >> 8) & 0xff, b = c & 0xff;
            if (r + g + b < 3 * 110) lowest = y;
        }
    return lowest;
}

// Controls stand on the line's baseline, as in a browser: beside a picture
// 60 px high (an image button stands on its bottom edge), Chromium's
// <button> spans 43.5 to 65 px from the top of the body's content (ours is
// 3.5 px taller, its Chinese label set in a taller line: within 2 px).
TEST_F(WebControlLooksTest, ControlsStandOnTheBaseline) {
    open(R"(<input type="image" name="i" width="80" height="60" src=")" + site_.url("/img/red.png") +
         R"("><button name="b">按钮</button>)");
    const PagePixels px = draw("web_controls_on_baseline");
    const auto extents = px.extents();
    ASSERT_TRUE(extents.count(kRed)) << "the picture is not drawn";
    EXPECT_NEAR(extents.at(kRed).y0 / 2.0, 8, 0.5);
    EXPECT_NEAR(extents.at(kRed).y1 / 2.0, 68, 0.5);
    const Rect button = frameOf("b");
    EXPECT_NEAR(button.minY(), 8 + 43.5, 2.0);
    EXPECT_NEAR(button.maxY(), 8 + 65, 2.0);
}

// The text a control shows stands on the baseline of the page's text
// beside it: the letters without descenders end on one row of pixels, in
// the page's text, a text field, a select, a submit button and a <button>.
TEST_F(WebControlLooksTest, AControlsTextStandsOnTheLinesBaseline) {
    open(R"(<p style="font:13px Arial;margin:0">xxx<input name="t" value="xxx" size="3">)"
         R"(<select name="s"><option>xxx</option></select><input type="submit" name="u" value="xxx">)"
         R"(<button name="b">xxx</button></p>)");
    const PagePixels px = draw("web_control_text_on_baseline");
    const Rect line = textFrame("xxx");
    const int page = lowestInk(px, int(line.minX() * 2), int(line.maxX() * 2), 0, 200);
    ASSERT_GT(page, 0) << "the page's text is not drawn";
    for (const char* name : {"t", "s", "u", "b"}) {
        SCOPED_TRACE(name);
        const Rect f = frameOf(name);
        // The text's left part, clear of a select's arrow and the frame.
        const int ink =
            lowestInk(px, int(f.minX() * 2) + 8, int(f.minX() * 2) + 40, int(f.minY() * 2) + 4, int(f.maxY() * 2) - 4);
        EXPECT_NEAR(ink, page, 2) << "the text does not stand on the line";
    }
}

// A check box and a radio button fill their 13-px box, as Chromium draws
// them: what is drawn reaches the box's edges, on whole device pixels.
TEST_F(WebControlLooksTest, CheckBoxesAndRadioButtonsFillTheirBox) {
    open(R"(<p><input type="checkbox" name="c"><input type="checkbox" name="k" checked>)"
         R"(<input type="radio" name="r"><input type="radio" name="q" checked></p>)");
    const PagePixels px = draw("web_check_boxes");
    for (const char* name : {"c", "k", "r", "q"}) {
        SCOPED_TRACE(name);
        const Rect f = frameOf(name);
        EXPECT_DOUBLE_EQ(f.width(), 13);
        EXPECT_DOUBLE_EQ(f.height(), 13);
        // The drawn pixels, looked for a little beyond the box.
        int x0 = px.width(), x1 = -1, y0 = px.height(), y1 = -1;
        for (int y = int(f.minY() * 2) - 4; y < int(f.maxY() * 2) + 4; ++y)
            for (int x = int(f.minX() * 2) - 4; x < int(f.maxX() * 2) + 4; ++x)
                if (px.at(x, y) != 0xffffff)
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        EXPECT_EQ(x0, int(f.minX() * 2));
        EXPECT_EQ(x1, int(f.maxX() * 2) - 1);
        EXPECT_EQ(y0, int(f.minY() * 2));
        EXPECT_EQ(y1, int(f.maxY() * 2) - 1);
    }
}

// A text area shows its placeholder in grey while it holds no text, as a
// browser does: typing hides it, deleting the text and a reset bring it
// back, and an area with text of its own does not show it.
TEST_F(WebControlLooksTest, ATextAreaShowsItsPlaceholderWhileEmpty) {
    open(
        R"(<textarea name="a" placeholder="请输入备注"></textarea><textarea name="v" placeholder="看不见">有字</textarea>)"
        R"(<input type="reset" name="r">)");
    run("expect-text 请输入备注");
    EXPECT_NE(driver_->run("expect-text 看不见"), HeadlessDriver::kOk);
    const PagePixels px = draw("web_textarea_placeholder");
    const Rect a = frameOf("a");
    int grey = 0;
    for (int y = int(a.minY() * 2); y < int(a.maxY() * 2); ++y)
        for (int x = int(a.minX() * 2); x < int(a.maxX() * 2); ++x) grey += px.at(x, y) == 0x757575;
    EXPECT_GT(grey, 20) << "the hint is not drawn in grey";
    run("tap " + std::to_string(a.midX()) + " " + std::to_string(a.midY()));
    run("type 备");
    EXPECT_NE(driver_->run("expect-text 请输入备注"), HeadlessDriver::kOk);
    run("key backspace");
    run("expect-text 请输入备注");
    run("type 注");
    run("tap-text 重置");
    run("expect-text 请输入备注");
    EXPECT_EQ(dynamic_cast<TextView*>(view_->viewForField("a"))->text(), "");
}

}  // namespace
}  // namespace kest::control_looks
