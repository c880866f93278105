#pragma once
// The application's one wrapper over the map kit. The shared instance owns
// the one map view of the process and lends it to one screen at a time
// (showInView: the screen that asks last holds it), keeps it alive hidden in
// the window while a long-lived listener (the arrival alarm) needs user
// positions, asks for the user's position and caches the last fix,
// reverse-geocodes coordinates into a normalised city name, a street name
// and a one-line address, runs place searches, and shows station pins.
//
// Listeners sit in three slots, none retained: the normal slot (the screen
// that shows or drives the map), the whereAmI slot (one-shot, for the next
// user position) and the longTime slot (stays bound across screens). Each
// callback goes to the slots of its row, in order, skipping empty ones:
//
//   mapDidLoad, region will/did change, didFindPosition,
//   didFailToLocateUser, didSelectStation,
//   didLocateCity then didLocateAddress      normal, then longTime
//   didUpdateUserCoordinate                  whereAmI (then cleared), then longTime
//
// A WhereAmI with forceLocate false and no fix yet reports a failure to
// locate (to the asker first), never the point (0, 0).
//
// The application object's gpsCity is the city of the last reverse geocode
// ("" when it found none), and "" too once the location source reports that
// it cannot locate; that report also posts "reloadGPSCity".
//
// A request of WhereAmI with forceLocate that has no fix kLocateTimeout
// seconds (of the main run loop's clock) after it was made fails the same
// way, for a positioning service that neither finds the position nor gives
// up; the user location stays on, so a fix that comes later is still taken.
// A request made while an earlier one still waits shares its wait (so the
// alarm's requests, more frequent than the timeout, cannot put the failure
// off for ever); a fix, a failure or the map view's deletion ends the wait,
// and the next request starts a new one.
//
// Everything runs on the main thread, except cacheUserLocation(), which any
// thread may read. No operation fails visibly: without a map view, pins and
// centring do nothing and getCenterCoordinate() is (0, 0).

#include "core/city_data.h"
#include "platform/foundation/weak_call.h"
#include "platform/map/coordinate.h"
#include "platform/map/location_source.h"
#include "platform/map/map_search.h"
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
class LongPressGestureRecognizer;
class Timer;

// The kit's fix of the user's position.
using UserLocation = MapUserLocation;
// The map view the control lends.
using MapKitView = MapView;

// A pin of the map control: a point annotation with a tag (0 unless set;
// 101 marks a line's first stop, 102 its last).
class CustomPointAnnotation : public PointAnnotation {
public:
    using PointAnnotation::PointAnnotation;
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

private:
    int tag_ = 0;
};

// Every operation is optional: the default bodies do nothing.
class MapControlDelegate {
public:
    // A delegate that goes is forgotten by the shared map control, so a
    // screen released while it still has the map is never called.
    virtual ~MapControlDelegate();
    virtual void mapDidLoad(MapControl& /*map*/) {}
    virtual void mapDidChangeRegion(MapControl& /*map*/) {}
    virtual void mapWillChangeRegion(MapControl& /*map*/) {}
    // Never sent by the map control; screens call their own.
    virtual void mapControlOnTap(MapControl& /*map*/) {}
    virtual void mapControlDidFindPosition(MapControl& /*map*/, const std::vector<StationPointPair>& /*places*/) {}
    virtual void mapControlDidUpdateUserCoordinate(MapControl& /*map*/, Coordinate /*coordinate*/) {}
    virtual void mapControlDidFailToLocateUserWithError(MapControl& /*map*/, const std::string& /*error*/) {}
    // The accessory of a pin's callout was tapped; `station` is the pin's title.
    virtual void mapControlDidSelectStation(MapControl& /*map*/, const std::string& /*station*/) {}
    virtual void mapControlDidLocateCity(MapControl& /*map*/, const std::string& /*city*/) {}
    virtual void mapControlDidLocateAddress(MapControl& /*map*/, const std::string& /*address*/) {}
};

