/*
 * Runs the go-home settings list. The records from GoHome::getAll are wrapped in shared_ptr so the
 * place-picking screen edits the same objects this table shows. Every cellForRow rebinds each
 * row's radio and settings buttons to that row's index. The radio goes to isDefault, which stores
 * the default title in Registry. A row tap or the settings button goes to openPicker, and a tap on
 * a set place goes to routeTo, which pushes the transfer-results screen.
 */
#include "location/go_home_view_controller.h"

#include "geo/map_control.h"
#include "location/pick_coord_view_controller.h"
#include "platform/foundation/log.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "results/transfer_result_view_controller.h"
#include "shell/app_delegate.h"
#include "shell/registry.h"

namespace kest {

namespace {

// Used as the start name of the route; the start coordinate is the cached user location.
constexpr const char* kMyPosition = "我的位置";

// Adds `action(row)` as the only touch-up-inside action of a row's button.
template <class F>
void bindRowAction(Button& button, std::weak_ptr<ViewController> weak, int row, F action) {
    // Cells are reused, so old targets are removed first; otherwise one tap could also fire the
    // action of a row the cell showed earlier.
    button.removeTargets(ControlEvent::TouchUpInside);
    button.addTarget(
        [weak, row, action] {
            if (auto self = weak.lock()) action(static_cast<GoHomeViewController&>(*self), row);
        },
        ControlEvent::TouchUpInside);
}

}  // namespace

void GoHomeViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    defaultGoHome_ = Registry::string(DefaultsKey::kDefaultGoHome);
    setTitle(kTitle);
    // Read once. Later changes reach this screen only through the shared records, not by reloading
    // the table from the database.
    for (GoHome& place : GoHome::getAll()) dataSource_.push_back(std::make_shared<GoHome>(std::move(place)));

    View& v = *view();
    table_ = std::make_shared<TableView>(Rect{0, 0, v.bounds().width(), v.bounds().height()}, TableViewStyle::Plain);
    table_->setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleHeight);
    table_->setSeparatorStyle(TableViewSeparatorStyle::None);
    table_->setBackgroundView(nullptr);
    AppDelegate* app = AppDelegate::shared();
    if (app && app->window()) table_->setBackgroundColor(app->window()->backgroundColor());
    table_->setDataSource(this);
    table_->setDelegate(this);
    v.addSubview(table_);

    // Placed at y 250, just below the four 60-point rows (4 × 60 = 240).
    auto hint = std::make_shared<Label>(Rect{0, 250, 320, 90});
    hint->setBackgroundColor(Color::clear());
    hint->setFont(Font::systemFont(14));
    hint->setTextColor(Color::grey(0.5));
    hint->setTextAlignment(TextAlignment::Center);
    hint->setNumberOfLines(3);
    hint->setLineBreakMode(LineBreakMode::CharWrap);
    hint->setText(kHint);
    table_->addSubview(hint);
}

void GoHomeViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    // Reloads so that addresses written by the place-picking screen show when this screen comes
    // back.
    if (table_) table_->reloadData();
}

void GoHomeViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    storeDefaultGoHome();
}

void GoHomeViewController::storeDefaultGoHome() const {
    if (defaultGoHome_)
        Registry::setString(DefaultsKey::kDefaultGoHome, *defaultGoHome_);
    else
        Registry::remove(DefaultsKey::kDefaultGoHome);
    // When the write fails, the default stays only in memory for now and is written again on the
    // next change or when the screen leaves.
    if (!Registry::synchronize()) Log::errorLine("go-home: the default destination could not be written");
}

int GoHomeViewController::numberOfRows(TableView& /*tv*/, int /*section*/) {
    return static_cast<int>(dataSource_.size());
}

std::optional<double> GoHomeViewController::heightForRow(TableView& /*tv*/, IndexPath /*ip*/) { return kRowHeight; }

