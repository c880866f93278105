/*
 * A list screen that shows the stations around the last cached location fix, with a distance
 * filter, a map button and an address bar at the bottom. searchNearStations runs the application's
 * near-station search on a worker thread and uses a serial number to keep only the newest answer.
 * The bar's refresh button asks MapControl for a fix and then reverse-geocodes it. The found
 * address is shown, stored in the registry under kCacheLocation and announced, and the map is then
 * released. Rows come from listData_; a tapped row is added to history and then either handed to
 * block_ or opened as a station detail.
 */
#include "location/nearby_view_controller.h"

#include "core/history.h"
#include "detail/query_detail_view_controller.h"
#include "location/near_map_view_controller.h"
#include "online/connection.h"
#include "platform/foundation/debug_log.h"
#include "platform/foundation/log.h"
#include "platform/foundation/value.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "shell/app_delegate.h"
#include "shell/registry.h"

#include <cstdio>

namespace kest {

NearbyViewController::NearbyViewController() { setTitle(kTitle); }

// Releases the shared map only while this screen is its delegate or its pending where-am-I
// delegate, so a later screen's borrowing is left alone.
NearbyViewController::~NearbyViewController() {
    MapControl& map = MapControl::sharedMap();
    if (map.delegate() == this || map.whereAmIDelegate() == this) map.removeFromView();
}

// Reloads only once viewDidLoad has built table_; before that, the data simply waits for the first
// load.
void NearbyViewController::setListData(NearStationsResult data) {
    listData_ = std::move(data);
    if (table_) table_->reloadData();
}

void NearbyViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    setTitle(kTitle);
    // Reset on every load, before the bar title and the first search read radius().
    filterIndex_ = 0;
    buildRightBarItem();
    View& v = *view();
    // The list fills the view above the address bar.
    table_ = addTableView(v, Rect{0, 0, v.bounds().width(), v.bounds().height() - kAddressBarHeight}, this, this);
    table_->setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleHeight);
    searchNearStations();
}

void NearbyViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    if (table_) table_->reloadData();
    // Passes the stored address as the text. When it is empty, setCurrentLocation ignores it;
    // otherwise it writes the same value back.
    showCurrentLocation(true, Registry::string(DefaultsKey::kCacheLocation).value_or(""));
}

void NearbyViewController::viewDidAppear(bool animated) {
    CustomViewController::viewDidAppear(animated);
    // Built on the first appearance only. So the first viewWillAppear finds no bar to relabel or
    // show, and the bar starts visible with the stored address.
    if (!currentLocationView_) buildAddressBar();
}

void NearbyViewController::viewDidDisappear(bool animated) {
    CustomViewController::viewDidDisappear(animated);
    // Hides the bar; nullopt leaves both the label and the stored address unchanged.
    showCurrentLocation(false, std::nullopt);
}

// --- bars -------------------------------------------------------------------------------

void NearbyViewController::buildRightBarItem() {
    auto container = std::make_shared<View>(Rect{0, 0, 107, 43});
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Wraps a member action in a lambda that holds only a weak pointer, so the buttons never keep
    // the screen alive and a tap after it is gone does nothing.
    auto act = [weak](void (NearbyViewController::*action)()) {
        return [weak, action] {
            if (auto self = weak.lock()) (static_cast<NearbyViewController&>(*self).*action)();
        };
    };

    auto distance = Button::withType(ButtonType::Custom, Rect{0, 0, 59, 43});
    distance->setTag(kDistanceButtonTag);
    distance->setBackgroundImage(ImageRef::named("btn_distance_data.png"), ControlState::Normal);
    distance->setBackgroundImage(ImageRef::named("btn_distance_data_on.png"), ControlState::Highlighted);
    // The title is the current radius in metres, for example "1000m" for 1000; popupOptionsOK
    // rebuilds the whole item to refresh it.
    const std::string title = std::to_string(radius()) + "m";
    distance->setTitle(title, ControlState::Normal);
    distance->setTitle(title, ControlState::Highlighted);
    distance->setTitleColor(Color::white(), ControlState::Normal);
    distance->titleLabel()->setFont(Font::systemFont(12));
    distance->setTitleEdgeInsets(EdgeInsets{0, 0, 0, 10});
    distance->addTarget(act(&NearbyViewController::distancefilter), ControlEvent::TouchUpInside);
    container->addSubview(distance);

    auto map = Button::withType(ButtonType::Custom, Rect{59, 0, 48, 43});
    map->setImage(ImageRef::named("btn_map.png"), ControlState::Normal);
    map->setImage(ImageRef::named("btn_map_on.png"), ControlState::Highlighted);
    map->addTarget(act(&NearbyViewController::showStationMap), ControlEvent::TouchUpInside);
    container->addSubview(map);

    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(container));
}