class MapControl : private MapViewDelegate, private MapSearchDelegate {
public:
    static constexpr int kLineStartTag = 101;
    static constexpr int kLineEndTag = 102;
    static constexpr const char* kLineStartImage = "icon_line_start.png";
    static constexpr const char* kLineEndImage = "icon_line_end.png";
    static constexpr const char* kMyLocationTitle = "我的位置";
    static constexpr const char* kFingerPointTitle = "选择此点";
    static constexpr int kCitySearchPageCapacity = 30;
    static constexpr int kNearSearchPageCapacity = 15;
    static constexpr double kDefaultMapWidth = 320;
    static constexpr double kDefaultMapHeight = 480;
    // Seconds a request of the user's position waits for a fix before it
    // counts as a failure.
    static constexpr double kLocateTimeout = 20;

    // What a test geocoder finds at a point: the street and the city as the
    // map kit writes it.
    struct Placemark {
        std::string streetName;
        std::string city;
    };
    using LocationProvider = std::function<std::optional<Coordinate>()>;
    using Geocoder = std::function<std::optional<Placemark>(Coordinate)>;

    static MapControl& sharedMap();

    // --- lending the map ------------------------------------------------------------------
    // newMap; the listener takes the normal slot; loadCoordinates (which may
    // announce mapDidLoad before the map is in the view); the map view moves
    // into `target` at (0, 0) with its size, zoom level 16, shown, topmost.
    void showInView(View& target, MapControlDelegate* delegate);
    // Clears the normal and whereAmI slots; with a longTime listener the map
    // view is parked hidden in the window, else deleted.
    void removeFromView();
    // newMap; the longTime slot takes the listener; an unplaced map view is
    // parked hidden in the window; loadCoordinates.
    void bindLongTimeDelegate(MapControlDelegate* delegate);
    // deleteMap, also while a screen shows the map.
    void unbindLongTimeDelegate();

    // --- position and address ------------------------------------------------------------------
    // newMap; a listener takes the whereAmI slot (and, with forceLocate, the
    // normal slot). forceLocate: locating restarts and the fix comes later;
    // otherwise the cached fix is handled at once, inside the call.
    void WhereAmI(MapControlDelegate* delegate);
    // Reverse-geocodes the coordinate; the answer comes later.
    void getAddress(Coordinate coordinate);
    // The listener takes the normal slot first (nullptr clears it).
    void getAddress(Coordinate coordinate, MapControlDelegate* delegate);
    // The last fix; none before the first. Any thread.
    std::optional<UserLocation> cacheUserLocation() const;
    // One-line address and street of the last reverse geocode; none / ""
    // before the first.
    const std::optional<std::string>& homeAddress() const { return homeAddress_; }
    std::string streetName() const { return streetName_.value_or(""); }

    // --- map contents ------------------------------------------------------------------------
    void setCenterCoordinate(Coordinate coordinate);
    Coordinate getCenterCoordinate() const;
    // Replaces the station pins: one pin per pair titled with its name,
    // skipping pairs whose latitude or longitude is 0; with forLine the
    // first pair's pin is tagged 101, failing that the last pair's 102.
    void displayStations(const std::vector<StationPointPair>& stations, bool forLine);
    // Place search in the current city (30 a page), or within `radius`
    // metres of `center` (15 a page); the answer comes later.
    void searchPosition(const std::string& keyword);
    void searchPosition(const std::string& keyword, Coordinate center, int radius);

    // --- properties ----------------------------------------------------------------------------
    const std::shared_ptr<MapKitView>& mapView() const { return mapView_; }
    bool hasMap() const { return mapView_ != nullptr; }
    MapControlDelegate* normalDelegate() const { return normalDelegate_; }
    MapControlDelegate* delegate() const { return normalDelegate_; }
    MapControlDelegate* whereAmIDelegate() const { return whereAmIDelegate_; }
    MapControlDelegate* longTimeDelegate() const { return longTimeDelegate_; }
    bool already() const { return already_; }
    bool pickMyHome() const { return pickMyHome_; }
    void setPickMyHome(bool pick) { pickMyHome_ = pick; }
    bool forceLocate() const { return forceLocate_; }
    void setForceLocate(bool force) { forceLocate_ = force; }
    // The station pins placed since the map view was made.
    const std::vector<std::shared_ptr<CustomPointAnnotation>>& annotations() const { return annotations_; }
    const std::shared_ptr<CustomPointAnnotation>& myLocationPoint() const { return myLocationPoint_; }
    const std::shared_ptr<CustomPointAnnotation>& fingerPoint() const { return fingerPoint_; }
    LongPressGestureRecognizer* longPressRecognizer() const { return longPressRecognizer_.lock().get(); }