std::shared_ptr<TableViewCell> GoHomeViewController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell(kCellIdentifier);
    // Subviews are built only for a new cell; a reused cell keeps them, and the code below finds
    // them by tag.
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
        cell->setFrame(Rect{0, 0, tv.bounds().width(), kRowHeight});
        auto title = std::make_shared<Label>(Rect{30, 15, 100, 15});
        title->setTag(kTitleTag);
        title->setFont(Font::boldSystemFont(15));
        title->setTextColor(Color::grey(0.2));
        title->setBackgroundColor(Color::clear());
        cell->contentView()->addSubview(title);

        auto address = std::make_shared<Label>(Rect{30, 37, 300, 15});
        address->setTag(kAddressTag);
        address->setFont(Font::systemFont(12));
        address->setTextColor(Color::grey(0.6));
        address->setBackgroundColor(Color::clear());
        cell->contentView()->addSubview(address);

        auto radio = Button::withType(ButtonType::Custom, Rect{0, 0, 30, kRowHeight});
        radio->setTag(kRadioTag);
        cell->contentView()->addSubview(radio);

        // Sits in the right 60 points of the view's width.
        auto setting = Button::withType(ButtonType::Custom, Rect{view()->bounds().width() - 60, 0, 60, kRowHeight});
        setting->setTag(kSettingTag);
        setting->setAutoresizingMask(Autoresize::FlexibleLeftMargin | Autoresize::FlexibleRightMargin);
        setting->setImage(ImageRef::named("ic_down_list_setting_2.png"), ControlState::Normal);
        setting->setImage(ImageRef::named("ic_down_list_setting_on_2.png"), ControlState::Highlighted);
        cell->contentView()->addSubview(setting);

        // A 1-point line at y 59 serves as the row separator, since the table's own separator is
        // turned off.
        auto line = std::make_shared<View>(Rect{0, kRowHeight - 1, cell->bounds().width(), 1});
        line->setBackgroundColor(Color::grey(0.6));
        line->setAlpha(0.5);
        cell->contentView()->addSubview(line);
    }
    // at() throws when the row is past the end of the records.
    const GoHome& place = *dataSource_.at(static_cast<std::size_t>(ip.row));
    cell->viewWithTagAs<Label>(kTitleTag)->setText(place.title);
    // kNotSet doubles as the marker that isDefault reads back to see an unset place.
    cell->viewWithTagAs<Label>(kAddressTag)->setText(place.address.empty() ? kNotSet : place.address);
    auto* radio = cell->viewWithTagAs<Button>(kRadioTag);
    // The radio is on when the row's title equals the stored default title.
    radio->setImage(
        ImageRef::named(defaultGoHome_ && place.title == *defaultGoHome_ ? "ic_radio_on.png" : "ic_radio_off.png"),
        ControlState::Normal);
    bindRowAction(*radio, weak_from_this(), ip.row, [](GoHomeViewController& self, int row) { self.isDefault(row); });
    bindRowAction(*cell->viewWithTagAs<Button>(kSettingTag), weak_from_this(), ip.row,
                  [](GoHomeViewController& self, int row) { self.btnSettingPressed(row); });
    return cell;
}

// Works only on a row whose cell is currently loaded; for a row off screen, cellForRow gives no
// cell and nothing changes.
void GoHomeViewController::isDefault(int row) {
    if (row < 0 || row >= static_cast<int>(dataSource_.size()) || !table_) return;
    // The row's own label tells whether the place is set.
    auto cell = table_->cellForRow(IndexPath{0, row});
    auto* address = cell ? cell->viewWithTagAs<Label>(kAddressTag) : nullptr;
    if (!address || address->text() == kNotSet) return;
    // The default is kept by title, not by row or id.
    defaultGoHome_ = cell->viewWithTagAs<Label>(kTitleTag)->text();
    storeDefaultGoHome();
    // Reloads so the radio moves to the newly chosen row.
    table_->reloadData();
}

void GoHomeViewController::btnSettingPressed(int row) {
    if (row < 0 || row >= static_cast<int>(dataSource_.size())) return;
    openPicker(dataSource_[static_cast<std::size_t>(row)]);
}

void GoHomeViewController::didSelectRow(TableView& tv, IndexPath ip) {
    tv.deselectRow(ip, true);
    const auto& place = dataSource_.at(static_cast<std::size_t>(ip.row));
    // An unset place cannot be routed to, so a tap on it opens the picker instead.
    if (place->address.empty()) {
        openPicker(place);
        return;
    }
    routeTo(*place);
}

void GoHomeViewController::openPicker(const std::shared_ptr<GoHome>& place) {
    auto picker = std::make_shared<PickCoordViewController>();
    picker->setGoHome(place);
    // Nothing is pushed when this screen is not inside a navigation controller.
    if (NavigationController* nav = navigationController()) nav->pushViewController(picker, true);
}

void GoHomeViewController::routeTo(const GoHome& place) {
    // Without a known position there is no start: no route from (0, 0).
    const std::optional<UserLocation> here = MapControl::sharedMap().cacheUserLocation();
    if (!here) {
        if (AppDelegate* app = AppDelegate::shared())
            app->showTipHUDWithText(std::string("定位失败"), std::nullopt, 1.5, false);
        return;
    }
    auto results = std::make_shared<TransferResultViewController>();
    results->setIsSettedLocation(true);
    results->setStartStation(kMyPosition);
    results->setEndStation(place.title);
    // Point takes longitude first and latitude second; for example, latitude 39.9 and longitude
    // 116.4 become Point{116.4, 39.9}.
    results->setStartCoordinate(
        Point{static_cast<float>(here->coordinate.longitude), static_cast<float>(here->coordinate.latitude)});
    results->setEndCoordinate(
        Point{static_cast<float>(place.coord.longitude), static_cast<float>(place.coord.latitude)});
    results->setIsOnlineData(true);
    if (NavigationController* nav = navigationController()) nav->pushViewController(results, true);
}

}  // namespace kest
