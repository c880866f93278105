/*
 * Implements the process-long shared map control. It creates the map view lazily, lends it to a
 * screen or parks it, and routes map-view and search callbacks to the three listener slots. A
 * position request goes from WhereAmI either straight to handleFix with the cached fix, or to a
 * restart of the user location guarded by the locate timer. The timer's expiry and the kit's
 * failure both end in reportFailureToLocate. Reverse geocodes land in onGetAddrResult and place
 * searches in onGetPoiResult. forget, reached through gSharedMap, clears the slots of delegates
 * destroyed early.
 */
#include "geo/map_control.h"

#include "core/city_db_control.h"
#include "geo/map_schematic_builder.h"
#include "geo/map_tiles_file.h"
#include "geo/station_map_search.h"
#include "platform/map/tile_cache.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/window.h"
#include "shell/app_delegate.h"
#include "shell/registry.h"

#include <atomic>
#include <algorithm>

namespace kest {

namespace {

// Every occurrence of `what` removed.
std::string removeAll(std::string text, const std::string& what) {
    // The next search starts at `at` again, not past it, because erase pulls the following text
    // into that place: "市市中" loses "市" twice and becomes "中".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
    return text;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The city of a reverse geocode as the app names it. A name the city list
// holds exactly as it is (演示市) stays; otherwise every "市" goes, and a few
// names are brought to the list's form.
std::string normaliseCity(const std::string& city) {
    // A name the city list knows is kept whole, so a city whose own name holds 市 is not cut. An
    // empty city skips the lookup and comes out as "".
    if (!city.empty() && CityDBControl::getPinyinWithCityName(city)) return city;
    std::string name = removeAll(city, "市");
    // The checks run on the name with 市 removed: "襄樊市" becomes "襄樊" and then "襄阳", and "香港特别行政区"
    // becomes "香港".
    if (name == "襄樊") return "襄阳";
    if (contains(name, "香港")) return "香港";
    if (contains(name, "澳门")) return "澳门";
    if (contains(name, "阿克苏")) return "阿克苏";
    return name;
}

// A geocoder given by a test, in place of the city's stations.
class GeocoderSearch : public MapSearchProvider {
public:
    explicit GeocoderSearch(MapControl::Geocoder geocoder) : geocoder_(std::move(geocoder)) {}
    // Only the city and street name are filled in, so onGetAddrResult builds a line of city plus
    // street. The answer is given synchronously, inside reverseGeocode.
    void reverseGeocode(Coordinate point, AddressDone done) override {
        const std::optional<MapControl::Placemark> found = geocoder_(point);
        if (!found) {
            done(AddressComponent{}, MapSearchError::kNotFound);
            return;
        }
        AddressComponent address;
        address.city = found->city;
        address.streetName = found->streetName;
        done(address, MapSearchError::kNone);
    }
    // Both searches answer at once with an empty list.
    void placesInCity(const std::string&, const std::string&, PlacesDone done) override { done({}); }
    void placesNear(const std::string&, Coordinate, int, PlacesDone done) override { done({}); }

private:
    MapControl::Geocoder geocoder_;
};

}  // namespace

namespace {
// Set once the shared map control exists (a delegate going before that has
// nothing to be forgotten by).
std::atomic<MapControl*> gSharedMap{nullptr};
}  // namespace

MapControl& MapControl::sharedMap() {
    // The static is initialised once, under the language's thread-safe rule for local statics.
    // Publishing the pointer lets delegate destructors find the control without creating it.
    static MapControl* map = [] {
        auto* made = new MapControl();  // lives as long as the process
        gSharedMap.store(made);
        return made;
    }();
    return *map;
}

MapControlDelegate::~MapControlDelegate() {
    // Before sharedMap has run, the load gives null, so a delegate destroyed then neither reaches
    // nor creates the control.
    if (MapControl* map = gSharedMap.load()) map->forget(this);
}

// One delegate may fill several slots, so each slot is checked on its own.
void MapControl::forget(const MapControlDelegate* delegate) {
    if (normalDelegate_ == delegate) normalDelegate_ = nullptr;
    if (whereAmIDelegate_ == delegate) whereAmIDelegate_ = nullptr;
    if (longTimeDelegate_ == delegate) longTimeDelegate_ = nullptr;
}

MapControl::MapControl() {
    // The station search is installed only when no provider is set yet, so a provider chosen
    // earlier stays.
    if (!MapSearch::provider()) MapSearch::setProvider(std::make_shared<StationMapSearch>());
}

// ---- slots ------------------------------------------------------------------------------------

void MapControl::toNormalThenLongTime(const std::function<void(MapControlDelegate&)>& call) {
    // Read each slot when its turn comes: the first listener may change them.
    if (MapControlDelegate* normal = normalDelegate_) call(*normal);
    // A delegate that sits in both slots is called twice here, unlike in reportFailure, which
    // skips repeats.
    if (MapControlDelegate* longTime = longTimeDelegate_) call(*longTime);
}

// ---- the map view's life ---------------------------------------------------------------------------

void MapControl::newMap() {
    // A view is made once per life between deleteMap calls. It starts hidden until a screen shows
    // it, and its delegate is set before refreshSchematic touches it.
    if (!mapView_) {
        mapView_ = std::make_shared<MapKitView>(Rect{0, 0, kDefaultMapWidth, kDefaultMapHeight});
        mapView_->setHidden(true);
        mapView_->setDelegate(this);
        refreshSchematic();
        // The map centres on the city even when a fix is cached; refreshSchematic, by contrast,
        // leaves a map with a cached fix where it is.
        if (const std::optional<Coordinate> centre = cityCentre()) mapView_->setCenterCoordinate(*centre);
    }
    // The weak pointer expires with the view that held the recognizer, so a new view after
    // deleteMap gets its own. A pickMyHome set after the view exists takes effect at the next
    // newMap.
    if (pickMyHome_ && longPressRecognizer_.expired()) {
        auto recognizer =
            std::make_shared<LongPressGestureRecognizer>([this](GestureRecognizer& g) { mapViewOnLongPress(g); });
        mapView_->addGestureRecognizer(recognizer);
        longPressRecognizer_ = recognizer;
    }
}

// Takes the station pins and the picked point off the map.
static void removeScreenPins(MapView& map, std::vector<std::shared_ptr<CustomPointAnnotation>>& pins,
                             std::shared_ptr<CustomPointAnnotation>& finger) {
    // Pins are taken off the map before the lists are dropped; the my-location pin is left alone
    // here.
    for (const auto& pin : pins) map.removeAnnotation(pin.get());
    pins.clear();
    if (finger) map.removeAnnotation(finger.get());
    finger.reset();
}

void MapControl::deleteMap() {
    // The timer is cancelled first so locateTimedOut cannot run against a view being torn down.
    // already_ goes false so the next loadCoordinates announces mapDidLoad again. The whereAmI
    // slot is left as it is.
    cancelLocateTimer();
    already_ = false;
    normalDelegate_ = nullptr;
    longTimeDelegate_ = nullptr;
    if (mapView_) {
        mapView_->removeFromSuperview();
        removeScreenPins(*mapView_, annotations_, fingerPoint_);
        if (myLocationPoint_) mapView_->removeAnnotation(myLocationPoint_.get());
        mapView_->setShowsUserLocation(false);
        // With the delegate detached, the kit calls nothing on this control for the released view.
        mapView_->setDelegate(nullptr);
    }
    mapView_.reset();
    // The lists are cleared even without a view, because displayStations keeps pins when no view
    // exists.
    annotations_.clear();
    myLocationPoint_.reset();
    fingerPoint_.reset();
}

void MapControl::refreshSchematic() {
    CityData* data = CityData::shared();
    const CityState state = data ? data->cityState() : CityState{};
    // Online the network may still be an earlier city's: nothing is drawn.
    std::shared_ptr<const CityNetwork> network = state.localDB ? state.network : nullptr;
    // The schematic is rebuilt only when the network pointer changes, so repeated calls for one
    // city reuse it; a null network gives a null schematic.
    if (network != schematicNetwork_) {
        schematicNetwork_ = network;
        schematic_ = network ? MapSchematicBuilder::build(*network) : nullptr;
    }
    if (!mapView_) return;
    // sameCity is taken before setSchematic replaces the view's schematic. Moving offline from
    // city A to city B makes it false, so the map recentres unless a fix is cached.
    const bool sameCity = mapView_->schematic() == schematic_;
    const std::filesystem::path tilesBefore = mapView_->tilesFile();
    mapView_->setSchematic(schematic_);
    mapView_->setTilesFile(MapTilesFile::forCity(state.eCity));
    // Another city under a map that has no position to show: its middle.
    if ((!sameCity || mapView_->tilesFile() != tilesBefore) && !cacheUserLocation())
        if (const std::optional<Coordinate> centre = cityCentre()) mapView_->setCenterCoordinate(*centre);
}

std::optional<Coordinate> MapControl::cityCentre() const {
    // An empty schematic falls through to the base map's bounds.
    if (schematic_ && !schematic_->isEmpty()) return schematic_->center();
    // Online there is no schematic; the base map still covers the city.
    const TileCache* tiles = mapView_ ? mapView_->tileCache() : nullptr;
    if (!tiles || !tiles->pack()) return std::nullopt;
    const std::optional<TilePack::Bounds>& bounds = tiles->pack()->bounds();
    if (!bounds) return std::nullopt;
    // The middle is a plain average of the corners: south-west (30, 120) and north-east (32, 122)
    // give (31, 121).
    return Coordinate{(bounds->southWest.latitude + bounds->northEast.latitude) / 2,
                      (bounds->southWest.longitude + bounds->northEast.longitude) / 2};
}

void MapControl::loadCoordinates() {
    refreshSchematic();
    CityData* data = CityData::shared();
    // With coordinates present and checked, mapDidLoad waits for a later main-queue turn.
    // Otherwise it is sent synchronously inside the caller, which in showInView is before the view
    // is placed.
    if (data && data->hasCoordinate() && data->checkCoordinate()) {
        // The map is ready on a later turn, for whoever holds the slots then.
        MainQueue::async([this] { initMapDone(); });
        return;
    }
    initMapDone();
}

void MapControl::initMapDone() {
    // already_ is set before the listeners run, so they see it true.
    already_ = true;
    toNormalThenLongTime([this](MapControlDelegate& d) { d.mapDidLoad(*this); });
}

void MapControl::showInView(View& target, MapControlDelegate* delegate) {
    newMap();
    normalDelegate_ = delegate;
    loadCoordinates();
    // A mapDidLoad listener may call removeFromView or deleteMap. The local copy keeps the view
    // alive through the steps below.
    if (!mapView_) return;  // a listener deleted it
    const std::shared_ptr<MapKitView> map = mapView_;
    // Removing the view first takes it out of any earlier parent (the window or another screen),
    // so adding it again makes it topmost.
    map->removeFromSuperview();
    map->setZoomLevel(MapView::kDefaultZoomLevel);
    // The frame takes the target's size at its origin; the autoresizing mask then follows later
    // size changes.
    map->setFrame(Rect{0, 0, target.frame().width(), target.frame().height()});
    map->setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleHeight);
    map->setHidden(false);
    target.addSubview(map);
}

void MapControl::removeFromView() {
    normalDelegate_ = nullptr;
    whereAmIDelegate_ = nullptr;
    if (!longTimeDelegate_) {
        deleteMap();
        return;
    }
    if (!mapView_) return;
    // The monitor keeps the map; the pins of the screen that gave it back go
    // with that screen.
    removeScreenPins(*mapView_, annotations_, fingerPoint_);
    mapView_->removeFromSuperview();
    mapView_->setHidden(true);
    // Without an application object or window, the view stays detached but alive in mapView_.
    if (AppDelegate* app = AppDelegate::shared())
        if (const auto& window = app->window()) window->addSubview(mapView_);
}

void MapControl::bindLongTimeDelegate(MapControlDelegate* delegate) {
    newMap();
    longTimeDelegate_ = delegate;
    // A view already shown by a screen stays there; only a view without a parent is parked. newMap
    // guarantees mapView_ is set here.
    if (!mapView_->superview()) {
        mapView_->setHidden(true);
        if (AppDelegate* app = AppDelegate::shared())
            if (const auto& window = app->window()) window->addSubview(mapView_);
    }
    loadCoordinates();
}

void MapControl::unbindLongTimeDelegate() { deleteMap(); }

// ---- the user's position -------------------------------------------------------------------------

std::optional<UserLocation> MapControl::cacheUserLocation() const {
    // Locked because any thread may read the fix; the result is a copy.
    std::lock_guard<std::mutex> lock(cacheMutex_);
    return cacheUserLocation_;
}

void MapControl::WhereAmI(MapControlDelegate* delegate) {
    newMap();
    // A null delegate keeps the earlier whereAmI listener.
    if (delegate) whereAmIDelegate_ = delegate;
    if (forceLocate_) {
        if (delegate) normalDelegate_ = delegate;
        // Off and on again: a fresh fix comes later.
        const bool waiting = locateTimer_ && mapView_->showsUserLocation();
        mapView_->setShowsUserLocation(false);
        mapView_->setShowsUserLocation(true);
        if (!waiting) startLocateTimer();
        return;
    }
    if (const std::optional<UserLocation> cached = cacheUserLocation()) {
        // The cached fix is handled synchronously. Through loadCoordinates this may announce
        // mapDidLoad before the whereAmI listener hears the coordinate.
        handleFix(*cached);
        return;
    }
    // No fix yet: a failure, not the point (0, 0).
    reportFailure(LocationSource::kFailureText, whereAmIDelegate_);
}

void MapControl::reportFailure(const std::string& error, MapControlDelegate* asker) {
    // The asker's slot is cleared before the call, so a listener that asks again inside it keeps
    // its new request. Each delegate hears the failure once: with A in whereAmI and normal and B
    // in longTime, A and B are called once each.
    if (asker) {
        whereAmIDelegate_ = nullptr;
        asker->mapControlDidFailToLocateUserWithError(*this, error);
    }
    if (MapControlDelegate* normal = normalDelegate_; normal && normal != asker)
        normal->mapControlDidFailToLocateUserWithError(*this, error);
    if (MapControlDelegate* longTime = longTimeDelegate_; longTime && longTime != asker && longTime != normalDelegate_)
        longTime->mapControlDidFailToLocateUserWithError(*this, error);
}

void MapControl::handleFix(const UserLocation& location) {
    {
        std::lock_guard<std::mutex> lock(cacheMutex_);
        // The cache is set before loadCoordinates and the listeners. Callbacks then read the new
        // fix, and refreshSchematic sees a fix and does not recentre.
        cacheUserLocation_ = location;
    }
    loadCoordinates();
    if (mapView_) {
        // There is one my-location pin per view, made at the first fix and moved afterwards.
        if (!myLocationPoint_) {
            myLocationPoint_ = std::make_shared<CustomPointAnnotation>(kMyLocationTitle, location.coordinate);
            mapView_->addAnnotation(myLocationPoint_);
        }
        myLocationPoint_->setCoordinate(location.coordinate);
    }
    // The slot is cleared before the call, so a WhereAmI made inside the callback stands. A
    // longTime listener that also asked is called twice.
    MapControlDelegate* asker = whereAmIDelegate_;
    whereAmIDelegate_ = nullptr;
    if (asker) asker->mapControlDidUpdateUserCoordinate(*this, location.coordinate);
    if (MapControlDelegate* longTime = longTimeDelegate_)
        longTime->mapControlDidUpdateUserCoordinate(*this, location.coordinate);
}

void MapControl::mapViewDidUpdateUserLocation(MapView& /*map*/, const MapUserLocation& location) {
    // A fix ends the wait before it is handled.
    cancelLocateTimer();
    handleFix(location);
}

void MapControl::mapViewDidFailToLocateUser(MapView& map, const std::string& error) {
    cancelLocateTimer();
    // The location is switched off, so the next forced WhereAmI finds no wait and starts a new
    // timer.
    map.setShowsUserLocation(false);
    reportFailureToLocate(error);
}

void MapControl::reportFailureToLocate(const std::string& error) {
    // Where the user is cannot be known now: no located city, and the city
    // chooser says so instead of waiting for one.
    if (AppDelegate* app = AppDelegate::shared()) app->setGpsCity(std::string());
    Registry::post(NotificationName::kReloadGPSCity);
    toNormalThenLongTime(
        [this, &error](MapControlDelegate& d) { d.mapControlDidFailToLocateUserWithError(*this, error); });
}

void MapControl::startLocateTimer() {
    cancelLocateTimer();
    // The watch of anchor_ lets the callback do nothing once the control's anchor is gone.
    locateTimer_ = RunLoop::main().addTimer(kLocateTimeout, false, [this, alive = anchor_.watch()](Timer&) {
        if (!alive.expired()) locateTimedOut();
    });
}

void MapControl::cancelLocateTimer() {
    // Resetting the pointer marks "no wait" for WhereAmI, which reads locateTimer_ to decide
    // whether to start one.
    if (locateTimer_) locateTimer_->invalidate();
    locateTimer_.reset();
}

void MapControl::locateTimedOut() {
    // Cleared first, so any later request starts a new wait.
    locateTimer_.reset();
    // A screen that switched the user location off has withdrawn its request.
    if (!mapView_ || !mapView_->showsUserLocation()) return;
    Log::info("location: no position %g s after the request; locating failed for now", kLocateTimeout);
    // The user location stays on: the service may still find the position.
    reportFailureToLocate(LocationSource::kFailureText);
}

// ---- addresses and searches ------------------------------------------------------------------------

MapSearch& MapControl::search() {
    // The search is made lazily with this control as its delegate; reset drops it.
    if (!mapSearch_) {
        mapSearch_ = std::make_unique<MapSearch>();
        mapSearch_->setDelegate(this);
    }
    return *mapSearch_;
}

void MapControl::getAddress(Coordinate coordinate) { search().reverseGeocode(coordinate); }

void MapControl::getAddress(Coordinate coordinate, MapControlDelegate* delegate) {
    normalDelegate_ = delegate;
    getAddress(coordinate);
}

void MapControl::onGetAddrResult(MapSearch& /*search*/, const AddressComponent& address, int error) {
    // On an error the city and district are empty, but the street name and number are still used.
    // For example, city "襄樊市", district "", street "人民路" and number "1号" set gpsCity to "襄阳" and
    // the line to "襄阳人民路1号".
    const std::string city = error != 0 ? std::string() : normaliseCity(address.city);
    const std::string district = error != 0 ? std::string() : address.district;
    if (AppDelegate* app = AppDelegate::shared()) app->setGpsCity(city);
    streetName_ = address.streetName;
    homeAddress_ = city + district + address.streetName + address.streetNumber;
    // The copy keeps the line stable if a listener starts another geocode that answers
    // synchronously and replaces homeAddress_.
    const std::string line = *homeAddress_;
    // Every listener hears the city before any listener hears the address.
    toNormalThenLongTime([this, &city](MapControlDelegate& d) { d.mapControlDidLocateCity(*this, city); });
    toNormalThenLongTime([this, &line](MapControlDelegate& d) { d.mapControlDidLocateAddress(*this, line); });
}

void MapControl::searchPosition(const std::string& keyword) {
    // The page capacity is shared by all later searches until it is set again; reset restores the
    // default.
    MapSearch::setPageCapacity(kCitySearchPageCapacity);
    AppDelegate* app = AppDelegate::shared();
    // Without an application object or current city, the search runs with an empty city name.
    search().poiSearchInCity(app ? app->currentCity().value_or("") : std::string(), keyword, 0);
}

void MapControl::searchPosition(const std::string& keyword, Coordinate center, int radius) {
    MapSearch::setPageCapacity(kNearSearchPageCapacity);
    search().poiSearchNearBy(keyword, center, radius, 0);
}

void MapControl::onGetPoiResult(MapSearch& /*search*/, const std::vector<PoiPage>& pages, PoiSearchType /*type*/,
                                int /*error*/) {
    std::vector<StationPointPair> places;
    // Only the first page is used, and the error and type are ignored, so an error without pages
    // gives listeners an empty list.
    if (!pages.empty()) {
        for (const PoiInfo& poi : pages.front())
            places.push_back(StationPointPair{
                poi.name, StationPoint{static_cast<float>(poi.pt.latitude), static_cast<float>(poi.pt.longitude)}});
    }
    toNormalThenLongTime([this, &places](MapControlDelegate& d) { d.mapControlDidFindPosition(*this, places); });
}

// ---- map contents ----------------------------------------------------------------------------------

void MapControl::setCenterCoordinate(Coordinate coordinate) {
    if (mapView_) mapView_->setCenterCoordinate(coordinate);
}

Coordinate MapControl::getCenterCoordinate() const { return mapView_ ? mapView_->centerCoordinate() : Coordinate{}; }

void MapControl::displayStations(const std::vector<StationPointPair>& stations, bool forLine) {
    // Old pins leave the map only when a view exists; the list is cleared either way.
    if (mapView_)
        for (const auto& pin : annotations_) mapView_->removeAnnotation(pin.get());
    annotations_.clear();
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const StationPointPair& pair = stations[i];
        // A skipped pair still counts in `i`, so with forLine and a first pair at 0, no pin is
        // tagged 101. A single pair with forLine is tagged 101 only.
        if (pair.point.x == 0 || pair.point.y == 0) continue;
        auto pin = std::make_shared<CustomPointAnnotation>(pair.name, Coordinate{pair.point.x, pair.point.y});
        if (forLine && i == 0)
            pin->setTag(kLineStartTag);
        else if (forLine && i + 1 == stations.size())
            pin->setTag(kLineEndTag);
        // Pins are kept even without a view, but a view made later does not receive them.
        if (mapView_) mapView_->addAnnotation(pin);
        annotations_.push_back(pin);
    }
}

