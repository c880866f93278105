// The station tab on the home page: what a chosen row opens, the nearby list
// and its tip, and the keyword search offline and against the fake bus
// service.

#include "tests/query/station_tab_fixture.h"

namespace station_tab_test {

using namespace kest;
using namespace kest::testing;

// Points of the tab city (degrees).
constexpr double kPeoplesSquareLat = 31.23040, kPeoplesSquareLon = 121.47370;  // 人民广场
// Located at 人民广场, the nearby rows put 西藏中路 362 m away. 陆家嘴's point is where the typed 陆家 cases
// expect the detail, online or offline.
constexpr double kXizangLat = 31.23300, kXizangLon = 121.47600;                // 西藏中路
constexpr double kLujiazuiLat = 31.23970, kLujiazuiLon = 121.49980;            // 陆家嘴

// ---- what a chosen row opens --------------------------------------------------------------

enum class CityKind { Placed, WithUnplacedStation, WithoutCoordinates };
// These are the rows the list holds before the tap: the nearby rows after a fix, the search rows
// for the typed text, or the history row shown when the empty field is tapped.
enum class RowKind { Nearby, Typed, PlaceHistory };
// DetailAtOnce pushes the detail during the tap, even while the service hangs.
// DetailAfterStationInfo pushes it only after the the_zhan reply. Popup shows the tab's picker
// instead of a detail. Nothing fills the field and pushes nothing.
enum class Opens { DetailAtOnce, DetailAfterStationInfo, Popup, Nothing };

struct RowCase {
    const char* name;
    bool online;
    int reachability;
    CityKind city;
    RowKind row;
    const char* typed;  // the text typed for a Typed row
    int index;          // the row chosen
    Opens opens;
    const char* station;  // the station the detail (or the field) gets
    // The detail map's expected point, checked within 1e-4 degrees. It is 0, 0 where the station
    // has no stored point or where no detail opens.
    double latitude, longitude;
};

// For PlaceRowOpensThePopup, typing 外滩 online lists 外滩 | WAITAN and then 外滩(公交站) | 外滩附近, so index
// 1 is the second row. The other typed cases take row 0, the first station match.
const RowCase kRowCases[] = {
    {"NearbyRowOpensWithItsPointAndNoRequest", true, 2, CityKind::Placed, RowKind::Nearby, "", 1, Opens::DetailAtOnce,
     "西藏中路", kXizangLat, kXizangLon},
    {"OnlineStationAsksTheStationRecord", true, 2, CityKind::Placed, RowKind::Typed, "陆家", 0,
     Opens::DetailAfterStationInfo, "陆家嘴", kLujiazuiLat, kLujiazuiLon},
    {"OfflineTakesTheCityDataPoint", false, 2, CityKind::Placed, RowKind::Typed, "陆家", 0, Opens::DetailAtOnce,
     "陆家嘴", kLujiazuiLat, kLujiazuiLon},
    {"OfflineStationWithoutPointOpensAtZero", false, 2, CityKind::WithUnplacedStation, RowKind::Typed, "无坐标", 0,
     Opens::DetailAtOnce, "无坐标站", 0, 0},
    {"NoCoordinatesAndNoNetworkOpensNothing", false, 0, CityKind::WithoutCoordinates, RowKind::Typed, "陆家", 0,
     Opens::Nothing, "陆家嘴", 0, 0},
    {"PlaceRowOpensThePopup", true, 2, CityKind::Placed, RowKind::Typed, "外滩", 1, Opens::Popup, "外滩(公交站)", 0, 0},
    {"HistoryEntryWithAPlaceIdOpensThePopup", true, 2, CityKind::Placed, RowKind::PlaceHistory, "", 0, Opens::Popup,
     "人民公园", 0, 0},
};

class RowChoiceTest : public StationTabTest, public ::testing::WithParamInterface<RowCase> {
protected:
    // This runs for each case before launch, so both the local search and the fake service read
    // the variant city.
    void buildCity(CityDbBuilder& b) override {
        buildTabCity(b);
        // Station 7 is added with no coordinate given; its case expects the detail to open at 0,
        // 0.
        if (GetParam().city == CityKind::WithUnplacedStation) b.station(7, "无坐标站", "WUZUOBIAOZHAN").stop(7, 2, 4);
        if (GetParam().city == CityKind::WithoutCoordinates) b.withoutCoordinateTable();
    }
};

TEST_P(RowChoiceTest, OpensWhatTheRowStandsFor) {
    const RowCase& c = GetParam();
    launchStationTab(c.online, c.reachability);
    switch (c.row) {
        case RowKind::Nearby:
            // The fix comes after launch, so the tab button is pressed again to make the tab look
            // up stations near the new point.
            locateUserAt(kPeoplesSquareLat, kPeoplesSquareLon);
            home->tabButtonPressed(CenterViewController::kStationTabTag);
            settle();
            // Row 1 here is 西藏中路, the row the Nearby case taps.
            ASSERT_EQ(stationRows(), (std::vector<std::string>{"1 人民广场 0米", "2 西藏中路 362米"}));
            break;
        case RowKind::Typed: typeStation(c.typed); break;
        // This place entry carries an address as its placeName, so tapping the empty field lists
        // it as name | placeName.
        case RowKind::PlaceHistory: {
            History h = History::initHistoryWithType(History::kTypeStation);
            h.station = "人民公园";
            h.positionId = 57;
            h.placeName = "南京西路231号";
            h.coordinate = ArchivePoint{float(kPeoplesSquareLat), float(kPeoplesSquareLon)};
            h.onLine = c.online ? 0 : 1;
            History::addNewHistoryWithHistory(h);
            tapView(station->textField().get());
            ASSERT_EQ(stationRows(), (std::vector<std::string>{"人民公园 | 南京西路231号"}));
            break;
        }
    }
    // Nothing is pushed yet, so any detail seen below comes from the tap.
    ASSERT_FALSE(pushedDetail());
    // A held service shows whether the choice waits for a request.
    if (bus) bus->setMode(FakeBusService::Mode::Hang);
    // Counted before the tap, so stationInfo[stationInfoBefore] below is the first the_zhan
    // request that the tap caused.
    const std::size_t stationInfoBefore = requestsOf("the_zhan").size();
    tapStationRow(c.index);
    if (c.opens == Opens::DetailAtOnce) {
        ASSERT_TRUE(pushedDetail()) << "the detail opens without waiting";
    } else if (bus) {
        EXPECT_FALSE(pushedDetail());
        ASSERT_TRUE(bus->waitForHeld(1));
        EXPECT_TRUE(app->hud()->isShowing()) << "the request runs behind the busy overlay";
    }
    // The mode goes back to Normal before the release, so the held reply and any request that
    // follows it get answered rather than held again.
    if (bus) {
        bus->setMode(FakeBusService::Mode::Normal);
        bus->releaseAll();
    }
    settle();
    // Every case ends editing, whatever the row opens.
    EXPECT_FALSE(station->isTextFieldEditing());
    if (c.opens == Opens::Popup) {
        EXPECT_FALSE(pushedDetail());
        // The popup path needs the picker and a non-empty nearStationResult, and it pushes no
        // detail.
        ASSERT_TRUE(station->picker());
        EXPECT_EQ(station->textField()->text(), c.station) << "the place's name fills the field";
        EXPECT_FALSE(station->nearStationResult().empty());
        return;
    }
    EXPECT_EQ(station->textField()->text(), c.station);
    // Even when nothing opens, the field holds the row's station, and no busy overlay is left
    // behind.
    if (c.opens == Opens::Nothing) {
        EXPECT_FALSE(pushedDetail());
        EXPECT_FALSE(app->hud()->isShowing());
        return;
    }
    QueryDetailViewController* detail = pushedDetail();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->queryString(), c.station);
    EXPECT_TRUE(detail->isStation());
    // The 1e-4 margin absorbs the float storage of points. For the unplaced case it still requires
    // 0, 0.
    EXPECT_NEAR(detail->mapLatitude(), c.latitude, 1e-4);
    EXPECT_NEAR(detail->mapLongitude(), c.longitude, 1e-4);
    const std::vector<RecordedRequest> stationInfo = requestsOf("the_zhan");
    // Only the online typed case must have asked. The detail keeps the same digest that it sent as
    // q.
    if (c.opens == Opens::DetailAfterStationInfo) {
        ASSERT_GT(stationInfo.size(), stationInfoBefore);
        // ":" before the name: the service is asked by the name's digest.
        EXPECT_EQ(stationInfo[stationInfoBefore].param("q"), FakeBusService::codeOf(c.station));
        EXPECT_EQ(detail->queryCode(), FakeBusService::codeOf(c.station));
    }
}

