/*
 * Runs the place-picking screen: it drives the shared map as its delegate, searches keywords
 * offline and online, lists history or results, and writes the chosen place into the shared GoHome
 * record. Every kind of pick (the pin, "使用我的位置" or a tapped row) ends in storePlace, which checks
 * the address and point, writes both to the record and pops the screen. A search starts in
 * textFieldDidChange: offline names show at once, and a delayed textFieldDidSearch asks the online
 * stations and then the places. Every online reply passes through replyFor, which drops it once
 * the field holds other text. heldCoord_ carries a picked point until its address arrives, and
 * isFirstLook_, set in viewWillAppear, stops the first fix and the first region change from
 * counting as picks.
 */
#include "location/pick_coord_view_controller.h"

#include "core/bus_search_control.h"
#include "online/connection.h"
#include "online/user_control.h"
#include "platform/foundation/debug_log.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/button.h"
#include "platform/ui/desktop_keys.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view_cell.h"
#include "shell/app_delegate.h"

#include <algorithm>
#include <cmath>

namespace kest {

namespace {

// The app's eCity value, or "" when there is no app or no city; every online query is sent with
// it.
std::string cityPinyin() {
    AppDelegate* app = AppDelegate::shared();
    return app ? app->eCity().value_or("") : std::string();
}

// True when the app has a local database; this chooses offline name search and offline points for
// history rows.
bool offline() {
    AppDelegate* app = AppDelegate::shared();
    return app && app->localDB();
}

bool reachable() { return Connection::sharedConnection().isReachability(); }

// The number of results only when they form an array; nullopt or any other value counts as 0.
std::size_t count(const std::optional<Value>& list) { return list && list->is_array() ? list->size() : 0; }

// Hundred-thousandths of a degree to degrees, in single precision.
float degrees(const Value& item, std::string_view key) { return floatValue(member(item, key)) / 100000.0f; }

// The point of an online item: a place (non-zero "tp") by "bwd"/"bjd",
// anything else as a station by "yzhan"/"xzhan".
StationPoint pointOfItem(const Value& item) {
    // A non-zero "tp" marks a place. For example, "bwd" 3990000 becomes 3990000 / 100000 = 39.9
    // degrees.
    if (floatValue(member(item, "tp")) != 0) return StationPoint{degrees(item, "bwd"), degrees(item, "bjd")};
    return StationPoint{degrees(item, "yzhan"), degrees(item, "xzhan")};
}

// A name the app cannot place, or a missing app, gives a default-constructed StationPoint;
// storePlace then decides, through usable(), whether it can be stored.
StationPoint pointOfStationName(const std::string& name) {
    AppDelegate* app = AppDelegate::shared();
    std::optional<StationPoint> found = app ? app->getCoordinateWithStationName(name) : std::nullopt;
    return found.value_or(StationPoint{});
}

// A point that can be routed to: both parts set and finite.
bool usable(Coordinate c) {
    // For example, (0, 116.4) is refused because its latitude is zero, and a NaN part fails
    // isfinite.
    return c.latitude != 0 && c.longitude != 0 && std::isfinite(c.latitude) && std::isfinite(c.longitude);
}

}  // namespace

// Detaches the field, table and sheet from this screen so none of them is left holding a pointer
// to it. The shared map is taken off the view only while this screen is one of its delegates.
PickCoordViewController::~PickCoordViewController() {
    if (textField_) {
        textField_->setDelegate(nullptr);
        textField_->removeTargets(static_cast<unsigned>(ControlEvent::EditingChanged));
    }
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
    if (sheet_) sheet_->setDelegate(nullptr);
    MapControl& map = MapControl::sharedMap();
    if (map.delegate() == this || map.whereAmIDelegate() == this) map.removeFromView();
}

// History is loaded and the results start as an empty array, so the list has something to show
// before the first edit.
void PickCoordViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    reloadHistory();
    searchResult_ = Value::array();
    Log::info("pick place: %zu history entries", historyArray_.size());
    if (debugLogging()) {
        Value names = Value::array();
        for (const History& entry : historyArray_) names.push_back(entry.station.value_or(""));
        debugLine(names.dump());
    }
    setTitle(kTitle);

