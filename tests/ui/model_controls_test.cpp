/*
 * Drives the input controls through the window on the shared test fixture: picker wheels, the
 * switch, the page control, toolbar items, the search bar, the date picker and the text view. Two
 * helper delegates log what the controls report. Each test taps, drags or types through the window
 * and then compares those logs and the control's state. Delegates on the stack are detached where
 * they would go before the window.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_fixture.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/page_control.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/search_bar.h"
#include "platform/ui/switch_control.h"
#include "platform/ui/text_view.h"
#include "platform/ui/toolbar.h"

namespace kest::test {

using Controls = UiModelTest;

namespace {
// Picker helper with two wheels of 24 and 60 rows, titled by row number plus a suffix. It logs
// each reported selection as a (row, component) pair.
struct Wheels : PickerViewDataSource, PickerViewDelegate {
    std::vector<std::pair<int, int>> picks;
    int numberOfComponents(PickerView&) override { return 2; }
    int numberOfRows(PickerView&, int c) override { return c == 0 ? 24 : 60; }
    std::optional<std::string> titleForRow(PickerView&, int row, int c) override {
        return std::to_string(row) + (c == 0 ? "时" : "分");
    }
    void didSelectRow(PickerView&, int row, int c) override { picks.emplace_back(row, c); }
};

// Logs each search bar message, with the text where there is one, in arrival order.
struct Search : SearchBarDelegate {
    std::vector<std::string> log;
    void searchBarTextDidChange(SearchBar&, const std::string& t) override { log.push_back("change " + t); }
    void searchBarSearchButtonClicked(SearchBar& sb) override { log.push_back("search " + sb.text()); }
    void searchBarCancelButtonClicked(SearchBar&) override { log.push_back("cancel"); }
};
}  // namespace

TEST_F(Controls, PickerSelectsByTapAndDragAndReportsRestingRow) {
    Wheels w;
    auto picker = makeView<PickerView>(Rect{0, 300, 320, 216});
    picker->setDataSource(&w);
    picker->setDelegate(&w);
    window->addSubview(picker);
    EXPECT_EQ(picker->numberOfComponents(), 2);
    EXPECT_EQ(picker->numberOfRows(1), 60);
    picker->selectRow(8, 0, false);
    EXPECT_EQ(picker->selectedRow(0), 8);
    EXPECT_TRUE(w.picks.empty());  // programmatic selection is not reported
    Rect minutes = picker->componentRect(1);
    // Two rows below the band.
    window->tap(
        picker->convertPointTo({minutes.midX(), picker->bounds().midY() + 2 * PickerView::kDefaultRowHeight}, nullptr));
    EXPECT_EQ(picker->selectedRow(1), 2);
    ASSERT_EQ(w.picks.size(), 1u);
    EXPECT_EQ(w.picks[0], (std::pair<int, int>{2, 1}));
    // Drag the hours wheel up by three rows.
    Rect hours = picker->componentRect(0);
    Point a = picker->convertPointTo({hours.midX(), 150}, nullptr);
    // Dragging up by three row heights moves the hours from 8 to 11. visibleText joins both
    // wheels' titles with a space.
    window->drag(a, Point{a.x, a.y - 3 * PickerView::kDefaultRowHeight});
    EXPECT_EQ(picker->selectedRow(0), 11);
    EXPECT_EQ(picker->visibleText(), "11时 2分");
    // Row 500 is clamped to the last row, 59.
    picker->selectRow(500, 1, false);
    EXPECT_EQ(picker->selectedRow(1), 59);
}

TEST_F(Controls, SwitchAndPageControlReportValueChanged) {
    auto sw = makeView<Switch>(Rect{10, 10, 0, 0});
    window->addSubview(sw);
    // The switch takes its own 79 × 27 size although it was given zero.
    EXPECT_EQ(sw->frame().size, (Size{79, 27}));
    int changes = 0;
    sw->addTarget([&] { ++changes; }, ControlEvent::ValueChanged);
    tapView(sw.get());
    EXPECT_TRUE(sw->isOn());
    // Setting the value from code sends no ValueChanged, so only the tap counted.
    sw->setOn(false);
    EXPECT_EQ(changes, 1);

    auto pages = makeView<PageControl>(Rect{0, 100, 320, 20});
    window->addSubview(pages);
    pages->setNumberOfPages(3);
    int pageChanges = 0;
    pages->addTarget([&] { ++pageChanges; }, ControlEvent::ValueChanged);
    // A tap at x 300 on the right of the 320-point control moves one page on. The third tap, on
    // the last page, changes nothing and sends no event, so there are 2 changes.
    window->tap({300, 110});
    window->tap({300, 110});
    window->tap({300, 110});  // already last
    EXPECT_EQ(pages->currentPage(), 2);
    EXPECT_EQ(pageChanges, 2);
    pages->setHidesForSinglePage(true);
    pages->setNumberOfPages(1);
    EXPECT_TRUE(pages->isHidden());
}

TEST_F(Controls, ToolbarPutsFlexibleSpaceBetweenItems) {
    auto bar = makeView<Toolbar>(Rect{0, 0, 320, 44});
    window->addSubview(bar);
    int ok = 0;
    auto back = BarButtonItem::withTitle("返回", BarButtonStyle::Bordered);
    auto done = BarButtonItem::withTitle("确定", BarButtonStyle::Bordered, [&] { ++ok; });
    bar->setItems({back, BarButtonItem::flexibleSpace(), done});
    bar->layoutIfNeeded();
    EXPECT_LT(back->view()->frame().maxX(), 160);
    // Flexible space pushes the last item to 6 points from the bar's right edge (320 − 6 = 314),
    // while the first stays in the left half.
    EXPECT_NEAR(done->view()->frame().maxX(), 314, 0.01);
    tapView(done->view().get());
    EXPECT_EQ(ok, 1);
    // A named action goes up the responder chain from the item's view.
    std::string got;
    bar->setActionHandler("popupCancel:", [&](View* sender) { got = sender->visibleText(); });
    // The named action travels up the responder chain to the bar's handler. The sender's
    // visibleText is the item's title.
    back->setActionName("popupCancel:");
    tapView(back->view().get());
    EXPECT_EQ(got, "返回");
}

TEST_F(Controls, SearchBarForwardsEditing) {
    Search d;
    auto sb = makeView<SearchBar>(Rect{0, 0, 320, 44});
    sb->setDelegate(&d);
    sb->setShowsCancelButton(true);
    window->addSubview(sb);
    tapView(sb->textField());
    ASSERT_TRUE(sb->textField()->isFirstResponder());
    // Typed text is reported as one change carrying the whole text. Return then sends search, and
    // tapping cancel sends cancel.
    window->typeText("公交");
    window->pressReturn();
    tapView(sb->cancelButton());
    EXPECT_EQ(d.log, (std::vector<std::string>{"change 公交", "search 公交", "cancel"}));
    sb->setDelegate(nullptr);  // `d` goes before the window
}

TEST_F(Controls, DatePickerStaysWithinItsBoundsAndReportsChanges) {
    auto dp = makeView<DatePicker>(Rect{0, 300, 320, 216});
    window->addSubview(dp);
    // The offset is in seconds: 8 × 3600 = 28800.
    dp->setTimeZoneOffset(8 * 3600);
    dp->setMode(DatePickerMode::Time);
    dp->setDate(1704067200);  // 2024-01-01 08:00 at +8
    EXPECT_EQ(dp->visibleText(), "08:00");
    int changes = 0;
    dp->addTarget([&] { ++changes; }, ControlEvent::ValueChanged);
    // The tap falls on the minutes column in the lower half of the 300–516 picker, which adds a
    // minute. A tap at y 320, in the upper half, takes one away.
    window->tap({240, 500});  // minutes, lower half: one minute later
    EXPECT_EQ(dp->visibleText(), "08:01");
    EXPECT_EQ(changes, 1);
    dp->setMinimumDate(1704067200 + 60);
    dp->setMaximumDate(1704067200 + 3600);
    window->tap({240, 320});  // one minute earlier is below the minimum
    // Lowering the date past the minimum is refused, leaving the date and the change count as they
    // were.
    EXPECT_EQ(dp->date(), 1704067200 + 60);
    EXPECT_EQ(changes, 1);
    // Stepping the first component by 5 overshoots the maximum. The date is clamped to the
    // maximum, one hour after the start, and the change is reported.
    dp->step(0, 5);
    EXPECT_EQ(dp->date(), 1704067200 + 3600);
    EXPECT_EQ(changes, 2);
}

TEST_F(Controls, TextViewEditsUnlessReadOnly) {
    auto tv = makeView<TextView>(Rect{0, 100, 320, 100});
    window->addSubview(tv);
    tapView(tv.get());
    ASSERT_TRUE(tv->isFirstResponder());
    window->typeText("意见");
    window->pressReturn();
    window->typeText("反馈");
    window->pressBackspace();
    // Return inserts a newline, and backspace removes the whole last character, not a single byte.
    EXPECT_EQ(tv->text(), "意见\n反");
    window->endEditing(true);
    // With editing ended and the view read-only, a tap no longer makes it first responder and
    // typing reports false.
    tv->setEditable(false);
    tapView(tv.get());
    EXPECT_FALSE(tv->isFirstResponder());
    EXPECT_FALSE(window->typeText("x"));
}

}  // namespace kest::test
