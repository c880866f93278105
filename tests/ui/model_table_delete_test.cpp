// Which rows offer 删除: a sideways drag shows the delete button only on the
// rows of a data source that deletes rows (one that answers
// commitEditingStyle). While it shows, the row's content, and what a screen
// put on the cell beside it, slides left by the button's width; it slides
// back when the button hides, and a tap on the button hands the row to the
// data source. Escape, a tap on another row or on the table below its rows
// hides the button and does nothing else.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "platform/ui/desktop_keys.h"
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

// A screen's view that counts the taps reaching it from the views inside.
class TapCounter : public View {
public:
    using View::View;
    void touchesEnded(const Touch&) override { ++taps; }
    int taps = 0;
};

}  // namespace

class TableRowDelete : public UiModelTest {
protected:
    void show(Names& names, View* into = nullptr, Rect frame = Rect{0, 0, 320, 440}) {
        table = std::make_shared<TableView>(frame);
        table->setDataSource(&names);
        (into ? into : window.get())->addSubview(table);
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

// With 删除 shown, Escape, a tap on another row or a tap on the table below
// its rows hides it, and that is all: no row is selected, nothing is
// deleted, the screen's way back is not taken and the screen gets no tap.
// Then Escape goes back, and a tap below the rows reaches the screen again.
TEST_F(TableRowDelete, EscapeOrATapBesideTheButtonHidesItAndDoesNothingElse) {
    Names names(true);
    auto screen = makeView<TapCounter>(window->bounds());
    window->addSubview(screen);
    int backs = 0;
    auto back = Button::withType(ButtonType::Custom, Rect{0, 20, 48, 44});
    back->addTarget([&backs] { ++backs; }, ControlEvent::TouchUpInside);
    screen->addSubview(back);
    DesktopKeys::markBackControl(back);
    show(names, screen.get(), Rect{0, 64, 320, 440});
    const Point belowRows{160, 64 + 6 * TableView::kDefaultRowHeight + 60};
    ASSERT_EQ(window->viewAt(belowRows), table.get()) << "the table's empty part";

    struct HideCase {
        const char* what;
        std::function<void()> press;
    } cases[] = {
        {"Escape", [this] { EXPECT_TRUE(DesktopKeys::escape(*window)); }},
        {"a tap on another row",
         [this] {
             tapView(table->cellForRow({0, 4}).get());
         }},
        {"a tap below the rows", [this, belowRows] { window->tap(belowRows); }},
    };
    const IndexPath ip{0, 2};
    const Rect contentHome = inWindow(table->cellForRow(ip)->contentView());
    for (const HideCase& c : cases) {
        SCOPED_TRACE(c.what);
        dragAcross(ip, true);
        ASSERT_EQ(table->rowShowingDeleteConfirmation(), ip);
        c.press();
        window->layoutTree();
        EXPECT_FALSE(table->rowShowingDeleteConfirmation());
        EXPECT_FALSE(table->cellForRow(ip)->showingDeleteConfirmation());
        EXPECT_EQ(inWindow(table->cellForRow(ip)->contentView()), contentHome);
        EXPECT_FALSE(table->indexPathForSelectedRow());
        EXPECT_TRUE(names.committed.empty());
        EXPECT_EQ(table->numberOfRows(0), 6);
        EXPECT_EQ(backs, 0) << "the screen stays";
        EXPECT_EQ(screen->taps, 0);
    }

    window->tap(belowRows);
    EXPECT_EQ(screen->taps, 1) << "with no button shown the tap goes on to the screen";
    EXPECT_TRUE(DesktopKeys::escape(*window));
    EXPECT_EQ(backs, 1) << "with no button shown Escape goes back";
    hide();
}

// A row scrolled out of view no longer counts as showing its button: when
// it comes back it shows none, and the next tap on a row selects it.
TEST_F(TableRowDelete, ARowScrolledOutOfViewLetsItsButtonGo) {
    Names names(true);
    show(names, nullptr, Rect{0, 0, 320, 2 * TableView::kDefaultRowHeight});
    const IndexPath first{0, 0};
    dragAcross(first, true);
    ASSERT_EQ(table->rowShowingDeleteConfirmation(), first);
    table->setContentOffset(Point{0, 3 * TableView::kDefaultRowHeight});
    window->layoutTree();
    EXPECT_FALSE(table->cellForRow(first));
    EXPECT_FALSE(table->rowShowingDeleteConfirmation());
    table->setContentOffset(Point{0, 0});
    window->layoutTree();
    ASSERT_TRUE(table->cellForRow(first));
    EXPECT_FALSE(table->cellForRow(first)->showingDeleteConfirmation());
    tapView(table->cellForRow({0, 1}).get());
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
    hide();
}

}  // namespace kest::test
