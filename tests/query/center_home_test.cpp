// The home page: the three tabs with their tags, frames and images, tab
// selection and the offer-wall button, editing mode, locating the user and
// the reachability reports.

#include "tests/support/center_nav_fixture.h"

#include "geo/map_control.h"
#include "online/connection.h"
#include "online/service_hosts.h"
#include "online/user_control.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/reachability.h"
#include "platform/services/ad_clients.h"
#include "platform/ui/side_menu_container.h"
#include "platform/ui/progress_hud.h"
#include "query/query_line_view_controller.h"
#include "query/query_station_view_controller.h"
#include "query/query_transfer_view_controller.h"
#include "query/center_view_controller.h"
#include "tests/support/fake_bus_service.h"
#include "tests/support/wait_until.h"
#include "tests/support/service_hosts_env.h"
#include "tests/support/network_status.h"

#include <atomic>
#include <cstdlib>
#include <set>

namespace kest::testing {
namespace {

// Drives the demo home page through the HomeTest fixture and checks its three tabs, the offer-wall
// button, editing mode, locating and the reachability reports. SetUp forces connection status 0,
// which these tests treat as offline. Both SetUp and TearDown reset the shared map, so a location
// source or geocoder one test installs does not carry into the next. launchHomePage has to run
// before tab, tabView or tabState, because they look views up by tag under root, which it sets.
// CenterOnlineLinesTest extends the fixture with a fake bus service whose address is put in the
// environment before any test launches the home page.
class CenterHomeTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        forceConnectionStatus(0);
        MapControl::sharedMap().reset();
    }
    void TearDown() override {
        MapControl::sharedMap().reset();
        HomeTest::TearDown();
    }
    // Keeps the loaded home view as root; the tag helpers below dereference root, so every test
    // calls this before using them.
    void launchHomePage() {
        launchDemo();
        ASSERT_TRUE(home->isViewLoaded());
        root = home->view().get();
    }
    // Tags are searched for under root only, so launchHomePage has to have run first.
    Button* tab(int tag) { return root->viewWithTagAs<Button>(tag); }
    View* tabView(int tag) { return root->viewWithTag(tag); }
    // Which of the three tab views show, and which buttons are selected.
    std::string tabState() {
        // Visibility is written in the order line, transfer, station, then a space and the buttons
        // in the same order: "-V- -S-" means only the transfer view shows and only the transfer
        // button is selected.
        std::string s;
        for (int t : {CenterViewController::kLineViewTag, CenterViewController::kTransferViewTag,
                      CenterViewController::kStationViewTag})
            s += tabView(t)->isHidden() ? '-' : 'V';
        s += ' ';
        for (int t : {CenterViewController::kLineTabTag, CenterViewController::kTransferTabTag,
                      CenterViewController::kStationTabTag})
            s += tab(t)->isSelected() ? 'S' : '-';
        return s;
    }
    // The line tab's data list stays null until its categories have loaded, so this polls until it
    // is set and fails the test if it never is.
    void waitForLineTypes() {
        ASSERT_TRUE(waitUntil([this] { return !home->lineViewController()->dataList().is_null(); }));
    }

    View* root = nullptr;
};

