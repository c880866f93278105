/*
 * Drives the detail screen of one station or one bus line: a station view lists the lines through
 * a stop, and a line view shows a header, direction tabs and the stops of one direction, with a
 * map view and an optional banner beside them. reloadData copies the screen's state into a
 * LoadInput, and runLoad fills a LoadOutcome from the local city database or the online service
 * through runDetached. install applies that outcome on the main queue only while its generation is
 * still the newest. Tapping a row or a map station switches kind in place, and commitAnimation
 * reloads and slides the new view in. Favourites, sharing, the correction page and the banner hang
 * off the tool bar and the delegate callbacks.
 */
#include "detail/query_detail_view_controller.h"

#include "core/city_db_control.h"
#include "core/history.h"
#include "core/line_db_control.h"
#include "online/connection.h"
#include "online/session_check.h"
#include "online/user_control.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text_util.h"
#include "platform/foundation/weak_call.h"
#include "platform/services/analytics.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/raster_image.h"
#include "platform/ui/rich_text_label.h"
#include "platform/ui/text_view.h"
#include "settings/setting_view_controller.h"
#include "settings/simple_web_view_controller.h"
#include "shell/app_delegate.h"
#include "shell/custom_action_sheet.h"
#include "shell/custom_navigation_controller.h"
#include "shell/registry.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <set>

namespace kest {

namespace {

// kNoData stands in for a missing fare or time; kNoNote stands in for a line that has neither a
// company nor a note.
constexpr const char* kNoData = "（暂无数据）";
constexpr const char* kNoNote = "（没有备注信息）";
// The Info key for the correction site's host; correctionUrl falls back to the default below when
// the key is absent.
constexpr const char* kCorrectionSiteKey = "CorrectionSiteHost";
constexpr const char* kCorrectionSiteDefault = "https://jc.kest.example.invalid";
// Length of every slide: the station and line switch, and the map push and pop. It is also the
// delay before a popped map is taken out of its view.
constexpr double kSlideSeconds = 0.3;

Color grey255(int level) { return Color::rgb255(level, level, level); }

// Each pass resumes after the inserted text, so a replacement that contains `from` is not scanned
// again. For example, "a|b|c" with "|" to "\n" gives "a\nb\nc".
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// Both spellings of the HTML line break become newlines; any other markup stays as it is.
std::string withLineBreaks(const std::string& text) {
    return replaceAll(replaceAll(text, "<br/>", "\n"), "<br />", "\n");
}

// A member as text ("" when missing or null).
std::string textAt(const Value& v, std::string_view key) {
    // A value that is not an object, such as a null row or an array tuple, yields empty text
    // without looking the key up.
    if (!v.is_object()) return {};
    const Value& m = member(v, key);
    return m.is_null() ? std::string() : stringValue(m);
}

// True when v is an object and the member is not null; an empty string still counts as present.
bool hasText(const Value& v, std::string_view key) { return v.is_object() && !member(v, key).is_null(); }

// Start and end of a "first|last" text; without "|" the text (or the
// no-data mark) and nothing.
void splitTimes(const std::string& time, std::string& start, std::string& end) {
    // Splits at the first bar only: "06:00|22:00|x" gives "06:00" and "22:00|x". An empty text
    // gives the no-data mark and an empty end.
    const std::size_t bar = time.find('|');
    if (bar != std::string::npos) {
        start = time.substr(0, bar);
        end = time.substr(bar + 1);
    } else {
        start = time.empty() ? kNoData : time;
        end.clear();
    }
}

// Offline stop rows are arrays, not objects; element 0 holds the station id and elements 2 to 4
// hold orders.
int elementInt(const Value& tuple, std::size_t i) { return intValue(element(tuple, i)); }

// Keeps the tuple's five fields in order, the shape that elementInt and the offline table code
// read back.
Value tupleValue(const StationLineTuple& t) { return Value::array({t[0], t[1], t[2], t[3], t[4]}); }

// Stations are stored by name with position 0. Lines are stored by name and id, and the online
// path passes 0 for the id. onLine is 1 whenever the app uses its local database.
void addHistory(int type, const std::string& name, int lineId, bool localDB) {
    History h = History::initHistoryWithType(type);
    if (type == History::kTypeStation) {
        h.station = name;
        h.positionId = 0;
    } else {
        h.lineName = name;
        h.lineId = lineId;
    }
    h.onLine = localDB ? 1 : 0;
    History::addNewHistoryWithHistory(std::move(h));
}

std::string storePageLink() { return Registry::appStoreLink(); }

// Online coordinates are scaled by 100000, and x is taken from yzhan, y from xzhan: yzhan 3112345
// gives x 31.12345.
StationPoint stopPoint(const Value& entry) {
    return StationPoint{static_cast<float>(doubleValue(member(entry, "yzhan")) / 100000.0),
                        static_cast<float>(doubleValue(member(entry, "xzhan")) / 100000.0)};
}

// Gives a fresh view its frame and tag, so the cell builders can find it again on reuse with
// viewWithTagAs.
template <class T>
std::shared_ptr<T> tagged(int tag, Rect frame) {
    auto v = std::make_shared<T>(frame);
    v->setTag(tag);
    return v;
}

// A clear-backed label whose grey is equal on all channels: grey 102 gives rgb(102,102,102).
std::shared_ptr<Label> makeLabel(int tag, Rect frame, double fontSize, int grey) {
    auto label = tagged<Label>(tag, frame);
    label->setFont(Font::systemFont(fontSize));
    label->setTextColor(grey255(grey));
    label->setBackgroundColor(Color::clear());
    return label;
}

// Sets the label's text, fits it to `width` and places it at (x, y).
double fitLabel(Label& label, const std::string& text, double x, double y, double width) {
    label.setText(text);
    // Empty text takes no height, so a missing line collapses and the next label moves up.
    // Otherwise the fitted height is rounded up, for example 15.2 to 16. The 10000 limit lets the
    // text wrap freely.
    const double h = text.empty() ? 0 : std::ceil(label.sizeThatFits(Size{width, 10000}).height);
    label.setFrame(Rect{x, y, width, h});
    return h;
}

}  // namespace

QueryDetailViewController::QueryDetailViewController() = default;

// Detaches everything that can call back into this controller: both observers, both tables' data
// source and delegate, and the banner delegate.
QueryDetailViewController::~QueryDetailViewController() {
    refreshMapObserver_.reset();
    sessionObserver_.reset();
    if (listTableLine_) {
        listTableLine_->setDataSource(nullptr);
        listTableLine_->setDelegate(nullptr);
    }
    if (listTableStation_) {
        listTableStation_->setDataSource(nullptr);
        listTableStation_->setDelegate(nullptr);
    }
    if (banner_) banner_->setDelegate(nullptr);
    // The shared map is taken down only when this screen is its delegate; a map in use by another
    // screen stays.
    MapControl& map = MapControl::sharedMap();
    if (map.delegate() == this) map.removeFromView();
}

// Requires this controller to be owned by a shared_ptr already, as shared_from_this does.
std::shared_ptr<QueryDetailViewController> QueryDetailViewController::self() {
    return std::static_pointer_cast<QueryDetailViewController>(shared_from_this());
}

double QueryDetailViewController::viewWidth() const {
    // Before the view is loaded there are no bounds to read, so 320 is used. The const_cast is
    // there because view() is not const.
    return isViewLoaded() ? const_cast<QueryDetailViewController*>(this)->view()->bounds().width() : 320;
}

bool QueryDetailViewController::offline() const {
    // Offline means the app runs on its local database and this screen was not opened on online
    // data. Rows are then tuples, and names come from station ids.
    AppDelegate* app = AppDelegate::shared();
    return app && app->localDB() && !isOnlineData_;
}

Button* QueryDetailViewController::toolBarButton(int tag) const {
    // Null before viewDidLoad has built the bar.
    return bottomBar_ ? bottomBar_->viewWithTagAs<Button>(tag) : nullptr;
}

// ---- layout and life cycle -------------------------------------------------------

void QueryDetailViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    const char* event = isStation_ ? "查看站点详情" : "查看线路详情";
    Analytics::event(event, event);
    // Both observers capture only a weak pointer, so a notification that arrives after the screen
    // is gone does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    refreshMapObserver_ = ScopedObserver(
        NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(NotificationName::kRefreshMap, [weak](const Notification&) {
            // The map refresh is posted to the main queue rather than run inside the notification
            // callback.
            MainQueue::async([weak] {
                if (auto s = std::static_pointer_cast<QueryDetailViewController>(weak.lock())) s->refreshMap();
            });
        }));
    // The star belongs to the person it was looked up for: a login or a
    // logout while the screen stays turns it off (the next look-up, when
    // the screen appears again, finds the new person's).
    sessionObserver_ =
        ScopedObserver(NotificationCenter::defaultCenter(),
                       NotificationCenter::defaultCenter().addObserver(
                           UserControl::kSessionBeganNotification, [weak](const Notification&) {
                               if (auto s = std::static_pointer_cast<QueryDetailViewController>(weak.lock()))
                                   s->selectFavoriteButton(false);
                           }));
    View& root = *view();
    root.setBackgroundColor(Color::white());
    const double W = root.bounds().width();
    const double H = root.bounds().height();

    // The map button lives on the navigation bar, not in this view; viewWillDisappear removes it
    // and viewWillAppear adds it back.
    editButton_ = Button::withType(ButtonType::Custom, Rect{W - 48, 0, 48, 43});
    editButton_->setBackgroundImage(ImageRef::named("btn_map.png"));
    editButton_->setBackgroundImage(ImageRef::named("btn_map_on.png"), ControlState::Highlighted);
    editButton_->addTarget([this] { editButtonPressed(); }, ControlEvent::TouchUpInside);
    if (NavigationController* nav = navigationController()) nav->navigationBar()->addSubview(editButton_);

    // Built at the application frame's height; the navigation controller
    // then fits the view under its bar and the masks keep the tool bar at
    // the bottom and the content above it.
    bottomBar_ = std::make_shared<View>(Rect{0, H - kToolBarHeight, W, kToolBarHeight});
    bottomBar_->setAutoresizingMask(Autoresize::FlexibleTopMargin | Autoresize::FlexibleWidth);
    bottomBar_->setBackgroundColor(Color::pattern("bg_toolbar.png"));
    root.addSubview(bottomBar_);
    // One tool-bar button: its tag for later lookup, its normal and highlighted images, and its
    // action.
    struct ToolButton {
        int tag;
        const char* normal;
        const char* highlighted;
        std::function<void(Control*)> action;
    };
    const ToolButton tools[] = {
        {kFavoriteButtonTag, "btn_toolbar_collect.png", "btn_toolbar_collect_on.png",
         [this](Control* c) { favoriteButtonPressed(dynamic_cast<Button*>(c)); }},
        {kShareButtonTag, "btn_toolbar_share.png", "btn_toolbar_share_on.png",
         [this](Control*) { shareButtonPressed(); }},
        {kCorrectButtonTag, "btn_toolbar_correct.png", "btn_toolbar_correct_on.png",
         [this](Control*) { correctButtonPressed(); }},
    };
    // Three equal slots, each 27-point button centred in a third. At W 320 the buttons sit at x
    // 39.8, 146.5 and 253.2. layoutToolBar then re-spreads them according to the kind shown.
    for (int k = 0; k < 3; ++k) {
        auto b = Button::withType(ButtonType::Custom, Rect{(W / 3 - 27) / 2 + k * W / 3, 0, 27, kToolBarHeight});
        b->setTag(tools[k].tag);
        b->setImage(ImageRef::named(tools[k].normal));
        b->setImage(ImageRef::named(tools[k].highlighted), ControlState::Highlighted);
        // Only the favourite button has a selected look, the star shown while the current item is
        // among the favourites.
        if (tools[k].tag == kFavoriteButtonTag) {
            b->setImage(ImageRef::named("btn_toolbar_had_collect.png"), ControlState::Selected);
            b->setImage(ImageRef::named("btn_toolbar_had_collect.png"),
                        ControlState::Selected | ControlState::Highlighted);
        }
        b->addTarget(tools[k].action, ControlEvent::TouchUpInside);
        bottomBar_->addSubview(b);
    }

    // The content views fill the area above the tool bar, while the map view takes the full
    // height, including the bar's place.
    const Rect content{0, 0, W, H - kToolBarHeight};
    const unsigned fill = Autoresize::FlexibleWidth | Autoresize::FlexibleHeight;
    stationView_ = std::make_shared<View>(content);
    lineView_ = std::make_shared<View>(content);
    stationView_->setAutoresizingMask(fill);
    lineView_->setAutoresizingMask(fill);
    // Inserted at indices 0, 1 and 2, beneath the tool bar, tips and banner; install brings the
    // chosen view to the front.
    root.insertSubview(stationView_, 0);
    root.insertSubview(lineView_, 1);
    listTableLine_ = std::make_shared<TableView>(content);
    listTableLine_->setSeparatorColor(Color::clear());
    listTableLine_->setAutoresizingMask(fill);
    listTableLine_->setDataSource(this);
    listTableLine_->setDelegate(this);
    lineView_->addSubview(listTableLine_);
    // Both content views start hidden, and install unhides the one the load chose.
    lineView_->setHidden(true);
    mapView_ = std::make_shared<View>(Rect{0, 0, W, H});
    mapView_->setAutoresizingMask(fill);
    root.insertSubview(mapView_, 2);

    titleLabel_ = std::make_shared<Label>(Rect{0, 0, W, 44});
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setFont(Font::systemFont(17));
    titleLabel_->setTextColor(grey255(51));
    titleLabel_->setText(queryString_);
    stationView_->addSubview(titleLabel_);
    listTableStation_ = std::make_shared<TableView>(Rect{0, 44, W, H - 44 - kToolBarHeight});
    listTableStation_->setAutoresizingMask(fill);
    listTableStation_->setDataSource(this);
    listTableStation_->setDelegate(this);
    stationView_->addSubview(listTableStation_);
    stationView_->setHidden(true);

    // Centred in the content area: at W 320 the 96-wide image starts at x 112.
    noResultTipView_ = std::make_shared<ImageView>(Rect{(W - 96) / 2, (H - kToolBarHeight - 83) / 2, 96, 83});
    noResultTipView_->setAutoresizingMask(Autoresize::FlexibleTopMargin | Autoresize::FlexibleBottomMargin |
                                          Autoresize::FlexibleLeftMargin | Autoresize::FlexibleRightMargin);
    noResultTipView_->setImage(ImageRef::named("im_no_data.png"));
    noResultTipView_->setHidden(true);
    root.addSubview(noResultTipView_);
    // The label sits 5 points under the 83-point image.
    noResultLabel_ = std::make_shared<Label>(Rect{0, noResultTipView_->frame().y() + 83 + 5, W, 38});
    noResultLabel_->setText(kNoResultText);
    noResultLabel_->setTextAlignment(TextAlignment::Center);
    noResultLabel_->setFont(Font::boldSystemFont(17));
    noResultLabel_->setTextColor(Color::darkGray());
    noResultLabel_->setHidden(true);
    noResultLabel_->setAutoresizingMask(Autoresize::FlexibleTopMargin | Autoresize::FlexibleBottomMargin |
                                        Autoresize::FlexibleWidth);
    root.addSubview(noResultLabel_);

    // The banner is built unless the ad switch setting reads "on".
    if (Registry::string(DefaultsKey::kAdSwitch).value_or("") != "on") showBannerAd();
}

void QueryDetailViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    if (NavigationController* nav = navigationController()) {
        // Puts back the map button that viewWillDisappear removed.
        if (editButton_) nav->navigationBar()->addSubview(editButton_);
    }
    // Back from a screen shown over the map: the back button hides the map again.
    if (isMapShowed_) takeOverBackButton();
    // Blocks the screen while loading. install hides the overlay, but a stale outcome returns
    // first, so the newest load is the one that hides it.
    if (AppDelegate* app = AppDelegate::shared()) app->tipHUDWithText(kLoadingText, std::nullopt, true);
    reloadData();
}

void QueryDetailViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    if (editButton_) editButton_->removeFromSuperview();
    MapControl& map = MapControl::sharedMap();
    // The map is removed when this screen owns it or when nobody does; a map in use by another
    // screen is left alone.
    if (map.delegate() == this || !map.delegate()) map.removeFromView();
    // All content is hidden, and the reload in the next viewWillAppear shows the right view again.
    if (mapView_) mapView_->setHidden(true);
    if (stationView_) stationView_->setHidden(true);
    if (lineView_) lineView_->setHidden(true);
}

void QueryDetailViewController::refreshMap() {
    // Ignored unless the map is shown on this screen.
    if (!isMapShowed_ || !mapView_) return;
    mapView_->setHidden(false);
    MapControl::sharedMap().showInView(*mapView_, this);
}

void QueryDetailViewController::hideTipHUD() {
    if (AppDelegate* app = AppDelegate::shared()) app->tipHUDWithText(std::nullopt, std::nullopt, false);
}

void QueryDetailViewController::showTipHUDWithText(const std::string& text) {
    // A passing tip that stays up for 1.5 seconds, unlike the blocking loading overlay.
    if (AppDelegate* app = AppDelegate::shared()) app->showTipHUDWithText(text, std::nullopt, 1.5, false);
}

void QueryDetailViewController::layoutToolBar() {
    const double W = viewWidth();
    Button* fav = toolBarButton(kFavoriteButtonTag);
    Button* share = toolBarButton(kShareButtonTag);
    Button* correct = toolBarButton(kCorrectButtonTag);
    if (!fav || !share || !correct) return;
    auto placeX = [](Button* b, double x) {
        Rect f = b->frame();
        f.origin.x = x;
        b->setFrame(f);
    };
    // Stations have no correction, so two halves replace the thirds: at W 320 favourite goes to
    // 66.5 and share to 226.5. Lines use thirds and show the correction button again.
    if (isStation_) {
        placeX(fav, (W / 2 - 27) / 2);
        placeX(share, W / 2 + (W / 2 - 27) / 2);
        correct->setHidden(true);
    } else {
        placeX(fav, (W / 3 - 27) / 2);
        placeX(share, W / 3 + (W / 3 - 27) / 2);
        placeX(correct, 2 * W / 3 + (W / 3 - 27) / 2);
        correct->setHidden(false);
    }
}

// ---- the load ----------------------------------------------------------------------

void QueryDetailViewController::reloadData(std::function<void()> done) {
    // Main thread only. Each call bumps generation_, so when loads overlap only the last one's
    // outcome is installed, and its done callback runs.
    Log::infoLine("reloadData begin");
    AppDelegate* app = AppDelegate::shared();
    const bool localDB = app && app->localDB();
    if (isStation_) {
        setTitle(localDB ? "站点详情(离线)" : "站点详情(在线)");
        Analytics::event("查看站点详情", "查看站点详情");
    } else {
        setTitle(localDB ? "线路详情(离线)" : "线路详情(在线)");
        Analytics::event("查看线路详情", "查看线路详情");
    }
    layoutToolBar();
    // Each load starts on the first direction with the two-direction form.
    data_.isSingleLine = false;
    isBackward_ = false;

    // The worker reads only this copy, including a copy of data_, never the controller's own
    // fields.
    LoadInput in;
    in.generation = ++generation_;
    in.station = isStation_;
    in.localDB = localDB;
    in.offline = localDB && !isOnlineData_;
    in.queryString = queryString_;
    in.queryCode = queryCode_;
    in.eCity = app ? app->eCity().value_or("") : std::string();
    in.mapLatitude = mapLatitude_;
    in.mapLongitude = mapLongitude_;
    in.data = data_;
    // done travels with the outcome to install, which calls it only when that outcome is still
    // current.
    runDetached<QueryDetailViewController>(
        self(), [in = std::move(in), done = std::move(done)](QueryDetailViewController& screen) {
            LoadOutcome outcome = runLoad(in);
            // Posts back through a weak pointer, so a screen closed during the load drops the
            // outcome.
            std::weak_ptr<ViewController> weak = screen.weak_from_this();
            MainQueue::async([weak, outcome = std::move(outcome), done]() mutable {
                if (auto s = std::static_pointer_cast<QueryDetailViewController>(weak.lock()))
                    s->install(std::move(outcome), done);
            });
        });
}

