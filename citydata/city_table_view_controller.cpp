/*
 * Lists the cities to choose from in collapsible sections. Section 0 is the located city, section
 * 1 the hot cities from superController_, then one section per province, and last a section whose
 * only content is a header link to the mobile site. Typing in the search bar turns the table into
 * one flat section of matches. Each row shows a name, a download or manage button and a badge for
 * newer data, all read from superController_'s waiting, installed and update lists. Choosing a row
 * makes it the current city through AppDelegate. Every delayed, button and notification callback
 * holds a weak pointer to the controller and does nothing once it is gone.
 */
#include "citydata/city_table_view_controller.h"

#include "citydata/change_city_view_controller.h"
#include "citydata/manage_table_view_controller.h"
#include "core/city_db_control.h"
#include "core/pinyin_prefix.h"
#include "online/connection.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text_util.h"
#include "platform/services/analytics.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/side_menu_container.h"
#include "platform/ui/text_field.h"
#include "shell/app_delegate.h"
#include "shell/custom_text_field.h"
#include "shell/custom_navigation_controller.h"
#include "shell/registry.h"
#include "store/update_info.h"

#include <algorithm>

namespace kest {

namespace {

constexpr double kRowHeight = 44;
constexpr double kHeaderHeight = 33;
constexpr double kLinkHeaderHeight = 40;

// The static cast holds because every caller passes weak_from_this() of this class.
std::shared_ptr<CityTableViewController> lockSelf(const std::weak_ptr<ViewController>& weak) {
    return std::static_pointer_cast<CityTableViewController>(weak.lock());
}

// rfind from position 0 only matches at the start, so this is a prefix test.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Lowers ASCII letters only. The bytes of Chinese text pass through unchanged.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

std::string CityTableViewController::mobileSiteUrl() {
    std::string host = Registry::info(kMobileSiteHostKey, kMobileSiteHostDefault);
    if (!startsWith(host, "http://") && !startsWith(host, "https://")) host = "http://" + host;
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host;
}

std::string CityTableViewController::mobileSiteHostName() {
    std::string url = mobileSiteUrl();
    // The "://" is always present, because mobileSiteUrl adds a scheme when there is none.
    return url.substr(url.find("://") + 3);
}

CityTableViewController::CityTableViewController() = default;

CityTableViewController::~CityTableViewController() = default;

int CityTableViewController::provinceSectionCount() const {
    // Never below zero, even when provinceArray_ is shorter than kGroupsWithoutSection.
    return std::max(0, int(provinceArray_.size()) - kGroupsWithoutSection);
}

void CityTableViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    // Located and hot cities open, every province closed.
    switchArray_.assign(std::size_t(2 + provinceSectionCount() + 1), "0");
    switchArray_[0] = switchArray_[1] = "1";
    isSearching_ = false;
    View& root = *view();
    const Size size = root.bounds().size;

    // Full-width bar, 50 points high, at the top of the view.
    searchBar_ = makeView<SearchBar>(Rect{0, 0, size.width, 50});
    searchBar_->setTintColor(Color::rgb255(240, 240, 240));
    searchBar_->setPlaceholder("请输入城市名或拼音查询");
    searchBar_->setDelegate(this);
    if (TextField* field = searchBar_->textField()) {
        field->setTextColor(Color::black());
        field->setBackground(ImageRef::named("input.png").stretchable(20, 5));
        field->setBorderStyle(TextBorderStyle::None);
        // The typed text keeps the same left inset as the app's other search fields.
        auto padding =
            std::make_shared<View>(Rect{0, 0, CustomTextField::kLeftPadding, CustomTextField::kLeftViewHeight});
        padding->setUserInteractionEnabled(false);
        field->setLeftView(padding);
        field->setLeftViewMode(ViewMode::Always);
    }
    root.addSubview(searchBar_);

    // Below the search bar down to the view's bottom, whatever the screen's height.
    tableView_ =
        CustomViewController::addTableView(root, Rect{0, kTableTop, size.width, size.height - kTableTop}, this, this);
    tableView_->setRowHeight(kRowHeight);
    // The list follows its parent's frame below the search bar.
    tableView_->setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleHeight);

