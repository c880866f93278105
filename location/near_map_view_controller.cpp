/*
 * A map screen that borrows the shared MapControl while visible and answers its delegate
 * callbacks. viewDidLoad builds the marker and the search button and draws the list's stations.
 * Each appearance lends the map to the view, asks once for the user's position and recentres on
 * the answer. A press searches around the map's current centre, either with the application's
 * near-station search on a worker thread or with the map's place search, whose places are sorted
 * by distance into dataSource_. Leaving or destroying the screen gives the map back only while the
 * map still points at this screen or at no one.
 */
#include "location/near_map_view_controller.h"

#include "detail/query_detail_view_controller.h"
#include "platform/foundation/log.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "shell/app_delegate.h"

namespace kest {

namespace {

// The marker image size in points. viewDidLoad and placeMarker both use it, so the marker's bottom
// edge lands at half the view height.
constexpr double kMarkerWidth = 24;
constexpr double kMarkerHeight = 34;

}  // namespace

NearMapViewController::NearMapViewController() { setTitle(kTitle); }

NearMapViewController::~NearMapViewController() {
    MapControl& map = MapControl::sharedMap();
    // Clears the map only if it still reports this object, so a screen that borrowed the map later
    // keeps it.
    if (map.delegate() == this || map.whereAmIDelegate() == this) map.removeFromView();
}

void NearMapViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    setTitle(kTitle);
    View& v = *view();
    const double h = v.bounds().height();

    // The marker's foot is the middle of the view: the map's centre.
    pinMyLocation_ = std::make_shared<ImageView>(Rect{153, h / 2 - kMarkerHeight, kMarkerWidth, kMarkerHeight});
    pinMyLocation_->setImage(ImageRef::named("pin_mylocation.png"));
    v.addSubview(pinMyLocation_);

    // The button's top is 50 points above the marker's top. With the marker at y 196, the button
    // spans 146 to 190, 6 points above the marker.
    lookNearStationButton_ = Button::withType(ButtonType::Custom, Rect{123, pinMyLocation_->frame().y() - 50, 74, 44});
    lookNearStationButton_->setBackgroundImage(ImageRef::named("map_pop.png"), ControlState::Normal);
    lookNearStationButton_->setTitle(kLookNearStations, ControlState::Normal);
    lookNearStationButton_->setTitleColor(Color::white(), ControlState::Normal);
    lookNearStationButton_->titleLabel()->setFont(Font::systemFont(11));
    lookNearStationButton_->setTitleEdgeInsets(EdgeInsets{0, 0, 12, 0});
    // The target holds only a weak pointer, so the button does not keep the screen alive, and a
    // press after the screen is gone does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    lookNearStationButton_->addTarget(
        [weak] {
            if (auto self = weak.lock()) static_cast<NearMapViewController&>(*self).lookNearStationButtonPressed();
        },
        ControlEvent::TouchUpInside);
    v.addSubview(lookNearStationButton_);

    // The list's stations go to whatever map view exists now (the one the
    // alarm keeps); without one they show from the first search on.
    getNearStationDone(resultData_);
}

void NearMapViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    // Reset before showInView, because showInView calls mapDidLoad synchronously, and mapDidLoad
    // must find the flag false to ask for the position.
    positionAsked_ = false;
    MapControl::sharedMap().showInView(*view(), this);
    // Runs after showInView has resized the map. Bringing the overlays to the front comes after
    // it, because addSubview put the map above them.
    placeMarker();
    view()->bringSubviewToFront(pinMyLocation_.get());
    view()->bringSubviewToFront(lookNearStationButton_.get());
}

void NearMapViewController::viewDidDisappear(bool animated) {
    CustomViewController::viewDidDisappear(animated);
    // A screen pushed over this one may have borrowed the map meanwhile.
    MapControl& map = MapControl::sharedMap();
    // The map is released when this screen is its delegate or when no delegate is left; a screen
    // pushed over this one that set itself as delegate keeps it.
    if (map.delegate() == this || !map.delegate()) map.removeFromView();
}

void NearMapViewController::placeMarker() {
    // The view's height may have changed since it loaded (the bars).
    const double h = view()->bounds().height();
    pinMyLocation_->setFrame(Rect{153, h / 2 - kMarkerHeight, kMarkerWidth, kMarkerHeight});
    lookNearStationButton_->setFrame(Rect{123, pinMyLocation_->frame().y() - 50, 74, 44});
}

// --- the map's reports --------------------------------------------------------------------