TEST_F(CenterHomeTest, TabsAfterLoading) {
    launchHomePage();
    double w = root->bounds().width();
    double h = root->bounds().height();
    // The view was loaded with the screen's height less the status-bar strip;
    // the container resized it (and the tab views with it) afterwards.
    double loaded = Application::shared().applicationFrame().height() - 20;
    View* strip = tabView(CenterViewController::kTabStripTag);
    ASSERT_TRUE(strip);
    // The strip spans the full width and is 44 points high; the buttons sit inside it and the tab
    // views start right under it.
    EXPECT_EQ(strip->frame(), (Rect{0, 0, w, 44}));
    struct Expected {
        int tag;
        Rect frame;
        std::string image, selected;
    };
    // Each button is a third of the width, but the third starts one point left of 2w/3: with w =
    // 320 the buttons start at 0, 106.67 and 212.33, so the last overlaps its neighbour by a
    // point.
    for (const Expected& e : {Expected{100005, Rect{0, 0, w / 3, 44}, "tab1.png", "tab1_on.png"},
                              Expected{100006, Rect{w / 3, 0, w / 3, 44}, "tab2.png", "tab2_on.png"},
                              Expected{100007, Rect{2 * w / 3 - 1, 0, w / 3, 44}, "tab3.png", "tab3_on.png"}}) {
        Button* b = tab(e.tag);
        ASSERT_TRUE(b) << e.tag;
        EXPECT_EQ(b->superview(), strip);
        EXPECT_EQ(b->frame(), e.frame) << e.tag;
        EXPECT_EQ(b->backgroundImageForState(ControlState::Normal)->name, e.image);
        // Highlighted, selected and selected-plus-highlighted all use the _on image; the normal
        // state checked above uses the plain one.
        for (unsigned state : {unsigned(ControlState::Highlighted), unsigned(ControlState::Selected),
                               unsigned(ControlState::Selected | ControlState::Highlighted)})
            EXPECT_EQ(b->backgroundImageForState(state)->name, e.selected) << e.tag << " state " << state;
        // Naming the images is not enough: both files have to be found as resources.
        EXPECT_TRUE(ImageRef::named(e.image).exists());
        EXPECT_TRUE(ImageRef::named(e.selected).exists());
    }
    // The three tab views (100009 is shown below to be the transfer tab's view) start at y = 44
    // and take the root's full height, not that height less the strip.
    for (int t : {100008, 100009, 100010}) {
        View* v = tabView(t);
        ASSERT_TRUE(v) << t;
        EXPECT_EQ(v->frame(), (Rect{0, 44, w, h})) << t;
        EXPECT_EQ(v->backgroundColor(), Color::rgba(240.0 / 255, 240.0 / 255, 240.0 / 255, 1));
        EXPECT_EQ(v->superview(), root);
    }
    // The transfer tab's controller has the home page as its handler, and it is the tab selected
    // after launch.
    EXPECT_EQ(tabView(100009), home->transferViewController()->view().get());
    EXPECT_EQ(home->transferViewController()->handler(), home.get());
    EXPECT_EQ(home->selectedTab(), CenterViewController::kTransferTabTag);
    EXPECT_EQ(tabState(), "-V- -S-");
    ASSERT_TRUE(home->adViewButton());
    EXPECT_FALSE(home->adViewButton()->isHidden());
    // The offer-wall button is placed against the first-loaded height: with an application frame
    // 480 high, loaded is 460, so the button's top is at 293.
    EXPECT_EQ(home->adViewButton()->frame(), (Rect{0, loaded - 167, 25, 79}));
    EXPECT_EQ(home->adViewButton()->backgroundImageForState(ControlState::Normal)->name, "btn_recomend_nomal.png");
    EXPECT_TRUE(ImageRef::named("btn_recomend_nomal.png").exists());
    keepShot("home_demo_offline");
}

