// The alarm setting screen pushed from the alarm list and driven headless:
// the rows, the option sheets, the station picker, and what a save stores
// in add and in edit mode.

#include "tests/location/alarm_fixture.h"

#include "location/bus_ring_setting_view_controller.h"
#include "platform/foundation/log.h"
#include "platform/ui/image_view.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/table_view_cell.h"
#include "query/query_station_view_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace kest::testing {
namespace bus_ring_setting_test {

class AlarmSettingTest : public AlarmTest {
protected:
    void SetUp() override {
        AlarmTest::SetUp();
        // Lines come from any thread (the app's background work logs too).
        Log::setSink([this](std::string_view line) {
            std::lock_guard<std::mutex> lock(logMutex_);
            logLines_.emplace_back(line);
        });
    }
    void TearDown() override {
        Log::setSink(nullptr);
        AlarmTest::TearDown();
    }

    // The list pushed on the home page, then the setting screen through it:
    // its add button, or the row of the stored alarm `edit`.
    void open(std::optional<BusRing> edit = std::nullopt) {
        if (edit) store(*edit);
        list = std::make_shared<BusRingViewController>();
        nav->pushViewController(list, false);
        run("wait 1");
        if (edit) {
            tapView(*list->listTableView()->cellForRow(IndexPath{0, 0}));
        } else {
            run("tap-text 添加到站提醒");
            run("wait 1");
        }
        screen = std::dynamic_pointer_cast<BusRingSettingViewController>(nav->viewControllers().back());
        ASSERT_TRUE(screen);
    }
    // Picks station i through the station row: the station tab in picker
    // mode, its name typed, its suggestion tapped.
    void pickStation(std::size_t i) {
        tapRow(0, 0);
        auto* picker = dynamic_cast<QueryStationViewController*>(nav->topViewController());
        ASSERT_NE(picker, nullptr) << "the station row opens the picker";
        EXPECT_EQ(picker->title(), "选择站点");
        tapView(*picker->textField());
        run("type " + stations[i].first);
        run("wait 1");
        window().layoutTree();
        TableView& list = *picker->listTableView();
        for (int r = 0; r < list.numberOfRows(0); ++r) {
            auto cell = list.cellForRow(IndexPath{0, r});
            auto* name = cell ? cell->viewWithTagAs<Label>(QueryStationViewController::kNameLabelTag) : nullptr;
            if (!name || name->text() != stations[i].first) continue;
            tapView(*cell);
            EXPECT_EQ(nav->topViewController(), screen.get()) << "the picker closed itself";
            return;
        }
        FAIL() << "no suggestion " << stations[i].first;
    }

    std::shared_ptr<TableViewCell> row(int section, int r) {
        window().layoutTree();
        return screen->listTableView()->cellForRow(IndexPath{section, r});
    }
    std::string valueOf(int section, int r) {
        return row(section, r)->viewWithTagAs<Label>(BusRingSettingViewController::kValueLabelTag)->text();
    }
    void tapView(const View& v) {
        window().layoutTree();
        const Point p = HeadlessDriver::visibleRectInWindow(v).center();
        run("tap " + std::to_string(p.x) + " " + std::to_string(p.y));
        run("wait 1");
    }
    void tapRow(int section, int r) { tapView(*row(section, r)); }
    void save() { tapView(*screen->saveButton()); }
    // Marks an option of the open sheet and leaves it by "确定" or "返回".
    void choose(const std::string& option, const char* button) {
        run("tap-text " + option);
        run(std::string("tap-text ") + button);
        run("wait 1");
    }

    std::shared_ptr<BusRingViewController> list;
    std::shared_ptr<BusRingSettingViewController> screen;
    // The log lines so far.
    std::vector<std::string> logLines() {
        std::lock_guard<std::mutex> lock(logMutex_);
        return logLines_;
    }

private:
    std::mutex logMutex_;
    std::vector<std::string> logLines_;
};

TEST_F(AlarmSettingTest, AddPickSaveStoresAnArmedFiveHundredMetreAlarmFirst) {
    launchCity();
    store(alarmAt(1, 800));
    open();
    EXPECT_EQ(screen->title(), "提醒设置");
    EXPECT_EQ(valueOf(0, 0), "请选择");
    EXPECT_EQ(valueOf(1, 0), "500米");
    EXPECT_EQ(valueOf(1, 2), "闹铃声");
    EXPECT_EQ(row(1, 0)->accessoryType(), TableViewCellAccessory::DisclosureIndicator);
    EXPECT_TRUE(row(1, 1)->viewWithTagAs<Switch>(BusRingSettingViewController::kSwitchTag)->isOn());
    EXPECT_TRUE(row(1, 1)->viewWithTag(BusRingSettingViewController::kValueLabelTag)->isHidden());
    run("expect-text 站点");
    run("expect-text 启动");

    // Saving before a station is picked stores nothing and stays.
    save();
    EXPECT_EQ(BusRing::readCacheBusRing().size(), 1u);
    EXPECT_EQ(nav->viewControllers().back(), screen);
    const std::vector<std::string> lines = logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "请选择站点!!!"), lines.end());

    pickStation(0);
    EXPECT_EQ(valueOf(0, 0), stations[0].first);
    save();
    EXPECT_EQ(nav->viewControllers().back(), list) << "the screen left";
    const std::vector<BusRing> stored = BusRing::readCacheBusRing();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], alarmAt(0, 500, 1, true));
    EXPECT_EQ(stored[0].cityPinyin(), DemoCity::kPinyin);
    EXPECT_EQ(list->listTableView()->numberOfRows(0), 2) << "the list reloads as it comes back";
}

