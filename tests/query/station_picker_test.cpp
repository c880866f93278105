// The station tab's place popup (the stations near a chosen place) and its
// picker mode, in which the alarm setting screen's navigation controller
// shows it to pick the station of an alarm.

#include "location/bus_ring_setting_view_controller.h"
#include "location/bus_ring_view_controller.h"
#include "tests/query/station_tab_fixture.h"

namespace station_picker_test {

using namespace kest;
using namespace kest::testing;

// The texts the popup's rows show, in order.
std::vector<std::string> popupRows(PopupPicker& popup) {
    // Asks component 0 of the wheel for each row's view and collects its visible text. A row
    // without a view is recorded as "?", so the result length always equals numberOfRows.
    std::vector<std::string> out;
    PickerView* wheel = popup.picker();
    for (int r = 0; r < wheel->numberOfRows(0); ++r) {
        ViewPtr row = wheel->viewForRow(r, 0);
        out.push_back(row ? row->visibleText() : std::string("?"));
    }
    return out;
}

// Tapping a place from history asks for stations near it within jl 500. The stations appear in the
// popup in reply order. Confirming row 1 pushes a station detail for that name and logs the
// nearby-station event.
TEST_F(StationTabTest, ThePopupListsTheStationsInReplyOrderAndItsConfirmOpensTheDetail) {
    launchStationTab(true);
    addPlaceHistory("人民公园", 31.2304f, 121.4737f, true);
    tapView(station->textField().get());
    tapStationRow(0);
    settle();
    ASSERT_TRUE(station->picker());
    PopupPicker& popup = *station->picker();
    // Checks only that the title contains the phrase, not that it equals it.
    EXPECT_EQ(popup.pickerTitleLabel()->text().find("该地附近的站点") != std::string::npos, true);
    EXPECT_EQ(popupRows(popup), (std::vector<std::string>{"人民广场", "西藏中路"}));
    EXPECT_EQ(popup.picker()->rowHeight(0), 40);
    EXPECT_EQ(station->textField()->text(), "人民公园") << "the place's name while the popup is open";
    // Only the last near-station request is checked, since launch may send others.
    const std::vector<RecordedRequest> near = requestsOf("find_zhans_by_jwd");
    ASSERT_FALSE(near.empty());
    EXPECT_EQ(near.back().param("jl"), "500");
    keepShot("station_tab_place_popup");

    // Selects the second row without animation, then confirms as the OK button would.
    popup.picker()->selectRow(1, 0, false);
    popup.ok();
    settle();
    QueryDetailViewController* detail = pushedDetail();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->queryString(), "西藏中路");
    EXPECT_TRUE(detail->isStation());
    // The detail is opened by station name alone, so its map latitude stays 0.
    EXPECT_EQ(detail->mapLatitude(), 0);
    EXPECT_EQ(station->textField()->text(), "西藏中路");
    bool logged = false;
    for (const auto& r : Analytics::records()) logged = logged || r.id == "查询站点选择附近站点";
    EXPECT_TRUE(logged);
}

// When no station lies near the place, no popup opens. A single-button alert with an empty title
// explains this, and the field keeps its empty text. Tapping the button by its text closes the
// alert.
TEST_F(StationTabTest, APlaceWithoutStationsNearShowsTheAlertAndLeavesTheField) {
    launchStationTab(true);
    addPlaceHistory("佘山", 31.10f, 121.19f, true);
    tapView(station->textField().get());
    tapStationRow(0);
    settle();
    EXPECT_FALSE(station->picker());
    auto alert = lastAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(), "该地点附近500米没有公交车站");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(station->textField()->text(), "");
    run("tap-text 好的");
    settle();
    EXPECT_FALSE(lastAlert());
}

// ---- picker mode -------------------------------------------------------------------------------