    // --- test hooks ---------------------------------------------------------------------------------
    // Positions come from `provider` in place of the simulated location.
    void setLocationSource(LocationProvider provider);
    // Reverse geocoding answers from `geocoder` (nullopt: an error) in place
    // of the city's stations; place searches find nothing.
    void setGeocoder(Geocoder geocoder);
    // Back to a fresh control: no map, no slots, no cached fix or address,
    // the simulated location and the station search of the city.
    void reset();

private:
    MapControl();

    void newMap();
    void deleteMap();
    void loadCoordinates();
    void initMapDone();
    void handleFix(const UserLocation& location);
    void mapViewOnLongPress(GestureRecognizer& g);
    MapSearch& search();
    // Hands the map view the current city's schematic (offline only) and
    // base map; a map without a position fix moves to the middle of a city
    // it did not show before.
    void refreshSchematic();
    // The middle of the current city as the map draws it: its schematic,
    // else the bounds of its base map; none when the map draws neither.
    std::optional<Coordinate> cityCentre() const;
    void reportFailure(const std::string& error, MapControlDelegate* asker);
    // No located city (gpsCity ""), "reloadGPSCity", and the normal then
    // longTime listener hear the failure.
    void reportFailureToLocate(const std::string& error);
    // The wait of the latest position request (see kLocateTimeout).
    void startLocateTimer();
    void cancelLocateTimer();
    void locateTimedOut();
    // Sends `call` to the normal listener, then the longTime one.
    void toNormalThenLongTime(const std::function<void(MapControlDelegate&)>& call);

    // MapViewDelegate
    void mapViewRegionWillChange(MapView& map, bool animated) override;
    void mapViewRegionDidChange(MapView& map, bool animated) override;
    void mapViewDidUpdateUserLocation(MapView& map, const MapUserLocation& location) override;
    void mapViewDidFailToLocateUser(MapView& map, const std::string& error) override;
    std::optional<PinStyle> mapViewStyleForAnnotation(MapView& map, const PointAnnotation& a) override;
    void mapViewAnnotationViewForBubble(MapView& map, PinView& pin) override;
    // MapSearchDelegate
    void onGetAddrResult(MapSearch& search, const AddressComponent& address, int error) override;
    void onGetPoiResult(MapSearch& search, const std::vector<PoiPage>& pages, PoiSearchType type, int error) override;

    friend class MapControlDelegate;
    // Clears every reference to `delegate` (its destructor).
    void forget(const MapControlDelegate* delegate);

    MapControlDelegate* normalDelegate_ = nullptr;
    MapControlDelegate* whereAmIDelegate_ = nullptr;
    MapControlDelegate* longTimeDelegate_ = nullptr;
    std::weak_ptr<LongPressGestureRecognizer> longPressRecognizer_;
    bool already_ = false;
    bool pickMyHome_ = false;
    bool forceLocate_ = true;
    std::shared_ptr<MapKitView> mapView_;
    std::unique_ptr<MapSearch> mapSearch_;
    std::vector<std::shared_ptr<CustomPointAnnotation>> annotations_;
    std::shared_ptr<CustomPointAnnotation> myLocationPoint_;
    std::shared_ptr<CustomPointAnnotation> fingerPoint_;
    mutable std::mutex cacheMutex_;  // guards cacheUserLocation_
    std::optional<UserLocation> cacheUserLocation_;
    std::optional<std::string> homeAddress_;
    std::optional<std::string> streetName_;
    // The schematic drawn, and the network it was built from.
    std::shared_ptr<const CityNetwork> schematicNetwork_;
    std::shared_ptr<const MapSchematic> schematic_;
    std::shared_ptr<Timer> locateTimer_;
    LifetimeAnchor anchor_;
};

}  // namespace kest
