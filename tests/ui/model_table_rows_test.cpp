// Table views: animated row insertion and deletion, scrolling to a row,
// the value-1 cell style, selection looks, grouped tables with header views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_fixture.h"
#include "platform/ui/renderer.h"
#include "platform/ui/table_view.h"

namespace kest::test {

namespace {

// Acts as both data source and delegate. Each row shows its name, with its index × 100 followed by
// 米 as the detail. The selection style and header view are read on each call, so a test can change
// them and reload.
class Stops : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<std::string> names;
    TableViewCellSelectionStyle selection = TableViewCellSelectionStyle::Blue;
    ViewPtr header;

    int numberOfRows(TableView&, int) override { return int(names.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override {
        // Cells are reused under the identifier "stop". A reused cell gets its text, detail and
        // selection style set again, so nothing from its earlier row is left.
        auto cell = tv.dequeueReusableCell("stop");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "stop");
        cell->textLabel()->setText(names[std::size_t(ip.row)]);
        cell->detailTextLabel()->setText(std::to_string(ip.row * 100) + "米");
        cell->setSelectionStyle(selection);
        return cell;
    }
    std::optional<std::string> titleForHeader(TableView&, int) override { return std::string("车站"); }
    // Hands back the shared header view as it is; it is nullptr unless a test sets it.
    ViewPtr viewForHeader(TableView&, int) override { return header; }
};

}  // namespace

// There are 30 rows of 44 points in a 440-point table with a header height of 0. So row N starts
// at N × 44, ten rows show, and the furthest offset is 30 × 44 − 440 = 880.
class TableRows : public UiModelTest {
protected:
    void SetUp() override {
        UiModelTest::SetUp();
        for (int i = 0; i < 30; ++i) stops.names.push_back("站" + std::to_string(i));
        table = std::make_shared<TableView>(Rect{0, 0, 320, 440});
        table->setSectionHeaderHeight(0);
        table->setDataSource(&stops);
        table->setDelegate(&stops);
        window->addSubview(table);
        table->reloadData();
    }
    // Searches only the table's own subviews, so it finds cells placed on the table; it returns
    // nullptr when no label matches.
    std::shared_ptr<TableViewCell> cellShowing(const std::string& text) {
        for (auto& v : table->subviews())
            if (auto c = std::dynamic_pointer_cast<TableViewCell>(v); c && c->textLabel()->text() == text) return c;
        return nullptr;
    }
    Stops stops;
    std::shared_ptr<TableView> table;
};

TEST_F(TableRows, DeletedRowFadesOutWhileTheRowsBelowMoveUp) {
    // The cell is held before the delete so that its fade can still be checked once the table has
    // let it go.
    auto leaving = table->cellForRow({0, 2});
    stops.names.erase(stops.names.begin() + 2);
    table->deleteRows({{0, 2}}, TableViewRowAnimation::Fade);

    // The model is at its end state at once.
    EXPECT_EQ(table->numberOfRows(0), 29);
    auto moved = table->cellForRow({0, 2});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->textLabel()->text(), "站3");
    // In the model, 站3 moves at once to row 2 (y = 88). On screen it starts at 132, where it was,
    // and slides up.
    EXPECT_EQ(moved->frame().y(), 2 * 44);
    // On screen, the old cell still shows and the next row starts where it was.
    EXPECT_EQ(leaving->superview(), table.get());
    EXPECT_FALSE(table->indexPathForCell(leaving.get()).has_value());
    EXPECT_DOUBLE_EQ(leaving->displayAlpha(), 1);
    EXPECT_DOUBLE_EQ(moved->displayFrame().y(), 3 * 44);
    // At 0.15 s the fade and the slide are part way. At 0.35 s in all they are over, the leaving
    // cell is off the table, and no animation runs.
    advance(0.15);
    EXPECT_GT(leaving->displayAlpha(), 0.05);
    EXPECT_LT(leaving->displayAlpha(), 0.95);
    EXPECT_GT(moved->displayFrame().y(), 2 * 44);
    EXPECT_LT(moved->displayFrame().y(), 3 * 44);
    // A tap on the leaving cell does nothing.
    window->layoutTree();
    // A hit test at the leaving cell's centre lands on something else.
    EXPECT_NE(window->viewAt(leaving->convertRectTo(leaving->bounds(), nullptr).center()), leaving.get());
    advance(0.2);
    EXPECT_EQ(leaving->superview(), nullptr);
    EXPECT_EQ(moved->displayFrame(), moved->frame());
    EXPECT_EQ(Animation::runningCount(), 0);
}

