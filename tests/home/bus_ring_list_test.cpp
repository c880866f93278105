// The alarm list screen driven headless as a person would: opened from the
// side menu, empty and filled, distances, switches, sharing, editing and
// deleting, and the ways to the setting screen.

#include "tests/location/alarm_fixture.h"

#include "location/bus_ring_setting_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/side_menu_container.h"
#include "platform/ui/switch_control.h"
#include "platform/ui/table_view_cell.h"
#include "shell/custom_action_sheet.h"
#include "home/left_view_controller.h"

#include <gtest/gtest.h>

namespace kest::testing {
namespace bus_ring_list_test {

class AlarmListTest : public AlarmTest {
protected:
    // Opens the alarm screen from the side menu.
    void openFromMenu() {
        // Opens the menu animated, then moves the clock half a second so the menu rows have
        // settled before the layout pass and the row lookup.
        app->deckViewController()->openLeftView(true);
        advance(0.5);
        window().layoutTree();
        // Takes row 3 of section 0 in the menu's middle table; the title check that follows makes
        // a reordered menu fail here instead of tapping some other row.
        auto alarmRow = app->leftViewController()->middleTableView()->cellForRow(IndexPath{0, 3});
        ASSERT_TRUE(alarmRow);
        ASSERT_EQ(alarmRow->textLabel()->text(), "到站提醒");
        tapView(*alarmRow);
        // The screen is taken from the application after the tap, so each call to openFromMenu
        // replaces what the other helpers read; they all need an open first.
        screen = app->busRingController();
        ASSERT_TRUE(screen->isVisible());
    }
    // Lays out the window before asking for the cell, so a reload done just before is reflected in
    // the returned cell.
    std::shared_ptr<TableViewCell> row(int r) {
        window().layoutTree();
        return screen->listTableView()->cellForRow(IndexPath{0, r});
    }
    std::string distanceOf(int r) {
        return row(r)->viewWithTagAs<Label>(BusRingViewController::kDistanceLabelTag)->text();
    }
    // Taps the centre of the part of v that is visible in the window, through the headless
    // driver's script, then waits one second so pushes and animations end before the caller
    // checks.
    void tapView(const View& v) {
        window().layoutTree();
        const Point p = HeadlessDriver::visibleRectInWindow(v).center();
        run("tap " + std::to_string(p.x) + " " + std::to_string(p.y));
        run("wait 1");
    }
    // A missing view counts as not shown, the same as a hidden one.
    bool shown(int tag) {
        View* v = screen->view()->viewWithTag(tag);
        return v && !v->isHidden();
    }

