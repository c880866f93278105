// The transfer tab on the home page: the tab contract, the suggestions
// offline and online, a row tap, and the checks before a query.

#include "tests/support/transfer_tab_fixture.h"
#include "tests/support/wait_until.h"

namespace transfer_tab_test {

using namespace kest;
using namespace kest::testing;

// Records the handler it has while its view loads.
class ProbeTab : public QueryTransferViewController {
public:
    // The handler is recorded before the base viewDidLoad runs, so the value seen is the one
    // present while the view loads.
    void viewDidLoad() override {
        handlerWhileLoading = handler();
        loaded = true;
        QueryTransferViewController::viewDidLoad();
    }
    // Stays null if viewDidLoad never ran; loaded tells that case apart from a handler that really
    // was null.
    CenterViewController* handlerWhileLoading = nullptr;
    bool loaded = false;
};

TEST_F(TransferTabTest, TheHandlerIsNullWhileTheViewLoadsAndSetLast) {
    launchCity(false);
    auto probe = std::make_shared<ProbeTab>();
    // Loads the view inside this call from the colour value, the frame and home; home must be set
    // as the handler only after loading.
    probe->setViewWithBackgroundColor(240, Rect{0, 44, 320, 500}, home.get());
    EXPECT_TRUE(probe->loaded);
    EXPECT_EQ(probe->handlerWhileLoading, nullptr);
    EXPECT_EQ(probe->handler(), home.get());
    EXPECT_EQ(probe->view()->frame(), (Rect{0, 44, 320, 500}));
    // 240 on the 0–255 scale comes back as 240/255, about 0.941, in the red component.
    EXPECT_NEAR(probe->view()->backgroundColor().r, 240 / 255.0, 1e-9);
}

TEST_F(TransferTabTest, PressingTheSelectedTabAgainForgetsTheChoicesAndAPushAndReturnRepeatTheChoiceTwice) {
    launchCity(false);
    typeInto(*tab->startStationField(), "人民");
    tapRow(0);
    ASSERT_TRUE(tab->startStationReady());
    // Pressing the already selected transfer tab clears the start choice made by the row tap.
    home->tabButtonPressed(CenterViewController::kTransferTabTag);
    EXPECT_FALSE(tab->startStationReady());

    // Counts the analytics records with this id, so only the difference across the push and pop
    // matters.
    auto count = [] {
        int n = 0;
        for (const auto& r : Analytics::records()) n += r.id == "查询换乘设置当前位置";
        return n;
    };
    const int before = count();
    // The push and the pop are the two repeats named by the test, and at two records each the
    // count grows by 4.
    nav->pushViewController(std::make_shared<CustomViewController>(), false);
    advance(1);
    nav->popViewController(false);
    advance(1);
    // Each choice sends showCurrentLocation twice (NO, then YES).
    EXPECT_EQ(count() - before, 4);
}

TEST_F(TransferTabTest, OfflineLocalMatchesShowAtOnceWithTheirLinesAndNoServerSearch) {
    launchCity(false);
    typeInto(*tab->startStationField(), "南京");
    // Offline, the match shows with its lines right after typing, before any advance.
    EXPECT_EQ(rows(), (std::vector<std::string>{"南京东路 | 1路/地铁2号线"}));
    EXPECT_EQ(tab->currentSearchText(), "南京");
    advance(1);
    // A second later the data is still local, so no server step replaced it.
    EXPECT_FALSE(tab->isOnlineData());
    keepShot("transfer_tab_editing_offline");
}

TEST_F(TransferTabTest, MarkedTextSearchesNothingUntilCommitted) {
    launchCity(false);
    tapView(tab->startStationField().get());
    // Marked text leaves searchResult null; committing it with unmarkText runs the search.
    tab->startStationField()->setMarkedText("nan");
    EXPECT_TRUE(tab->searchResult().is_null());
    tab->startStationField()->unmarkText();
    EXPECT_FALSE(tab->searchResult().is_null());
}

TEST_F(TransferTabTest, AStaleDelayedStepNoLongerSetsOnlineData) {
    launchCity(false);
    typeInto(*tab->startStationField(), "Q");  // no local match: an online step is scheduled
    run("key backspace");
    run("type 外");  // local match
    EXPECT_EQ(rows(), (std::vector<std::string>{"外滩 | 1路/2路"}));
    // This is long enough for the step scheduled for Q to come due.
    advance(1);
    EXPECT_FALSE(tab->isOnlineData()) << "the step of \"Q\" is dropped";
}

// A text the local search finds nothing for shows so at once: the rows of
// the text before it would offer a station the text no longer names. With
// a network the delayed step still runs for it later.
class StaleRowsTabTest : public TransferTabTest, public ::testing::WithParamInterface<int> {};

TEST_P(StaleRowsTabTest, AnOfflineTextWithoutMatchesReplacesTheOlderRowsAtOnce) {
    // The value is 0 or 2, from the instantiation named Unreachable and Reachable. launchCity is
    // offline either way; only the reachability differs.
    const int reachability = GetParam();
    launchCity(false, reachability);
    typeInto(*tab->startStationField(), "外");
    ASSERT_EQ(rows(), (std::vector<std::string>{"外滩 | 1路/2路"}));
    // After 外, the text becomes 外Q and then 外QX. Neither has a local match, so each shows the
    // no-result row at once.
    for (const char* more : {"Q", "X"}) {
        run(std::string("type ") + more);
        EXPECT_EQ(rows(), (std::vector<std::string>{"没有查询结果"})) << "外滩 is gone after " << more;
    }
    keepShot(reachability ? "transfer_tab_no_match_network" : "transfer_tab_no_match_offline");
    run("wait 1");
    EXPECT_EQ(rows(), (std::vector<std::string>{"没有查询结果"}));
    // With 2 the delayed online step ran and set online data; with 0 it did not.
    EXPECT_EQ(tab->isOnlineData(), reachability != 0) << "the delayed step ran only with a network";
    run("key backspace");
    run("key backspace");
    // Two backspaces bring the text back to 外 and restore its local row.
    EXPECT_EQ(rows(), (std::vector<std::string>{"外滩 | 1路/2路"}));
}

INSTANTIATE_TEST_SUITE_P(Network, StaleRowsTabTest, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param ? "Reachable" : "Unreachable");
                         });

