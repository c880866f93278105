// What a page draws far off the view stays there, and what it draws on the
// view is drawn whatever the transform: a list pushed 16,777,066 px left
// shows no bullet on the view, a submit button 4,194,800 px tall shows its
// frame as a short one does, and a page turned a quarter shows its boxes.
// A form field whose lengths reach the int limit is held to the page's
// limits as any box is: it is shown, takes focus and typing, and is sent.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/renderer.h"
#include "tests/support/loopback_server.h"
#include "tests/ui/webview_pixels.h"

namespace kest::far_controls {
namespace {

constexpr unsigned kWhite = 0xffffff;
constexpr unsigned kBox = 0x20a040;
const double kScales[] = {1, 1.1, 1.5, 2, 3.3};

std::string pageOf(const std::string& body) {
    return "<html><head><meta charset=\"utf-8\"></head><body style=\"background:#fff\">" + body + "</body></html>";
}

// Fields whose lengths, and their sums, reach past the int limit.
struct HugeField {
    const char* tag;
    const char* style;
};
const HugeField kHugeFields[] = {
    {"input", "padding:2147483647px"},
    {"input", "border:2147483647px solid"},
    {"textarea", "padding:1500000000px"},
    {"input", "box-sizing:border-box;width:-2147483647px;padding:10px"},
    {"input", "min-width:2147483647px"},
    {"input", "box-sizing:border-box;max-width:-2147483647px;padding:10px"},
    {"input", "width:2000000000px;padding-left:200000000px"},
    {"input", "height:2000000000px;padding-top:200000000px"},
    {"input", "width:2000000000px;margin-left:2000000000px;margin-right:2000000000px"},
    {"textarea", "height:2000000000px;margin-top:2000000000px;margin-bottom:2000000000px"},
};

// The field named "f" with `style`, below its form's submit button.
std::string hugeFieldPage(const HugeField& field) {
    return std::string("<form action=\"/sent\"><div><input type=\"submit\" name=\"s\" value=\"go\"></div><") +
           field.tag + " name=\"f\" style=\"" + field.style + "\"></" + field.tag + "></form>";
}

class WebFarControlsTest : public WebWindowTest {
protected:
    WebFarControlsTest()
        : pages_([](httplib::Server& s) {
              auto serve = [&s](const std::string& path, const std::string& body) {
                  s.Get(path, [html = pageOf(body)](const httplib::Request&, httplib::Response& res) {
                      res.set_content(html, "text/html; charset=utf-8");
                  });
              };
              for (const char* type : {"disc", "circle"}) {
                  serve(std::string("/far-list-") + type + ".html",
                        std::string("<ul style=\"font-size:100px;margin-left:-16777066px;list-style-type:") + type +
                            "\"><li>x</li></ul>");
              }
              for (const char* height : {"40", "4194800", "4000"}) {
                  serve(std::string("/button-") + height + ".html",
                        std::string("<input type=\"submit\" value=\"go\" style=\"display:block;width:200px;height:") +
                            height + "px\">");
              }
              serve("/box.html", "<div style=\"width:100px;height:100px;background:#20a040\"></div>");
              for (std::size_t i = 0; i < std::size(kHugeFields); ++i)
                  serve("/huge-" + std::to_string(i) + ".html", hugeFieldPage(kHugeFields[i]));
              s.Get("/sent", [](const httplib::Request&, httplib::Response& res) {
                  res.set_content(pageOf("<p>ok</p>"), "text/html; charset=utf-8");
              });
          }) {}

    void open(const std::string& path) {
        recorder_.reset();
        view_->loadURL(pages_.url(path));
        waitForLoad();
        window_->layoutTree();
    }

    // The window drawn at `scale`, twice (a form control takes the place the
    // page's pass gave it on the next frame).
    PagePixels draw(double scale, const std::string& kept = {}) {
        Renderer r(Size{320, 568}, scale);
        window_->layoutTree();
        r.render(*window_);
        r.render(*window_);
        if (!kept.empty()) keepArtefact(r, kept);
        return PagePixels(r);
    }

