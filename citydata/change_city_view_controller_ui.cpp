// The city chooser's screen (the downloaded-city list is in
// change_city_view_controller.cpp).

#include "citydata/change_city_view_controller.h"

#include "core/city_db_control.h"
#include "platform/foundation/log.h"
#include "shell/app_delegate.h"
#include "shell/custom_view_controller.h"

namespace kest {

ChangeCityViewController::ChangeCityViewController() { setTitle(kTitle); }

void ChangeCityViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    table_ = CustomViewController::addTableView(*view(), std::nullopt, this, this);
    reloadCityList();
    if (AppDelegate* app = AppDelegate::shared()) app->downloadTips();
}

void ChangeCityViewController::reloadCityList() {
    provinces_.clear();
    if (auto kinds = CityDBControl::getAllProvinces()) {
        for (const Value& row : *kinds) {
            Province p;
            p.name = stringValue(row.value("kind", Value()));
            if (auto cities = CityDBControl::getAllCitiesWithProvince(p.name))
                for (const Value& city : *cities) p.cities.push_back(stringValue(city.value("city", Value())));
            if (!p.cities.empty()) provinces_.push_back(std::move(p));
        }
    } else {
        Log::info("city chooser: the city list cannot be read");
    }
    if (table_) table_->reloadData();
}

void ChangeCityViewController::chooseCity(const std::string& cityName) {
    AppDelegate* app = AppDelegate::shared();
    if (!app) return;
    app->onOffLine(true, cityName, [](bool) {});
    app->dismissViewAnimated(true);
    app->refreshCenterViewOnOffButton();
}

int ChangeCityViewController::numberOfSections(TableView&) { return int(provinces_.size()); }

int ChangeCityViewController::numberOfRows(TableView&, int section) {
    return int(provinces_[std::size_t(section)].cities.size());
}

std::shared_ptr<TableViewCell> ChangeCityViewController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell("CityCell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "CityCell");
    cell->textLabel()->setText(provinces_[std::size_t(ip.section)].cities[std::size_t(ip.row)]);
    return cell;
}

std::optional<std::string> ChangeCityViewController::titleForHeader(TableView&, int section) {
    return provinces_[std::size_t(section)].name;
}

void ChangeCityViewController::didSelectRow(TableView& tv, IndexPath ip) {
    tv.deselectRow(ip, true);
    chooseCity(provinces_[std::size_t(ip.section)].cities[std::size_t(ip.row)]);
}

}  // namespace kest
