// A page's form controls lie in the boxes their CSS gives them, as a
// browser lays them out, and are drawn with the border and background the
// page gives them; the UI layer's control over a styled box takes typing,
// Tab and Return as over an unstyled one, and a tap anywhere in the box
// reaches it; an image button shows its picture and sends where it was
// clicked.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_metrics.h"
#include "tests/support/loopback_server.h"
#include "tests/ui/webview_pixels.h"

namespace kest::control_boxes {
namespace {

constexpr unsigned kRed = 0xff0000, kYellow = 0xffff00, kBlue = 0x0000ff, kWhite = 0xffffff;

std::string pageOf(const std::string& body) {
    return "<html><head><meta charset=\"utf-8\"></head><body style=\"margin:8px;background:#fff;"
           "font-family:'Noto Sans CJK SC'\">" +
           body + "</body></html>";
}

// Every kind of control, styled (a border and background of the page's)
// and not, with box-sizing each way: 50% of 320 - 2 x 10 wide, 30 high,
// margins 3 and 5, a styled one padded 4 and 6 inside a 2-px border.
struct ControlCase {
    const char* id;
    double x, y, width, height;  // the border box, as Chromium lays it out
};
const ControlCase kControlCases[] = {
    {"text-s-c", 15, 5, 166, 42},        {"text-s-b", 15, 55, 150, 30},       {"text-u-c", 15, 93, 158, 36},
    {"text-u-b", 15, 137, 150, 30},      {"password-s-c", 15, 175, 166, 42},  {"password-s-b", 15, 225, 150, 30},
    {"password-u-c", 15, 263, 158, 36},  {"password-u-b", 15, 307, 150, 30},  {"submit-s-c", 15, 345, 166, 42},
    {"submit-s-b", 15, 395, 150, 30},    {"submit-u-c", 15, 433, 166, 36},    {"submit-u-b", 15, 477, 150, 30},
    {"button-s-c", 15, 515, 166, 42},    {"button-s-b", 15, 565, 150, 30},    {"button-u-c", 15, 603, 166, 36},
    {"button-u-b", 15, 647, 150, 30},    {"select-s-c", 15, 685, 166, 42},    {"select-s-b", 15, 735, 150, 30},
    {"select-u-c", 15, 773, 152, 32},    {"select-u-b", 15, 813, 150, 30},    {"textarea-s-c", 15, 851, 166, 42},
    {"textarea-s-b", 15, 901, 150, 30},  {"textarea-u-c", 15, 939, 156, 36},  {"textarea-u-b", 15, 983, 150, 30},
    {"checkbox-s-c", 15, 1021, 150, 30}, {"checkbox-s-b", 15, 1059, 150, 30}, {"checkbox-u-c", 15, 1097, 150, 30},
    {"checkbox-u-b", 15, 1135, 150, 30}, {"radio-s-c", 15, 1173, 150, 30},    {"radio-s-b", 15, 1211, 150, 30},
    {"radio-u-c", 15, 1249, 150, 30},    {"radio-u-b", 15, 1287, 150, 30},
};

// The page the cases were measured on: a body 320 px wide (whatever the
// browser's window), each control in a box padded 1 px above and below, so
// that no margins collapse.
std::string controlsPage() {
    const std::pair<const char*, const char*> kinds[] = {{"text", "<input type=\"text\" value=\"ab\" STYLE>"},
                                                         {"password", "<input type=\"password\" value=\"ab\" STYLE>"},
                                                         {"submit", "<input type=\"submit\" value=\"提交\" STYLE>"},
                                                         {"button", "<input type=\"button\" value=\"按钮\" STYLE>"},
                                                         {"select", "<select STYLE><option>一号线</option></select>"},
                                                         {"textarea", "<textarea STYLE>ab</textarea>"},
                                                         {"checkbox", "<input type=\"checkbox\" STYLE>"},
                                                         {"radio", "<input type=\"radio\" STYLE>"}};
    std::string body;
    for (const auto& [kind, html] : kinds)
        for (bool styled : {true, false})
            for (const char* sizing : {"content-box", "border-box"}) {
                std::string style = std::string("display:block;box-sizing:") + sizing +
                                    ";width:50%;height:30px;margin:3px 5px;font-size:14px;"
                                    "font-family:'Noto Sans CJK SC'";
                if (styled) style += ";padding:4px 6px;border:2px solid #f00;background:#ff0";
                const std::string id = std::string(kind) + (styled ? "-s-" : "-u-") + sizing[0];
                std::string control = html;
                control.replace(control.find("STYLE"), 5, "name=\"" + id + "\" style=\"" + style + "\"");
                body += "<div style=\"padding:1px 10px\">" + control + "</div>\n";
            }
    return "<html><head><meta charset=\"utf-8\"></head><body style=\"margin:0;padding-top:1px;width:320px;"
           "font-family:'Noto Sans CJK SC'\">" +
           body + "</body></html>";
}

// The report's page: a styled field and a styled submit button.
constexpr const char* kStyledForm = R"(<form action="/find" method="post">
<div style="padding:0 10px">
<input type="text" name="phone" placeholder="请输入手机号" style="display:block;margin:0;width:100%;box-sizing:border-box;padding:8px;border:2px solid #f00;background:#ff0;height:40px;font-size:14px">
</div>
<div style="padding:10px">
<input type="submit" name="go" value="提交" style="display:block;margin:0;width:100%;height:40px;background:#00f;color:#fff;border:0;font-size:16px">
</div></form>)";

// Two fields of one form, styled or not, for typing into, and the button
// that Return presses.
std::string twoFields(bool styled) {
    const std::string style =
        styled ? "display:block;width:200px;height:40px;padding:8px 12px;border:2px solid #f00;background:#ff0"
               : "display:block;width:200px;height:40px";
    return "<form action=\"/find\" method=\"post\"><input type=\"text\" name=\"a\" style=\"" + style +
           "\"><input type=\"password\" name=\"b\" style=\"" + style + "\"><input type=\"submit\" value=\"go\"></form>";
}

// Controls the page leaves at their natural size, each in a block of its
// own on a page without margins, and the border box Chromium gives each under
// the test fonts: text at 13.33 px in Arial (a text area's at 15 px in monospace),
// a field's size counted in characters of the font's average width, check
// boxes and radio buttons 13 px square within margins of 3 px 3 px 3 px 4 px
// and 3 px 3 px 0 5 px, other controls without a margin (three buttons a
// third wide share a row), a button's label as written, spaces and
// text-transform kept.
struct NaturalCase {
    const char* name;
    const char* html;
    double x, width, height;  // Chromium's border box, CSS px
};
const NaturalCase kNaturalCases[] = {
    {"text", R"(<input name="text">)", 0, 176.5, 21.5},
    {"password", R"(<input type="password" name="password" size="10">)", 0, 96.5, 21.5},
    {"size5", R"(<input name="size5" size="5" value="12345">)", 0, 56.5, 21.5},
    {"size40", R"(<input name="size40" size="40">)", 0, 336.5, 21.5},
    {"narrow", R"(<div style="width:100px"><input name="narrow"></div>)", 0, 176.5, 21.5},
    {"padfield", R"(<input name="padfield" style="padding:5px">)", 0, 182.5, 29.5},
    {"full",
     R"(<div style="width:300px;overflow:hidden"><input name="full" style="width:100%;box-sizing:border-box">)"
     "</div>",
     0, 300, 21.5},
    {"submit", R"(<input type="submit" name="submit" value="Submit">)", 0, 57.5, 21.5},
    {"submitzh", R"(<input type="submit" name="submitzh" value="提交">)", 0, 42.7, 25.5},
    {"padbtn", R"(<button name="padbtn" style="padding:10px 20px">提交</button>)", 0, 70.7, 43.5},
    {"cancel", R"(<button name="cancel">取消 Cancel</button>)", 0, 87.9, 25.5},
    {"spaces", R"(<button name="spaces">OK  then</button>)", 0, 64.9, 21.5},
    {"markup", R"(<button name="markup"><b>bold</b> and <i>it</i></button>)", 0, 80.4, 21.5},
    {"upperbtn", R"(<button name="upperbtn" style="text-transform:uppercase">sub <b>mit</b></button>)", 0, 70.1, 21.5},
    {"tall", R"(<button name="tall" style="height:40px">Go</button>)", 0, 33.8, 40},
    {"upper", R"(<input type="submit" name="upper" value="submit 提交" style="text-transform:uppercase">)", 0, 96.5,
     25.5},
    {"k2",
     R"(<div style="font-size:0;width:320px"><button name="k1" style="width:33.33%">1</button>)"
     R"(<button name="k2" style="width:33.33%">2</button><button name="k3" style="width:33.33%">3</button></div>)",
     106.6, 106.6, 21.5},
    {"checkbox", R"(<input type="checkbox" name="checkbox">)", 4, 13, 13},
    {"radio", R"(<input type="radio" name="radio">)", 5, 13, 13},
    {"select", R"(<select name="select"><option>北京市 Beijing</option></select>)", 0, 106, 19},
    {"select2", R"(<select name="select2"><option>一号线</option><option>2</option></select>)", 0, 62, 19},
    {"textarea", R"(<textarea name="textarea"></textarea>)", 0, 201, 42},
    {"textarea4x30", R"(<textarea name="textarea4x30" rows="4" cols="30"></textarea>)", 0, 291, 78},
};

std::string naturalPage() {
    std::string body;
    for (const NaturalCase& c : kNaturalCases) body += std::string("<div>") + c.html + "</div>\n";
    return "<html><head><meta charset=\"utf-8\"></head><body style=\"margin:0\">" + body + "</body></html>";
}

// Buttons of each kind, usable and disabled, on their own or in a disabled
// fieldset, each showing a row of I's, whose stems are drawn in the text's
// own colour.
const char* const kDisabledButtons =
    R"(<form action="/find"><div><button name="on">IIII</button></div><div><button name="off" disabled>IIII</button>)"
    R"(</div><fieldset disabled><button name="inset">IIII</button></fieldset></form>)";

class WebControlBoxesTest : public WebWindowTest {
protected:
    WebControlBoxesTest()
        : pages_([this](httplib::Server& s) {
              auto serve = [&s](const std::string& path, const std::string& html) {
                  s.Get(path, [html](const httplib::Request&, httplib::Response& res) {
                      res.set_content(html, "text/html; charset=utf-8");
                  });
              };
              serve("/controls.html", controlsPage());
              serve("/natural.html", naturalPage());
              serve(
                  "/image-sizes.html",
                  pageOf("<form action=\"/find\"><input type=\"image\" name=\"a\" src=\"" + site_.url("/img/red.png") +
                         "\" width=\"100\" height=\"75\" style=\"display:block;margin:0\">"
                         "<input type=\"image\" name=\"b\" src=\"" +
                         site_.url("/img/red.png") + "\" style=\"display:block;margin:0;height:60px\"></form>"));
              serve("/cut.html",
                    pageOf("<div style=\"width:300px;overflow:hidden\"><input name=\"full\" style=\"width:100%;"
                           "box-sizing:border-box;border:2px solid #f00;background:#ff0\"></div>"));
              serve("/styled.html", pageOf(kStyledForm));
              serve("/disabled.html", pageOf(kDisabledButtons));
              serve("/fields-styled.html", pageOf(twoFields(true)));
              serve("/fields-plain.html", pageOf(twoFields(false)));
              serve("/image.html", pageOf("<form action=\"/find\"><input type=\"hidden\" name=\"q\" value=\"站\">"
                                          "<input type=\"image\" name=\"go\" src=\"" +
                                          site_.url("/img/red.png") + "\" style=\"display:block;margin:0\"></form>"));
              auto found = [](const httplib::Request&, httplib::Response& res) {
                  res.set_content(pageOf("<p>已收到</p>"), "text/html; charset=utf-8");
              };
              s.Get("/find", found);
              s.Post("/find", found);
          }) {}