// Each instance takes its case's name field, so those names must stay unique and valid test
// identifiers.
INSTANTIATE_TEST_SUITE_P(StationTab, RowChoiceTest, ::testing::ValuesIn(kRowCases),
                         [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

// ---- nearby list and tip ------------------------------------------------------------------------

TEST_F(StationTabTest, NearbyRowsCountFromOneWithTheRecentIconOnTheFirstOnly) {
    launchStationTab(true);
    // Before the first fix nothing is asked: no list, the tip instead.
    EXPECT_TRUE(requestsOf("find_zhans_by_jwd").empty());
    EXPECT_TRUE(station->listTableView()->isHidden());
    EXPECT_FALSE(station->offLineTipLabel()->isHidden());

    // Pressing the tab again after the fix is what starts the tab's nearby look-up.
    locateUserAt(kPeoplesSquareLat, kPeoplesSquareLon);
    home->tabButtonPressed(CenterViewController::kStationTabTag);
    settle();
    // The map's reverse geocoding may ask for the nearest station too; the
    // tab's own look-up is the one within 500 m.
    std::vector<RecordedRequest> nearby;
    // Only requests with jl equal to 500 count, so the map's own look-ups cannot change the
    // expected single request.
    for (const RecordedRequest& r : requestsOf("find_zhans_by_jwd"))
        if (r.param("jl") == "500") nearby.push_back(r);
    ASSERT_EQ(nearby.size(), 1u);
    EXPECT_FALSE(station->listTableView()->isHidden());
    EXPECT_TRUE(station->offLineTipLabel()->isHidden());
    EXPECT_EQ(stationRows(), (std::vector<std::string>{"1 人民广场 0米", "2 西藏中路 362米"}));
    for (int r = 0; r < 2; ++r) {
        auto cell = stationCell(r);
        ASSERT_TRUE(cell);
        // The recent icon is visible on row 0 and hidden on row 1.
        EXPECT_EQ(cell->viewWithTag(QueryStationViewController::kRecentIconTag)->isHidden(), r != 0) << r;
    }
    View* header = station->listTableView()->headerView(0);
    ASSERT_TRUE(header);
    // The header names the nearby list; the search list uses 搜索结果 instead.
    EXPECT_TRUE(HeadlessDriver::findViewShowingText(*header, "附近站点"));
    keepShot("station_tab_nearby_online");
}

struct TipCase {
    const char* name;
    bool online;
    // This is set as the app's GPS city before the tab is pressed, and is empty for the offline
    // case.
    const char* gpsCity;
    const char* tip;  // null: the text it had
};

// Online in the located city with nothing near, the tip keeps its text.
const TipCase kTipCases[] = {{"Offline", false, "", "切换到在线模式可查询附近站点"},
                             {"OnlineInAnotherCity", true, "北京", "请切换到你当前所在的城市查看附近站点"},
                             {"OnlineInTheLocatedCity", true, kTabCityName, nullptr}};

class TipTest : public StationTabTest, public ::testing::WithParamInterface<TipCase> {};

// launchCity is used rather than launchStationTab, so the GPS city is set before the first press
// of the station tab reads it.
TEST_P(TipTest, TellsOfflineAndAnotherCityApart) {
    const TipCase& c = GetParam();
    launchCity(c.online);
    station = home->stationViewController();
    app->setGpsCity(c.gpsCity);
    // The tip's text before the press, expected back unchanged when tip is null.
    const std::string before = station->offLineTipLabel()->text();
    home->tabButtonPressed(CenterViewController::kStationTabTag);
    settle();
    // No case gives a fix, so the list stays hidden and the tip shows in all three.
    EXPECT_TRUE(station->listTableView()->isHidden());
    EXPECT_FALSE(station->offLineTipLabel()->isHidden());
    EXPECT_EQ(station->offLineTipLabel()->text(), c.tip ? std::string(c.tip) : before);
    if (!c.online) keepShot("station_tab_offline_tip");
}

INSTANTIATE_TEST_SUITE_P(StationTab, TipTest, ::testing::ValuesIn(kTipCases),
                         [](const ::testing::TestParamInfo<TipCase>& info) { return std::string(info.param.name); });

// ---- search ---------------------------------------------------------------------------------------

TEST_F(StationTabTest, OnlineAnUnchangedOrComposingTextStartsNothing) {
    launchStationTab(true);
    typeStation("外滩");
    // Exactly one find_zhans request, for the whole text.
    EXPECT_EQ(requestsOf("find_zhans").size(), 1u);
    EXPECT_EQ(station->currentSearchText(), "外滩");
    // With one station match, the place reply follows and its rows come after the station's.
    EXPECT_EQ(stationRows(), (std::vector<std::string>{"外滩 | WAITAN", "外滩(公交站) | 外滩附近"}));
    View* header = station->listTableView()->headerView(0);
    ASSERT_TRUE(header);
    EXPECT_TRUE(HeadlessDriver::findViewShowingText(*header, "搜索结果"));

    // Away and back within the wait: the text last searched is not asked again.
    run("key backspace");
    run("type 滩");
    settle(1);
    // The count stays at one: neither the passing 外 nor the restored 外滩 reached the service.
    EXPECT_EQ(requestsOf("find_zhans").size(), 1u);

    // While an input method composes, nothing is searched.
    station->textField()->setMarkedText("lu");
    // A full second passes, longer than typeStation waits, so a search from the marked text would
    // have had time to go out.
    settle(1);
    EXPECT_EQ(requestsOf("find_zhans").size(), 1u);
    station->textField()->unmarkText();
}

TEST_F(StationTabTest, AStepForAnEarlierTextIsDropped) {
    launchStationTab(true);
    tapView(station->textField().get());
    run("type 外");
    // No settle separates the two commands, so the step scheduled for 外 is still pending when 外滩
    // replaces it.
    run("type 滩");
    settle(1);
    // Only the last text went to the service.
    ASSERT_EQ(requestsOf("find_zhans").size(), 1u);
    EXPECT_EQ(requestsOf("find_zhans")[0].param("q"), "外滩");
}

// A reply that comes back after the text changed, or after a city or mode
// switch emptied the tab, fills nothing and asks for no places.
class StaleReplyTest : public StationTabTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StaleReplyTest, AReplyForAnEarlierTextOrBeforeAResetIsDropped) {
    const bool reset = GetParam();
    launchStationTab(true);
    // Hang holds the 外滩 request, so the edit or reset lands before its reply.
    bus->setMode(FakeBusService::Mode::Hang);
    typeStation("外滩");
    ASSERT_TRUE(bus->waitForHeld(1));
    if (reset) {
        station->resetAllData();
    } else {
        // Appending 陆 changes the text after 外滩 was sent.
        run("type 陆");
    }
    bus->setMode(FakeBusService::Mode::Normal);
    bus->releaseAll();
    settle(0);  // the held reply arrives; no later step is due yet
    const std::vector<RecordedRequest> asked = requestsOf("find_zhans");
    // Still one request, because settle(0) leaves no time for a delayed search of the new text.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].param("q"), "外滩");
    EXPECT_TRUE(station->searchResult().is_null()) << "the reply for 外滩 was taken";
    EXPECT_TRUE(requestsOf("find_pois").empty()) << "a dropped station reply asks for no places";
}

INSTANTIATE_TEST_SUITE_P(StationTab, StaleReplyTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "AfterAReset" : "AfterAnEdit");
                         });

