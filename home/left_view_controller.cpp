/*
 * Runs the side menu. It shows a header with either the login button or the user's avatar and
 * name, then a fixed, non-scrolling table of menu rows, a share and feedback footer, and an empty
 * strip below. Each row carries an action name; selecting it moves the selection mark and looks
 * the name up in kActions. Most actions wrap a new screen in a navigation controller and make it
 * the deck's center after closing the menu. The header follows the login state through a
 * notification observer, each appearance and a session refresh. Closures built here capture a weak
 * pointer and do nothing once the controller is gone.
 */
#include "home/left_view_controller.h"

#include "citydata/change_city_view_controller.h"
#include "location/bus_ring_view_controller.h"
#include "geo/go_home.h"
#include "location/go_home_view_controller.h"
#include "geo/map_control.h"
#include "location/nearby_view_controller.h"
#include "online/account_secrets.h"
#include "online/connection.h"
#include "online/session_check.h"
#include "account/history_view_controller.h"
#include "online/user_control.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text_util.h"
#include "platform/foundation/weak_call.h"
#include "platform/services/analytics.h"
#include "platform/ui/application.h"
#include "platform/ui/font.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/side_menu_container.h"
#include "platform/ui/table_view_cell.h"
#include "results/transfer_result_view_controller.h"
#include "settings/feed_back_view_controller.h"
#include "settings/setting_view_controller.h"
#include "shell/app_delegate.h"
#include "shell/custom_action_sheet.h"
#include "shell/custom_navigation_controller.h"
#include "shell/outside_link.h"
#include "shell/registry.h"

namespace kest {

namespace {

// One menu row: its shown title, its icon name and the action name that performAction looks up in
// kActions.
struct Row {
    const char* title;
    const char* image;
    const char* selector;
};

// Row order is table order. The titles also drive cellForRow, which shows the home-settings button
// on 一键回家 and may show the badge on 设置.
constexpr Row kRows[] = {
    {"查公交", "ic_sideba_bus.png", "queryBus"},
    {"收藏", "ic_sideba_history.png", "historyAndFavorite"},
    {"一键回家", "ic_sidebar_home.png", "goHome"},
    {"到站提醒", "ic_sidebar_alarm.png", "stationAlarm"},
    {"微信公众号", "ic_sidebar_wechat.png", "openWeChatAccount"},
    {"手机网站", "ic_sidebar_site.png", "openMobileSite"},
    {"设置", "ic_sideba_install.png", "setting"},
};

using Action = void (LeftViewController::*)();
// Searched by name in a linear scan. It also holds actions no row names (nearBy, manageCityData,
// goHomeSetting), which stay reachable through performAction.
const std::pair<const char*, Action> kActions[] = {
    {"queryBus", &LeftViewController::queryBus},
    {"historyAndFavorite", &LeftViewController::historyAndFavorite},
    {"goHome", &LeftViewController::goHome},
    {"stationAlarm", &LeftViewController::stationAlarm},
    {"setting", &LeftViewController::setting},
    {"nearBy", &LeftViewController::nearBy},
    {"manageCityData", &LeftViewController::manageCityData},
    {"goHomeSetting", &LeftViewController::goHomeSetting},
    {"openWeChatAccount", &LeftViewController::openWeChatAccount},
    {"openMobileSite", &LeftViewController::openMobileSite},
};

// The id is sent as both the event and its label.
void event(const char* id) { Analytics::event(id, id); }

// The menu width. kTopHeight and kBottomHeight are the header and footer heights that buildView
// stacks around the table.
constexpr double kWidth = 320;
constexpr double kTopHeight = 70;
constexpr double kBottomHeight = 52;
// Tags of the separator lines added in cellForRow, so a reused cell's old lines can be found and
// removed.
constexpr int kBottomLineTag = 2001;
constexpr int kTopLineTag = 2002;

Color cellGrey() { return Color::grey(0.2); }

// A 2-point-high stretched separator across the full menu width, at height y.
std::shared_ptr<ImageView> separatorLine(double y) {
    auto line = std::make_shared<ImageView>(ImageRef::named("bg_sidebar_separator_line.png").stretchable(2, 1));
    line->setFrame(Rect{0, y, kWidth, 2});
    return line;
}

// A 120 by 36 footer button at x, with its title inset 8 points from its icon.
std::shared_ptr<Button> footerButton(double x, const char* title, const char* image) {
    auto button = Button::withType(ButtonType::Custom, Rect{x, 8, 120, 36});
    button->setImage(ImageRef::named(image), ControlState::Normal);
    button->setTitle(title, ControlState::Normal);
    button->setTitleColor(Color::grey(0.85), ControlState::Normal);
    button->setFont(Font::systemFont(14));
    button->setTitleEdgeInsets(EdgeInsets{0, 8, 0, 0});
    return button;
}

// The name the header shows: the stored profile's, else the session's.
std::string storedUserName() {
    std::string name = stringValue(member(AccountSecrets::shared().profile(), "username"));
    return name.empty() ? UserControl::sharedInstance().username() : name;
}

}  // namespace

LeftViewController::LeftViewController() = default;

LeftViewController::~LeftViewController() {
    // Removes the observer added in viewDidLoad; the token is set only once the view has loaded.
    if (userInfoObserver_) NotificationCenter::defaultCenter().removeObserver(userInfoObserver_);
}

std::string LeftViewController::defaultShareUrl() { return Registry::defaultShareUrl(); }

// ---- view --------------------------------------------------------------------------------------

void LeftViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    // buildRows must run before buildView, which sizes the table from the number of row names.
    buildRows();
    buildView();