    void open(const std::string& path) {
        recorder_.reset();
        view_->loadURL(pages_.url(path));
        waitForLoad();
        window_->layoutTree();
    }

    // The window drawn at `scale`, twice (a control takes the place the
    // page's pass gave it on the next frame).
    PagePixels draw(double scale, const std::string& kept) {
        Renderer r(Size{320, 568}, scale);
        window_->layoutTree();
        r.render(*window_);
        r.render(*window_);
        keepArtefact(r, kept);
        return PagePixels(r);
    }

    LoopbackServer pages_;
};

// Each control's box lies where Chromium lays it out: the UI layer's control
// covers the border box of an unstyled one (it draws its own frame there)
// and the content box of a styled one (inside the page's padding and
// border). A check box or radio button takes no padding or border.
TEST_F(WebControlBoxesTest, ControlBoxesLieWhereABrowserPutsThem) {
    open("/controls.html");
    for (const ControlCase& c : kControlCases) {
        SCOPED_TRACE(c.id);
        View* view = view_->viewForField(c.id);
        ASSERT_TRUE(view);
        const std::string id = c.id;
        const bool styled = id.find("-s-") != std::string::npos;
        const bool bare = id.rfind("checkbox", 0) == 0 || id.rfind("radio", 0) == 0;
        const double inX = styled && !bare ? 8 : 0, inY = styled && !bare ? 6 : 0;
        const Rect f = view->frame();
        EXPECT_DOUBLE_EQ(f.minX(), c.x + inX);
        EXPECT_DOUBLE_EQ(f.minY(), c.y + inY);
        EXPECT_DOUBLE_EQ(f.width(), c.width - 2 * inX);
        EXPECT_DOUBLE_EQ(f.height(), c.height - 2 * inY);
    }
}

// An unstyled control takes the size Chromium gives it (kNaturalCases).
TEST_F(WebControlBoxesTest, UnstyledControlsTakeABrowsersNaturalSize) {
    open("/natural.html");
    for (const NaturalCase& c : kNaturalCases) {
        SCOPED_TRACE(c.name);
        View* view = view_->viewForField(c.name);
        ASSERT_TRUE(view);
        const Rect f = view->frame();
        EXPECT_NEAR(f.minX(), c.x, 1.0);
        EXPECT_NEAR(f.width(), c.width, 1.0);
        EXPECT_NEAR(f.height(), c.height, 1.0);
    }
    // The keypad's three buttons share one row.
    EXPECT_DOUBLE_EQ(view_->viewForField("k1")->frame().minY(), view_->viewForField("k3")->frame().minY());
    draw(2, "web_natural_controls");
}

// A field 100% wide, sized border-box, lies whole inside its box, which
// cuts what overflows: its red border shows on both sides.
TEST_F(WebControlBoxesTest, AFullWidthFieldKeepsItsBorderInsideItsBox) {
    open("/cut.html");
    const PagePixels px = draw(2, "web_full_width_field");
    const auto extents = px.extents();
    ASSERT_TRUE(extents.count(kRed));
    EXPECT_NEAR(extents.at(kRed).x0 / 2.0, 8, 1.0);
    EXPECT_NEAR(extents.at(kRed).x1 / 2.0, 308, 1.0);
}

// An image button takes its width and height attributes, or a CSS height
// with the picture's proportions, as an <img> does (Chromium: 100 x 75, and
// 80 x 60 for the 40 x 30 picture 60 px high).
TEST_F(WebControlBoxesTest, AnImageButtonTakesItsSizeAsAPictureDoes) {
    open("/image-sizes.html");
    const PagePixels px = draw(2, "web_image_button_sizes");
    const auto extents = px.extents();
    ASSERT_TRUE(extents.count(kRed));
    const PagePixels::Extent red = extents.at(kRed);
    EXPECT_NEAR(red.x0 / 2.0, 8, 1.0);
    EXPECT_NEAR(red.y0 / 2.0, 8, 1.0);
    EXPECT_NEAR(red.x1 / 2.0, 108, 1.0);
    EXPECT_NEAR(red.y1 / 2.0, 8 + 75 + 60, 1.0);
    EXPECT_NEAR(red.count / 4.0, 100 * 75 + 80 * 60, 100);
}

// A button's label is drawn as written: its blanks one space each, its
// text-transform applied. A <button>'s content is the page's text, with its
// markup, inside the button's box: the UI layer's control over it shows no
// label of its own, and its bold word is set in the bold face 8 px from the
// button's left edge (Chromium: 28.1 px wide, where the regular face's
// "bold" takes 25.2). In a box taller than itself it stands in the middle
// (Chromium: 15 px high, 12.25 from the top of a 40-px button).
TEST_F(WebControlBoxesTest, ButtonLabelsAreDrawnAsWritten) {
    open("/natural.html");
    auto* upper = dynamic_cast<Button*>(view_->viewForField("upper"));
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->visibleText(), "SUBMIT 提交");
    for (auto [name, label] : {std::pair{"cancel", "取消 Cancel"}, std::pair{"spaces", "OK then"},
                               std::pair{"markup", "bold and it"}, std::pair{"upperbtn", "SUB MIT"}}) {
        SCOPED_TRACE(name);
        View* button = view_->viewForField(name);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->visibleText(), "");
        const std::optional<Rect> text = view_->frameOfText(label);
        ASSERT_TRUE(text) << "the page does not draw " << label;
        EXPECT_TRUE(button->frame().contains(*text)) << "the label lies outside its button";
    }
    const std::optional<Rect> bold = view_->frameOfText("bold");
    ASSERT_TRUE(bold);
    EXPECT_NEAR(bold->width(), 28.1, 0.5);
    EXPECT_NEAR(bold->minX() - view_->viewForField("markup")->frame().minX(), 8, 0.5);
    const std::optional<Rect> go = view_->frameOfText("Go");
    ASSERT_TRUE(go);
    EXPECT_NEAR(go->midY() - view_->viewForField("tall")->frame().minY(), 12.25 + 7.5, 1.0);
}

