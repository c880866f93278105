// The plain map view: projection of coordinates around its centre, pins
// standing on their points with the start and end images, and the callout
// of a tapped pin reporting its accessory to the delegate.

#include "platform/map/map_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kest {
namespace map_view_test {

constexpr Coordinate kCentre{31.2304, 121.4737};

// Records what the map reports.
struct RecordingDelegate : MapViewDelegate {
    void mapViewCalloutAccessoryTapped(MapView& /*map*/, const MapPin& pin) override { tapped.push_back(pin.title); }
    std::vector<std::string> tapped;
};

TEST(MapViewTest, CoordinatesProjectAroundTheCentre) {
    MapView map(Rect{0, 0, 320, 460});
    map.setCenterCoordinate(kCentre);
    EXPECT_EQ(map.zoomLevel(), MapView::kDefaultZoomLevel);
    const Point middle = map.pointForCoordinate(kCentre);
    EXPECT_DOUBLE_EQ(middle.x, 160);
    EXPECT_DOUBLE_EQ(middle.y, 230);
    // 0.001 degree east: 256 * 2^16 / 360 points per degree at zoom 16.
    const Point east = map.pointForCoordinate(Coordinate{kCentre.latitude, kCentre.longitude + 0.001});
    EXPECT_NEAR(east.x - 160, 256 * 65536 / 360.0 * 0.001, 1e-6);
    EXPECT_NEAR(east.y, 230, 1e-9);
    // North is up; one zoom level more doubles every offset.
    const Coordinate north{kCentre.latitude + 0.001, kCentre.longitude};
    const double up16 = 230 - map.pointForCoordinate(north).y;
    EXPECT_GT(up16, 0);
    map.setZoomLevel(17);
    EXPECT_NEAR(230 - map.pointForCoordinate(north).y, 2 * up16, 1e-6);
    // The zoom level stays within 1..20.
    const std::pair<int, int> clamps[] = {{0, 1}, {-3, 1}, {20, 20}, {25, 20}};
    for (const auto& [asked, kept] : clamps) {
        map.setZoomLevel(asked);
        EXPECT_EQ(map.zoomLevel(), kept) << asked;
    }
}

TEST(MapViewTest, PinsStandOnTheirPointsWithTheirImages) {
    MapView map(Rect{0, 0, 320, 460});
    map.setCenterCoordinate(kCentre);
    const MapPin pins[] = {{"人民广场", kCentre, MapView::kStartPinTag},
                           {"南京东路", {kCentre.latitude + 0.0005, kCentre.longitude + 0.0005}, 0},
                           {"外滩", {kCentre.latitude - 0.0005, kCentre.longitude + 0.001}, MapView::kEndPinTag}};
    for (const MapPin& p : pins) map.addPin(p);
    ASSERT_EQ(map.pins().size(), 3u);
    const char* images[] = {"icon_line_start.png", "icon_map_pin.png", "icon_line_end.png"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(pins[i].title);
        Button* b = map.pinButton(i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->tag(), pins[i].tag);
        EXPECT_EQ(MapView::pinImageName(b->tag()), images[i]);
        const Point foot = map.pointForCoordinate(pins[i].coordinate);
        EXPECT_NEAR(b->frame().midX(), foot.x, 1e-9);
        EXPECT_NEAR(b->frame().maxY(), foot.y, 1e-9);
    }
    EXPECT_EQ(map.pinButton(3), nullptr);
    // The pins follow the centre.
    map.setCenterCoordinate(pins[2].coordinate);
    EXPECT_NEAR(map.pinButton(2)->frame().midX(), 160, 1e-9);
    EXPECT_NEAR(map.pinButton(2)->frame().maxY(), 230, 1e-9);
    map.removeAllPins();
    EXPECT_TRUE(map.pins().empty());
    EXPECT_EQ(map.pinButton(0), nullptr);
}

TEST(MapViewTest, ATappedPinsAccessoryIsReported) {
    MapView map(Rect{0, 0, 320, 460});
    RecordingDelegate delegate;
    map.setDelegate(&delegate);
    map.setCenterCoordinate(kCentre);
    map.addPin(MapPin{"人民广场", kCentre, MapView::kStartPinTag});
    map.addPin(MapPin{"外滩", {kCentre.latitude, kCentre.longitude + 0.0005}, MapView::kEndPinTag});
    EXPECT_EQ(map.calloutAccessory(), nullptr);
    map.pinButton(1)->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    ASSERT_EQ(map.selectedPin(), std::optional<std::size_t>(1));
    ASSERT_NE(map.calloutTitle(), nullptr);
    EXPECT_EQ(map.calloutTitle()->text(), "外滩");
    ASSERT_NE(map.calloutAccessory(), nullptr);
    // The callout stands above its pin.
    const Rect pin = map.pinButton(1)->frame();
    const Rect callout = map.calloutAccessory()->superview()->frame();
    EXPECT_NEAR(callout.midX(), pin.midX(), 1e-9);
    EXPECT_LT(callout.maxY(), pin.minY());
    map.calloutAccessory()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_EQ(delegate.tapped, std::vector<std::string>{"外滩"});
    // Another pin's callout replaces the first; removing the pins closes it.
    map.pinButton(0)->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_EQ(map.calloutTitle()->text(), "人民广场");
    map.removeAllPins();
    EXPECT_EQ(map.calloutAccessory(), nullptr);
    EXPECT_FALSE(map.selectedPin());
}

}  // namespace map_view_test
}  // namespace kest
