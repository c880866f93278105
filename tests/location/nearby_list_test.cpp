// The nearby stations list on a written city with a scripted position,
// offline from the city database and online against the fake bus service.

#include "tests/support/transfer_tab_fixture.h"
#include "tests/support/wait_until.h"
#include "tests/support/network_status.h"

#include "core/history.h"
#include "detail/query_detail_view_controller.h"
#include "location/nearby_view_controller.h"
#include "platform/foundation/debug_log.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "shell/popup_options.h"
#include "shell/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace kest::testing {
namespace nearby_list_test {

// Near 西藏中路, between 人民广场 and 南京东路: one station within 500 m,
// three within 1000 m.
constexpr Coordinate kHere{31.2345, 121.4790};

// One table row as rows() reads it back from the cell's tagged views; icon is true only when the
// nearest-station image is visible.
struct Row {
    std::string badge, name, distance;
    bool icon = false;
};

// The log lines written while it lives (from any thread).
class LogLines {
public:
    // Appends under the mutex because lines can arrive from worker threads. The sink captures
    // this, so the object must outlive every log call made while it is installed.
    LogLines() {
        Log::setSink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    // Installing an empty sink drops the lambda that holds this, so no line written after the
    // object dies is routed into it.
    ~LogLines() { Log::setSink({}); }

    // Copies the matches under the lock, giving a snapshot. rfind(prefix, 0) searches only at
    // position 0, so it is a starts-with test: "DEBUG: listdata = [..]" matches the prefix "DEBUG:
    // listdata = ", but "x DEBUG: listdata" does not.
    std::vector<std::string> startingWith(std::string_view prefix) {
        std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        for (const std::string& line : lines_)
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
        return found;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

class NearbyListTest : public TransferTabTest {
protected:
    void TearDown() override {
        // Releases the controller before the base fixture tears down the app it was taken from.
        if (nearby) nearby.reset();
        TransferTabTest::TearDown();
    }

    // Presents the picker overlay, as the transfer tab does.
    void presentPicker() {
        // Each name the overlay hands back is recorded, so the picking test can check that exactly
        // one name arrived.
        app->presentViewType(kOverlayNearby, false, [this](const std::string& name) { picked.push_back(name); });
        nearby = app->nearbyViewController();
        ASSERT_TRUE(nearby);
        settleList();
    }

    // Lets the worker's look-up come back and be installed.
    void settleList() {
        // First waits for the worker's look-up to finish. The 0.6 s of simulated time lets the
        // posted result be installed, and the layout pass creates the cells that rows() reads.
        EXPECT_TRUE(waitUntil([] { return detachedRunsInFlight().load() == 0; }));
        advance(0.6);
        window().layoutTree();
    }

    std::vector<Row> rows() {
        std::vector<Row> out;
        TableView& table = *nearby->nearbyTableView();
        // Only section 0 is read. cellForRow gives the cell as laid out for that row.
        for (int r = 0; r < table.numberOfRows(0); ++r) {
            auto cell = table.cellForRow(IndexPath{0, r});
            out.push_back(Row{cell->viewWithTagAs<Button>(NearbyViewController::kBadgeTag)->titleLabel()->text(),
                              cell->viewWithTagAs<Label>(NearbyViewController::kNameTag)->text(),
                              cell->viewWithTagAs<Label>(NearbyViewController::kDistanceTag)->text(),
                              !cell->viewWithTag(NearbyViewController::kNearestIconTag)->isHidden()});
        }
        return out;
    }

    // The city's stations strictly closer than `radius` to kHere, nearest first.
    std::vector<std::string> expectedWithin(int radius) {
        std::vector<std::pair<int, std::string>> found;
        // Walks station ids 1 through 6 only, using the same distance function as the app. The
        // test `d < radius` makes the limit strict, so a station at exactly 500 m is left out.
        for (int id = 1; id <= 6; ++id) {
            auto point = app->getCoordinateWithStationId(id);
            const int d = app->measureDistanceFrom(kHere, Coordinate{point->x, point->y});
            if (d < radius) found.emplace_back(d, app->stationNameWithId(id));
        }
        // The sort is stable, so two stations at the same distance keep id order: ids 2 and 5,
        // both at 420 m, list as 2 then 5.
        std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::vector<std::string> names;
        for (auto& f : found) names.push_back(f.second);
        return names;
    }

    void chooseDistance(int index) {
        auto* button = nearby->navigationItem().rightBarButtonItem()->customView()->viewWithTagAs<Button>(
            NearbyViewController::kDistanceButtonTag);
        ASSERT_TRUE(button);
        tapView(button);
        advance(0.5);
        // Index 0 taps 500米 and 1 taps 1000米. Any other index, not just 2, taps 1500米. 确定 then
        // confirms the popup before the list settles.
        run(std::string("tap-text ") + (index == 0 ? "500米" : index == 1 ? "1000米" : "1500米"));
        run("tap-text 确定");
        settleList();
    }

    std::string distanceTitle() {
        return nearby->navigationItem()
            .rightBarButtonItem()
            ->customView()
            ->viewWithTagAs<Button>(NearbyViewController::kDistanceButtonTag)
            ->titleLabel()
            ->text();
    }

    std::shared_ptr<NearbyViewController> nearby;
    std::vector<std::string> picked;
};

TEST_F(NearbyListTest, DistanceChoiceListsTheCloserStationsNearestFirstOfflineAndOnline) {
    // The offline pass runs first. For the online pass the fixture is torn down and set up again
    // by hand, so the second launch starts from a fresh app rather than the offline one.
    for (bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "offline");
        if (online) {
            TearDown();
            SetUp();
        }
        launchCity(online);
        locateUserAt(kHere.latitude, kHere.longitude);
        presentPicker();
        EXPECT_EQ(nearby->title(), "附近站点");
        EXPECT_EQ(distanceTitle(), "500m");
        std::vector<std::string> names;
        for (const Row& r : rows()) names.push_back(r.name);
        EXPECT_EQ(names, expectedWithin(500));

        chooseDistance(1);
        EXPECT_EQ(distanceTitle(), "1000m");
        EXPECT_EQ(nearby->filterIndex(), 1);
        const std::vector<Row> shown = rows();
        names.clear();
        for (const Row& r : shown) names.push_back(r.name);
        EXPECT_EQ(names, expectedWithin(1000));
        // Pins the written city around kHere: one station inside 500 m. The loop below then checks
        // three rows.
        ASSERT_EQ(expectedWithin(500).size(), 1u);
        ASSERT_EQ(shown.size(), 3u);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].badge, std::to_string(i + 1));
            EXPECT_EQ(shown[i].icon, i == 0) << "the icon marks row 0 only";
            // The label is the stored integer distance plus "m": a distance of 742 shows as
            // "742m".
            EXPECT_EQ(shown[i].distance, std::to_string(nearby->listData().distances[i]) + "m");
            if (i > 0) {
                EXPECT_LE(nearby->listData().distances[i - 1], nearby->listData().distances[i]);
            }
        }
        // Only the offline pass keeps a shot, so the shot's name is written once per run.
        if (!online) keepShot("nearby_list_1000m");
    }
}