    std::weak_ptr<ViewController> weak = weak_from_this();
    // A left swipe anywhere on the menu closes it.
    auto swipe = std::make_shared<SwipeGestureRecognizer>(
        [weak](GestureRecognizer&) {
            if (auto self = weak.lock()) static_cast<LeftViewController&>(*self).closeMenu();
        },
        SwipeLeft);
    view()->addGestureRecognizer(swipe);

    // A user-info notification either reloads the rows or redraws the header; changeUserInfoView
    // decides which.
    userInfoObserver_ =
        NotificationCenter::defaultCenter().addObserver(NotificationName::kUserInfo, [weak](const Notification& note) {
            if (auto self = weak.lock()) static_cast<LeftViewController&>(*self).changeUserInfoView(note.object);
        });
}

void LeftViewController::buildRows() {
    // The arrays are cleared first so a second call does not append the rows twice; the three stay
    // aligned by index.
    rowNameArray_.clear();
    rowImageArray_.clear();
    rowSelectorArray_.clear();
    for (const Row& row : kRows) {
        rowNameArray_.emplace_back(row.title);
        rowImageArray_.emplace_back(row.image);
        rowSelectorArray_.emplace_back(row.selector);
    }
}

void LeftViewController::buildView() {
    View& root = *view();
    root.setBackgroundColor(cellGrey());
    const double height = root.bounds().size.height;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Wires a button to a member through a weak pointer, so a tap after the controller is released
    // does nothing.
    auto bind = [weak](Button& button, void (LeftViewController::*action)()) {
        button.addTarget(
            [weak, action] {
                if (auto self = weak.lock()) (static_cast<LeftViewController&>(*self).*action)();
            },
            ControlEvent::TouchUpInside);
    };

    // Header: the login button, or the avatar and the name.
    topView_ = std::make_shared<View>(Rect{0, 0, kWidth, kTopHeight});
    topView_->setBackgroundColor(Color::grey(0.15));
    root.addSubview(topView_);
    // The login button and the avatar-with-name pair share the header. Only one of the two shows
    // at a time, as set by showLoggedOutHeader or showUserName.
    loginButton_ = Button::withType(ButtonType::Custom, Rect{10, 13, 200, 44});
    loginButton_->setImage(ImageRef::named("btn_sidebar_login.png"), ControlState::Normal);
    loginButton_->setTitle("登录/注册", ControlState::Normal);
    loginButton_->setTitleColor(Color::white(), ControlState::Normal);
    loginButton_->setFont(Font::systemFont(15));
    loginButton_->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    loginButton_->setTitleEdgeInsets(EdgeInsets{0, 12, 0, 0});
    bind(*loginButton_, &LeftViewController::userLoginButtonPressed);
    topView_->addSubview(loginButton_);
    userImageView_ = std::make_shared<ImageView>(Rect{15, 13, 44, 44});
    userImageView_->setHidden(true);
    topView_->addSubview(userImageView_);
    userNameLabel_ = std::make_shared<Label>(Rect{70, 25, 180, 20});
    userNameLabel_->setTextColor(Color::grey(0.6));
    userNameLabel_->setFont(Font::systemFont(12));
    userNameLabel_->setHidden(true);
    topView_->addSubview(userNameLabel_);

    // The rows.
    const double tableHeight = kRowHeight * static_cast<double>(rowNameArray_.size());
    // The table is exactly as tall as its rows, seven times kRowHeight, and does not scroll. This
    // controller is both its data source and its delegate.
    middleTableView_ = addTableView(root, Rect{0, kTopHeight, kWidth, tableHeight}, this, this);
    middleTableView_->setBackgroundColor(cellGrey());
    middleTableView_->setSeparatorStyle(TableViewSeparatorStyle::None);
    middleTableView_->setScrollEnabled(false);

    // Share and feedback.
    bottomView_ = std::make_shared<View>(Rect{0, kTopHeight + tableHeight, kWidth, kBottomHeight});
    // The footer starts right under the table, at kTopHeight + tableHeight.
    bottomView_->setBackgroundColor(cellGrey());
    root.addSubview(bottomView_);
    shareButton_ = footerButton(10, "分享", "btn_sidebar_share.png");
    bind(*shareButton_, &LeftViewController::shareButtonPressed);
    bottomView_->addSubview(shareButton_);
    feedbackButton_ = footerButton(135, "反馈", "btn_sidebar_feedback.png");
    bind(*feedbackButton_, &LeftViewController::feedbackButtonPressed);
    bottomView_->addSubview(feedbackButton_);

    // The strip of the maker's other applications: none is configured.
    const double stripTop = bottomView_->frame().origin.y + kBottomHeight;
    // The strip fills what is left below the footer. std::max keeps its height at zero when the
    // view is shorter than the header, rows and footer together.
    appScrollView_ = std::make_shared<ScrollView>(Rect{0, stripTop, kWidth, std::max(0.0, height - stripTop)});
    appScrollView_->setBackgroundColor(cellGrey());
    root.addSubview(appScrollView_);
}

void LeftViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    // Turns the root black each time the menu appears, replacing the grey set in buildView.
    view()->setBackgroundColor(Color::black());
}

void LeftViewController::viewDidAppear(bool animated) {
    CustomViewController::viewDidAppear(animated);
    // Always: a login that lapsed since the header was drawn (after 30
    // days, with no logout) must not go on showing that person.
    changeUserInfoView();
    // Reloading redraws the badges, which depend on stored flags that can change while the menu is
    // closed.
    if (middleTableView_) middleTableView_->reloadData();
}

// ---- rows ----------------------------------------------------------------------------------------

int LeftViewController::numberOfRows(TableView& /*tv*/, int /*section*/) {
    // One row for each entry of rowNameArray_.
    return static_cast<int>(rowNameArray_.size());
}

std::optional<double> LeftViewController::heightForRow(TableView& /*tv*/, IndexPath /*ip*/) { return kRowHeight; }

// A height of zero hides the section header.
std::optional<double> LeftViewController::heightForHeader(TableView& /*tv*/, int /*section*/) { return 0.0; }

std::shared_ptr<TableViewCell> LeftViewController::cellForRow(TableView& tv, IndexPath ip) {
    // A new cell gets its background views and both buttons once. A reused cell already carries
    // them, and they are found again below by tag.
    auto cell = tv.dequeueReusableCell(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, kCellIdentifier);
        auto background = std::make_shared<View>();
        background->setBackgroundColor(cellGrey());
        cell->setBackgroundView(background);
        auto selected = std::make_shared<View>();
        selected->setBackgroundColor(Color::grey(45.0 / 255));
        cell->setSelectedBackgroundView(selected);

        // The settings button and the badge share this frame near the right edge; which one shows
        // is set per row below.
        auto settings = Button::withType(ButtonType::Custom, Rect{kWidth - 100, 0, 44, 44});
        settings->setTag(kGoHomeSettingTag);
        settings->setImage(ImageRef::named("ic_sidebar_home_install.png"), ControlState::Normal);
        settings->setImage(ImageRef::named("ic_sidebar_home_install_on.png"), ControlState::Highlighted);
        std::weak_ptr<ViewController> weak = weak_from_this();
        settings->addTarget(
            [weak] {
                if (auto self = weak.lock()) static_cast<LeftViewController&>(*self).goHomeSetting();
            },
            ControlEvent::TouchUpInside);
        cell->contentView()->addSubview(settings);

        auto badge = Button::withType(ButtonType::Custom, Rect{kWidth - 100, 0, 44, 44});
        badge->setTag(kNewsBadgeTag);
        badge->setImage(ImageRef::named("ic_news.png"), ControlState::Normal);
        // The badge only marks the row; taps pass through it.
        badge->setUserInteractionEnabled(false);
        cell->contentView()->addSubview(badge);
    }
    const auto row = static_cast<std::size_t>(ip.row);
    // at() throws for a row beyond the arrays.
    cell->textLabel()->setText(rowNameArray_.at(row));
    cell->textLabel()->setTextColor(Color::white());
    cell->textLabel()->setBackgroundColor(Color::clear());
    cell->imageView()->setImage(ImageRef::named(rowImageArray_.at(row)));

    // Separators: along the bottom, and along the top of row 0.
    for (int pass = 0; pass < 2; ++pass)
        if (View* old = cell->viewWithTag(pass == 0 ? kBottomLineTag : kTopLineTag)) old->removeFromSuperview();
    // A reused cell may keep the lines of its former row, so both tagged lines are removed first.
    // The bottom line is then added again, and the top line only for row 0.
    auto bottom = separatorLine(kRowHeight - 2);
    bottom->setTag(kBottomLineTag);
    cell->addSubview(bottom);
    if (ip.row == 0) {
        auto top = separatorLine(0);
        top->setTag(kTopLineTag);
        cell->addSubview(top);
    }

    // The buttons are hidden first, then shown where they belong.
    auto* settings = cell->viewWithTagAs<Button>(kGoHomeSettingTag);
    auto* badge = cell->viewWithTagAs<Button>(kNewsBadgeTag);
    // Both start hidden because a reused cell may come from a row that showed one of them.
    settings->setHidden(true);
    badge->setHidden(true);
    const std::string& title = rowNameArray_.at(row);
    if (title == "一键回家") settings->setHidden(false);
    if (title == "设置" && Registry::boolean(DefaultsKey::kIsSoftwareShowNew)) badge->setHidden(false);
    if (title == "数据管理" && Registry::boolean(DefaultsKey::kIsCityDataNew)) badge->setHidden(false);

    // The selection mark stays on the row chosen last (row 0 at first).
    if (View* mark = cell->viewWithTag(kSelectedMarkTag)) mark->removeFromSuperview();
    // Any old mark is taken off this cell, and a new one is added only when this is the selected
    // row.
    if (ip.row == selectedRow_) moveSelectionMark(*cell, ip.row);
    return cell;
}