    View& v = *view();
    const double w = v.bounds().width();
    const double h = v.bounds().height();
    // Each button action holds only a weak pointer, so a button never keeps the screen alive, and
    // a tap that comes after the screen is gone does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto act = [weak](void (PickCoordViewController::*action)()) {
        return [weak, action] {
            if (auto self = weak.lock()) (static_cast<PickCoordViewController&>(*self).*action)();
        };
    };

    locateButton_ = Button::withType(ButtonType::Custom, Rect{265, 70, 43, 43});
    locateButton_->setTag(kLocateButtonTag);
    locateButton_->setImage(ImageRef::named("btn_map_position.png"), ControlState::Normal);
    locateButton_->setImage(ImageRef::named("btn_map_position_on.png"), ControlState::Highlighted);
    locateButton_->addTarget(act(&PickCoordViewController::btnLocate_onTouchUpInside), ControlEvent::TouchUpInside);
    v.addSubview(locateButton_);

    panel_ = std::make_shared<View>(Rect{0, 0, 320, kPanelHeight});
    panel_->setAlpha(0.9);
    panel_->setBackgroundColor(Color::rgb255(243, 243, 243));
    v.addSubview(panel_);
    // A one-point separator along the bottom edge of the panel.
    auto line = std::make_shared<ImageView>(Rect{0, panel_->frame().height() - 1, panel_->frame().width(), 1});
    line->setAlpha(0.5);
    line->setImage(ImageRef::named("bg_sidebar_separator_line.png").stretchable(3, 0));
    panel_->addSubview(line);

    textField_ = CustomTextField::make(Rect{15, 10, w - 30, 44}, this);
    textField_->setPlaceholder(kPlaceholder);
    v.addSubview(textField_);

    selectButton_ = Button::withType(ButtonType::Custom, Rect{250, 7, 30, 30});
    selectButton_->setBackgroundImage(ImageRef::named("ic_input_select.png"), ControlState::Normal);
    selectButton_->setBackgroundImage(ImageRef::named("ic_input_select_on.png"), ControlState::Highlighted);
    selectButton_->addTarget(act(&PickCoordViewController::chooseActionSheet), ControlEvent::TouchUpInside);
    textField_->addSubview(selectButton_);

    const Rect field = textField_->frame();
    // Overlaps the field's right end. With a 320-wide view the field spans x 15 to 305, so the
    // button sits at 305 - 50 + 10 = 265 and is 50 wide.
    cancelButton_ =
        Button::withType(ButtonType::Custom, Rect{field.x() + field.width() - 50 + 10, field.y(), 50, field.height()});
    setCancelImages(false);
    cancelButton_->addTarget(act(&PickCoordViewController::cancelButtonPressed), ControlEvent::TouchUpInside);
    cancelButton_->setHidden(true);
    v.addSubview(cancelButton_);
    DesktopKeys::markBackControl(cancelButton_);  // shown while the search panel is open

    // Starts below the panel and leaves 44 points at the bottom; it stays hidden until editing
    // begins.
    tableView_ = addTableView(v, Rect{0, kPanelHeight, w, h - kPanelHeight - 44}, this, this);
    tableView_->setHidden(true);
}

void PickCoordViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    MapControl& map = MapControl::sharedMap();
    map.setPickMyHome(true);
    map.showInView(*view(), this);
    // Putting the map at the back keeps the panel, field and buttons above it.
    if (map.hasMap()) view()->sendSubviewToBack(map.mapView().get());
    // Set before WhereAmI, so the fix that answers only centres the map and the first region
    // change is not taken as a tap.
    isFirstLook_ = true;
    map.WhereAmI(this);
}

// Leaves pick-my-home mode and sets forceLocate, so an address answer that arrives later is never
// stored as a pick. The map is removed only when this screen is its delegate or it has none.
void PickCoordViewController::viewDidDisappear(bool animated) {
    CustomViewController::viewDidDisappear(animated);
    MapControl& map = MapControl::sharedMap();
    map.setPickMyHome(false);
    map.setForceLocate(true);
    if (map.delegate() == this || !map.delegate()) map.removeFromView();
}

// --- the map ---------------------------------------------------------------------------------