// Works only on its input. It starts from the input's data with the list cleared, and one of three
// loaders fills it. The favourites look-up then runs only if the loader left runTail set and a
// user is logged in.
QueryDetailViewController::LoadOutcome QueryDetailViewController::runLoad(const LoadInput& in) {
    LoadOutcome out;
    out.generation = in.generation;
    out.station = in.station;
    out.data = in.data;
    out.data.isSingleLine = false;
    out.queryCode = in.queryCode;
    out.mapLatitude = in.mapLatitude;
    out.mapLongitude = in.mapLongitude;
    // Cleared up front so a load that finds nothing shows no old rows; loadOfflineLine puts the
    // list back for an out-of-range id.
    out.data.listData = Value();
    if (in.offline) {
        if (in.station)
            loadOfflineStation(in, out);
        else
            loadOfflineLine(in, out);
    } else {
        loadOnline(in, out);
    }
    if (out.runTail && UserControl::sharedInstance().isLogin()) {
        out.favourites = lookUpFavorite(in.queryString, in.station, in.eCity);
        // lookUpFavorite returns -1 when the item is not a favourite, so any id of 0 or more turns
        // the star on.
        out.favouriteSelected = out.favourites.favoriteId >= 0;
    }
    return out;
}

void QueryDetailViewController::loadOfflineStation(const LoadInput& in, LoadOutcome& out) {
    CityData* city = CityData::shared();
    // Without city data the id is 0 and no tuples are found, which gives an empty station list.
    const int id = city ? city->stationIdWithName(in.queryString) : 0;
    std::vector<StationLineTuple> tuples;
    if (city) {
        if (auto found = city->getStationAndLinesWithStationId(id)) tuples = std::move(*found);
    }
    const std::optional<StationPoint> point = city ? city->getCoordinateWithStationId(id) : std::nullopt;
    // A missing coordinate becomes 0,0, which editButtonPressed treats as having no coordinate.
    out.mapLatitude = point ? point->x : 0;
    out.mapLongitude = point ? point->y : 0;
    const int maxLine = LineDBControl::getMaxLineId();
    Value rows = Value::array();
    std::set<int> seen;
    for (const StationLineTuple& t : tuples) {
        const int line = t[1];
        // Line ids outside 1..getMaxLineId are skipped, and so are repeats: a line met twice at
        // the station is listed once.
        if (line <= 0 || line > maxLine) continue;
        if (!seen.insert(line).second) continue;
        const std::string name = city->lineNameWithId(line);
        // Terminal times are looked up by the original id found from the line's name, not by the
        // tuple's id.
        const std::string time =
            LineDBControl::getTerminalTimeWithLineId(Value(LineDBControl::getOriginalLineIdFromSqlWithName(name)));
        Value row = Value::object();
        row["name"] = name;
        // The bar-separated times are reshaped by fromtoOfTerminalTime into the form the station
        // cell shows.
        row["fromto"] = fromtoOfTerminalTime(time);
        rows.push_back(std::move(row));
    }
    out.data.listData = std::move(rows);
    out.show = LoadOutcome::Show::Station;
    out.reloadTable = true;
    addHistory(History::kTypeStation, in.queryString, 0, in.localDB);
}

void QueryDetailViewController::loadOfflineLine(const LoadInput& in, LoadOutcome& out) {
    CityData* city = CityData::shared();
    const std::optional<Value> row = city ? city->getLineByLineName(in.queryString) : std::nullopt;
    // An unknown line name shows the no-result tip, and favourites are not looked up.
    if (!row) {
        out.show = LoadOutcome::Show::NoResult;
        out.runTail = false;
        return;
    }
    DetailData& d = out.data;
    const std::string note = withLineBreaks(textAt(*row, "note"));
    std::optional<std::string> company;
    if (hasText(*row, "company")) company = LineDBControl::getCompanyNameWithCompanyId(member(*row, "company"));
    // Company line then note; otherwise the note alone; otherwise the no-note mark followed by a
    // newline.
    if (company && !company->empty())
        d.noteString = "公交公司:" + *company + "\n" + note;
    else if (!note.empty())
        d.noteString = note;
    else
        d.noteString = std::string(kNoNote) + "\n";
    const std::string fare = textAt(*row, "fare");
    d.priceString = fare.empty() ? kNoData : fare;
    const std::string update = textAt(*row, "lastupdate");
    // A present value gains the update suffix, and an empty one stays empty.
    d.lastUpdateString = update.empty() ? std::string() : update + " 更新";
    splitTimes(textAt(*row, "linetime"), d.startTimeString, d.endTimeString);
    const int line = intValue(member(*row, "id"));
    if (line < 1 || line > LineDBControl::getMaxLineId()) {
        // Texts only: nothing is shown and the tail does not run.
        out.show = LoadOutcome::Show::Nothing;
        out.runTail = false;
        // Puts back the list that runLoad cleared, so the table keeps its previous rows.
        out.data.listData = in.data.listData;
        return;
    }
    std::vector<StationLineTuple> tuples;
    if (auto found = city->getLineAndStationsWithLineId(line)) tuples = std::move(*found);
    d.listData = Value::array();
    d.listDataLine = Value::array();
    // Element 4 of the first tuple decides the kind. When it is positive the line is one-way and
    // its stops are ordered by element 4; otherwise elements 2 and 3 order the two directions.
    d.isSingleLine = !tuples.empty() && tuples.front()[4] > 0;
    if (d.isSingleLine) {
        setTableDataWithSelectIndex(4, tuples, d.listData);
    } else {
        setTableDataWithSelectIndex(2, tuples, d.listData);
        setTableDataWithSelectIndex(3, tuples, d.listDataLine);
    }
    out.show = LoadOutcome::Show::Line;
    out.reloadTable = true;
    addHistory(History::kTypeLine, in.queryString, line, in.localDB);
}

void QueryDetailViewController::loadOnline(const LoadInput& in, LoadOutcome& out) {
    // Without a code the query goes by name, as ":" plus the name, the same form that didSelectRow
    // and the map selection build.
    if (out.queryCode.empty()) out.queryCode = ":" + in.queryString;
    bool failed = false;
    std::optional<Value> data;
    // The callbacks only store; data and failed are read as soon as the call returns, so a
    // callback that has not run by then counts as no answer.
    auto success = [&](const Value& v) { data = v; };
    auto failure = [&](std::optional<std::string>) { failed = true; };
    if (in.station)
        UserControl::sharedInstance().getStationInfo(out.queryCode, in.eCity, success, failure);
    else
        UserControl::sharedInstance().getLineInfo(out.queryCode, in.eCity, success, failure);
    DetailData& d = out.data;
    if (failed || !data) {
        if (!failed) return;  // no answer at all: nothing to show
        d.listData = Value();
        d.listDataLine = Value();
        out.reloadTable = true;
        // The tip differs by whether the network is reachable at all.
        out.failureTip =
            Connection::sharedConnection().isReachability() ? "无知错误,请稍后再试" : "网络连接不可用,请检测网络";
        return;
    }
    // An answer that is not an object, such as an array or bare text, shows the no-result tip.
    if (!data->is_object()) {
        out.show = LoadOutcome::Show::NoResult;
        return;
    }
    if (in.station) {
        // One row per line: its code, its name from busw and its times with bars turned into
        // newlines, so "6:00|22:00" shows on two lines.
        Value rows = Value::array();
        const Value& lines = member(*data, "lines");
        if (lines.is_array()) {
            for (const Value& entry : lines) {
                Value row = Value::object();
                row["code"] = textAt(entry, "code");
                row["linename"] = textAt(entry, "busw");
                row["fromto"] = replaceAll(textAt(entry, "shijian"), "|", "\n");
                rows.push_back(std::move(row));
            }
        }
        d.listData = std::move(rows);
        out.show = LoadOutcome::Show::Station;
        out.reloadTable = true;
        addHistory(History::kTypeStation, in.queryString, 0, in.localDB);
        return;
    }
    splitTimes(textAt(*data, "shijian"), d.startTimeString, d.endTimeString);
    const std::string note = withLineBreaks(textAt(*data, "note"));
    const std::string company = withLineBreaks(textAt(*data, "gjgs"));
    // With a company the text is the company line, then the note if there is one. Unlike the
    // offline form, there is no newline after an empty note.
    if (!company.empty())
        d.noteString = "公交公司:" + company + (note.empty() ? std::string() : "\n" + note);
    else
        d.noteString = note.empty() ? std::string(kNoNote) : note;
    const std::string fare = textAt(*data, "piao");
    d.priceString = fare.empty() ? kNoData : fare;
    const std::string zxdate = textAt(*data, "zxdate");
    // Only the part before the first blank is kept: "D T" gives "D" and the suffix. A value with
    // no blank gives no update text at all.
    const std::size_t blank = zxdate.find(' ');
    d.lastUpdateString = blank == std::string::npos ? std::string() : zxdate.substr(0, blank) + " 更新";
    const Value& zhans = member(*data, "zhans");
    // A missing or non-array list becomes an empty array, so the table can still count rows.
    auto stops = [&](std::string_view key) {
        const Value& list = member(zhans, key);
        return list.is_array() ? list : Value::array();
    };
    d.isSingleLine = false;
    // An hx list marks a one-way line; otherwise hc is the first direction and qc the second.
    if (zhans.is_object() && zhans.contains("hx")) {
        d.isSingleLine = true;
        d.listData = stops("hx");
        d.listDataLine = Value();
    } else {
        d.listData = stops("hc");
        d.listDataLine = stops("qc");
    }
    d.listDataSingle = Value();
    d.listDataLineSingle = Value();
    // Marks each stop that appears in one direction only. With first {A,B,C} and second {B,C,D}, A
    // and D are true and B and C are false. A one-way line leaves both maps null.
    if (d.listData.is_array() && d.listDataLine.is_array()) {
        std::set<std::string> first, second;
        for (const Value& s : d.listData) first.insert(textAt(s, "zhan"));
        for (const Value& s : d.listDataLine) second.insert(textAt(s, "zhan"));
        d.listDataSingle = Value::object();
        d.listDataLineSingle = Value::object();
        for (const std::string& n : first) d.listDataSingle[n] = !second.contains(n);
        for (const std::string& n : second) d.listDataLineSingle[n] = !first.contains(n);
    }
    out.show = LoadOutcome::Show::Line;
    out.reloadTable = true;
    // Online lines are stored in history with id 0.
    addHistory(History::kTypeLine, in.queryString, 0, in.localDB);
}

