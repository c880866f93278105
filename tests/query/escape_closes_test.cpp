// Escape closes every sheet and search overlay the app shows, as the way out
// a person would tap: "返回" of the option and picker sheets (their toolbar
// has no cancel button), the cancel button of action sheets and alerts, the
// 取消 of the three tabs' search overlay, the open side menu (as a tap on the
// page beside it) and the first-run tips (as a tap on them); the screen
// beneath stays.

#include "tests/query/station_tab_fixture.h"

#include "location/bus_ring_setting_view_controller.h"
#include "location/bus_ring_view_controller.h"
#include "location/nearby_view_controller.h"
#include "platform/ui/modal_button_panel.h"
#include "platform/ui/side_menu_container.h"
#include "query/query_line_view_controller.h"
#include "shell/app_delegate.h"
#include "shell/popup_options.h"
#include "shell/popup_picker.h"
#include "shell/registry.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kest::testing {
namespace escape_closes_test {

// Declared ahead because EscapeCase's callables take an EscapeClosesTest&, and the class itself
// needs EscapeCase complete as its parameter type.
class EscapeClosesTest;

// One parameterised case. The name becomes the test-name suffix and is part of both screenshot
// names, so each name must be unique and use only letters, digits and underscores. The online flag
// goes to launchStationTab; only StationPlacePopup launches online.
struct EscapeCase {
    const char* name;
    bool online;
    // Opens the sheet or overlay (from the home page, launched on the tab city).
    std::function<void(EscapeClosesTest&)> open;
    // Whether it shows.
    std::function<bool(EscapeClosesTest&)> shows;
};

// The using declarations sit in the public section, so the namespace-scope lambdas in kCases can
// reach these base members through their EscapeClosesTest& argument.
class EscapeClosesTest : public StationTabTest, public ::testing::WithParamInterface<EscapeCase> {
public:
    using HomeTest::home;
    using HomeTest::tapView;
    using StationTabTest::app;
    using StationTabTest::nav;
    using StationTabTest::settle;
    using StationTabTest::window;

    // The alerts and sheets in the window.
    std::vector<ModalButtonPanel*> panels() {
        // Collects only the window's direct subviews, so a panel nested deeper is not counted. The
        // test's final check that no alert or sheet is left relies on this list being empty.
        std::vector<ModalButtonPanel*> out;
        for (const ViewPtr& v : window().subviews())
            if (auto* p = dynamic_cast<ModalButtonPanel*>(v.get())) out.push_back(p);
        return out;
    }
    // True when any panel's dynamic type is Sheet or derives from it. The cases use it with
    // ActionSheet, PopupOptions and PopupPicker.
    template <class Sheet>
    bool sheetShows() {
        for (ModalButtonPanel* p : panels())
            if (dynamic_cast<Sheet*>(p)) return true;
        return false;
    }

    // field is a callable, so the field is fetched only after the tab switch has settled. Typing
    // one character then starts the search overlay, which the case detects through
    // isTextFieldEditing.
    void editTab(int tabTag, const std::function<View*()>& field) {
        home->tabButtonPressed(tabTag);
        settle();
        tapView(field());
        run("type 外");
        settle();
    }

    // The alarm setting screen, through the alarm list's add button, with
    // the option sheet of its row `row` of section 1 open.
    void openAlarmSheet(int row) {
        // This pushes the alarm list onto the home navigation controller, so the setting screen
        // that the add button pushes becomes the screen beneath that must stay after Escape.
        nav->pushViewController(std::make_shared<BusRingViewController>(), false);
        settle(1);
        run("tap-text 添加到站提醒");
        settle(1);
        auto setting = std::dynamic_pointer_cast<BusRingSettingViewController>(nav->viewControllers().back());
        // An ASSERT in this void helper returns only from the helper. The test body catches it
        // through HasFatalFailure before checking that the sheet shows.
        ASSERT_TRUE(setting);
        // The layout comes first so that cellForRow finds a laid-out cell for the row. Row 0 opens
        // the distance sheet and row 2 opens the ring sheet.
        window().layoutTree();
        auto cell = setting->listTableView()->cellForRow(IndexPath{1, row});
        ASSERT_TRUE(cell);
        tapView(cell.get());
        settle(1);
    }

    void openNearbySheet() {
        auto nearby = std::make_shared<NearbyViewController>();
        nav->pushViewController(nearby, false);
        settle(1);
        // The distance button sits inside the right bar item's custom view and is found there by
        // its tag. A null result fails the case before any tap.
        auto* button = nearby->navigationItem().rightBarButtonItem()->customView()->viewWithTagAs<Button>(
            NearbyViewController::kDistanceButtonTag);
        ASSERT_TRUE(button);
        tapView(button);
        settle(1);
    }

    // Searches the whole view tree under the window, so a tip counts as shown wherever it is
    // attached.
    bool tipShows(int tag) { return window().viewWithTag(tag) != nullptr; }
    // A first-run tip not seen yet, shown as at a first start.
    void showTip(std::string_view seenKey, void (AppDelegate::*show)()) {
        // Removing the seen key makes the chosen AppDelegate method show its tip as at a first
        // start. The member pointer selects downloadTips or homePageTips.
        Registry::remove(seenKey);
        (app.get()->*show)();
        settle(1);
    }