TEST_F(StationTabTest, OfflineSearchesLocallyAtOnce) {
    launchStationTab(false);
    tapView(station->textField().get());
    run("type 南京");
    // No wait: the rows are there, with the lines through the station.
    EXPECT_EQ(station->currentSearchText(), "南京");
    EXPECT_EQ(stationRows(), (std::vector<std::string>{"南京东路 | 1路/地铁2号线"}));
    // A second later the rows are unchanged and the network activity count is 0, so no request is
    // running for the offline search.
    settle(1);
    EXPECT_EQ(UserControl::sharedInstance().networkActivityCount(), 0);
    EXPECT_EQ(stationRows(), (std::vector<std::string>{"南京东路 | 1路/地铁2号线"}));
    keepShot("station_tab_search_offline");
}

TEST_F(StationTabTest, ASearchWithoutAnswerShowsNoResult) {
    launchStationTab(true);
    // 火星 matches no station, which is what makes the tab ask for places as well.
    typeStation("火星");
    EXPECT_EQ(requestsOf("find_pois").size(), 1u) << "no station: places are asked too";
    // The single no-result row, with the tip label shown again.
    EXPECT_EQ(stationRows(), (std::vector<std::string>{"没有查询结果"}));
    EXPECT_FALSE(station->offLineTipLabel()->isHidden());
    // The row does nothing.
    tapStationRow(0);
    settle();
    EXPECT_FALSE(pushedDetail());
    // The tap leaves the field editing, unlike a row that opens something.
    EXPECT_TRUE(station->isTextFieldEditing());
}

