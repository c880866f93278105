#pragma once
// The one wrapper over the map: the user's location (one-shot requests with
// a cached last fix), reverse geocoding of a coordinate, and the map view
// the screens show. Callbacks arrive on the main thread.
//
// Where positions and addresses come from is pluggable: the desktop has no
// positioning hardware, so without a location source a request for the
// user's position fails, and without a geocoder an address look-up finds
// nothing.

#include "core/city_data.h"
#include "platform/map/coordinate.h"
#include "platform/map/map_view.h"
#include "platform/ui/view.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kest {

class MapControl;

// A fix of the user's position.
struct UserLocation {
    Coordinate coordinate;
};

// The map itself (platform/map's MapView).
using MapKitView = MapView;

class MapControlDelegate {
public:
    virtual ~MapControlDelegate() = default;
    virtual void mapControlDidUpdateUserCoordinate(MapControl& /*map*/, Coordinate /*coordinate*/) {}
    virtual void mapControlDidFailToLocateUserWithError(MapControl& /*map*/, const std::string& /*error*/) {}
    virtual void mapControlDidLocateAddress(MapControl& /*map*/, const std::string& /*address*/) {}
    // The lent map view is ready for pins (showInView).
    virtual void mapDidLoad(MapControl& /*map*/) {}
    // The bubble of a station's pin was tapped; `station` is the pin's title.
    virtual void mapControlDidSelectStation(MapControl& /*map*/, const std::string& /*station*/) {}
};

class MapControl : private MapViewDelegate {
public:
    // Pin tags of a line's first and last station.
    static constexpr int kLineStartTag = MapView::kStartPinTag;
    static constexpr int kLineEndTag = MapView::kEndPinTag;

    // What a reverse geocoding finds: the address text and its city.
    struct Placemark {
        std::string address;
        std::string city;
    };
    using LocationSource = std::function<std::optional<Coordinate>()>;
    using Geocoder = std::function<std::optional<Placemark>(Coordinate)>;

    static MapControl& sharedMap();

    // Locates the user once: the delegate hears the cached fix at once when
    // there is one, otherwise the outcome of a new fix (on the main thread).
    void WhereAmI(MapControlDelegate* delegate);
    // The last fix, none before the first. Any thread may read it.
    std::optional<UserLocation> cacheUserLocation() const;
    // Reverse-geocodes the coordinate: the delegate hears the address; the
    // application object's gpsCity becomes the found city ("" when none).
    void getAddress(Coordinate coordinate, MapControlDelegate* delegate);
    // The street of the last address found (the geocoder's address text);
    // "" before the first. Main thread.
    std::string streetName() const { return streetName_; }

    // The map view, made when first needed.
    const std::shared_ptr<MapKitView>& mapView();
    bool hasMap() const { return mapView_ != nullptr; }
    // Clears the delegates and deletes the map, unless the arrival alarm
    // holds the wrapper: then the map is taken out of its view, hidden and kept.
    void removeFromView();
    // Lends the map view to `target`: the delegate becomes the normal
    // delegate, zoom level 16, the map fills the target, shown; the delegate
    // hears mapDidLoad at once.
    void showInView(View& target, MapControlDelegate* delegate);
    // Centres the map view (made when needed) on a coordinate.
    void setCenterCoordinate(Coordinate coordinate);
    // Replaces the pins placed before with one pin per pair titled with its
    // name, skipping pairs whose latitude or longitude is 0; with forLine the
    // first pair's pin is tagged kLineStartTag and the last's kLineEndTag.
    void displayStations(const std::vector<StationPointPair>& stations, bool forLine);
    void setHeldByBusRing(bool held) { heldByBusRing_ = held; }
    bool heldByBusRing() const { return heldByBusRing_; }

    MapControlDelegate* delegate() const { return delegate_; }
    void setDelegate(MapControlDelegate* d) { delegate_ = d; }
    MapControlDelegate* oneShotDelegate() const { return oneShot_; }

    void setLocationSource(LocationSource source) { locationSource_ = std::move(source); }
    void setGeocoder(Geocoder geocoder) { geocoder_ = std::move(geocoder); }
    // Forgets the fix, the map, the delegates and the sources (tests).
    void reset();

private:
    MapControl() = default;
    void deliverFix(std::optional<Coordinate> fix);
    void mapViewCalloutAccessoryTapped(MapView& map, const MapPin& pin) override;

    mutable std::mutex cacheMutex_;  // guards cache_
    std::optional<UserLocation> cache_;
    std::shared_ptr<MapKitView> mapView_;
    MapControlDelegate* delegate_ = nullptr;
    MapControlDelegate* oneShot_ = nullptr;
    MapControlDelegate* addressDelegate_ = nullptr;
    bool heldByBusRing_ = false;
    std::string streetName_;
    LocationSource locationSource_;
    Geocoder geocoder_;
};

}  // namespace kest
