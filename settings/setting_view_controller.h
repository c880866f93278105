#pragma once
// The settings screen ("设置"): a grouped table of the profile, three
// application settings (update check with its "new" badge, the switch that
// removes banner advertisements, clearing the search history), the bindings
// to the microblog and Qzone, four information rows and, while a session id
// is held, the logout button. Opened from the side menu (root of a bar
// style 2 navigation) or presented modally from a detail screen, where it
// adds "完成", which dismisses it.
//
// Stored settings: "adSwitch" ("on" = no banners; absent counts as off;
// removed on logout), "isSoftwareShowNew" (false after a manual update
// check). The microblog session lives in the account secrets file
// ("SinaWeiboAuthData"), never in the user defaults, and no log line holds
// its token. Every cell is set up from scratch each time it is shown, so a
// reused cell keeps no status, badge or switch of another row.
//
// Alerts: 103 asks to log in before the advertisement switch, 9999 and
// 10000 unbind the microblog and Qzone. Main thread only; the account
// calls answer on the main thread.

#include "citydata/check_update_view_controller.h"
#include "platform/services/social_client.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/switch_control.h"
#include "platform/ui/table_view.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <optional>
#include <string>

namespace kest {

class SettingViewController : public CustomViewController,
                              public TableViewDataSource,
                              public TableViewDelegate,
                              public AlertViewDelegate,
                              public CheckUpdateDelegate {
public:
    static constexpr const char* kTitle = "设置";
    static constexpr const char* kDoneTitle = "完成";
    static constexpr const char* kPageView = "系统设置视图";
    static constexpr const char* kCellIdentifier = "SettingCell";
    static constexpr const char* kBound = "已绑定";
    static constexpr const char* kNotBound = "未绑定";
    static constexpr const char* kLogoutTitle = "退出登录";
    static constexpr const char* kHistoryCleared = "成功清除历史记录";
    // What "给我们打分" says where the store's review page cannot open.
    static constexpr const char* kRatingUnavailable = "这台电脑上没有应用商店，不能在这里给我们打分";
    static constexpr int kLoginForAdAlertTag = 103;
    static constexpr int kWeiboUnbindAlertTag = 9999;
    static constexpr int kQQUnbindAlertTag = 10000;
    // Tags of a cell's own parts.
    static constexpr int kStatusLabelTag = 301;
    static constexpr int kBadgeTag = 302;
    static constexpr int kLogoutButtonTag = 303;
    static constexpr int kSwitchTag = 304;

    ~SettingViewController() override;

    const std::shared_ptr<TableView>& settingTableView() const { return settingTableView_; }
    const std::shared_ptr<CheckUpdateViewController>& checkUpdate() const { return checkUpdate_; }
    std::shared_ptr<SocialClient> sinaweibo() const { return sinaweibo_; }
    const std::shared_ptr<SocialClient>& qqClient() const { return qq_; }

    // The title of a row ("" for the logout row).
    static std::string rowTitle(IndexPath ip);
    // The store's review page of the application. Its "itms-apps:" address
    // opens nowhere on a desktop, so the row says so in an alert.
    static std::string storeReviewUrl();

    // --- actions ------------------------------------------------------------------------
    void removeAdvertisement(bool on);
    void userLogout();
    void dismissViewController();
    void editProfile();
    void updateSoftware();
    void clearSearchHistories();
    void bindWeibo();
    void bindQQ();
    void weiXingBus();
    void about();
    void markTheApp();
    void appRecommend();
    void storeAuthData();
    void removeAuthData();

    // --- the social clients' reports ---------------------------------------------------------
    void sinaweiboDidLogIn();
    void sinaweiboDidLogOut();
    void sinaweiboLogInDidCancel();
    void sinaweiboLogInDidFail(const SocialResult& failure);
    void sinaweiboAccessTokenInvalidOrExpired();
    void tencentDidLogin();
    void tencentDidNotLogin();
    void tencentDidLogout();

    // --- table ----------------------------------------------------------------------------------
    int numberOfSections(TableView& tv) override;
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override;
    void finishCheckSoftwareUpdate(const std::optional<std::string>& version) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    std::shared_ptr<TableViewCell> makeCell(TableView& tv);
    void loginWeibo();
    static bool weiboBound();
    static bool badgeShown();

    std::shared_ptr<TableView> settingTableView_;
    std::shared_ptr<CheckUpdateViewController> checkUpdate_;
    std::shared_ptr<SocialClient> sinaweibo_;
    std::shared_ptr<SocialClient> qq_;
};

}  // namespace kest