TEST_F(CenterHomeTest, SelectingTabsShowsOneViewAndTheOfferWallOnlyOnTransfer) {
    launchHomePage();
    // Each tap goes through the button as a user's would, so tabState checks both the shown view
    // and the selected button.
    tapView(tab(CenterViewController::kLineTabTag));
    EXPECT_EQ(tabState(), "V-- S--");
    EXPECT_EQ(home->selectedTab(), CenterViewController::kLineTabTag);
    // The offer-wall button shows only while the transfer tab is selected.
    EXPECT_TRUE(home->adViewButton()->isHidden());
    waitForLineTypes();
    keepShot("home_line_tab_offline");

    tapView(tab(CenterViewController::kStationTabTag));
    EXPECT_EQ(tabState(), "--V --S");
    EXPECT_TRUE(home->adViewButton()->isHidden());
    // Offline: the station tab shows its tip instead of the list.
    auto station = home->stationViewController();
    // Running pending loop work inside the poll lets the station tab finish its nearby load, which
    // offline ends with the list hidden.
    ASSERT_TRUE(waitUntil([&] {
        loop.runPending();
        return station->listTableView()->isHidden();
    }));
    EXPECT_FALSE(station->offLineTipLabel()->isHidden());
    EXPECT_EQ(station->offLineTipLabel()->text(), "切换到在线模式可查询附近站点");
    keepShot("home_station_tab_offline");

    tapView(tab(CenterViewController::kTransferTabTag));
    EXPECT_EQ(tabState(), "-V- -S-");
    EXPECT_FALSE(home->adViewButton()->isHidden());
    // Back on the transfer tab, the offer-wall button returns and the current-location row is
    // still shown.
    EXPECT_FALSE(home->transferViewController()->currentLocationRow()->isHidden());
}

TEST_F(CenterHomeTest, LoadedLineCategoriesAreNotLoadedAgain) {
    // Each load of the categories reads (and logs) the category table.
    std::atomic<int> reads{0};
    // The sink counts only log lines holding the category's name as a JSON member, so other log
    // output does not move the count.
    Log::setSink([&reads](std::string_view line) {
        if (line.find("\"name\":\"地铁线路\"") != std::string_view::npos) ++reads;
    });
    launchHomePage();
    auto line = home->lineViewController();
    // Launch may already have loaded the categories; the tab is pressed only when it has not, so
    // either path ends with one load.
    if (line->dataList().is_null()) home->tabButtonPressed(CenterViewController::kLineTabTag);
    waitForLineTypes();
    // Loads run detached; waiting until none is in flight makes sure every read has reached the
    // sink before the count is taken.
    ASSERT_TRUE(waitUntil([&] { return detachedRunsInFlight().load() == 0; }));
    const int before = reads.load();
    EXPECT_GE(before, 1);
    ASSERT_TRUE(line->dataList().is_array());
    EXPECT_FALSE(line->dataList().empty()) << "the demo city has line categories";
    // Leaving the line tab and selecting it again must reuse the loaded list rather than read the
    // table once more.
    home->tabButtonPressed(CenterViewController::kTransferTabTag);
    home->tabButtonPressed(CenterViewController::kLineTabTag);
    ASSERT_TRUE(waitUntil([&] { return detachedRunsInFlight().load() == 0; }));
    // The sink is cleared before the check, so the lambda holding a reference to the local counter
    // is not called after the test returns.
    Log::setSink({});
    EXPECT_EQ(reads.load(), before);
}

// Online, the line tab takes its catalogue from the bus service and fills
// the application object's online kinds (in the reply's order) and lines,
// which the online line search reads.
class CenterOnlineLinesTest : public CenterHomeTest {
protected:
    // The fake serves the demo city's database under its pinyin name, and the environment variable
    // points the bus host at it; TearDown restores the host.
    void SetUp() override {
        CenterHomeTest::SetUp();
        const auto db = Paths::resource(DemoCity::kResource);
        ASSERT_TRUE(db);
        bus = std::make_unique<FakeBusService>(*db, DemoCity::kPinyin);
        ::setenv("KEST_INFO_BusServiceHost", bus->baseUrl().c_str(), 1);
    }
    // Order matters: wait for network activity to drain and queued callbacks to run, restore the
    // host, tear the home page down, and only then destroy the fake, so no reply handler outlives
    // the service.
    void TearDown() override {
        // Every request of this test ends before the service goes.
        EXPECT_TRUE(waitUntil([] { return UserControl::sharedInstance().networkActivityCount() == 0; }));
        loop.runPending();
        restoreServiceHost("BusServiceHost");
        CenterHomeTest::TearDown();
        bus.reset();
    }
    // Asks the fake directly with the catalogue parameters and returns the reply's data member, or
    // a null Value when it has none; the tests compare the app's state against this.
    Value catalogue() const {
        return bus->answer({{"appkey", ServiceHosts::busAppKey()}, {"k", "all_lines2"}, {"ecity", DemoCity::kPinyin}})
            .value("data", Value());
    }
    std::unique_ptr<FakeBusService> bus;
};

