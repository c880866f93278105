#pragma once
// The map view: a plain background (no tiles are drawn) centred on a
// coordinate at an integer zoom level, with pins placed at their projected
// points. A tap on a pin opens its callout (the pin's title and an
// accessory button); a tap on the accessory is reported to the delegate.
//
// Projection: spherical Web Mercator, 256 points per tile, 2^zoom tiles
// across the world, the centre coordinate at the middle of the view. Pins
// follow the view's size, centre and zoom. Main thread only.

#include "platform/map/coordinate.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kest {

class MapView;

// One pin: its title (shown in the callout), its point and a tag.
struct MapPin {
    std::string title;
    Coordinate coordinate;
    int tag = 0;
};

class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    // The accessory of a pin's callout was tapped.
    virtual void mapViewCalloutAccessoryTapped(MapView& /*map*/, const MapPin& /*pin*/) {}
};

class MapView : public View {
public:
    static constexpr int kDefaultZoomLevel = 16;
    static constexpr double kTileSize = 256;
    // Image of a pin by its tag: 101 start, 102 end, others plain.
    static constexpr int kStartPinTag = 101;
    static constexpr int kEndPinTag = 102;
    static std::string pinImageName(int tag);

    explicit MapView(Rect frame = {});

    Coordinate centerCoordinate() const { return center_; }
    void setCenterCoordinate(Coordinate c);
    int zoomLevel() const { return zoom_; }
    // Clamped to 1..20.
    void setZoomLevel(int zoom);
    bool showsUserLocation() const { return showsUserLocation_; }
    void setShowsUserLocation(bool shows) { showsUserLocation_ = shows; }
    MapViewDelegate* delegate() const { return delegate_; }
    void setDelegate(MapViewDelegate* d) { delegate_ = d; }

    // --- pins ---------------------------------------------------------------
    void addPin(MapPin pin);
    void removeAllPins();
    const std::vector<MapPin>& pins() const { return pins_; }
    // The button standing for pin `index` (its tag is the pin's tag).
    Button* pinButton(std::size_t index) const;
    // Opens the callout of pin `index` (what a tap on the pin does).
    void selectPin(std::size_t index);
    std::optional<std::size_t> selectedPin() const { return selected_; }
    // The open callout's title label and accessory, null while none is open.
    Label* calloutTitle() const { return calloutTitle_.get(); }
    Button* calloutAccessory() const { return calloutAccessory_.get(); }

    // Where a coordinate falls in the view's bounds.
    Point pointForCoordinate(Coordinate c) const;

    void layoutSubviews() override;

protected:
    void frameDidChange(Rect oldFrame) override;

private:
    void placePins();
    void closeCallout();

    Coordinate center_;
    int zoom_ = kDefaultZoomLevel;
    bool showsUserLocation_ = true;
    MapViewDelegate* delegate_ = nullptr;
    std::vector<MapPin> pins_;
    std::vector<std::shared_ptr<Button>> pinButtons_;
    std::optional<std::size_t> selected_;
    std::shared_ptr<View> callout_;
    std::shared_ptr<Label> calloutTitle_;
    std::shared_ptr<Button> calloutAccessory_;
};

}  // namespace kest
