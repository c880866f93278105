/*
 * Runs a modal search that picks a station or a place and writes it into the go-home record of the
 * place-picking screen. Each edit of at least two UTF-16 units schedules its own delayed
 * checkKeyword. That check starts search unless the same keyword still waits for a reply. search
 * asks for stations first, and for places only when the station reply is empty. The table builds
 * its rows from searchResult_ and positionResult_, and a row tap sends the pick through
 * passValueAndIdAndCoord to storeGoHomePlace, either directly for a place or after a lookup on a
 * worker thread for a station.
 */
#include "location/data_picker_view_controller.h"

#include "geo/map_control.h"
#include "location/pick_coord_view_controller.h"
#include "online/connection.h"
#include "online/user_control.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/text_util.h"
#include "platform/services/analytics.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view_cell.h"
#include "shell/app_delegate.h"

namespace kest {

namespace {

// Characters of a text, counted as the text field counts them.
std::size_t characters(const std::string& text) { return utf16Length(text); }

// Falls back to an empty string when there is no app delegate or no city is set; both keyword
// queries and the station lookup receive this value as the city.
std::string cityPinyin() {
    AppDelegate* app = AppDelegate::shared();
    return app ? app->eCity().value_or("") : std::string();
}

// Gives 0 for nullopt and for a non-array value, so callers can compare against a count without
// unwrapping the optional first.
std::size_t count(const std::optional<Value>& list) { return list && list->is_array() ? list->size() : 0; }

}  // namespace

void DataPickerViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    View& v = *view();
    const double w = v.bounds().width();
    const double h = v.bounds().height();
    // Starts at y 44, below the 44-point top bar, and takes the rest of the height.
    resultTableView_ = addTableView(v, Rect{0, 44, w, h - 44}, this, this);

    // The whole top strip is a button, and the search bar covers 260 of its 320 points. A touch on
    // the uncovered right part therefore cancels.
    auto top = Button::withType(ButtonType::Custom, Rect{0, 0, 320, 44});
    top->setBackgroundImage(ImageRef::named("searchBar.png"), ControlState::Normal);
    top->setAdjustsImageWhenHighlighted(false);
    // A weak pointer keeps the button's target from holding the controller alive; the cast below
    // holds because the pointer comes from this controller.
    std::weak_ptr<ViewController> weak = weak_from_this();
    top->addTarget(
        [weak] {
            if (auto self = weak.lock()) static_cast<DataPickerViewController&>(*self).btnCancel_onTouchUpInside();
        },
        ControlEvent::TouchUpInside);
    v.addSubview(top);

    searchBar_ = std::make_shared<SearchBar>(Rect{0, 1, 260, 44});
    searchBar_->setDelegate(this);
    searchBar_->setBackgroundColor(Color::clear());
    v.addSubview(searchBar_);
}

void DataPickerViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    Analytics::beginLogPageView(kPageView);
}

void DataPickerViewController::viewDidAppear(bool animated) {
    CustomViewController::viewDidAppear(animated);
    // The keyboard is raised only once the view is on screen.
    if (searchBar_) searchBar_->becomeFirstResponder();
}

void DataPickerViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    MapControl::sharedMap().removeFromView();
    Analytics::endLogPageView(kPageView);
}

void DataPickerViewController::scrollViewDidScroll(ScrollView& /*sv*/) {
    // Any scroll of the result table hides the keyboard.
    if (searchBar_) searchBar_->resignFirstResponder();
}

void DataPickerViewController::reload() {
    if (resultTableView_) resultTableView_->reloadData();
}

// --- searching --------------------------------------------------------------------------

void DataPickerViewController::searchBarTextDidChange(SearchBar& /*sb*/, const std::string& text) {
    // While offline, every edit is ignored, including clearing the bar, so the last results stay
    // on screen.
    if (!Connection::sharedConnection().isReachability()) return;
    // An empty bar resets searchResult_, so numberOfRows gives 0 and the recent header comes back.
    // positionResult_ is left as is, but nothing reads it while searchResult_ is nullopt.
    if (text.empty()) {
        searchResult_.reset();
        reload();
        return;
    }
    Application::shared().setNetworkActivityIndicatorVisible(true);
    // For example, "a" (one unit) stops here, while "ab" schedules a check. Typing "abc" quickly
    // schedules two checks, one for "ab" and one for "abc", and each carries its own text.
    if (characters(text) < 2) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    MainQueue::afterDelay(kCheckDelay, [weak, text] {
        if (auto self = weak.lock()) static_cast<DataPickerViewController&>(*self).checkKeyword(text);
    });
}