TEST_F(TransferTabTest, AStepScheduledForTheStartFieldDoesNotServeTheEndField) {
    launchCity(false);
    typeInto(*tab->startStationField(), "Q");  // no local match: a step is scheduled for the start field
    // Moving to the end field with a local match leaves the start field's step pending.
    typeInto(*tab->endStationField(), "外");
    advance(1);
    EXPECT_FALSE(tab->isOnlineData()) << "the start field's step does not turn the end field online";
    // The end field keeps its local rows after that step would have run.
    EXPECT_EQ(rows(), (std::vector<std::string>{"外滩 | 1路/2路"}));
}

TEST_F(TransferTabTest, TheClearButtonShowsTheHistoryAndKeepsTheReadyFlagUntilTheNextEdit) {
    launchCity(true);
    // The service knows a place named exactly 外滩, which the tab takes while the field is still
    // being edited.
    bus->addPlace({57, "外滩", "中山东一路", 12149010, 3124010});
    typeInto(*tab->startStationField(), "外滩");
    // Waits for three rows: the station reply, then the place reply.
    settleSearchUntil([this] { return tab->listTableView()->numberOfRows(0) >= 3; });
    ASSERT_TRUE(tab->startStationReady()) << "the place of the typed name was taken while editing";
    window().layoutTree();
    // Laid out first so the clear button's visibility and frame are current for the tap.
    ASSERT_FALSE(tab->startStationField()->clearButton()->isHidden());
    tapView(tab->startStationField()->clearButton());
    EXPECT_EQ(tab->startStationField()->text(), "");
    EXPECT_TRUE(tab->startStationField()->isFirstResponder());
    EXPECT_TRUE(tab->startStationReady()) << "a clear is not an edit";
    EXPECT_EQ(rows(), (std::vector<std::string>{"没有查询结果"})) << "the history rows";
    keepShot("transfer_tab_cleared");
    // Only a typed edit drops the ready flag that the clear kept.
    run("type 人");
    EXPECT_FALSE(tab->startStationReady());
}