    std::shared_ptr<BusRingViewController> screen;
};

TEST_F(AlarmListTest, DistanceTexts) {
    // No position (-1) gives the waiting text. Up to 1000 the text stays in metres. From 1001 it
    // switches to kilometres with one decimal, so 1234 gives 1.2.
    const std::pair<int, const char*> cases[] = {{-1, "等待定位"},       {0, "距离:0米"},
                                                 {1000, "距离:1000米"},  {1001, "距离:1.0公里"},
                                                 {1234, "距离:1.2公里"}, {15800, "距离:15.8公里"}};
    // Streaming metres names the failing input in the message.
    for (const auto& [metres, text] : cases) EXPECT_EQ(BusRingViewController::distanceText(metres), text) << metres;
}

TEST_F(AlarmListTest, ShareTexts) {
    const BusRing ring("南湖村广场", 121.4f, 31.2f, true, 1, 500);
    // With -1 the text names the station. With a distance it gives metres up to 1000, and whole
    // kilometres above that: 1500 and 1999 both give 1公里.
    const std::pair<int, std::string> cases[] = {
        {-1, "我正在使用@Kest公交 到站提醒追踪南湖村广场站，可以提醒你到站下车，挺好用的。"},
        {800, "我正在使用@Kest公交 到站提醒，可以提醒你到站下车，挺好用的。现在距离“南湖村广场”还有800米"},
        {1000, "我正在使用@Kest公交 到站提醒，可以提醒你到站下车，挺好用的。现在距离“南湖村广场”还有1000米"},
        {1500, "我正在使用@Kest公交 到站提醒，可以提醒你到站下车，挺好用的。现在距离“南湖村广场”还有1公里"},
        {1999, "我正在使用@Kest公交 到站提醒，可以提醒你到站下车，挺好用的。现在距离“南湖村广场”还有1公里"},
    };
    for (const auto& [metres, text] : cases)
        EXPECT_EQ(BusRingViewController::shareContent(ring, metres), text) << metres;
}

TEST_F(AlarmListTest, EmptyThenFilledWithLiveDistances) {
    launchCity();
    openFromMenu();
    EXPECT_EQ(screen->title(), "到站提醒");
    run("expect-text 您还没有设置过到站提醒哦～");
    run("expect-text 添加到站提醒");
    EXPECT_TRUE(shown(BusRingViewController::kEmptyImageTag));
    EXPECT_TRUE(screen->listTableView()->isHidden());
    EXPECT_TRUE(screen->editButton()->isHidden());
    EXPECT_EQ(screen->addButton()->tag(), BusRingViewController::kAddButtonTag);
    keepShot("bus_ring_list_empty");

    // Three alarms of this city and one of another.
    BusRing elsewhere = alarmAt(2, 500);
    // Same alarm under another city's pinyin. It must not be listed, so three rows are expected
    // below, not four.
    elsewhere.setCityPinyin("guangzhou");
    store(elsewhere);
    // The only alarm stored with false. The checks below expect its switch off in row 2, and
    // stations[0] with its switch on in row 0.
    store(alarmAt(2, 1500, 6, false));
    store(alarmAt(1, 800, 2));
    store(alarmAt(0, 500, 1));
    // Come back to the screen: it reloads.
    openFromMenu();
    ASSERT_EQ(screen->listTableView()->numberOfRows(0), 3);
    EXPECT_FALSE(shown(BusRingViewController::kEmptyImageTag));
    EXPECT_FALSE(shown(BusRingViewController::kEmptyLabelTag));
    EXPECT_FALSE(screen->editButton()->isHidden());
    // Nothing has been located yet, so every row shows the waiting text.
    for (int r = 0; r < 3; ++r) EXPECT_EQ(distanceOf(r), "等待定位") << "no position yet";
    EXPECT_EQ(row(0)->viewWithTagAs<Label>(BusRingViewController::kStationLabelTag)->text(), stations[0].first);
    EXPECT_TRUE(row(0)->viewWithTagAs<Switch>(BusRingViewController::kSwitchTag)->isOn());
    EXPECT_FALSE(row(2)->viewWithTagAs<Switch>(BusRingViewController::kSwitchTag)->isOn());

    // A position 1000 m from the first station: the list shows it when it reloads.
    locate(pointAt(0, 1000));
    // Moves the clock 15 seconds for the position to reach the screen; refreshBusRingList then
    // reloads the rows.
    advance(15);
    screen->refreshBusRingList();
    window().layoutTree();
    EXPECT_EQ(distanceOf(0), "距离:1000米");
    EXPECT_NE(distanceOf(1), "等待定位");
    // distanceData keeps the raw metres behind the text, so exactly 1000 stays in the metres form.
    EXPECT_EQ(screen->distanceData()[0], 1000);
    // One metre more crosses into kilometres, which the text shows as 1.0公里.
    locate(pointAt(0, 1001));
    advance(15);
    screen->refreshBusRingList();
    EXPECT_EQ(distanceOf(0), "距离:1.0公里");
    run("expect-text " + stations[1].first);
    keepShot("bus_ring_list");
}

// The list follows every position the monitor receives, with no other
// reload; when the alarm has rung and its alert is dismissed, the row's
// switch shows what the archive holds (off). So does a list opened as a
// screen of its own (the transfer tab's 到站提醒 button), which does not
// monitor.
class AlarmListFollowTest : public AlarmListTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AlarmListFollowTest, TheRowsFollowEachPositionAndTheRungAlarmsSwitchShowsTheArchive) {
    // True opens the list from the menu, which monitors. False pushes a fresh controller, which
    // does not.
    const bool monitoring = GetParam();
    launchCity();
    store(alarmAt(0, 500, 1));
    locate(pointAt(0, 2000));
    if (monitoring) {
        openFromMenu();
    } else {
        // Refreshes the app's monitor so it knows the stored alarm before a list that does not
        // monitor itself is pushed.
        monitor->refreshBusRingList();
        screen = std::make_shared<BusRingViewController>();
        nav->pushViewController(screen, false);
        advance(1);
        ASSERT_TRUE(screen->isVisible());
    }
    ASSERT_EQ(screen->isMonitor(), monitoring);
    const std::string shot = monitoring ? "bus_ring_list" : "bus_ring_pushed_list";
    // No refresh call in this loop: each row must change from the positions alone. The cases run
    // 2000 to 2.0公里, 1200 to 1.2公里, and 202 to 202米.
    for (const auto& [metres, text] : {std::pair{2000, "距离:2.0公里"}, {1200, "距离:1.2公里"}, {202, "距离:202米"}}) {
        locate(pointAt(0, metres));
        advance(15);
        run("wait 1");
        EXPECT_EQ(distanceOf(0), text);
    }
    // By the last position the alarm has rung and put up its alert.
    ASSERT_TRUE(lastAlert()) << "the alarm rings";
    keepShot(shot + "_ringing");
    // Dismissing the alert through kAlertButton. The archive's alarm then reads off, the row's
    // switch matches it, and the distance text is left as it was.
    run("tap-text " + std::string(BusRingViewController::kAlertButton));
    run("wait 1");
    EXPECT_FALSE(BusRing::readCacheBusRing().front().isOn());
    EXPECT_FALSE(row(0)->viewWithTagAs<Switch>(BusRingViewController::kSwitchTag)->isOn());
    EXPECT_EQ(distanceOf(0), "距离:202米");
    keepShot(shot + "_after_the_ring");
}

// testing::Bool gives two instances, and the lambda names each one after the way its list was
// opened.
INSTANTIATE_TEST_SUITE_P(AlarmList, AlarmListFollowTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "TheMonitor" : "AListThatDoesNotMonitor");
});