TEST_F(NearbyListTest, PickingAddsTheHistoryEntryHandsTheNameAndClosesAndASecondPresentationKeepsTheList) {
    launchCity(false);
    locateUserAt(kHere.latitude, kHere.longitude);
    presentPicker();
    const std::vector<Row> first = rows();
    ASSERT_FALSE(first.empty());
    // The picker overlay hands the name back instead of opening the station detail, as the
    // following checks show.
    tapView(nearby->nearbyTableView()->cellForRow(IndexPath{0, 0}).get());
    advance(1);
    EXPECT_EQ(picked, std::vector<std::string>{first[0].name});
    EXPECT_FALSE(app->isPresented());
    EXPECT_FALSE(dynamic_cast<QueryDetailViewController*>(nearby->navigationController()->topViewController()));
    auto entries = History::getCurrentCityHistoriesWithType(History::kTypeStation);
    ASSERT_TRUE(entries && !entries->empty());
    EXPECT_EQ(entries->front().station.value_or(""), first[0].name);
    EXPECT_EQ(entries->front().onLine, 1) << "made from the city database";

    // The user moves far away; the kept screen still shows its first list.
    locateUserAt(31.30, 121.60);
    // Presents again after the move. The rows must equal the first list, so the second
    // presentation does not look up around the new fix.
    presentPicker();
    std::vector<std::string> again, before;
    for (const Row& r : rows()) again.push_back(r.name);
    for (const Row& r : first) before.push_back(r.name);
    EXPECT_EQ(again, before);
}

