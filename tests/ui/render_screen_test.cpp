/*
 * Renders view trees and images with cairo into a Renderer's pixel surface and checks the
 * resulting pixels. It covers image-name lookup and caching, text ink staying inside the box
 * TextMetrics measures, alpha groups, rounded clipping, hidden views, stretchable caps and tiled
 * patterns, and a full screen under an alert. Before any test runs, the suite writes four SVG
 * images into a temporary folder named after the process and registers that folder with
 * ImageLoader; after the last test it deletes the folder. Pixels are read as packed 0xAARRGGBB
 * words through rgba(). Most renders use scale 2, so a pixel coordinate is twice its point
 * coordinate.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/foundation/log.h"
#include "platform/ui/button.h"
#include "platform/ui/graphics.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/renderer.h"
#include "platform/ui/rich_text_label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/window.h"
#include "render_support.h"
#include "tests/support/manual_main_loop.h"

namespace kest {
namespace {

// One pixel's channels, each in 0 to 255, as split out of a packed word by rgba().
struct Rgba {
    int r, g, b, a;
};

// Alpha sits in the top byte and red, green, blue follow. For example, 0x80ff0000 gives r 255, g
// 0, b 0, a 128.
Rgba rgba(unsigned p) { return Rgba{int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff), int(p >> 24)}; }

// Test images: a red menu button, a blue stretchable button background with
// dark corners, a two-colour tile.
class RenderTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. Putting the process id in the folder name keeps concurrent
    // test processes from sharing or removing each other's images.
    static void SetUpTestSuite() {
        dir_ = std::filesystem::temp_directory_path() / ("kest-render-images-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // Each std::ofstream here is a temporary that flushes and closes at the end of its
        // statement, so every file is complete before the folder is registered.
        std::ofstream(dir_ / "btn_menu.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="44" height="44"><rect width="44" height="44" fill="#ff0000"/><circle cx="22" cy="22" r="8" fill="#ffffff"/></svg>)";
        std::ofstream(dir_ / "bg_button.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"><rect width="20" height="20" fill="#000080"/><rect x="5" y="5" width="10" height="10" fill="#3399ff"/></svg>)";
        // This image has a view box but no width or height, so its 4-point size can only come from
        // the view box. Its left half is yellow and its right half green.
        std::ofstream(dir_ / "tile.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"><rect width="4" height="4" fill="#00ff00"/><rect width="2" height="4" fill="#ffff00"/></svg>)";
        std::ofstream(dir_ / "nav_bg.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="320" height="44"><rect width="320" height="44" fill="#2a7fd4"/></svg>)";
        // From here on, names such as "btn_menu.png" resolve to these SVG files in every test of
        // the suite.
        ImageLoader::addSearchDirectory(dir_);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    // The box of pixels darker than mid-grey inside `area` (pixels), or empty.
    static Rect inkBox(const Renderer& r, Rect area) {
        // The box starts inverted (minimum at 2^30, maximum at -1), so the first dark pixel sets
        // all four edges. If x1 is still negative afterwards, no pixel was dark.
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        for (int y = int(area.minY()); y < int(area.maxY()); ++y)
            for (int x = int(area.minX()); x < int(area.maxX()); ++x) {
                Rgba p = rgba(r.pixel(x, y));
                // A pixel is dark when its channel sum is under 384. Grey 127,127,127 sums to 381
                // and counts; grey 128 does not. Full red sums to 255 and also counts.
                if (p.r + p.g + p.b < 3 * 128) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
            }
        if (x1 < 0) return {};
        // Both edge pixels are included: dark pixels only at x 3 and x 5 give x 3 and width 3.
        return Rect{double(x0), double(y0), double(x1 - x0 + 1), double(y1 - y0 + 1)};
    }

    ManualMainLoop loop_;
    static std::filesystem::path dir_;
};

std::filesystem::path RenderTest::dir_;

TEST_F(RenderTest, ImageNamesFallBackAndMissingOnesLogOnce) {
    ImageLoader::clearCache();  // forget names reported missing by earlier tests
    // Scale suffixes and the -568 and -568h variants all reduce to the same base name and find the
    // same SVG.
    EXPECT_EQ(ImageLoader::pathFor("btn_menu.png"), dir_ / "btn_menu.svg");
    EXPECT_EQ(ImageLoader::pathFor("btn_menu@2x.png"), dir_ / "btn_menu.svg");
    EXPECT_EQ(ImageLoader::pathFor("btn_menu-568@2x.png"), dir_ / "btn_menu.svg");
    EXPECT_EQ(ImageLoader::pathFor("btn_menu-568h@2x.png"), dir_ / "btn_menu.svg");
    // A name that climbs out of the search folder yields no path at all.
    EXPECT_FALSE(ImageLoader::pathFor("../btn_menu.png"));
    auto image = ImageLoader::named("btn_menu.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 44);
    EXPECT_EQ(ImageLoader::named("btn_menu.png"), image);  // cached
    auto tile = ImageLoader::named("tile.png");
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->width(), 4);  // size from the view box

    std::vector<std::string> lines;
    // The sink appends to a local vector. It is reset before the vector is inspected and before
    // the vector goes out of scope.
    Log::setSink([&](std::string_view l) { lines.emplace_back(l); });
    // The check is relative to the count at this point, so misses recorded by other tests do not
    // matter.
    int before = ImageLoader::missingCount();
    Renderer r(Size{40, 40});
    cairo_t* cr = cairo_create(r.surface());
    Graphics g(cr);
    // Two failed draws of the same missing name must raise the miss count by exactly one and
    // produce exactly one log line naming it.
    EXPECT_FALSE(g.drawImage("no_such_image.png", Rect{0, 0, 20, 20}));
    EXPECT_FALSE(g.drawImage("no_such_image.png", Rect{0, 0, 20, 20}));
    cairo_destroy(cr);
    Log::setSink(nullptr);
    EXPECT_EQ(ImageLoader::missingCount(), before + 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("no_such_image.png") != std::string::npos; }),
              1);
}

TEST_F(RenderTest, TextDrawsWithinItsMeasuredSize) {
    // lines is both the label's number of lines and the measure's limit: 1 truncates at the tail,
    // and 0 wraps without a limit.
    struct Case {
        std::string text;
        Font font;
        double width;
        int lines;
    } cases[] = {
        {"线路查询", Font::boldSystemFont(17), 300, 1},
        {"Hello Kest 123", Font::systemFont(15), 300, 1},
        {"人民广场 People's Square 换乘 2 号线", Font::systemFont(12), 300, 1},
        {"从人民广场乘坐地铁二号线到陆家嘴，然后步行三百米到达东方明珠。Then walk.", Font::systemFont(16), 150, 0},
        {"很长很长的一行文字会被截断很长很长的一行文字会被截断", Font::systemFont(14), 120, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Measured with the same width, line count and break mode the label is given below, so the
        // measured box and the drawn text should agree.
        TextSize measured = TextMetrics::measure(c.text, c.font, c.width, c.lines,
                                                 c.lines == 1 ? LineBreakMode::TruncateTail : LineBreakMode::WordWrap);
        ASSERT_GT(measured.height, 0);
        auto root = makeView<View>(Rect{0, 0, 320, 400});
        root->setBackgroundColor(Color::white());
        auto label = makeView<Label>(Rect{10, 10, c.width, measured.height});
        label->setFont(c.font);
        label->setNumberOfLines(c.lines);
        label->setLineBreakMode(c.lines == 1 ? LineBreakMode::TruncateTail : LineBreakMode::WordWrap);
        label->setText(c.text);
        root->addSubview(label);
        // At scale 2 the 320x400-point root becomes 640x800 pixels, which is the area handed to
        // inkBox.
        Renderer r(root->frame().size, 2);
        r.render(*root);
        Rect ink = inkBox(r, Rect{0, 0, 640, 800});
        ASSERT_FALSE(ink.isEmpty());
        // In points: the ink lies in the measured box and fills most of it.
        Rect inkPt{ink.x() / 2, ink.y() / 2, ink.width() / 2, ink.height() / 2};
        // Half a point of slack on each edge allows for antialiased pixels just outside the box.
        EXPECT_GE(inkPt.minX(), 10 - 0.5);
        EXPECT_LE(inkPt.maxX(), 10 + measured.width + 0.5);
        EXPECT_GE(inkPt.minY(), 10 - 0.5);
        EXPECT_LE(inkPt.maxY(), 10 + measured.height + 0.5);
        EXPECT_GT(inkPt.width(), measured.width * 0.8);
        // Multi-line text must cover more than three quarters of the measured height; a single
        // line must cover more than half.
        EXPECT_GT(inkPt.height(), measured.height * (measured.lines > 1 ? 0.75 : 0.5));
        // The 150-point wrapped case must break into at least three lines.
        if (c.lines == 0) {
            EXPECT_GE(measured.lines, 3);
        }
        // The 120-point truncated case must measure no wider than its box.
        if (c.width == 120) {
            EXPECT_LE(measured.width, 120);
        }
    }
}

TEST_F(RenderTest, AlphaLayersClipsCornersAndStretchableCaps) {
    auto root = makeView<View>(Rect{0, 0, 100, 100});
    root->setBackgroundColor(Color::white());
    // Half-transparent group of two overlapping black squares: the overlap is
    // no darker than the rest.
    auto group = makeView<View>(Rect{0, 0, 60, 30});
    // The group, not each square, carries the alpha. The two squares are therefore composited
    // together and then blended once.
    group->setAlpha(0.5);
    auto a = makeView<View>(Rect{0, 0, 40, 30});
    a->setBackgroundColor(Color::black());
    auto b = makeView<View>(Rect{20, 0, 40, 30});
    b->setBackgroundColor(Color::black());
    group->addSubview(a);
    group->addSubview(b);
    root->addSubview(group);
    // A clipping view with round corners: its child does not paint the corner.
    auto round = makeView<View>(Rect{0, 40, 40, 40});
    round->setClipsToBounds(true);
    round->setCornerRadius(12);
    auto fill = makeView<View>(Rect{0, 0, 40, 40});
    fill->setBackgroundColor(Color::red());
    round->addSubview(fill);
    root->addSubview(round);
    // A hidden view draws nothing.
    auto hidden = makeView<View>(Rect{50, 40, 40, 40});
    hidden->setBackgroundColor(Color::blue());
    hidden->setHidden(true);
    root->addSubview(hidden);
    Renderer r(root->frame().size, 2);
    r.render(*root);
    // Pixel (60, 30) is point (30, 15), inside both squares; pixel (10, 30) is point (5, 15),
    // inside only a. One blend of black at 0.5 over white gives about 128 for both. Blending each
    // square separately would give about 64 in the overlap.
    Rgba overlap = rgba(r.pixel(60, 30)), single = rgba(r.pixel(10, 30));
    EXPECT_NEAR(overlap.r, single.r, 2);
    EXPECT_NEAR(single.r, 128, 3);
    // Pixel (1, 81) is point (0.5, 40.5), the top-left corner of round, which lies outside its
    // 12-point radius.
    EXPECT_EQ(rgba(r.pixel(1, 81)).g, 255);  // corner: white background shows
    // Pixel (40, 120) is point (20, 60), the centre of round, where fill's red must show
    // unchanged.
    Rgba centre = rgba(r.pixel(40, 120));
    EXPECT_EQ(centre.r, 255);
    EXPECT_EQ(centre.g, 0);
    // Pixel (140, 120) is point (70, 60), inside the hidden blue view.
    EXPECT_EQ(rgba(r.pixel(140, 120)).b, 255);  // hidden: white, not blue
    EXPECT_EQ(rgba(r.pixel(140, 120)).r, 255);

    // Caps of 5 points keep the dark border 5 points wide however wide the image.
    Renderer s(Size{200, 40}, 2);
    cairo_t* cr = cairo_create(s.surface());
    // Graphics is given a raw cairo context here, so the scale to points is applied by hand to
    // match the renderer's scale of 2.
    cairo_scale(cr, 2, 2);
    Graphics g(cr);
    // The source image is 20x20 points with a 5-point navy border around a light-blue centre. It
    // is stretched to 200x40 points with 5-point caps on every side.
    ASSERT_TRUE(g.drawImage("bg_button.png", Rect{0, 0, 200, 40}, EdgeInsets{5, 5, 5, 5}));
    EXPECT_TRUE(g.fillPattern("tile.png", Rect{0, 0, 8, 4}));
    cairo_destroy(cr);
    // Flushes cairo's drawing to the surface before its pixels are read directly.
    cairo_surface_flush(s.surface());
    // Pixel (200, 5) is point (100, 2.5), in the top cap, so it shows navy with blue 0x80. Pixel
    // (200, 40) is point (100, 20), in the stretched centre, so it shows blue 0xff.
    EXPECT_EQ(rgba(s.pixel(200, 5)).b, 0x80);   // top border, middle of the width
    EXPECT_EQ(rgba(s.pixel(200, 40)).b, 0xff);  // middle part
    // Pixel 6 is point 3, inside the left cap; pixel 12 is point 6, just past it. Pixel 390 is
    // point 195, inside the right cap of the 200-point width.
    EXPECT_EQ(rgba(s.pixel(6, 40)).b, 0x80);    // left border 5 points = 10 pixels
    EXPECT_EQ(rgba(s.pixel(12, 40)).b, 0xff);
    EXPECT_EQ(rgba(s.pixel(390, 40)).b, 0x80);  // right border
    // Tiles repeat every 4 points: yellow then green, twice.
    EXPECT_EQ(rgba(s.pixel(1, 1)).r, 255);
    EXPECT_EQ(rgba(s.pixel(5, 1)).r, 0);
    EXPECT_EQ(rgba(s.pixel(9, 1)).r, 255);
}

TEST_F(RenderTest, ScreenWithEveryControlAndAnAlertOverIt) {
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    window->setBackgroundColor(Color::grey(0.95));
    auto bar = makeView<NavigationBar>(Rect{0, 20, 320, 44});
    bar->setBackgroundImage(ImageRef::named("nav_bg.png"));
    window->addSubview(bar);
    // The @2x name resolves to the same btn_menu.svg as the first test shows.
    auto menu = makeView<ImageView>(ImageRef::named("btn_menu@2x.png"));
    menu->setFrame(Rect{4, 20, 44, 44});
    window->addSubview(menu);
    auto title = makeView<Label>(Rect{60, 27, 200, 30});
    title->setText("线路查询 Kest");
    title->setFont(Font::boldSystemFont(18));
    title->setTextColor(Color::white());
    title->setTextAlignment(TextAlignment::Center);
    window->addSubview(title);
    auto field = makeView<TextField>(Rect{10, 74, 220, 32});
    field->setPlaceholder("请输入线路名称");
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    window->addSubview(field);
    auto search = makeView<Button>(ButtonType::Custom, Rect{240, 74, 70, 32});
    search->setBackgroundImage(ImageRef::named("bg_button.png").resizable(EdgeInsets{5, 5, 5, 5}));
    search->setTitle("查询");
    search->setTitleColor(Color::white());
    window->addSubview(search);
    auto rich = makeView<RichTextLabel>(Rect{10, 114, 300, 40});
    // The last font and b tags are never closed; the parser accepts that and styles the rest of
    // the text.
    rich->setText(
        "<font size=17>乘</font> <a href='http://Quenaris/Line/2/2'><font color='#0066CC' size=17>2路</font></a>"
        "(<font size=17>5站</font>) <font size=17>到 <b>人民广场");
    window->addSubview(rich);
    // A table: rows of a title and a detail text with separators.
    auto table = makeView<View>(Rect{0, 160, 320, 300});
    table->setBackgroundColor(Color::white());
    // Eight 44-point rows need 352 points, but the table is 300 high, so clipping cuts the last
    // rows at its bottom edge.
    table->setClipsToBounds(true);
    std::vector<std::shared_ptr<Label>> rowLabels;
    for (int i = 0; i < 8; ++i) {
        auto row = makeView<View>(Rect{0, i * 44.0, 320, 44});
        auto text = makeView<Label>(Rect{15, 0, 200, 43});
        text->setText(std::to_string(i + 1) + "路 · 火车站 → 东方明珠");
        text->setFont(Font::systemFont(16));
        auto detail = makeView<Label>(Rect{220, 0, 85, 43});
        detail->setText(std::to_string(12 + i) + "站");
        detail->setTextColor(Color::gray());
        detail->setTextAlignment(TextAlignment::Right);
        auto line = makeView<View>(Rect{15, 43, 305, 1});
        line->setBackgroundColor(Color::lightGray());
        row->addSubview(text);
        row->addSubview(detail);
        row->addSubview(line);
        table->addSubview(row);
        rowLabels.push_back(text);
    }
    window->addSubview(table);
    // The alert: a dimming layer and a rounded box with title, message, buttons.
    auto dim = makeView<View>(window->bounds());
    dim->setBackgroundColor(Color::black().withAlpha(0.4));
    auto box = makeView<View>(Rect{30, 200, 260, 150});
    box->setBackgroundColor(Color::white());
    box->setCornerRadius(10);
    box->setClipsToBounds(true);
    auto alertTitle = makeView<Label>(Rect{10, 12, 240, 24});
    alertTitle->setText("提示");
    alertTitle->setFont(Font::boldSystemFont(17));
    alertTitle->setTextAlignment(TextAlignment::Center);
    auto message = makeView<Label>(Rect{15, 40, 230, 60});
    message->setText("切换到离线模式查询需要数据库支持，是否下载上海数据库？");
    message->setNumberOfLines(0);
    message->setLineBreakMode(LineBreakMode::WordWrap);
    message->setFont(Font::systemFont(14));
    auto cancel = makeView<Button>(ButtonType::System, Rect{0, 110, 130, 40});
    cancel->setTitle("取消");
    auto ok = makeView<Button>(ButtonType::System, Rect{130, 110, 130, 40});
    ok->setTitle("确定");
    box->addSubview(alertTitle);
    box->addSubview(message);
    box->addSubview(cancel);
    box->addSubview(ok);
    dim->addSubview(box);
    window->addSubview(dim);
    // Lays out the whole tree before drawing it.
    window->layoutTree();

    Renderer r(window->frame().size, 2);
    r.render(*window);
    // keepArtefact returns 0 when the PNG cannot be written. Requiring more than 10000 bytes also
    // rejects a nearly uniform image.
    ASSERT_GT(keepArtefact(r, "render_screen"), 10000u);

    // Not blank: many colours, and the parts are where they were put.
    EXPECT_GT(distinctColours(r, 3), 50u);
    // Pixel (12, 48) is point (6, 24), inside the menu image at (4, 20, 44, 44). Under the 0.4
    // black layer, red 255 becomes about 153.
    Rgba menuPx = rgba(r.pixel(2 * 6, 2 * 24));  // red menu image, dimmed by the alert layer
    EXPECT_GT(menuPx.r, 120);
    EXPECT_LT(menuPx.g, 30);
    // Point (40, 290) lies inside the box, which spans 30 to 290 across and 200 to 350 down.
    Rgba boxPx = rgba(r.pixel(2 * 40, 2 * 290));  // inside the alert box: white
    EXPECT_EQ(boxPx.r, 255);
    Rgba dimmed = rgba(r.pixel(2 * 5, 2 * 540));  // window background under the dim layer
    // The window's grey is 0.95 of 255. Under 0.4 black it keeps 0.6 of that: 145.35, truncated to
    // 145.
    EXPECT_NEAR(dimmed.r, int(0.95 * 255 * 0.6), 3);
    // The alert's texts are drawn inside the box.
    Rect titleInk = inkBox(r, Rect{2 * 50, 2 * 205, 2 * 220, 2 * 33});
    ASSERT_FALSE(titleInk.isEmpty());
    TextSize titleSize = TextMetrics::measure("提示", Font::boldSystemFont(17));
    EXPECT_NEAR(titleInk.width() / 2, titleSize.width, titleSize.width * 0.2);
    // The box spans 30 to 290, so its centre is at x 160.
    EXPECT_NEAR(titleInk.midX() / 2, 160, 2);  // centred
    // The measure uses the message label's width of 230 and no line limit.
    TextSize messageSize = TextMetrics::measure(message->text(), message->font(), 230, 0);
    EXPECT_EQ(messageSize.lines, 2);
    // The area spans points 40 to 280 across and 240 to 300 down, which covers the message label
    // at window (45, 240, 230, 60).
    Rect messageInk = inkBox(r, Rect{2 * 40, 2 * 240, 2 * 240, 2 * 60});
    EXPECT_NEAR(messageInk.height() / 2, messageSize.height, messageSize.height * 0.35);
    EXPECT_LE(messageInk.width() / 2, messageSize.width + 1);
    // Row labels are measured as they draw.
    for (auto& label : rowLabels) {
        // Measured with no width limit, which is how a one-line label lays out its text.
        TextSize s = TextMetrics::measure(label->text(), label->font());
        EXPECT_LT(s.width, 200);
        EXPECT_GT(s.height, 16);
        EXPECT_LT(s.height, 30);
    }
}

}  // namespace
}  // namespace kest