void NearMapViewController::mapDidLoad(MapControl& map) {
    // Once per appearance: every fix announces the map again.
    if (positionAsked_) return;
    positionAsked_ = true;
    // WhereAmI may answer from the cache before returning, so mapControlDidUpdateUserCoordinate
    // can run inside this call.
    map.WhereAmI(this);
}

void NearMapViewController::switchUserLocationOff(MapControl& map) {
    // Touches only an existing map view, so switching the user location off never creates one.
    if (map.hasMap()) map.mapView()->setShowsUserLocation(false);
}

void NearMapViewController::mapControlDidUpdateUserCoordinate(MapControl& map, Coordinate coordinate) {
    if (AppDelegate* app = AppDelegate::shared()) app->tipHUDWithText(std::nullopt, std::nullopt, false);
    map.setCenterCoordinate(coordinate);
    switchUserLocationOff(map);
}

void NearMapViewController::mapWillChangeRegion(MapControl& /*map*/) {
    if (lookNearStationButton_) lookNearStationButton_->setHidden(true);
}

void NearMapViewController::mapDidChangeRegion(MapControl& map) {
    // The centre recorded here is also the origin that mapControlDidFindPosition measures
    // distances from.
    coordThatSearchNearStations_ = map.getCenterCoordinate();
    if (lookNearStationButton_) lookNearStationButton_->setHidden(false);
    switchUserLocationOff(map);
}

void NearMapViewController::mapControlDidSelectStation(MapControl& /*map*/, const std::string& station) {
    didSelectStation(station);
}

// --- searching -------------------------------------------------------------------------------

void NearMapViewController::lookNearStationButtonPressed() {
    MapControl& map = MapControl::sharedMap();
    // Read again at press time, so the search uses the current centre even if no region-change
    // report came.
    coordThatSearchNearStations_ = map.getCenterCoordinate();
    AppDelegate* app = AppDelegate::shared();
    // hasCoordinate chooses the path: the application's own search, or the map's place search for
    // kPlaceKeyword.
    if (app && app->hasCoordinate()) {
        getNearStationInBackground(coordThatSearchNearStations_, radius());
        return;
    }
    map.searchPosition(kPlaceKeyword, coordThatSearchNearStations_, radius());
}

void NearMapViewController::getNearStationInBackground(Coordinate center, int metres) {
    AppDelegate* app = AppDelegate::shared();
    if (!app) return;
    // runDetached gets a strong pointer, but the result is posted with a weak one, so a screen
    // destroyed meanwhile ignores it.
    auto self = std::static_pointer_cast<NearMapViewController>(shared_from_this());
    // The centre and radius are this press's: a later pan does not change them.
    runDetached<NearMapViewController>(self, [app, center, metres](NearMapViewController& screen) {
        NearStationsResult found = app->getNearStationsWithCenter(center, metres);
        std::weak_ptr<ViewController> weak = screen.weak_from_this();
        MainQueue::async([weak, found = std::move(found)] {
            if (auto owner = weak.lock()) static_cast<NearMapViewController&>(*owner).getNearStationDone(found);
        });
    });
}

void NearMapViewController::getNearStationDone(const NearStationsResult& result) {
    // Always false, so the pins of a near-station result carry no start or end tag.
    MapControl::sharedMap().displayStations(result.stations, false);
}

void NearMapViewController::mapControlDidFindPosition(MapControl& map, const std::vector<StationPointPair>& places) {
    switchUserLocationOff(map);
    map.displayStations(places, false);
    AppDelegate* app = AppDelegate::shared();
    if (!app) return;
    NearStationsResult found;
    found.stations = places;
    // One distance per place is pushed in the same order as stations, so the two vectors line up
    // index for index when handed to the sort.
    for (const StationPointPair& place : places)
        found.distances.push_back(
            app->measureDistanceFrom(coordThatSearchNearStations_, Coordinate{place.point.x, place.point.y}));
    app->sortStationsByDistance(found);
    Log::info("near map: %zu places around the centre", found.stations.size());
    dataSource_ = std::move(found);
}

// --- a station -------------------------------------------------------------------------------

void NearMapViewController::didSelectStation(const std::string& name) {
    AppDelegate* app = AppDelegate::shared();
    if (!app || !app->hasCoordinate()) return;
    // Only a screen opened from the nearby list (state 3) opens a detail; any other state ignores
    // the tap.
    if (state_ != kStateNearbyList) return;
    auto detail = std::make_shared<QueryDetailViewController>();
    detail->setIsStation(true);
    detail->setQueryString(name);
    if (NavigationController* nav = navigationController()) nav->pushViewController(detail, true);
}

}  // namespace kest