void DataPickerViewController::checkKeyword(const std::string& text) {
    // A nullopt keyword never equals a text, so the first check always passes this test.
    if (keywordHadQuery_ == text) return;  // that search still waits for its reply
    if (characters(text) < 2) return;
    if (!searchBar_ || searchBar_->text().empty()) return;  // the bar was emptied meanwhile
    // Set before the query and cleared only by a non-empty station reply or by the place reply.
    // Until then, later checks for the same text are dropped.
    keywordHadQuery_ = text;
    onlineData_ = true;
    search(text);
}

// The search button skips both the delay and the in-flight test, and leaves keywordHadQuery_
// untouched.
void DataPickerViewController::searchBarSearchButtonClicked(SearchBar& sb) { search(sb.text()); }

void DataPickerViewController::search(const std::string& text) {
    if (text.empty()) return;
    // Resetting both results makes numberOfRows return 0 until a reply arrives, so rows from an
    // earlier search do not show.
    positionResult_.reset();
    searchResult_.reset();
    std::weak_ptr<ViewController> weak = weak_from_this();
    UserControl::sharedInstance().queryStationsWithKeyword(
        text, cityPinyin(),
        [weak](const Value& stations) {
            auto owner = weak.lock();
            if (!owner) return;
            auto& self = static_cast<DataPickerViewController&>(*owner);
            // A reply that is not an array becomes an empty array. searchResult_ is then set, the
            // header hides, and the rows fall through to the place results.
            self.searchResult_ = stations.is_array() ? stations : Value::array();
            // When stations match, the place query is skipped and positionResult_ stays nullopt.
            if (!self.searchResult_->empty()) {
                self.keywordHadQuery_.reset();
                self.reload();
                return;
            }
            // The place query uses the bar's text at reply time, which can differ from the text
            // the stations were searched for.
            const std::string now = self.searchBar_ ? self.searchBar_->text() : std::string();
            UserControl::sharedInstance().queryPositonsWithKeyword(
                now, cityPinyin(),
                [weak](const Value& places) {
                    auto again = weak.lock();
                    if (!again) return;
                    auto& picker = static_cast<DataPickerViewController&>(*again);
                    // A non-array place reply also becomes an empty array; numberOfRows then still
                    // shows one row.
                    picker.positionResult_ = places.is_array() ? places : Value::array();
                    picker.keywordHadQuery_.reset();
                    picker.reload();
                },
                nullptr);
        },
        nullptr);
}

// --- the list ---------------------------------------------------------------------------

std::optional<std::string> DataPickerViewController::titleForHeader(TableView& /*tv*/, int /*section*/) {
    // After a search the header is empty, which shows none.
    if (searchResult_) return std::nullopt;
    // The recent header shows only while no station reply has been kept.
    return std::string(kRecentHeader);
}

// Row counts by case: 0 before any reply, one row per station when stations matched, otherwise
// max(1, places). For example, an empty station reply while the place query is pending gives 1
// row, and cellForRow fills it with kNoResult.
int DataPickerViewController::numberOfRows(TableView& /*tv*/, int /*section*/) {
    if (!searchResult_) return 0;
    if (count(searchResult_) > 0) return static_cast<int>(count(searchResult_));
    return std::max<int>(1, static_cast<int>(count(positionResult_)));
}

std::shared_ptr<TableViewCell> DataPickerViewController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, kCellIdentifier);
    // A reused cell is reset here so the image, colour or detail text of its previous row does not
    // show.
    cell->imageView()->setImage(ImageRef());
    cell->textLabel()->setTextAlignment(TextAlignment::Left);
    cell->textLabel()->setTextColor(Color::black());
    cell->detailTextLabel()->setText("");
    // The same three cases as numberOfRows decide the content: stations, then places, then the
    // single placeholder row.
    const auto row = static_cast<std::size_t>(ip.row);
    if (count(searchResult_) > 0) {
        cell->textLabel()->setText(stringValue(member(element(*searchResult_, row), "zhan")));
    } else if (row < count(positionResult_)) {
        const Value& place = element(*positionResult_, row);
        cell->textLabel()->setText(stringValue(member(place, "map")));
        cell->detailTextLabel()->setText(stringValue(member(place, "address")));
    } else {
        cell->textLabel()->setText(kNoResult);
    }
    return cell;
}