void QueryDetailViewController::install(LoadOutcome outcome, const std::function<void()>& done) {
    if (outcome.generation != generation_) return;  // a newer load runs
    installed_ = outcome.generation;
    data_ = std::move(outcome.data);
    queryCode_ = outcome.queryCode;
    mapLatitude_ = outcome.mapLatitude;
    mapLongitude_ = outcome.mapLongitude;
    isBackward_ = false;
    View& root = *view();
    switch (outcome.show) {
        case LoadOutcome::Show::Station:
        case LoadOutcome::Show::Line: {
            const bool station = outcome.show == LoadOutcome::Show::Station;
            // Only the chosen view is unhidden and raised; the other content view stays behind it
            // as it was.
            const ViewPtr& shown = station ? stationView_ : lineView_;
            shown->setHidden(false);
            noResultTipView_->setHidden(true);
            noResultLabel_->setHidden(true);
            root.bringSubviewToFront(shown.get());
            // A shown banner stays above the content.
            if (banner_ && !banner_->isHidden()) showBannerAndButton();
            break;
        }
        case LoadOutcome::Show::NoResult:
            // No result hides both content views and shows the image and label in their place.
            stationView_->setHidden(true);
            lineView_->setHidden(true);
            noResultTipView_->setHidden(false);
            noResultLabel_->setHidden(false);
            break;
        // Leaves the views as they were; only the data and texts change.
        case LoadOutcome::Show::Nothing: break;
    }
    // Only the table of the outcome's kind reloads, so the other keeps its old rows until it is
    // used.
    if (outcome.reloadTable) (outcome.station ? listTableStation_ : listTableLine_)->reloadData();
    if (outcome.failureTip) showTipHUDWithText(*outcome.failureTip);
    if (outcome.runTail) {
        // The station title follows queryString_, which a switch may have changed since the view
        // was built.
        if (outcome.station) titleLabel_->setText(queryString_);
        if (AppDelegate* app = AppDelegate::shared()) {
            // The lists fetched on the worker go to the app with the ticket that was taken when
            // the look-up began.
            app->installFavourites(outcome.favourites.ticket, outcome.favourites.stationFavs,
                                   outcome.favourites.lineFavs);
        }
        // A favourite of a session that ended meanwhile marks nothing.
        selectFavoriteButton(outcome.favouriteSelected &&
                             outcome.favourites.session == UserControl::sharedInstance().currentSession());
    }
    // Hidden for every current outcome, including Nothing; done runs last, after the views and
    // tables are in place.
    hideTipHUD();
    if (outcome.runTail) Log::infoLine("reloadData end");
    if (done) done();
}

void QueryDetailViewController::setTableDataWithSelectIndex(int index,
                                                            const std::vector<StationLineTuple>& originalList,
                                                            Value& newList) {
    // Keeps only tuples with a positive value in column index (2 to 4; any other index does
    // nothing) and sorts them by it, ties in input order. It appends to newList rather than
    // replacing it: values 3, 0, 1, 2 give the rows with 1, 2, 3.
    if (index < 2 || index > 4) return;
    const auto i = static_cast<std::size_t>(index);
    std::vector<StationLineTuple> picked;
    for (const StationLineTuple& t : originalList)
        if (t[i] > 0) picked.push_back(t);
    std::stable_sort(picked.begin(), picked.end(),
                     [i](const StationLineTuple& a, const StationLineTuple& b) { return a[i] < b[i]; });
    if (!newList.is_array()) newList = Value::array();
    for (const StationLineTuple& t : picked) newList.push_back(tupleValue(t));
}