TEST_F(TransferTabTest, ARowTapFillsTheFieldRecordsHistoryAndBothFilledPushThePlanList) {
    launchCity(false);
    typeInto(*tab->startStationField(), "人民");
    // Row 0 for 人民 is 人民广场. The tap fills the field, marks it ready and adds it to the station
    // history.
    tapRow(0);
    EXPECT_EQ(tab->startStationField()->text(), "人民广场");
    EXPECT_TRUE(tab->startStationReady());
    auto history = History::getCurrentCityHistoriesWithType(History::kTypeStation, 1);
    ASSERT_TRUE(history);
    ASSERT_FALSE(history->empty());
    EXPECT_EQ(history->front().station, "人民广场");
    EXPECT_TRUE(tab->endStationField()->selected()) << "the list now serves the end field";
    run("type 陆家");
    // The list now serves the end field, so this tap fills 陆家嘴; with both fields set, the plan
    // list is pushed.
    tapRow(0);
    advance(1);
    auto* results = pushedResults();
    ASSERT_TRUE(results);
    const TransferQuery& q = results->transferQuery();
    EXPECT_EQ(q.startStation, "人民广场");
    EXPECT_EQ(q.endStation, "陆家嘴");
    EXPECT_FALSE(q.isOnlineData);
    EXPECT_FALSE(q.startPlaceName);
    // An offline row carries no place: there is no place name and the position id is 0.
    EXPECT_EQ(q.startPositionId, 0);
}

struct QueryCase {
    const char* name;
    const char* start;
    const char* end;
    bool located;
    double lat, lon;  // the user's position
    const char* tip;  // nullptr: the plan list opens
};

TEST_F(TransferTabTest, QueryButtonChecksTheFieldsAndTheUsersPosition) {
    launchCity(false);
    const QueryCase cases[] = {
        {"empty end", "人民广场", "", false, 0, 0, "请先选择起点站和终点站"},
        {"equal names", "外滩", "外滩", false, 0, 0, "起点站和终点站不能相同"},
        {"both my position", "(我当前位置)", "(我当前位置)", false, 0, 0, "起点站和终点站不能相同"},
        {"no fix", "(我当前位置)", "外滩", false, 0, 0, "不能获取当前位置的站点，请稍后再试"},
        // 人民广场 is about 800 m away (and 西藏中路 within 1000 m too).
        {"the end is near", "(我当前位置)", "人民广场", true, 31.2376, 121.4737, "这么近，走路过去锻炼身体吧"},
        {"nothing within 1000 m", "(我当前位置)", "外滩", true, 31.40, 121.10, "不能获取当前位置的站点，请稍后再试"},
        // 人民广场 about 600 m away is nearer than 西藏中路 (about 920 m).
        {"nearest replaces my position", "(我当前位置)", "陆家嘴", true, 31.2250, 121.4737, nullptr},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no fix, so only the located cases have a position.
        MapControl::sharedMap().reset();
        if (c.located) locateUserAt(c.lat, c.lon);
        // Emptied so a tip left by the previous case cannot match.
        app->tipHUD()->setDetailsLabelText("");
        tab->startStationField()->setText(c.start);
        tab->endStationField()->setText(c.end);
        tab->queryButtonPressed();
        advance(0.1);
        if (c.tip) {
            EXPECT_EQ(tipText(), c.tip);
            EXPECT_FALSE(pushedResults());
        } else {
            auto* results = pushedResults();
            ASSERT_TRUE(results);
            // Located at 31.2250, the nearest station is 人民广场. It replaces (我当前位置) both in the
            // query and in the field.
            EXPECT_EQ(results->startStation(), "人民广场");
            EXPECT_EQ(tab->startStationField()->text(), "人民广场");
            // Popped so the next case starts back on the tab.
            nav->popViewController(false);
            advance(1);
        }
    }
}

