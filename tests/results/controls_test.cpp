// The plan list's own controls: the label with margins and an attributed
// copy, and the table sheet with its toolbar, driven through the window.

#include <gtest/gtest.h>

#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/window.h"
#include "results/controls/custom_label.h"
#include "results/controls/custom_table_view_picker.h"
#include "tests/support/manual_main_loop.h"
#include "tests/support/test_driver.h"

namespace controls_test {

using namespace kest;

// Checks the label subclass and the table picker sheet. Each range case builds a fresh label, asks
// whether the range is unsafe, then applies colour, font and style over that range and counts the
// attributes on the attributed copy. The picker tests reset the shared application, turn animation
// on and show the sheet in the key window. They then tap buttons by their visible text through a
// headless driver and settle the manual main loop so animations end and layout runs. A counting
// delegate records which toolbar button reached it and whether the sheet was still visible at that
// moment.
struct RangeCase {
    const char* text;  // nullptr: no text
    AttributedRange range;
    bool unsafe;
};

TEST(CustomLabelTest, UnsafeRangesAreRefusedAndSafeOnesAddAnAttribute) {
    // Ranges count characters, not UTF-8 bytes: {2,2} is refused on the three-character text even
    // though it is nine bytes long. {2,0} is accepted but {3,0} is not, while {0,0} passes on
    // empty text and on no text. {0,3} fits the three Chinese characters yet overflows the two
    // ASCII letters.
    const RangeCase cases[] = {
        {"北京站", {0, 3}, false}, {"北京站", {1, 2}, false}, {"北京站", {2, 0}, false}, {"北京站", {3, 0}, true},
        {"北京站", {2, 2}, true},  {"北京站", {-1, 1}, true}, {"", {0, 0}, false},       {"", {0, 1}, true},
        {nullptr, {0, 0}, false},  {"ab", {1, 1}, false},     {"ab", {0, 3}, true},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "(none)") + " " + std::to_string(c.range.location) + "," +
                     std::to_string(c.range.length));
        CustomLabel label(Rect{0, 0, 100, 20});
        // nullptr becomes nullopt, so the no-text state is tested separately from an empty string.
        label.setText(c.text ? std::optional<std::string>(c.text) : std::nullopt);
        EXPECT_EQ(label.unsafeWithRange(c.range), c.unsafe);
        // All three setters run even for unsafe ranges; the count below shows whether each one was
        // applied or ignored.
        label.setColor(Color::rgb255(55, 55, 55), c.range);
        label.setFont(Font::systemFont(17), c.range);
        label.setStyle(1, c.range);
        const std::size_t added =
            label.mutableAttributedString() ? label.mutableAttributedString()->attributes.size() : 0;
        // A safe range on real text adds one attribute per setter, so three. No text gives zero
        // even for {0,0}, because the helper line above reads 0 when there is no attributed copy.
        EXPECT_EQ(added, c.unsafe || !c.text ? 0u : 3u);
    }
}

TEST(CustomLabelTest, SetTextDropsEarlierRangesAndNoTextLeavesNoCopy) {
    // The two extra arguments are the margins that the margin test reads back as left 20 and right
    // 10.
    CustomLabel label(Rect{0, 0, 100, 20}, 20, 10);
    label.setText(std::string("人民广场"));
    label.setColor(Color::white(), AttributedRange{0, 4});
    ASSERT_EQ(label.mutableAttributedString()->attributes.size(), 1u);
    // Replacing the text rebuilds the copy, so the attribute set on the old text does not carry
    // over.
    label.setText(std::string("外滩"));
    EXPECT_EQ(label.mutableAttributedString()->text, "外滩");
    EXPECT_TRUE(label.mutableAttributedString()->attributes.empty());
    // nullopt removes the copy, a later setter does not recreate it, and text() then reads empty.
    label.setText(std::nullopt);
    EXPECT_FALSE(label.mutableAttributedString());
    label.setFont(Font::systemFont(12), AttributedRange{0, 0});
    EXPECT_FALSE(label.mutableAttributedString());
    EXPECT_EQ(label.text(), "");
}

TEST(CustomLabelTest, MarginsNarrowTheTextBox) {
    CustomLabel label(Rect{0, 0, 100, 30}, 20, 10);
    // A 100-wide label minus 20 on the left and 10 on the right leaves a box 70 wide starting at x
    // 20; the vertical extent is unchanged.
    const Rect box = label.textRectForBounds(label.bounds());
    EXPECT_DOUBLE_EQ(box.x(), 20);
    EXPECT_DOUBLE_EQ(box.width(), 70);
    EXPECT_DOUBLE_EQ(box.y(), 0);
    EXPECT_DOUBLE_EQ(box.height(), 30);
    // Without margin arguments both margins are zero.
    CustomLabel plain(Rect{0, 0, 100, 30});
    EXPECT_FLOAT_EQ(plain.leftMargin(), 0);
    EXPECT_FLOAT_EQ(plain.rightMargin(), 0);
}