TEST_F(CenterOnlineLinesTest, CatalogueFillsTheOnlineKindsAndLines) {
    launchHome(true, true);
    root = home->view().get();
    // Launched online there is no local database, so the line tab has to fetch its catalogue.
    ASSERT_FALSE(app->localDB());
    auto line = home->lineViewController();
    auto catalogueFilled = [this] {
        const Value kinds = app->onlineLineKinds();
        return kinds.is_array() && !kinds.empty();
    };
    home->tabButtonPressed(CenterViewController::kLineTabTag);
    ASSERT_TRUE(waitUntil(catalogueFilled));

    const Value expected = catalogue();
    ASSERT_TRUE(expected.is_object());
    ASSERT_FALSE(expected.empty());
    Value kinds = Value::array();
    // The expected kinds are the catalogue object's keys, in the order items() yields them.
    for (const auto& [kind, lines] : expected.items()) kinds.push_back(kind);
    EXPECT_EQ(app->onlineLineKinds(), kinds);
    EXPECT_EQ(app->onlineLineData(), expected);
    // Online, the tab's own data list is not filled.
    EXPECT_TRUE(line->dataList().is_null()) << "online the categories are the catalogue's kinds";
    std::set<Value> found;
    // The busw field of the first line of the first kind is used as search text; finding it shows
    // that the search reads the stored lines.
    app->searchLineWithString(stringValue(expected[kinds[0].get<std::string>()][0]["busw"]), found);
    EXPECT_FALSE(found.empty()) << "the online line search reads them";

    // Loading again (the reply now comes from the cache) lists no kind twice.
    app->setOnlineLineKinds(Value::array());
    app->setOnlineLineData(Value::object());
    line->resetAllData();
    ASSERT_TRUE(waitUntil(catalogueFilled));
    // Waiting for the worker and draining the loop keeps a late reply from changing the kinds
    // after the check.
    ASSERT_TRUE(waitUntil([] { return detachedRunsInFlight().load() == 0; }));
    loop.runPending();
    EXPECT_EQ(app->onlineLineKinds(), kinds);
}

TEST_F(CenterOnlineLinesTest, FailedCatalogueLeavesTheOnlineKindsAsTheyWere) {
    std::atomic<int> failures{0};
    // A failed catalogue request logs this text, so the count shows how often the catalogue was
    // asked for.
    Log::setSink([&failures](std::string_view line) {
        if (line.find("getLineKindsWithCityPinyin err") != std::string_view::npos) ++failures;
    });
    // The fake is switched to answering with an error message before the home page launches.
    bus->setMode(FakeBusService::Mode::ErrorMessage);
    launchHome(true, true);
    ASSERT_FALSE(app->localDB());
    // The switch at launch reset the tabs: the line tab asked once already.
    EXPECT_TRUE(waitUntil([&] { return failures.load() >= 1; }));
    auto line = home->lineViewController();
    // After a failure the empty catalogue is asked for again.
    line->resetAllData();
    EXPECT_TRUE(waitUntil([&] { return failures.load() >= 2; }));
    // The failures leave the kinds as an empty array.
    EXPECT_EQ(app->onlineLineKinds(), Value::array());
    // A catalogue already there is not asked for.
    app->setOnlineLineKinds(Value::array({"公交线路"}));
    app->setOnlineLineData(Value{{"公交线路", Value::array()}});
    // Only the catalogue's requests count: the home page may ask the same
    // service other things meanwhile.
    auto catalogueRequests = [this] {
        std::size_t n = 0;
        for (const RecordedRequest& r : bus->busRequests()) n += r.param("k") == "all_lines2" ? 1 : 0;
        return n;
    };
    // Catalogue requests made so far are the baseline; the reset below must add none, because
    // kinds are already there.
    const std::size_t asked = catalogueRequests();
    ASSERT_GE(asked, 1u);
    line->resetAllData();
    ASSERT_TRUE(waitUntil([] { return detachedRunsInFlight().load() == 0; }));
    loop.runPending();
    // Cleared before the checks for the same reason as in the test above.
    Log::setSink({});
    EXPECT_EQ(catalogueRequests(), asked);
    EXPECT_EQ(app->onlineLineKinds(), Value::array({"公交线路"}));
    EXPECT_EQ(app->onlineLineData(), (Value{{"公交线路", Value::array()}}));
    EXPECT_TRUE(line->dataList().is_null()) << "selecting the tab loads again";
}