TEST_F(TransferTabTest, ATypedStartFoundInHistoryWithAPlaceIdQueriesOnline) {
    launchCity(false);
    History h = History::initHistoryWithType(History::kTypeStation);
    h.station = "东方明珠";
    // The stored place id 57 is copied into startPositionId and makes the query online, although
    // the tab itself is offline.
    h.positionId = 57;
    h.placeName = "世纪大道1号";
    h.coordinate = ArchivePoint{31.24f, 121.50f};
    h.onLine = 1;
    History::addNewHistoryWithHistory(h);
    tab->startStationField()->setText("东方明珠");
    tab->endStationField()->setText("外滩");
    tab->queryButtonPressed();
    advance(0.1);
    auto* results = pushedResults();
    ASSERT_TRUE(results);
    const TransferQuery& q = results->transferQuery();
    EXPECT_EQ(q.startPositionId, 57);
    EXPECT_EQ(q.startPlaceName, "世纪大道1号");
    // Here x holds the latitude, 31.24; the going-home query below puts the longitude in x
    // instead.
    EXPECT_FLOAT_EQ(float(q.startCoordinate.x), 31.24f);
    EXPECT_TRUE(q.isOnlineData);
    // The end, 外滩, has no history place, so its place name stays unset.
    EXPECT_FALSE(q.endPlaceName);
}

// ---- online ---------------------------------------------------------------------------------

TEST_F(TransferTabTest, OnlineFewStationsAreFollowedByPlacesAndAnExactPlaceNameIsTaken) {
    launchCity(true);
    bus->addPlace({57, "外滩", "中山东一路", 12149010, 3124010});
    typeInto(*tab->startStationField(), "外滩");
    // The station reply, then the place reply that follows it.
    settleSearchUntil([this] { return tab->listTableView()->numberOfRows(0) >= 3; });
    EXPECT_TRUE(tab->isOnlineData());
    EXPECT_EQ(rows(), (std::vector<std::string>{"外滩 | WAITAN", "外滩 | 中山东一路", "外滩(公交站) | 外滩附近"}));
    // The place of exactly the typed name is taken at once, without a tap.
    EXPECT_TRUE(tab->startStationReady());
    EXPECT_EQ(tab->startPositionId(), 57);
    // x is the latitude here: 3124010 / 100000 = 31.2401, and 12149010 gives y as 121.4901.
    EXPECT_NEAR(tab->startCoordinate().x, 31.2401, 1e-4);
    EXPECT_NEAR(tab->startCoordinate().y, 121.4901, 1e-4);
    // The place name taken is the place's address, 中山东一路, not its name.
    EXPECT_EQ(tab->startPlaceName(), "中山东一路");
    keepShot("transfer_tab_editing_online");
}

class ManyStationsTabTest : public TransferTabTest {
protected:
    // The many-stations city gives 新村A ten matches and 新村 eleven.
    void buildCity(CityDbBuilder& b) override { buildManyStationsCity(b); }
};