void LeftViewController::moveSelectionMark(TableViewCell& cell, int row) {
    while (View* old = middleTableView_->viewWithTag(kSelectedMarkTag)) old->removeFromSuperview();
    auto mark = std::make_shared<ImageView>(ImageRef::named("bg_sidebar_selected.png").stretchable(3, 0));
    mark->setTag(kSelectedMarkTag);
    // A cell not yet laid out has zero height, so kRowHeight is used in its place.
    const double height = cell.bounds().size.height > 0 ? cell.bounds().size.height : kRowHeight;
    // Row 0's mark starts 2 points lower to clear its top separator. For a 44-high cell, the mark
    // is 38 high at y 2 on row 0 and 40 high at y 0 elsewhere.
    mark->setFrame(row == 0 ? Rect{0, 2, 5, height - 6} : Rect{0, 0, 5, height - 4});
    cell.addSubview(mark);
    // Stored so cellForRow can put the mark back when this row is redrawn.
    selectedRow_ = row;
}

void LeftViewController::didSelectRow(TableView& tv, IndexPath ip) {
    // The mark moves before the action runs. The row is deselected at once, so only the mark shows
    // the choice.
    if (auto cell = tv.cellForRow(ip)) moveSelectionMark(*cell, ip.row);
    tv.deselectRow(ip, false);
    performAction(rowSelectorArray_.at(static_cast<std::size_t>(ip.row)));
}

