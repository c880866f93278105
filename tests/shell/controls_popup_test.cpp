// The small shared controls: the popup option list, the popup picker and the
// styled text field, driven through the window as a user would.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/label.h"
#include "platform/ui/renderer.h"
#include "platform/ui/window.h"
#include "shell/custom_text_field.h"
#include "shell/popup_options.h"
#include "shell/popup_picker.h"
#include "tests/support/manual_main_loop.h"
#include "tests/support/test_driver.h"

namespace kest {
namespace {

// Each test starts from a reset shared application whose window is key and visible, with
// animations on, so sheets slide as they do in use and settle() has to move the manual clock for
// them to arrive.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::shared().reset();
        Animation::setEnabled(true);
        window = Application::shared().window();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // Animations are completed and queued main-loop work run before the reset, so no
        // completion left by a test runs against the next test's application.
        Animation::finishAll();
        loop.runPending();
        // A field a test left editing stops being first responder before the application goes.
        if (View* fr = View::currentFirstResponder()) fr->resignFirstResponder();
        Application::shared().reset();
    }
    // Lets the sheet's slide finish.
    void settle() {
        // Queued work runs first, so a slide started by that work is counted when the clock moves.
        // The clock then moves one second, and layout makes frames read or tapped afterwards the
        // final ones.
        loop.runPending();
        loop.advance(1.0);
        window->layoutTree();
    }
    // Settles before looking the text up, so the driver finds the view at its resting place. A
    // failed lookup records the driver's last error, and the assertion returns from this helper
    // without the second settle. The settle after a tap lets a dismissal finish before the test
    // checks visibility.
    void tapText(const std::string& text) {
        settle();
        TestDriver driver(window);
        ASSERT_EQ(driver.run("tap-text " + text), HeadlessDriver::kOk) << driver.lastError();
        settle();
    }
    // Lays the tree out so the frame is current, then taps the centre of the view's bounds
    // converted into window coordinates; a nullptr target names the window.
    void tapView(const View* v) {
        window->layoutTree();
        window->tap(v->convertRectTo(v->bounds(), nullptr).center());
        settle();
    }

    // Keeps a PNG of the window among the test artefacts.
    void keepShot(const std::string& name) {
        // The output folder is KEST_TEST_OUTPUT when it is set and not empty, else test-output
        // under the build directory; it is created if missing.
        const char* out = std::getenv("KEST_TEST_OUTPUT");
        std::filesystem::path dir =
            out && *out ? std::filesystem::path(out) : std::filesystem::path(KEST_BUILD_DIR) / "test-output";
        std::filesystem::create_directories(dir);
        window->layoutTree();
        Renderer renderer(window->bounds().size, 2);
        renderer.render(*window);
        // A PNG that cannot be written fails the test but does not stop it.
        EXPECT_TRUE(renderer.writePng(dir / (name + ".png")));
    }

    // Nothing queued on this loop runs until a test or a helper runs it or advances it.
    ManualMainLoop loop;
    std::shared_ptr<Window> window;
};

// Keeps every delegate call as text, in arrival order, so a test compares the whole sequence at
// once, e.g. {"row 2", "ok 2"} for a row tap followed by OK.
struct OptionsRecorder : PopupOptionsDelegate {
    std::vector<std::string> events;
    void popupOptionsDidSelectRow(PopupOptions&, int row) override { events.push_back("row " + std::to_string(row)); }
    void popupOptionsOK(PopupOptions&, int index) override { events.push_back("ok " + std::to_string(index)); }
    void popupOptionsCancel(PopupOptions&) override { events.push_back("cancel"); }
};

// Ten trailing newlines set the table's height: by the rule shown below (17 per newline plus 17),
// 17 x 10 + 17 = 187 points.
const std::string kFilterTitle = "选择筛选条件" + std::string(10, '\n');
const std::vector<std::string> kDistances = {"500米", "1000米", "1500米"};

// The tests rely on each cell's tag being its row index, so this yields the rows showing a
// checkmark; only visible cells are looked at.
std::vector<int> checkedRows(PopupOptions& sheet) {
    std::vector<int> rows;
    for (const auto& cell : sheet.tableView()->visibleCells())
        if (cell->accessoryType() == TableViewCellAccessory::Checkmark) rows.push_back(cell->tag());
    return rows;
}