TEST_F(ManyStationsTabTest, OnlinePlacesFollowTenStationsButNotEleven) {
    launchCity(true);
    struct Case {
        const char* typed;
        std::size_t stations;
        bool placesAsked;
    };
    const Case cases[] = {{"新村A", 10, true}, {"新村", 11, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Counts every find_pois request so far; only the difference across one text is checked.
        auto placeRequests = [this] {
            std::size_t n = 0;
            for (const RecordedRequest& r : bus->busRequests()) n += r.param("k") == "find_pois" ? 1 : 0;
            return n;
        };
        const std::size_t before = placeRequests();
        // Emptied first so each typed text is searched on its own rather than appended.
        tab->startStationField()->setText("");
        typeInto(*tab->startStationField(), c.typed);
        // 10 stations plus 10 place rows make 20 for 新村A; 11 stations alone make 11 for 新村.
        const std::size_t expectedRows = c.stations + (c.placesAsked ? c.stations : 0);
        settleSearchUntil(
            [this, expectedRows] { return std::size_t(tab->listTableView()->numberOfRows(0)) == expectedRows; });
        EXPECT_EQ(placeRequests() - before, c.placesAsked ? 1u : 0u);
        const std::vector<std::string> shown = rows();
        ASSERT_EQ(shown.size(), expectedRows);
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_NE(shown[i].find(i < c.stations ? "新村" : "(公交站)"), std::string::npos) << shown[i];
    }
}

TEST_F(TransferTabTest, OnlineInTheLocatedCityTheHistoryStartsWithMyPosition) {
    launchCity(true);
    // The geocoder names the tab city, so the address look-up below makes it the GPS city.
    MapControl::sharedMap().setGeocoder([](Coordinate) {
        return std::optional<MapControl::Placemark>(MapControl::Placemark{"南京东路", kTabCityName});
    });
    // Looked up with a null callback; only the effect on the GPS city is checked.
    MapControl::sharedMap().getAddress(Coordinate{31.238, 121.484}, nullptr);
    advance(0.1);
    ASSERT_EQ(app->gpsCity(), kTabCityName);
    tapView(tab->startStationField().get());
    // Focusing the empty start field shows the history: (我当前位置) with the geocoded street, then the
    // no-result row.
    EXPECT_EQ(rows(), (std::vector<std::string>{"(我当前位置) | 南京东路", "没有查询结果"}));
}

TEST_F(TransferTabTest, GoingHomeRoutesByCoordinatesWithLongitudeFirst) {
    launchCity(true);
    locateUserAt(31.2376, 121.4737);
    // Read before the default is set to a name that matches no place.
    GoHome::getAll();
    Registry::setString(DefaultsKey::kDefaultGoHome, "nowhere");
    GoHome office;
    office.title = "公司";
    office.address = "陆家嘴1号";
    office.coord = Coordinate{31.2397, 121.4998};
    // Written after the default changes; its coordinate becomes the route's end.
    office.writeToFile();
    tab->goHomeButtonPressed();
    advance(0.1);
    auto* results = pushedResults();
    ASSERT_TRUE(results) << "a default naming no place counts as none; the one place with an address is taken";
    const TransferQuery& q = results->transferQuery();
    EXPECT_TRUE(q.isSettedLocation);
    EXPECT_TRUE(q.isOnlineData);
    EXPECT_EQ(q.startStation, "我的位置");
    EXPECT_EQ(q.endStation, "公司");
    // The query keeps the longitude in x and the latitude in y, so 121.4737 and 31.2376 are the
    // located point swapped.
    EXPECT_NEAR(q.startCoordinate.x, 121.4737, 1e-4);
    EXPECT_NEAR(q.startCoordinate.y, 31.2376, 1e-4);
    EXPECT_NEAR(q.endCoordinate.x, 121.4998, 1e-4);
    EXPECT_NEAR(q.endCoordinate.y, 31.2397, 1e-4);
}

// "(我当前位置)" stands for one thing: what is typed replaces it, and a
// backspace takes all of it.
TEST_F(TransferTabTest, TypingIntoMyPositionReplacesIt) {
    launchCity(false);
    struct Case {
        const char* name;
        std::vector<std::string> commands;
        const char* after;
    };
    const Case cases[] = {
        {"typing", {"type 外"}, "外"},
        {"a backspace", {"key backspace"}, ""},
        {"typed, then more", {"type 人民", "type 广场"}, "人民广场"},
    };
    // Numbers the shots so each case keeps its own picture.
    int shot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restores (我当前位置) before focusing, so every case types over the whole marker.
        tab->startStationField()->setText(QueryTransferViewController::kMyPosition);
        tapView(tab->startStationField().get());
        for (const std::string& command : c.commands) run(command);
        EXPECT_EQ(tab->startStationField()->text(), c.after);
        keepShot("transfer_tab_typed_over_my_position_" + std::to_string(++shot));
        // Focus is given up and time advanced so the next case's tap starts a fresh edit.
        tab->startStationField()->resignFirstResponder();
        advance(1);
    }
}

TEST_F(TransferTabTest, OfflineTheAlarmButtonPointsToTheSystemSettings) {
    launchCity(false, 0);
    // Offline with reachability 0, the alarm button shows an alert rather than opening anything.
    tab->alarmButtonPressed();
    advance(0.5);
    ASSERT_TRUE(lastAlert());
    EXPECT_EQ(lastAlert()->message(), "此功能需要联网使用，请先在系统设置打开网络");
}