bool LeftViewController::performAction(const std::string& name) {
    // The first name match runs its member on this controller and returns true.
    for (const auto& [selector, action] : kActions) {
        if (name == selector) {
            (this->*action)();
            return true;
        }
    }
    // An unknown name is logged, and nothing runs.
    Log::errorLine("Side menu: no action " + name);
    return false;
}

// ---- opening screens --------------------------------------------------------------------------------

void LeftViewController::closeMenu() {
    AppDelegate* app = AppDelegate::shared();
    // Toggles the left view of the app's left navigation controller; does nothing when the app or
    // that controller is missing.
    if (app && app->leftNavigationController()) app->leftNavigationController()->toggleLeftView();
}

void LeftViewController::openInCenter(const ViewControllerPtr& screen, int appType, bool later) {
    // Each screen gets its own navigation controller, with the menu button in its bar and the
    // given app type.
    auto nav = CustomNavigationController::create(screen, kNavigationBarMenu, appType);
    closeMenu();
    auto put = [nav] {
        AppDelegate* app = AppDelegate::shared();
        if (app && app->deckViewController()) app->deckViewController()->setCenterController(nav);
    };
    // later defers setting the center to a later main-queue turn. Callers passing true are the
    // history screen, opened from a session callback, and the nearby screen.
    if (later)
        MainQueue::async(put);
    else
        put();
}

void LeftViewController::queryBus() {
    event("侧边栏查询公交");
    AppDelegate* app = AppDelegate::shared();
    if (!app || !app->deckViewController()) return;
    // Returns to the app's existing center navigation controller instead of making a new one, then
    // posts a map refresh.
    app->deckViewController()->setCenterController(app->centerNavigationController());
    closeMenu();
    NotificationCenter::defaultCenter().post(NotificationName::kRefreshMap);
}

void LeftViewController::historyAndFavorite() {
    event("侧边栏历史与收藏");
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The history screen opens only after a session check succeeds; a failure shows a tip through
    // showSessionFailure.
    UserControl::sharedInstance().checkSession(
        [weak] {
            if (auto self = weak.lock())
                static_cast<LeftViewController&>(*self).openInCenter(std::make_shared<HistoryViewController>(),
                                                                     kAppTypeFavorites, true);
        },
        weakly(this, &LeftViewController::showSessionFailure));
}

void LeftViewController::goHome() {
    event("侧边栏一键回家");
    AppDelegate* app = AppDelegate::shared();
    if (!app) return;
    // The checks run in this order: offline mode, no saved address, no default place, a default
    // that matches nothing, no position. Confirming the offline alert switches to online mode in
    // alertViewClickedButtonAtIndex.
    if (app->localDB()) {
        auto alert = AlertView::make("", "使用一键回家，请切换到在线模式", this, std::string("取消"), {"确定"});
        alert->setTag(kOfflineAlertTag);
        alert->show();
        return;
    }
    const std::string defaultTitle = Registry::string(DefaultsKey::kDefaultGoHome).value_or("");
    const std::vector<GoHome> places = GoHome::getAll();
    const bool anyAddress =
        std::any_of(places.begin(), places.end(), [](const GoHome& p) { return !p.address.empty(); });
    // Saved places whose addresses are all empty count as no address at all.
    if (!anyAddress) {
        auto alert = AlertView::make("温馨提示", "请先设置“一键回家”终点", this, std::string("取消"), {"好的"});
        alert->setTag(kNoAddressAlertTag);
        alert->show();
        return;
    }
    // With addresses saved but no default chosen, the settings screen opens instead of a route.
    if (defaultTitle.empty()) {
        goHomeSetting();
        return;
    }
    const auto place =
        std::find_if(places.begin(), places.end(), [&](const GoHome& p) { return p.title == defaultTitle; });
    // A default title that matches no saved place ends here with no message.
    if (place == places.end()) return;
    // Without a known position there is no start: no route from (0, 0).
    const std::optional<UserLocation> here = MapControl::sharedMap().cacheUserLocation();
    if (!here) {
        app->showTipHUDWithText(std::string("定位失败"), std::nullopt, 1.5, false);
        return;
    }
    auto results = std::make_shared<TransferResultViewController>();
    results->setIsSettedLocation(true);
    results->setStartStation(kMyLocation);
    results->setEndStation(place->title);
    // Points are built as longitude, then latitude.
    results->setStartCoordinate(Point{here->coordinate.longitude, here->coordinate.latitude});
    results->setEndCoordinate(Point{place->coord.longitude, place->coord.latitude});
    results->setIsOnlineData(true);
    openInCenter(results, kAppTypeGeneral);
}

