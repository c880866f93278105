/*
 * Runs the settings screen: a grouped table whose rows start profile editing, update checks, the
 * ad switch, clearing history, microblog and QQ binding, outside links and pushed screens. A fifth
 * section, shown only while a session id is held, carries a logout button that fills its row.
 * Questions go through tagged alerts that come back to alertViewClickedButtonAtIndex. Results of
 * logins, logouts and update checks return through callbacks that hold only a weak pointer to the
 * screen. Most of them reload the table, and cellForRow rebuilds each row from stored settings,
 * the account and the two social clients.
 */
#include "settings/setting_view_controller.h"

#include "core/history.h"
#include "online/account_secrets.h"
#include "online/user_control.h"
#include "account/user_info_view_controller.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"
#include "platform/services/analytics.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/font.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "settings/about_view_controller.h"
#include "settings/recommend_view_controller.h"
#include "settings/settings_info.h"
#include "shell/app_delegate.h"
#include "shell/outside_link.h"
#include "shell/registry.h"
#include "shell/sns_view_controller.h"

namespace kest {

namespace {

// Rows per section; the fifth section (logout) only while a session id is held.
constexpr int kRows[] = {1, 3, 2, 4, 1};

// Missing entries are null. rowTitle only reads indexes below kRows, so it never reaches them.
const char* const kTitles[4][4] = {
    {"编辑资料"},
    {"应用更新", "去除广告", "清除搜索历史"},
    {"新浪微博", "QQ空间"},
    {"微信查公交", "关于我们", "给我们打分", "应用推荐"},
};

// A held session id, not isLogin, decides whether the logout section exists.
bool isLoggedInForSettings() { return !UserControl::sharedInstance().sid().empty(); }

}  // namespace

// Clears every delegate that points back here: the update checker, any alert still on screen that
// this controller asked, and the table. None of them can then call into a destroyed controller.
SettingViewController::~SettingViewController() {
    if (checkUpdate_) checkUpdate_->setDelegate(static_cast<CheckUpdateDelegate*>(nullptr));
    for (const auto& alert : AlertView::visibleAlerts())
        if (alert->delegate() == this) alert->setDelegate(nullptr);
    if (settingTableView_) {
        settingTableView_->setDataSource(nullptr);
        settingTableView_->setDelegate(nullptr);
    }
}

std::string SettingViewController::rowTitle(IndexPath ip) {
    // The logout section (4) and any index outside kRows give "". For example, section 1 row 3 is
    // refused because kRows[1] is 3.
    if (ip.section < 0 || ip.section > 3 || ip.row < 0 || ip.row >= kRows[ip.section]) return {};
    return kTitles[ip.section][ip.row];
}

std::string SettingViewController::storeReviewUrl() {
    // Built from the configured review host and store id. markTheApp hands it to OutsideLink.
    return "itms-apps://" + SettingsInfo::appStoreReviewHost() +
           "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=" + SettingsInfo::appStoreId();
}

bool SettingViewController::weiboBound() {
    const Value stored = AccountSecrets::shared().weiboAuthData();
    // Stored microblog authorization counts as bound only when it is a non-empty object.
    return stored.is_object() && !stored.empty();
}

bool SettingViewController::badgeShown() { return Registry::boolean(DefaultsKey::kIsSoftwareShowNew); }

// ---- view -----------------------------------------------------------------------------------

void SettingViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    setTitle(kTitle);
    View& root = *view();
    const Rect b = root.bounds();
    settingTableView_ = std::make_shared<TableView>(Rect{0, 0, b.width(), b.height() - 44}, TableViewStyle::Grouped);
    settingTableView_->setDataSource(this);
    settingTableView_->setDelegate(this);
    settingTableView_->setBackgroundView(nullptr);
    settingTableView_->setBackgroundColor(Color::rgb255(240, 240, 240));
    root.addSubview(settingTableView_);

    checkUpdate_ = std::make_shared<CheckUpdateViewController>();
    checkUpdate_->setDelegate(static_cast<CheckUpdateDelegate*>(this));

    qq_ = std::make_shared<SocialClient>(SocialService::QQ);
    sinaweibo_ = SNSViewController::makeWeiboClient();
}

void SettingViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    // Presented modally (not the side menu's centre): "完成" dismisses it.
    NavigationController* nav = navigationController();
    // Counts as modal only when a presented navigation holds this screen alone, at its top. Pushed
    // or side-menu use gets no button.
    const bool modal = nav && nav->presentingViewController() && nav->viewControllers().size() == 1 &&
                       nav->topViewController() == this;
    // The button is made once; later appearances find it in place.
    if (modal && !navigationItem().rightBarButtonItem()) {
        auto done = Button::withType(ButtonType::Custom, Rect{0, 0, 60, 32});
        done->setBackgroundImage(ImageRef::named("btn_text.png"));
        done->setBackgroundImage(ImageRef::named("btn_text_on.png"), ControlState::Highlighted);
        done->setTitle(kDoneTitle);
        done->setTitle(kDoneTitle, ControlState::Highlighted);
        done->setFont(Font::systemFont(13));
        // The button's action holds the screen weakly, so the button does not keep its own
        // controller alive.
        std::weak_ptr<ViewController> weak = weak_from_this();
        done->addTarget(
            [weak] {
                if (auto self = std::static_pointer_cast<SettingViewController>(weak.lock()))
                    self->dismissViewController();
            },
            ControlEvent::TouchUpInside);
        navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(done));
    }
    // Reloaded on each appearance, so binding states, the badge and the logout section follow
    // changes made elsewhere.
    if (settingTableView_) settingTableView_->reloadData();
    Analytics::beginLogPageView(kPageView);
}

void SettingViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    Analytics::endLogPageView(kPageView);
}

void SettingViewController::dismissViewController() {
    if (NavigationController* nav = navigationController()) {
        // Only a presented navigation can be dismissed; otherwise nothing happens.
        if (ViewController* presenter = nav->presentingViewController()) presenter->dismissViewController(true);
    }
}

// ---- table ----------------------------------------------------------------------------------

int SettingViewController::numberOfSections(TableView& /*tv*/) { return isLoggedInForSettings() ? 5 : 4; }

int SettingViewController::numberOfRows(TableView& /*tv*/, int section) {
    // Always reports five rows for the logout section, but numberOfSections hides that section
    // when no session id is held.
    return section >= 0 && section < 5 ? kRows[section] : 0;
}

std::shared_ptr<TableViewCell> SettingViewController::makeCell(TableView& tv) {
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    cell->textLabel()->setFont(Font::boldSystemFont(15));
    cell->textLabel()->setTextColor(Color::darkGray());
    cell->textLabel()->setBackgroundColor(Color::clear());
    // Every cell carries all four extra views; cellForRow hides the ones its row does not use.
    const double w = view()->bounds().width();

    // Right-aligned, ending clear of the disclosure indicator.
    auto status = std::make_shared<Label>(Rect{w - 260, 4, 200, 36});
    status->setTag(kStatusLabelTag);
    status->setTextAlignment(TextAlignment::Right);
    status->setFont(Font::boldSystemFont(15));
    status->setTextColor(Color::rgb255(51, 51, 51));
    status->setBackgroundColor(Color::clear());
    cell->contentView()->addSubview(status);

    auto badge = std::make_shared<ImageView>(Rect{w - 75, 13, 20, 20});
    badge->setImage(ImageRef::named("ic_news.png"));
    badge->setTag(kBadgeTag);
    cell->contentView()->addSubview(badge);

    // The grouped table insets its cells by 10 points on each side.
    const double cellWidth = tv.bounds().width() - (tv.style() == TableViewStyle::Grouped ? 20 : 0);

    // The logout row's button is its whole card, so a click anywhere on the
    // card logs out.
    auto logout = Button::withType(ButtonType::Custom, Rect{0, 0, cellWidth, tv.rowHeight()});
    logout->setTag(kLogoutButtonTag);
    logout->setTitle(kLogoutTitle);
    logout->setTitle(kLogoutTitle, ControlState::Highlighted);
    logout->setFont(Font::boldSystemFont(15));
    logout->setBackgroundImage(ImageRef::named("btn_red.png").stretchable(3, 0));
    logout->setBackgroundImage(ImageRef::named("btn_red_on.png").stretchable(3, 0), ControlState::Highlighted);
    std::weak_ptr<ViewController> weak = weak_from_this();
    logout->addTarget(
        [weak] {
            if (auto self = std::static_pointer_cast<SettingViewController>(weak.lock())) self->userLogout();
        },
        ControlEvent::TouchUpInside);
    cell->contentView()->addSubview(logout);

    auto adSwitch = std::make_shared<Switch>(Rect{cellWidth - 100, 8, 100, 44});
    adSwitch->setTag(kSwitchTag);
    Switch* raw = adSwitch.get();
    // The handler reads the switch's state when it changes and stores it through
    // removeAdvertisement.
    adSwitch->addTarget(
        [weak, raw] {
            if (auto self = std::static_pointer_cast<SettingViewController>(weak.lock()))
                self->removeAdvertisement(raw->isOn());
        },
        ControlEvent::ValueChanged);
    cell->contentView()->addSubview(adSwitch);

    cell->setBackgroundView(std::make_shared<ImageView>(Rect{10, 0, 300, 44}));
    return cell;
}