// A disabled button's label is greyed as a browser greys it, whether the
// button or a fieldset round it is disabled; a usable one's is black.
TEST_F(WebControlBoxesTest, ADisabledButtonsLabelIsGreyed) {
    open("/disabled.html");
    const PagePixels px = draw(2, "web_disabled_buttons");
    for (auto [name, colour] :
         {std::pair{"on", 0x000000u}, std::pair{"off", 0x6d6d6du}, std::pair{"inset", 0x6d6d6du}}) {
        SCOPED_TRACE(name);
        View* button = view_->viewForField(name);
        ASSERT_TRUE(button);
        const Rect f = button->frame();
        int stems = 0;
        for (int y = int(f.minY() * 2); y < int(f.maxY() * 2); ++y)
            for (int x = int(f.minX() * 2); x < int(f.maxX() * 2); ++x) stems += px.at(x, y) == colour;
        EXPECT_GT(stems, 4 * 10) << "no stems of the label's colour";
    }
}

// A select shows its option from the left and its arrow at its right
// edge, both inside its box, whole, at every scale's layout.
TEST_F(WebControlBoxesTest, ASelectsLabelAndArrowLieInsideItsBox) {
    open("/natural.html");
    for (const char* name : {"select", "select2"}) {
        SCOPED_TRACE(name);
        auto* select = dynamic_cast<Button*>(view_->viewForField(name));
        ASSERT_TRUE(select);
        select->layoutSubviews();
        const std::string label = select->visibleText();
        EXPECT_EQ(label, name == std::string("select") ? "北京市 Beijing" : "一号线");
        const Rect title = select->titleLabel()->frame();
        const double needed = TextMetrics::width(label, select->titleLabel()->font());
        EXPECT_GE(title.minX(), 1);
        EXPECT_GE(title.width() + 0.5, needed) << "the label is cut";
        EXPECT_LE(title.minX() + needed, select->bounds().width() - 12) << "the label runs into the arrow";
        const View* arrow = nullptr;
        for (const auto& sub : select->subviews())
            if (sub->visibleText() == "▾") arrow = sub.get();
        ASSERT_TRUE(arrow) << "no arrow of its own";
        EXPECT_NEAR(arrow->frame().maxX(), select->bounds().width(), 0.5);
        EXPECT_GE(arrow->frame().minX(), title.minX() + needed);
    }
}