    void openPlacePopup() {
        home->tabButtonPressed(CenterViewController::kStationTabTag);
        settle();
        // Adds a history entry, so tapping the station field lists it in row 0. Tapping that row
        // then opens the place picker sheet.
        addPlaceHistory("人民公园", 31.2304f, 121.4737f, true);
        tapView(station->textField().get());
        tapStationRow(0);
        settle(1);
    }
};

// Each ASSERT inside an open lambda ends only that lambda; the test body stops on HasFatalFailure.
// OnOffLineTip is reached by tapping the more-function tip that homePageTips shows first.
const EscapeCase kCases[] = {
    {"TransferSearch", false,
     [](EscapeClosesTest& t) {
         t.editTab(CenterViewController::kTransferTabTag,
                   [&t] { return t.home->transferViewController()->startField().get(); });
     },
     [](EscapeClosesTest& t) { return t.home->transferViewController()->isTextFieldEditing(); }},
    {"StationSearch", false,
     [](EscapeClosesTest& t) {
         t.editTab(CenterViewController::kStationTabTag,
                   [&t] { return t.home->stationViewController()->textField().get(); });
     },
     [](EscapeClosesTest& t) { return t.home->stationViewController()->isTextFieldEditing(); }},
    {"LineSearch", false,
     [](EscapeClosesTest& t) {
         t.editTab(CenterViewController::kLineTabTag, [&t] { return t.home->lineViewController()->textField().get(); });
     },
     [](EscapeClosesTest& t) { return t.home->lineViewController()->isTextFieldEditing(); }},
    {"TransferNearStationSheet", false,
     [](EscapeClosesTest& t) {
         Button* near = t.home->transferViewController()->nearButton(10008);
         ASSERT_TRUE(near);
         t.tapView(near);
         t.settle(1);
     },
     [](EscapeClosesTest& t) { return t.sheetShows<ActionSheet>(); }},
    {"GoHomeOfflineAlert", false,
     [](EscapeClosesTest& t) {
         // Offline, this press raises an alert, which shows is checked through
         // AlertView::visibleAlerts.
         t.home->transferViewController()->goHomeButtonPressed();
         t.settle(1);
     },
     [](EscapeClosesTest& t) { return !AlertView::visibleAlerts().empty(); }},
    {"AlarmDistanceSheet", false, [](EscapeClosesTest& t) { t.openAlarmSheet(0); },
     [](EscapeClosesTest& t) { return t.sheetShows<PopupOptions>(); }},
    {"AlarmRingSheet", false, [](EscapeClosesTest& t) { t.openAlarmSheet(2); },
     [](EscapeClosesTest& t) { return t.sheetShows<PopupOptions>(); }},
    {"NearbyDistanceSheet", false, [](EscapeClosesTest& t) { t.openNearbySheet(); },
     [](EscapeClosesTest& t) { return t.sheetShows<PopupOptions>(); }},
    {"StationPlacePopup", true, [](EscapeClosesTest& t) { t.openPlacePopup(); },
     [](EscapeClosesTest& t) { return t.sheetShows<PopupPicker>(); }},
    {"SideMenu", false,
     [](EscapeClosesTest& t) {
         t.tapView(t.nav->leftButton().get());  // the bar's menu button
         t.settle(1);
     },
     [](EscapeClosesTest& t) { return !t.app->deckViewController()->isSideClosed(); }},
    {"DownloadTip", false,
     [](EscapeClosesTest& t) { t.showTip(DefaultsKey::kIsDownloadTip, &AppDelegate::downloadTips); },
     [](EscapeClosesTest& t) { return t.tipShows(kDownloadTipTag); }},
    {"MoreFunctionTip", false,
     [](EscapeClosesTest& t) { t.showTip(DefaultsKey::kIsHomePageTip, &AppDelegate::homePageTips); },
     [](EscapeClosesTest& t) { return t.tipShows(kMoreFunctionTipTag); }},
    {"OnOffLineTip", false,
     [](EscapeClosesTest& t) {
         // The same key and method as MoreFunctionTip; the tap on that tip is what brings up the
         // on/off-line tip.
         t.showTip(DefaultsKey::kIsHomePageTip, &AppDelegate::homePageTips);
         t.tapView(t.window().viewWithTag(kMoreFunctionTipTag));
         t.settle(1);
     },
     [](EscapeClosesTest& t) { return t.tipShows(kOnOffLineTipTag); }},
};

TEST_P(EscapeClosesTest, EscapeClosesItAndTheScreenBeneathStays) {
    const EscapeCase& c = GetParam();
    // Every case starts on the transfer tab of the tab city. editTab switches to its own tab
    // afterwards.
    launchStationTab(c.online);
    home->tabButtonPressed(CenterViewController::kTransferTabTag);
    settle();
    c.open(*this);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(c.shows(*this)) << "it opened";
    keepShot(std::string("escape_") + c.name + "_open");
    // Captured after opening, so a screen pushed by open, such as the alarm setting or nearby
    // screen, must still be on top with the same stack depth after Escape.
    const ViewController* beneath = nav->topViewController();
    const std::size_t depth = nav->viewControllers().size();
    run("key escape");
    settle(1);
    EXPECT_FALSE(c.shows(*this)) << "Escape closed it";
    EXPECT_TRUE(panels().empty()) << "no alert or sheet is left";
    EXPECT_EQ(nav->viewControllers().size(), depth) << "the screen beneath stays";
    EXPECT_EQ(nav->topViewController(), beneath);
    keepShot(std::string("escape_") + c.name + "_closed");
}

// The fourth argument names each instantiated test after its case name.
INSTANTIATE_TEST_SUITE_P(SheetsAndOverlays, EscapeClosesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

}  // namespace escape_closes_test
}  // namespace kest::testing
