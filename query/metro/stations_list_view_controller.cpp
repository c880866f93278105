/*
 * Fills the stop list of one metro line from the offline city database and turns a tapped stop
 * into the map screen's start or end station. viewWillAppear reads the offline mode and the line
 * name on the main thread, then runs reloadData on a detached thread. reloadData looks the line
 * up, reads its stops, and posts them back to the main thread, which replaces dataList_ and
 * reloads the table. Selecting a row gives the row's text to the map screen and pops the
 * navigation stack to its root. On a later main-queue turn it then asks the map screen to
 * dismissView.
 */
#include "query/metro/stations_list_view_controller.h"

#include "platform/foundation/run_loop.h"
#include "platform/ui/font.h"
#include "platform/ui/navigation_controller.h"
#include "query/metro/metro_view_controller.h"
#include "query/query_support.h"
#include "shell/app_delegate.h"

#include <algorithm>

namespace kest {

// Clears the table's data source and delegate so the table cannot call back into a controller that
// is being destroyed.
StationsListViewController::~StationsListViewController() {
    if (listTableView_) {
        listTableView_->setDataSource(nullptr);
        listTableView_->setDelegate(nullptr);
    }
}

void StationsListViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    navigationItem().setHidesBackButton(true);
    listTableView_ = addTableView(*view(), std::nullopt, this, this);
}

void StationsListViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    AppDelegate* app = AppDelegate::shared();
    // The mode is read here on the main thread and passed in, so reloadData never reads
    // isOnlineData_ from its own thread.
    const bool offline = app && app->localDB() && !isOnlineData_;
    auto self = std::static_pointer_cast<StationsListViewController>(shared_from_this());
    runDetached<StationsListViewController>(
        self, [offline, name = queryString_](StationsListViewController& list) { list.reloadData(offline, name); });
}

void StationsListViewController::reloadData(bool offline, std::string lineName) {
    if (lineName.empty() || !offline) return;
    AppDelegate* app = AppDelegate::shared();
    const std::optional<Value> line = app ? app->getLineByLineName(lineName) : std::nullopt;
    // A line that is not found, or that has no positive id, gives 0, which skips the stop query
    // below.
    const int id = line ? intValue(member(*line, "id")) : 0;
    std::vector<StationLineTuple> stops;
    if (id > 0 && app) stops = app->getLineAndStationsWithLineId(id).value_or(std::vector<StationLineTuple>{});
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Only the moved stops vector crosses to the main thread. The weak pointer lets the controller
    // go before the block runs, and a dead controller skips the update.
    MainQueue::async([weak, found = id > 0, stops = std::move(stops)]() mutable {
        auto self = std::static_pointer_cast<StationsListViewController>(weak.lock());
        if (!self) return;
        self->dataList_ = std::move(stops);
        // A line the city does not know leaves the table as it is.
        if (found && self->listTableView_) self->listTableView_->reloadData();
    });
}

int StationsListViewController::numberOfRows(TableView&, int) { return int(dataList_.size()); }

std::optional<double> StationsListViewController::heightForRow(TableView&, IndexPath) { return kRowHeight; }

std::shared_ptr<TableViewCell> StationsListViewController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = makeNamedItemCell(kCellIdentifier, kNameLabelTag, view()->bounds().width());
    cell->textLabel()->setText("");
    cell->viewWithTagAs<Label>(kNameLabelTag)->setText("");
    AppDelegate* app = AppDelegate::shared();
    const std::size_t r = std::size_t(std::max(ip.row, 0));
    // A negative row is clamped to 0, and the size check keeps the index inside dataList_. Each
    // tuple's first entry is the station id passed to stationNameWithId.
    if (app && app->localDB() && !isOnlineData_ && r < dataList_.size())
        cell->textLabel()->setText(app->stationNameWithId(dataList_[r][0]));
    return cell;
}

void StationsListViewController::didSelectRow(TableView& tv, IndexPath ip) {
    tv.deselectRow(ip, true);
    auto cell = tv.cellForRow(ip);
    const std::string text = cell ? cell->textLabel()->text() : std::string();
    if (text.empty()) return;
    auto map = handler_.lock();
    if (map) map->setStationName(text, isStartStation_);
    // Keeps this controller alive while the pop removes it from the navigation stack.
    auto keep = shared_from_this();
    if (NavigationController* nav = navigationController()) nav->popToRootViewController(false);
    std::weak_ptr<MetroViewController> weak = map;
    // The dismissal waits for a later main-queue turn, after the pop has run. A map screen that is
    // gone by then is skipped.
    MainQueue::async([weak] {
        if (auto m = weak.lock()) m->dismissView();
    });
}

}  // namespace kest