void PickCoordViewController::mapControlDidUpdateUserCoordinate(MapControl& map, Coordinate coordinate) {
    // During the first look nothing is held and no address is asked for.
    if (isFirstLook_) {
        map.setCenterCoordinate(coordinate);
        return;
    }
    // A later fix, such as one from the locate button, is held and reverse-geocoded. Because
    // forceLocate is set, its address is not stored here, but the held point is the one "使用我的位置"
    // pairs with the map's homeAddress.
    heldCoord_ = coordinate;
    map.getAddress(coordinate);
    map.setCenterCoordinate(coordinate);
    if (map.hasMap()) map.mapView()->setShowsUserLocation(false);
}

// The region change caused by the first centring clears isFirstLook_ and is ignored; any later
// change goes to mapControlOnTap.
void PickCoordViewController::mapWillChangeRegion(MapControl& map) {
    if (isFirstLook_) {
        isFirstLook_ = false;
        return;
    }
    mapControlOnTap(map);
}

void PickCoordViewController::mapControlOnTap(MapControl& /*map*/) {
    // Acts on a visible search bar only; this screen shows none.
}

void PickCoordViewController::mapControlDidSelectStation(MapControl& map, const std::string& station) {
    // Only the finger pin counts, and only while the map holds one; a tap on any other station is
    // ignored.
    if (station != MapControl::kFingerPointTitle || !map.fingerPoint()) return;
    // Clearing forceLocate lets the coming address answer store the pin's point.
    map.setForceLocate(false);
    heldCoord_ = map.fingerPoint()->coordinate();
    map.getAddress(*heldCoord_);
}

void PickCoordViewController::mapControlDidLocateAddress(MapControl& map, const std::string& address) {
    if (map.forceLocate()) return;  // an address asked for without a pick
    // With no held point, for example after storePlace has cleared it, an address answer stores
    // nothing.
    if (!heldCoord_) return;
    storePlace(address, *heldCoord_);
}

void PickCoordViewController::btnLocate_onTouchUpInside() {
    MapControl& map = MapControl::sharedMap();
    // forceLocate keeps the address that follows this fix from being stored; it only refreshes the
    // location.
    map.setForceLocate(true);
    map.WhereAmI(this);
}

// --- my location -----------------------------------------------------------------------------

void PickCoordViewController::chooseActionSheet() {
    // The sheet offers cancel and "使用我的位置"; the handler below takes index 0 as the latter.
    sheet_ = ActionSheet::make("", this, std::string("取消"), std::string(kMyLocation));
    sheet_->showInView(view().get());
}

void PickCoordViewController::actionSheetClickedButtonAtIndex(ActionSheet& /*sheet*/, int index) {
    if (index == 0) btnMyLocation_onTouchUpInside();
}

void PickCoordViewController::btnMyLocation_onTouchUpInside() {
    MapControl& map = MapControl::sharedMap();
    // A failed reverse geocode leaves an empty address: locate again instead.
    if (const std::optional<std::string>& address = map.homeAddress(); address && !address->empty()) {
        // The address belongs to the point this screen took last, else to
        // the user's last fix.
        std::optional<Coordinate> point = heldCoord_;
        // Falls back to the map's cached fix when no point is held.
        if (!point)
            if (std::optional<UserLocation> fix = map.cacheUserLocation()) point = fix->coordinate;
        if (point) {
            storePlace(*address, *point);
            return;
        }
    }
    // Reached when there is no usable address or no point: it asks for the position again and
    // stores nothing now.
    map.WhereAmI(this);
}

// --- the search panel ------------------------------------------------------------------------

void PickCoordViewController::setCancelImages(bool editing) {
    // Called before viewDidLoad has made the button, it does nothing.
    if (!cancelButton_) return;
    cancelButton_->setImage(ImageRef::named(editing ? "btn_input_cancel.png" : "btn_city_search.png"),
                            ControlState::Normal);
    cancelButton_->setImage(ImageRef::named(editing ? "btn_input_cancel_on.png" : "btn_city_search_on.png"),
                            ControlState::Highlighted);
}

