#include "location/nearby_view_controller.h"

#include "location/map_control.h"
#include "shell/app_delegate.h"
#include "shell/custom_view_controller.h"

namespace kest {

NearbyViewController::NearbyViewController() { setTitle(kTitle); }

void NearbyViewController::setBlock(Block block) { block_ = std::move(block); }

void NearbyViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    table_ = CustomViewController::addTableView(*view(), std::nullopt, this, this);
}

void NearbyViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    reloadStations();
}

void NearbyViewController::reloadStations() {
    stations_.clear();
    AppDelegate* app = AppDelegate::shared();
    std::optional<UserLocation> here = MapControl::sharedMap().cacheUserLocation();
    if (app && here) {
        // The result comes sorted nearest first.
        NearStationsResult found = app->getNearStationsWithCenter(here->coordinate, kRadius);
        for (std::size_t i = 0; i < found.stations.size(); ++i) {
            int distance = i < found.distances.size() ? found.distances[i] : 0;
            stations_.push_back(Value{{"name", found.stations[i].name}, {"distance", distance}});
        }
    }
    if (table_) table_->reloadData();
}

void NearbyViewController::chooseStation(std::size_t index) {
    if (index >= stations_.size() || !block_) return;
    Value station = stations_[index];
    Block block = block_;
    block(station);
    if (AppDelegate* app = AppDelegate::shared()) app->dismissViewAnimated(true);
}

int NearbyViewController::numberOfRows(TableView&, int) { return int(stations_.size()); }

std::shared_ptr<TableViewCell> NearbyViewController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell("NearbyCell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "NearbyCell");
    const Value& s = stations_[std::size_t(ip.row)];
    cell->textLabel()->setText(stringValue(s["name"]));
    if (cell->detailTextLabel()) cell->detailTextLabel()->setText(stringValue(s["distance"]) + "米");
    return cell;
}

void NearbyViewController::didSelectRow(TableView& tv, IndexPath ip) {
    tv.deselectRow(ip, true);
    chooseStation(std::size_t(ip.row));
}

}  // namespace kest