std::string QueryDetailViewController::fromtoOfTerminalTime(const std::string& time) {
    std::string out;
    std::size_t start = 0;
    bool first = true;
    // A newline follows the first piece only: "a|b|c" gives "a\nbc", "a" gives "a\n" and "" gives
    // "\n".
    while (true) {
        const std::size_t bar = time.find('|', start);
        const std::string piece = time.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        out += piece;
        if (first) out += "\n";
        first = false;
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}

// ---- favourites ------------------------------------------------------------------------

int QueryDetailViewController::favoriteIdIn(const Value& records, const std::string& name, bool station,
                                            const std::string& city) {
    // Takes the first record whose favdata zid (for stations) or xid (for lines) equals the name
    // and whose ecity matches; -1 when there is none or when records is not an array.
    if (!records.is_array()) return -1;
    for (const Value& record : records) {
        const Value& fav = member(record, "favdata");
        if (textAt(fav, station ? "zid" : "xid") == name && textAt(fav, "ecity") == city)
            return intValue(member(record, "id"));
    }
    return -1;
}

FavouriteLookup QueryDetailViewController::lookUpFavorite(const std::string& name, bool station,
                                                          const std::string& city) {
    FavouriteLookup found;
    UserControl& user = UserControl::sharedInstance();
    // The session and ticket are taken before fetching, so install can check that the session is
    // still the current one.
    found.session = user.currentSession();
    AppDelegate* app = AppDelegate::shared();
    if (app) found.ticket = app->takeFavouritesTicket();
    auto failed = [](const std::string& error) { Log::infoLine("errorcode:" + error); };
    // Type 3 fetches station favourites and type 1 line favourites. The callbacks write through
    // references, so they must have run before this function returns, and a list left empty means
    // nothing was fetched.
    user.getMyFav(
        3, [&](const Value& list) { found.stationFavs = list; }, failed);
    user.getMyFav(
        1, [&](const Value& list) { found.lineFavs = list; }, failed);
    // Only the list of the item's own kind is searched.
    const std::optional<Value>& mine = station ? found.stationFavs : found.lineFavs;
    Value current;
    if (mine) {
        current = *mine;
    } else if (app) {
        // The copies of the session of now (empty after a login or logout).
        current = station ? app->myStationFavs() : app->myLineFavs();
    }
    found.favoriteId = favoriteIdIn(current, name, station, city);
    return found;
}

int QueryDetailViewController::getFavoriteId(const std::string& name) {
    // For the main thread: looks up and installs the lists at once, without a session check.
    AppDelegate* app = AppDelegate::shared();
    FavouriteLookup found = lookUpFavorite(name, isStation_, app ? app->eCity().value_or("") : std::string());
    if (app) app->installFavourites(found.ticket, found.stationFavs, found.lineFavs);
    return found.favoriteId;
}

void QueryDetailViewController::selectFavoriteButton(bool selected) {
    if (Button* b = toolBarButton(kFavoriteButtonTag)) b->setSelected(selected);
}

void QueryDetailViewController::favoriteButtonPressed(Button* sender) {
    Analytics::event("点击收藏", "站点线路详情视图");
    // Taps are ignored while a request runs; sendFavouriteRequest sets the flag and its posted
    // answer clears it.
    if (favouriteBusy_) return;
    AppDelegate* app = AppDelegate::shared();
    FavouriteRequest request;
    // The star's current state decides the action: not selected adds, selected removes.
    request.selected = sender && sender->isSelected();
    request.station = isStation_;
    request.name = queryString_;
    request.city = app ? app->eCity().value_or("") : std::string();
    std::weak_ptr<ViewController> weak = weak_from_this();
    if (UserControl::sharedInstance().isLogin()) {
        sendFavouriteRequest(weak, request);
        return;
    }
    // The login screen comes first; the request follows a successful login.
    UserControl::sharedInstance().updateSidSuccess(
        [weak, request] { MainQueue::async([weak, request] { sendFavouriteRequest(weak, request); }); },
        [] { Log::infoLine("favorite history failed"); });
}

// The requests run on a worker behind the busy overlay; the answer is applied
// on the main thread. A session check that asks for a login first sends the
// request again after that login.
void QueryDetailViewController::sendFavouriteRequest(const std::weak_ptr<ViewController>& weak,
                                                     const FavouriteRequest& request) {
    auto screen = std::static_pointer_cast<QueryDetailViewController>(weak.lock());
    if (!screen) return;
    // Set on the main thread and cleared only by the answer posted back below.
    screen->favouriteBusy_ = true;
    if (AppDelegate* a = AppDelegate::shared()) a->tipHUDWithText(kLoadingText, std::nullopt, true);
    runDetached<QueryDetailViewController>(screen, [weak, request](QueryDetailViewController& s) {
        const bool selected = request.selected;
        const bool station = request.station;
        const std::string& name = request.name;
        const std::string& city = request.city;
        struct Answer {
            std::optional<bool> select;
            std::optional<std::string> tip;
            FavouriteLookup lists;
        };
        Answer answer;
        UserControl& user = UserControl::sharedInstance();
        // The retry re-sends this same request; that is how a login demanded by the check leads
        // back here.
        const SessionCheck check = checkSessionNow([weak, request] { sendFavouriteRequest(weak, request); });
        if (check == SessionCheck::Failed) Log::infoLine("favorite history failed");
        // Only a passed check acts. Any other result leaves the answer empty, which just clears
        // the busy state and the overlay.
        const bool checked = check == SessionCheck::Passed;
        if (checked && !selected) {
            // A successful add turns the star on and shows a tip; a failure only logs, and the
            // star stays off.
            auto ok = [&](const Value&) {
                answer.select = true;
                answer.tip = "收藏成功";
                Log::infoLine(station ? "favorite station success" : "favorite line success");
            };
            auto failed = [&](const std::string& error) {
                Log::infoLine(station ? "favorite station failed" : "favorite line failed");
                Log::infoLine("errorcode:" + error);
            };
            if (station)
                user.addFavByStationName(name, city, ok, failed);
            else
                user.addFavByLineName(name, city, ok, failed);
        } else if (checked) {
            // The id is looked up fresh. The lists fetched here are installed on the main thread
            // as well, keeping the app's copies current.
            answer.lists = lookUpFavorite(name, station, city);
            if (answer.lists.favoriteId < 0) {
                // Not among the favourites any more: nothing to remove.
                answer.select = false;
            } else {
                user.deleteFav(
                    answer.lists.favoriteId,
                    [&] {
                        answer.select = false;
                        answer.tip = "取消收藏成功";
                        Log::infoLine("delete favorite success");
                    },
                    [](const std::string& error) {
                        Log::infoLine("delete favorite failed");
                        Log::infoLine("errorcode:" + error);
                    });
            }
        }
        // Posts back through a weak pointer; an unset select leaves the star as it was.
        std::weak_ptr<ViewController> w = s.weak_from_this();
        MainQueue::async([w, answer = std::move(answer)] {
            auto screen = std::static_pointer_cast<QueryDetailViewController>(w.lock());
            if (!screen) return;
            screen->favouriteBusy_ = false;
            screen->hideTipHUD();
            if (AppDelegate* a = AppDelegate::shared()) {
                a->installFavourites(answer.lists.ticket, answer.lists.stationFavs, answer.lists.lineFavs);
                if (answer.tip) a->showTipHUDWithText(*answer.tip, std::nullopt, 1.5, true);
            }
            if (answer.select) screen->selectFavoriteButton(*answer.select);
        });
    });
}

// ---- share and correction -------------------------------------------------------------

std::string QueryDetailViewController::shareLink() const {
    AppDelegate* app = AppDelegate::shared();
    // The link ends in characters 8 to 15 of the name's md5, after the city and a station or line
    // marker.
    const std::string digest = UserControl::md5(queryString_).substr(8, 8);
    return Registry::info("MobileSiteHost") + (isStation_ ? "/" : "/") + app->eCity().value_or("") +
           (isStation_ ? "_z_" : "_x_") + digest;
}

QueryDetailViewController::ShareTexts QueryDetailViewController::shareTexts() const { return shared_; }

void QueryDetailViewController::shareButtonPressed() {
    AppDelegate* app = AppDelegate::shared();
    if (!app) return;
    // Made once and reused for later shares.
    if (!shareActionSheet_) shareActionSheet_ = CustomActionSheet::initWithParentViewController(self());
    const std::string city = app->currentCity().value_or("");
    const bool isOffline = offline();
    ShareTexts t;
    if (isStation_) {
        Analytics::event("点击站点分享", "站点线路详情视图");
        // The count is the number of rows, including rows whose name is empty and is therefore
        // skipped below.
        const int count = data_.listData.is_array() ? static_cast<int>(data_.listData.size()) : 0;
        std::string names;
        if (data_.listData.is_array()) {
            for (const Value& row : data_.listData) {
                // Offline rows hold the line name under name and online rows under linename.
                const std::string n = textAt(row, isOffline ? "name" : "linename");
                if (n.empty()) continue;
                if (!names.empty()) names += "，";
                names += n;
            }
        }
        t.detail = city + queryString_ + "，此站点有" + std::to_string(count) + "条线路经过:\n" + names + "\n" + city +
                   "公交数据由Kest提供，免费下载\n" + storePageLink();
        t.content = "我在" + city + "用@Kest公交，查询到" + queryString_ + "有" + std::to_string(count) +
                    "条线路经过，你也来试试吧！";
    } else {
        Analytics::event("点击线路分享", "站点线路详情视图");
        // Joins stop names with arrows, offline by the station id in element 0 and online by zhan.
        auto stopsOf = [&](const Value& list) {
            std::string text;
            if (!list.is_array()) return text;
            for (const Value& stop : list) {
                if (!text.empty()) text += "->";
                text += isOffline ? app->stationNameWithId(elementInt(stop, 0)) : textAt(stop, "zhan");
            }
            return text;
        };
        const std::string first = stopsOf(data_.listData);
        // A one-way line has only one list and no return heading.
        const std::string second = data_.isSingleLine ? std::string() : stopsOf(data_.listDataLine);
        t.detail = city + queryString_ + "\n" + (data_.isSingleLine ? "单程:\n" : "来程:\n") + first + "\n" +
                   (data_.isSingleLine ? "" : "回程:\n") + second + "\n" + city + "公交数据由Kest提供，免费下载\n" +
                   storePageLink();
        t.content = "我在" + city + "用@Kest公交，查到此公交线路:" + queryString_;
    }
    t.url = shareLink();
    t.title = Registry::shareTitle();
    // Kept so shareTexts() can return what was last shared.
    shared_ = t;
    shareActionSheet_->setShareDetail(t.detail);
    shareActionSheet_->setShareContent(t.content);
    shareActionSheet_->setShareTitle(t.title);
    shareActionSheet_->setShareUrl(t.url);
    shareActionSheet_->showInView(view().get());
}

std::string QueryDetailViewController::correctionUrl() const {
    AppDelegate* app = AppDelegate::shared();
    // The city id comes from the city's pinyin and is empty when the city is unknown. The name is
    // escaped except for unreserved characters so it fits in the query.
    const std::string cityId = CityDBControl::getCityIdWithPinyin(app ? app->eCity().value_or("") : "").value_or("");
    return Registry::info(kCorrectionSiteKey, kCorrectionSiteDefault) + "/jc.php?cityid=" + cityId +
           "&line=" + escapeAllButUnreserved(queryString_) + "&display=mobile";
}

void QueryDetailViewController::correctButtonPressed() {
    Analytics::event("点击线路纠错", "站点线路详情视图");
    // The correction page is online, so without a network only a tip shows.
    if (!Connection::sharedConnection().isReachability()) {
        showTipHUDWithText("网络连接不可用，请检测网络");
        return;
    }
    auto page = std::make_shared<SimpleWebViewController>();
    page->setUrlString(correctionUrl());
    if (NavigationController* nav = navigationController()) {
        if (auto* custom = dynamic_cast<CustomNavigationController*>(nav))
            custom->pushViewController(page, true);
        else
            nav->pushViewController(page, true);
    }
}

// ---- table ---------------------------------------------------------------------------------

const Value& QueryDetailViewController::shownStops() const {
    // The second list only when backward and the line has two directions.
    return isBackward_ && !data_.isSingleLine ? data_.listDataLine : data_.listData;
}

int QueryDetailViewController::numberOfRows(TableView&, int) {
    // Nothing loaded yet: one empty row. Station: a count header plus one row per line, so 5 lines
    // give 6 rows. Line: header and tabs plus one row per stop, so 12 stops give 14 rows.
    if (data_.listData.is_null() && data_.listDataLine.is_null()) return 1;
    if (isStation_) return data_.listData.is_array() ? static_cast<int>(data_.listData.size()) + 1 : 1;
    const Value& list = shownStops();
    return (list.is_array() ? static_cast<int>(list.size()) : 0) + 2;
}

std::optional<double> QueryDetailViewController::heightForRow(TableView& tv, IndexPath ip) {
    if (data_.listData.is_null() && data_.listDataLine.is_null()) return 44.0;
    if (isStation_) {
        if (ip.row == 0) return 22.0;
        const auto i = static_cast<std::size_t>(ip.row - 1);
        if (!data_.listData.is_array() || i >= data_.listData.size()) return 45.0;
        // The row is changed: the measured times height is stored as text under "height", where
        // titleStationCellForRow reads it back to size the times label.
        Value& row = data_.listData[i];
        // Measured at the width of the row's times label.
        RichTextLabel scratch(Rect{0, 0, tv.bounds().width() - 20, 0});
        scratch.setFont(Font::systemFont(15));
        scratch.setText(RichTextLabel::escaped(textAt(row, "fromto")));
        // An optimum height of 35.6 gives 40 stored and a row of 85.
        const double h = std::floor(scratch.optimumHeight(tv.bounds().width() - 20)) + 5;
        char text[64];
        std::snprintf(text, sizeof text, "%f", h);
        row["height"] = std::string(text);
        return h + 45;
    }
    // Only the line header varies in height; the tabs and stop rows are 45.
    if (ip.row != 0) return 45.0;
    const double W = viewWidth();
    Label scratch(Rect{0, 25, W - 20, 0});
    scratch.setFont(Font::systemFont(13));
    scratch.setNumberOfLines(0);
    scratch.setLineBreakMode(LineBreakMode::WordWrap);
    // From where the header row places the fare: right under the line name.
    double y = kLineNameTop + kLineNameHeight;
    // Replays headerCellForRow's layout: the fare, then the first time, the last time and the
    // update, each 6 points below the one before, with empty texts taking 0. Both methods must
    // change together.
    double h = fitLabel(scratch, data_.priceString, 0, y, W - 20);
    for (const std::string* text : {&data_.startTimeString, &data_.endTimeString, &data_.lastUpdateString}) {
        y += h + 6;
        h = fitLabel(scratch, *text, 0, y, W - 20);
    }
    // With the note open, the heading and the note's fitted height are added.
    // textViewContentHeight_ keeps their sum for the cell's text view.
    if (isShowDetail_) {
        y += h + 6;
        const double heading = fitLabel(scratch, "备注", 0, y, W - 20);
        Label note(Rect{0, 25, W - 20, 0});
        note.setFont(Font::systemFont(13));
        note.setNumberOfLines(0);
        note.setLineBreakMode(LineBreakMode::WordWrap);
        const double c = std::ceil(note.sizeThatFits(Size{W - 20, 10000}).height);
        note.setText(data_.noteString);
        const double content = std::ceil(note.sizeThatFits(Size{W - 20, 10000}).height);
        (void)c;
        textViewContentHeight_ = heading + content;
        y += heading + 6;
        h = textViewContentHeight_;
    }
    // The last text keeps a margin above the row's end.
    return y + h + kHeaderBottomMargin;
}

std::shared_ptr<TableViewCell> QueryDetailViewController::cellForRow(TableView& tv, IndexPath ip) {
    if (data_.listData.is_null() && data_.listDataLine.is_null()) {
        auto cell = tv.dequeueReusableCell("EmptyStationTableViewCell");
        return cell ? cell : std::make_shared<TableViewCell>(TableViewCellStyle::Default, "EmptyStationTableViewCell");
    }
    // Station: row 0 is the count header and the rest are lines. Line: row 0 is the header, row 1
    // the direction tabs and the rest stops.
    if (isStation_) return ip.row == 0 ? headerStationCellForRow(tv, ip) : titleStationCellForRow(tv, ip);
    if (ip.row == 0) return headerCellForRow(tv, ip);
    if (ip.row == 1) return tagCellForRow(tv, ip);
    return titleCellForRow(tv, ip);
}

std::shared_ptr<TableViewCell> QueryDetailViewController::headerStationCellForRow(TableView& tv, IndexPath) {
    auto cell = tv.dequeueReusableCell("HeaderStationTableViewCell");
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "HeaderStationTableViewCell");
        cell->contentView()->setBackgroundColor(grey255(240));
        // Views are built only for a new cell; a reused one keeps them, and only the text below
        // changes.
        cell->contentView()->addSubview(makeLabel(kCountLabelTag, Rect{10, 0, viewWidth() - 10, 22}, 12, 102));
    }
    const int count = data_.listData.is_array() ? static_cast<int>(data_.listData.size()) : 0;
    if (auto* label = cell->viewWithTagAs<Label>(kCountLabelTag))
        label->setText("共" + std::to_string(count) + "个结果");
    return cell;
}

