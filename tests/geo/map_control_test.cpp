// The map control on the launched app with the demo city: lending the map,
// the three listener slots, fixes from the simulated location, reverse
// geocoding from the city's stations, a failure to locate, station pins,
// a positioning service that never answers, the chosen point of a long
// press and the place searches, as one table of cases.

#include "geo/map_control.h"

#include "geo/station_map_search.h"
#include "platform/foundation/notification_center.h"
#include "platform/map/location_source.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/side_menu_container.h"
#include "tests/support/center_nav_fixture.h"
#include "tests/support/fake_location_client.h"
#include "tests/support/test_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kest::testing {
namespace map_control_test {

// A listener that writes down what reaches it, as "name:event".
class Listener : public MapControlDelegate {
public:
    // The log is held by reference, so every listener of one fixture appends to the same vector,
    // and cross-listener order can be checked. The vector must outlive the listener. The fixture
    // declares log before a, b and alarm, so it is built first and destroyed last.
    Listener(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void mapDidLoad(MapControl&) override { log_.push_back(name_ + ":load"); }
    void mapDidChangeRegion(MapControl&) override { log_.push_back(name_ + ":did"); }
    void mapWillChangeRegion(MapControl&) override { log_.push_back(name_ + ":will"); }
    // Only the count goes into the log. The full list replaces found on each delivery, so after a
    // search the place-search case reads found for the latest result only.
    void mapControlDidFindPosition(MapControl&, const std::vector<StationPointPair>& places) override {
        log_.push_back(name_ + ":found " + std::to_string(places.size()));
        found = places;
    }
    void mapControlDidUpdateUserCoordinate(MapControl&, Coordinate c) override {
        // std::to_string prints six decimals, and substr keeps 7 characters. For example,
        // 23.123456 is logged as "23.1234". fixText cuts the same way, so expected entries match.
        // Two positions 0.001 apart in a two-digit latitude still differ in the kept characters.
        log_.push_back(name_ + ":fix " + std::to_string(c.latitude).substr(0, 7));
    }
    void mapControlDidFailToLocateUserWithError(MapControl&, const std::string&) override {
        log_.push_back(name_ + ":fail");
    }
    void mapControlDidSelectStation(MapControl&, const std::string& station) override {
        log_.push_back(name_ + ":select " + station);
    }
    void mapControlDidLocateCity(MapControl&, const std::string& city) override {
        log_.push_back(name_ + ":city " + city);
    }
    void mapControlDidLocateAddress(MapControl&, const std::string& address) override {
        log_.push_back(name_ + ":address " + address);
    }
    // Public so cases can inspect the last search result directly. It starts empty and is never
    // cleared, only overwritten.
    std::vector<StationPointPair> found;

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// Forward declaration so Case::run can name the fixture type before the class is defined.
class MapControlTest;

// One table row: a gtest-safe name and the body, which receives the live fixture of that run.
struct Case {
    const char* name;
    std::function<void(MapControlTest&)> run;
};
// gtest calls PrintTo when it reports a parameter. Without it, failures would print the struct's
// raw bytes instead of the case name.
inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The using declarations sit in the public section, so the lambdas in kCases, which are not
// members, can reach app, loop, window and keepShot.
class MapControlTest : public HomeTest, public ::testing::WithParamInterface<Case> {
public:
    using AppTest::app;
    using AppTest::keepShot;
    using AppTest::loop;
    using AppTest::window;

    // The order matters. The shared map is reset before launching so no earlier case's slots or
    // pins leak in. The launch runs, and whatever view it attached the map to is released. Pending
    // callbacks are drained so their loads land before the log is cleared. Each case therefore
    // starts with an empty log. Station 1 supplies a known name and position.
    void SetUp() override {
        HomeTest::SetUp();
        MapControl::sharedMap().reset();
        launchDemo();
        MapControl::sharedMap().removeFromView();  // whatever the launch asked for
        // Deferred loads queued by the launch would otherwise arrive inside the first case and
        // pollute its log.
        loop.runPending();
        log.clear();
        station = app->stationNameWithId(1);
        const auto point = app->getCoordinateWithStationId(1);
        // A fatal assertion in SetUp makes gtest skip the test body, so no case runs without a
        // station position.
        ASSERT_TRUE(point) << "the demo city has positions";
        // The station point's x becomes latitude and y becomes longitude. Later cases build
        // coordinates in the same latitude-then-longitude order.
        stationPoint = Coordinate{point->x, point->y};
    }
    // Resetting before the base teardown clears every slot of the singleton map, which could
    // otherwise still point at this fixture's listeners after they are destroyed.
    void TearDown() override {
        MapControl::sharedMap().reset();
        HomeTest::TearDown();
    }

    MapControl& map() { return MapControl::sharedMap(); }
    // Passing std::nullopt turns locating off, which the failure case uses so every request fails.
    void locate(Coordinate c) { LocationSource::shared().setSimulatedLocation(c); }
    // Counts the "reloadGPSCity" notifications while the result lives.
    static ScopedObserver countReloads(int& reloads) {
        // The lambda captures reloads by reference, so the counter must outlive the returned
        // observer. In the cases, reloads is declared before the observer and so outlives it.
        NotificationCenter& center = NotificationCenter::defaultCenter();
        return ScopedObserver(center, center.addObserver(NotificationName::kReloadGPSCity,
                                                         [&reloads](const Notification&) { ++reloads; }));
    }
    // A desktop positioning service that runs but finds no position (until
    // the test reports one).
    std::shared_ptr<FakeLocationClient> silentService() {
        // The fake replaces the real client. It counts starts and stops, and reports a position
        // only when the test calls report.
        auto service = std::make_shared<FakeLocationClient>();
        LocationSource::shared().setClient(service);
        return service;
    }
    // Swapping hands back everything logged so far and leaves the log empty, so each check sees
    // only what happened since the previous take.
    std::vector<std::string> takeLog() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    static std::string fixText(Coordinate c) { return std::to_string(c.latitude).substr(0, 7); }
    // Two screens' views.
    std::shared_ptr<View> screen(double height = 400) {
        // The view starts 64 points down the window. A window point (100, 200) is therefore (100,
        // 136) in the view and the map, which is why the long-press case subtracts 64.
        auto v = std::make_shared<View>(Rect{0, 64, 320, height});
        window().addSubview(v);
        return v;
    }

    // Declared before the listeners because members are built in declaration order, and each
    // Listener binds a reference to log.
    std::vector<std::string> log;
    Listener a{"A", log};
    Listener b{"B", log};
    Listener alarm{"alarm", log};
    std::string station;
    Coordinate stationPoint;
};

// Each row becomes its own test with a fresh fixture through TEST_P below.
const Case kCases[] = {
    {"AThenBBorrowTheMap",
     [](MapControlTest& t) {
         auto viewA = t.screen();
         auto viewB = t.screen(300);
         // A shows the map first. Then B borrows it while A still holds the normal slot, and each
         // showInView queues its own deferred load.
         t.map().showInView(*viewA, &t.a);
         t.map().showInView(*viewB, &t.b);
         EXPECT_EQ(t.map().mapView()->superview(), viewB.get());
         EXPECT_EQ(t.map().normalDelegate(), &t.b);
         // The map fills the holder's bounds, here B's 320 by 300 view at its own origin.
         EXPECT_EQ(t.map().mapView()->frame(), (Rect{0, 0, 320, 300}));
         // A shown map is expected at zoom level 16.
         EXPECT_EQ(t.map().mapView()->zoomLevel(), 16);
         EXPECT_FALSE(t.map().mapView()->isHidden());
         t.loop.runPending();
         // Both deferred loads go to whoever holds the slot when they come: B.
         EXPECT_EQ(t.takeLog(), (std::vector<std::string>{"B:load", "B:load"})) << "A lost the slot without being told";
         // A gives the map back: B's slot goes and, without an alarm, the map.
         t.map().removeFromView();
         EXPECT_EQ(t.map().normalDelegate(), nullptr);
         EXPECT_FALSE(t.map().hasMap());
         EXPECT_TRUE(viewB->subviews().empty());
     }},
    {"WithAnAlarmBoundTheMapIsParkedInTheWindow",
     [](MapControlTest& t) {
         auto view = t.screen();
         // Binding an alarm alone creates the map and parks it hidden in the window, so the map
         // exists without any screen.
         t.map().bindLongTimeDelegate(&t.alarm);
         EXPECT_EQ(t.map().mapView()->superview(), &t.window());
         EXPECT_TRUE(t.map().mapView()->isHidden());
         // A's screen takes the parked map, so two loads are now pending: the alarm's and the
         // screen's.
         t.map().showInView(*view, &t.a);
         t.loop.runPending();
         // The alarm's load first, then the screen's, each to both listeners then holding the slots.
         EXPECT_EQ(t.takeLog(), (std::vector<std::string>{"A:load", "alarm:load", "A:load", "alarm:load"}));
         // Because the long-time slot is held, giving the map back returns it hidden to the window
         // instead of dropping it.
         t.map().removeFromView();
         EXPECT_EQ(t.map().mapView()->superview(), &t.window());
         EXPECT_TRUE(t.map().mapView()->isHidden());
         EXPECT_EQ(t.map().longTimeDelegate(), &t.alarm);
         // With no screen and no alarm left, unbinding drops the map entirely.
         t.map().unbindLongTimeDelegate();
         EXPECT_FALSE(t.map().hasMap());
         EXPECT_EQ(t.map().longTimeDelegate(), nullptr);
     }},
    {"WhereAmIWithNilLeavesTheSlotsAndReachesTheAlarmOnly",
     [](MapControlTest& t) {
         auto view = t.screen();
         t.map().showInView(*view, &t.a);
         t.map().bindLongTimeDelegate(&t.alarm);
         t.loop.runPending();
         t.takeLog();
         // The simulated location is set first so the request gets a position on the next loop
         // turn.
         t.locate(t.stationPoint);
         // With nullptr as the asker the normal slot stays with A and the whereAmI slot stays
         // empty. The position goes to the alarm alone, and then both holders hear a load.
         t.map().WhereAmI(nullptr);
         EXPECT_EQ(t.map().normalDelegate(), &t.a);
         EXPECT_EQ(t.map().whereAmIDelegate(), nullptr);
         EXPECT_TRUE(t.map().mapView()->showsUserLocation());
         EXPECT_TRUE(t.takeLog().empty()) << "the fix comes later";
         t.loop.runPending();
         // Every fix announces the map again (normal, then longTime).
         EXPECT_EQ(t.takeLog(),
                   (std::vector<std::string>{"alarm:fix " + t.fixText(t.stationPoint), "A:load", "alarm:load"}));
         // The delivered position is also cached on the map for later requests.
         ASSERT_TRUE(t.map().cacheUserLocation());
         EXPECT_EQ(t.map().cacheUserLocation()->coordinate, t.stationPoint);
     }},
    {"WithoutAFixAndWithoutForceLocateTheAskerHearsAFailure",
     [](MapControlTest& t) {
         // With forceLocate off and nothing cached, WhereAmI answers with a failure synchronously
         // and keeps no asker.
         t.map().setForceLocate(false);
         t.map().WhereAmI(&t.a);
         EXPECT_EQ(t.takeLog(), std::vector<std::string>{"A:fail"}) << "at once, inside the call";
         EXPECT_EQ(t.map().whereAmIDelegate(), nullptr);
         EXPECT_FALSE(t.map().cacheUserLocation());
         // With a fix cached it is replayed at once.
         t.map().setForceLocate(true);
         t.locate(t.stationPoint);
         t.map().WhereAmI(nullptr);
         t.loop.runPending();
         t.takeLog();
         // With forceLocate off again, B gets the cached position inside the call, and no load
         // follows.
         t.map().setForceLocate(false);
         t.map().WhereAmI(&t.b);
         EXPECT_EQ(t.takeLog(), std::vector<std::string>{"B:fix " + t.fixText(t.stationPoint)});
     }},
    {"AFailureToLocateLeavesNoLocatedCityAndSaysSo",
     [](MapControlTest& t) {
         int reloads = 0;
         const ScopedObserver observer = t.countReloads(reloads);
         // nullopt marks the located city as not yet answered, so the assertions can see the
         // failure set it.
         t.app->setGpsCity(std::nullopt);
         LocationSource::shared().setSimulatedLocation(std::nullopt);  // locating off: every request fails
         t.map().WhereAmI(&t.a);
         t.loop.runPending();
         EXPECT_EQ(t.takeLog(), std::vector<std::string>{"A:fail"});
         // The failure counts as an answer: the city becomes an empty string and one reload
         // notification goes out.
         EXPECT_TRUE(t.app->gpsCityAnswered()) << "a failure is an answer: no city";
         EXPECT_EQ(t.app->gpsCity(), "");
         EXPECT_EQ(reloads, 1) << "the city chooser's located row follows";
         // A city found before does not outlive a later failure.
         t.app->setGpsCity("演示市");
         t.map().WhereAmI(&t.a);
         t.loop.runPending();
         EXPECT_EQ(t.app->gpsCity(), "");
         EXPECT_TRUE(t.app->gpsCityAnswered());
     }},
    {"ARequestWithoutAFixFailsAfterTheTimeoutAndALateFixIsStillTaken",
     [](MapControlTest& t) {
         int reloads = 0;
         const ScopedObserver observer = t.countReloads(reloads);
         t.app->setGpsCity(std::nullopt);
         const std::shared_ptr<FakeLocationClient> service = t.silentService();
         // The request starts the silent service once and arms the timeout.
         t.map().WhereAmI(&t.a);
         EXPECT_EQ(service->starts, 1);
         // One tick short of kLocateTimeout nothing has happened. The next tick, exactly at the
         // timeout, brings the one failure.
         t.loop.advance(MapControl::kLocateTimeout - 1);
         EXPECT_TRUE(t.takeLog().empty()) << "still waiting";
         EXPECT_FALSE(t.app->gpsCityAnswered());
         EXPECT_EQ(reloads, 0);
         t.loop.advance(1);
         EXPECT_EQ(t.takeLog(), std::vector<std::string>{"A:fail"});
         EXPECT_TRUE(t.app->gpsCityAnswered());
         EXPECT_EQ(t.app->gpsCity(), "");
         EXPECT_EQ(reloads, 1) << "the city chooser's located row follows";
         // The service goes on looking, and what it finds is taken.
         EXPECT_TRUE(t.map().mapView()->showsUserLocation());
         EXPECT_TRUE(LocationSource::shared().isClientRunning());
         // The failure does not stop the service or hide the user location, so a later report can
         // still arrive.
         EXPECT_EQ(service->stops, 0);
         // Five more timeouts pass with no further failure, because each request fails at most
         // once.
         t.loop.advance(5 * MapControl::kLocateTimeout);
         EXPECT_TRUE(t.takeLog().empty()) << "one failure per request";
         // A report after the timeout still reaches A, since forceLocate left A in the normal
         // slot. It is cached, and the user pin appears.
         service->report(t.stationPoint);
         t.loop.runPending();
         EXPECT_EQ(t.takeLog(), (std::vector<std::string>{"A:fix " + t.fixText(t.stationPoint), "A:load"}));
         ASSERT_TRUE(t.map().cacheUserLocation());
         EXPECT_EQ(t.map().cacheUserLocation()->coordinate, t.stationPoint);
         ASSERT_TRUE(t.map().myLocationPoint());
     }},
    {"AFixBeforeTheTimeoutEndsTheWaitAndTheNextRequestWaitsAfresh",
     [](MapControlTest& t) {
         const std::shared_ptr<FakeLocationClient> service = t.silentService();
         t.app->setGpsCity("演示市");
         t.map().WhereAmI(&t.a);
         // The position arrives one tick before the deadline. That cancels the wait, so no failure
         // follows, and the city set before stays.
         t.loop.advance(MapControl::kLocateTimeout - 1);
         service->report(t.stationPoint);
         t.loop.runPending();
         EXPECT_EQ(t.takeLog(), (std::vector<std::string>{"A:fix " + t.fixText(t.stationPoint), "A:load"}));
         t.loop.advance(3 * MapControl::kLocateTimeout);
         EXPECT_TRUE(t.takeLog().empty()) << "no failure after a fix";
         EXPECT_EQ(t.app->gpsCity(), "演示市");
         // The map given back stops the service; the next request asks it
         // afresh and waits the whole time again.
         t.map().removeFromView();
         t.loop.runPending();
         EXPECT_EQ(service->stops, 1);
         t.map().WhereAmI(&t.a);
         EXPECT_EQ(service->starts, 2);
         t.loop.advance(MapControl::kLocateTimeout - 1);
         EXPECT_TRUE(t.takeLog().empty());
         t.loop.advance(1);
         EXPECT_EQ(t.takeLog(), std::vector<std::string>{"A:fail"});
         EXPECT_EQ(t.app->gpsCity(), "");
     }},
    {"RepeatedRequestsShareOneWaitAndAWithdrawnRequestNeverFails",
     [](MapControlTest& t) {
         const std::shared_ptr<FakeLocationClient> service = t.silentService();
         // Binding the alarm first keeps the map alive through the whole case.
         t.map().bindLongTimeDelegate(&t.alarm);
         t.loop.runPending();
         t.takeLog();
         // The home page asks, then the alarm asks every 15 s: the first
         // request still fails 20 s after it was made.
         t.map().WhereAmI(&t.a);
         t.loop.advance(15);
         // The second request, 15 ticks later, does not restart the timer. Advancing
         // kLocateTimeout - 15 - 1 more ticks leaves the total one tick short of the timeout
         // measured from the first request.
         t.map().WhereAmI(nullptr);
         t.loop.advance(MapControl::kLocateTimeout - 15 - 1);
         EXPECT_TRUE(t.takeLog().empty());
         t.loop.advance(1);
         // The one failure reaches both the asker A and the alarm.
         EXPECT_EQ(t.takeLog(), (std::vector<std::string>{"A:fail", "alarm:fail"}));
         // A request after that failure waits afresh.
         t.loop.advance(3);
         // Once the earlier wait has ended, a nullptr request arms a new full timeout. A still
         // hears its failure alongside the alarm.
         t.map().WhereAmI(nullptr);
         t.loop.advance(MapControl::kLocateTimeout - 1);
         EXPECT_TRUE(t.takeLog().empty());
         t.loop.advance(1);
         EXPECT_EQ(t.takeLog(), (std::vector<std::string>{"A:fail", "alarm:fail"}));
         // A screen that switches the user location off withdraws its request.
         t.map().WhereAmI(&t.b);
         // Hiding the user location withdraws the pending request: two full timeouts pass with no
         // failure for anyone.
         t.map().mapView()->setShowsUserLocation(false);
         t.loop.advance(2 * MapControl::kLocateTimeout);
         EXPECT_TRUE(t.takeLog().empty());
         // So does one that gives the map back: the map and its wait go.
         t.map().unbindLongTimeDelegate();
         t.map().WhereAmI(&t.b);
         t.map().removeFromView();
         t.loop.advance(2 * MapControl::kLocateTimeout);
         EXPECT_TRUE(t.takeLog().empty());
         // Five WhereAmI calls in this case yet only two service starts: requests do not each
         // start the service.
         EXPECT_EQ(service->starts, 2) << "the service was asked again after the map came back";
     }},
    {"TwoFixesAfterOneRequestReachTheAskerOnce",
     [](MapControlTest& t) {
         t.locate(t.stationPoint);
         // With forceLocate on, WhereAmI also puts the asker into the normal slot.
         t.map().WhereAmI(&t.a);
         EXPECT_EQ(t.map().normalDelegate(), &t.a) << "forceLocate puts the asker in the normal slot too";
         t.loop.runPending();
         // A second position 0.001 degrees north. Its 7-character text differs from the first, so
         // the count of 0 really tests that it was not delivered.
         const Coordinate later{t.stationPoint.latitude + 0.001, t.stationPoint.longitude};
         t.locate(later);
         t.loop.runPending();
         const std::vector<std::string> heard = t.takeLog();
         // Only the first position reaches the asker. The later one updates the cache and the user
         // pin but is not announced as a position to A.
         EXPECT_EQ(std::count(heard.begin(), heard.end(), "A:fix " + t.fixText(t.stationPoint)), 1);
         EXPECT_EQ(std::count(heard.begin(), heard.end(), "A:fix " + t.fixText(later)), 0);
         EXPECT_EQ(t.map().cacheUserLocation()->coordinate, later);
         // The user pin follows the fixes.
         ASSERT_TRUE(t.map().myLocationPoint());
         EXPECT_EQ(t.map().myLocationPoint()->coordinate(), later);
     }},
    {"WithCoordinatesTheMapLoadsAfterShowInViewReturns",
     [](MapControlTest& t) {
         auto view = t.screen();
         t.map().showInView(*view, &t.a);
         // When the city has coordinates, the load is deferred. Nothing is logged and already() is
         // false until the loop runs.
         EXPECT_TRUE(t.takeLog().empty());
         EXPECT_FALSE(t.map().already());
         t.loop.runPending();
         EXPECT_EQ(t.takeLog(), std::vector<std::string>{"A:load"});
         EXPECT_TRUE(t.map().already());
         EXPECT_TRUE(t.map().mapView()->schematic()) << "the demo city's schematic";
     }},
    {"WithoutCoordinatesTheMapLoadsInsideShowInView",
     [](MapControlTest& t) {
         // Without coordinates the load takes the other path, delivered synchronously inside
         // showInView.
         t.app->setHasCoordinate(false);
         struct Checker : MapControlDelegate {
             View* target = nullptr;
             bool inView = true;
             int loads = 0;
             // The check records whether the map already sits in the target view when the load is
             // announced.
             void mapDidLoad(MapControl& m) override {
                 ++loads;
                 inView = m.mapView()->superview() == target;
             }
         } checker;
         auto view = t.screen();
         checker.target = view.get();
         t.map().showInView(*view, &checker);
         EXPECT_EQ(checker.loads, 1);
         // The load arrives before the map is moved into the screen's view, so a listener must not
         // rely on the map's superview inside mapDidLoad.
         EXPECT_FALSE(checker.inView) << "before the map is in the screen's view";
     }},
    {"CityNamesAreNormalised",
     [](MapControlTest& t) {
         // Each pair is the city the geocoder returns and the name the map is expected to show and
         // store. The last row expects the name cut down to its middle character.
         const std::pair<const char*, const char*> names[] = {{"广州市", "广州"},
                                                              {"襄樊市", "襄阳"},
                                                              {"香港特别行政区", "香港"},
                                                              {"澳门特别行政区", "澳门"},
                                                              {"阿克苏地区", "阿克苏"},
                                                              {"演示市", "演示市"},
                                                              {"市中市", "中"}};
         for (const auto& [found, shown] : names) {
             const std::string city = found;
             // The injected geocoder answers every coordinate with the same street and this row's
             // city, so only the name normalisation varies.
             t.map().setGeocoder([city](Coordinate) {
                 return std::optional<MapControl::Placemark>(MapControl::Placemark{"中山路", city});
             });
             t.map().getAddress(Coordinate{23.1, 113.3}, &t.a);
             t.loop.runPending();
             // The city is announced first, then the address built as the shown city followed by
             // the street.
             EXPECT_EQ(t.takeLog(), (std::vector<std::string>{std::string("A:city ") + shown,
                                                              std::string("A:address ") + shown + "中山路"}))
                 << found;
             EXPECT_EQ(t.app->gpsCity(), shown);
         }
         // A failed geocode: no city, the street as delivered.
         t.map().setGeocoder([](Coordinate) { return std::optional<MapControl::Placemark>(); });
         t.map().bindLongTimeDelegate(&t.alarm);
         t.loop.runPending();
         t.takeLog();
         // No listener is passed this time, yet A, the earlier asker, still hears the result
         // alongside the alarm.
         t.map().getAddress(Coordinate{23.1, 113.3});
         t.loop.runPending();
         EXPECT_EQ(t.takeLog(), (std::vector<std::string>{"A:city ", "alarm:city ", "A:address ", "alarm:address "}));
         EXPECT_EQ(t.app->gpsCity(), "");
         // The failed geocode leaves an empty home address rather than no value.
         EXPECT_EQ(t.map().homeAddress(), std::optional<std::string>(""));
     }},
    {"TheCitysStationsAnswerReverseGeocoding",
     [](MapControlTest& t) {
         // The default geocoder answers from the city's own stations, and it answers on a later
         // loop turn.
         t.map().getAddress(t.stationPoint, &t.a);
         EXPECT_TRUE(t.takeLog().empty()) << "the answer comes later";
         t.loop.runPending();
         // At a station's exact position, that station's name becomes the street.
         EXPECT_EQ(t.takeLog(), (std::vector<std::string>{"A:city 演示市", "A:address 演示市" + t.station}));
         EXPECT_EQ(t.map().streetName(), t.station);
         EXPECT_EQ(t.app->gpsCity(), "演示市");
         // Far from every station: the city, no street.
         t.map().getAddress(Coordinate{t.stationPoint.latitude + 1, t.stationPoint.longitude}, &t.a);
         t.loop.runPending();
         EXPECT_EQ(t.takeLog(), (std::vector<std::string>{"A:city 演示市", "A:address 演示市"}));
         EXPECT_EQ(t.map().streetName(), "");
     }},
    {"ALastPairWithLongitudeZeroLeavesTheLineWithoutItsEndPin",
     [](MapControlTest& t) {
         auto view = t.screen();
         t.map().showInView(*view, &t.a);
         const float lat = float(t.stationPoint.latitude), lng = float(t.stationPoint.longitude);
         // As a line, the first pair gets the start tag and the middle pairs tag 0. The last pair
         // has longitude 0 and gets no pin, so three pairs give two pins.
         t.map().displayStations({{"甲", {lat, lng}}, {"乙", {lat + 0.001f, lng}}, {"丙", {lat, 0}}}, true);
         ASSERT_EQ(t.map().annotations().size(), 2u);
         EXPECT_EQ(t.map().annotations()[0]->tag(), MapControl::kLineStartTag);
         EXPECT_EQ(t.map().annotations()[1]->tag(), 0);
         PinView* start = t.map().mapView()->viewForAnnotation(t.map().annotations()[0].get());
         ASSERT_NE(start, nullptr);
         EXPECT_EQ(start->style().imageName(), MapControl::kLineStartImage);
         // The next call removes every pin of the first; a one-pair line has its start only.
         t.map().displayStations({{"丁", {lat, lng}}}, true);
         EXPECT_EQ(t.map().mapView()->annotations().size(), 1u);
         EXPECT_EQ(t.map().annotations()[0]->tag(), MapControl::kLineStartTag);
         // With a valid last pair, the line's second pin carries the end tag.
         t.map().displayStations({{"甲", {lat, lng}}, {"乙", {lat + 0.001f, lng}}}, true);
         EXPECT_EQ(t.map().annotations()[1]->tag(), MapControl::kLineEndTag);
         // Not as a line, the pins carry tag 0 and green pins.
         t.map().displayStations({{"甲", {lat, lng}}, {"乙", {lat + 0.001f, lng}}}, false);
         EXPECT_EQ(t.map().annotations()[0]->tag(), 0);
         EXPECT_EQ(t.map().mapView()->viewForAnnotation(t.map().annotations()[0].get())->style().pinColor,
                   PinStyle::kGreen);
     }},
    {"ALongPressDropsTheChosenPointOnlyOnAMapMadeForPicking",
     [](MapControlTest& t) {
         TestDriver driver;
         auto view = t.screen();
         t.map().showInView(*view, &t.a);
         t.loop.runPending();
         // On a map shown without picking there is no long-press recognizer, so the press drops no
         // pin.
         ASSERT_EQ(driver.run("long-press 100 200"), HeadlessDriver::kOk) << driver.lastError();
         EXPECT_FALSE(t.map().fingerPoint());
         EXPECT_EQ(t.map().longPressRecognizer(), nullptr);
         // A map made while picking carries the recognizer for every later screen.
         t.map().removeFromView();
         t.map().setPickMyHome(true);
         t.map().showInView(*view, &t.a);
         t.map().setPickMyHome(false);
         t.map().removeFromView();
         t.map().bindLongTimeDelegate(&t.alarm);
         t.map().setPickMyHome(true);
         t.map().showInView(*view, &t.a);
         t.map().setPickMyHome(false);
         t.map().removeFromView();
         t.map().showInView(*view, &t.b);
         // The test expects the recognizer still present when B shows the map with picking off.
         ASSERT_NE(t.map().longPressRecognizer(), nullptr);
         // The press lands 64 points into the window above the view, so the coordinate under it
         // comes from the view-local point (100, 136).
         const Coordinate under = t.map().mapView()->convertPointToCoordinate(Point{100, 200 - 64});
         ASSERT_EQ(driver.run("long-press 100 200"), HeadlessDriver::kOk) << driver.lastError();
         ASSERT_TRUE(t.map().fingerPoint());
         EXPECT_EQ(t.map().fingerPoint()->title(), MapControl::kFingerPointTitle);
         EXPECT_NEAR(t.map().fingerPoint()->coordinate().latitude, under.latitude, 1e-9);
         // The chosen point is a purple pin titled kFingerPointTitle, placed at the pressed
         // coordinate.
         EXPECT_EQ(t.map().mapView()->viewForAnnotation(t.map().fingerPoint().get())->style().pinColor,
                   PinStyle::kPurple);
         // A second press replaces the first pin; a plain tap drops none.
         ASSERT_EQ(driver.run("long-press 200 300"), HeadlessDriver::kOk);
         ASSERT_EQ(driver.run("tap 60 300"), HeadlessDriver::kOk);
         std::size_t chosen = 0;
         for (const auto& pin : t.map().mapView()->annotations())
             chosen += pin->title() == MapControl::kFingerPointTitle;
         EXPECT_EQ(chosen, 1u);
         t.map().unbindLongTimeDelegate();
     }},
    {"AScreenThatGivesTheMapBackTakesItsPinsAlongWhileAnAlarmKeepsTheMap",
     [](MapControlTest& t) {
         TestDriver driver;
         t.map().bindLongTimeDelegate(&t.alarm);
         // The place picker: a station pin and the chosen point.
         auto picker = t.screen();
         t.map().setPickMyHome(true);
         t.map().showInView(*picker, &t.a);
         t.loop.runPending();
         // The picker shows one station pin at the known station, so a later screen can be checked
         // for it by title.
         t.map().displayStations({{t.station, {float(t.stationPoint.latitude), float(t.stationPoint.longitude)}}},
                                 false);
         ASSERT_EQ(driver.run("long-press 100 200"), HeadlessDriver::kOk) << driver.lastError();
         ASSERT_TRUE(t.map().fingerPoint());
         t.map().setPickMyHome(false);
         t.map().removeFromView();
         // The long-time slot keeps the map alive after the picker gives it back.
         ASSERT_TRUE(t.map().hasMap()) << "the alarm keeps the map";
         // The nearby map borrows it next: none of the picker's pins show.
         auto nearby = t.screen();
         t.map().showInView(*nearby, &t.b);
         t.loop.runPending();
         // The next borrower sees no station pins and no chosen point, and no pin titled as either
         // remains on the map view.
         EXPECT_TRUE(t.map().annotations().empty());
         EXPECT_FALSE(t.map().fingerPoint());
         for (const auto& pin : t.map().mapView()->annotations()) {
             EXPECT_NE(pin->title(), MapControl::kFingerPointTitle);
             EXPECT_NE(pin->title(), t.station);
         }
         // Saves a screenshot under this name for inspection.
         t.keepShot("map_control_pins_of_another_screen_gone");
         t.map().unbindLongTimeDelegate();
     }},
    {"TheUserPinsAccessorySendsNothingAStationPinsReachesBothListeners",
     [](MapControlTest& t) {
         TestDriver driver;
         auto view = t.screen();
         t.map().showInView(*view, &t.a);
         // The alarm is bound so the test can show that a station callout reaches both slots.
         t.map().bindLongTimeDelegate(&t.alarm);
         t.locate(t.stationPoint);
         t.map().WhereAmI(nullptr);
         t.loop.runPending();
         t.map().displayStations(
             {{t.station, {float(t.stationPoint.latitude + 0.002), float(t.stationPoint.longitude)}}}, false);
         t.map().setCenterCoordinate(t.stationPoint);
         t.takeLog();
         auto tapAccessoryOf = [&](const PointAnnotation* pin) {
             PinView* view = t.map().mapView()->viewForAnnotation(pin);
             ASSERT_NE(view, nullptr);
             // The user's pin is expected red and station pins green. Either way the callout is
             // opened the same way.
             EXPECT_EQ(view->style().pinColor,
                       pin == t.map().myLocationPoint().get() ? PinStyle::kRed : PinStyle::kGreen);
             // Layout runs before measuring so the pin's visible rectangle matches what a tap
             // would hit.
             t.window().layoutTree();
             const Point p = HeadlessDriver::visibleRectInWindow(*view).center();
             ASSERT_EQ(driver.run("tap " + std::to_string(p.x) + " " + std::to_string(p.y)), HeadlessDriver::kOk);
             // The wait lets the callout appear before its accessory is looked up.
             ASSERT_EQ(driver.run("wait 1"), HeadlessDriver::kOk);
             ASSERT_NE(t.map().mapView()->calloutAccessory(), nullptr);
             const Point q = HeadlessDriver::visibleRectInWindow(*t.map().mapView()->calloutAccessory()).center();
             ASSERT_EQ(driver.run("tap " + std::to_string(q.x) + " " + std::to_string(q.y)), HeadlessDriver::kOk);
             ASSERT_EQ(driver.run("wait 1"), HeadlessDriver::kOk);
         };
         tapAccessoryOf(t.map().myLocationPoint().get());
         // The user pin's accessory tap produces no delegate call at all.
         EXPECT_TRUE(t.takeLog().empty());
         tapAccessoryOf(t.map().annotations().front().get());
         // A station pin's accessory reaches the normal listener and then the alarm, each with the
         // station name.
         EXPECT_EQ(t.takeLog(), (std::vector<std::string>{"A:select " + t.station, "alarm:select " + t.station}));
         t.map().unbindLongTimeDelegate();
     }},
    {"PlaceSearchesPageTheCitysStations",
     [](MapControlTest& t) {
         t.map().showInView(*t.screen(), &t.a);
         t.loop.runPending();
         t.takeLog();
         // The every-station keyword without a centre uses pages of 30, so A gets at most 30
         // stations.
         t.map().searchPosition(StationMapSearch::kEveryStationKeyword);
         EXPECT_EQ(MapSearch::pageCapacity(), 30);
         t.loop.runPending();
         // The near-stations count with radius 100000 is taken as the city's station total for the
         // page check.
         const std::size_t stations = t.app->getNearStationsWithCenter(t.stationPoint, 100000).stations.size();
         ASSERT_GT(stations, 0u);
         EXPECT_EQ(t.a.found.size(), std::min<std::size_t>(30, stations));
         // A name search returns only stations whose names contain the searched text.
         t.map().searchPosition(t.station);
         t.loop.runPending();
         ASSERT_FALSE(t.a.found.empty());
         for (const auto& p : t.a.found) EXPECT_NE(p.name.find(t.station), std::string::npos);
         // A centred search with radius 800 uses pages of 15 and sorts nearest first, so the
         // station at the centre comes first.
         t.map().searchPosition(StationMapSearch::kEveryStationKeyword, t.stationPoint, 800);
         EXPECT_EQ(MapSearch::pageCapacity(), 15);
         t.loop.runPending();
         ASSERT_FALSE(t.a.found.empty());
         EXPECT_EQ(t.a.found.front().name, t.station) << "nearest first";
         EXPECT_LE(t.a.found.size(), 15u);
         // A name matching nothing still answers, with an empty list.
         t.map().searchPosition("没有这个站");
         t.loop.runPending();
         EXPECT_EQ(t.takeLog().back(), "A:found 0");
     }},
};

// Every table row runs through this one body with its own fixture, so SetUp and TearDown wrap each
// case.
TEST_P(MapControlTest, Case) { GetParam().run(*this); }

// Test names come from the case names, which therefore have to stay unique and made only of
// letters and digits for gtest.
INSTANTIATE_TEST_SUITE_P(MapControl, MapControlTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace map_control_test
}  // namespace kest::testing

namespace kest::testing {
namespace map_control_test {

// The demo city's schematic in a pushed screen, with station pins around
// the user's position, the user's dot and pin, and an open callout.
TEST_F(MapControlTest, TheDemoCityOnTheMap) {
    TestDriver driver;
    // A pushed screen titled "地图" hosts the map, as it would in the running app.
    auto screen = pushEmptyScreen("地图", driver);
    map().showInView(*screen->view(), &a);
    // A little south of a station.
    ASSERT_EQ(driver.run("locate " + std::to_string(stationPoint.latitude - 0.0022) + " " +
                         std::to_string(stationPoint.longitude + 0.0004)),
              HeadlessDriver::kOk);
    // The driver set the location just south and slightly east of the station. The wait lets the
    // position arrive and be cached.
    map().WhereAmI(&b);
    ASSERT_EQ(driver.run("wait 1"), HeadlessDriver::kOk);
    ASSERT_TRUE(map().cacheUserLocation());
    const Coordinate here = map().cacheUserLocation()->coordinate;
    // Station pins within 700 of the user's position are shown, centred on the user.
    map().displayStations(app->getNearStationsWithCenter(here, 700).stations, false);
    map().setCenterCoordinate(here);
    ASSERT_FALSE(map().annotations().empty());
    // The callout of a pin whose callout stays on screen clear of the user's pin.
    window().layoutTree();
    // A callout is assumed to be 160 by 80 above its pin, and the user pin 40 by 56 around its
    // point. For a user at (160, 200) the user box is {140, 160, 40, 56}. A pin at (100, 300)
    // gives the callout {20, 220, 160, 80}, which lies below y 216 and clears the user box.
    const Rect inner = map().mapView()->bounds();
    const Point user = map().mapView()->pointForCoordinate(here);
    const Rect userPin{user.x - 20, user.y - 40, 40, 56};
    const CustomPointAnnotation* farthest = nullptr;
    for (const auto& pin : map().annotations()) {
        const Point p = map().mapView()->pointForCoordinate(pin->coordinate());
        const Rect callout{p.x - 80, p.y - 80, 160, 80};
        // Pins whose callout would leave the map or cover the user's pin are skipped. Among the
        // rest, the farthest by measured distance wins.
        if (!inner.contains(callout) || callout.intersects(userPin)) continue;
        if (!farthest ||
            app->measureDistanceFrom(here, pin->coordinate()) > app->measureDistanceFrom(here, farthest->coordinate()))
            farthest = pin.get();
    }
    ASSERT_NE(farthest, nullptr);
    map().mapView()->selectAnnotation(farthest);
    ASSERT_EQ(driver.run("wait 1"), HeadlessDriver::kOk);
    ASSERT_TRUE(map().mapView()->userLocation()) << "the dot";
    // The opened callout must show the pin's title before the screenshot.
    ASSERT_EQ(driver.run("expect-text " + farthest->title()), HeadlessDriver::kOk);
    ASSERT_EQ(driver.run("shot map_demo_city"), HeadlessDriver::kOk);
    // Dragged and zoomed out with the wheel: the lines without the names.
    const Coordinate centre = map().getCenterCoordinate();
    // The drag starts on the map. The deck's left menu staying closed shows the map consumed the
    // gesture, and the centre longitude moving shows it panned.
    ASSERT_EQ(driver.run("drag 60 400 200 300"), HeadlessDriver::kOk);
    EXPECT_FALSE(app->deckViewController()->isLeftOpen()) << "the map took the drag";
    EXPECT_NE(map().getCenterCoordinate().longitude, centre.longitude);
    // Three wheel steps of 40 take the zoom from the shown map's 16 to the expected 13, one level
    // per step.
    for (int i = 0; i < 3; ++i) WheelScrollable::scrollWheel(window(), Point{160, 300}, Point{0, 40});
    EXPECT_EQ(map().mapView()->zoomLevel(), 13);
    ASSERT_EQ(driver.run("shot map_demo_city_zoom13"), HeadlessDriver::kOk);
}

}  // namespace map_control_test
}  // namespace kest::testing