    LoopbackServer pages_;
};

// A list pushed 16,777,066 px left draws no bullet, disc or circle, on the
// view: cairo would wrap it back onto the screen.
TEST_F(WebFarControlsTest, AListFarLeftDrawsNoBulletOnTheView) {
    for (const char* type : {"disc", "circle"}) {
        open(std::string("/far-list-") + type + ".html");
        for (double scale : kScales) {
            SCOPED_TRACE(std::string(type) + " at " + std::to_string(scale));
            const PagePixels px = draw(scale, scale == 2 ? std::string("web_far_list_") + type : std::string());
            const auto extents = px.extents();
            const int white = extents.count(kWhite) ? extents.at(kWhite).count : 0;
            EXPECT_EQ(white, px.width() * px.height()) << extents.size() << " colours drawn";
        }
    }
}

// A submit button 4,194,800 px tall, or 4,000, shows its top edge and its
// sides down the view as a 40-px one shows them above its bottom corners;
// only the middle, where the short one has its title, is left out.
TEST_F(WebFarControlsTest, ATallButtonShowsItsFrameAsAShortOneDoes) {
    for (double scale : kScales) {
        open("/button-40.html");
        const PagePixels shortOne = draw(scale, scale == 2 ? "web_button_40" : "");
        for (const char* height : {"4194800", "4000"}) {
            SCOPED_TRACE(std::string(height) + " px tall at " + std::to_string(scale));
            open(std::string("/button-") + height + ".html");
            const PagePixels tall = draw(scale, scale == 2 ? std::string("web_button_") + height : std::string());
            // The button lies at (8, 8), 200 x 40 points in the short page.
            const int bottom = int(std::floor((8 + 40 - 10) * scale));
            const int titleLeft = int((8 + 30) * scale), titleRight = int((8 + 170) * scale);
            const int titleTop = int((8 + 6) * scale);
            int compared = 0, differ = 0, framed = 0;
            for (int y = 0; y < bottom; ++y) {
                for (int x = 0; x < tall.width(); ++x) {
                    if (x >= titleLeft && x < titleRight && y >= titleTop) continue;
                    ++compared;
                    differ += tall.at(x, y) != shortOne.at(x, y);
                    framed += shortOne.at(x, y) != kWhite;
                }
            }
            EXPECT_GT(framed, int(200 * scale)) << "the short button's frame is not drawn";
            EXPECT_EQ(differ, 0) << "of " << compared << " pixels";
            // Its sides run on down the view.
            const int sideRow = int(400 * scale);
            int sides = 0;
            for (int x = 0; x < int(20 * scale); ++x) sides += tall.at(x, sideRow) != kWhite;
            for (int x = int(200 * scale); x < int(216 * scale); ++x) sides += tall.at(x, sideRow) != kWhite;
            EXPECT_GE(sides, 2) << "the sides do not reach down the view";
        }
    }
}

// A page turned a quarter is drawn: its box shows, turned, where the turn
// puts it.
TEST_F(WebFarControlsTest, APageTurnedAQuarterIsDrawn) {
    view_->setFrame(Rect{10, 100, 300, 300});
    open("/box.html");
    view_->setTransform(Transform::rotation(M_PI / 2));
    for (double scale : {1.5, 2.0, 3.3}) {
        SCOPED_TRACE(scale);
        const PagePixels px = draw(scale, scale == 2 ? "web_turned_page" : "");
        const auto extents = px.extents();
        ASSERT_TRUE(extents.count(kBox)) << "the box is not drawn";
        const PagePixels::Extent box = extents.at(kBox);
        // The box's 100 x 100 points from (8, 8) of the view, whose middle is
        // (160, 250) on the window, turned clockwise about it.
        EXPECT_NEAR(box.x0 / scale, 160 + 150 - 108, 1.5);
        EXPECT_NEAR(box.x1 / scale, 160 + 150 - 8, 1.5);
        EXPECT_NEAR(box.y0 / scale, 250 - 150 + 8, 1.5);
        EXPECT_NEAR(box.y1 / scale, 250 - 150 + 108, 1.5);
        EXPECT_GT(box.count, int(0.9 * 100 * 100 * scale * scale));
    }
}

// A field whose padding, border, width or margin reaches the int limit is
// shown, takes focus and what is typed, and is sent with its form.
TEST_F(WebFarControlsTest, AFieldOfHugeLengthsTakesFocusAndTyping) {
    for (std::size_t i = 0; i < std::size(kHugeFields); ++i) {
        SCOPED_TRACE(kHugeFields[i].style);
        open("/huge-" + std::to_string(i) + ".html");
        View* field = view_->viewForField("f");
        EXPECT_TRUE(field && !field->isHidden() && field->frame().width() > 0 && field->frame().height() > 0)
            << "the field is not shown";
        EXPECT_TRUE(field && field->becomeFirstResponder()) << "the field takes no focus";
        if (field && field->isFirstResponder()) run("type Q");
        recorder_.reset();
        run("tap-text go");
        waitForLoad();
        const auto sent = pages_.requestsTo("/sent");
        EXPECT_EQ(sent.empty() ? std::nullopt : sent.back().param("f"), "Q");
    }
}

}  // namespace
}  // namespace kest::far_controls