// Resizes only the width. With the editing width 240 the select button, which ends at 250 + 30 =
// 280, is hidden; with the browsing width 290 it shows.
void PickCoordViewController::setFieldWidth(double width) {
    Rect frame = textField_->frame();
    textField_->setFrame(Rect{frame.x(), frame.y(), width, frame.height()});
    // The narrow field leaves no room for the select button: it would lie
    // over the cancel button.
    if (selectButton_) selectButton_->setHidden(width < selectButton_->frame().x() + selectButton_->frame().width());
}

// Editing hides the navigation bar, shows the list and the cancel button, and narrows the field so
// the cancel button fits beside it.
void PickCoordViewController::textFieldDidBeginEditing(TextField& /*tf*/) {
    if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true, true);
    tableView_->setHidden(false);
    cancelButton_->setHidden(false);
    setFieldWidth(kEditingFieldWidth);
    setCancelImages(true);
}

// Hides the list in any case. Only when the navigation bar is hidden, as it is while editing, does
// it bring the bar back, widen the field and drop the keyboard.
void PickCoordViewController::cancelButtonPressed() {
    NavigationController* nav = navigationController();
    tableView_->setHidden(true);
    cancelButton_->setHidden(true);
    setCancelImages(false);
    if (nav && nav->isNavigationBarHidden()) {
        nav->setNavigationBarHidden(false, true);
        setFieldWidth(kBrowsingFieldWidth);
        textField_->resignFirstResponder();
    }
}

void PickCoordViewController::scrollViewDidScroll(ScrollView& sv) {
    // Only a person's drag puts the field away; a reload that scrolls the
    // list back keeps the typing where it was.
    if (!tableView_ || !textField_ || !sv.isDragging()) return;
    const Rect frame = tableView_->frame();
    // Stretches the table to the full height below the panel, since the keyboard is leaving.
    tableView_->setFrame(Rect{frame.x(), frame.y(), frame.width(), view()->bounds().height() - kPanelHeight});
    textField_->resignFirstResponder();
}

// --- searching -------------------------------------------------------------------------------

void PickCoordViewController::reloadHistory() {
    // A city with no history gives an empty list rather than nullopt.
    historyArray_ = History::getCurrentCityHistoriesWithType(History::kTypeStation).value_or(std::vector<History>{});
}

void PickCoordViewController::reload() {
    if (tableView_) tableView_->reloadData();
}

// Returns false once the field is gone, so late replies are dropped.
bool PickCoordViewController::stillTyped(const std::string& text) const {
    return textField_ && textField_->text() == text;
}

void PickCoordViewController::textFieldDidChange(CustomTextField& field) {
    if (field.hasMarkedText()) return;  // the input method is still composing
    const std::string text = field.text();
    // An emptied field goes back to the history rows.
    if (text.empty()) {
        isSearching_ = false;
        reloadHistory();
        reload();
        return;
    }
    isSearching_ = true;
    // Offline names are found locally and shown at once.
    if (offline()) {
        searchResult_ = Value::array();
        for (std::string& name : BusSearchControl::searchStationsWithText(text))
            searchResult_->push_back(std::move(name));
        Log::info("searchResult:%zu names", searchResult_->size());
        if (debugLogging()) debugLine("searchResult:" + searchResult_->dump());
        if (!searchResult_->empty()) {
            reload();
            // Fewer than 10 names also asks for the online places; those replace the names, but
            // only if any arrive.
            if (searchResult_->size() < kFewNames) queryPlacesAfterOfflineNames(text);
            return;
        }
        reload();  // no name: the rows of the text before go
    }
    // Both the online case and the offline case with no names reach here, and they search only
    // with a network.
    if (!reachable()) return;
    // Every edit that gets here sends its own search; none is cancelled.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The search reads the field when it runs. For example, typing "a" and then "ab" within 1.5 s
    // sends two searches, both for "ab".
    MainQueue::afterDelay(kSearchDelay, [weak] {
        auto owner = weak.lock();
        if (!owner) return;
        auto& self = static_cast<PickCoordViewController&>(*owner);
        if (self.textField_) self.textFieldDidSearch(*self.textField_);
    });
}