// Takes the pick from the cell's visible label rather than from the stored results.
void DataPickerViewController::didSelectRow(TableView& tv, IndexPath ip) {
    auto cell = tv.cellForRow(ip);
    tv.deselectRow(ip, true);
    if (!cell) return;
    const std::string text = cell->textLabel()->text();
    // Tapping a placeholder row does nothing and keeps the picker open.
    if (text == kNoRecord || text == kNoResult) return;
    const auto row = static_cast<std::size_t>(ip.row);
    if (count(searchResult_) > 0) {
        passValue(text);
    } else if (row < count(positionResult_)) {
        const Value& place = element(*positionResult_, row);
        // Coordinates arrive scaled by 100000; for example, 3990000 becomes 39.9 degrees. The
        // first value goes to latitude and the second to longitude.
        passValueAndIdAndCoord(text, intValue(member(place, "mid")), floatValue(member(place, "bwd")) / 100000.0f,
                               floatValue(member(place, "bjd")) / 100000.0f);
    } else {
        // A row left on screen by a search that failed: taken as a station.
        passValue(text);
    }
    // Dismisses even when passValueAndIdAndCoord stored nothing.
    dismissViewController(true);
}

// --- storing the pick -------------------------------------------------------------------

void DataPickerViewController::passValue(const std::string& text) { passValueAndIdAndCoord(text, 0, 0, 0); }

void DataPickerViewController::passValueAndIdAndCoord(const std::string& text, int placeId, float latitude,
                                                      float longitude) {
    // Only the go-home state stores anything; in any other state a pick is dropped.
    if (state_ != kStateGoHome) return;
    auto screen = pickCoordViewController_.lock();
    if (!screen || !screen->goHome()) return;
    // A non-zero id marks a place, whose point is already known; id 0 marks a station, which needs
    // a lookup.
    if (placeId != 0) {
        storeGoHomePlace(pickCoordViewController_, text,
                         Coordinate{static_cast<double>(latitude), static_cast<double>(longitude)});
        return;
    }
    // A station is asked for by its name (":" and the name), on a worker;
    // the place is stored when the bus service answers.
    BackgroundWork::detach("station point", [target = pickCoordViewController_, text, city = cityPinyin()] {
        // `found` is captured by reference, so this relies on getStationInfo calling its callback
        // before it returns.
        std::optional<Coordinate> found;
        UserControl::sharedInstance().getStationInfo(
            ":" + text, city,
            [&found](const Value& station) {
                // "yzhan" becomes the latitude and "xzhan" the longitude, each divided by 100000
                // like the place coordinates.
                found = Coordinate{static_cast<double>(floatValue(member(station, "yzhan")) / 100000.0f),
                                   static_cast<double>(floatValue(member(station, "xzhan")) / 100000.0f)};
            },
            nullptr);
        if (!found) return;  // no coordinate: the place stays as it was
        // The write moves back to the main queue because it touches the record and the navigation
        // stack.
        MainQueue::async([target, text, coord = *found] { storeGoHomePlace(target, text, coord); });
    });
}

void DataPickerViewController::storeGoHomePlace(const std::weak_ptr<PickCoordViewController>& target,
                                                const std::string& text, Coordinate coord) {
    // Static and re-checked here, because by the time a station lookup answers the picker and the
    // screen may both be gone.
    auto screen = target.lock();
    if (!screen || !screen->goHome()) return;
    GoHome& record = *screen->goHome();
    record.address = text;
    record.coord = coord;
    // The record is written to its file before the screen is popped.
    record.writeToFile();
    // Pops the place-picking screen without animation; didSelectRow dismisses the picker itself.
    if (NavigationController* nav = screen->navigationController()) nav->popViewController(false);
}

void DataPickerViewController::btnCancel_onTouchUpInside() { dismissViewController(true); }

}  // namespace kest