std::shared_ptr<TableViewCell> QueryDetailViewController::titleStationCellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell("TitleStationTableViewCell");
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "TitleStationTableViewCell");
        cell->setBackgroundColor(Color::white());
        const double Wc = cell->bounds().width();
        cell->addSubview(makeLabel(kLineNameTag, Rect{10, 15, Wc - 20, 15}, 15, 51));
        auto times = tagged<RichTextLabel>(kTimesTag, Rect{10, 37, Wc - 20, 15});
        times->setFont(Font::systemFont(15));
        times->setTextColor(grey255(102));
        cell->addSubview(times);
        auto code = tagged<Label>(kCellStationCode, Rect{});
        code->setHidden(true);
        cell->addSubview(code);
    }
    auto* name = cell->viewWithTagAs<Label>(kLineNameTag);
    auto* times = cell->viewWithTagAs<RichTextLabel>(kTimesTag);
    auto* code = cell->viewWithTagAs<Label>(kCellStationCode);
    // A reused cell is cleared first, so a row without data shows no stale text.
    name->setText("");
    times->setText("");
    code->setText("");
    const auto i = static_cast<std::size_t>(ip.row - 1);
    if (data_.listData.is_array() && i < data_.listData.size()) {
        const Value& row = data_.listData[i];
        name->setText(textAt(row, offline() ? "name" : "linename"));
        // The hidden code label carries the online line code for didSelectRow to read.
        code->setText(textAt(row, "code"));
        if (hasText(row, "fromto")) {
            times->setText(RichTextLabel::escaped(textAt(row, "fromto")));
            Rect f = times->frame();
            f.size.height = intValue(member(row, "height"));
            times->setFrame(f);
        }
    }
    return cell;
}

std::shared_ptr<TableViewCell> QueryDetailViewController::headerCellForRow(TableView& tv, IndexPath) {
    const double W = viewWidth();
    auto cell = tv.dequeueReusableCell("HeaderTableViewCell");
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "HeaderTableViewCell");
        cell->setBackgroundColor(Color::white());
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        const double Wc = cell->bounds().width();
        // The arrow toggles the note, as a tap on the header row does.
        auto arrow = Button::withType(ButtonType::Custom, Rect{W - 20, 10, 10, 10});
        arrow->setTag(kNoteArrowTag);
        arrow->setBackgroundImage(ImageRef::named("ic_list_cat_arrow_0.png"));
        arrow->setBackgroundImage(ImageRef::named("ic_list_cat_arrow_1.png"), ControlState::Selected);
        arrow->addTarget([this] { showHideNoteTextView(); }, ControlEvent::TouchUpInside);
        cell->addSubview(arrow);
        // Name, fare, first time, last time, update and note heading; these heights only seed the
        // frames, since fitLabel measures again on every use.
        const struct {
            int tag;
            double height, size;
            int grey;
        } labels[] = {{kHeaderNameTag, kLineNameHeight, 17, 102},
                      {kFareTag, 18, 13, 102},
                      {kFirstTimeTag, 18, 13, 102},
                      {kLastTimeTag, 18, 13, 102},
                      {kLastUpdateTag, 12, 13, 153},
                      {kNoteHeadingTag, 12, 13, 102}};
        double y = kLineNameTop;
        for (const auto& l : labels) {
            auto label = makeLabel(l.tag, Rect{10, y, W - 20, l.height}, l.size, l.grey);
            label->setNumberOfLines(0);
            label->setLineBreakMode(LineBreakMode::WordWrap);
            cell->addSubview(label);
            // The fare sits right under the line name; the others 6 pt apart.
            y += l.height + (l.tag == kHeaderNameTag ? 0 : 6);
        }
        cell->viewWithTag(kNoteHeadingTag)->setHidden(true);
        // The note view starts under the last label, hidden; its frame is set each time it shows.
        auto note = tagged<TextView>(kNoteTextTag, Rect{0, y, Wc, 10});
        note->setFont(Font::systemFont(13));
        note->setTextColor(grey255(153));
        note->setEditable(false);
        note->setScrollEnabled(false);
        note->setUserInteractionEnabled(false);
        note->setBackgroundColor(Color::clear());
        note->setHidden(true);
        cell->addSubview(note);
    }
    auto* name = cell->viewWithTagAs<Label>(kHeaderNameTag);
    Rect f = name->frame();
    f.size.width = W - 20;
    name->setFrame(f);
    name->setText(queryString_);
    auto* fare = cell->viewWithTagAs<Label>(kFareTag);
    // Layout starts at the fare's built position and steps down exactly as heightForRow does.
    double y = fare->frame().y();
    double h = fitLabel(*fare, data_.priceString, 10, y, W - 20);
    const std::pair<int, const std::string*> rows[] = {{kFirstTimeTag, &data_.startTimeString},
                                                       {kLastTimeTag, &data_.endTimeString},
                                                       {kLastUpdateTag, &data_.lastUpdateString}};
    for (const auto& [tag, text] : rows) {
        y += h + 6;
        h = fitLabel(*cell->viewWithTagAs<Label>(tag), *text, 10, y, W - 20);
    }
    auto* heading = cell->viewWithTagAs<Label>(kNoteHeadingTag);
    auto* note = cell->viewWithTagAs<TextView>(kNoteTextTag);
    heading->setHidden(true);
    note->setHidden(true);
    if (isShowDetail_) {
        y += h + 6;
        const double hh = fitLabel(*heading, "备注", 10, y, W - 20);
        heading->setHidden(false);
        note->setText(data_.noteString);
        // Sized by textViewContentHeight_ as heightForRow last set it.
        note->setFrame(Rect{10, y + hh, W - 20, textViewContentHeight_});
        note->setHidden(false);
    }
    return cell;
}

std::shared_ptr<TableViewCell> QueryDetailViewController::tagCellForRow(TableView& tv, IndexPath) {
    const double V = tv.bounds().width();
    const double W = viewWidth();
    auto cell = tv.dequeueReusableCell("TagTableViewCell");
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "TagTableViewCell");
        cell->contentView()->setBackgroundColor(grey255(240));
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        for (int k = 0; k < 2; ++k) {
            // Two buttons, each half the table's width.
            auto b = Button::withType(ButtonType::Custom, Rect{k * V / 2, 8, V / 2, 36});
            b->setTag(k == 0 ? kFirstDirectionTag : kSecondDirectionTag);
            b->setBackgroundImage(ImageRef::named("btn_sort_menu.png"));
            const unsigned onStates[] = {ControlState::Highlighted, ControlState::Selected,
                                         ControlState::Selected | ControlState::Highlighted};
            for (unsigned state : onStates) b->setBackgroundImage(ImageRef::named("btn_sort_menu_on.png"), state);
            b->addTarget([this](Control* c) { changeTerminal(c); }, ControlEvent::TouchUpInside);
            b->setSelected(k == 0 ? !isBackward_ : isBackward_);
            auto label = makeLabel(k == 0 ? kFirstDirectionLabelTag : kSecondDirectionLabelTag,
                                   Rect{10, 0, V / 2 - 20, 36}, 13, k == 0 ? 51 : 102);
            label->setTextAlignment(TextAlignment::Center);
            b->addSubview(label);
            cell->addSubview(b);
        }
        auto oneWay = makeLabel(kOneWayLabelTag, Rect{10, 0, W, 36}, 13, 102);
        oneWay->setTextAlignment(TextAlignment::Center);
        oneWay->setText("单程线");
        cell->addSubview(oneWay);
    }
    auto* first = cell->viewWithTagAs<Button>(kFirstDirectionTag);
    auto* second = cell->viewWithTagAs<Button>(kSecondDirectionTag);
    first->setSelected(!isBackward_);
    // Exactly one direction button is selected, following isBackward_.
    second->setSelected(!first->isSelected());
    const bool isOffline = offline();
    // Each tab is titled with the last stop of its list; offline rows map the id in element 0 to a
    // name.
    auto lastStop = [&](const Value& list) {
        if (!list.is_array() || list.empty()) return std::string();
        const Value& last = list.back();
        if (!isOffline) return textAt(last, "zhan");
        Log::infoLine("last stop " + dumpJson(last));
        AppDelegate* app = AppDelegate::shared();
        return app ? app->stationNameWithId(elementInt(last, 0)) : std::string();
    };
    cell->viewWithTagAs<Label>(kFirstDirectionLabelTag)->setText("往" + lastStop(data_.listData));
    auto* secondLabel = cell->viewWithTagAs<Label>(kSecondDirectionLabelTag);
    auto* oneWay = cell->viewWithTagAs<Label>(kOneWayLabelTag);
    // A one-way line shows a single label in place of the two tabs.
    if (!data_.isSingleLine) {
        secondLabel->setText("往" + lastStop(data_.listDataLine));
        first->setHidden(false);
        second->setHidden(false);
        oneWay->setHidden(true);
    } else {
        first->setHidden(true);
        second->setHidden(true);
        oneWay->setHidden(false);
    }
    return cell;
}