std::optional<PinStyle> MapControl::mapViewStyleForAnnotation(MapView& /*map*/, const PointAnnotation& a) {
    PinStyle style;
    // The style goes by title, so any pin titled "我的位置" is drawn red and selected.
    if (a.title() == kMyLocationTitle) {
        style.pinColor = PinStyle::kRed;
        style.selected = true;
        return style;
    }
    if (a.title() == kFingerPointTitle) {
        style.pinColor = PinStyle::kPurple;
        return style;
    }
    style.pinColor = PinStyle::kGreen;
    // Only custom pins carry a tag; any other annotation stays green with the kit's default image.
    if (const auto* pin = dynamic_cast<const CustomPointAnnotation*>(&a)) {
        if (pin->tag() == kLineStartTag) style.image = kLineStartImage;
        if (pin->tag() == kLineEndTag) style.image = kLineEndImage;
    }
    return style;
}

void MapControl::mapViewAnnotationViewForBubble(MapView& /*map*/, PinView& pin) {
    const std::string title = pin.annotation()->title();
    // Only the my-location pin is left out; every other callout, the finger point's included, is
    // sent with its title.
    if (title == kMyLocationTitle) return;
    toNormalThenLongTime([this, &title](MapControlDelegate& d) { d.mapControlDidSelectStation(*this, title); });
}