TEST_F(CenterHomeTest, ReselectionOnlyWhileTheAppTypeIsGeneral) {
    launchHomePage();
    home->tabButtonPressed(CenterViewController::kLineTabTag);
    // The transfer view is unhidden by hand while the line tab is selected, so the refresh has
    // something to undo.
    home->transferViewController()->view()->setHidden(false);  // disturbed
    home->refreshViewControllersWithBool(false);
    EXPECT_EQ(tabState(), "V-- S--") << "the selected tab is selected again";

    // Creating a navigation controller with kAppTypeBusRing changes the app type; after that the
    // refresh leaves the disturbed view visible, so two views show.
    CustomNavigationController::create(std::make_shared<CustomViewController>(), kNavigationBarMenu, kAppTypeBusRing);
    home->transferViewController()->view()->setHidden(false);
    home->refreshViewControllersWithBool(false);
    EXPECT_EQ(tabState(), "VV- S--") << "app type 5: nothing is re-selected";
}

// The window keeps its whole frame in editing mode: moved down by the
// status-bar strip it would be drawn shortened, a black strip at its bottom.
// Driven as a person does, with a tap on the start field and one on 取消:
// while editing, the location strip and the offer-wall button, which would
// rise over each other with the bar, are hidden, and both come back in their
// places after.
TEST_F(CenterHomeTest, EditingModeMovesTheBarAndTheTabViewAndKeepsTheWindow) {
    launchHomePage();
    View* transfer = tabView(CenterViewController::kTransferViewTag);
    Rect windowFrame = window().frame();
    const Rect transferFrame = transfer->frame();
    QueryTransferViewController& tab = *home->transferViewController();
    const View& strip = *tab.currentLocationView();
    const View& offerWall = *home->adViewButton();
    // Converts a view's bounds to window coordinates (a null target), so rectangles from different
    // superviews can be compared.
    auto inWindow = [](const View& v) { return v.convertRectTo(v.bounds(), nullptr); };
    window().layoutTree();
    const Rect stripBefore = inWindow(strip);
    ASSERT_TRUE(strip.isVisibleOnScreen());
    ASSERT_TRUE(offerWall.isVisibleOnScreen());
    // Tapping the start field enters editing; advance(1) moves the test clock a second so the
    // change can finish before the checks.
    tapView(tab.startStationField().get());
    advance(1);
    EXPECT_TRUE(tab.isTextFieldEditing());
    EXPECT_TRUE(app->centerNavigationController()->isNavigationBarHidden());
    // With the bar hidden, the tab view moves up to y = 0 while the window frame stays as it was.
    EXPECT_EQ(transfer->frame().y(), 0);
    EXPECT_EQ(window().frame(), windowFrame);
    window().layoutTree();
    // Hit-testing five points above the window's bottom must find a subview, not the bare window;
    // otherwise the screen stopped short of the bottom.
    const View* bottom = window().viewAt(Point{160, windowFrame.height() - 5});
    EXPECT_TRUE(bottom && bottom != &window()) << "the screen reaches the bottom of the window";
    EXPECT_FALSE(strip.isVisibleOnScreen());
    EXPECT_FALSE(offerWall.isVisibleOnScreen());
    keepShot("home_editing_mode");
    tapView(tab.cancelButton().get());
    advance(1);
    EXPECT_FALSE(tab.isTextFieldEditing());
    EXPECT_FALSE(app->centerNavigationController()->isNavigationBarHidden());
    EXPECT_EQ(transfer->frame(), transferFrame);
    EXPECT_EQ(window().frame(), windowFrame);
    window().layoutTree();
    EXPECT_TRUE(strip.isVisibleOnScreen());
    EXPECT_TRUE(offerWall.isVisibleOnScreen());
    // After cancelling, the strip is back at the same window rectangle and does not overlap the
    // offer-wall button.
    EXPECT_EQ(inWindow(strip), stripBefore);
    EXPECT_FALSE(inWindow(strip).intersects(inWindow(offerWall)));
}