TEST_F(AlarmSettingTest, AnEditOfADistanceKeepsEverythingElse) {
    launchCity();
    BusRing off = alarmAt(0, 1000, 5, false);
    open(off);
    EXPECT_EQ(screen->saveButton()->currentTitle(), "修改");
    EXPECT_EQ(valueOf(0, 0), stations[0].first);
    EXPECT_EQ(valueOf(1, 0), "1000米");
    EXPECT_EQ(valueOf(1, 2), "未来");
    EXPECT_FALSE(row(1, 1)->viewWithTagAs<Switch>(BusRingSettingViewController::kSwitchTag)->isOn());
    tapRow(1, 0);
    ASSERT_TRUE(screen->optionsSheet());
    EXPECT_EQ(screen->optionsSheet()->tag(), BusRingSettingViewController::kDistanceSheetTag);
    EXPECT_EQ(screen->optionsSheet()->selectedIndex(), 2);
    EXPECT_EQ(screen->optionsSheet()->options(), (std::vector<std::string>{"500米", "800米", "1000米", "1500米"}));
    choose("1500米", "确定");
    EXPECT_EQ(valueOf(1, 0), "1500米");
    save();
    const std::vector<BusRing> stored = BusRing::readCacheBusRing();
    ASSERT_EQ(stored.size(), 1u);
    BusRing expected = off;
    expected.setDistance(1500);
    EXPECT_EQ(stored[0], expected);
}

TEST_F(AlarmSettingTest, ARingOfTheTableIsShownMarkedAndKept) {
    launchCity();
    open(alarmAt(0, 800, 4));
    EXPECT_EQ(valueOf(1, 2), "山");
    EXPECT_EQ(screen->rezEziRing().soundType(), 4) << "taken when the view loaded";
    tapRow(1, 2);
    ASSERT_TRUE(screen->optionsSheet());
    EXPECT_EQ(screen->optionsSheet()->tag(), BusRingSettingViewController::kRingSheetTag);
    EXPECT_EQ(screen->optionsSheet()->selectedIndex(), 3);
    run("expect-text 选择闹铃");
    run("expect-text 银色天空");
    keepShot("bus_ring_setting_ring_sheet");
    run("tap-text 返回");
    run("wait 1");
    save();
    EXPECT_EQ(BusRing::readCacheBusRing().front().soundType(), 4);
}

TEST_F(AlarmSettingTest, AnEditOfAnOddDistanceShowsAndStoresFiveHundred) {
    launchCity();
    open(alarmAt(0, 300, 9));
    EXPECT_EQ(valueOf(1, 0), "500米");
    EXPECT_EQ(valueOf(1, 2), "闹铃声");
    save();
    const BusRing stored = BusRing::readCacheBusRing().front();
    EXPECT_EQ(stored.distance(), 500);
    EXPECT_EQ(stored.soundType(), 1);
}

TEST_F(AlarmSettingTest, ReturnChangesNothingConfirmChangesTheRow) {
    launchCity();
    open();
    tapRow(1, 0);
    choose("800米", "返回");
    EXPECT_EQ(valueOf(1, 0), "500米");
    EXPECT_EQ(screen->distanceSelectedIndex(), 0);
    tapRow(1, 0);
    choose("800米", "确定");
    EXPECT_EQ(valueOf(1, 0), "800米");
    EXPECT_EQ(screen->rezEziRing().distance(), 800);
    tapRow(1, 2);
    choose("电子钟", "确定");
    EXPECT_EQ(valueOf(1, 2), "电子钟");
    EXPECT_EQ(screen->rezEziRing().soundType(), 3);
    // The switch sets the on state.
    tapView(*row(1, 1)->viewWithTag(BusRingSettingViewController::kSwitchTag));
    EXPECT_FALSE(screen->rezEziRing().isOn());
    keepShot("bus_ring_setting");
    // Leaving by the back button stores nothing.
    tapView(*static_cast<CustomNavigationController*>(nav.get())->backButton());
    EXPECT_TRUE(BusRing::readCacheBusRing().empty());
}