TEST_F(ControlsTest, OptionsSheetLayoutFollowsThePaddedTitle) {
    auto sheet = PopupOptions::make(kFilterTitle, kDistances, 1);
    // The table begins under the 44-point title bar, which shares its frame with the toolbar, and
    // is 187 points tall for the ten padding newlines.
    EXPECT_EQ(sheet->tableView()->frame(), (Rect{0, 44, 320, 187}));
    // The label shows the title without its padding newlines.
    EXPECT_EQ(sheet->optionsTitleLabel()->text(), "选择筛选条件");
    EXPECT_EQ(sheet->optionsTitleLabel()->frame(), (Rect{0, 0, 320, 44}));
    EXPECT_EQ(sheet->toolbar()->frame(), (Rect{0, 0, 320, 44}));
    EXPECT_EQ(sheet->tableView()->rowHeight(), 40);
    // "选择闹铃" with 15 newlines: 17 x 15 + 17.
    EXPECT_EQ(PopupOptions::tableHeightForTitle("选择闹铃" + std::string(15, '\n')), 272);
    // Without padding the list still gets one row.
    EXPECT_EQ(PopupOptions::tableHeightForTitle("选择闹铃"), PopupOptions::kRowHeight);
}

// OK pressed at once reports the index the sheet was made with and no row call, and the sheet both
// hides and leaves the window.
TEST_F(ControlsTest, OkAtOnceReportsTheInitialIndex) {
    OptionsRecorder owner;
    auto sheet = PopupOptions::make(kFilterTitle, kDistances, 1);
    sheet->setOptionsDelegate(&owner);
    sheet->showInView(window.get());
    settle();
    EXPECT_EQ(checkedRows(*sheet), std::vector<int>{1});
    tapText("确定");
    EXPECT_EQ(owner.events, std::vector<std::string>{"ok 1"});
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->superview(), nullptr);
}

TEST_F(ControlsTest, TappedRowMovesTheSingleMarkAndIsReported) {
    OptionsRecorder owner;
    auto sheet = PopupOptions::make(kFilterTitle, kDistances, 1);
    sheet->setOptionsDelegate(&owner);
    sheet->showInView(window.get());
    settle();
    tapText("1500米");
    EXPECT_TRUE(sheet->isVisible()) << "a tap on a row keeps the sheet open";
    EXPECT_EQ(checkedRows(*sheet), std::vector<int>{2});
    // The tapped row does not stay selected in the table; only the checkmark keeps the choice.
    EXPECT_FALSE(sheet->tableView()->indexPathForSelectedRow().has_value());
    tapText("确定");
    // The row call comes at the tap, before OK, and OK then reports the moved mark.
    EXPECT_EQ(owner.events, (std::vector<std::string>{"row 2", "ok 2"}));
}

TEST_F(ControlsTest, CancelAfterATapReportsCancelOnly) {
    OptionsRecorder owner;
    auto sheet = PopupOptions::make(kFilterTitle, kDistances, 0);
    sheet->setOptionsDelegate(&owner);
    sheet->showInView(window.get());
    settle();
    tapText("1000米");
    tapText("返回");
    // A row tap is reported when it happens, but cancel carries no index, so the owner gets no
    // final choice.
    EXPECT_EQ(owner.events, (std::vector<std::string>{"row 1", "cancel"}));
    EXPECT_FALSE(sheet->isVisible());
}

// With no delegate, row taps and OK have no one to report to, yet the sheet still closes.
TEST_F(ControlsTest, OptionsSheetWithoutOwnerOnlyCloses) {
    auto sheet = PopupOptions::make(kFilterTitle, kDistances, 0);
    sheet->showInView(window.get());
    settle();
    tapText("500米");
    tapText("确定");
    EXPECT_FALSE(sheet->isVisible());
}

// An owner of a picker that answers only what it must.
struct MinimalPickerOwner : PopupPickerDelegate {
    // Only the row count and the row views are supplied; height, width and the callbacks are left
    // to the picker's defaults.
    std::vector<std::string> rows = {"人民广场", "南站", "北站", "东站"};
    std::vector<std::string> events;
    int pickerViewNumberOfRowsInComponent(PopupPicker&, int) override { return int(rows.size()); }
    ViewPtr pickerViewViewForRow(PopupPicker&, int row, int, ViewPtr reusing) override {
        // A Label handed back for reuse is only given new text; any other view, or none, leads to
        // a new 300 x 30 label.
        auto label = std::dynamic_pointer_cast<Label>(reusing);
        if (!label) label = std::make_shared<Label>(Rect{0, 0, 300, 30});
        // The row index must lie within the count returned above, since it indexes rows directly.
        label->setText(rows[std::size_t(row)]);
        return label;
    }
};

