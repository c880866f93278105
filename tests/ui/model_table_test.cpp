/*
 * Tests the table view model in a test window. Rows is both data source and delegate over two
 * sections of strings, 30 rows then 5. It counts how often cells are asked for and made, and
 * records selections and deletions. Each TableModel test starts from a 320 by 440 table that has
 * already been reloaded once, then drives it with taps, drags, scrolls and edits. It checks
 * geometry, cell reuse, selection and deletion against what Rows recorded. A last test lays out
 * cell styles on their own, without a table.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "platform/ui/table_view.h"

namespace kest::test {

namespace {
// A data source over lists of strings that counts what it is asked.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    // The outer index is the section and the inner one the row. numberOfSections, numberOfRows and
    // cellForRow all read it directly, so it must be changed before the table is told of an
    // insert, delete or reload.
    std::vector<std::vector<std::string>> data;
    std::vector<std::string> headers;
    // cellCalls counts every cellForRow call. created counts only the calls where
    // dequeueReusableCell gave nothing back and a new cell was made.
    int cellCalls = 0;
    int created = 0;
    std::vector<IndexPath> selected;
    std::vector<IndexPath> deleted;
    // When set, willSelectRow refuses every row with this row number, in either section.
    std::optional<int> refuseRow;

    Rows() {
        // Only Delete is handled. The string is erased from data before deleteRows, so the count
        // the table reads next already agrees: deleting row 1 of 30 leaves 29.
        commitEditingStyle = [this](TableView& tv, TableViewCellEditingStyle style, IndexPath ip) {
            if (style != TableViewCellEditingStyle::Delete) return;
            deleted.push_back(ip);
            auto& rows = data[std::size_t(ip.section)];
            rows.erase(rows.begin() + ip.row);
            tv.deleteRows({ip}, TableViewRowAnimation::Fade);
        };
    }

    int numberOfSections(TableView&) override { return int(data.size()); }
    int numberOfRows(TableView&, int s) override { return int(data[std::size_t(s)].size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override {
        ++cellCalls;
        // The reuse queue is tried first, so scrolling raises cellCalls but raises created only
        // when no freed cell is waiting.
        auto cell = tv.dequeueReusableCell("row");
        if (!cell) {
            ++created;
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "row");
        }
        cell->textLabel()->setText(data[std::size_t(ip.section)][std::size_t(ip.row)]);
        return cell;
    }
    std::optional<std::string> titleForHeader(TableView&, int s) override {
        // A section past the end of headers gets no title instead of an out-of-range read.
        if (std::size_t(s) < headers.size()) return headers[std::size_t(s)];
        return std::nullopt;
    }
    // Only section 0 is editable, which is why the swipe test expects no delete button in section
    // 1.
    bool canEditRow(TableView&, IndexPath ip) override { return ip.section == 0; }
    std::optional<IndexPath> willSelectRow(TableView&, IndexPath ip) override {
        if (refuseRow && ip.row == *refuseRow) return std::nullopt;
        return ip;
    }
    void didSelectRow(TableView&, IndexPath ip) override { selected.push_back(ip); }
    // Section 1 rows are 60 points tall. nullopt leaves section 0 at the table's own row height,
    // which the tests take to be 44.
    std::optional<double> heightForRow(TableView&, IndexPath ip) override {
        if (ip.section == 1) return 60.0;
        return std::nullopt;
    }
};

// For example, numbered("p", 3) gives p0, p1, p2.
std::vector<std::string> numbered(const std::string& prefix, int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(prefix + std::to_string(i));
    return v;
}
}  // namespace

class TableModel : public UiModelTest {
protected:
    void SetUp() override {
        UiModelTest::SetUp();
        rows.data = {numbered("站", 30), numbered("线", 5)};
        rows.headers = {"车站", "线路"};
        // At 440 points high, the 22-point header plus ten 44-point rows (462) overflow the view,
        // so rows 0 through 9 are on screen.
        table = std::make_shared<TableView>(Rect{0, 0, 320, 440});
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        window->addSubview(table);
        // One load up front, so each test starts with the visible cells already asked for.
        table->reloadData();
    }
    Rows rows;
    std::shared_ptr<TableView> table;
};

TEST_F(TableModel, AsksOnlyForVisibleRowsAndReusesCells) {
    // 22-point header + 10 rows of 44 = 462 > 440: rows 0..9 are visible.
    EXPECT_EQ(rows.cellCalls, 10);
    EXPECT_EQ(table->visibleCells().size(), 10u);
    EXPECT_EQ(table->cellForRow({0, 0})->textLabel()->text(), "站0");
    EXPECT_EQ(table->cellForRow({0, 10}), nullptr);
    // 22 + 1320 + 22 + 300 = 1664, the two headers plus every row at its default or delegate
    // height.
    EXPECT_EQ(table->contentSize().height, 22 + 30 * 44 + 22 + 5 * 60);

    // Row 9 spans content y 418 to 462, so an offset of 440 leaves it as the first row in view.
    table->setContentOffset({0, 440});
    auto visible = table->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(visible.front(), (IndexPath{0, 9}));
    EXPECT_EQ(table->cellForRow(visible.front())->textLabel()->text(), "站9");
    // Cells that left were reused rather than made anew.
    EXPECT_EQ(rows.created, 11);
    EXPECT_LE(table->reusePoolSize(), 2u);
    for (auto& c : table->visibleCells()) EXPECT_EQ(c->superview(), table.get());
}

TEST_F(TableModel, RowGeometryWithHeadersAndDelegateHeights) {
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRows(1), 5);
    // Row 0 begins below section 0's 22-point header.
    EXPECT_EQ(table->rectForRow({0, 0}), (Rect{0, 22, 320, 44}));
    Rect r = table->rectForRow({1, 2});
    // 22 + 1320 + 22 + 120 = 1484: past all of section 0 and section 1's header, plus two 60-point
    // rows.
    EXPECT_EQ(r.y(), 22 + 30 * 44 + 22 + 2 * 60);
    EXPECT_EQ(r.height(), 60);
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 22 + 44 * 3 + 1}), (IndexPath{0, 3}));
    // y 5 lies inside section 0's header, which belongs to no row.
    EXPECT_FALSE(table->indexPathForRowAtPoint({10, 5}).has_value());  // the header
    ASSERT_NE(table->headerView(0), nullptr);
    table->scrollToRow({1, 4}, TableViewScrollPosition::Bottom, false);
    // Bottom aligns the row's bottom edge with the view's, so the offset is that edge less the
    // view height of 440.
    EXPECT_EQ(table->contentOffset().y, table->rectForRow({1, 4}).maxY() - 440);
    EXPECT_NE(table->cellForRow({1, 4}), nullptr);
}

TEST_F(TableModel, TapSelectsThroughWillSelect) {
    // The tap is passed through willSelectRow before didSelectRow is recorded.
    tapView(table->cellForRow({0, 2}).get());
    EXPECT_EQ(rows.selected, (std::vector<IndexPath>{{0, 2}}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));
    EXPECT_TRUE(table->cellForRow({0, 2})->isSelected());
    table->deselectRow({0, 2}, true);
    EXPECT_FALSE(table->cellForRow({0, 2})->isSelected());
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());

    // willSelectRow now returns nullopt for row 3, so didSelectRow is not called for this tap.
    rows.refuseRow = 3;
    tapView(table->cellForRow({0, 3}).get());
    EXPECT_EQ(rows.selected.size(), 1u);
    // A drag over the rows scrolls and selects nothing.
    window->drag({160, 300}, {160, 100});
    EXPECT_EQ(rows.selected.size(), 1u);
    // The drag moved 200 points upward.
    EXPECT_GT(table->contentOffset().y, 150);
}

TEST_F(TableModel, SwipeShowsDeleteAndTapCommits) {
    // The cell's bounds converted to window coordinates, where drags are given.
    Rect r = table->cellForRow({0, 1})->convertRectTo(table->cellForRow({0, 1})->bounds(), nullptr);
    // A leftward swipe of 130 points, starting 20 points inside the cell's right edge.
    window->drag({r.maxX() - 20, r.midY()}, {r.maxX() - 150, r.midY()});
    ASSERT_EQ(table->rowShowingDeleteConfirmation(), (IndexPath{0, 1}));
    Button* del = table->cellForRow({0, 1})->deleteConfirmationButton();
    ASSERT_NE(del, nullptr);
    EXPECT_EQ(del->currentTitle(), "删除");
    tapView(del);
    EXPECT_EQ(rows.deleted, (std::vector<IndexPath>{{0, 1}}));
    EXPECT_EQ(table->numberOfRows(0), 29);
    // The old row 2 moved up into row 1.
    EXPECT_EQ(table->cellForRow({0, 1})->textLabel()->text(), "站2");
    EXPECT_FALSE(table->rowShowingDeleteConfirmation().has_value());
    // Tapping the delete button does not count as selecting the row.
    EXPECT_TRUE(rows.selected.empty());

    // Rows the data source keeps get no delete button.
    table->scrollToRow({1, 0}, TableViewScrollPosition::Top, false);
    // canEditRow is false in section 1.
    EXPECT_FALSE(table->showDeleteConfirmation({1, 0}));
}

TEST_F(TableModel, EditingModeDeletesThroughTheMinusControl) {
    table->setEditing(true, true);
    auto cell = table->cellForRow({0, 0});
    EXPECT_TRUE(cell->isEditing());
    // Tapping a row while editing selects nothing.
    tapView(cell->contentView());
    EXPECT_TRUE(rows.selected.empty());
    // Stands in for a tap on the cell's editing control, which brings up the delete confirmation.
    table->cellEditControlTapped(cell.get());
    ASSERT_TRUE(cell->showingDeleteConfirmation());
    tapView(cell->deleteConfirmationButton());
    EXPECT_EQ(rows.deleted, (std::vector<IndexPath>{{0, 0}}));
    EXPECT_EQ(table->cellForRow({0, 0})->textLabel()->text(), "站1");
    table->setEditing(false, false);
    EXPECT_FALSE(table->cellForRow({0, 0})->isEditing());
}

TEST_F(TableModel, ReloadRowsAsksOnlyThoseRows) {
    int before = rows.cellCalls;
    rows.data[0][1] = "改";
    table->reloadRows({{0, 1}, {0, 25}});
    // Only row 1 is on screen, so only one cell is asked for.
    EXPECT_EQ(rows.cellCalls, before + 1);  // row 25 is not on screen
    EXPECT_EQ(table->cellForRow({0, 1})->textLabel()->text(), "改");
    rows.data[0].insert(rows.data[0].begin(), "新");
    // The string is inserted into data first, so the table reads 31 rows.
    table->insertRows({{0, 0}}, TableViewRowAnimation::Fade);
    EXPECT_EQ(table->cellForRow({0, 0})->textLabel()->text(), "新");
    EXPECT_EQ(table->numberOfRows(0), 31);
}

TEST(TableCells, StylesLayOutTheirLabels) {
    TableViewCell sub(TableViewCellStyle::Subtitle, "s");
    sub.setFrame(Rect{0, 0, 320, 60});
    sub.textLabel()->setText("1路");
    sub.detailTextLabel()->setText("火车站 - 动物园");
    sub.layoutIfNeeded();
    EXPECT_LT(sub.textLabel()->frame().maxY(), sub.detailTextLabel()->frame().maxY());
    TableViewCell plain(TableViewCellStyle::Default, "d");
    EXPECT_EQ(plain.detailTextLabel(), nullptr);
    plain.setAccessoryType(TableViewCellAccessory::Checkmark);
    plain.layoutIfNeeded();
    // This cell was given no frame; the test expects a width of 320 less the accessory's width and
    // 4 points more.
    EXPECT_EQ(plain.contentView()->frame().width(), 320 - TableViewCell::kAccessoryWidth - 4);
}

}  // namespace kest::test