std::shared_ptr<TableViewCell> SettingViewController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = makeCell(tv);
    // From scratch: nothing of the row the cell showed before stays.
    if (auto* background = dynamic_cast<ImageView*>(cell->backgroundView().get()))
        background->setImage(cardBackground(tv, ip));
    cell->imageView()->setImage(ImageRef{});
    auto* status = cell->viewWithTagAs<Label>(kStatusLabelTag);
    auto* badge = cell->viewWithTag(kBadgeTag);
    auto* logout = cell->viewWithTag(kLogoutButtonTag);
    auto* adSwitch = cell->viewWithTagAs<Switch>(kSwitchTag);
    badge->setHidden(true);
    logout->setHidden(true);
    adSwitch->setHidden(true);
    status->setText("");
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    cell->textLabel()->setText(rowTitle(ip));

    if (ip.section == 1 && (ip.row == 0 || ip.row == 2)) {
        // The update row and the history row show the badge while the stored "show new" flag is
        // set.
        badge->setHidden(!badgeShown());
    } else if (ip.section == 1 && ip.row == 1) {
        cell->setAccessoryType(TableViewCellAccessory::None);
        adSwitch->setHidden(false);
        // The switch is on only when the stored value is exactly "on"; a missing value shows it
        // off. Only a logged-in user can flip it.
        adSwitch->setOn(Registry::string(DefaultsKey::kAdSwitch) == std::optional<std::string>("on"));
        adSwitch->setUserInteractionEnabled(UserControl::sharedInstance().isLogin());
    } else if (ip.section == 2) {
        // Row 0 is the microblog, bound when its authorization is stored. Row 1 is QQ, bound while
        // its session is valid.
        const bool bound = ip.row == 0 ? weiboBound() : (qq_ && qq_->isSessionValid());
        status->setText(bound ? kBound : kNotBound);
    } else if (ip.section == 4) {
        cell->setAccessoryType(TableViewCellAccessory::None);
        logout->setHidden(false);
    }
    return cell;
}

void SettingViewController::didSelectRow(TableView& tv, IndexPath ip) {
    // Section and row fold into one key. Section 3 row 1 gives 31, which opens About. The logout
    // row gives 40 and falls to default.
    switch (ip.section * 10 + ip.row) {
        case 0: editProfile(); break;
        case 10: updateSoftware(); break;
        case 11:
            // A logged-in user changes ads with the row's switch, so selecting the row does
            // nothing more.
            if (!UserControl::sharedInstance().isLogin()) {
                auto alert = AlertView::make("", "登录后，即可关闭广告,请先登录", this, std::string("取消"), {"登录"});
                alert->setTag(kLoginForAdAlertTag);
                alert->show();
            }
            break;
        case 12: clearSearchHistories(); break;
        case 20: bindWeibo(); break;
        case 21: bindQQ(); break;
        case 30: weiXingBus(); break;
        case 31: about(); break;
        case 32: markTheApp(); break;
        case 33: appRecommend(); break;
        default: break;  // the logout row: its button logs out
    }
    // Deselection follows the action, so a row never stays highlighted.
    tv.deselectRow(ip, true);
}

// ---- row actions ------------------------------------------------------------------------------

void SettingViewController::editProfile() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The editor opens only after the session is confirmed; a failure is only logged.
    UserControl::sharedInstance().updateSidSuccess(
        [weak] {
            auto self = std::static_pointer_cast<SettingViewController>(weak.lock());
            if (!self) return;
            Analytics::event("点击编辑用户资料", "点击编辑用户资料");
            auto editor = std::make_shared<UserInfoViewController>();
            editor->setTitle(UserInfoViewController::kEditTitle);
            editor->setIsFirstRegist(false);
            editor->setIsImproveView(false);
            if (NavigationController* nav = self->navigationController()) nav->pushViewController(editor, true);
        },
        [] { Log::infoLine("login failed"); });
}

