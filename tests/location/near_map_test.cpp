// The nearby map opened from the nearby list, on a written city with a
// scripted position: the search around the map's centre after a pan, the
// place search of a city without station coordinates, and a map that stays
// where the user panned it when further fixes come in.

#include "tests/support/transfer_tab_fixture.h"
#include "tests/support/wait_until.h"

#include "location/near_map_view_controller.h"
#include "location/nearby_view_controller.h"
#include "platform/map/map_search.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "shell/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace kest::testing {
namespace near_map_test {

// Near 西藏中路: three stations within 1000 m.
constexpr Coordinate kHere{31.2345, 121.4790};

std::vector<std::string> namesOf(const std::vector<StationPointPair>& pairs) {
    std::vector<std::string> names;
    for (const auto& p : pairs) names.push_back(p.name);
    return names;
}

// A map kit place search that answers the places it was given, in the
// given order, and remembers what it was asked.
class ScriptedPlaces : public MapSearchProvider {
public:
    explicit ScriptedPlaces(std::vector<PoiInfo> places) : places_(std::move(places)) {}
    void reverseGeocode(Coordinate, AddressDone done) override { done(AddressComponent{}, MapSearchError::kNotFound); }
    void placesInCity(const std::string&, const std::string&, PlacesDone done) override { done({}); }
    void placesNear(const std::string& keyword, Coordinate center, int radius, PlacesDone done) override {
        asked.push_back(Asked{keyword, center, radius});
        done(places_);
    }
    struct Asked {
        std::string keyword;
        Coordinate center;
        int radius = 0;
    };
    std::vector<Asked> asked;

private:
    std::vector<PoiInfo> places_;
};

class NearMapTest : public TransferTabTest {
protected:
    void TearDown() override {
        screen.reset();
        nearby.reset();
        TransferTabTest::TearDown();
    }

    // The nearby list as the transfer tab's overlay, with 1000 m chosen, then
    // its map button.
    void openMapFromList() {
        app->presentViewType(kOverlayNearby, false, [](const std::string&) {});
        nearby = app->nearbyViewController();
        ASSERT_TRUE(nearby);
        settle();
        nearby->setFilterIndex(1);
        nearby->popupOptionsOK(*PopupOptions::make("", {}, 0), 1);
        settle();
        View* bar = nearby->navigationItem().rightBarButtonItem()->customView().get();
        ASSERT_EQ(bar->subviews().size(), 2u);
        tapView(bar->subviews()[1].get());  // the map button
        advance(0.5);
        screen =
            std::dynamic_pointer_cast<NearMapViewController>(nearby->navigationController()->viewControllers().back());
        ASSERT_TRUE(screen);
        settle();
    }

    void settle() {
        EXPECT_TRUE(waitUntil([] { return detachedRunsInFlight().load() == 0; }));
        advance(0.6);
        window().layoutTree();
    }

    MapControl& map() { return MapControl::sharedMap(); }
    std::vector<std::string> pins() {
        std::vector<std::string> names;
        for (const auto& pin : map().annotations()) names.push_back(pin->title());
        return names;
    }
    // Pans the map by dragging a finger across its middle, `times` times.
    void panEast(int times) {
        for (int i = 0; i < times; ++i) run("drag 290 400 40 400");
        advance(0.5);
    }

