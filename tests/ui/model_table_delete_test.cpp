// Which rows offer 删除: a sideways drag shows the delete button only on the
// rows of a data source that deletes rows (one that answers
// commitEditingStyle). While it shows, the row's content, and what a screen
// put on the cell beside it, slides left by the button's width; it slides
// back when the button hides, and a tap on the button hands the row to the
// data source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_fixture.h"
#include "platform/ui/switch_control.h"
#include "platform/ui/table_view.h"

namespace kest::test {

namespace {

constexpr int kRowSwitchTag = 7;

// Rows of names, each with a switch that the screen puts on the cell itself,
// as the alarm list does. Deletes rows only when made so.
class Names : public TableViewDataSource {
public:
    explicit Names(bool deletes) {
        for (int i = 0; i < 6; ++i) names.push_back("车站" + std::to_string(i));
        if (!deletes) return;
        // Kept by this object alone: it cannot outlive it.
        commitEditingStyle = [this](TableView& tv, TableViewCellEditingStyle style, IndexPath ip) {
            committed.push_back(ip);
            if (style != TableViewCellEditingStyle::Delete) return;
            names.erase(names.begin() + ip.row);
            tv.deleteRows({ip}, TableViewRowAnimation::None);
        };
    }
    std::vector<std::string> names;
    std::vector<IndexPath> committed;

    int numberOfRows(TableView&, int) override { return int(names.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override {
        auto cell = tv.dequeueReusableCell("name");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "name");
            auto toggle = std::make_shared<Switch>(Rect{320 - 90, 7, 79, 30});
            toggle->setTag(kRowSwitchTag);
            cell->addSubview(toggle);
        }
        cell->textLabel()->setText(names[std::size_t(ip.row)]);
        return cell;
    }
};

struct DeleteCase {
    const char* name;
    bool deletes;
};

}  // namespace

class TableRowDelete : public UiModelTest {
protected:
    void show(Names& names) {
        table = std::make_shared<TableView>(Rect{0, 0, 320, 440});
        table->setDataSource(&names);
        window->addSubview(table);
        table->reloadData();
        window->layoutTree();
    }
    // Takes the table away before its data source goes.
    void hide() {
        table->setDataSource(nullptr);
        table->removeFromSuperview();
        table.reset();
    }
    static Rect inWindow(const View* v) { return v->convertRectTo(v->bounds(), nullptr); }
    // A drag across the row's text, away from its switch.
    void dragAcross(IndexPath ip, bool leftwards) {
        Rect r = inWindow(table->cellForRow(ip).get());
        Point right{r.maxX() - 110, r.midY()}, left{r.minX() + 20, r.midY()};
        window->drag(leftwards ? right : left, leftwards ? left : right);
        window->layoutTree();
    }
    std::shared_ptr<TableView> table;
};

TEST_F(TableRowDelete, OnlyADataSourceThatDeletesOffersTheButton) {
    const DeleteCase cases[] = {{"keeps its rows", false}, {"deletes rows", true}};
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Names names(c.deletes);
        show(names);
        const IndexPath ip{0, 2};
        auto cell = table->cellForRow(ip);
        ASSERT_TRUE(cell);
        const Rect cellRect = inWindow(cell.get());
        const Rect contentHome = inWindow(cell->contentView());
        const Rect switchHome = inWindow(cell->viewWithTag(kRowSwitchTag));

        dragAcross(ip, true);
        if (!c.deletes) {
            EXPECT_FALSE(table->rowShowingDeleteConfirmation());
            EXPECT_FALSE(cell->showingDeleteConfirmation());
            EXPECT_FALSE(table->showDeleteConfirmation(ip));
            EXPECT_EQ(inWindow(cell->contentView()), contentHome);
            table->setEditing(true, false);
            EXPECT_FALSE(table->cellForRow(ip)->isEditing()) << "no minus control either";
            table->setEditing(false, false);
            EXPECT_EQ(table->numberOfRows(0), 6);
            hide();
            continue;
        }
        ASSERT_EQ(table->rowShowingDeleteConfirmation(), ip);
        Button* button = cell->deleteConfirmationButton();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->currentTitle(), "删除");
        const Rect buttonRect = inWindow(button);
        ASSERT_GT(buttonRect.width(), 0);
        EXPECT_EQ(buttonRect.maxX(), cellRect.maxX());
        EXPECT_EQ(inWindow(cell->contentView()), contentHome.offsetBy(-buttonRect.width(), 0));
        EXPECT_EQ(inWindow(cell->viewWithTag(kRowSwitchTag)), switchHome.offsetBy(-buttonRect.width(), 0));
        EXPECT_FALSE(inWindow(cell->viewWithTag(kRowSwitchTag)).intersects(buttonRect));
        EXPECT_EQ(inWindow(table->cellForRow({0, 1})->contentView()).minX(), cellRect.minX()) << "other rows stay";

        dragAcross(ip, false);
        EXPECT_FALSE(table->rowShowingDeleteConfirmation());
        EXPECT_FALSE(cell->showingDeleteConfirmation());
        EXPECT_EQ(inWindow(cell->contentView()), contentHome);
        EXPECT_EQ(inWindow(cell->viewWithTag(kRowSwitchTag)), switchHome);

        dragAcross(ip, true);
        ASSERT_NE(cell->deleteConfirmationButton(), nullptr);
        tapView(cell->deleteConfirmationButton());
        EXPECT_EQ(names.committed, std::vector<IndexPath>{ip});
        EXPECT_EQ(table->numberOfRows(0), 5);
        EXPECT_EQ(table->cellForRow(ip)->textLabel()->text(), "车站3");
        EXPECT_FALSE(table->rowShowingDeleteConfirmation());
        EXPECT_EQ(inWindow(table->cellForRow(ip)->contentView()), contentHome);
        hide();
    }
}

}  // namespace kest::test