// Answers only the required questions, counting the button presses.
class RequiredOnly : public CustomTableViewPickerDelegate {
public:
    void tableViewPickerCancel(CustomTableViewPicker&) override { ++cancels; }
    void tableViewPickerOK(CustomTableViewPicker& picker) override {
        ++oks;
        // Recorded so the test can show the owner is told while the sheet is still showing.
        visibleAtOk = picker.isVisible();
    }
    // Fixed answers: every section gets 3 rows, each 50 high, and each cell's text is built from
    // the row number plus one.
    double tableViewPickerHeightForRow(CustomTableViewPicker&, IndexPath) override { return 50; }
    int tableViewPickerNumberOfRowsInSection(CustomTableViewPicker&, int) override { return 3; }
    std::shared_ptr<TableViewCell> tableViewPickerCellForRow(CustomTableViewPicker&, IndexPath ip) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "stop");
        cell->textLabel()->setText("第" + std::to_string(ip.row + 1) + "站");
        return cell;
    }
    int cancels = 0, oks = 0;
    bool visibleAtOk = false;
};

class PickerTest : public ::testing::Test {
protected:
    // The reset gives each test a fresh shared window; animation is on so showing and hiding
    // really run on the manual loop.
    void SetUp() override {
        Application::shared().reset();
        Animation::setEnabled(true);
        window = Application::shared().window();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // Ends any leftover animation and drains the callbacks it queued before the application is
        // reset.
        Animation::finishAll();
        loop.runPending();
        Application::shared().reset();
    }
    // Runs queued work, advances the clock one second so show and hide animations finish, then
    // lays out the window so frames and visibility can be read.
    void settle() {
        loop.runPending();
        loop.advance(1.0);
        window->layoutTree();
    }
    ManualMainLoop loop;
    std::shared_ptr<Window> window;
};

TEST_F(PickerTest, ARequiredOnlyDelegateGetsOneSectionWithoutHeaderAndTheConfirmButtonTellsItOnce) {
    RequiredOnly owner;
    // The second argument is the component count that numOfComponents returns.
    auto picker = CustomTableViewPicker::make("设置闹铃", 1);
    picker->setPickerDelegate(&owner);
    EXPECT_EQ(picker->numOfComponents(), 1);
    picker->showInView(window.get());
    // Reloads so the row and section counts checked below come from the delegate.
    picker->listTableView()->reloadData();
    settle();
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->pickerTitleLabel()->text(), "设置闹铃");
    TableView& table = *picker->listTableView();
    EXPECT_EQ(table.numberOfSections(), 1);
    EXPECT_EQ(table.numberOfRows(0), 3);
    EXPECT_DOUBLE_EQ(table.rectForRow(IndexPath{0, 1}).height(), 50);
    EXPECT_DOUBLE_EQ(table.rectForHeader(0).height(), 0) << "no header text, no header";
    // A row tap with no answer for it does nothing (no crash, no button press).
    table.selectRow(IndexPath{0, 1}, false, TableViewScrollPosition::None);
    TestDriver driver(window);
    ASSERT_EQ(driver.run("tap-text 第2站"), HeadlessDriver::kOk) << driver.lastError();
    EXPECT_EQ(owner.oks + owner.cancels, 0);
    // The confirm button is found by its label; after settling, OK has fired exactly once and the
    // sheet has gone.
    ASSERT_EQ(driver.run("tap-text 确定"), HeadlessDriver::kOk) << driver.lastError();
    settle();
    EXPECT_EQ(owner.oks, 1);
    EXPECT_EQ(owner.cancels, 0);
    EXPECT_TRUE(owner.visibleAtOk) << "the owner is told before the sheet goes";
    EXPECT_FALSE(picker->isVisible());
}

TEST_F(PickerTest, TheBackButtonTellsTheOwnerAndCloses) {
    RequiredOnly owner;
    auto picker = CustomTableViewPicker::make("设置闹铃", 1);
    picker->setPickerDelegate(&owner);
    picker->showInView(window.get());
    settle();
    TestDriver driver(window);
    // Same path through the back button; only the cancel count moves.
    ASSERT_EQ(driver.run("tap-text 返回"), HeadlessDriver::kOk) << driver.lastError();
    settle();
    EXPECT_EQ(owner.cancels, 1);
    EXPECT_EQ(owner.oks, 0);
    EXPECT_FALSE(picker->isVisible());
}

}  // namespace controls_test