void SettingViewController::updateSoftware() {
    Analytics::event("点击更新应用", "检查更新");
    // Marking the check as not in the background makes finishCheckSoftwareUpdate clear the badge
    // flag afterwards.
    checkUpdate_->setIsCheckingSoftwareUpdateInBackground(false);
    checkUpdate_->showUpdateWithViewController(shared_from_this(), true);
}

void SettingViewController::clearSearchHistories() {
    History::deleteAllHistories();
    if (AppDelegate* app = AppDelegate::shared())
        app->showTipHUDWithText(std::string(kHistoryCleared), std::nullopt, 1.5, true);
}

void SettingViewController::bindWeibo() {
    // An unbound account logs in straight away. A bound one is first asked whether to log out.
    if (!weiboBound()) {
        loginWeibo();
        return;
    }
    auto alert = AlertView::make("", "是否注销新浪微博登录？", this, std::string("取消"), {"注销"});
    alert->setTag(kWeiboUnbindAlertTag);
    alert->show();
}

void SettingViewController::bindQQ() {
    if (!qq_->isSessionValid()) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        // Asks QQ for the "add_share" permission. The result comes back on the screen only while
        // it still exists.
        qq_->login({"add_share"}, [weak](const SocialResult& result) {
            auto self = std::static_pointer_cast<SettingViewController>(weak.lock());
            if (!self) return;
            if (result.ok)
                self->tencentDidLogin();
            else
                self->tencentDidNotLogin();
        });
        return;
    }
    auto alert = AlertView::make("", "是否注销QQ空间登录？", this, std::string("取消"), {"注销"});
    alert->setTag(kQQUnbindAlertTag);
    alert->show();
}

void SettingViewController::weiXingBus() {
    const std::string link = SettingsInfo::weChatAccountLink();
    // An empty configured link does nothing.
    if (!link.empty()) OutsideLink::open(link);
}

void SettingViewController::about() {
    Analytics::event("点击关于我们", "点击关于我们");
    if (NavigationController* nav = navigationController())
        nav->pushViewController(std::make_shared<AboutViewController>(), true);
}

void SettingViewController::markTheApp() {
    Analytics::event("点击给我们打分", "点击给我们打分");
    // Refused (no program takes the store's scheme here): say so, as a link
    // that cannot open does; one that opens but finds no program says so too.
    if (!OutsideLink::open(storeReviewUrl()))
        AlertView::make(OutsideLink::kFailureTitle, kRatingUnavailable, nullptr,
                        std::string(OutsideLink::kFailureButton))
            ->show();
}

void SettingViewController::appRecommend() {
    Analytics::event("点击应用推荐", "更多视图");
    if (NavigationController* nav = navigationController())
        nav->pushViewController(std::make_shared<RecommendViewController>(), true);
}

// Stores "on" or "off", the values cellForRow compares against "on" when it sets the switch.
void SettingViewController::removeAdvertisement(bool on) {
    const char* value = on ? "on" : "off";
    Registry::setString(DefaultsKey::kAdSwitch, value);
    Registry::synchronize();
    Log::info("adSwitch = %s", value);
}

// ---- alerts -----------------------------------------------------------------------------------

void SettingViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // The cancel button of any tagged alert does nothing.
    if (index == alert.cancelButtonIndex()) return;
    switch (alert.tag()) {
        case kWeiboUnbindAlertTag:
            sinaweibo_->logout();
            removeAuthData();
            settingTableView_->reloadData();
            break;
        case kQQUnbindAlertTag:
            qq_->logout();
            tencentDidLogout();
            break;
        case kLoginForAdAlertTag:
            // A user who logged in while the alert was open needs nothing more.
            if (UserControl::sharedInstance().isLogin()) break;
            {
                std::weak_ptr<ViewController> weak = weak_from_this();
                UserControl::sharedInstance().updateSidSuccess(
                    [weak] {
                        // The ad setting is stored as on even when the screen is gone; only the
                        // reload needs the screen.
                        Registry::setString(DefaultsKey::kAdSwitch, "on");
                        Registry::synchronize();
                        if (auto self = std::static_pointer_cast<SettingViewController>(weak.lock()))
                            self->settingTableView_->reloadData();
                    },
                    [] {});
            }
            break;
        default: break;
    }
}