TEST_F(NearbyListTest, RefreshChangesTheAddressAndPostsButKeepsTheList) {
    launchCity(false);
    locateUserAt(kHere.latitude, kHere.longitude);
    // The cached address is seeded before presenting, and the bar's label shows it.
    Registry::setString(DefaultsKey::kCacheLocation, "旧地址");
    presentPicker();
    const auto& bar = nearby->currentLocationView();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isHidden());
    auto* label = bar->viewWithTagAs<Label>(NearbyViewController::kAddressLabelTag);
    EXPECT_EQ(label->text(), "旧地址");
    const std::vector<std::string> before = [&] {
        std::vector<std::string> n;
        for (const Row& r : rows()) n.push_back(r.name);
        return n;
    }();

    int posts = 0;
    NotificationCenter& centre = NotificationCenter::defaultCenter();
    // Counts kReloadGPSCity posts for the life of the observer. One refresh must post exactly
    // once.
    ScopedObserver observer(
        centre, centre.addObserver(NotificationName::kReloadGPSCity, [&](const Notification&) { ++posts; }));
    MapControl::sharedMap().setGeocoder([](Coordinate) {
        return std::optional<MapControl::Placemark>(MapControl::Placemark{"南京东路100号", "上海市"});
    });
    locateUserAt(31.30, 121.60);  // moved: a refresh must not change the list
    // The refresh button is taken to be the bar's last subview.
    View* refresh = bar->subviews().back().get();
    tapView(refresh);
    advance(0.5);
    // The geocoder's city "上海市" and street "南京东路100号" are shown as "上海南京东路100号". The same text is
    // written back to the cache key.
    EXPECT_EQ(label->text(), "上海南京东路100号");
    EXPECT_EQ(Registry::string(DefaultsKey::kCacheLocation).value_or(""), "上海南京东路100号");
    EXPECT_EQ(posts, 1);
    std::vector<std::string> after;
    for (const Row& r : rows()) after.push_back(r.name);
    EXPECT_EQ(after, before);
    keepShot("nearby_list_address_bar");

    // Without a network: the timed failure tip and nothing else.
    reportReachability(0);
    forceConnectionStatus(0);
    tapView(refresh);
    EXPECT_EQ(tipText(), "网络不可用，定位失败");
    EXPECT_EQ(label->text(), "上海南京东路100号");
}

TEST_F(NearbyListTest, WithoutAFixNothingIsLookedUp) {
    launchCity(false);
    ASSERT_FALSE(MapControl::sharedMap().cacheUserLocation());
    // Capturing starts before presenting, so any look-up the presentation started would leave a
    // "listdata" line here.
    LogLines log;
    presentPicker();
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(nearby->listData().stations.empty());
    // An empty list is also what a look-up around some made-up point gives:
    // every look-up that comes back says so in the log.
    EXPECT_EQ(log.startingWith("listdata"), std::vector<std::string>{});
}

TEST_F(NearbyListTest, TheListIsLoggedAtDebugLevel) {
    launchCity(false);
    locateUserAt(kHere.latitude, kHere.longitude);
    LogLines log;
    setDebugLogging(true);
    presentPicker();
    chooseDistance(1);
    setDebugLogging(false);
    const std::vector<std::string> names = expectedWithin(1000);
    ASSERT_EQ(names.size(), 3u);
    const std::vector<std::string> lines = log.startingWith("DEBUG: listdata = ");
    // Two look-ups: the 500 m one on presentation and the 1000 m one after chooseDistance(1). So
    // lines[1] holds the list now shown.
    ASSERT_EQ(lines.size(), 2u) << "one line per look-up";
    // The JSON after the prefix must carry the same names as expectedWithin(1000) and the
    // controller's distances.
    const std::optional<Value> shown = parseJson(lines[1].substr(std::string("DEBUG: listdata = ").size()));
    ASSERT_TRUE(shown);
    EXPECT_EQ(member(*shown, "stations"), Value(names));
    EXPECT_EQ(member(*shown, "distances"), Value(nearby->listData().distances));
}

TEST_F(NearbyListTest, BrowsingOpensTheStationDetail) {
    launchCity(false);
    locateUserAt(kHere.latitude, kHere.longitude);
    // Pushed onto the tab's navigation stack instead of presented as the picker overlay. In that
    // browsing mode a row tap opens the station detail, with the row's name as the query.
    nearby = std::make_shared<NearbyViewController>();
    nav->pushViewController(nearby, false);
    settleList();
    ASSERT_FALSE(rows().empty());
    const std::string name = rows()[0].name;
    tapView(nearby->nearbyTableView()->cellForRow(IndexPath{0, 0}).get());
    advance(1);
    auto* detail = dynamic_cast<QueryDetailViewController*>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->queryString(), name);
}

}  // namespace nearby_list_test
}  // namespace kest::testing
