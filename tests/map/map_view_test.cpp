// The map view in a window driven by touches: the projection both ways,
// pans, double taps and wheel turns with their region reports, pins styled
// by the delegate with their callouts, the user's location from the
// location source, and the schematic drawn under the pins.

#include "platform/map/map_view.h"

#include "platform/map/location_source.h"
#include "platform/ui/renderer.h"
#include "platform/ui/window.h"
#include "tests/support/manual_main_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kest {
namespace map_view_test {

constexpr Coordinate kCentre{31.2304, 121.4737};

// Records what the map reports, and styles pins by their titles.
struct Recorder : MapViewDelegate {
    void mapViewRegionWillChange(MapView&, bool) override { events.push_back("will"); }
    void mapViewRegionDidChange(MapView&, bool) override { events.push_back("did"); }
    void mapViewDidUpdateUserLocation(MapView&, const MapUserLocation& l) override { fixes.push_back(l.coordinate); }
    void mapViewDidFailToLocateUser(MapView&, const std::string& error) override { failures.push_back(error); }
    std::optional<PinStyle> mapViewStyleForAnnotation(MapView&, const PointAnnotation& a) override {
        if (a.title() == "own") return std::nullopt;
        PinStyle style;
        style.pinColor = PinStyle::kGreen;
        if (a.title() == "起点") style.image = "icon_line_start.png";
        return style;
    }
    void mapViewAnnotationViewForBubble(MapView&, PinView& pin) override {
        bubbles.push_back(pin.annotation()->title());
    }

    std::vector<std::string> events;
    std::vector<Coordinate> fixes;
    std::vector<std::string> failures;
    std::vector<std::string> bubbles;
};

class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocationSource::shared().reset();
        window = std::make_shared<Window>(Rect{0, 0, 320, 568});
        map = std::make_shared<MapView>(Rect{0, 100, 320, 400});
        window->addSubview(map);
        map->setDelegate(&recorder);
        map->setCenterCoordinate(kCentre);
        recorder.events.clear();
    }
    void TearDown() override {
        map->setDelegate(nullptr);
        LocationSource::shared().reset();
    }

    // A window point of the map's point `p`.
    static Point inWindow(Point p) { return Point{p.x, p.y + 100}; }

    ManualMainLoop loop;
    std::shared_ptr<Window> window;
    std::shared_ptr<MapView> map;
    Recorder recorder;
};

TEST_F(MapViewTest, PointsAndCoordinatesConvertBothWays) {
    const Point middle = map->pointForCoordinate(kCentre);
    EXPECT_NEAR(middle.x, 160, 1e-9);
    EXPECT_NEAR(middle.y, 200, 1e-9);
    // 0.001 degree east: 256 * 2^16 / 360 points per degree at zoom 16.
    const Point east = map->pointForCoordinate(Coordinate{kCentre.latitude, kCentre.longitude + 0.001});
    EXPECT_NEAR(east.x - 160, 256 * 65536 / 360.0 * 0.001, 1e-6);
    // North is up, and one zoom level more doubles every offset.
    const Coordinate north{kCentre.latitude + 0.001, kCentre.longitude};
    const double up16 = 200 - map->pointForCoordinate(north).y;
    EXPECT_GT(up16, 0);
    map->setZoomLevel(17);
    EXPECT_NEAR(200 - map->pointForCoordinate(north).y, 2 * up16, 1e-6);

    // Across the view and beyond, at zoom 16, a point comes back within half a point.
    map->setZoomLevel(16);
    for (double x : {0.0, 37.5, 160.0, 319.0, -500.0}) {
        for (double y : {0.0, 123.25, 399.0, 2000.0}) {
            const Point back = map->pointForCoordinate(map->convertPointToCoordinate(Point{x, y}));
            EXPECT_NEAR(back.x, x, 0.5) << x << "," << y;
            EXPECT_NEAR(back.y, y, 0.5) << x << "," << y;
        }
    }
    // The zoom level stays within the kit's range.
    const std::pair<int, int> clamps[] = {
        {0, MercatorProjection::kMinZoomLevel}, {25, MercatorProjection::kMaxZoomLevel}, {13, 13}};
    for (const auto& [asked, kept] : clamps) {
        map->setZoomLevel(asked);
        EXPECT_EQ(map->zoomLevel(), kept) << asked;
    }
}