class StationPickerTest : public StationTabTest {
protected:
    // A picker pushed on the home navigation controller, as the alarm
    // setting screen pushes it on its own.
    void openPicker(bool withCallback = true) {
        // A fresh station tab is put into picker mode before the push. The station pointer is then
        // repointed, so the fixture helpers such as typeStation and tapStationRow act on this
        // picker.
        picker = std::make_shared<QueryStationViewController>();
        QueryStationViewController::StationPickedBlock block;
        if (withCallback) {
            // Counts calls and keeps the last ring, so tests can check for exactly one call and
            // inspect what was picked.
            block = [this](const BusRing& ring) {
                ++calls;
                picked = ring;
            };
        }
        // When withCallback is false, the block stays empty and picker mode runs without a
        // callback.
        picker->showViewWithoutAnimationWithBlock(std::move(block));
        nav->pushViewController(picker, true);
        settle();
        station = picker;
    }
    std::shared_ptr<QueryStationViewController> picker;
    int calls = 0;
    BusRing picked;
};

// One network situation per row: online flag, reachability passed to launchCity, whether the city
// database keeps its coordinate table, whether a station info request is expected, and the
// coordinates the picked ring must carry.
struct PickCase {
    const char* name;
    bool online;
    int reachability;
    bool cityHasCoordinates;
    bool asksStationInfo;
    double latitude, longitude;
};

// Offline and online give the same coordinates for the station, with only the online case querying
// the_zhan. Without a coordinate table and with reachability 0, the ring gets 0, 0.
const PickCase kPickCases[] = {
    {"OfflineTakesTheCityData", false, 2, true, false, 31.2397, 121.4998},
    {"OnlineAsksByTheBareName", true, 2, true, true, 31.2397, 121.4998},
    {"WithoutCoordinatesOrNetworkGivesZero", false, 0, false, false, 0, 0},
};

class PickTest : public StationPickerTest, public ::testing::WithParamInterface<PickCase> {
protected:
    // Runs while the city database is built before launch, dropping the coordinate table when the
    // case says the city has none.
    void buildCity(CityDbBuilder& b) override {
        buildTabCity(b);
        if (!GetParam().cityHasCoordinates) b.withoutCoordinateTable();
    }
};