    std::weak_ptr<ViewController> weak = weak_from_this();
    // The located city may have arrived meanwhile.
    MainQueue::afterDelay(4, [weak] {
        if (auto self = lockSelf(weak)) self->tableView_->reloadData();
    });
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The observer handle lives in a member, so the subscription is tied to the controller's
    // lifetime.
    gpsCityObserver_ =
        ScopedObserver(center, center.addObserver(NotificationName::kReloadGPSCity, [weak](const Notification&) {
            if (auto self = lockSelf(weak)) self->reloadGPSCity();
        }));
}

void CityTableViewController::reloadGPSCity() {
    if (tableView_) tableView_->reloadData();
}

std::string CityTableViewController::locatedCityText() {
    AppDelegate* app = AppDelegate::shared();
    // Shows the locating text until the answer arrives, and the not-located text when the answer
    // is empty.
    if (!app || !app->gpsCityAnswered()) return kLocatingText;
    const std::string city = app->gpsCity();
    return city.empty() ? std::string(kNotLocatedText) : city;
}

bool CityTableViewController::isStatusText(const std::string& name) {
    // These two texts fill section 0 but are not cities, so selection and download ignore them.
    return name == kLocatingText || name == kNotLocatedText;
}

bool CityTableViewController::isListedCity(const std::string& name) {
    // A name counts as listed when it maps to a pinyin.
    return CityDBControl::getPinyinWithCityName(name).has_value();
}

// --- table ---------------------------------------------------------------------------

int CityTableViewController::numberOfSections(TableView&) {
    // Search mode shows a single section of matches.
    if (isSearching_) return 1;
    return 2 + provinceSectionCount() + 1;
}

int CityTableViewController::numberOfRows(TableView&, int section) {
    if (isSearching_) return int(searchCities_.size());
    // Closed and out-of-range sections have no rows.
    if (section < 0 || std::size_t(section) >= switchArray_.size() || switchArray_[std::size_t(section)] != "1")
        return 0;
    if (section == 0) return 1;
    if (section == 1) return superController_ ? int(superController_->hotCityArray().size()) : 0;
    // The link section has a header and no rows.
    if (section >= 2 + provinceSectionCount()) return 0;  // the link
    // Province section s reads cityArray_[s + 3]. For example, section 2 reads index 5, and a
    // missing index gives no rows.
    const std::size_t index = std::size_t(section + 3);
    return index < cityArray_.size() ? int(cityArray_[index].size()) : 0;
}

std::string CityTableViewController::nameAt(IndexPath ip) const {
    // Uses the same section-to-data mapping as numberOfRows, so it only holds for rows that
    // numberOfRows allowed.
    if (isSearching_) return searchCities_[std::size_t(ip.row)];
    if (ip.section == 0) return locatedCityText();
    if (ip.section == 1) return superController_->hotCityArray()[std::size_t(ip.row)];
    return stringValue(member(cityArray_[std::size_t(ip.section + 3)][std::size_t(ip.row)], "city"));
}