TEST_F(AlarmSettingTest, EveryRowStaysInsideItsCardAndEveryCardIsClosed) {
    launchCity();
    open();
    // The switch ends well inside its card, as the value's mark does.
    std::shared_ptr<TableViewCell> cell = row(1, 1);
    const View* toggle = cell->viewWithTag(BusRingSettingViewController::kSwitchTag);
    const Rect card = cell->convertRectTo(cell->bounds(), nullptr);
    const Rect switchFrame = toggle->convertRectTo(toggle->bounds(), nullptr);
    EXPECT_LE(switchFrame.maxX() + 8, card.maxX());
    EXPECT_GE(switchFrame.minY(), card.minY());
    EXPECT_LE(switchFrame.maxY(), card.maxY());
    // A section's only row is a whole card; longer sections open at the top
    // and close at their last row.
    const std::pair<IndexPath, const char*> cards[] = {{IndexPath{0, 0}, "bg_setting_mt_single.png"},
                                                       {IndexPath{1, 0}, "bg_setting_mt_top.png"},
                                                       {IndexPath{1, 1}, "bg_setting_mt_bottom.png"},
                                                       {IndexPath{1, 2}, "bg_setting_mt_bottom.png"}};
    for (const auto& [ip, image] : cards) {
        auto* background = dynamic_cast<ImageView*>(row(ip.section, ip.row)->backgroundView().get());
        ASSERT_TRUE(background);
        EXPECT_EQ(background->image().name, image) << ip.section << "/" << ip.row;
    }
    keepShot("bus_ring_setting_cards");
}

TEST_F(AlarmSettingTest, AnEditWithAnotherStationReplacesTheOldAlarm) {
    launchCity();
    store(alarmAt(2, 500));
    open(alarmAt(0, 800, 2));
    pickStation(1);
    EXPECT_EQ(valueOf(0, 0), stations[1].first) << "at once";
    save();
    EXPECT_EQ(storedNames(), (std::vector<std::string>{stations[1].first, stations[2].first}));
    EXPECT_EQ(BusRing::readCacheBusRing().front(), alarmAt(1, 800, 2));

    // A picked station without a point keeps the edited alarm's point.
    open(alarmAt(1, 800, 2));
    BusRing bare;
    bare.setStationName("无坐标站");
    screen->stationPicked(bare);
    EXPECT_EQ(valueOf(0, 0), "无坐标站");
    save();
    const BusRing moved = BusRing::readCacheBusRing().front();
    EXPECT_EQ(moved.stationName(), "无坐标站");
    EXPECT_EQ(moved.latitude(), stations[1].second.x);
    EXPECT_EQ(moved.longitude(), stations[1].second.y);
}

// A save whose archive cannot be written (a folder in its place) says so
// and stays, the choices kept; nothing is stored and the screen does not
// pretend otherwise.
TEST_F(AlarmSettingTest, ASaveThatCannotBeStoredSaysSoAndStays) {
    launchCity();
    open();
    pickStation(0);
    ASSERT_TRUE(Files::createDirectories(BusRing::filePath()));
    ASSERT_TRUE(Files::writeAtomic(BusRing::filePath() / "inside", "kept"));
    save();
    EXPECT_EQ(nav->viewControllers().back(), screen) << "the screen stays";
    ASSERT_TRUE(app->tipHUD()->isShowing());
    EXPECT_EQ(app->tipHUD()->detailsLabelText(), stations[0].first + "添加失败");
    EXPECT_EQ(valueOf(0, 0), stations[0].first);
    run("wait 0.3");
    keepShot("alarm_setting_save_failed");
    EXPECT_EQ(Files::read(BusRing::filePath() / "inside"), "kept");
    EXPECT_TRUE(BusRing::readCacheBusRing().empty());

    // With the archive writable again the same save stores the alarm and leaves.
    ASSERT_TRUE(Files::remove(BusRing::filePath()));
    run("wait 2");
    save();
    EXPECT_EQ(nav->viewControllers().back(), list);
    ASSERT_EQ(BusRing::readCacheBusRing().size(), 1u);
    EXPECT_EQ(BusRing::readCacheBusRing().front(), alarmAt(0, 500, 1, true));
}

}  // namespace bus_ring_setting_test
}  // namespace kest::testing