// The page's field and button are drawn with the border and background the
// page gives them, where Chromium puts them: in a body with margins of 8 px,
// the field's 2-px red edge round a yellow box from 18 to 302 px across and
// 8 to 48 down, and the button (sized border-box, as browsers size buttons)
// a blue band across as wide, 10 px below it, with white text; the UI
// layer's controls add no frame or fill of their own.
TEST_F(WebControlBoxesTest, StyledControlsAreDrawnWithThePagesBorderAndBackground) {
    open("/styled.html");
    for (double scale : {1.5, 2.0, 3.3}) {
        SCOPED_TRACE(scale);
        const PagePixels px = draw(scale, "web_styled_controls_" + std::to_string(int(scale * 10)));
        const auto extents = px.extents();
        ASSERT_TRUE(extents.count(kRed) && extents.count(kYellow) && extents.count(kBlue));
        auto near = [&](int device, double css) { EXPECT_NEAR(device / scale, css, 1.0); };
        const PagePixels::Extent red = extents.at(kRed), yellow = extents.at(kYellow), blue = extents.at(kBlue);
        near(red.x0, 18), near(red.x1, 302), near(red.y0, 8), near(red.y1, 48);
        near(yellow.x0, 20), near(yellow.x1, 300), near(yellow.y0, 10), near(yellow.y1, 46);
        near(blue.x0, 18), near(blue.x1, 302), near(blue.y0, 58), near(blue.y1, 98);
        // The yellow box is the field's inside, whole: no frame or white fill
        // lies over it but the placeholder's glyphs.
        EXPECT_GT(yellow.count, int(0.8 * 280 * 36 * scale * scale));
        EXPECT_GT(blue.count, int(0.8 * 284 * 40 * scale * scale));
        // The button's title is white, on the blue.
        int white = 0;
        for (int y = int((8 + 55) * scale); y < int((8 + 85) * scale); ++y)
            for (int x = int(140 * scale); x < int(200 * scale); ++x) white += px.at(x, y) == kWhite;
        EXPECT_GT(white, int(10 * scale * scale)) << "no white title on the button";
    }
}