TEST_F(CenterHomeTest, ReportWithoutConnectionShowsTheNoNetworkTipAndChecksNothing) {
    launchHomePage();
    // The report goes straight to the shared connection with status 0.
    Connection::sharedConnection().reachabilityStatusChanged(0);
    loop.runPending();
    EXPECT_TRUE(app->tipHUD()->isShowing());
    EXPECT_EQ(app->tipHUD()->detailsLabelText(), "网络不可用，定位失败");
    // No update check is started and no location text is written.
    EXPECT_FALSE(home->checkUpdate());
    EXPECT_EQ(Registry::string(DefaultsKey::kCacheLocation).value_or(""), "") << "nothing is stored";
    // 1.4 s after the report the tip still shows, and by 1.9 s it is gone, which brackets a 1.5 s
    // display.
    advance(1.4);
    EXPECT_TRUE(app->tipHUD()->isShowing());
    advance(0.5);
    EXPECT_FALSE(app->tipHUD()->isShowing()) << "the tip stays 1.5 s";
}

TEST_F(CenterHomeTest, LocatedAddressIsStoredShownAndAnnounced) {
    launchHomePage();
    MapControl& map = MapControl::sharedMap();
    // A fixed position and a geocoder returning 人民路 with 演示市; the stored and shown text puts 演示市
    // before 人民路.
    map.setLocationSource([] { return std::optional<Coordinate>(Coordinate{31.2, 121.4}); });
    map.setGeocoder([](Coordinate) {
        return std::optional<MapControl::Placemark>(MapControl::Placemark{"人民路", "演示市"});
    });
    int gpsNotices = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(NotificationName::kReloadGPSCity, nullptr,
                                                                 [&](const Notification&) { ++gpsNotices; });
    // Status 2 is forced before locating, in place of the 0 the fixture set.
    forceConnectionStatus(2);
    home->refreshLocation();
    // Two passes of the loop let work queued during the first pass run as well.
    loop.runPending();
    loop.runPending();
    EXPECT_EQ(Registry::string(DefaultsKey::kCacheLocation).value_or(""), "演示市人民路");
    auto row = home->transferViewController()->currentLocationRow();
    EXPECT_EQ(row->text(), "演示市人民路");
    EXPECT_FALSE(row->isHidden());
    // One located address gives exactly one GPS-city notice, and its city becomes the app's
    // gpsCity.
    EXPECT_EQ(gpsNotices, 1);
    EXPECT_EQ(app->gpsCity(), "演示市");
    EXPECT_FALSE(map.hasMap()) << "the map is removed once the address is known";
    // The observer captures the local counter, so it is removed before the test returns.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(CenterHomeTest, FailedLocatingStoresTheFailureText) {
    launchHomePage();
    forceConnectionStatus(2);
    home->refreshLocation();  // no location source: locating fails
    loop.runPending();
    // A failed locate stores the same text that the no-network tip shows.
    EXPECT_EQ(Registry::string(DefaultsKey::kCacheLocation).value_or(""), "网络不可用，定位失败");
}