void LeftViewController::stationAlarm() {
    event("侧边栏到站提醒");
    AppDelegate* app = AppDelegate::shared();
    if (!app) return;
    const std::string gpsCity = app->gpsCity();
    // Asks about switching only when a GPS city is known and differs from the current one. An
    // empty GPS city opens the alarm screen at once.
    if (!gpsCity.empty() && gpsCity != app->currentCity().value_or("")) {
        auto alert =
            AlertView::make("", "您在" + gpsCity + "，是否切换当前城市？", this, std::string("取消"), {"切换城市"});
        alert->setTag(kOtherCityAlertTag);
        alert->show();
        return;
    }
    openAlarmScreen();
}

void LeftViewController::openAlarmScreen() {
    AppDelegate* app = AppDelegate::shared();
    // The alarm screen is the app's single controller, reused each time rather than made anew.
    if (app && app->busRingController()) openInCenter(app->busRingController(), kAppTypeBusRing);
}

void LeftViewController::setting() {
    event("侧边栏设置");
    openInCenter(std::make_shared<SettingViewController>(), kAppTypeGeneral);
}

void LeftViewController::nearBy() {
    event("侧边栏周边");
    openInCenter(std::make_shared<NearbyViewController>(), kAppTypeNearby, true);
}

void LeftViewController::manageCityData() {
    openInCenter(std::make_shared<ChangeCityViewController>(), kAppTypeGeneral);
}

void LeftViewController::goHomeSetting() {
    event("侧边栏一键回家设置");
    openInCenter(std::make_shared<GoHomeViewController>(), kAppTypeGoHome);
}

void LeftViewController::openWeChatAccount() {
    const std::string link = Registry::info("WeChatAccountLink");
    // Any non-empty link is opened.
    if (!link.empty()) OutsideLink::open(link);
}

void LeftViewController::openMobileSite() {
    const std::string link = Registry::info("MobileSiteLink");
    // Only an http or https link opens; anything else, including an empty setting, does nothing.
    if (!startsWith(link, "http://") && !startsWith(link, "https://")) return;
    OutsideLink::open(link);
}

// ---- buttons -----------------------------------------------------------------------------------------

void LeftViewController::shareButtonPressed() {
    event("侧边栏分享");
    // Kept in sheet_ so the controller holds the sheet while it shows; each press replaces the
    // previous one.
    sheet_ = CustomActionSheet::initWithParentViewController(shared_from_this());
    sheet_->setShareContent(Registry::shareContents());
    sheet_->setShareTitle(Registry::shareTitle());
    // The online share-URL setting is used, with defaultShareUrl as its fallback.
    sheet_->setShareUrl(Registry::onlineConfig(OnlineConfigKey::kShareUrl, defaultShareUrl()));
    sheet_->showInView(view().get());
}

void LeftViewController::feedbackButtonPressed() {
    event("侧边栏反馈");
    openInCenter(std::make_shared<FeedBackViewController>(), kAppTypeGeneral);
}

void LeftViewController::userLoginButtonPressed() {
    event("侧边栏用户登录");
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Pressing login runs a session check, which redraws the header when it succeeds.
    UserControl::sharedInstance().checkSession(
        [weak] {
            if (auto self = weak.lock()) static_cast<LeftViewController&>(*self).changeUserInfoView();
        },
        weakly(this, &LeftViewController::showSessionFailure));
}

void LeftViewController::showSessionFailure(const std::string& message) {
    if (AppDelegate* app = AppDelegate::shared())
        app->showTipHUDWithText(accountFailureText(message), std::nullopt, kFailureTipSeconds, false);
}

// ---- header ------------------------------------------------------------------------------------------

