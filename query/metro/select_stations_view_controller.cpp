/*
 * Runs the metro station panel: when the view loads, a detached worker reads the offline metro
 * lines and hands them back on the main queue, and the table then shows either the grouped rows or
 * the search results, depending on the active field's text. The fields' selected flags decide
 * which field is active, and isTextFieldEditing_, the two ready flags, searchResult_ and
 * currentSearchText_ carry state between the text field callbacks, the table callbacks and the row
 * choice. viewDidLoad must run first, since most methods dereference the fields and the table it
 * builds. When both ends are filled, queryButtonPressed closes the panel through the map screen
 * and pushes the plan list.
 */
#include "query/metro/select_stations_view_controller.h"

#include "core/global_data.h"
#include "core/line_db_control.h"
#include "core/metro_search_control.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/desktop_keys.h"
#include "platform/ui/font.h"
#include "platform/ui/navigation_controller.h"
#include "query/metro/metro_view_controller.h"
#include "query/metro/stations_list_view_controller.h"
#include "query/query_support.h"
#include "results/transfer_result_view_controller.h"
#include "shell/app_delegate.h"

#include <algorithm>

namespace kest {

namespace {

constexpr double kMargin = 15;
constexpr double kFieldHeight = 44;
constexpr double kBarHeight = 44;

// A colour of a `lines` row: three components out of 255 (a missing one
// counts as 0), opaque.
Color lineColour(const Value& row, const char* red, const char* green, const char* blue) {
    // Each component is divided by 255, so a stored 51 gives 0.2 and 255 gives 1.0.
    return Color::rgba(doubleValue(member(row, red)) / 255.0, doubleValue(member(row, green)) / 255.0,
                       doubleValue(member(row, blue)) / 255.0, 1.0);
}

// Whether a metro line of the loaded city stops at the station.
bool servedByMetro(const std::string& station) {
    // With no app delegate, or no tuples for the station's id, the answer is no. An empty tuple
    // list also gives no, because any_of over nothing is false. The second element of each tuple
    // is what gets tested as a line.
    AppDelegate* app = AppDelegate::shared();
    if (!app) return false;
    const auto tuples = app->getStationAndLinesWithStationId(app->stationIdWithName(station));
    if (!tuples) return false;
    const auto network = GlobalData::current();
    return std::any_of(tuples->begin(), tuples->end(),
                       [&network](const StationLineTuple& t) { return network->isMetroLine(t[1]); });
}

}  // namespace

// Detaches this screen from both fields and the table, which are shared objects the view tree can
// still hold, so they stop calling back into it.
SelectStationsViewController::~SelectStationsViewController() {
    for (const auto& field : {startTextField_, endTextField_})
        if (field) field->setDelegate(nullptr);
    if (listTableView_) {
        listTableView_->setDataSource(nullptr);
        listTableView_->setDelegate(nullptr);
    }
}

// Only true when offline data is loaded and the online flag is unset; the flag defaults to false.
bool SelectStationsViewController::offline() const { return offlineDataLoaded() && !isOnlineData_; }

void SelectStationsViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    const ViewPtr& v = view();
    v->setBackgroundColor(Color::white());
    const double w = v->bounds().width();
    const double h = v->bounds().height();

    backButton_ = Button::withType(ButtonType::Custom, Rect{0, 0, 48, 43});
    backButton_->setImage(ImageRef::named("btn_back.png"), ControlState::Normal);
    backButton_->setImage(ImageRef::named("btn_back_on.png"), ControlState::Highlighted);
    backButton_->addTarget([this] { dismissView(); }, ControlEvent::TouchUpInside);
    DesktopKeys::markBackControl(backButton_);
    // On the bar itself, so it stays there while a line's stations are shown.
    if (NavigationController* nav = navigationController()) nav->navigationBar()->addSubview(backButton_);