TEST_F(TableRows, InsertedRowsSlideInFromTheirSide) {
    stops.names.insert(stops.names.begin() + 1, "新站");
    auto below = table->cellForRow({0, 1});
    // Right animation: the new cell is drawn from x = 320, the table's width, and slides to 0. The
    // pushed row is drawn from its old y of 44 and slides to 88.
    table->insertRows({{0, 1}}, TableViewRowAnimation::Right);
    auto added = table->cellForRow({0, 1});
    ASSERT_TRUE(added);
    EXPECT_EQ(added->textLabel()->text(), "新站");
    EXPECT_EQ(added->frame(), (Rect{0, 44, 320, 44}));
    EXPECT_DOUBLE_EQ(added->displayFrame().x(), 320);  // starts right of the table
    auto pushed = table->cellForRow({0, 2});
    EXPECT_EQ(pushed->textLabel()->text(), "站1");
    EXPECT_DOUBLE_EQ(pushed->displayFrame().y(), 44);  // was row 1
    advance(0.15);
    EXPECT_GT(added->displayFrame().x(), 0);
    EXPECT_LT(added->displayFrame().x(), 320);
    advance(0.2);
    EXPECT_EQ(added->displayFrame(), added->frame());
    EXPECT_EQ(pushed->displayFrame().y(), 88);
    (void)below;

    // Without animation nothing moves on screen.
    stops.names.insert(stops.names.begin(), "首站");
    table->insertRows({{0, 0}}, TableViewRowAnimation::None);
    EXPECT_EQ(Animation::runningCount(), 0);
    EXPECT_EQ(table->cellForRow({0, 0})->textLabel()->text(), "首站");
}

TEST_F(TableRows, ReloadedRowsFadeIn) {
    stops.names[3] = "改名";
    // The reloaded cell is drawn at alpha 0 and is fully shown after 0.31 s.
    table->reloadRows({{0, 3}}, TableViewRowAnimation::Fade);
    auto c = table->cellForRow({0, 3});
    EXPECT_EQ(c->textLabel()->text(), "改名");
    EXPECT_DOUBLE_EQ(c->displayAlpha(), 0);
    advance(0.31);
    EXPECT_DOUBLE_EQ(c->displayAlpha(), 1);
}

// Expected offsets with 44-point rows in a 440-point table. Top on row 10: 10 × 44 = 440. Middle:
// the row's centre 462 less half the height, 220, gives 242. Bottom: the row's bottom 484 less 440
// gives 44. Top on row 29 would be 1276, but it is held at 880.
TEST_F(TableRows, ScrollToRowPositions) {
    struct Case {
        TableViewScrollPosition position;
        int row;
        double offset;
    } cases[] = {
        {TableViewScrollPosition::Top, 10, 440},
        {TableViewScrollPosition::Middle, 10, 440 + 22 - 220},
        {TableViewScrollPosition::Bottom, 10, 484 - 440},
        {TableViewScrollPosition::Top, 29, 30 * 44 - 440},  // clamped at the end
        {TableViewScrollPosition::Top, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        table->scrollToRow({0, c.row}, c.position, false);
        EXPECT_DOUBLE_EQ(table->contentOffset().y, c.offset);
        EXPECT_NE(table->cellForRow({0, c.row}), nullptr);
    }
    // None scrolls only as much as needed, both ways.
    table->scrollToRow({0, 15}, TableViewScrollPosition::None, false);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 16 * 44 - 440);
    // Row 14 spans 616–660, already within 264–704, so nothing moves.
    table->scrollToRow({0, 14}, TableViewScrollPosition::None, false);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 16 * 44 - 440);
    // Row 2 spans 88–132, above 264, so its top becomes the offset: 88.
    table->scrollToRow({0, 2}, TableViewScrollPosition::None, false);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 88);
    // Animated: there after the scroll animation, part way before.
    table->scrollToRow({0, 20}, TableViewScrollPosition::Top, true);
    advance(0.15);
    double mid = table->contentOffset().y;
    EXPECT_GT(mid, 88);
    EXPECT_LT(mid, 20 * 44);
    advance(0.2);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 20 * 44);
    EXPECT_EQ(table->cellForRow({0, 20})->frame().y(), 20 * 44);
}