std::shared_ptr<TableViewCell> QueryDetailViewController::titleCellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell("TitleTableViewCell");
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "TitleTableViewCell");
        cell->setBackgroundColor(Color::white());
        const double Wc = cell->bounds().width();
        const double Hc = cell->bounds().height();
        auto badge = Button::withType(ButtonType::Custom, Rect{5, 10, 24, 24});
        badge->setTag(kBadgeTag);
        const ImageRef round = makeRoundImage(Rect{0, 0, 24, 24}, Color::clear(), grey255(221));
        badge->setBackgroundImage(round);
        badge->setBackgroundImage(round, ControlState::Highlighted);
        badge->setTitleColor(grey255(136));
        badge->setFont(Font::systemFont(13));
        badge->setTitleEdgeInsets(EdgeInsets{0, 2.5, 0, 0});
        badge->setUserInteractionEnabled(false);
        cell->addSubview(badge);
        cell->addSubview(makeLabel(kStopNameTag, Rect{30, 15, Wc - 60, 15}, 15, 51));
        cell->addSubview(tagged<Label>(kStopPointTag, Rect{}));
        auto separator = std::make_shared<ImageView>(Rect{0, Hc - 1, Wc, 1});
        separator->setBackgroundColor(Color::pattern("gray_line.png"));
        cell->addSubview(separator);
        cell->addSubview(tagged<ImageView>(kOneWayIconTag, Rect{Wc - 29 - 8, (Hc - 16) / 2, 29, 16}));
        cell->addSubview(tagged<ImageView>(kMetroIconTag, Rect{Wc - 29 - 8, (Hc - 16) / 2, 29, 16}));
        auto code = tagged<Label>(kStopCodeTag, Rect{});
        code->setHidden(true);
        cell->addSubview(code);
    }
    // The badge numbers the stops from 1: row 2 shows 1.
    cell->viewWithTagAs<Button>(kBadgeTag)->setTitle(std::to_string(ip.row - 1));
    auto* name = cell->viewWithTagAs<Label>(kStopNameTag);
    auto* point = cell->viewWithTagAs<Label>(kStopPointTag);
    auto* oneWay = cell->viewWithTagAs<ImageView>(kOneWayIconTag);
    auto* metro = cell->viewWithTagAs<ImageView>(kMetroIconTag);
    auto* code = cell->viewWithTagAs<Label>(kStopCodeTag);
    name->setText("");
    point->setText("");
    code->setText("");
    oneWay->setImage({});
    metro->setImage({});
    Rect f = oneWay->frame();
    // The one-way icon returns to its right-edge place on every use. It moves 34 points left only
    // when the metro icon also shows.
    f.origin.x = cell->bounds().width() - 37;
    oneWay->setFrame(f);
    const Value& list = isBackward_ ? data_.listDataLine : data_.listData;
    const auto i = static_cast<std::size_t>(ip.row - 2);
    if (!list.is_array() || i >= list.size()) return cell;
    const Value& entry = list[i];
    std::string stopName;
    bool isOneWay = false, nearMetro = false;
    if (offline()) {
        AppDelegate* app = AppDelegate::shared();
        const int station = elementInt(entry, 0);
        stopName = app ? app->stationNameWithId(station) : std::string();
        // Offline, a stop is one-way when it has no order in the other direction: element 3 while
        // showing the first, element 2 while showing the second.
        isOneWay = elementInt(entry, isBackward_ ? 2 : 3) <= 0;
        nearMetro = app && app->checkIsNearMetroStationWithId(station);
    } else {
        stopName = textAt(entry, "zhan");
        const StationPoint p = stopPoint(entry);
        // The coordinates go into a hidden label as "x,y", which didSelectRow parses back.
        point->setText(numberText(p.x) + "," + numberText(p.y));
        const Value& single = isBackward_ ? data_.listDataLineSingle : data_.listDataSingle;
        isOneWay = single.is_object() && boolValue(member(single, stopName));
        code->setText(textAt(entry, "code"));
        // A non-zero dt marks a nearby metro station.
        nearMetro = intValue(member(entry, "dt")) != 0;
    }
    if (isOneWay) oneWay->setImage(ImageRef::named("ic_single_line.png"));
    if (nearMetro) {
        metro->setImage(ImageRef::named("ic_subway.png"));
        if (isOneWay) {
            f.origin.x -= 34;
            oneWay->setFrame(f);
        }
    }
    name->setText(stopName);
    return cell;
}

void QueryDetailViewController::showHideNoteTextView() {
    Analytics::event("查看线路备注", "查看线路备注");
    // The reload lets heightForRow grow or shrink the header.
    isShowDetail_ = !isShowDetail_;
    if (auto cell = listTableLine_->cellForRow(IndexPath{0, 0}))
        if (auto* arrow = cell->viewWithTagAs<Button>(kNoteArrowTag)) arrow->setSelected(isShowDetail_);
    listTableLine_->reloadData();
}

void QueryDetailViewController::changeTerminal(Control* sender) {
    Analytics::event("查看线路点击切换方向按键", "查看线路点击切换方向按键");
    // A one-way line has a single direction, so tab taps are ignored.
    if (data_.isSingleLine || !sender) return;
    // Any sender other than the first tab means backward; the reload then shows the other list.
    isBackward_ = sender->tag() != kFirstDirectionTag;
    if (auto cell = listTableLine_->cellForRow(IndexPath{0, 1})) {
        sender->setSelected(true);
        if (auto* other = cell->viewWithTagAs<Button>(isBackward_ ? kFirstDirectionTag : kSecondDirectionTag))
            other->setSelected(false);
    }
    listTableLine_->reloadData();
}

double QueryDetailViewController::radians(double degrees) { return degrees * std::numbers::pi / 180; }