std::shared_ptr<TableViewCell> CityTableViewController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell("Cell");
    // Subviews are built once per new cell and found again by tag on reuse. The buttons hold the
    // cell weakly and read its name label when tapped, so a reused cell acts for the row it
    // currently shows.
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Cell");
        const double width = tv.bounds().size.width;
        std::weak_ptr<ViewController> weak = weak_from_this();
        std::weak_ptr<View> weakCell = cell;
        auto download = Button::withType(ButtonType::Custom, Rect{width - 55, 0, 49, kRowHeight});
        download->setTag(kDownloadButtonTag);
        download->setImage(ImageRef::named("ic_down_list_download.png"));
        download->setImage(ImageRef::named("ic_down_list_download_on.png"), ControlState::Highlighted);
        download->addTarget(
            [weak, weakCell] {
                auto self = lockSelf(weak);
                if (auto c = weakCell.lock(); self && c) self->downloadCityData(c.get());
            },
            ControlEvent::TouchUpInside);
        // Same frame as the download button; exactly one of the two is visible.
        auto manage = Button::withType(ButtonType::Custom, Rect{width - 55, 0, 49, kRowHeight});
        manage->setTag(kManageButtonTag);
        manage->setImage(ImageRef::named("ic_down_list_setting.png"));
        manage->setImage(ImageRef::named("ic_down_list_setting_on.png"), ControlState::Highlighted);
        manage->addTarget(
            [weak, weakCell] {
                auto self = lockSelf(weak);
                if (auto c = weakCell.lock(); self && c) self->manageCityData(c.get());
            },
            ControlEvent::TouchUpInside);
        auto badge = makeView<ImageView>(ImageRef::named("ic_news.png"));
        // Sits over the top-right of the button frame: with a 320-point table, x is 320 − 55 + 49
        // − 12 = 302.
        badge->setFrame(Rect{width - 55 + 49 - 12, 0, 18, 16});
        badge->setTag(kNewDataBadgeTag);
        auto name = makeView<Label>(Rect{30, 0, 200, kRowHeight});
        name->setTag(kNameTag);
        auto status = makeView<Label>(Rect{100, 0, 150, kRowHeight});
        status->setTag(kStatusTag);
        status->setFont(Font::systemFont(12));
        status->setTextAlignment(TextAlignment::Center);
        View* content = cell->contentView();
        content->addSubview(name);
        content->addSubview(status);
        content->addSubview(download);
        content->addSubview(manage);
        content->addSubview(badge);
    }
    auto* download = cell->viewWithTagAs<Button>(kDownloadButtonTag);
    auto* manage = cell->viewWithTagAs<Button>(kManageButtonTag);
    auto* status = cell->viewWithTagAs<Label>(kStatusTag);
    auto* badge = cell->viewWithTag(kNewDataBadgeTag);
    // A reused cell still carries the previous row's state, so every part is reset before it is
    // filled.
    download->setHidden(false);
    manage->setHidden(true);
    status->setText("");
    badge->setHidden(true);
    const std::string name = nameAt(ip);
    cell->viewWithTagAs<Label>(kNameTag)->setText(name);
    if (superController_) {
        const auto& waiting = superController_->waitingArray();
        const auto& installed = superController_->downloadedArray();
        const bool queued = std::find(waiting.begin(), waiting.end(), name) != waiting.end();
        if (queued) status->setText(kDownloadingText);
        // A queued city shows the downloading text and the manage button. An installed one shows
        // the manage button without status text.
        if (queued || std::find(installed.begin(), installed.end(), name) != installed.end()) {
            download->setHidden(true);
            manage->setHidden(false);
        }
        const auto& updates = superController_->updateList();
        // The badge shows only when an entry with hasUpdate names this city through mCity, which
        // the city-data check fills with the display name.
        badge->setHidden(!std::any_of(updates.begin(), updates.end(),
                                      [&](const UpdateInfo& u) { return u.hasUpdate && u.mCity == name; }));
    }
    return cell;
}

std::optional<double> CityTableViewController::heightForRow(TableView&, IndexPath) { return kRowHeight; }

std::optional<double> CityTableViewController::heightForHeader(TableView&, int section) {
    if (isSearching_) return 0.0;
    // The link header is 40 points, the others 33, and headers vanish while searching.
    return section == 2 + provinceSectionCount() ? kLinkHeaderHeight : kHeaderHeight;
}