    std::shared_ptr<NearbyViewController> nearby;
    std::shared_ptr<NearMapViewController> screen;
};

TEST_F(NearMapTest, AfterAPanTheButtonSearchesTheStationsAroundTheNewCentre) {
    launchCity(false);
    locateUserAt(kHere.latitude, kHere.longitude);
    openMapFromList();
    EXPECT_EQ(screen->title(), "Kest地图");
    EXPECT_EQ(screen->distanceType(), 1);
    EXPECT_EQ(screen->radius(), 1000);
    EXPECT_EQ(namesOf(screen->resultData().stations), namesOf(nearby->listData().stations));
    ASSERT_EQ(screen->resultData().stations.size(), 3u);

    // The marker's foot is the middle of the view, the button above it.
    View& v = *screen->view();
    const Rect marker = screen->pinMyLocation()->frame();
    EXPECT_DOUBLE_EQ(marker.y() + marker.height(), v.bounds().height() / 2);
    EXPECT_EQ(screen->pinMyLocation()->superview(), &v);
    EXPECT_EQ(screen->lookNearStationButton()->titleLabel()->text(), "查看周边站点");
    EXPECT_EQ(v.subviews().back().get(), screen->lookNearStationButton().get()) << "in front of the map";
    ASSERT_TRUE(map().hasMap());
    EXPECT_EQ(map().mapView()->superview(), &v);
    // The map view made for the first fix was there when the screen loaded:
    // the list's stations are its pins.
    EXPECT_EQ(pins(), namesOf(nearby->listData().stations));
    // The screen centred the map on the user's fix.
    EXPECT_NEAR(map().getCenterCoordinate().latitude, kHere.latitude, 1e-6);
    EXPECT_NEAR(map().getCenterCoordinate().longitude, kHere.longitude, 1e-6);

    // While the finger pans the map the button hides; it comes back after.
    window().layoutTree();
    window().touchDown(Point{200, 400});
    window().touchMove(Point{150, 400});
    window().touchMove(Point{100, 400});
    EXPECT_TRUE(screen->lookNearStationButton()->isHidden()) << "hidden while the map moves";
    window().touchUp(Point{100, 400});
    EXPECT_FALSE(screen->lookNearStationButton()->isHidden());
    panEast(7);
    EXPECT_FALSE(screen->lookNearStationButton()->isHidden());
    const Coordinate centre = map().getCenterCoordinate();
    EXPECT_EQ(screen->coordThatSearchNearStations(), centre);
    EXPECT_GT(app->measureDistanceFrom(centre, kHere), 1500);

    tapView(screen->lookNearStationButton().get());
    settle();
    const std::vector<std::string> expected = namesOf(app->getNearStationsWithCenter(centre, 1000).stations);
    ASSERT_FALSE(expected.empty());
    EXPECT_NE(expected, namesOf(nearby->listData().stations)) << "a fixture that tells the centres apart";
    EXPECT_EQ(pins(), expected);
    // Two levels out, so the pins around the centre are in view.
    for (int i = 0; i < 2; ++i) WheelScrollable::scrollWheel(window(), Point{160, 300}, Point{0, 40});
    advance(0.5);
    keepShot("near_map_pins");

    // The search's stations open their detail screen from the pin's accessory.
    screen->mapControlDidSelectStation(map(), expected.front());
    advance(0.5);
    EXPECT_NE(nearby->navigationController()->topViewController(), screen.get());
}

TEST_F(NearMapTest, AFixAfterAPanDoesNotPullTheMapBack) {
    launchCity(false);
    locateUserAt(kHere.latitude, kHere.longitude);
    openMapFromList();
    panEast(3);
    const Coordinate panned = map().getCenterCoordinate();
    ASSERT_GT(app->measureDistanceFrom(panned, kHere), 500);

    // Others keep asking for positions (the alarm's timer does, the user
    // walks): each fix announces the map again.
    for (double step : {0.001, 0.002, 0.003}) {
        locateUserAt(kHere.latitude + step, kHere.longitude);
        advance(2);
    }
    EXPECT_EQ(map().getCenterCoordinate(), panned) << "the map stays where the user panned it";
    EXPECT_NE(map().whereAmIDelegate(), screen.get()) << "the screen asked no more";

    // A new appearance asks for the position once more.
    screen->viewWillDisappear(false);
    screen->viewDidDisappear(false);
    screen->viewWillAppear(false);
    screen->viewDidAppear(false);
    settle();
    EXPECT_NEAR(map().getCenterCoordinate().latitude, kHere.latitude + 0.003, 1e-6);
}

TEST_F(NearMapTest, WithoutStationCoordinatesTheBusPlacesComeNearestFirst) {
    launchCity(true);
    locateUserAt(kHere.latitude, kHere.longitude);
    openMapFromList();
    app->setHasCoordinate(false);
    // Farthest first, and one place without a longitude.
    auto places = std::make_shared<ScriptedPlaces>(std::vector<PoiInfo>{
        {"远站", Coordinate{kHere.latitude + 0.008, kHere.longitude}},
        {"无经度", Coordinate{kHere.latitude + 0.001, 0}},
        {"近站", Coordinate{kHere.latitude + 0.001, kHere.longitude}},
        {"中站", Coordinate{kHere.latitude + 0.004, kHere.longitude}},
    });
    MapSearch::setProvider(places);
    panEast(1);
    const Coordinate centre = map().getCenterCoordinate();
    tapView(screen->lookNearStationButton().get());
    settle();

    ASSERT_EQ(places->asked.size(), 1u);
    EXPECT_EQ(places->asked[0].keyword, "公交");
    EXPECT_EQ(places->asked[0].radius, 1000);
    EXPECT_EQ(places->asked[0].center, centre);
    EXPECT_EQ(pins(), (std::vector<std::string>{"远站", "近站", "中站"})) << "no pin without a longitude";
    const NearStationsResult& found = screen->dataSource();
    ASSERT_EQ(found.stations.size(), 4u);
    ASSERT_EQ(found.distances.size(), 4u);
    for (std::size_t i = 1; i < found.distances.size(); ++i) EXPECT_LE(found.distances[i - 1], found.distances[i]);
    for (std::size_t i = 0; i < found.stations.size(); ++i) {
        const StationPoint p = found.stations[i].point;
        EXPECT_EQ(found.distances[i], app->measureDistanceFrom(centre, Coordinate{p.x, p.y})) << i;
    }
    EXPECT_EQ(found.stations.back().name, "无经度");

    // Without coordinates a station's accessory opens nothing.
    screen->mapControlDidSelectStation(map(), "近站");
    advance(0.5);
    EXPECT_EQ(nearby->navigationController()->topViewController(), screen.get());
}

}  // namespace near_map_test
}  // namespace kest::testing