// Adds 44-point rows, a 200-point component and the callbacks; chosen stays -1 until OK reads the
// selection.
struct FullPickerOwner : MinimalPickerOwner {
    int chosen = -1;
    std::optional<double> pickerViewRowHeightForComponent(PopupPicker&, int) override { return 44; }
    std::optional<double> pickerViewWidthForComponent(PopupPicker&, int) override { return 200; }
    void pickerViewDidSelectRow(PopupPicker& picker, int row, int) override {
        events.push_back("rest " + std::to_string(row));
        // The picker's own selection is already the reported row when this callback runs.
        EXPECT_EQ(picker.selectedRowInComponent(0), row);
    }
    void popupPickerOK(PopupPicker& picker) override {
        chosen = picker.selectedRowInComponent(0);
        events.push_back("ok");
    }
    void popupPickerCancel(PopupPicker&) override { events.push_back("cancel"); }
};

TEST_F(ControlsTest, PickerDefaultsWhenTheOwnerDoesNotSay) {
    MinimalPickerOwner owner;
    auto sheet = PopupPicker::make("该地附近的站点", 1);
    sheet->setPickerDelegate(&owner);
    // Without an answer from the owner, rows are 30 points high and the one component spans the
    // sheet's full 320 points.
    EXPECT_EQ(sheet->picker()->rowHeight(0), 30);
    EXPECT_EQ(sheet->picker()->componentRect(0).width(), 320);
    EXPECT_EQ(sheet->picker()->frame(), (Rect{0, 44, 320, 216}));
    EXPECT_TRUE(sheet->picker()->showsSelectionIndicator());
    EXPECT_EQ(sheet->pickerTitleLabel()->text(), "该地附近的站点");
    // The sheet's own title is the label text padded with 13 newlines, which the label does not
    // show.
    EXPECT_EQ(sheet->title(), "该地附近的站点" + std::string(13, '\n'));
    EXPECT_EQ(sheet->actionSheetStyle(), ActionSheetStyle::BlackTranslucent);
    sheet->showInView(window.get());
    settle();
    tapText("确定");  // nothing answered: the sheet only closes
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(ControlsTest, PickerForwardsToTheOwnerWithItselfAsArgument) {
    FullPickerOwner owner;
    auto sheet = PopupPicker::make("该地附近的站点", 1);
    sheet->setPickerDelegate(&owner);
    EXPECT_EQ(sheet->picker()->rowHeight(0), 44);
    EXPECT_EQ(sheet->picker()->componentRect(0).width(), 200);
    sheet->showInView(window.get());
    settle();
    // A tap two rows below the middle band moves the wheel by two rows.
    PickerView* wheel = sheet->picker();
    Rect band = wheel->convertRectTo(wheel->componentRect(0), nullptr);
    // With 44-point rows, the centre of the band plus 2 x 44 = 88 points lands two rows under the
    // selected one; the wheel starting at row 0, it comes to rest on row 2.
    window->tap(Point{band.midX(), band.midY() + 2 * 44});
    settle();
    EXPECT_EQ(sheet->selectedRowInComponent(0), 2);
    tapText("确定");
    EXPECT_EQ(owner.chosen, 2);
    // The rest call for row 2 comes when the wheel settles, before OK reads the same row.
    EXPECT_EQ(owner.events, (std::vector<std::string>{"rest 2", "ok"}));
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(ControlsTest, SheetsShowTheirTitleButtonsAndRowsOnScreen) {
    auto options = PopupOptions::make(kFilterTitle, kDistances, 1);
    options->showInView(window.get());
    settle();
    // Each text must be found, and the centre of its view, in window coordinates, must lie inside
    // the window once the slide is over.
    for (const std::string& text : {std::string("选择筛选条件"), std::string("返回"), std::string("确定"),
                                    std::string("500米"), std::string("1500米")}) {
        View* v = HeadlessDriver::findViewShowingText(*window, text);
        ASSERT_TRUE(v) << text;
        Rect r = v->convertRectTo(v->bounds(), nullptr);
        EXPECT_TRUE(window->bounds().contains(r.center())) << text << " is on screen";
    }
    keepShot("popup_options_distance");
    // The first sheet is closed before the picker is shown, so both screenshots hold one sheet
    // each.
    tapText("返回");

    FullPickerOwner owner;
    auto picker = PopupPicker::make("该地附近的站点", 1);
    picker->setPickerDelegate(&owner);
    picker->showInView(window.get());
    settle();
    for (const std::string& text : {std::string("该地附近的站点"), std::string("人民广场"), std::string("南站")})
        EXPECT_TRUE(HeadlessDriver::findViewShowingText(*window, text)) << text;
    keepShot("popup_picker_stations");
    tapText("返回");
}

TEST_F(ControlsTest, PickerCancelReportsCancel) {
    FullPickerOwner owner;
    auto sheet = PopupPicker::make("该地附近的站点", 1);
    sheet->setPickerDelegate(&owner);
    sheet->showInView(window.get());
    settle();
    tapText("返回");
    // Cancel reports only itself and leaves chosen at -1.
    EXPECT_EQ(owner.events, std::vector<std::string>{"cancel"});
    EXPECT_EQ(owner.chosen, -1);
}

// One object is both the delegate and the change observer; make() takes a single pointer for both
// roles. Each change adds the field's text at that moment.
struct FieldOwner : TextFieldDelegate, TextFieldChangeObserver {
    std::vector<std::string> texts;
    void textFieldDidChange(CustomTextField& field) override { texts.push_back(field.text()); }
};

TEST_F(ControlsTest, TextFieldStylingAndChangeReports) {
    FieldOwner owner;
    // The owner given to make() becomes the delegate, as checked just below.
    auto field = CustomTextField::make(Rect{10, 100, 300, 40}, &owner);
    window->addSubview(field);
    EXPECT_EQ(field->delegate(), &owner);
    EXPECT_EQ(field->font().size, 16);
    EXPECT_EQ(field->contentVerticalAlignment(), ContentVerticalAlignment::Center);
    EXPECT_EQ(field->background().name, "bg_input_sl.png");
    EXPECT_FALSE(field->background().caps.isZero());
    ASSERT_TRUE(field->leftView());
    EXPECT_EQ(field->leftView()->frame().size, (Size{10, 40}));
    EXPECT_EQ(field->leftViewMode(), ViewMode::Always);
    EXPECT_EQ(field->clearButtonMode(), ViewMode::WhileEditing);
    // Text starts at least 10 points in, past the 10 x 40 left view, which always shows.
    EXPECT_GE(field->textRect().x(), 10);

    tapView(field.get());
    ASSERT_TRUE(field->isFirstResponder());
    window->typeText("人");
    window->typeText("民");
    window->pressBackspace();
    // Each typed character and the backspace give one report with the text as it stands then.
    EXPECT_EQ(owner.texts, (std::vector<std::string>{"人", "人民", "人"}));
    field->resignFirstResponder();  // before the owner goes
}

TEST_F(ControlsTest, TextFieldWithoutDelegateIsStyledAndReportsNothing) {
    auto field = CustomTextField::make(Rect{10, 100, 300, 40}, nullptr);
    window->addSubview(field);
    EXPECT_EQ(field->delegate(), nullptr);
    EXPECT_EQ(field->background().name, "bg_input_sl.png");
    // Without an owner no EditingChanged target is registered, yet typing still edits the text.
    EXPECT_FALSE(field->hasTargets(ControlEvent::EditingChanged));
    tapView(field.get());
    window->typeText("南站");
    EXPECT_EQ(field->text(), "南站");
}

// The selected flag is plain state: setting it on and off sends no change report to the owner.
TEST_F(ControlsTest, SelectedFlagIsTheOwnersOnly) {
    FieldOwner owner;
    auto field = CustomTextField::make(Rect{10, 100, 300, 40}, &owner);
    EXPECT_FALSE(field->selected());
    field->setSelected(true);
    EXPECT_TRUE(field->selected());
    field->setSelected(false);
    EXPECT_FALSE(field->selected());
    EXPECT_TRUE(owner.texts.empty());
}

}  // namespace
}  // namespace kest