ViewPtr CityTableViewController::viewForHeader(TableView&, int section) {
    if (isSearching_) return nullptr;
    std::weak_ptr<ViewController> weak = weak_from_this();
    if (section == 2 + provinceSectionCount()) {
        auto link = Button::withType(ButtonType::Custom, Rect{0, 0, 320, kLinkHeaderHeight});
        // The link shows the host part of the mobile site address and opens the full address
        // through mobileBus.
        link->setTitle("也可访问" + mobileSiteHostName() + "进行查询");
        link->setTitleColor(Color::rgb255(0, 122, 255));
        link->setFont(Font::systemFont(15));
        link->addTarget(
            [weak] {
                if (auto self = lockSelf(weak)) self->mobileBus();
            },
            ControlEvent::TouchUpInside);
        return link;
    }
    auto header = makeView<View>(Rect{0, 0, 320, kHeaderHeight});
    auto background = makeView<ImageView>(ImageRef::named("bg_list_cat.png").stretchable(1, 2));
    background->setFrame(header->bounds());
    header->addSubview(background);
    auto label = makeView<Label>(Rect{30, 0, 300, kHeaderHeight});
    label->setTag(kHeaderLabelTag);
    label->setFont(Font::boldSystemFont(15));
    label->setTextColor(Color::rgb255(85, 85, 85));
    if (section == 0)
        label->setText("GPS定位");
    else if (section == 1)
        label->setText("热门城市");
    else
        label->setText(stringValue(member(provinceArray_[std::size_t(section + 3)], "kind")));
    header->addSubview(label);
    // An invisible button over the whole header, whose tap flips the section open or closed.
    auto toggle = Button::withType(ButtonType::Custom, header->bounds());
    toggle->setTag(kHeaderToggleTagBase + section);
    toggle->addTarget(
        [weak, section] {
            if (auto self = lockSelf(weak)) self->switchSection(section);
        },
        ControlEvent::TouchUpInside);
    header->addSubview(toggle);
    // Headers are rebuilt on every reload, so the arrow always matches the section's current flag.
    const bool open = switchArray_[std::size_t(section)] == "1";
    auto arrow = Button::withType(ButtonType::Custom, Rect{10, 11, 10, 10});
    arrow->setTag(kHeaderArrowTagBase + section);
    arrow->setImage(ImageRef::named(open ? "ic_list_cat_arrow_1.png" : "ic_list_cat_arrow_0.png"));
    // The arrow ignores touches, so taps on it reach the toggle beneath.
    arrow->setUserInteractionEnabled(false);
    header->addSubview(arrow);
    return header;
}

void CityTableViewController::switchSection(int section) {
    if (section < 0 || std::size_t(section) >= switchArray_.size()) return;
    std::string& flag = switchArray_[std::size_t(section)];
    // Flips "1" and "0" and reloads the whole table, which redraws both the rows and the arrow.
    flag = flag == "1" ? "0" : "1";
    tableView_->reloadData();
}

void CityTableViewController::scrollViewDidScroll(ScrollView&) {
    // Scrolling the list dismisses the keyboard.
    if (searchBar_) searchBar_->resignFirstResponder();
}

// --- search --------------------------------------------------------------------------

void CityTableViewController::searchBarTextDidChange(SearchBar&, const std::string& text) { searchTextDidChange(text); }

void CityTableViewController::searchBarTextDidEndEditing(SearchBar& sb) { sb.resignFirstResponder(); }

void CityTableViewController::searchTextDidChange(const std::string& text) {
    // Clearing the text leaves search mode and brings back the sections with their open or closed
    // state.
    if (text.empty()) {
        isSearching_ = false;
        tableView_->reloadData();
        return;
    }
    isSearching_ = true;
    std::vector<std::string> found;
    const std::string lower = lowerAscii(text);
    // Text starting with an ASCII letter is matched as a pinyin prefix against "ecity" and sorted
    // plainly. Any other text is matched as a substring of "city".
    if (lower[0] >= 'a' && lower[0] <= 'z') {
        for (const auto& province : cityArray_)
            for (const Value& row : province)
                if (pinyinStartsWith(stringValue(member(row, "ecity")), lower))
                    found.push_back(stringValue(member(row, "city")));
        std::sort(found.begin(), found.end());
    } else {
        for (const auto& province : cityArray_)
            for (const Value& row : province) {
                std::string city = stringValue(member(row, "city"));
                if (city.find(text) != std::string::npos) found.push_back(std::move(city));
            }
        // Names beginning with the text first; each part in plain order.
        std::sort(found.begin(), found.end(), [&](const std::string& a, const std::string& b) {
            // With the text "江", "江门" sorts before "九江", because only the first begins with the
            // text.
            const bool pa = startsWith(a, text), pb = startsWith(b, text);
            return pa != pb ? pa : a < b;
        });
    }
    searchCities_ = std::move(found);
    tableView_->reloadData();
}