void MapControl::mapViewRegionWillChange(MapView& /*map*/, bool /*animated*/) {
    toNormalThenLongTime([this](MapControlDelegate& d) { d.mapWillChangeRegion(*this); });
}

void MapControl::mapViewRegionDidChange(MapView& /*map*/, bool /*animated*/) {
    toNormalThenLongTime([this](MapControlDelegate& d) { d.mapDidChangeRegion(*this); });
}

void MapControl::mapViewOnLongPress(GestureRecognizer& g) {
    // The point is placed once, when the press begins, not on movement or release.
    if (g.state() != GestureState::Began || !mapView_) return;
    const Coordinate at = mapView_->convertPointToCoordinate(g.locationIn(mapView_.get()));
    // At most one finger pin is on the map at a time.
    if (fingerPoint_) mapView_->removeAnnotation(fingerPoint_.get());
    fingerPoint_ = std::make_shared<CustomPointAnnotation>(kFingerPointTitle, at);
    mapView_->addAnnotation(fingerPoint_);
}

// ---- tests --------------------------------------------------------------------------------------------

void MapControl::setLocationSource(LocationProvider provider) {
    LocationSource::shared().setProvider(std::move(provider));
}

void MapControl::setGeocoder(Geocoder geocoder) {
    // An empty geocoder brings the station search back.
    if (geocoder)
        MapSearch::setProvider(std::make_shared<GeocoderSearch>(std::move(geocoder)));
    else
        MapSearch::setProvider(std::make_shared<StationMapSearch>());
}

void MapControl::reset() {
    // deleteMap runs first to cancel the timer and clear the normal and longTime slots. The fields
    // below then return to their initial values.
    deleteMap();
    whereAmIDelegate_ = nullptr;
    pickMyHome_ = false;
    forceLocate_ = true;
    longPressRecognizer_.reset();
    {
        std::lock_guard<std::mutex> lock(cacheMutex_);
        cacheUserLocation_.reset();
    }
    homeAddress_.reset();
    streetName_.reset();
    // Clearing the network makes the next refreshSchematic rebuild the schematic.
    schematicNetwork_.reset();
    schematic_.reset();
    mapSearch_.reset();
    MapSearch::setPageCapacity(MapSearch::kDefaultPageCapacity);
    MapSearch::setProvider(std::make_shared<StationMapSearch>());
    LocationSource::shared().reset();
}

}  // namespace kest
