#include "query/query_station_view_controller.h"

#include "location/map_control.h"
#include "platform/foundation/run_loop.h"
#include "shell/app_delegate.h"
#include "shell/center_view_controller.h"


namespace kest {

void QueryStationViewController::setViewWithBackgroundColor(float grey, Rect frame,
                                                            CenterViewController* handler) {
    CenterViewController::prepareTabView(*this, grey, frame);
    handler_ = handler;
    buildViews();
}

void QueryStationViewController::buildViews() {
    if (table_) return;
    double w = view()->bounds().width();
    textField_ = CustomTextField::make(Rect{10, 10, w - 20, 40}, this);
    view()->addSubview(textField_);
    table_ = addTableView(*view(), Rect{0, 60, w, view()->bounds().height() - 60}, this, nullptr);
    table_->setBackgroundColor(Color::clear());
    offlineTip_ = std::make_shared<Label>(Rect{10, 70, w - 20, 40});
    offlineTip_->setTextAlignment(TextAlignment::Center);
    offlineTip_->setTextColor(Color::darkGray());
    offlineTip_->setFont(Font::systemFont(15));
    offlineTip_->setText(kOfflineTip);
    offlineTip_->setHidden(true);
    view()->addSubview(offlineTip_);
}

void QueryStationViewController::resetAllData() {
    if (textField_) textField_->setText("");
    searchText_.clear();
    searchResult_ = Value();
    historyList_ = Value();
    nearby_.clear();
    if (table_) table_->reloadData();
    auto self = std::static_pointer_cast<QueryStationViewController>(shared_from_this());
    runDetached<QueryStationViewController>(self, [](QueryStationViewController& s) { s.getNearStations(); });
}

void QueryStationViewController::getNearStations() {
    ++runs_;
    auto self = std::static_pointer_cast<QueryStationViewController>(shared_from_this());
    AppDelegate* app = AppDelegate::shared();
    if (!app || app->localDB()) {
        MainQueue::async([self] {
            if (self->table_) self->table_->setHidden(true);
            if (self->offlineTip_) self->offlineTip_->setHidden(false);
        });
        return;
    }
    std::vector<std::string> names;
    if (std::optional<UserLocation> here = MapControl::sharedMap().cacheUserLocation()) {
        // The result comes sorted nearest first.
        NearStationsResult found = app->getNearStationsWithCenter(here->coordinate, kNearbyRadius);
        for (const StationPointPair& s : found.stations) names.push_back(s.name);
    }
    MainQueue::async([self, names] {
        self->nearby_ = names;
        if (self->offlineTip_) self->offlineTip_->setHidden(true);
        if (self->table_) {
            self->table_->setHidden(false);
            self->table_->reloadData();
        }
    });
}

void QueryStationViewController::textFieldDidChange(CustomTextField& field) { searchText_ = field.text(); }

int QueryStationViewController::numberOfRows(TableView&, int) { return int(nearby_.size()); }

std::shared_ptr<TableViewCell> QueryStationViewController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell("NearStationCell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "NearStationCell");
    cell->textLabel()->setText(nearby_[std::size_t(ip.row)]);
    return cell;
}

}  // namespace kest