// --- actions -------------------------------------------------------------------------

void CityTableViewController::didSelectRow(TableView& tv, IndexPath ip) {
    tv.deselectRow(ip, true);
    auto cell = tv.cellForRow(ip);
    // The name comes from the tapped cell's label, so the city chosen is the one shown.
    auto* label = cell ? cell->viewWithTagAs<Label>(kNameTag) : nullptr;
    if (!label) return;
    const std::string name = label->text();
    selectedCity_ = name;
    // The event is recorded before any check, including for status rows.
    Analytics::event("选择城市", "选择城市");
    if (isStatusText(name)) return;
    // A name without a pinyin is logged and ignored, which leaves the app's city unchanged.
    auto pinyin = CityDBControl::getPinyinWithCityName(name);
    if (!pinyin) {
        Log::info("city chooser: %s is not in the city list", name.c_str());
        return;
    }
    AppDelegate* app = AppDelegate::shared();
    if (!app) return;
    app->setECity(*pinyin);
    app->setCurrentCity(name);
    // Sets the pinyin and the display name on AppDelegate, then asks the switch for the city.
    // Whatever it answers, the callback closes the chooser, refreshes the home switch and restores
    // the centre controller.
    app->onOffLine(true, name, [](bool) {
        AppDelegate* a = AppDelegate::shared();
        if (!a) return;
        a->dismissViewAnimated(true);
        a->refreshCenterViewOnOffButton();
        if (a->deckViewController() && a->centerNavigationController())
            a->deckViewController()->setCenterController(a->centerNavigationController());
    });
}

void CityTableViewController::downloadCityData(View* cell) {
    Analytics::event("点击下载城市数据按钮", "点击下载城市数据按钮");
    auto* label = cell ? cell->viewWithTagAs<Label>(kNameTag) : nullptr;
    if (!label || !superController_) return;
    const std::string name = label->text();
    if (isStatusText(name)) return;
    if (!isListedCity(name)) {
        Log::info("city chooser: %s is not in the city list; nothing to download", name.c_str());
        return;
    }
    // Cleared before the download is queued.
    superController_->setIsRefreshDatabase(false);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // After the current touch has been handled.
    MainQueue::async([weak, name] {
        auto self = lockSelf(weak);
        if (!self || !self->superController_) return;
        // Checked inside the queued block. Without a connection, an alert shows and nothing is
        // queued.
        if (!Connection::sharedConnection().isReachability()) {
            AlertView::make("温馨提示", "当前城市无数据包，请先启用网络…", nullptr, std::string("好的"))->show();
            return;
        }
        self->readyDownloadCity_ = name;
        if (AppDelegate* app = AppDelegate::shared())
            app->showTipHUDWithText(format("准备下载%s城市数据", name.c_str()), std::nullopt, 2, true);
        // The reload that follows reads waitingArray, so the row shows the downloading text and
        // the manage button.
        self->superController_->addDownloadCity(name);
        self->tableView_->reloadData();
    });
}

void CityTableViewController::manageCityData(View* cell) {
    Analytics::event("点击管理城市数据按钮", "点击管理城市数据按钮");
    auto* label = cell ? cell->viewWithTagAs<Label>(kNameTag) : nullptr;
    if (!label || !superController_) return;
    const std::string name = label->text();
    // Opens the manager through superController_'s own button handler. If that leaves no manager,
    // nothing else happens.
    superController_->manageDownloadButtonPressed(superController_->manageDownloadButton().get());
    const auto& manager = superController_->manageController();
    if (!manager) return;
    // Selects the city even when its row is not found, in which case no action sheet opens.
    manager->setSelectedCity(name);
    // The sheet and its actions follow the city's own row in the manager.
    if (auto ip = manager->indexPathForCity(name)) manager->doWithActionSheet(*ip);
}

void CityTableViewController::mobileBus() {
    Analytics::event("访问Rezeraravo", "访问Rezeraravo");
    // Opens the address from mobileSiteUrl, scheme included.
    Application::shared().openURL(mobileSiteUrl());
}

}  // namespace kest
