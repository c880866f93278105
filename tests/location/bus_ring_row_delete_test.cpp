// The alarm list's rows deleted as a person does it: a drag from right to
// left across a row shows 删除 with the row's content (name, distance,
// switch, share button) slid aside by the button's width, so that the button
// covers none of it; a drag back slides it home; a tap on 删除 deletes that
// alarm. Escape, or a press on the list's empty part below the rows, hides
// 删除 and the list stays; Escape then goes back from the list.

#include "tests/location/alarm_fixture.h"

#include "platform/foundation/text_util.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/switch_control.h"
#include "platform/ui/table_view_cell.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kest::testing {
namespace bus_ring_row_delete_test {

class AlarmRowDeleteTest : public AlarmTest {
protected:
    static constexpr int kContentTags[] = {
        BusRingViewController::kStationLabelTag,
        BusRingViewController::kDistanceLabelTag,
        BusRingViewController::kSwitchTag,
        BusRingViewController::kShareButtonTag,
    };

    // Opens the list that the side menu opens: the monitor's, over the home page.
    void openList() {
        nav->pushViewController(monitor, false);
        run("wait 1");
        ASSERT_TRUE(monitor->isVisible());
    }
    // The list, with alarms at two of the demo city's stations.
    void openListOfTwo() {
        launchCity();
        store(alarmAt(0, 500));
        store(alarmAt(1, 800));
        openList();
        ASSERT_EQ(monitor->listTableView()->numberOfRows(0), 2);
    }
    std::shared_ptr<TableViewCell> row(int r) {
        window().layoutTree();
        return monitor->listTableView()->cellForRow(IndexPath{0, r});
    }
    static Rect inWindow(const View& v) { return v.convertRectTo(v.bounds(), nullptr); }
    // Where the row's own views are, by tag, in window points.
    std::map<int, Rect> contentPlaces(int r) {
        std::map<int, Rect> out;
        for (int tag : kContentTags) out[tag] = inWindow(*row(r)->viewWithTag(tag));
        return out;
    }
    // Drags across the upper half of row r (the name and the distance), from
    // its right towards its left, or back.
    void dragAcross(int r, bool leftwards) {
        const Rect cell = HeadlessDriver::visibleRectInWindow(*row(r));
        ASSERT_FALSE(cell.isEmpty());
        const double right = cell.maxX() - 30, left = cell.minX() + 60, y = cell.minY() + 30;
        run(leftwards ? format("drag %g %g %g %g", right, y, left, y) : format("drag %g %g %g %g", left, y, right, y));
        run("wait 1");
        window().layoutTree();
    }
};

TEST_F(AlarmRowDeleteTest, TheDeleteButtonSlidesTheRowAsideAndDeletesThatAlarm) {
    ASSERT_NO_FATAL_FAILURE(openListOfTwo());
    TableView& table = *monitor->listTableView();
    const std::string kept = row(0)->viewWithTagAs<Label>(BusRingViewController::kStationLabelTag)->text();
    const std::string deleted = row(1)->viewWithTagAs<Label>(BusRingViewController::kStationLabelTag)->text();
    ASSERT_NE(kept, deleted);
    const std::map<int, Rect> before = contentPlaces(1), otherBefore = contentPlaces(0);
    const bool switchOn = row(1)->viewWithTagAs<Switch>(BusRingViewController::kSwitchTag)->isOn();

    dragAcross(1, true);
    ASSERT_EQ(table.rowShowingDeleteConfirmation(), (IndexPath{0, 1}));
    const Button* button = row(1)->deleteConfirmationButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->currentTitle(), "删除");
    const Rect buttonRect = HeadlessDriver::visibleRectInWindow(*button);
    const Rect cellRect = HeadlessDriver::visibleRectInWindow(*row(1));
    ASSERT_GT(buttonRect.width(), 0);
    EXPECT_EQ(buttonRect, inWindow(*button)) << "the whole button shows";
    EXPECT_EQ(buttonRect.maxX(), cellRect.maxX()) << "at the row's right edge";
    for (const auto& [tag, place] : contentPlaces(1)) {
        EXPECT_EQ(place, before.at(tag).offsetBy(-buttonRect.width(), 0)) << "tag " << tag;
        EXPECT_FALSE(place.intersects(buttonRect)) << "tag " << tag;
    }
    EXPECT_EQ(row(1)->viewWithTagAs<Switch>(BusRingViewController::kSwitchTag)->isOn(), switchOn);
    EXPECT_EQ(contentPlaces(0), otherBefore) << "the other row stays";
    keepShot("bus_ring_row_delete_shown");