TEST_F(TableRows, ValueOneCellsPutTheDetailOnTheRight) {
    auto cell = table->cellForRow({0, 5});
    cell->layoutIfNeeded();
    Label* text = cell->textLabel();
    Label* detail = cell->detailTextLabel();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->text(), "500米");
    EXPECT_EQ(detail->textAlignment(), TextAlignment::Right);
    EXPECT_LT(text->frame().minX(), detail->frame().minX());
    EXPECT_LE(text->frame().maxX(), detail->frame().minX());
    // The detail is right-aligned and ends 10 points in from the content view's right edge. It is
    // wide enough for its text and lies wholly right of the main label.
    EXPECT_NEAR(detail->frame().maxX(), cell->contentView()->bounds().maxX() - 10, 0.5);
    EXPECT_GE(detail->frame().width(), detail->sizeThatFits(Size{}).width);
    EXPECT_EQ(text->frame().height(), cell->contentView()->bounds().height());
}

TEST_F(TableRows, SelectionStylesDrawTheirColourAndDeselectClearsIt) {
    struct Case {
        TableViewCellSelectionStyle style;
        unsigned rgb;
    } cases[] = {
        {TableViewCellSelectionStyle::Blue, 0x058cf5},
        {TableViewCellSelectionStyle::Gray, 0xd9d9d9},
        {TableViewCellSelectionStyle::None, 0xffffff},
    };
    for (const Case& c : cases) {
        stops.selection = c.style;
        table->reloadData();
        tapView(table->cellForRow({0, 1}).get());
        ASSERT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
        Renderer r(window->frame().size, 2);
        window->layoutTree();
        r.render(*window);
        // A point of the row's background, left of the text.
        unsigned px = r.pixel(6, 2 * 44 + 4);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((px >> shift) & 0xff), int((c.rgb >> shift) & 0xff), 1) << int(c.style);
        // Although the deselect is animated, the white background is expected back with no clock
        // advance.
        table->deselectRow({0, 1}, true);
        EXPECT_FALSE(table->cellForRow({0, 1})->isSelected());
        r.render(*window);
        EXPECT_EQ(r.pixel(6, 2 * 44 + 4) & 0xffffff, 0xffffffu);
    }
}

TEST_F(TableRows, GroupedTablesInsetRowsAndUseHeaderViews) {
    auto grouped = std::make_shared<TableView>(Rect{0, 0, 320, 440}, TableViewStyle::Grouped);
    stops.header = makeView<View>(Rect{0, 0, 320, 50});
    grouped->setDelegate(&stops);
    grouped->setDataSource(&stops);
    window->addSubview(grouped);
    grouped->reloadData();
    // The table uses the delegate's own header view object.
    EXPECT_EQ(grouped->headerView(0), stops.header.get());
    Rect row = grouped->rectForRow({0, 0});
    EXPECT_EQ(row.x(), 10);
    EXPECT_EQ(row.width(), 300);
    EXPECT_EQ(row.y(), 10 + 36);  // the grouped inset, then the header's default height
    // The table sets the header view's height to 36, although the view was made 50 tall.
    EXPECT_EQ(grouped->headerView(0)->frame().height(), 36);
}

}  // namespace kest::test
