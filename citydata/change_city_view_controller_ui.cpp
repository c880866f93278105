// The city chooser's screen (the downloaded-city list is in
// change_city_view_controller.cpp).

#include "citydata/change_city_view_controller.h"

#include "core/city_db_control.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "shell/app_delegate.h"
#include "shell/custom_view_controller.h"
#include "shell/registry.h"

#include <algorithm>

namespace kest {

ChangeCityViewController::ChangeCityViewController() { setTitle(kTitle); }

void ChangeCityViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    table_ = CustomViewController::addTableView(*view(), std::nullopt, this, this);
    std::weak_ptr<ViewController> weak = weak_from_this();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    gpsCityObserver_ = ScopedObserver(center, center.addObserver(NotificationName::kReloadGPSCity,
                                                                 [weak](const Notification&) {
        // Posted on the main thread (the home page's address callback).
        if (auto self = std::static_pointer_cast<ChangeCityViewController>(weak.lock())) self->reloadGPSCity();
    }));
    if (AppDelegate* app = AppDelegate::shared()) locatedCity_ = app->gpsCity();
    reloadCityList();
    // The download tip comes once the lists are built and the chooser is on
    // the window (its presentation adds it there after loading this view), so
    // that the tip lies over the chooser and is tapped before a city can be.
    MainQueue::async([weak] {
        if (!weak.lock()) return;
        if (AppDelegate* app = AppDelegate::shared()) app->downloadTips();
    });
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

void ChangeCityViewController::reloadGPSCity() {
    AppDelegate* app = AppDelegate::shared();
    locatedCity_ = app ? app->gpsCity() : std::string();
    if (table_) table_->reloadData();
}

const std::string& ChangeCityViewController::cityAt(IndexPath ip) const {
    if (ip.section == 0) return locatedCity_;
    return provinces_[std::size_t(ip.section - 1)].cities[std::size_t(ip.row)];
}

void ChangeCityViewController::chooseCity(const std::string& cityName) {
    AppDelegate* app = AppDelegate::shared();
    if (!app) return;
    app->onOffLine(true, cityName, [](bool) {});
    app->dismissViewAnimated(true);
    app->refreshCenterViewOnOffButton();
}

int ChangeCityViewController::numberOfSections(TableView&) { return 1 + int(provinces_.size()); }

int ChangeCityViewController::numberOfRows(TableView&, int section) {
    if (section == 0) return locatedCity_.empty() ? 0 : 1;
    return int(provinces_[std::size_t(section - 1)].cities.size());
}

std::shared_ptr<TableViewCell> ChangeCityViewController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell("CityCell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "CityCell");
    cell->textLabel()->setText(cityAt(ip));
    return cell;
}

std::optional<std::string> ChangeCityViewController::titleForHeader(TableView&, int section) {
    if (section == 0) return std::nullopt;
    return provinces_[std::size_t(section - 1)].name;
}

void ChangeCityViewController::didSelectRow(TableView& tv, IndexPath ip) {
    tv.deselectRow(ip, true);
    // A copy: the switch may reload the located city.
    const std::string city = cityAt(ip);
    // The located city is chosen only when the city list has it (its pinyin
    // comes from there).
    bool listed = ip.section != 0;
    for (const Province& p : provinces_)
        listed = listed || std::find(p.cities.begin(), p.cities.end(), city) != p.cities.end();
    if (!listed) {
        Log::info("city chooser: the located city %s is not in the city list", city.c_str());
        return;
    }
    chooseCity(city);
}

}  // namespace kest