// Toggling a switch writes the archive and starts or stops monitoring with no wait beyond
// tapView's own second.
TEST_F(AlarmListTest, SwitchesStartAndStopTheMonitor) {
    launchCity();
    store(alarmAt(0, 500, 1, false));
    openFromMenu();
    EXPECT_FALSE(screen->isMonitoring());
    Switch* toggle = row(0)->viewWithTagAs<Switch>(BusRingViewController::kSwitchTag);
    tapView(*toggle);
    EXPECT_TRUE(BusRing::readCacheBusRing().front().isOn());
    EXPECT_TRUE(screen->isMonitoring()) << "at once";
    tapView(*row(0)->viewWithTagAs<Switch>(BusRingViewController::kSwitchTag));
    EXPECT_FALSE(BusRing::readCacheBusRing().front().isOn());
    EXPECT_FALSE(screen->isMonitoring());
}

TEST_F(AlarmListTest, SharingAnAlarmFillsTheShareSheet) {
    launchCity();
    store(alarmAt(1, 500));
    store(alarmAt(0, 500));
    openFromMenu();
    // Without a position: the first form, the built-in title and link.
    tapView(*row(0)->viewWithTag(BusRingViewController::kShareButtonTag));
    auto sheet = screen->shareSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->shareContent(), BusRingViewController::shareContent(alarmAt(0, 500), -1));
    EXPECT_EQ(sheet->shareTitle(), "查公交，用Kest，快速，离线，省流量");
    EXPECT_EQ(sheet->shareUrl(), std::optional<std::string>(LeftViewController::defaultShareUrl()));
    // The built-in link is the registry's MobileSiteHost with /bus appended.
    EXPECT_EQ(LeftViewController::defaultShareUrl(), Registry::info("MobileSiteHost") + "/bus");
    run("expect-text 复制到剪贴板");
    run("tap-text 取   消");
    run("wait 1");

    // 1500 m away, with the online configuration's title and link.
    configure(Value{{"rezezi_ShareTitle", "配置的标题"}, {"rezezi_ShareUrl", "https://share.example/alarm"}});
    locate(pointAt(1, 1500));
    advance(15);
    screen->refreshBusRingList();
    tapView(*row(1)->viewWithTag(BusRingViewController::kShareButtonTag));
    sheet = screen->shareSheet();
    // 1500 metres is shown as whole kilometres, as in ShareTexts.
    EXPECT_NE(sheet->shareContent().find("还有1公里"), std::string::npos) << sheet->shareContent();
    EXPECT_EQ(sheet->shareTitle(), "配置的标题");
    EXPECT_EQ(sheet->shareUrl(), std::optional<std::string>("https://share.example/alarm"));
    run("tap-text 取   消");
    run("wait 1");
}