    // With a 320-point view: (320 - 30 - 10) / 2 = 140, so the fields sit at x 15 and 170, and the
    // second one ends at 310.
    const double fieldWidth = (w - kMargin * 2 - 10) / 2;
    startTextField_ = CustomTextField::make(Rect{kMargin, kMargin, fieldWidth, kFieldHeight}, this);
    startTextField_->setPlaceholder("请输入起点");
    startTextField_->setText("");
    startTextField_->setReturnKeyType(ReturnKeyType::Next);
    v->addSubview(startTextField_);
    endTextField_ =
        CustomTextField::make(Rect{kMargin + fieldWidth + kMargin, kMargin, fieldWidth, kFieldHeight}, this);
    endTextField_->setPlaceholder("请输入终点");
    endTextField_->setText("");
    endTextField_->setReturnKeyType(ReturnKeyType::Search);
    v->addSubview(endTextField_);

    // The top, 44 + 15 = 59, matches the fields' bottom edge (15 + 44) only because kBarHeight and
    // kFieldHeight are both 44. The height also leaves one more bar height free at the bottom;
    // with h = 480 it is 377.
    listTableView_ = std::make_shared<TableView>(
        Rect{0, kBarHeight + kMargin, w, h - kBarHeight - kMargin - kBarHeight}, TableViewStyle::Plain);
    listTableView_->setDataSource(this);
    listTableView_->setDelegate(this);
    v->addSubview(listTableView_);

    // Computed here on the main thread and passed by value, so the worker never calls offline()
    // itself.
    const bool readOffline = offline();
    // shared_from_this requires that this screen is already owned by a shared_ptr when its view
    // loads.
    auto self = std::static_pointer_cast<SelectStationsViewController>(shared_from_this());
    runDetached<SelectStationsViewController>(
        self, [readOffline](SelectStationsViewController& screen) { screen.getDataInBackground(readOffline); });
}

// --- metro lines ----------------------------------------------------------------------------------

void SelectStationsViewController::getDataInBackground(bool readOffline) {
    std::optional<Value> category;
    std::vector<MetroLine> lines;
    // Online nothing is read, so category stays empty and the list is cleared; the line group then
    // shows one blank row, which didSelectRow ignores.
    if (readOffline) {
        category = LineDBControl::getMetroCategoryId();
        const auto network = GlobalData::current();
        for (long long id : LineDBControl::getMetroIdsByCategoryIds()) {
            MetroLine line;
            line.id = id;
            line.name = network->lineName(network->cityLinesNewId.find(id));
            // A line with no colour row keeps the MetroLine defaults: black colours and an empty
            // short name.
            if (std::optional<Value> row = LineDBControl::getLineColorsWithLineId(Value(id))) {
                line.colour = lineColour(*row, "red", "green", "blue");
                line.shortName = stringValue(member(*row, "shortname"));
                line.nameColour = lineColour(*row, "namered", "namegreen", "nameblue");
            }
            lines.push_back(std::move(line));
        }
    }
    // A weak reference, so the queued step does not keep the screen alive; if the panel has gone
    // by then, lock fails and the results are dropped.
    std::weak_ptr<ViewController> weak = weak_from_this();
    MainQueue::async([weak, category = std::move(category), lines = std::move(lines)]() mutable {
        auto self = std::static_pointer_cast<SelectStationsViewController>(weak.lock());
        if (!self) return;
        self->metroCategoryId_ = std::move(category);
        self->dataList_ = std::move(lines);
        self->getDataDone();
    });
}

void SelectStationsViewController::getDataDone() {
    if (listTableView_) listTableView_->reloadData();
}

// --- editing ------------------------------------------------------------------------------------------