TEST_P(PickTest, TheFirstStationGoesToTheCallbackOnceAndThePickerCloses) {
    const PickCase& c = GetParam();
    launchCity(c.online, c.reachability);
    openPicker();
    ASSERT_EQ(nav->topViewController(), picker.get());
    EXPECT_EQ(picker->title(), "选择站点");
    EXPECT_TRUE(picker->isTextFieldEditing());
    EXPECT_TRUE(picker->rightButton()->isHidden());
    // In picker mode the right button is hidden and the text field is 30 points narrower than the
    // view.
    EXPECT_EQ(picker->textField()->frame().width(), picker->view()->bounds().width() - 30);

    typeStation("陆家");
    ASSERT_FALSE(stationRows().empty());
    // Compares only the name prefix, because the row text may carry more after the station name.
    ASSERT_EQ(stationRows().front().substr(0, std::string("陆家嘴").size()), "陆家嘴");
    // Counted before the tap, so only a request sent by the pick itself is counted.
    const std::size_t stationInfoBefore = requestsOf("the_zhan").size();
    tapStationRow(0);
    settle(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(picked.stationName(), "陆家嘴");
    EXPECT_NEAR(picked.latitude(), c.latitude, 1e-4);
    EXPECT_NEAR(picked.longitude(), c.longitude, 1e-4);
    EXPECT_TRUE(picked.isOn());
    EXPECT_EQ(picked.cityPinyin(), kTabCity);
    const std::vector<RecordedRequest> stationInfo = requestsOf("the_zhan");
    if (c.asksStationInfo) {
        ASSERT_EQ(stationInfo.size(), stationInfoBefore + 1);
        EXPECT_EQ(stationInfo.back().param("q"), "陆家嘴") << "the bare name, not its digest";
    } else {
        EXPECT_EQ(stationInfo.size(), stationInfoBefore);
    }
    EXPECT_NE(nav->topViewController(), picker.get()) << "the picker pops itself";
    // The picker drops its block after the first call. A second tap on the same row therefore
    // leaves calls at 1.
    EXPECT_FALSE(picker->hasBlock());
    // Choosing again calls nothing more.
    tapStationRow(0);
    settle();
    EXPECT_EQ(calls, 1);
}

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(StationPicker, PickTest, ::testing::ValuesIn(kPickCases),
                         [](const ::testing::TestParamInfo<PickCase>& info) { return std::string(info.param.name); });

// Two station histories are added, and the picker lists the newest first. Leaving editing or going
// back never calls the block.
TEST_F(StationPickerTest, GoingBackNeverCallsAndThePickerStaysEditing) {
    launchCity(false);
    for (const char* name : {"外滩", "陆家嘴"}) {
        History h = History::initHistoryWithType(History::kTypeStation);
        h.station = name;
        h.onLine = 1;
        History::addNewHistoryWithHistory(h);
    }
    openPicker();
    EXPECT_EQ(stationRows(), (std::vector<std::string>{"陆家嘴", "外滩"})) << "the recent stations of the mode";
    keepShot("station_picker_history");
    // Leaving the editing state does nothing in picker mode.
    picker->textFieldAnimateWithBool(false);
    EXPECT_TRUE(picker->isTextFieldEditing());
    ASSERT_TRUE(nav->backButton());
    tapView(nav->backButton().get());
    settle();
    EXPECT_NE(nav->topViewController(), picker.get());
    EXPECT_EQ(calls, 0);
}

// In picker mode, confirming a station in the place popup only fills the field. It neither calls
// the block nor pops the picker.
TEST_F(StationPickerTest, AStationConfirmedInThePopupOnlyFillsTheField) {
    launchCity(true);
    addPlaceHistory("人民公园", 31.2304f, 121.4737f, true);
    openPicker();
    tapStationRow(0);
    settle();
    ASSERT_TRUE(picker->picker());
    picker->picker()->ok();
    settle();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(nav->topViewController(), picker.get());
    EXPECT_EQ(picker->textField()->text(), "人民广场");
}

// Without a callback, choosing a station fills the field and the picker stays on top.
TEST_F(StationPickerTest, WithoutACallbackAStationOnlyFillsTheField) {
    launchCity(false);
    openPicker(false);
    typeStation("外滩");
    tapStationRow(0);
    settle();
    EXPECT_EQ(picker->textField()->text(), "外滩");
    EXPECT_EQ(nav->topViewController(), picker.get());
}

// End to end: the alarm list's add action opens the setting screen. Its first row pushes the
// station tab in picker mode. Picking a station pops back and writes the name and coordinates into
// the setting screen's ring.
TEST_F(StationTabTest, TheAlarmSettingScreenPicksItsStationWithThePicker) {
    launchCity(false);
    nav->pushViewController(std::make_shared<BusRingViewController>(), false);
    settle(1);
    run(std::string("tap-text ") + BusRingViewController::kAddTitle);
    settle(1);
    auto setting = std::dynamic_pointer_cast<BusRingSettingViewController>(nav->viewControllers().back());
    ASSERT_TRUE(setting);
    // Lays out the tree first so the table has built its cells before cellForRow is asked for row
    // 0.
    window().layoutTree();
    auto stationRow = setting->listTableView()->cellForRow(IndexPath{0, 0});
    ASSERT_TRUE(stationRow);
    tapView(stationRow.get());
    settle(1);
    auto picker = std::dynamic_pointer_cast<QueryStationViewController>(nav->viewControllers().back());
    ASSERT_TRUE(picker) << "the station tab in picker mode";
    EXPECT_TRUE(picker->isShowWithoutAnimation());
    // Repoints the fixture's station pointer so typeStation and tapStationRow drive the picker the
    // setting screen pushed.
    station = picker;
    typeStation("陆家");
    tapStationRow(0);
    settle(1);
    EXPECT_EQ(nav->viewControllers().back(), setting) << "the picker closed";
    EXPECT_EQ(setting->rezEziRing().stationName(), "陆家嘴");
    EXPECT_NEAR(setting->rezEziRing().latitude(), 31.2397, 1e-4);
    EXPECT_NEAR(setting->rezEziRing().longitude(), 121.4998, 1e-4);
    run("expect-text 陆家嘴");
}

}  // namespace station_picker_test