void NearbyViewController::buildAddressBar() {
    View& v = *view();
    const double w = v.bounds().width();
    currentLocationView_ =
        std::make_shared<View>(Rect{0, v.bounds().height() - kAddressBarHeight, w, kAddressBarHeight});
    // FlexibleTopMargin keeps the bar pinned to the bottom when the view's height changes.
    currentLocationView_->setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleTopMargin);
    currentLocationView_->setBackgroundColor(Color::rgb255(115, 129, 139));
    currentLocationView_->setOpaque(true);

    // The label ends at w - 32, where the 22-point refresh button starts; the button ends 10
    // points from the right edge.
    auto label = std::make_shared<Label>(Rect{10, 0, w - 42, kAddressBarHeight});
    label->setTag(kAddressLabelTag);
    label->setTextColor(Color::white());
    label->setFont(Font::systemFont(15));
    label->setBackgroundColor(Color::clear());
    label->setText(Registry::string(DefaultsKey::kCacheLocation).value_or(""));
    currentLocationView_->addSubview(label);

    auto refresh = Button::withType(ButtonType::Custom, Rect{w - 32, 6.5, 22, 22});
    refresh->setImage(ImageRef::named("ic_index_position.png"), ControlState::Normal);
    refresh->setImage(ImageRef::named("ic_index_position_on.png"), ControlState::Highlighted);
    std::weak_ptr<ViewController> weak = weak_from_this();
    refresh->addTarget(
        [weak] {
            if (auto self = weak.lock()) static_cast<NearbyViewController&>(*self).refreshLocation();
        },
        ControlEvent::TouchUpInside);
    currentLocationView_->addSubview(refresh);
    v.addSubview(currentLocationView_);
}

// --- the address ------------------------------------------------------------------------

void NearbyViewController::showCurrentLocation(bool show, const std::optional<std::string>& text) {
    // Stores the text first, then shows or hides the bar. Before the bar exists, only the registry
    // changes.
    setCurrentLocation(text);
    if (currentLocationView_) currentLocationView_->setHidden(!show);
}

void NearbyViewController::setCurrentLocation(const std::optional<std::string>& text) {
    // Empty or absent text never overwrites the label or the stored address.
    if (!text || text->empty()) return;
    if (currentLocationView_) {
        // Found by the tag that buildAddressBar gave the label.
        if (auto* label = currentLocationView_->viewWithTagAs<Label>(kAddressLabelTag)) label->setText(*text);
    }
    Registry::setString(DefaultsKey::kCacheLocation, *text);
}

void NearbyViewController::refreshLocation() {
    // Without reachability, no fix is requested; a tip HUD with kNoNetworkLocating is shown
    // instead.
    if (Connection::sharedConnection().isReachability()) {
        // This screen becomes the one-shot delegate. The answer arrives in
        // mapControlDidUpdateUserCoordinate, before this call returns when a fix is already
        // cached.
        MapControl::sharedMap().WhereAmI(this);
        return;
    }
    if (AppDelegate* app = AppDelegate::shared())
        app->showTipHUDWithText(std::string(kNoNetworkLocating), std::nullopt, 1.5, false);
}

void NearbyViewController::mapControlDidUpdateUserCoordinate(MapControl& map, Coordinate coordinate) {
    // Prefers the cached fix. deliverFix stores the fix before calling, so in both paths of
    // WhereAmI the two coordinates agree.
    std::optional<UserLocation> cached = map.cacheUserLocation();
    map.getAddress(cached ? cached->coordinate : coordinate, this);
}

void NearbyViewController::mapControlDidFailToLocateUserWithError(MapControl& /*map*/, const std::string& error) {
    Log::info("nearby: locating failed: %s", error.c_str());
    // The no-network text takes the address's place, both on the label and in the registry.
    setCurrentLocation(std::string(kNoNetworkLocating));
}