void LeftViewController::changeUserInfoView(const Value& object) {
    // A notification carrying the reload object only reloads the rows and leaves the header as it
    // is.
    if (object.is_string() && object.get<std::string>() == NotificationName::kReloadTableViewObject) {
        if (middleTableView_) middleTableView_->reloadData();
        return;
    }
    // The notification can arrive before the view is built; without the header's controls there is
    // nothing to update.
    if (!isViewLoaded() || !loginButton_) return;
    if (!UserControl::sharedInstance().isLogin()) {
        showLoggedOutHeader();
        return;
    }
    showUserHeader();
}

void LeftViewController::showLoggedOutHeader() {
    loginButton_->setHidden(false);
    userImageView_->setHidden(true);
    userNameLabel_->setHidden(true);
}

void LeftViewController::showUserName(const std::string& name) {
    loginButton_->setHidden(true);
    userImageView_->setHidden(false);
    userNameLabel_->setHidden(false);
    userNameLabel_->setText(name);
}

void LeftViewController::showStoredAvatar() {
    std::shared_ptr<const Image> face;
    if (std::optional<std::string> bytes = Files::read(UserControl::avatarFile()))
        face = Image::fromBytes(*bytes, "userFaceImage");
    // Falls back to the default picture when the avatar file cannot be read or its bytes do not
    // decode.
    userImageView_->setImage(face ? ImageRef::withImage(face) : ImageRef::named(kDefaultAvatar));
}

void LeftViewController::showUserHeader() {
    // While someone is logged in the header shows that person, from the best
    // source at hand: the stored name and avatar at once (the default
    // picture without a stored one), the session's once it is confirmed.
    // A failed check keeps what shows.
    showUserName(storedUserName());
    showStoredAvatar();
    // Without a connection, only the stored name and avatar show.
    if (!Connection::sharedConnection().isReachability()) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    UserControl& account = UserControl::sharedInstance();
    account.updateSidSuccess(
        [weak] {
            auto self = std::static_pointer_cast<LeftViewController>(weak.lock());
            // Login is checked again because a logout can happen before the refresh answers.
            if (!self || !UserControl::sharedInstance().isLogin()) return;
            UserControl& session = UserControl::sharedInstance();
            // An empty session name falls back to the stored one.
            self->showUserName(session.username().empty() ? storedUserName() : session.username());
            // The face is requested at 100 pixels on a scale-2 screen and at 50 otherwise.
            const int size = Application::shared().scale() == 2.0 ? 100 : 50;
            session.getUserFaceWithSize(
                size,
                [weak](std::shared_ptr<const Image> image) {
                    auto me = std::static_pointer_cast<LeftViewController>(weak.lock());
                    // Login is checked once more, since the image arrives later still.
                    if (me && UserControl::sharedInstance().isLogin())
                        me->userImageView_->setImage(ImageRef::withImage(std::move(image)));
                },
                [] {});
        },
        [] {});
}

// ---- alerts --------------------------------------------------------------------------------------------

void LeftViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // Only button 1 acts, the button that follows cancel in each alert made here.
    if (index != 1) return;
    AppDelegate* app = AppDelegate::shared();
    std::weak_ptr<ViewController> weak = weak_from_this();
    switch (alert.tag()) {
        case kNoAddressAlertTag: goHomeSetting(); break;
        case kOfflineAlertTag:
            if (!app) return;
            // Switches the app online for the current city, then retries goHome on the main queue,
            // where it now passes the offline check.
            app->onOffLine(true, app->currentCity(), [weak](bool /*online*/) {
                MainQueue::async([weak] {
                    auto self = std::static_pointer_cast<LeftViewController>(weak.lock());
                    if (!self) return;
                    self->goHome();
                    if (AppDelegate* a = AppDelegate::shared(); a && a->centerNavigationController()) {
                        // The home bar's switch shows online, with its notice.
                        a->centerNavigationController()->setOnOffLineButtonOff(false);
                        a->centerNavigationController()->changeOnOffLineStatus(true);
                    }
                });
            });
            break;
        case kOtherCityAlertTag:
            if (!app) return;
            // Switches online to the GPS city, then opens the alarm screen on the main queue.
            app->onOffLine(true, app->gpsCity(), [weak](bool /*online*/) {
                MainQueue::async([weak] {
                    if (auto self = std::static_pointer_cast<LeftViewController>(weak.lock())) self->openAlarmScreen();
                });
            });
            break;
        default: break;
    }
}

}  // namespace kest