    // A drag back hides the button and the content comes home.
    dragAcross(1, false);
    EXPECT_FALSE(table.rowShowingDeleteConfirmation());
    EXPECT_EQ(contentPlaces(1), before);
    EXPECT_EQ(BusRing::readCacheBusRing().size(), 2u);

    dragAcross(1, true);
    ASSERT_EQ(table.rowShowingDeleteConfirmation(), (IndexPath{0, 1}));
    run("tap-text 删除");
    run("wait 1");
    const std::vector<BusRing> left = BusRing::readCacheBusRing();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].stationName(), kept);
    ASSERT_EQ(table.numberOfRows(0), 1);
    EXPECT_EQ(row(0)->viewWithTagAs<Label>(BusRingViewController::kStationLabelTag)->text(), kept);
    EXPECT_FALSE(table.rowShowingDeleteConfirmation());
    EXPECT_EQ(HeadlessDriver::findViewShowingText(window(), "删除"), nullptr);
    EXPECT_EQ(HeadlessDriver::findViewShowingText(window(), deleted), nullptr);
}

TEST_F(AlarmRowDeleteTest, EscapeOrAPressBelowTheRowsHidesTheButtonAndTheListStays) {
    ASSERT_NO_FATAL_FAILURE(openListOfTwo());
    TableView& table = *monitor->listTableView();
    const std::size_t depth = nav->viewControllers().size();
    const std::map<int, Rect> home = contentPlaces(1);
    // A point of the list's empty part, below its last row.
    const Rect lastRow = HeadlessDriver::visibleRectInWindow(*row(1));
    const Rect list = HeadlessDriver::visibleRectInWindow(table);
    const Point below{lastRow.midX(), lastRow.maxY() + 60};
    ASSERT_LT(below.y, list.maxY());
    ASSERT_EQ(window().viewAt(below), &table);

    struct Way {
        const char* name;
        std::string command;
    } ways[] = {{"escape", "key escape"}, {"press_below", format("tap %g %g", below.x, below.y)}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        dragAcross(1, true);
        ASSERT_EQ(table.rowShowingDeleteConfirmation(), (IndexPath{0, 1}));
        keepShot(std::string("bus_ring_row_delete_before_") + way.name);
        run(way.command);
        run("wait 1");
        window().layoutTree();
        EXPECT_FALSE(table.rowShowingDeleteConfirmation());
        EXPECT_EQ(HeadlessDriver::findViewShowingText(window(), "删除"), nullptr);
        EXPECT_EQ(contentPlaces(1), home) << "the row's content is home";
        EXPECT_EQ(nav->topViewController(), monitor.get()) << "the list stays";
        EXPECT_EQ(nav->viewControllers().size(), depth);
        EXPECT_EQ(BusRing::readCacheBusRing().size(), 2u) << "nothing deleted";
        keepShot(std::string("bus_ring_row_delete_hidden_by_") + way.name);
    }

    run("key escape");
    run("wait 1");
    EXPECT_EQ(nav->viewControllers().size(), depth - 1) << "the next Escape goes back";
    EXPECT_NE(nav->topViewController(), monitor.get());
    EXPECT_FALSE(monitor->isVisible());
    EXPECT_EQ(BusRing::readCacheBusRing().size(), 2u);
    keepShot("bus_ring_row_delete_escape_back");
}

}  // namespace bus_ring_row_delete_test
}  // namespace kest::testing