TEST_F(MapViewTest, GesturesMoveTheRegionAndReportEachChangeOnce) {
    struct Case {
        const char* what;
        std::function<void()> act;
        int zoom;          // the zoom level afterwards
        Point fixedPoint;  // a map point whose coordinate ...
        Point nowAt;       // ... stands here afterwards
    };
    const Case cases[] = {
        {"drag",
         [this] {
             window->drag(inWindow({100, 100}), inWindow({160, 180}));
         },
         16,
         {100, 100},
         {160, 180}},
        {"double tap",
         [this] {
             window->tap(inWindow({80, 300}));
             window->tap(inWindow({80, 300}));
         },
         17,
         {80, 300},
         {80, 300}},
        {"wheel in",
         [this] {
             WheelScrollable::scrollWheel(*window, inWindow({240, 60}), {0, -40});
         },
         17,
         {240, 60},
         {240, 60}},
        {"wheel out",
         [this] {
             WheelScrollable::scrollWheel(*window, inWindow({240, 60}), {0, 40});
         },
         15,
         {240, 60},
         {240, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map->setZoomLevel(16);
        map->setCenterCoordinate(kCentre);
        loop.advance(1);  // no double tap across cases
        recorder.events.clear();
        const Coordinate under = map->convertPointToCoordinate(c.fixedPoint);
        c.act();
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"will", "did"}));
        EXPECT_EQ(map->zoomLevel(), c.zoom);
        const Point p = map->pointForCoordinate(under);
        EXPECT_NEAR(p.x, c.nowAt.x, 0.5);
        EXPECT_NEAR(p.y, c.nowAt.y, 0.5);
    }
    // A touchpad's small turns add up to one notch.
    map->setZoomLevel(16);
    recorder.events.clear();
    for (int i = 0; i < 3; ++i) WheelScrollable::scrollWheel(*window, inWindow({160, 200}), {0, -15});
    EXPECT_EQ(map->zoomLevel(), 17);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"will", "did"}));
}

TEST_F(MapViewTest, PinsAreStyledStandOnTheirPointsAndOpenTheirCallouts) {
    auto start = std::make_shared<PointAnnotation>("起点", kCentre);
    auto plain = std::make_shared<PointAnnotation>("外滩", Coordinate{kCentre.latitude, kCentre.longitude + 0.001});
    auto own = std::make_shared<PointAnnotation>("own", Coordinate{kCentre.latitude - 0.0005, kCentre.longitude});
    for (const auto& a : {start, plain, own}) map->addAnnotation(a);
    map->addAnnotation(start);  // already there
    ASSERT_EQ(map->annotations().size(), 3u);
    const std::pair<const PointAnnotation*, const char*> images[] = {
        {start.get(), "icon_line_start.png"}, {plain.get(), "map_pin_green.png"}, {own.get(), "map_pin_red.png"}};
    window->layoutTree();
    for (const auto& [a, image] : images) {
        SCOPED_TRACE(a->title());
        PinView* pin = map->viewForAnnotation(a);
        ASSERT_NE(pin, nullptr);
        EXPECT_EQ(pin->style().imageName(), image);
        const Point foot = map->pointForCoordinate(a->coordinate());
        EXPECT_NEAR(pin->frame().midX(), foot.x, 1e-9);
        EXPECT_NEAR(pin->frame().maxY(), foot.y, 1e-9);
    }
    // Moving an annotation moves its pin.
    plain->setCoordinate(kCentre);
    window->layoutTree();
    EXPECT_NEAR(map->viewForAnnotation(plain.get())->frame().midX(), 160, 1e-9);

    // A tap on a pin opens its callout above it; the accessory is reported.
    const Rect pinFrame = map->viewForAnnotation(own.get())->frame();
    window->tap(inWindow(pinFrame.center()));
    ASSERT_EQ(map->selectedAnnotation(), own.get());
    ASSERT_NE(map->calloutAccessory(), nullptr);
    EXPECT_EQ(map->calloutTitle()->text(), "own");
    const Rect callout = map->calloutAccessory()->superview()->frame();
    EXPECT_NEAR(callout.midX(), pinFrame.midX(), 1e-9);
    EXPECT_LT(callout.maxY(), pinFrame.minY());
    loop.advance(1);
    const Rect accessory = map->calloutAccessory()->convertRectTo(map->calloutAccessory()->bounds(), nullptr);
    window->tap(accessory.center());
    EXPECT_EQ(recorder.bubbles, std::vector<std::string>{"own"});
    // A tap on the bare map closes it; so does removing the pin.
    loop.advance(1);
    window->tap(inWindow({20, 380}));
    EXPECT_EQ(map->calloutAccessory(), nullptr);
    map->selectAnnotation(plain.get());
    map->removeAnnotations({plain, own});
    EXPECT_EQ(map->calloutAccessory(), nullptr);
    EXPECT_EQ(map->annotations().size(), 1u);
    EXPECT_EQ(map->viewForAnnotation(plain.get()), nullptr);
}

