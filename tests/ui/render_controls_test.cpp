// One screen built from the real controls (navigation controller and bar,
// search bar, labels, images, buttons, a text field, a switch, a page control,
// an activity indicator, a table view with cells of every style, a toolbar)
// and a real alert over it, drawn to PNG at 2x. The PNGs stay in
// $KEST_TEST_OUTPUT for people to look at.
#include <gtest/gtest.h>

#include <pango/pangocairo.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "model_fixture.h"
#include "render_support.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/page_control.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/rich_text_label.h"
#include "platform/ui/renderer.h"
#include "platform/ui/search_bar.h"
#include "platform/ui/switch_control.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/text_view.h"
#include "platform/ui/toolbar.h"

namespace kest::test {
namespace {

// Sums the absolute differences of the three low bytes (shifts 0, 8 and 16), so the top byte never
// counts; 0xff0000 against 0x000000 gives 255, and pixels 50 apart in each channel give 150,
// within a range of 0 to 765.
int channelDistance(unsigned a, unsigned b) {
    int d = 0;
    for (int shift = 0; shift <= 16; shift += 8) d += std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff));
    return d;
}

// Rows of bus lines: value-1 cells in the first section, subtitle cells with
// an icon in the second, plain cells with a check mark in the third.
class LineRows : public TableViewDataSource, public TableViewDelegate {
public:
    int numberOfSections(TableView&) override { return 3; }
    int numberOfRows(TableView&, int section) override { return section == 1 ? 1 : 2; }
    std::optional<std::string> titleForHeader(TableView&, int section) override {
        // Indexed directly by section, so it holds only for the three sections numberOfSections
        // reports.
        static const char* titles[] = {"附近车站 Nearby", "线路", "收藏"};
        return std::string(titles[section]);
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override {
        static const TableViewCellStyle styles[] = {TableViewCellStyle::Value1, TableViewCellStyle::Subtitle,
                                                    TableViewCellStyle::Default};
        // One reuse identifier per section, so a dequeued cell always has the style its section
        // asks for and a new cell is made only when the queue has none.
        std::string id = "style" + std::to_string(ip.section);
        auto cell = tv.dequeueReusableCell(id);
        if (!cell) cell = std::make_shared<TableViewCell>(styles[ip.section], id);
        // Rows are shown 1-based; the distance below is 120 per row, so row 0 reads 120米 and row 1
        // reads 240米.
        std::string n = std::to_string(ip.row + 1);
        switch (ip.section) {
            case 0:
                cell->textLabel()->setText("人民广场 " + n);
                cell->detailTextLabel()->setText(std::to_string(120 * (ip.row + 1)) + "米");
                cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
                break;
            case 1:
                cell->textLabel()->setText(n + "路 Bus");
                cell->detailTextLabel()->setText("火车站 → 东方明珠");
                cell->imageView()->setImage(ImageRef::named("icon_bus.png"));
                break;
            default:
                cell->textLabel()->setText("地铁" + n + "号线");
                // Both rows set their accessory, so only the first row carries the check mark
                // whichever cell instance is handed back; the controls test probes both rows for
                // this.
                cell->setAccessoryType(ip.row == 0 ? TableViewCellAccessory::Checkmark : TableViewCellAccessory::None);
                break;
        }
        return cell;
    }
};

// Keeps every view that build() makes as a member, so tests can find each one in window
// coordinates after rendering and probe its pixels.
class RenderControls : public UiModelTest {
protected:
    // Runs once for the whole suite: writes six small SVG images into a fresh directory and
    // registers it with ImageLoader before any test looks an image up by name.
    static void SetUpTestSuite() {
        // The process id in the name keeps test processes running at the same time from sharing or
        // deleting each other's images.
        images_ = std::filesystem::temp_directory_path() / ("kest-controls-images-" + std::to_string(::getpid()));
        std::filesystem::create_directories(images_);
        // These fill colours are the exact values the tests compare pixels against, e.g. 0x1f6fc5
        // for the navigation bar and 0x22aa44 and white for the logo.
        std::ofstream(images_ / "nav_bar_bg.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="320" height="44"><rect width="320" height="44" fill="#1f6fc5"/></svg>)";
        std::ofstream(images_ / "icon_bus.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="30"><rect x="2" y="4" width="26" height="22" rx="4" fill="#e8541b"/><rect x="6" y="8" width="18" height="8" fill="#ffffff"/></svg>)";
        std::ofstream(images_ / "logo.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><circle cx="20" cy="20" r="18" fill="#22aa44"/><circle cx="20" cy="20" r="8" fill="#ffffff"/></svg>)";
        std::ofstream(images_ / "btn_blue.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"><rect width="20" height="20" rx="5" fill="#2a7fd4"/></svg>)";
        // A yellow 4-unit square with a blue 2-unit rect over its left half: each tile is blue on
        // its left half and yellow on its right, which the pattern test samples.
        std::ofstream(images_ / "stripes.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4" fill="#ffff00"/><rect width="2" height="4" fill="#0000ff"/></svg>)";
        // Black 12-unit square with a red 4-unit square at (4, 4), so the black border is 4 units
        // wide on every side.
        std::ofstream(images_ / "frame_box.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="12"><rect width="12" height="12" fill="#000000"/><rect x="4" y="4" width="4" height="4" fill="#ff0000"/></svg>)";
        ImageLoader::addSearchDirectory(images_);
    }
    // Deletes the image directory and all it holds once every test in the suite has run.
    static void TearDownTestSuite() { std::filesystem::remove_all(images_); }

    // The screen: a navigation controller whose root screen holds every control.
    void build() {
        auto screen = std::make_shared<ViewController>();
        screen->setTitle("线路查询 Kest");
        nav = std::make_shared<NavigationController>(screen);
        nav->navigationBar()->setBackgroundImage(ImageRef::named("nav_bar_bg.png"));
        screen->navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("设置", BarButtonStyle::Bordered));
        window->setRootViewController(nav);
        // Points on a 320-wide screen: search bar 0–44, logo and labels 50–90, field row 96–128,
        // segment row 136–164, table 170–460, toolbar 460–504.
        View& root = *screen->view();
        root.setBackgroundColor(Color::grey(0.94));

        search = makeView<SearchBar>(Rect{0, 0, 320, 44});
        search->setPlaceholder("搜索车站或线路");
        root.addSubview(search);

        logo = makeView<ImageView>(ImageRef::named("logo@2x.png"));
        logo->setFrame(Rect{8, 50, 40, 40});
        root.addSubview(logo);
        label = makeView<Label>(Rect{56, 50, 170, 20});
        label->setText("上海 Shanghai 公交");
        label->setFont(Font::boldSystemFont(15));
        root.addSubview(label);
        small = makeView<Label>(Rect{56, 70, 170, 18});
        small->setText("共 1024 条线路 lines");
        small->setFont(Font::systemFont(12));
        small->setTextColor(Color::darkGray());
        root.addSubview(small);
        toggle = makeView<Switch>(Rect{234, 55, 79, 27});
        toggle->setOn(true);
        root.addSubview(toggle);

        field = makeView<TextField>(Rect{8, 96, 224, 32});
        field->setBorderStyle(TextBorderStyle::RoundedRect);
        field->setPlaceholder("请输入起点");
        // The pin is shown as the field's left view at all times, so the placeholder draws to its
        // right.
        auto pin = makeView<ImageView>(ImageRef::named("logo.png"));
        pin->setFrame(Rect{0, 0, 22, 22});
        field->setLeftView(pin);
        field->setLeftViewMode(ViewMode::Always);
        root.addSubview(field);
        go = makeView<Button>(ButtonType::Custom, Rect{240, 96, 72, 32});
        // A 20-point image with 5-point insets: the rounded corners keep their size while the
        // middle stretches to fill 72 × 32.
        go->setBackgroundImage(ImageRef::named("btn_blue.png").resizable(EdgeInsets{5, 5, 5, 5}));
        go->setTitle("查询");
        go->setTitleColor(Color::white());
        root.addSubview(go);

        // Segmented-style buttons: three side by side, the first selected.
        const char* segmentTitles[] = {"换乘", "线路", "站点"};
        // Segments sit at x 8, 68 and 128, each 60 wide, ending at 188; the system button follows
        // at 190.
        for (int i = 0; i < 3; ++i) {
            auto b = makeView<Button>(ButtonType::Custom, Rect{8 + i * 60.0, 136, 60, 28});
            b->setTitle(segmentTitles[i]);
            b->setTitleColor(Color::systemBlue());
            // The white title applies in the Selected state only, and the first segment's blue
            // fill is set directly, so just segment 0 shows white on blue.
            b->setTitleColor(Color::white(), ControlState::Selected);
            b->setBackgroundColor(i == 0 ? Color::systemBlue() : Color::white());
            b->setBorderWidth(1);
            b->setBorderColor(Color::systemBlue());
            b->setSelected(i == 0);
            root.addSubview(b);
            segments.push_back(b);
        }
        system = makeView<Button>(ButtonType::System, Rect{190, 136, 40, 28});
        system->setTitle("地图");
        root.addSubview(system);
        spinner = makeView<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
        spinner->setFrame(Rect{232, 138, 24, 24});
        // The indicator is animating when rendered; the controls test needs more than 40 ink
        // pixels in its frame.
        spinner->startAnimating();
        root.addSubview(spinner);

        pages = makeView<PageControl>(Rect{256, 142, 60, 16});
        pages->setNumberOfPages(4);
        pages->setCurrentPage(1);
        pages->setPageIndicatorTintColor(Color::lightGray());
        pages->setCurrentPageIndicatorTintColor(Color::darkGray());
        root.addSubview(pages);

        // Five rows of 42 points use 210 of the 290 points, leaving 80 for the three section
        // headers.
        table = makeView<TableView>(Rect{0, 170, 320, 290}, TableViewStyle::Plain);
        table->setRowHeight(42);
        // The table gets plain pointers to rows; as a fixture member, rows lives as long as the
        // table does.
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        root.addSubview(table);

        toolbar = makeView<Toolbar>(Rect{0, 460, 320, 44});
        toolbar->setItems({BarButtonItem::withTitle("历史", BarButtonStyle::Bordered), BarButtonItem::flexibleSpace(),
                           BarButtonItem::withTitle("完成", BarButtonStyle::Done)});
        root.addSubview(toolbar);

        table->reloadData();
        window->layoutTree();
    }

    // Converts the view's bounds to the null target's coordinates, which the tests use as window
    // points; multiply by 2 to reach pixels in the 2x renderers.
    Rect inWindow(const View& v) const { return v.convertRectTo(v.bounds(), nullptr); }

    // The most common pixel in `area` (points) and the box (points) of the
    // pixels that differ clearly from it: the ink drawn over a plain background.
    struct Ink {
        Rect box;
        unsigned background = 0;
        int pixels = 0;
    };
    // Truncates the area to pixels (Rect{8,50,40,40} at scale 2 gives x 16–96, y 100–180), counts
    // each pixel value, and takes the most frequent as background; ties go to the lowest value,
    // because the map iterates in order and only a strictly larger count replaces it.
    static Ink inkIn(const Renderer& r, Rect area) {
        double s = r.scale();
        int x0 = int(area.minX() * s), x1 = int(area.maxX() * s), y0 = int(area.minY() * s), y1 = int(area.maxY() * s);
        std::map<unsigned, int> counts;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) ++counts[r.pixel(x, y)];
        Ink ink;
        int best = 0;
        for (auto& [p, n] : counts)
            if (n > best) best = n, ink.background = p;
        // Sentinels: bx1 staying at -1 means no pixel passed the distance test, and the box is
        // left empty.
        int bx0 = 1 << 30, by0 = 1 << 30, bx1 = -1, by1 = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (channelDistance(r.pixel(x, y), ink.background) > 120) {
                    ++ink.pixels;
                    bx0 = std::min(bx0, x), by0 = std::min(by0, y), bx1 = std::max(bx1, x), by1 = std::max(by1, y);
                }
        // The maxima are inclusive, hence +1: ink on pixels 16 to 95 gives 80 pixels, or 40 points
        // at scale 2.
        if (bx1 >= 0) ink.box = Rect{bx0 / s, by0 / s, (bx1 - bx0 + 1) / s, (by1 - by0 + 1) / s};
        return ink;
    }

    // A one-line label's text draws whole: its ink spans nearly the measured
    // width, stays inside the label and is not cut at the label's edges.
    void expectLabelDrawsAtMeasuredSize(const Renderer& r, const Label& l) {
        SCOPED_TRACE(l.text());
        TextSize measured = TextMetrics::measure(l.text(), l.displayFont());
        Rect frame = inWindow(l);
        ASSERT_LE(measured.width, frame.width()) << "the label is too narrow for its text";
        Ink ink = inkIn(r, frame);
        ASSERT_FALSE(ink.box.isEmpty());
        EXPECT_GT(ink.box.width(), measured.width * 0.85);
        EXPECT_LE(ink.box.width(), measured.width + 1);
        EXPECT_LE(ink.box.height(), measured.height + 0.5);
        EXPECT_GT(ink.box.height(), measured.height * 0.45);
        EXPECT_GE(ink.box.minY(), frame.minY());
        EXPECT_LE(ink.box.maxY(), frame.maxY());
    }

    LineRows rows;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<SearchBar> search;
    std::shared_ptr<ImageView> logo;
    std::shared_ptr<Label> label, small;
    std::shared_ptr<Switch> toggle;
    std::shared_ptr<TextField> field;
    std::shared_ptr<Button> go, system;
    std::vector<std::shared_ptr<Button>> segments;
    std::shared_ptr<ActivityIndicatorView> spinner;
    std::shared_ptr<TableView> table;
    std::shared_ptr<PageControl> pages;
    std::shared_ptr<Toolbar> toolbar;
    static std::filesystem::path images_;
};

std::filesystem::path RenderControls::images_;

// An unknown-glyph count of 0 means every character, Chinese and Latin alike, got a real glyph in
// both fonts; each layout is released with g_object_unref after the check.
TEST_F(RenderControls, ChineseAndLatinTextUseRealGlyphs) {
    for (const char* text : {"线路查询", "人民广场 People's Square", "换乘 2 号线，步行三百米", "删除"}) {
        for (const Font& font : {Font::systemFont(12), Font::boldSystemFont(18)}) {
            PangoLayout* layout = TextMetrics::makeLayout(text, font, 0, 0, LineBreakMode::WordWrap);
            EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0) << text;
            g_object_unref(layout);
        }
    }
}

TEST_F(RenderControls, EveryControlDrawsAndTextsHaveTheirMeasuredSizes) {
    build();
    // The table holds real cells of the three styles, made through its data source.
    ASSERT_EQ(table->visibleCells().size(), 5u);
    auto value1 = table->cellForRow({0, 0});
    auto subtitle = table->cellForRow({1, 0});
    auto checked = table->cellForRow({2, 0});
    ASSERT_TRUE(value1 && subtitle && checked);
    EXPECT_EQ(value1->style(), TableViewCellStyle::Value1);
    EXPECT_EQ(subtitle->style(), TableViewCellStyle::Subtitle);
    EXPECT_EQ(checked->accessoryType(), TableViewCellAccessory::Checkmark);

    Renderer r(window->frame().size, 2);
    r.render(*window);
    // The render is kept under this name; the two checks ask for a substantial image with many
    // colours, not a blank screen.
    EXPECT_GT(keepArtefact(r, "render_controls"), 20000u);
    EXPECT_GT(distinctColours(r, 2), 200u);

    // The bar shows its background image.
    Rect bar = inWindow(*nav->navigationBar());
    // Samples pixel column 4, four pixels (two points) below the bar's top, masks off the top byte
    // and expects the SVG's fill colour.
    EXPECT_EQ(r.pixel(4, int(bar.minY() * 2) + 4) & 0xffffff, 0x1f6fc5u);
    // Images: the logo's white centre on green, the bus icon in the subtitle cell.
    Rect logoRect = inWindow(*logo);
    // With the 40-unit SVG filling the 40-point frame, the centre lies in the white inner circle;
    // 10 pixels in from the left edge is 5 points, 15 from the centre, between radii 8 and 18, so
    // green.
    EXPECT_EQ(r.pixel(int(logoRect.midX() * 2), int(logoRect.midY() * 2)) & 0xffffff, 0xffffffu);
    EXPECT_EQ(r.pixel(int(logoRect.minX() * 2 + 10), int(logoRect.midY() * 2)) & 0xffffff, 0x22aa44u);
    Rect icon = inWindow(*subtitle->imageView());
    ASSERT_GT(icon.width(), 0);
    // For a 30-point icon this lands at (3, 24) in the image: inside the orange body, below the
    // white window that spans 8 to 16.
    EXPECT_EQ(r.pixel(int(icon.minX() * 2 + 6), int(icon.maxY() * 2 - 12)) & 0xffffff, 0xe8541bu);

    // Every control draws something of its own.
    struct Part {
        const char* what;
        const View* view;
        int minInk;
    } parts[] = {
        {"search bar", search.get(), 200},         {"switch", toggle.get(), 200},
        {"text field", field.get(), 200},          {"button with stretched image", go.get(), 100},
        {"segment 1", segments[0].get(), 100},     {"segment 2", segments[1].get(), 100},
        {"segment 3", segments[2].get(), 100},     {"system button", system.get(), 60},
        {"activity indicator", spinner.get(), 40}, {"page control", pages.get(), 40},
        {"toolbar", toolbar.get(), 300},           {"value-1 cell", value1.get(), 300},
        {"subtitle cell", subtitle.get(), 300},    {"check-mark cell", checked.get(), 300},
    };
    for (const Part& p : parts) {
        Ink ink = inkIn(r, inWindow(*p.view));
        EXPECT_GT(ink.pixels, p.minInk) << p.what;
    }
    // The check mark sits in the accessory area at the right of its cell.
    Rect checkedRect = inWindow(*checked);
    // Probes only the rightmost kAccessoryWidth points of the cell, keeping its top and bottom two
    // points out of the area.
    Ink check = inkIn(r, Rect{checkedRect.maxX() - TableViewCell::kAccessoryWidth, checkedRect.minY() + 2,
                              TableViewCell::kAccessoryWidth, checkedRect.height() - 4});
    EXPECT_GT(check.pixels, 20);
    // No check mark on the next row.
    Rect plainRect = inWindow(*table->cellForRow({2, 1}));
    // Exactly zero ink: the whole accessory strip must stay within distance 120 of its most common
    // colour.
    EXPECT_EQ(inkIn(r, Rect{plainRect.maxX() - TableViewCell::kAccessoryWidth, plainRect.minY() + 2,
                            TableViewCell::kAccessoryWidth, plainRect.height() - 4})
                  .pixels,
              0);

    // Texts draw whole, at the size they measure.
    std::vector<const Label*> labels = {label.get(), small.get(), nav->navigationBar()->titleLabel(), go->titleLabel(),
                                        segments[1]->titleLabel()};
    for (auto& cell : table->visibleCells()) {
        labels.push_back(cell->textLabel());
        // Detail labels are added only when the cell returns one.
        if (cell->detailTextLabel()) labels.push_back(cell->detailTextLabel());
    }
    for (const Label* l : labels) expectLabelDrawsAtMeasuredSize(r, *l);
    // The placeholder draws inside the field, right of the left view.
    Ink placeholder = inkIn(r, inWindow(*field).insetBy(4, 4));
    EXPECT_GT(placeholder.box.width(), TextMetrics::width("请输入起点", field->font()) * 0.85);
}

// Draws onto a standalone root view at 2x, so each point is two pixels.
TEST_F(RenderControls, PatternBackgroundsTileAndStretchableImagesKeepTheirCaps) {
    auto root = makeView<View>(Rect{0, 0, 200, 100});
    root->setBackgroundColor(Color::white());
    // A pattern colour as a background: blue and yellow stripes two points wide.
    auto tiled = makeView<View>(Rect{0, 0, 100, 20});
    tiled->setBackgroundColor(Color::pattern("stripes.png"));
    root->addSubview(tiled);
    // A 12-point image with 4-point caps stretched to 180 x 60: black border
    // of 4 points all round, red inside.
    auto stretched = makeView<ImageView>(Rect{10, 30, 180, 60});
    stretched->setImage(ImageRef::named("frame_box.png").stretchable(4, 4));
    // Two caps of 4 are given; the other two come out as 12 − 4 − 1 = 7, leaving one point in the
    // middle to stretch.
    EXPECT_EQ(stretched->image().caps, (EdgeInsets{4, 4, 7, 7}));
    root->addSubview(stretched);
    Renderer r(root->frame().size, 2);
    r.render(*root);
    // One 4-unit tile is 8 pixels at 2x: pixel x+1 falls in the blue half and x+5 in the yellow
    // half, on pixel row 10 (point 5) inside the 20-point view, across all 100 points.
    for (int x = 0; x < 200; x += 8) {
        SCOPED_TRACE(x);
        EXPECT_EQ(r.pixel(x + 1, 10) & 0xffffff, 0x0000ffu);
        EXPECT_EQ(r.pixel(x + 5, 10) & 0xffffff, 0xffff00u);
    }
    // The view spans x 10–190 and y 30–90, so its black bands are 4 points deep on each side, with
    // red everywhere between them.
    auto at = [&](double x, double y) { return r.pixel(int(x * 2), int(y * 2)) & 0xffffff; };
    EXPECT_EQ(at(100, 60), 0xff0000u);  // middle
    EXPECT_EQ(at(12, 60), 0x000000u);   // left cap
    EXPECT_EQ(at(15, 60), 0xff0000u);   // past the cap
    EXPECT_EQ(at(100, 31), 0x000000u);  // top cap
    EXPECT_EQ(at(100, 35), 0xff0000u);
    EXPECT_EQ(at(186.5, 60), 0x000000u);  // right cap
    EXPECT_EQ(at(100, 88.5), 0x000000u);  // bottom cap
    EXPECT_EQ(at(195, 60), 0xffffffu);    // outside
}

// The tall label's frame is exactly one line high; the low label is 12 points tall at y 50,
// centred at 56.
TEST_F(RenderControls, ALabelLowerThanItsLineStillShowsTheWholeLine) {
    // The same text in a label of its line's height and in one much lower:
    // both show the same ink, centred on the label.
    Font font = Font::systemFont(17);
    TextSize line = TextMetrics::measure("线路 Kg", font);
    auto root = makeView<View>(Rect{0, 0, 200, 80});
    root->setBackgroundColor(Color::white());
    auto tall = makeView<Label>(Rect{10, 10, 100, line.height});
    auto low = makeView<Label>(Rect{10, 50, 100, 12});
    for (auto& l : {tall, low}) {
        l->setFont(font);
        l->setText("线路 Kg");
        root->addSubview(l);
    }
    Renderer r(root->frame().size, 2);
    r.render(*root);
    // Splitting at y 40 gives each probe one label's ink, even where the low label's line spills
    // past its frame.
    Ink full = inkIn(r, Rect{0, 0, 200, 40});
    Ink cut = inkIn(r, Rect{0, 40, 200, 40});
    ASSERT_GT(full.pixels, 100);
    EXPECT_NEAR(cut.box.height(), full.box.height(), 0.5);
    EXPECT_NEAR(cut.box.width(), full.box.width(), 0.5);
    // Compares each ink centre with its own label's centre, 56 and 10 + half the line height, so
    // both must be offset alike.
    EXPECT_NEAR(cut.box.midY() - 56, full.box.midY() - (10 + line.height / 2), 0.5);
}

TEST_F(RenderControls, AnAlertOverTheScreen) {
    build();
    // A render taken before the alert shows, as the baseline for the dimming check.
    Renderer before(window->frame().size, 2);
    before.render(*window);

    auto alert =
        AlertView::make("提示", "切换到离线模式查询需要数据库支持，是否下载上海数据库？", nullptr, "取消", {"下载"});
    alert->show();
    advance(0.5);  // the pop-in animation ends
    window->layoutTree();
    Renderer r(window->frame().size, 2);
    r.render(*window);
    EXPECT_GT(keepArtefact(r, "render_controls_alert"), 20000u);

    // The screen behind is dimmed.
    Rect tb = inWindow(*toolbar);
    int px = int(tb.midX() * 2), py = int(tb.midY() * 2);
    // Compares the green channel (shift 8) at the toolbar's centre; it must fall by more than 30
    // once the alert is up.
    EXPECT_LT(int((r.pixel(px, py) >> 8) & 0xff) + 30, int((before.pixel(px, py) >> 8) & 0xff));

    auto* title = dynamic_cast<Label*>(HeadlessDriver::findViewShowingText(*window, "提示"));
    auto* message = dynamic_cast<Label*>(HeadlessDriver::findViewShowingText(*window, "切换到离线模式"));
    // dynamic_cast yields null for a view that is not a Label, so this covers both a missing view
    // and a view of another type.
    ASSERT_TRUE(title && message);
    EXPECT_TRUE(title->isDescendantOf(alert.get()));
    expectLabelDrawsAtMeasuredSize(r, *title);
    Rect titleRect = inWindow(*title);
    Ink titleInk = inkIn(r, titleRect);
    EXPECT_NEAR(titleInk.box.midX(), titleRect.midX(), 1.5);  // centred
    // The message wraps over several lines inside its label.
    Rect messageRect = inWindow(*message);
    // Measured at the label's width, so the text wraps; the message label must be at least that
    // tall, within half a point.
    TextSize measured = TextMetrics::measure(message->text(), message->font(), messageRect.width(), 0);
    EXPECT_GE(measured.lines, 2);
    EXPECT_GE(messageRect.height(), measured.height - 0.5);
    Ink messageInk = inkIn(r, messageRect);
    EXPECT_NEAR(messageInk.box.height(), measured.height, measured.height * 0.3);
    EXPECT_LE(messageInk.box.width(), measured.width + 1);
    EXPECT_GT(messageInk.box.width(), measured.width * 0.8);
    // Every button's title, cancel included, must draw whole at its measured size.
    for (int i = 0; i < alert->numberOfButtons(); ++i) {
        SCOPED_TRACE(alert->buttonTitleAtIndex(i));
        expectLabelDrawsAtMeasuredSize(r, *alert->button(i)->titleLabel());
    }
    alert->dismissWithClickedButtonIndex(0, false);
}

// Builds the screen straight on the window without build(), renders it plain, then again under a
// progress overlay and an action sheet.
TEST_F(RenderControls, PickersTextRichTextOverlayAndSheet) {
    // Two wheels of 24 and 60 rows; a title is the row number plus a per-wheel suffix, so row 8 of
    // wheel 0 reads 8时.
    struct Hours : PickerViewDataSource, PickerViewDelegate {
        int numberOfComponents(PickerView&) override { return 2; }
        int numberOfRows(PickerView&, int c) override { return c == 0 ? 24 : 60; }
        std::optional<std::string> titleForRow(PickerView&, int row, int c) override {
            return std::to_string(row) + (c == 0 ? "时" : "分");
        }
    } hours;
    window->setBackgroundColor(Color::grey(0.94));
    auto rich = makeView<RichTextLabel>(Rect{10, 24, 300, 60});
    rich->setText(
        "<font size=16>乘</font> <a href='http://example.com/line/2'><font color='#0066CC' size=16>2路</font></a>"
        "(<font size=16>5站</font>) <font size=16>到 <b>人民广场</b></font> then walk 300m");
    window->addSubview(rich);
    auto text = makeView<TextView>(Rect{10, 88, 300, 70});
    text->setText("从人民广场乘坐地铁二号线到陆家嘴，然后步行三百米到达东方明珠。");
    text->setFont(Font::systemFont(14));
    text->setEditable(false);
    window->addSubview(text);
    auto off = makeView<Switch>(Rect{10, 164, 79, 27});
    window->addSubview(off);
    // A field being edited: typed text, input-method text being composed, the clear button.
    auto field = makeView<TextField>(Rect{100, 162, 210, 30});
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setClearButtonMode(ViewMode::WhileEditing);
    window->addSubview(field);
    // The typing and composing below need the field to be editing, so the test stops if it cannot
    // become first responder.
    ASSERT_TRUE(field->becomeFirstResponder());
    window->typeText("人民");
    // The composed text is not yet committed, yet the field shows 人民guang, whose width the check
    // below uses.
    window->composeMarkedText("guang");
    auto picker = makeView<PickerView>(Rect{0, 196, 320, 162});
    picker->setDataSource(&hours);
    picker->setDelegate(&hours);
    picker->setShowsSelectionIndicator(true);
    // Arguments are row, then wheel; row 8 of wheel 0 is what the visibleText check looks for.
    picker->selectRow(8, 0, false);
    picker->selectRow(30, 1, false);
    window->addSubview(picker);
    auto date = makeView<DatePicker>(Rect{0, 360, 320, 162});
    date->setMode(DatePickerMode::DateAndTime);
    date->setTimeZoneOffset(8 * 3600);
    date->setDate(1700000000);
    window->addSubview(date);
    window->layoutTree();

    Renderer plain(window->frame().size, 2);
    plain.render(*window);
    EXPECT_GT(keepArtefact(plain, "render_pickers"), 20000u);
    struct Part {
        const char* what;
        const View* view;
        int minInk;
    } parts[] = {{"rich text", rich.get(), 300}, {"text view", text.get(), 300},   {"switch off", off.get(), 200},
                 {"picker", picker.get(), 500},  {"date picker", date.get(), 500}, {"edited field", field.get(), 300}};
    for (const Part& p : parts) EXPECT_GT(inkIn(plain, inWindow(*p.view)).pixels, p.minInk) << p.what;
    // The typed and the composed text both show, left to right, and the clear button at the right.
    Rect fieldRect = inWindow(*field);
    // Inset 6 by 5 keeps the border out; the ink must span at least 90% of the typed and composed
    // text together.
    Ink typed = inkIn(plain, fieldRect.insetBy(6, 5));
    EXPECT_GT(typed.box.width(), TextMetrics::width("人民guang", field->font()) * 0.9);
    // Probes 24 points just inside the right edge; this runs before resignFirstResponder because
    // the clear button shows only while editing.
    Ink clear = inkIn(plain, Rect{fieldRect.maxX() - 28, fieldRect.minY() + 4, 24, fieldRect.height() - 8});
    EXPECT_GT(clear.pixels, 30);
    field->resignFirstResponder();
    // The wheels show the selected rows' titles.
    EXPECT_NE(picker->visibleText().find("8时"), std::string::npos);

    // A busy overlay, then a sheet over everything.
    auto hud = ProgressHud::showOn(window.get(), false);
    hud->setLabelText("正在查询...");
    auto sheet = ActionSheet::make("分享到", nullptr, "取消", std::nullopt, {"微信", "微博"});
    sheet->showInView(window.get());
    // Waits 0.05 past the sheet's slide duration so it rests in its final place before layout and
    // render.
    advance(ActionSheet::kSlideDuration + 0.05);
    window->layoutTree();
    Renderer covered(window->frame().size, 2);
    covered.render(*window);
    EXPECT_GT(keepArtefact(covered, "render_sheet"), 20000u);
    for (int i = 0; i < sheet->numberOfButtons(); ++i) {
        SCOPED_TRACE(sheet->buttonTitleAtIndex(i));
        expectLabelDrawsAtMeasuredSize(covered, *sheet->button(i)->titleLabel());
    }
    // The overlay's label must also draw whole, with the sheet shown on top.
    expectLabelDrawsAtMeasuredSize(covered, *hud->label());
    // Closes the sheet by its cancel index.
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
}

}  // namespace
}  // namespace kest::test
