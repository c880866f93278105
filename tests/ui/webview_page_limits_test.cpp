// What no page can do to the window: pages with font sizes, line heights
// and letter spacing of 10^5 to 10^9 px, shown on a screen under a
// navigation bar, are drawn at scales from 1.1 to 3.3 with the bar, the
// page's boxes round them and the screens shown after them all drawn; a
// text the font engine would refuse at the scale it is drawn at is left out
// and said once in the log; and what goes wrong inside a page's drawing
// stays there.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/ui/graphics.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/web/contained_drawing.h"
#include "platform/ui/web/html_document.h"
#include "platform/ui/web/page_grid.h"
#include "tests/ui/webview_pixels.h"

namespace kest {
namespace {

constexpr unsigned kBar = 0x2060a0;       // the navigation bar
constexpr unsigned kHome = 0xe8f0d8;      // the first screen's background
constexpr unsigned kHomeText = 0x803010;  // its label's text
constexpr unsigned kBefore = 0xff6600;    // the dotted box before the block
constexpr unsigned kAfter = 0x0000ff;     // the dashed box after it
constexpr unsigned kHeading = 0xc00000;   // /utf8.html's heading

const double kLimitScales[] = {1.1, 1.5, 2, 3.3};

Color colourOf(unsigned rgb) { return Color::rgb255((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff); }

// Whether a pixel is of the block's green text, its soft edges on the white
// page included (as red as blue, and greener than both): no other colour on
// the screen is.
bool isGreen(unsigned rgb) {
    const unsigned r = rgb >> 16, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    return r == b && g >= r + 32;
}

int greenPixels(const std::map<unsigned, PagePixels::Extent>& extents) {
    int n = 0;
    for (const auto& [rgb, extent] : extents)
        if (isGreen(rgb)) n += extent.count;
    return n;
}

// The log's lines, while it lives.
class LogLines {
public:
    LogLines() {
        Log::setSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogLines() { Log::setSink(nullptr); }
    int countOf(std::string_view text) const {
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    std::vector<std::string> lines;
};

class WebPageLimitsTest : public WebPixelsTest {
protected:
    WebPageLimitsTest() {
        view_->removeFromSuperview();
        home_ = std::make_shared<ViewController>();
        home_->setTitle("首页");
        home_->view()->setBackgroundColor(colourOf(kHome));
        auto label = makeView<Label>(Rect{20, 40, 280, 40});
        label->setText("首页 Home 标签");
        label->setFont(Font::systemFont(24));
        label->setTextColor(colourOf(kHomeText));
        home_->view()->addSubview(label);
        nav_ = std::make_shared<NavigationController>(home_);
        nav_->navigationBar()->setTintColor(colourOf(kBar));
        window_->setRootViewController(nav_);
        window_->layoutTree();
    }

    // Pushes a screen that shows the web view, and loads `path` in it.
    void open(const std::string& path) {
        auto screen = std::make_shared<ViewController>();
        screen->setTitle("网页");
        nav_->pushViewController(screen, false);
        window_->layoutTree();
        view_->setFrame(screen->view()->bounds());
        view_->setContentOffset(Point{0, 0});
        screen->view()->addSubview(view_);
        load(path);
        window_->layoutTree();
    }

    // The window drawn at `scale`.
    PagePixels draw(double scale, const std::string& kept = {}) {
        Renderer r(Size{320, 568}, scale);
        window_->layoutTree();
        r.render(*window_);
        if (!kept.empty()) keepArtefact(r, kept);
        return PagePixels(r);
    }

    // Whether the bar is drawn: its colour at its left and right ends,
    // beside its items.
    void expectBar(const PagePixels& px, double scale) {
        const Rect bar = nav_->navigationBar()->convertRectTo(nav_->navigationBar()->bounds(), nullptr);
        for (double x : {2.0, bar.maxX() - 3}) {
            const unsigned p = px.at(int(x * scale), int(bar.midY() * scale));
            EXPECT_EQ(p, kBar) << "the navigation bar at x " << x << " is " << rgbHex(p);
        }
    }

    // Whether the first screen is drawn: its background and its label's
    // text.
    void expectHome(double scale, const std::string& kept = {}) {
        const PagePixels px = draw(scale, kept);
        expectBar(px, scale);
        const auto extents = px.extents();
        auto count = [&](unsigned rgb) { return extents.count(rgb) ? extents.at(rgb).count : 0; };
        EXPECT_GT(count(kHome), px.width() * px.height() / 2) << "the first screen's background";
        EXPECT_GT(count(kHomeText), 20 * scale * scale) << "the first screen's label";
    }

    // Draws the page at every scale: the bar and the dotted box before the
    // block at the top; the block's text where the page has it, unless it
    // is larger than the screen; the dashed box after the block when
    // scrolled there; neither when it lies beyond the page's limit
    // (page_grid.h), where the page ends.
    void expectPage(const std::string& name) {
        const Rect after = textFrame("after");
        const Rect block = textFrame("ab");
        for (double scale : kLimitScales) {
            SCOPED_TRACE(name + " at scale " + std::to_string(scale));
            const std::string kept = scale == 2 ? name : std::string();
            auto drawnAt = [&](double offset, const std::string& shot) {
                view_->setContentOffset(Point{0, offset});
                PagePixels px = draw(scale, kept.empty() || shot.empty() ? std::string() : kept + "_" + shot);
                expectBar(px, scale);
                return px.extents();
            };
            EXPECT_TRUE(drawnAt(0, "top").count(kBefore)) << "the dotted box before the block is not drawn";
            if (block.height() < 200 && block.maxY() < web::PageGrid::kLimit) {
                EXPECT_GT(greenPixels(drawnAt(block.midY() - 200, "block")), 0) << "the block's text is not drawn";
            }
            if (after.minY() < web::PageGrid::kLimit) {
                EXPECT_TRUE(drawnAt(after.minY() - 100, "after").count(kAfter))
                    << "the dashed box after the block is not drawn";
            }
        }
    }

    // Opens the page and draws it, then goes back to the first screen and
    // draws it, then shows another page and draws that.
    void expectPageAndWhatFollows(const std::string& path, const std::string& name) {
        open(path);
        expectPage(name);
        nav_->popViewController(false);
        for (double scale : {1.5, 3.3}) expectHome(scale, scale == 1.5 ? name + "_home" : std::string());
        open("/utf8.html");
        const PagePixels px = draw(2, name + "_next");
        expectBar(px, 2);
        const auto extents = px.extents();
        EXPECT_TRUE(extents.count(kHeading)) << "the next page's heading is not drawn";
        nav_->popViewController(false);
    }

    // Every page of one property.
    void expectProperty(const std::string& property) {
        for (const char* value : {"100000px", "10000000px", "1000000000px"}) {
            expectPageAndWhatFollows("/limits/" + property + "-" + value + ".html",
                                     "web_limits_" + property + "_" + value);
        }
    }

    std::shared_ptr<ViewController> home_;
    std::shared_ptr<NavigationController> nav_;
};

TEST_F(WebPageLimitsTest, HugeFontSizesLeaveTheWindowDrawn) {
    LogLines log;
    expectProperty("font-size");
    // Cut to a size the font engine draws at every scale, no text is refused.
    EXPECT_EQ(log.countOf("web page:"), 0);
}

TEST_F(WebPageLimitsTest, HugeLineHeightsLeaveTheWindowDrawn) { expectProperty("line-height"); }

TEST_F(WebPageLimitsTest, HugeLetterSpacingLeavesTheWindowDrawn) { expectProperty("letter-spacing"); }

TEST_F(WebPageLimitsTest, TextTooLargeForTheFontEngineUnderATransformIsLeftOutOnce) {
    LogLines log;
    open("/limits/font-size-100000px.html");
    // Eight times as large at 2: the block's text would be 160,000 device
    // pixels high, beyond what FreeType holds.
    view_->setTransform(Transform::scale(8, 8));
    for (int frame = 0; frame < 3; ++frame) {
        const PagePixels px = draw(2, frame == 0 ? "web_limits_transformed" : std::string());
        expectBar(px, 2);
    }
    EXPECT_EQ(log.countOf("too large for the font engine"), 1) << "said once for the page";
    // The face is whole: the page, the first screen and another page draw
    // their text.
    view_->setTransform(Transform::identity());
    view_->setContentOffset(Point{0, 0});
    const PagePixels px = draw(2);
    EXPECT_TRUE(px.extents().count(kBefore));
    nav_->popViewController(false);
    expectHome(2);
}

// The page's text handed to cairo 2^24 device pixels from where its clip
// lies, where cairo's 24.8 fixed point would wrap it into the clip: text
// the page's own clip holds but cairo's does not is left out.
TEST(WebPageTextTest, TextWhollyOutsideTheClipIsNotHandedToCairo) {
    web::HtmlDocument doc(WebSite::limitsPage("line-height", "10000000px"), "http://site.invalid/");
    doc.layout(320, 504);
    const auto block = doc.rectOfText("ab");
    ASSERT_TRUE(block);
    for (double scale : {1.1, 2.0, 3.3}) {
        for (double away : {0.0, -double(1 << 24), double(1 << 24)}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", " + std::to_string(away) + " device pixels away");
            Renderer r(Size{100, 100}, scale);
            cairo_t* cr = cairo_create(r.surface());
            {
                // The text's box in the middle of the surface, moved by
                // `away`; the page clipped to a band round the text only.
                Graphics g(cr);
                g.fillRect(Rect{0, 0, 100, 100}, Color::white());
                g.scale(scale, scale);
                g.translate(0, 50 - block->midY() + away / scale);
                doc.draw(g, Rect{0, block->minY() - 20, 100, block->height() + 40});
            }
            EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
            cairo_destroy(cr);
            const int green = greenPixels(PagePixels(r).extents());
            if (away == 0) {
                EXPECT_GT(green, 0) << "the text is not drawn where it lies";
            } else {
                EXPECT_EQ(green, 0) << "text far outside the clip is drawn in it";
            }
        }
    }
}

// A font size cut to what the font engine holds is measured and drawn at
// that size: the text drawn small enough to see whole fills the box the
// layout gave it.
TEST(WebPageTextTest, ACutFontSizeIsDrawnAsItWasMeasured) {
    for (const char* size : {"100000px", "1000000000px"}) {
        SCOPED_TRACE(size);
        web::HtmlDocument doc(WebSite::limitsPage("font-size", size), "http://site.invalid/");
        doc.layout(320, 504);
        const auto block = doc.rectOfText("ab");
        ASSERT_TRUE(block);
        EXPECT_GT(block->height(), 10000);
        EXPECT_LT(block->height(), 20000);
        constexpr double kScale = 0.02;
        Renderer r(Size{300, 400}, 1);
        cairo_t* cr = cairo_create(r.surface());
        {
            Graphics g(cr);
            g.fillRect(Rect{0, 0, 300, 400}, Color::white());
            g.scale(kScale, kScale);
            doc.draw(g, Rect{0, 0, 300 / kScale, 400 / kScale});
        }
        cairo_destroy(cr);
        const PagePixels px(r);
        int x0 = px.width(), x1 = -1, y0 = px.height(), y1 = -1;
        for (int y = 0; y < px.height(); ++y)
            for (int x = 0; x < px.width(); ++x) {
                if (!isGreen(px.at(x, y))) continue;
                x0 = std::min(x0, x), x1 = std::max(x1, x + 1), y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
            }
        ASSERT_GE(x1, 0) << "the text is not drawn";
        EXPECT_GE(x0, int(block->minX() * kScale) - 1);
        EXPECT_LE(x1, int(std::ceil(block->maxX() * kScale)) + 1);
        EXPECT_GT(x1 - x0, 0.8 * block->width() * kScale) << "the text is narrower than measured";
        EXPECT_GE(y0, int(block->minY() * kScale) - 1);
        EXPECT_LE(y1, int(std::ceil(block->maxY() * kScale)) + 1);
    }
}

// A surface of 80 x 60 pixels, opaque grey, with a context on it.
class ContainedDrawingTest : public ::testing::Test {
protected:
    ContainedDrawingTest() {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 80, 60);
        cr_ = cairo_create(surface_);
        cairo_set_source_rgb(cr_, 0.5, 0.5, 0.5);
        cairo_paint(cr_);
    }
    ~ContainedDrawingTest() override {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    unsigned at(int x, int y) const {
        cairo_surface_flush(surface_);
        const unsigned char* row =
            cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        return *reinterpret_cast<const std::uint32_t*>(row + 4 * x) & 0xFFFFFFu;
    }
    // Whether the window's context and surface still draw: a fill after.
    void expectWindowDraws() {
        EXPECT_EQ(cairo_status(cr_), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_surface_status(surface_), CAIRO_STATUS_SUCCESS);
        Graphics(cr_).fillRect(Rect{70, 50, 10, 10}, Color::rgb255(0, 0, 0xc0));
        EXPECT_EQ(at(75, 55), 0x0000c0u);
        cairo_t* later = cairo_create(surface_);
        EXPECT_EQ(cairo_status(later), CAIRO_STATUS_SUCCESS);
        cairo_destroy(later);
    }

    cairo_surface_t* surface_;
    cairo_t* cr_;
};

constexpr unsigned kFillGrey = 0x808080, kFillRed = 0xc00000, kFillGreen = 0x00c000;

TEST_F(ContainedDrawingTest, AContextErrorStaysInsideAndWhatCameBeforeStays) {
    Graphics window(cr_);
    window.save();
    window.translate(10, 10);
    window.clipToRect(Rect{0, 0, 40, 30});
    std::string error;
    {
        web::ContainedDrawing drawing(window, Rect{0, 0, 40, 30});
        ASSERT_NE(drawing.graphics(), nullptr);
        Graphics& g = *drawing.graphics();
        g.fillRect(Rect{0, 0, 20, 30}, Color::rgb255(0xc0, 0, 0));
        cairo_scale(g.cairo(), 0, 0);  // cairo refuses a matrix it cannot invert
        g.fillRect(Rect{20, 0, 20, 30}, Color::rgb255(0, 0xc0, 0));
        error = drawing.end();
    }
    window.restore();
    EXPECT_NE(error, "");
    EXPECT_EQ(at(15, 15), kFillRed) << "what was drawn before the error is lost";
    EXPECT_EQ(at(9, 15), kFillGrey) << "drawn outside the clip";
    EXPECT_EQ(at(5, 5), kFillGrey) << "drawn outside the clip";
    EXPECT_EQ(at(40, 20), kFillGrey) << "drawn after the error";
    expectWindowDraws();
}

TEST_F(ContainedDrawingTest, ASurfaceErrorStaysInside) {
    Graphics window(cr_);
    std::string error;
    {
        web::ContainedDrawing drawing(window, Rect{0, 0, 80, 60});
        ASSERT_NE(drawing.graphics(), nullptr);
        Graphics& g = *drawing.graphics();
        g.fillRect(Rect{0, 0, 10, 10}, Color::rgb255(0xc0, 0, 0));
        cairo_surface_finish(cairo_get_target(g.cairo()));
        g.fillRect(Rect{10, 0, 10, 10}, Color::rgb255(0, 0xc0, 0));
        error = drawing.end();
    }
    EXPECT_NE(error, "");
    EXPECT_EQ(at(5, 5), kFillRed);
    EXPECT_EQ(at(15, 5), kFillGrey);
    expectWindowDraws();
}

TEST_F(ContainedDrawingTest, UnderARoundedClipItDrawsAsTheWindowWould) {
    // The same fill drawn straight and through a contained drawing, under a
    // rounded clip on fractions of a pixel.
    cairo_surface_t* straight = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 80, 60);
    cairo_t* cr = cairo_create(straight);
    for (cairo_t* c : {cr, cr_}) {
        cairo_set_source_rgb(c, 0.5, 0.5, 0.5);
        cairo_paint(c);
        Graphics window(c);
        window.save();
        window.scale(1.5, 1.5);
        window.clipToRoundedRect(Rect{4.3, 3.1, 40, 30}, 9);
        if (c == cr) {
            window.fillRect(Rect{0, 0, 60, 40}, Color::rgb255(0, 0xc0, 0));
        } else {
            web::ContainedDrawing drawing(window, Rect{0, 0, 60, 40});
            ASSERT_NE(drawing.graphics(), nullptr);
            drawing.graphics()->fillRect(Rect{0, 0, 60, 40}, Color::rgb255(0, 0xc0, 0));
            cairo_scale(drawing.graphics()->cairo(), 0, 0);
            drawing.graphics()->fillRect(Rect{0, 0, 60, 40}, Color::rgb255(0xc0, 0, 0));
            EXPECT_NE(drawing.end(), "");
        }
        window.restore();
    }
    cairo_surface_flush(straight);
    const unsigned char* data = cairo_image_surface_get_data(straight);
    int differ = 0, filled = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            const unsigned want =
                *reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(straight) + 4 * x) &
                0xFFFFFFu;
            const unsigned got = at(x, y);
            for (int shift : {0, 8, 16})
                differ += std::abs(int((want >> shift) & 0xff) - int((got >> shift) & 0xff)) > 1;
            filled += got == kFillGreen;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(filled, 1500);
    cairo_destroy(cr);
    cairo_surface_destroy(straight);
    expectWindowDraws();
}

}  // namespace
}  // namespace kest