TEST_F(MapViewTest, TheUserLocationComesFromTheLocationSourceWhileShown) {
    map->setShowsUserLocation(true);
    EXPECT_TRUE(recorder.failures.empty()) << "reports come on the main loop";
    loop.runPending();
    EXPECT_EQ(recorder.failures, std::vector<std::string>{LocationSource::kFailureText}) << "no source: a failure";
    EXPECT_FALSE(map->userLocation());

    const Coordinate here{31.24, 121.48};
    LocationSource::shared().setSimulatedLocation(here);
    loop.runPending();
    ASSERT_EQ(recorder.fixes.size(), 1u);
    EXPECT_EQ(recorder.fixes[0], here);
    ASSERT_TRUE(map->userLocation());

    // Switched off, a new position reaches nobody; on again, it comes once.
    map->setShowsUserLocation(false);
    LocationSource::shared().setSimulatedLocation(kCentre);
    loop.runPending();
    EXPECT_EQ(recorder.fixes.size(), 1u);
    EXPECT_EQ(LocationSource::shared().listenerCount(), 0u);
    map->setShowsUserLocation(true);
    loop.runPending();
    ASSERT_EQ(recorder.fixes.size(), 2u);
    EXPECT_EQ(recorder.fixes[1], kCentre);
}

TEST_F(MapViewTest, TheSchematicShowsStationNamesFromZoomFifteen) {
    auto schematic = std::make_shared<MapSchematic>();
    schematic->addLine(Color::hex(0xd7263d), 4, {kCentre, {kCentre.latitude, kCentre.longitude + 0.004}});
    schematic->addStation("人民广场", kCentre);
    const Coordinate middle = schematic->center();
    EXPECT_NEAR(middle.longitude, kCentre.longitude + 0.002, 1e-9);
    map->setSchematic(schematic);
    // Text below the station's dot: dark pixels there from zoom 15 only.
    auto darkBelowTheDot = [this](int zoom) {
        map->setZoomLevel(zoom);
        Renderer renderer(window->bounds().size, 2);
        renderer.render(*window);
        int dark = 0;
        for (int y = 2 * (100 + 200 + 5); y < 2 * (100 + 200 + 18); ++y) {
            for (int x = 2 * 130; x < 2 * 190; ++x) {
                const unsigned px = renderer.pixel(x, y);
                if (((px >> 16) & 0xff) < 120 && ((px >> 8) & 0xff) < 120 && (px & 0xff) < 120) ++dark;
            }
        }
        return dark;
    };
    EXPECT_EQ(darkBelowTheDot(14), 0);
    EXPECT_GT(darkBelowTheDot(15), 20);
}

}  // namespace map_view_test
}  // namespace kest