// Holds a copy of the text and a weak pointer, so a reply neither keeps the screen alive nor lands
// on text the user has since changed.
UserControl::SuccessBlock PickCoordViewController::replyFor(
    const std::string& text, std::function<void(PickCoordViewController&, const Value&)> handle) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    return [weak, text, handle = std::move(handle)](const Value& reply) {
        auto owner = weak.lock();
        if (!owner) return;
        auto& self = static_cast<PickCoordViewController&>(*owner);
        if (!self.stillTyped(text)) return;  // the user typed on meanwhile
        handle(self, reply);
    };
}

// Offline: the places answer the same text the names were found for.
void PickCoordViewController::queryPlacesAfterOfflineNames(const std::string& text) {
    UserControl::sharedInstance().queryPositonsWithKeyword(
        text, cityPinyin(),
        replyFor(text,
                 [](PickCoordViewController& self, const Value& places) {
                     Log::info("data:%zu places", places.is_array() ? places.size() : std::size_t{0});
                     if (debugLogging()) debugLine("data:" + places.dump());
                     // An empty or non-array answer keeps the offline names.
                     if (!places.is_array() || places.empty()) return;
                     self.searchResult_ = places;
                     self.reload();
                 }),
        nullptr);
}

bool PickCoordViewController::textFieldShouldReturn(TextField& /*tf*/) {
    // An empty field just closes the keyboard.
    if (!textField_ || textField_->text().empty()) return true;
    // Offline names already on screen are kept, and no online search is sent.
    if (offline() && isSearching_ && count(searchResult_) > 0) return true;  // the names show as typed
    if (reachable()) textFieldDidSearch(*textField_);
    return true;
}

void PickCoordViewController::textFieldDidSearch(CustomTextField& field) {
    const std::string text = field.text();
    if (text.empty()) return;
    // nullopt makes the list show no rows until the stations answer.
    searchResult_.reset();
    UserControl::sharedInstance().queryStationsWithKeyword(
        text, cityPinyin(),
        replyFor(text,
                 [text](PickCoordViewController& self, const Value& stations) {
                     // A reply that is not an array counts as no stations.
                     self.searchResult_ = stations.is_array() ? stations : Value::array();
                     if (!self.searchResult_->empty()) self.reload();
                     // More than 10 stations end the search. With 10 or fewer, the places are
                     // appended after them; with 0 stations the list is reloaded only when the
                     // places answer.
                     if (self.searchResult_->size() > kFewNames) return;
                     self.queryPlacesAfterStations(text);
                 }),
        nullptr);
}

void PickCoordViewController::queryPlacesAfterStations(const std::string& text) {
    UserControl::sharedInstance().queryPositonsWithKeyword(
        text, cityPinyin(),
        replyFor(text,
                 [](PickCoordViewController& self, const Value& places) {
                     // The results can be nullopt here if a newer search for the same text has
                     // reset them.
                     if (!self.searchResult_) self.searchResult_ = Value::array();
                     if (places.is_array())
                         for (const Value& place : places) self.searchResult_->push_back(place);
                     self.reload();
                 }),
        nullptr);
}

// --- the list ------------------------------------------------------------------------------------

int PickCoordViewController::numberOfRows(TableView& /*tv*/, int /*section*/) {
    // Not searching: one row for each history entry.
    if (!isSearching_) return static_cast<int>(historyArray_.size());
    // A search that found nothing says so in one row; none while it waits.
    if (!searchResult_) return 0;
    // For example, 0 results give 1 row, which cellForRow fills with "没有结果...".
    return static_cast<int>(std::max<std::size_t>(count(searchResult_), 1));
}

std::optional<double> PickCoordViewController::heightForRow(TableView& /*tv*/, IndexPath /*ip*/) { return kRowHeight; }

std::shared_ptr<TableViewCell> PickCoordViewController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
    cell->textLabel()->setFont(Font::systemFont(15));
    const auto row = static_cast<std::size_t>(ip.row);
    // The default text fills the single row of an empty result.
    std::string text = kNoResult;
    if (!isSearching_) {
        if (row < historyArray_.size()) text = historyArray_[row].station.value_or("");
    } else if (row < count(searchResult_)) {
        const Value& item = (*searchResult_)[row];
        // Offline names are strings; an online object shows "map" (a place) when it has one, else
        // "zhan".
        if (item.is_string())
            text = item.get<std::string>();
        else if (item.is_object())
            text = item.contains("map") ? stringValue(member(item, "map")) : stringValue(member(item, "zhan"));
    }
    cell->textLabel()->setText(text);
    return cell;
}