// ---- logout -------------------------------------------------------------------------------------

void SettingViewController::userLogout() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The logout request runs only after the session is confirmed. A failed confirmation does
    // nothing, and a failed logout is only logged.
    UserControl::sharedInstance().updateSidSuccess(
        [weak] {
            UserControl::sharedInstance().logout(
                [weak](const Value&) {
                    auto self = std::static_pointer_cast<SettingViewController>(weak.lock());
                    // The alert shows even when the screen is gone; its delegate is then null.
                    AlertView::make("温馨提示", "退出登录成功！", self.get(), std::string("确定"))->show();
                    // The settings go before the table is drawn again, so the
                    // advertisement switch shows off at once.
                    Registry::remove(DefaultsKey::kAdSwitch);
                    Registry::remove(DefaultsKey::kUserName);
                    UserControl::deletePictureInDirectoryWithPictureName("userFaceImage");
                    Registry::synchronize();
                    if (self && self->settingTableView_) self->settingTableView_->reloadData();
                    // Other screens are told the user information changed only after the stored
                    // settings are gone and saved.
                    Registry::post(NotificationName::kUserInfo);
                },
                [](const std::string&) { Log::infoLine("logout failed!"); });
        },
        [] {});
}

// ---- update check ---------------------------------------------------------------------------

void SettingViewController::finishCheckSoftwareUpdate(const std::optional<std::string>& /*version*/) {
    // Background checks leave the badge flag alone; only a check started from this screen clears
    // it.
    if (!checkUpdate_ || checkUpdate_->isCheckingSoftwareUpdateInBackground()) return;
    Registry::setBoolean(DefaultsKey::kIsSoftwareShowNew, false);
    Registry::synchronize();
    if (settingTableView_) settingTableView_->reloadData();
}

// ---- microblog ------------------------------------------------------------------------------

void SettingViewController::loginWeibo() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    sinaweibo_->login({}, [weak](const SocialResult& result) {
        auto self = std::static_pointer_cast<SettingViewController>(weak.lock());
        if (!self) return;
        if (result.ok)
            self->sinaweiboDidLogIn();
        else if (result.code == SocialClient::kLoginCancelled)
            self->sinaweiboLogInDidCancel();
        else
            self->sinaweiboLogInDidFail(result);
    });
}

void SettingViewController::sinaweiboDidLogIn() {
    // The token stays out of the log.
    Log::infoLine("sinaweiboDidLogIn userID = " + sinaweibo_->userId() +
                  formatObjc(" expirationDate = %.0f", sinaweibo_->expirationDate()));
    storeAuthData();
    settingTableView_->reloadData();
}

void SettingViewController::sinaweiboDidLogOut() {
    Log::infoLine("sinaweiboDidLogOut");
    removeAuthData();
}

void SettingViewController::sinaweiboLogInDidCancel() { Log::infoLine("sinaweiboLogInDidCancel"); }

void SettingViewController::sinaweiboLogInDidFail(const SocialResult& failure) {
    Log::infoLine("sinaweibo logInDidFailWithError " + failure.message);
    AlertView::make("", "新浪微博登录失败，" + failure.message, nullptr, std::string("好的"))->show();
}

void SettingViewController::sinaweiboAccessTokenInvalidOrExpired() {
    Log::infoLine("sinaweiboAccessTokenInvalidOrExpired");
    removeAuthData();
    // The stale authorization is dropped before logging in again, so the row shows unbound until
    // the new login succeeds.
    loginWeibo();
}

// Stored through SNSViewController, the same store that weiboBound reads.
void SettingViewController::storeAuthData() { SNSViewController::storeWeiboSession(*sinaweibo_); }

void SettingViewController::removeAuthData() { AccountSecrets::shared().removeWeiboAuthData(); }

// ---- QQ -------------------------------------------------------------------------------------------

void SettingViewController::tencentDidLogin() {
    AlertView::make("", "登录成功", nullptr, std::string("好的"))->show();
    // The reload shows the QQ row as bound.
    settingTableView_->reloadData();
}

void SettingViewController::tencentDidNotLogin() {
    AlertView::make("", "QQ空间登录失败，请重试", nullptr, std::string("好的"))->show();
}

// Reloading lets the QQ row read the session again after logout.
void SettingViewController::tencentDidLogout() { settingTableView_->reloadData(); }

}  // namespace kest
