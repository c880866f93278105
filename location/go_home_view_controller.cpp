#include "location/go_home_view_controller.h"

#include "shell/registry.h"

namespace kest {

void GoHomeViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    setTitle(kTitle);
    view()->setBackgroundColor(Color::rgb255(240, 240, 240));
    places_ = GoHome::getAll();
    chosen_ = Registry::string(DefaultsKey::kDefaultGoHome).value_or("");
    table_ = addTableView(*view(), std::nullopt, this, this);
}

void GoHomeViewController::viewDidDisappear(bool animated) {
    CustomViewController::viewDidDisappear(animated);
    if (chosen_.empty()) return;
    Registry::setString(DefaultsKey::kDefaultGoHome, chosen_);
    Registry::synchronize();
}

int GoHomeViewController::numberOfRows(TableView& /*tv*/, int /*section*/) { return static_cast<int>(places_.size()); }

std::shared_ptr<TableViewCell> GoHomeViewController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, kCellIdentifier);
    const GoHome& place = places_.at(static_cast<std::size_t>(ip.row));
    cell->textLabel()->setText(place.title);
    cell->detailTextLabel()->setText(place.address.empty() ? "未设置" : place.address);
    cell->setAccessoryType(place.title == chosen_ ? TableViewCellAccessory::Checkmark : TableViewCellAccessory::None);
    return cell;
}

void GoHomeViewController::didSelectRow(TableView& tv, IndexPath ip) {
    chosen_ = places_.at(static_cast<std::size_t>(ip.row)).title;
    tv.deselectRow(ip, true);
    tv.reloadData();
}

}  // namespace kest