class ManyStationsStationTabTest : public StationTabTest {
protected:
    // This uses the many-stations city, where 新村A has ten matches and 新村 has eleven.
    void buildCity(CityDbBuilder& b) override { buildManyStationsCity(b); }
};

TEST_F(ManyStationsStationTabTest, PlacesFollowTenStationsButNotEleven) {
    launchStationTab(true);
    struct Case {
        const char* typed;
        std::size_t stations;
        bool placesAsked;
    };
    // Ten stations are followed by ten place rows, while eleven get no place request. So 新村A shows
    // 20 rows and 新村 shows 11.
    const Case cases[] = {{"新村A", 10, true}, {"新村", 11, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::size_t before = requestsOf("find_pois").size();
        // Empties the field and hands the change to the tab, so each text is searched starting
        // from an empty field.
        station->textField()->setText("");
        station->textFieldDidChange(*station->textField());
        typeStation(c.typed);
        EXPECT_EQ(requestsOf("find_pois").size() - before, c.placesAsked ? 1u : 0u);
        const std::vector<std::string> shown = stationRows();
        ASSERT_EQ(shown.size(), c.stations * (c.placesAsked ? 2 : 1));
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_NE(shown[i].find(i < c.stations ? "新村" : "(公交站)"), std::string::npos) << shown[i];
    }
}

TEST_F(StationTabTest, TheSearchButtonOpensTheTypedStationAndTheReturnKeyToo) {
    launchStationTab(false);
    // Empty: a tip, nothing opens.
    station->rightButtonPressed();
    EXPECT_EQ(tipText(), "请输入站点");
    EXPECT_FALSE(pushedDetail());
    // Editing, the button only cancels.
    tapView(station->textField().get());
    run("type 外滩");
    // While editing, the right button is selected, and in that state its next tap only cancels.
    EXPECT_TRUE(station->rightButton()->isSelected());
    tapView(station->rightButton().get());
    EXPECT_FALSE(station->isTextFieldEditing());
    EXPECT_FALSE(pushedDetail());
    // Not editing, it opens the typed text as a station.
    tapView(station->rightButton().get());
    settle();
    ASSERT_TRUE(pushedDetail());
    EXPECT_EQ(pushedDetail()->queryString(), "外滩");
    EXPECT_TRUE(pushedDetail()->isStation());
    // Popped without animation so the field can be tapped again at once.
    nav->popViewController(false);
    settle();
    // The return key opens the typed text too.
    tapView(station->textField().get());
    // Return while editing 外滩 opens the same station detail the button did.
    run("key return");
    settle();
    ASSERT_TRUE(pushedDetail());
    EXPECT_EQ(pushedDetail()->queryString(), "外滩");
}

}  // namespace station_tab_test