void NearbyViewController::mapControlDidLocateAddress(MapControl& map, const std::string& address) {
    setCurrentLocation(address);
    // This call also unhides the bar.
    showCurrentLocation(true, address);
    // getAddress set the application's GPS city before calling this delegate, so receivers of the
    // notification see the new city.
    Registry::post(NotificationName::kReloadGPSCity);
    if (map.hasMap()) map.mapView()->setShowsUserLocation(false);
    // The screen's use of the map ends with the address: removeFromView clears every delegate and
    // drops the map unless the arrival alarm holds it.
    map.removeFromView();
}

// --- the list ---------------------------------------------------------------------------

namespace {

// The list as the debug log shows it: the names and their distances.
std::string listDataText(const NearStationsResult& list) {
    Value names = Value::array();
    for (const StationPointPair& station : list.stations) names.push_back(station.name);
    // Names and distances are dumped as two parallel arrays.
    return Value{{"stations", std::move(names)}, {"distances", list.distances}}.dump();
}

}  // namespace

void NearbyViewController::searchNearStations() {
    // Each call takes a new serial even when it returns early. For example, call 1 posts with
    // serial 1, and call 2 takes serial 2 and stops for lack of a fix; when answer 1 arrives, 1 !=
    // 2, so it is dropped.
    const unsigned serial = ++lookupSerial_;
    const std::optional<UserLocation> here = MapControl::sharedMap().cacheUserLocation();
    AppDelegate* app = AppDelegate::shared();
    if (!here || !app) {
        // No fix yet: nothing to look around; the list stays as it is.
        return;
    }
    const Coordinate centre = here->coordinate;
    const int metres = radius();
    auto self = std::static_pointer_cast<NearbyViewController>(shared_from_this());
    // Centre, radius and serial are captured by value, so the worker keeps this call's values even
    // if the filter changes meanwhile.
    runDetached<NearbyViewController>(self, [serial, centre, metres, app](NearbyViewController& screen) {
        NearStationsResult found = app->getNearStationsWithCenter(centre, metres);
        std::weak_ptr<ViewController> weak = screen.weak_from_this();
        MainQueue::async([weak, serial, found = std::move(found)]() mutable {
            auto owner = weak.lock();
            if (!owner) return;
            auto& nearby = static_cast<NearbyViewController&>(*owner);
            if (serial != nearby.lookupSerial_) return;  // a later look-up wins
            Log::info("listdata = %zu stations", found.stations.size());
            if (debugLogging()) debugLine("listdata = " + listDataText(found));
            nearby.setListData(std::move(found));
        });
    });
}

int NearbyViewController::numberOfRows(TableView& /*tv*/, int /*section*/) {
    // The row count follows distances. cellForRow reads a name only when stations has that index
    // and shows an empty name otherwise.
    return static_cast<int>(listData_.distances.size());
}

std::optional<double> NearbyViewController::heightForRow(TableView& /*tv*/, IndexPath /*ip*/) { return kRowHeight; }

ImageRef NearbyViewController::makeRoundImage(Rect rect, const Color& bgColor, const Color& roundColor) {
    // Uses the detail screen's disc renderer, so both screens draw the same round badge.
    return QueryDetailViewController::makeRoundImage(rect, bgColor, roundColor);
}