ImageRef QueryDetailViewController::makeRoundImage(Rect rect, const Color& bgColor, const Color& roundColor) {
    // Draws at the screen's scale, or 2 when it is unknown. A 24-point square at scale 2 is 48 by
    // 48 pixels, filled with bgColor, then covered by a disc of radius 24 pixels in roundColor.
    const double s = Application::shared().scale() > 0 ? Application::shared().scale() : 2;
    // Each side is at least one pixel.
    const int w = std::max(1, static_cast<int>(std::lround(rect.width() * s)));
    const int h = std::max(1, static_cast<int>(std::lround(rect.height() * s)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, bgColor.r, bgColor.g, bgColor.b, bgColor.a);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    const double r = rect.width() * s / 2;
    cairo_set_source_rgba(cr, roundColor.r, roundColor.g, roundColor.b, roundColor.a);
    cairo_arc(cr, r, r, r, 0, radians(360));
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return ImageRef::withImage(Image::fromRaster(std::make_shared<RasterImage>(surface), "stop_badge"));
}

// ---- in-place switch ---------------------------------------------------------------------

void QueryDetailViewController::didSelectRow(TableView& tv, IndexPath ip) {
    tv.deselectRow(ip, true);
    // The count header and the direction tabs do nothing on selection.
    if (isStation_ && ip.row == 0) return;
    if (!isStation_ && ip.row == 1) return;
    auto cell = tv.cellForRow(ip);
    // The line header toggles the note, like its arrow.
    if (!isStation_ && ip.row == 0) {
        isShowDetail_ = !isShowDetail_;
        if (cell)
            if (auto* arrow = cell->viewWithTagAs<Button>(kNoteArrowTag)) arrow->setSelected(isShowDetail_);
        listTableLine_->reloadData();
        return;
    }
    if (!cell) return;
    const bool online = !offline();
    if (isStation_) {
        auto* name = cell->viewWithTagAs<Label>(kLineNameTag);
        // An empty name, from a filler row or a cleared cell, ends here.
        if (!name || name->text().empty()) return;
        // A line row switches to that line and, online, takes its code from the hidden label, or
        // ":" plus the name.
        queryString_ = name->text();
        if (online) {
            const std::string code = cell->viewWithTagAs<Label>(kCellStationCode)->text();
            Log::infoLine("[cell viewWithTag:kCellStationCode]:" + code);
            queryCode_ = code.empty() ? ":" + queryString_ : code;
        }
        // Table input stays off until commitAnimation's completion turns it back on.
        listTableStation_->setUserInteractionEnabled(false);
    } else {
        auto* name = cell->viewWithTagAs<Label>(kStopNameTag);
        if (!name || name->text().empty()) return;
        // A stop row switches to that station and takes its code and coordinates from the hidden
        // labels, or offline from the app's data.
        queryString_ = name->text();
        if (online) {
            const std::string code = cell->viewWithTagAs<Label>(kStopCodeTag)->text();
            queryCode_ = code.empty() ? ":" + queryString_ : code;
            const std::string point = cell->viewWithTagAs<Label>(kStopPointTag)->text();
            const std::size_t comma = point.find(',');
            if (comma != std::string::npos) {
                mapLatitude_ = floatValue(point.substr(0, comma));
                mapLongitude_ = floatValue(point.substr(comma + 1));
            }
        } else if (AppDelegate* app = AppDelegate::shared()) {
            if (auto p = app->getCoordinateWithStationId(app->stationIdWithName(queryString_))) {
                mapLatitude_ = p->x;
                mapLongitude_ = p->y;
            }
        }
        listTableLine_->setUserInteractionEnabled(false);
    }
    beginSwitch();
}

void QueryDetailViewController::beginSwitch() {
    if (AppDelegate* app = AppDelegate::shared()) app->tipHUDWithText(kLoadingText, std::nullopt, true);
    // The overlay is drawn before the switch starts.
    std::weak_ptr<ViewController> weak = weak_from_this();
    MainQueue::async([weak] {
        if (auto s = std::static_pointer_cast<QueryDetailViewController>(weak.lock())) s->commitAnimation(true, true);
    });
}

void QueryDetailViewController::commitAnimation(bool animated, bool /*isPush: the switch always pushes*/) {
    // A new item starts with its note folded and on its first direction.
    isShowDetail_ = false;
    isBackward_ = false;
    bottomBar_->setHidden(false);
    std::shared_ptr<View> oldView, newView;
    std::shared_ptr<TableView> newTable;
    // From content the kind flips. From the map it always goes to the station view, shows the map
    // button again and gives the back button back.
    if (!isMapShowed_) {
        isStation_ = !isStation_;
        newView = isStation_ ? stationView_ : lineView_;
        newTable = isStation_ ? listTableStation_ : listTableLine_;
        oldView = isStation_ ? lineView_ : stationView_;
    } else {
        isStation_ = true;
        editButton_->setHidden(false);
        oldView = mapView_;
        newView = stationView_;
        newTable = listTableStation_;
        giveBackBackButton();
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The slide waits for the load, so the new view comes in already filled.
    reloadData([weak, oldView, newView, newTable, animated] {
        auto s = std::static_pointer_cast<QueryDetailViewController>(weak.lock());
        if (!s) return;
        // The scroll to the top is posted a little later, after the reload.
        RunLoop::main().postAfter(0.1, [newTable] {
            newTable->scrollToRow(IndexPath{0, 0}, TableViewScrollPosition::Top, false);
        });
        newTable->setUserInteractionEnabled(true);
        s->slideIn(*oldView, *newView, *newTable);
        (void)animated;
    });
}

void QueryDetailViewController::slideIn(View& oldView, View& newView, TableView& /*newTable*/) {
    const double W = viewWidth();
    const double H = view()->bounds().height();
    // The new view starts one width to the right. At W 320 it moves from 320 to 0 while the old
    // one goes from 0 to -320.
    newView.setFrame(Rect{W, 0, W, H - kToolBarHeight});
    View* o = &oldView;
    View* n = &newView;
    Animation::animate(kSlideSeconds, [o, n, W, H] {
        o->setFrame(Rect{-W, 0, W, H - kToolBarHeight});
        n->setFrame(Rect{0, 0, W, H - kToolBarHeight});
    });
    if (auto left = navigationItem().leftBarButtonItem()) left->setEnabled(true);
    // The banner returns only while the network is reachable.
    if (Connection::sharedConnection().isReachability()) showBannerAndButton();
}

void QueryDetailViewController::showBannerAndButton() {
    // Only an ad that has arrived is shown: never an empty box.
    if (!banner_ || !btnCloseAd_ || !adArrived_) return;
    banner_->setHidden(false);
    btnCloseAd_->setHidden(false);
    view()->bringSubviewToFront(banner_.get());
    view()->bringSubviewToFront(btnCloseAd_.get());
}

// ---- map ------------------------------------------------------------------------------------------

void QueryDetailViewController::editButtonPressed() {
    // The base map and the schematic are drawn from local files: the map
    // opens without a network too.
    AppDelegate* app = AppDelegate::shared();
    if (isStation_) {
        Analytics::event("查看站点地图", "站点详情视图");
        // No coordinate means not above 0; the negated test also catches NaN.
        if (!(mapLatitude_ > 0) || !(mapLongitude_ > 0)) {
            showTipHUDWithText("该站点暂时还没有坐标");
            return;
        }
        mapCoordList_ = {StationPointPair{queryString_, StationPoint{mapLatitude_, mapLongitude_}}};
    } else {
        Analytics::event("查看线路地图", "线路详情视图");
        mapCoordList_.clear();
        // A one-direction line has all its stops in the first list.
        const Value stops = data_.isSingleLine ? data_.listData : data_.listDataLine;
        if (stops.is_array()) {
            for (const Value& stop : stops) {
                if (offline()) {
                    const int station = elementInt(stop, 0);
                    // Offline stops without a coordinate are left out of the map.
                    if (auto p = app ? app->getCoordinateWithStationId(station) : std::nullopt)
                        mapCoordList_.push_back(StationPointPair{app->stationNameWithId(station), *p});
                } else {
                    mapCoordList_.push_back(StationPointPair{textAt(stop, "zhan"), stopPoint(stop)});
                }
            }
        }
        if (mapCoordList_.empty()) {
            showTipHUDWithText("该线路暂时没有坐标点");
            return;
        }
    }
    mapCommitAnimation(true, true);
}

void QueryDetailViewController::hideMap() { mapCommitAnimation(true, false); }

void QueryDetailViewController::takeOverBackButton() {
    if (auto* nav = dynamic_cast<CustomNavigationController*>(navigationController()))
        takeOver(nav->backButton(), ControlEvent::TouchUpInside, weakly(this, &QueryDetailViewController::hideMap));
}

void QueryDetailViewController::giveBackBackButton() {
    if (auto* nav = dynamic_cast<CustomNavigationController*>(navigationController()))
        if (nav->backButton()) giveBack(*nav->backButton());
}

void QueryDetailViewController::mapCommitAnimation(bool animated, bool isPush) {
    // True shows the map and false hides it again.
    isMapShowed_ = isPush;
    editButton_->setHidden(isPush);
    bottomBar_->setHidden(isPush);
    const std::shared_ptr<View>& content = isStation_ ? stationView_ : lineView_;
    const std::shared_ptr<View>& oldView = isPush ? content : mapView_;
    const std::shared_ptr<View>& newView = isPush ? mapView_ : content;
    // While the map shows, the shared back button hides it; the button pops
    // again once the map is hidden or the screen disappears.
    if (isPush)
        takeOverBackButton();
    else
        giveBackBackButton();
    const double W = viewWidth();
    const double H = view()->bounds().height();
    // The map covers the tool bar's place too; the content stands above it.
    const double mapHeight = H;
    const double contentHeight = H - kToolBarHeight;
    View* o = oldView.get();
    View* n = newView.get();
    // Push: the content slides left and the full-height map comes in from the right. Pop: the map
    // goes right and the content comes in from the left.
    const double oldHeight = isPush ? contentHeight : mapHeight;
    const double newHeight = isPush ? mapHeight : contentHeight;
    n->setFrame(Rect{isPush ? W : -W, 0, W, newHeight});
    auto changes = [o, n, W, oldHeight, newHeight, isPush] {
        o->setFrame(Rect{isPush ? -W : W, 0, W, oldHeight});
        n->setFrame(Rect{0, 0, W, newHeight});
    };
    if (animated)
        Animation::animate(kSlideSeconds, changes);
    else
        changes();
    if (isPush) {
        mapView_->setHidden(false);
        MapControl::sharedMap().showInView(*mapView_, this);
        // The banner, close button and no-result tip are hidden so none covers the map.
        if (banner_) banner_->setHidden(true);
        if (btnCloseAd_) btnCloseAd_->setHidden(true);
        noResultTipView_->setHidden(true);
        noResultLabel_->setHidden(true);
        return;
    }
    showBannerAndButton();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The map is taken out once the slide has ended, unless it was shown again in the meantime.
    RunLoop::main().postAfter(kSlideSeconds, [weak] {
        auto s = std::static_pointer_cast<QueryDetailViewController>(weak.lock());
        if (!s || s->isMapShowed_) return;
        if (MapControl::sharedMap().delegate() == s.get()) MapControl::sharedMap().removeFromView();
        s->noResultTipView_->setHidden(false);
        s->noResultLabel_->setHidden(false);
    });
}

void QueryDetailViewController::mapDidLoad(MapControl& map) {
    if (mapCoordList_.empty()) return;
    // More than one station is drawn as a route, and the map centres on the first.
    map.displayStations(mapCoordList_, mapCoordList_.size() > 1);
    map.setCenterCoordinate(Coordinate{mapCoordList_.front().point.x, mapCoordList_.front().point.y});
}

void QueryDetailViewController::mapControlDidSelectStation(MapControl& /*map*/, const std::string& station) {
    const char* event = isStation_ ? "查看站点详细地图上选择站点" : "查看线路详细地图上选择站点";
    Analytics::event(event, event);
    queryString_ = station;
    if (isStation_) {
        listTableStation_->setUserInteractionEnabled(false);
    } else {
        listTableLine_->setUserInteractionEnabled(false);
        // The same list the map was drawn from.
        const Value& stops = data_.isSingleLine ? data_.listData : data_.listDataLine;
        AppDelegate* app = AppDelegate::shared();
        if (stops.is_array()) {
            for (const Value& stop : stops) {
                if (offline()) {
                    // Offline, the stop is found by name and its coordinates by a name lookup.
                    if (!app || app->stationNameWithId(elementInt(stop, 0)) != queryString_) continue;
                    if (auto p = app->getCoordinateWithStationName(queryString_)) {
                        mapLatitude_ = p->x;
                        mapLongitude_ = p->y;
                    }
                } else {
                    if (textAt(stop, "zhan") != queryString_) continue;
                    const std::string code = textAt(stop, "code");
                    queryCode_ = code.empty() ? ":" + queryString_ : code;
                    const StationPoint p = stopPoint(stop);
                    mapLatitude_ = p.x;
                    mapLongitude_ = p.y;
                }
                // Only the first match is used.
                break;
            }
        }
    }
    if (AppDelegate* a = AppDelegate::shared()) a->tipHUDWithText(kLoadingText, std::nullopt, true);
    commitAnimation(true, true);
    // commitAnimation reads isMapShowed_ to take the map-to-station path, so the flag is cleared
    // only after that call.
    isMapShowed_ = false;
}

// ---- banner ------------------------------------------------------------------------------------------

void QueryDetailViewController::showBannerAd() {
    AppDelegate* app = AppDelegate::shared();
    // The user closed the ads in settings: no banner is built.
    if (app && app->isAdClosed()) return;
    const double H = view()->bounds().height();
    // Above the tool bar: for example, H 460 with a banner of 50 and a bar of 44 gives 366.
    const double bannerY = H - kBannerHeight - kToolBarHeight;
    banner_ = std::make_shared<AdBannerView>(Rect{0, bannerY, AdBannerView::kWidth, AdBannerView::kHeight});
    banner_->setAutoresizingMask(Autoresize::FlexibleTopMargin);
    banner_->setAdUnitID(kAdUnitId);
    banner_->setRootViewController(this);
    banner_->setDelegate(this);
    // Hidden until an ad arrives; showBannerAndButton reveals it.
    banner_->setHidden(true);
    view()->addSubview(banner_);
    // 21 points square at x 299, so it ends at 320, the banner's width.
    btnCloseAd_ = Button::withType(ButtonType::Custom, Rect{299, bannerY - 44 + 15, 21, 21});
    btnCloseAd_->setAutoresizingMask(Autoresize::FlexibleTopMargin);
    btnCloseAd_->setImage(ImageRef::named("btn_closead_n.png"));
    btnCloseAd_->setHidden(true);
    btnCloseAd_->addTarget([this] { closeAdButtonPressed(); }, ControlEvent::TouchUpInside);
    view()->addSubview(btnCloseAd_);
    if (!app || !app->isAdClosed()) banner_->loadRequest();
}

void QueryDetailViewController::adViewDidReceiveAd(AdBannerView& /*banner*/) {
    // Remembered even under the map, so hiding the map can show the banner later.
    adArrived_ = true;
    if (isMapShowed_) return;
    showBannerAndButton();
    // The tables shrink by the banner's height only once, however many ads arrive.
    if (!isAdShowed_) {
        for (const auto& table : {listTableLine_, listTableStation_}) {
            Rect f = table->frame();
            f.size.height -= kBannerHeight;
            table->setFrame(f);
        }
        isAdShowed_ = true;
    }
}

void QueryDetailViewController::closeAdButtonPressed() {
    const char* event = isStation_ ? "查看站点详细关闭广告" : "查看线路详细关闭广告";
    Analytics::event(event, event);
    // The alert's answer comes to alertViewClickedButtonAtIndex, which finds it by its tag.
    auto alert = AlertView::make("", "点击广告能为应用开发者提供一定的支持，如广告给你带来不便,可在设置中关闭广告显示",
                                 this, std::string("稍后再说"), {"马上使用"});
    alert->setTag(kCloseAdAlertTag);
    alert->show();
}

void QueryDetailViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    if (alert.tag() != kCloseAdAlertTag) return;
    // Index 1 opens settings. Every button then removes the banner for good: the tables regain the
    // height, the views are dropped and the app remembers the choice.
    if (index == 1) {
        auto settings = CustomNavigationController::create(std::make_shared<SettingViewController>(),
                                                           kNavigationBarImageOnly, kAppTypeGeneral);
        if (NavigationController* nav = navigationController()) nav->presentViewController(settings, true);
    }
    if (isAdShowed_) {
        for (const auto& table : {listTableLine_, listTableStation_}) {
            Rect f = table->frame();
            f.size.height += kBannerHeight;
            table->setFrame(f);
        }
        isAdShowed_ = false;
    }
    if (banner_) {
        banner_->setDelegate(nullptr);
        banner_->removeFromSuperview();
    }
    if (btnCloseAd_) btnCloseAd_->removeFromSuperview();
    banner_.reset();
    btnCloseAd_.reset();
    adArrived_ = false;
    if (AppDelegate* app = AppDelegate::shared()) app->setIsAdClosed(true);
}

}  // namespace kest