void SelectStationsViewController::loadHistories() {
    // Rebuilt from scratch on each call; entries with no station, or an empty one, are skipped.
    // appType 2 is the value didSelectRow writes.
    historiesList_.clear();
    const bool local = offline();
    for (History& h :
         History::getCurrentCityHistoriesWithType(History::kTypeStation).value_or(std::vector<History>{})) {
        const std::string station = h.station.value_or("");
        if (station.empty()) continue;
        // Offline the loaded city says which stations a metro line serves;
        // online only the entries this panel recorded are known to be such.
        if (local ? servedByMetro(station) : h.appType == 2) historiesList_.push_back(std::move(h));
    }
}

// The selected flag decides, not first-responder status; if both flags are set, the start field
// wins.
CustomTextField* SelectStationsViewController::activeField() const {
    if (startTextField_ && startTextField_->selected()) return startTextField_.get();
    if (endTextField_ && endTextField_->selected()) return endTextField_.get();
    return nullptr;
}

bool SelectStationsViewController::emptyMode() const {
    const CustomTextField* field = activeField();
    // With no field selected this is false, so the table falls back to search mode.
    return field && field->text().empty();
}

void SelectStationsViewController::textFieldWithBool(bool editing) {
    // Logged on every call, including the no-op one just below.
    logQueryEvent("查询地铁换乘方案输入");
    if (!editing && !isTextFieldEditing_) return;
    isTextFieldEditing_ = editing;
    if (!editing) {
        // Ending editing clears both selected flags, so emptyMode turns false afterwards.
        for (const auto& field : {startTextField_, endTextField_}) {
            field->resignFirstResponder();
            field->setSelected(false);
        }
        return;
    }
    loadHistories();
    listTableView_->reloadData();
}

bool SelectStationsViewController::textFieldShouldBeginEditing(TextField& tf) {
    logQueryEvent("查询站点开始输入");
    // Assumes every field whose delegate is this screen is a CustomTextField.
    auto* field = static_cast<CustomTextField*>(&tf);
    CustomTextField& other = field == startTextField_.get() ? *endTextField_ : *startTextField_;
    // The other field is deselected first so that activeField returns this one. textFieldWithBool
    // then reloads the histories, and textFieldDidChange brings the table in line with this
    // field's text.
    other.setSelected(false);
    field->setSelected(true);
    if (!isTextFieldEditing_) textFieldWithBool(true);
    textFieldDidChange(*field);
    return true;
}

void SelectStationsViewController::textFieldDidEndEditing(TextField& tf) {
    isTextFieldEditing_ = false;
    QueryFieldDelegate::textFieldDidEndEditing(tf);
}

bool SelectStationsViewController::textFieldShouldReturn(TextField& tf) {
    if (!tf.text().empty()) Log::info("textFieldShouldReturn");
    // Returning false means the return key never ends editing or starts a query; it only logs when
    // there is text.
    return false;
}

bool SelectStationsViewController::textFieldShouldClear(TextField& tf) {
    logQueryEvent("查询换乘消除输入");
    // The field stays selected, so once it is empty the reload shows the three groups.
    tf.setText("");
    listTableView_->reloadData();
    return true;
}

void SelectStationsViewController::textFieldDidChange(CustomTextField& field) {
    isTextFieldEditing_ = true;
    // Nothing is done while a composition is pending, only once the marked text is committed.
    if (field.hasMarkedText()) return;
    const std::string text = field.text();
    if (text == currentSearchText_) return;
    // Emptying the field leaves search mode: the result and the remembered text are cleared, and
    // the histories are reloaded for the group view.
    if (text.empty()) {
        currentSearchText_.clear();
        searchResult_.reset();
        loadHistories();
        listTableView_->reloadData();
        return;
    }
    // Online no search is made, so the table keeps what it showed before.
    if (!offline()) return;
    searchResult_ = MetroSearchControl::searchMetroStationsWithText(text).value_or(std::vector<std::string>{});
    // An empty result leaves the table unchanged and does not record the text, so the same text is
    // searched again on the next change.
    if (searchResult_->empty()) return;
    listTableView_->reloadData();
    currentSearchText_ = text;
}