std::shared_ptr<TableViewCell> NearbyViewController::cellForRow(TableView& tv, IndexPath ip) {
    static constexpr const char* kIdentifier = "NearbyCell";
    // Reused cells already carry the tagged subviews; only new cells build them, so the tag
    // look-ups below always find them.
    auto cell = tv.dequeueReusableCell(kIdentifier);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, kIdentifier);
        // The frame is set by hand so that w is the table's width when the distance label is
        // placed at its right end.
        cell->setFrame(Rect{0, 0, tv.bounds().width(), kRowHeight});
        const double h = kRowHeight;
        const double w = cell->bounds().width();

        auto badge = Button::withType(ButtonType::Custom, Rect{10, 10, 24, 24});
        badge->setTag(kBadgeTag);
        // Touches on the badge go to the cell rather than the button.
        badge->setUserInteractionEnabled(false);
        const ImageRef disc = makeRoundImage(Rect{0, 0, 24, 24}, Color::clear(), Color::grey(221.0 / 255));
        badge->setBackgroundImage(disc, ControlState::Normal);
        badge->setBackgroundImage(disc, ControlState::Highlighted);
        badge->setTitleColor(Color::grey(136.0 / 255), ControlState::Normal);
        badge->setTitleEdgeInsets(EdgeInsets{0, 2.5, 0, 0});
        cell->contentView()->addSubview(badge);

        auto name = std::make_shared<Label>(Rect{40, 7, 100, 30});
        name->setTag(kNameTag);
        name->setFont(Font::boldSystemFont(15));
        name->setTextColor(Color::grey(0.33));
        name->setBackgroundColor(Color::clear());
        cell->contentView()->addSubview(name);

        auto icon = std::make_shared<ImageView>(Rect{140, (h - 16) / 2, 29, 16});
        icon->setTag(kNearestIconTag);
        icon->setImage(ImageRef::named("ic_recently.png"));
        cell->contentView()->addSubview(icon);

        auto distance = std::make_shared<Label>(Rect{w - 100, 0, 100, h});
        distance->setTag(kDistanceTag);
        distance->setFont(Font::systemFont(15));
        distance->setTextColor(Color::grey(0.4));
        distance->setTextAlignment(TextAlignment::Center);
        distance->setBackgroundColor(Color::clear());
        cell->contentView()->addSubview(distance);
    }
    const auto row = static_cast<std::size_t>(ip.row);
    // The badge numbers rows from 1, so row 0 shows "1".
    cell->viewWithTagAs<Button>(kBadgeTag)->setTitle(std::to_string(ip.row + 1), ControlState::Normal);
    cell->viewWithTagAs<Label>(kNameTag)->setText(row < listData_.stations.size() ? listData_.stations[row].name
                                                                                  : std::string());
    // Only row 0 shows the icon; reused cells are hidden again for every other row.
    cell->viewWithTag(kNearestIconTag)->setHidden(ip.row != 0);
    cell->viewWithTagAs<Label>(kDistanceTag)->setText(std::to_string(listData_.distances.at(row)) + "m");
    return cell;
}

void NearbyViewController::didSelectRow(TableView& tv, IndexPath ip) {
    tv.deselectRow(ip, true);
    auto cell = tv.cellForRow(ip);
    // The name is read back from the visible cell's label. A missing cell or label ends the tap
    // with nothing recorded.
    auto* nameLabel = cell ? cell->viewWithTagAs<Label>(kNameTag) : nullptr;
    if (!nameLabel) return;
    const std::string name = nameLabel->text();

    AppDelegate* app = AppDelegate::shared();
    History entry = History::initHistoryWithType(History::kTypeStation);
    entry.station = name;
    entry.positionId = 0;
    // onLine is 1 only when the application exists and has a local database.
    entry.onLine = app && app->localDB() ? 1 : 0;
    History::addNewHistoryWithHistory(std::move(entry));

    // A set block_ turns the list into a picker: the name goes to the block, and the application
    // dismisses the presented view instead of pushing a detail.
    if (block_) {
        // The block is called through a copy, so it stays valid even if calling it replaces
        // block_.
        Block block = block_;
        block(name);
        if (app) app->dismissViewAnimated(true);
        return;
    }
    auto detail = std::make_shared<QueryDetailViewController>();
    detail->setIsStation(true);
    detail->setQueryString(name);
    if (NavigationController* nav = navigationController()) nav->pushViewController(detail, true);
}

// --- the distance -----------------------------------------------------------------------

void NearbyViewController::distancefilter() {
    // The option indices are the values filterIndex_ takes, and the sheet opens with the current
    // one selected.
    sheet_ = PopupOptions::make(kSheetTitle, {"500米", "1000米", "1500米"}, filterIndex_);
    sheet_->setOptionsDelegate(this);
    sheet_->showInView(view().get());
}

// Any OK, even on the same index, rebuilds the bar and starts a new look-up.
void NearbyViewController::popupOptionsOK(PopupOptions& /*options*/, int optionIndex) {
    filterIndex_ = optionIndex;
    buildRightBarItem();
    searchNearStations();
}

void NearbyViewController::showStationMap() {
    auto map = std::make_shared<NearMapViewController>();
    // The map gets a copy of the current list and filterIndex_ as its distance type, so index 1
    // gives 1 × 500 + 500 = 1000 metres there.
    map->setResultData(listData_);
    map->setDistanceType(filterIndex_);
    // Only with this state do the map's station taps open a detail.
    map->setState(NearMapViewController::kStateNearbyList);
    if (NavigationController* nav = navigationController()) nav->pushViewController(map, true);
}

}  // namespace kest