// A styled field takes a tap on its padding, typing, Tab to the next field
// and Return to send the form, as an unstyled one does.
TEST_F(WebControlBoxesTest, AStyledFieldTakesInputAsAnUnstyledOne) {
    for (const char* page : {"/fields-plain.html", "/fields-styled.html"}) {
        SCOPED_TRACE(page);
        open(page);
        auto* a = dynamic_cast<TextField*>(view_->viewForField("a"));
        auto* b = dynamic_cast<TextField*>(view_->viewForField("b"));
        ASSERT_TRUE(a && b);
        // A tap 3 px inside the box's top left corner: on the styled field's
        // padding, outside its text.
        run("tap 11 11");
        ASSERT_TRUE(a->isFirstResponder());
        run("type 站名");
        run("key tab");
        ASSERT_TRUE(b->isFirstResponder());
        run("type pw");
        EXPECT_EQ(a->text(), "站名");
        EXPECT_EQ(b->text(), "pw");
        recorder_.reset();
        run("key return");
        waitForLoad();
        const auto sent = pages_.requestsTo("/find");
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().body, "a=%E7%AB%99%E5%90%8D&b=pw");
    }
}

// An image button shows its picture, not a button, and a tap on it sends
// its form with where it was tapped, from the picture's top left.
TEST_F(WebControlBoxesTest, AnImageButtonShowsItsPictureAndSendsWhereItWasTapped) {
    open("/image.html");
    EXPECT_EQ(dynamic_cast<Button*>(view_->viewForField("go")), nullptr) << "a button stands for the picture";
    const PagePixels px = draw(2, "web_image_button");
    const auto extents = px.extents();
    ASSERT_TRUE(extents.count(kRed)) << "the picture is not drawn";
    EXPECT_NEAR(extents.at(kRed).x0 / 2.0, 8, 1.0);
    EXPECT_NEAR(extents.at(kRed).y0 / 2.0, 8, 1.0);
    recorder_.reset();
    run("tap 13 15");
    waitForLoad();
    const auto sent = pages_.requestsTo("/find");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("q"), "站");
    EXPECT_EQ(sent[0].param("go.x"), "5");
    EXPECT_EQ(sent[0].param("go.y"), "7");
    EXPECT_EQ(recorder_.events.front().substr(0, 17), "should GET /find?");
}

}  // namespace
}  // namespace kest::control_boxes