TEST_F(CenterHomeTest, ResetResetsEveryTab) {
    launchHomePage();
    auto transfer = home->transferViewController();
    // Both the transfer and station tabs are disturbed first, so the reset has visible work on
    // each.
    transfer->startField()->setText("南站");
    auto station = home->stationViewController();
    station->offLineTipLabel()->setHidden(true);
    home->resetAllData();
    EXPECT_TRUE(transfer->startName().empty());
    EXPECT_FALSE(transfer->startReady());
    EXPECT_EQ(home->lineViewController()->textField()->text(), "");
    // The line tab's categories load again after the reset.
    waitForLineTypes();
    // The station tab loads its nearby list again: offline, its tip.
    ASSERT_TRUE(waitUntil([&] { return !station->offLineTipLabel()->isHidden(); }));
}

TEST_F(CenterHomeTest, OfferWallThatFailsToOpenShowsItsTip) {
    launchHomePage();
    // Tapping creates the wall's controller, makes the home page its delegate and presents it from
    // the deck view controller.
    tapView(home->adViewButton().get());
    ASSERT_TRUE(home->adViewController());
    EXPECT_EQ(home->adViewController()->delegate(), home.get());
    // The wall's screen is presented from the home page.
    EXPECT_EQ(home->adViewController()->presentingViewController(),
              static_cast<ViewController*>(app->deckViewController().get()));
    advance(0.4);  // on screen: it opens the wall, which is not installed here
    loop.runPending();
    // Failing to open shows this tip and records an analytics entry with the same id.
    EXPECT_EQ(app->tipHUD()->detailsLabelText(), "打开推荐墙失败");
    bool logged = false;
    for (const auto& r : Analytics::records()) logged = logged || r.id == "打开推荐墙失败";
    EXPECT_TRUE(logged);
    // Timeline from the tap: at 0.9 s the tip still shows and the wall has been dismissed, at 1.3
    // s it still shows, and by 1.8 s it is gone.
    advance(0.5);
    EXPECT_TRUE(app->tipHUD()->isShowing());
    EXPECT_EQ(home->adViewController()->presentingViewController(), nullptr) << "the empty wall leaves again";
    advance(0.4);
    EXPECT_TRUE(app->tipHUD()->isShowing());
    advance(0.5);
    EXPECT_FALSE(app->tipHUD()->isShowing()) << "the default delay rule: 1.0 s";
    // A second tap presents the same screen again.
    const auto first = home->adViewController();
    tapView(home->adViewButton().get());
    EXPECT_EQ(home->adViewController(), first);
    EXPECT_NE(first->presentingViewController(), nullptr);
}

TEST_F(CenterHomeTest, AnOpenOfferWallReportsItsOpeningAndItsClosing) {
    launchHomePage();
    // Test fill lets the client open; it is turned off right after, so no later test inherits it.
    OfferWallClient::setTestFill(true);
    tapView(home->adViewButton().get());
    advance(0.4);
    loop.runPending();
    OfferWallClient::setTestFill(false);
    auto wall = home->adViewController();
    ASSERT_TRUE(wall);
    EXPECT_TRUE(wall->client().isOpen());
    EXPECT_NE(wall->presentingViewController(), nullptr);
    EXPECT_FALSE(app->tipHUD()->isShowing());
    keepShot("home_offer_wall_open");

    // Closing through the wall's own button closes the client and dismisses the screen.
    tapView(wall->closeButton().get());
    advance(0.4);
    loop.runPending();
    EXPECT_FALSE(wall->client().isOpen());
    EXPECT_EQ(wall->presentingViewController(), nullptr);
    std::vector<std::string> events;
    for (const auto& r : Analytics::records())
        if (r.kind == "event" && r.id.find("推荐墙") != std::string::npos) events.push_back(r.id + "|" + r.label);
    EXPECT_EQ(events, (std::vector<std::string>{"打开推荐墙|打开推荐墙", "关闭推荐墙|关闭推荐墙"}));
}

}  // namespace
}  // namespace kest::testing