void SelectStationsViewController::scrollViewDidScroll(ScrollView&) {
    // Only the keyboard goes away; the selected flags stay, so the table mode does not change
    // while scrolling.
    startTextField_->resignFirstResponder();
    endTextField_->resignFirstResponder();
}

// --- table ---------------------------------------------------------------------------------------------

int SelectStationsViewController::numberOfSections(TableView&) { return emptyMode() ? 3 : 1; }

int SelectStationsViewController::numberOfRows(TableView&, int section) {
    // Before any search in this mode, searchResult_ is unset and the table has no rows.
    if (!emptyMode()) return searchResult_ ? int(searchResult_->size()) : 0;
    switch (section) {
        case 1: return std::max<int>(1, int(historiesList_.size()));
        // Eight loaded lines give min(5, 8) = 5 rows; none loaded gives one blank row.
        case 2: return dataList_.empty() ? 1 : std::min<int>(kMaxLineRows, int(dataList_.size()));
        default: return 1;
    }
}

std::optional<double> SelectStationsViewController::heightForRow(TableView&, IndexPath) { return kRowHeight; }

std::optional<double> SelectStationsViewController::heightForHeader(TableView&, int) { return kHeaderHeight; }

ViewPtr SelectStationsViewController::viewForHeader(TableView& tv, int section) {
    const double w = tv.bounds().width();
    auto header = std::make_shared<View>(Rect{0, 0, w, kHeaderHeight});
    header->setBackgroundColor(Color::yellow());
    auto label = std::make_shared<Label>(Rect{10, 5, w - 10, 22});
    label->setBackgroundColor(Color::clear());
    label->setFont(Font::systemFont(13));
    label->setTextColor(Color::rgb255(85, 85, 85));
    static const char* const kEmptyModeTitles[] = {"附近的站点", "历史记录", "按线路查询"};
    // The clamp keeps the index inside the three titles; search mode has a single section.
    label->setText(emptyMode() ? kEmptyModeTitles[std::clamp(section, 0, 2)] : "搜索结果");
    header->addSubview(label);
    return header;
}

std::string SelectStationsViewController::rowText(IndexPath ip) const {
    // A negative row is read as row 0.
    const std::size_t r = std::size_t(std::max(ip.row, 0));
    if (!emptyMode()) return searchResult_ && r < searchResult_->size() ? (*searchResult_)[r] : kNoResult;
    // The placeholder strings returned here are the same ones didSelectRow compares against to
    // ignore a tap.
    if (ip.section == 0) return kLocating;
    if (ip.section == 1) {
        if (historiesList_.empty()) return kNoHistory;
        return r < historiesList_.size() ? historiesList_[r].station.value_or("") : std::string();
    }
    return offline() && r < dataList_.size() ? dataList_[r].name : std::string();
}

std::shared_ptr<TableViewCell> SelectStationsViewController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = makeNamedItemCell(kCellIdentifier, kNameLabelTag, view()->bounds().width());
    auto* name = cell->viewWithTagAs<Label>(kNameLabelTag);
    // Reused cells are reset on each use, so a cell that showed a line does not keep its colour or
    // short name on another row.
    cell->textLabel()->setText("");
    name->setText("");
    // Rows other than a metro line keep the cell's white, so their dark text reads.
    cell->contentView()->setBackgroundColor(Color::clear());
    name->setTextColor(Color::black());
    cell->textLabel()->setText(rowText(ip));
    const std::size_t r = std::size_t(std::max(ip.row, 0));
    if (emptyMode() && ip.section == 2 && offline() && r < dataList_.size()) {
        const MetroLine& line = dataList_[r];
        cell->contentView()->setBackgroundColor(line.colour);
        name->setText(line.shortName);
        name->setTextColor(line.nameColour);
    }
    return cell;
}