// Search items give their point directly: objects through their fields, names through the app's
// data, and any other kind a default point. Outside the results, only offline mode can place the
// label.
std::optional<StationPoint> PickCoordViewController::pointOfRow(int row, const std::string& label) {
    const auto index = static_cast<std::size_t>(row);
    if (isSearching_ && index < count(searchResult_)) {
        const Value& item = (*searchResult_)[index];
        if (item.is_object()) return pointOfItem(item);
        if (item.is_string()) return pointOfStationName(item.get<std::string>());
        return StationPoint{};
    }
    if (offline()) return pointOfStationName(label);
    return std::nullopt;
}

bool PickCoordViewController::rowAsksTheService(int row) const {
    // Only a row outside the search results, such as a history row, and only while online, is sent
    // to the service.
    return !(isSearching_ && static_cast<std::size_t>(row) < count(searchResult_)) && !offline();
}

void PickCoordViewController::didSelectRow(TableView& tv, IndexPath ip) {
    tv.deselectRow(ip, true);
    auto cell = tv.cellForRow(ip);
    const std::string label = cell ? cell->textLabel()->text() : std::string();
    // The row saying that nothing was found takes nothing.
    if (label == kNoResult || (isSearching_ && searchResult_ && count(searchResult_) == 0)) return;
    // Checked before the keyboard and navigation bar change, so a refused tap leaves the screen
    // exactly as it was.
    if (!reachable()) {
        showFailure();  // the search stays open: the person can type on
        return;
    }
    if (textField_) textField_->resignFirstResponder();
    if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
    const auto index = static_cast<std::size_t>(ip.row);
    std::string address = label;
    // A history row's address is its station name, with the label as the fallback.
    if (!isSearching_ && index < historyArray_.size()) address = historyArray_[index].station.value_or(label);
    if (!rowAsksTheService(ip.row)) {
        pointPicked(address, pointOfRow(ip.row, label));
        return;
    }
    // The station's point comes from the bus service, asked on a worker; the
    // pick is stored when it answers.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The city is read on the main thread, before the work is detached.
    BackgroundWork::detach("station point", [weak, address, label, city = cityPinyin()] {
        std::optional<StationPoint> found;
        UserControl::sharedInstance().getStationInfo(
            ":" + label, city,
            [&found](const Value& station) {
                found = StationPoint{degrees(station, "yzhan"), degrees(station, "xzhan")};
            },
            [](std::optional<std::string>) {});
        // The result is handled on the main thread and is dropped if the screen is gone.
        MainQueue::async([weak, address, found] {
            if (auto self = std::static_pointer_cast<PickCoordViewController>(weak.lock()))
                self->pointPicked(address, found);
        });
    });
}

void PickCoordViewController::pointPicked(const std::string& address, std::optional<StationPoint> point) {
    if (!point) {
        showFailure();
        return;
    }
    // StationPoint x is latitude and y is longitude, the order pointOfItem builds them in.
    storePlace(address, Coordinate{static_cast<double>(point->x), static_cast<double>(point->y)});
}

// --- storing ---------------------------------------------------------------------------------------

void PickCoordViewController::showFailure(const char* text) {
    // A 1.5-second tip, shown only when the app object exists.
    if (AppDelegate* app = AppDelegate::shared()) app->showTipHUDWithText(std::string(text), std::nullopt, 1.5, false);
}

void PickCoordViewController::storePlace(const std::string& address, Coordinate coord) {
    // Without a record there is nothing to write, and no tip is shown.
    if (!goHome_) return;
    if (address.empty() || !usable(coord)) {
        Log::info("pick place: no address or no point; nothing stored");
        showFailure(kPlaceNotFound);
        return;
    }
    // The address and the point are written together, so the shared record never holds one without
    // the other; clearing heldCoord_ keeps a later address answer from reusing the stored point.
    goHome_->address = address;
    goHome_->coord = coord;
    goHome_->writeToFile();
    heldCoord_.reset();
    if (NavigationController* nav = navigationController()) nav->popViewController(true);
}

}  // namespace kest
