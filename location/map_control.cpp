/*
 * Keeps one process-wide map wrapper that owns the map view, the last location fix and three
 * delegate slots. A location request answers at once from the cache when it can. Otherwise it asks
 * the pluggable source and posts the outcome to the main loop, where deliverFix stores it and
 * tells the one-shot and normal delegates. An address look-up runs the geocoder on the caller's
 * thread and posts the result, which sets the application's GPS city and the street name before
 * the waiting delegate hears it. removeFromView and reset clear the delegate slots, so a callback
 * already posted then finds nobody to call.
 */
#include "location/map_control.h"

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "shell/app_delegate.h"

namespace kest {

MapControl& MapControl::sharedMap() {
    // A function-local static is built on the first call and returned on every later one; the
    // private constructor makes this the only way to get an instance.
    static MapControl map;
    return map;
}

std::optional<UserLocation> MapControl::cacheUserLocation() const {
    // Returns a copy taken under the lock, so a reader on another thread never sees a fix that
    // deliverFix is still writing.
    std::lock_guard<std::mutex> lock(cacheMutex_);
    return cache_;
}

const std::shared_ptr<MapKitView>& MapControl::mapView() {
    // Built lazily with a fixed frame; showInView later resizes it to the target's bounds.
    if (!mapView_) mapView_ = std::make_shared<MapKitView>(Rect{0, 0, 320, 460});
    return mapView_;
}

void MapControl::showInView(View& target, MapControlDelegate* delegate) {
    const std::shared_ptr<MapKitView>& map = mapView();
    delegate_ = delegate;
    map->setDelegate(this);
    map->setZoomLevel(MapView::kDefaultZoomLevel);
    map->setFrame(target.bounds());
    map->setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleHeight);
    map->setHidden(false);
    target.addSubview(map);
    if (delegate_) delegate_->mapDidLoad(*this);
}

void MapControl::setCenterCoordinate(Coordinate coordinate) { mapView()->setCenterCoordinate(coordinate); }

void MapControl::displayStations(const std::vector<StationPointPair>& stations, bool forLine) {
    const std::shared_ptr<MapKitView>& map = mapView();
    map->removeAllPins();
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const StationPointPair& pair = stations[i];
        // A zero in either coordinate skips the pair, but the pair still counts for i. So with
        // forLine, a first pair without a position leaves no pin tagged as the start.
        if (pair.point.x == 0 || pair.point.y == 0) continue;
        int tag = 0;
        // With a single station and forLine, i == 0 takes the start tag and the end branch is
        // never reached.
        if (forLine && i == 0) tag = kLineStartTag;
        else if (forLine && i + 1 == stations.size()) tag = kLineEndTag;
        map->addPin(MapPin{pair.name, Coordinate{pair.point.x, pair.point.y}, tag});
    }
}

void MapControl::mapViewCalloutAccessoryTapped(MapView& /*map*/, const MapPin& pin) {
    // Bubble taps on pins with these two titles are not forwarded as station selections.
    if (pin.title == "查看周边" || pin.title == "我的位置") return;
    if (delegate_) delegate_->mapControlDidSelectStation(*this, pin.title);
}

void MapControl::WhereAmI(MapControlDelegate* delegate) {
    // Makes the map view if there is none, before any answer is given.
    mapView();
    oneShot_ = delegate;
    // A cached fix answers synchronously. oneShot_ is cleared before the callback, so a delegate
    // that calls WhereAmI again from inside it installs a fresh one-shot.
    if (std::optional<UserLocation> cached = cacheUserLocation()) {
        if (MapControlDelegate* d = oneShot_) {
            oneShot_ = nullptr;
            d->mapControlDidUpdateUserCoordinate(*this, cached->coordinate);
        }
        return;
    }
    // A new fix: tracking restarts and reports later, on the main loop.
    std::optional<Coordinate> fix;
    // The source runs here, on the caller's thread; without a source the fix stays empty and the
    // delivery reports failure.
    if (locationSource_) fix = locationSource_();
    MainQueue::async([this, fix] { deliverFix(fix); });
}

void MapControl::deliverFix(std::optional<Coordinate> fix) {
    // The one-shot slot is taken and cleared first, so that delegate hears this delivery at most
    // once.
    MapControlDelegate* d = oneShot_;
    oneShot_ = nullptr;
    if (fix) {
        {
            std::lock_guard<std::mutex> lock(cacheMutex_);
            cache_ = UserLocation{*fix};
        }
        if (d) d->mapControlDidUpdateUserCoordinate(*this, *fix);
        // The normal delegate hears the fix too, unless it is the same object as the one-shot,
        // which would otherwise be called twice.
        if (delegate_ && delegate_ != d) delegate_->mapControlDidUpdateUserCoordinate(*this, *fix);
        return;
    }
    Log::info("MapControl: the user could not be located");
    if (d) d->mapControlDidFailToLocateUserWithError(*this, "location unavailable");
}

void MapControl::getAddress(Coordinate coordinate, MapControlDelegate* delegate) {
    std::optional<Placemark> found;
    if (geocoder_) found = geocoder_(coordinate);
    // The answer goes to the delegate that is still waiting when it arrives
    // (removeFromView forgets it).
    addressDelegate_ = delegate;
    // addressDelegate_ is read only when the lambda runs. If a second getAddress comes before
    // then, it overwrites the slot: the first answer goes to the second delegate, and the second
    // answer finds the slot empty.
    MainQueue::async([found, this] {
        // The city is written even when nothing is found, so an empty string replaces the previous
        // city.
        if (AppDelegate* app = AppDelegate::shared()) app->setGpsCity(found ? found->city : std::string());
        if (found) streetName_ = found->address;
        MapControlDelegate* d = addressDelegate_;
        addressDelegate_ = nullptr;
        if (found && d) d->mapControlDidLocateAddress(*this, found->address);
    });
}

void MapControl::removeFromView() {
    delegate_ = nullptr;
    oneShot_ = nullptr;
    addressDelegate_ = nullptr;
    if (!mapView_) return;
    // While the arrival alarm holds the wrapper, the view survives detached and hidden, and a
    // later mapView or showInView reuses it with its pins.
    if (heldByBusRing_) {
        mapView_->removeFromSuperview();
        mapView_->setHidden(true);
        return;
    }
    mapView_->removeFromSuperview();
    mapView_.reset();
}

void MapControl::reset() {
    {
        std::lock_guard<std::mutex> lock(cacheMutex_);
        cache_.reset();
    }
    if (mapView_) mapView_->removeFromSuperview();
    mapView_.reset();
    delegate_ = nullptr;
    oneShot_ = nullptr;
    addressDelegate_ = nullptr;
    heldByBusRing_ = false;
    streetName_.clear();
    locationSource_ = nullptr;
    geocoder_ = nullptr;
}

}  // namespace kest