void SelectStationsViewController::didSelectRow(TableView& tv, IndexPath ip) {
    auto keep = shared_from_this();  // a complete pair closes the panel, which lets this screen go
    tv.deselectRow(ip, true);
    const std::string text = rowText(ip);
    // Blank rows and the placeholder rows do nothing.
    if (text.empty() || text == kLocating || text == kNoResult || text == kNoHistory) return;
    const bool empty = emptyMode();
    // A line row passes isStartStation_, the value the map screen set, rather than the field that
    // is active.
    if (empty && ip.section == 2) {
        auto list = std::make_shared<StationsListViewController>();
        if (auto map = handler_.lock()) list->setHandler(map);
        list->setIsStartStation(isStartStation_);
        list->setQueryString(text);
        if (NavigationController* nav = navigationController()) nav->pushViewController(list, true);
        return;
    }
    // The locating row does nothing.
    if (empty && ip.section == 0) return;
    CustomTextField* field = activeField();
    if (!field) return;
    field->setText(text);
    (field == startTextField_.get() ? startStationReady_ : endStationReady_) = true;
    History h = History::initHistoryWithType(History::kTypeStation);
    h.station = text;
    h.positionId = 0;
    h.placeName = std::string();
    h.coordinate = ArchivePoint{0, 0};
    h.appType = 2;
    // onLine takes 1 exactly when offline() holds.
    h.onLine = offline() ? 1 : 0;
    History::addNewHistoryWithHistory(std::move(h));

    // The query runs once both ready flags are set, or once both fields hold text. Example: choose
    // the start first, and focus moves to the end field. Choose the end first while the start is
    // empty, and the panel just waits.
    if (!(startStationReady_ && endStationReady_)) {
        if (startTextField_->text().empty() || endTextField_->text().empty()) {
            if (field == startTextField_.get()) {
                startTextField_->setSelected(false);
                endTextField_->becomeFirstResponder();
                endTextField_->setSelected(true);
            }
            return;
        }
    }
    queryButtonPressed();
}

// --- query and closing -----------------------------------------------------------------------------------

void SelectStationsViewController::queryButtonPressed() {
    auto keep = shared_from_this();
    // Editing is ended first, so that both selected flags are cleared.
    textFieldWithBool(false);
    const std::string start = startTextField_->text();
    const std::string end = endTextField_->text();
    AppDelegate* app = AppDelegate::shared();
    // Example: start and end both "A" give the second tip, and the panel stays open.
    if (start.empty() || end.empty() || start == end) {
        if (app)
            app->showTipHUDWithText(
                std::string(start.empty() || end.empty() ? "请先选择起点站和终点站" : "起点站和终点站不能相同"),
                std::nullopt, 0, false);
        return;
    }
    auto map = handler_.lock();
    NavigationController* mapNavigation = map ? map->navigationController() : nullptr;
    // The map's navigation controller is held here because dismissView can release the panel. The
    // online flag is copied for the same reason, so both are still there for the push after it.
    ViewControllerPtr keepNavigation = mapNavigation ? mapNavigation->shared_from_this() : nullptr;
    const bool online = isOnlineData_;
    dismissView();
    TransferQuery q;
    q.startStation = start;
    q.endStation = end;
    q.startPlaceName = std::string();
    q.endPlaceName = std::string();
    q.isOnlineData = online;
    auto results = std::make_shared<TransferResultViewController>();
    results->setTransferQuery(q);
    // With the map screen gone, or without a navigation controller, the plan list is built but
    // never shown.
    if (mapNavigation) mapNavigation->pushViewController(results, true);
}

void SelectStationsViewController::dismissView() {
    // Held because map->dismissView can drop the last owner of this screen. Without a map screen,
    // only the keyboards are dismissed.
    auto keep = shared_from_this();
    startTextField_->resignFirstResponder();
    endTextField_->resignFirstResponder();
    auto map = handler_.lock();
    if (!map) return;
    map->setStationName(startTextField_->text(), true);
    map->setStationName(endTextField_->text(), false);
    map->queryTransfer();
    map->dismissView();
}

}  // namespace kest