// Return on that alert presses its 好的 as a click does, even with the start
// field focused beneath it (the alert is modal): the field keeps the focus
// and no screen opens.
TEST_F(TransferTabTest, ReturnOnTheOfflineAlarmAlertPressesItsOkNotTheFieldBeneath) {
    launchCity(false, 0);
    // Taps the button by its visible title, as a person would.
    run("tap-text 到站提醒");
    advance(0.5);
    const std::shared_ptr<AlertView> alert = lastAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->message(), "此功能需要联网使用，请先在系统设置打开网络");
    ASSERT_EQ(alert->numberOfButtons(), 2);
    std::vector<std::string> clicked;
    AlertView* shown = alert.get();
    // Replaces the click handler so it records the title of each button pressed.
    alert->onClick = [&clicked, shown](int index) { clicked.push_back(shown->buttonTitleAtIndex(index)); };
    // The field is focused after the alert is up, so Return meets both a focused field and a modal
    // alert.
    ASSERT_TRUE(tab->startStationField()->becomeFirstResponder());
    keepShot("transfer_tab_offline_alarm_alert");
    // Stack depth before Return, to show that Return pushed no screen.
    const std::size_t depth = nav->viewControllers().size();

    run("key return");
    advance(0.5);
    EXPECT_EQ(clicked, (std::vector<std::string>{"好的"}));
    // The press also dismisses the alert.
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_TRUE(tab->startStationField()->isFirstResponder()) << "Return did not go on to the end field";
    EXPECT_EQ(nav->viewControllers().size(), depth);
    keepShot("transfer_tab_offline_alarm_alert_returned");
    tab->startStationField()->resignFirstResponder();
}

// Online, the street of the located address comes from the bus service's
// nearby stations: while that service hangs, a tap on the strip's locate
// button comes back at once and the window keeps drawing and answering.
TEST_F(TransferTabTest, TheLocateButtonLeavesTheWindowFreeWhileTheBusServiceHangs) {
    launchCity(true);
    home->tabButtonPressed(CenterViewController::kTransferTabTag);
    advance(0.5);
    // Fixes the location next to 人民广场, giving the service's nearby look-up a point.
    MapControl::sharedMap().setLocationSource([] { return std::optional<Coordinate>(Coordinate{31.2305, 121.4738}); });
    bus->setMode(FakeBusService::Mode::Hang);
    View& strip = *tab->currentLocationView();
    ASSERT_FALSE(strip.isHidden());
    std::shared_ptr<Button> locate;
    // Takes the last Button among the strip's direct subviews as the locate button.
    for (const ViewPtr& v : strip.subviews())
        if (auto b = std::dynamic_pointer_cast<Button>(v)) locate = b;
    ASSERT_TRUE(locate);
    // The tap must return while the service holds the request; waitForHeld then confirms the
    // request was sent.
    tapView(locate.get());
    ASSERT_TRUE(bus->waitForHeld(1)) << "the nearby stations were asked for";
    // The window draws and a tap answers while the request waits.
    keepShot("transfer_tab_locating_while_the_bus_service_hangs");
    tapView(tab->startStationField().get());
    EXPECT_TRUE(tab->startStationField()->isFirstResponder());
    tab->startStationField()->resignFirstResponder();
    // Released so the held nearby reply reaches the tab.
    bus->setMode(FakeBusService::Mode::Normal);
    bus->releaseAll();
    // Polls until the cached location names 人民广场, the station the released reply brings.
    ASSERT_TRUE(waitUntil([&] {
        return Registry::string(DefaultsKey::kCacheLocation).value_or("").find("人民广场") != std::string::npos;
    }));
    auto* label = strip.viewWithTagAs<Label>(QueryTransferViewController::kLocationLabelTag);
    ASSERT_TRUE(label);
    // The strip's label shows that same station once the reply is in.
    EXPECT_NE(label->text().find("人民广场"), std::string::npos) << label->text();
}

}  // namespace transfer_tab_test