TEST_F(AlarmListTest, EditingDeletesRowsAndTheLastLeavesTheEmptyState) {
    launchCity();
    store(alarmAt(1, 500));
    store(alarmAt(0, 500));
    openFromMenu();
    tapView(*screen->editButton());
    EXPECT_TRUE(screen->listTableView()->isEditing());
    EXPECT_EQ(screen->editButton()->currentTitle(), "完成");
    // While editing, the distance label and the switch are hidden.
    EXPECT_TRUE(row(0)->viewWithTag(BusRingViewController::kDistanceLabelTag)->isHidden());
    EXPECT_TRUE(row(0)->viewWithTag(BusRingViewController::kSwitchTag)->isHidden());
    // The delete badge sits left of the name and the share button, over neither.
    run("wait 0.5");
    window().layoutTree();
    for (int r = 0; r < 2; ++r) {
        std::shared_ptr<TableViewCell> cell = row(r);
        const View* badge = nullptr;
        for (const ViewPtr& v : cell->subviews())
            if (auto* b = dynamic_cast<const Button*>(v.get()); b && b->currentTitle() == "−") badge = b;
        ASSERT_TRUE(badge) << r;
        // Converts to window coordinates (a null target), so frames under different parents can be
        // compared.
        const Rect badgeFrame = badge->convertRectTo(badge->bounds(), nullptr);
        for (int tag : {BusRingViewController::kShareButtonTag, BusRingViewController::kStationLabelTag}) {
            const View* v = cell->viewWithTag(tag);
            EXPECT_FALSE(badgeFrame.intersects(v->convertRectTo(v->bounds(), nullptr)))
                << "row " << r << " tag " << tag;
        }
    }
    keepShot("bus_ring_list_editing");
    tapView(*screen->editButton());
    EXPECT_EQ(screen->editButton()->currentTitle(), "编辑");
    EXPECT_FALSE(row(0)->viewWithTag(BusRingViewController::kSwitchTag)->isHidden());

    // Enters editing again. Each pass deletes row 0 through its confirmation button, and the
    // archive shrinks by one each time.
    tapView(*screen->editButton());
    for (int left = 2; left > 0; --left) {
        ASSERT_TRUE(screen->listTableView()->showDeleteConfirmation(IndexPath{0, 0}));
        window().layoutTree();
        run("tap-text 删除");
        run("wait 1");
        EXPECT_EQ(BusRing::readCacheBusRing().size(), std::size_t(left - 1));
    }
    // Deleting the last alarm hides the table and the edit button, ends editing and puts the
    // button's title back.
    EXPECT_TRUE(screen->listTableView()->isHidden());
    EXPECT_FALSE(screen->listTableView()->isEditing());
    EXPECT_TRUE(screen->editButton()->isHidden());
    EXPECT_EQ(screen->editButton()->currentTitle(), "编辑");
    run("expect-text 您还没有设置过到站提醒哦～");
}

TEST_F(AlarmListTest, AnotherCitysAlarmsShowWhenThatCityIsCurrent) {
    launchCity();
    BusRing elsewhere("体育西路", 113.3f, 23.1f, true, 1, 500);
    elsewhere.setCityPinyin("guangzhou");
    store(elsewhere);
    openFromMenu();
    // The only alarm belongs to guangzhou, so the current city shows none.
    EXPECT_EQ(screen->listTableView()->numberOfRows(0), 0);
    app->setECity(std::string("guangzhou"));
    // After the city change, reopening the screen lists that alarm.
    openFromMenu();
    ASSERT_EQ(screen->listTableView()->numberOfRows(0), 1);
    EXPECT_EQ(row(0)->viewWithTagAs<Label>(BusRingViewController::kStationLabelTag)->text(), "体育西路");
}

TEST_F(AlarmListTest, TheRowsAndTheAddButtonOpenTheSettingScreen) {
    launchCity();
    store(alarmAt(0, 800, 3, false));
    openFromMenu();
    auto* nav = screen->navigationController();
    ASSERT_NE(nav, nullptr);
    tapView(*row(0));
    // Tapping a row pushes the setting screen, loaded with that row's alarm and in editing mode
    // rather than adding mode.
    auto* edit = dynamic_cast<BusRingSettingViewController*>(nav->topViewController());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->title(), "提醒设置");
    EXPECT_FALSE(edit->isRezEziRing());
    ASSERT_TRUE(edit->currentBusRing());
    EXPECT_EQ(*edit->currentBusRing(), alarmAt(0, 800, 3, false));
    EXPECT_EQ(edit->saveButton()->currentTitle(), "修改");
    nav->popViewController(false);
    run("wait 1");
    // The selection has been cleared once the list is back on top.
    EXPECT_FALSE(screen->listTableView()->indexPathForSelectedRow()) << "the row was deselected";

    run("tap-text 添加到站提醒");
    run("wait 1");
    auto* add = dynamic_cast<BusRingSettingViewController*>(nav->topViewController());
    ASSERT_TRUE(add);
    // The add button opens the same screen in adding mode, with no alarm to modify.
    EXPECT_TRUE(add->isRezEziRing());
    EXPECT_EQ(add->saveButton()->currentTitle(), "添加");
    // The edit button stays hidden while the setting screen covers the list.
    EXPECT_TRUE(screen->editButton()->isHidden()) << "hidden while the list is away";
}

}  // namespace bus_ring_list_test
}  // namespace kest::testing
