#pragma once
// The side menu: the panel beside the home page, made once at start-up and
// alive for the whole run. It shows a header (the login button, or the
// user's avatar and name), the rows that lead to the main functions, a share
// and a feedback button and the strip of the maker's other applications
// (empty until one is configured).
//
// Rows (title, icon, action performed by name):
//   0 "查公交"    queryBus            the home page comes back
//   1 "收藏"      historyAndFavorite  favourites, after the account session
//   2 "一键回家"  goHome              route from "我的位置" to the default place
//   3 "到站提醒"  stationAlarm        the arrival-alarm screen
//   4 "微信公众号" openWeChatAccount  the Info link "WeChatAccountLink" (an https page of the
//                                     account), when it can be opened
//   5 "手机网站"  openMobileSite      the Info link "MobileSiteLink", http(s) only
//   Both open in the desktop's browser (OutsideLink): when none starts, an
//   alert names the address.
//   6 "设置"      setting             settings
//
// A chosen screen goes into the centre of the side-menu container inside a
// new navigation controller (bar style 2) and the menu closes. While someone
// is logged in the header shows that person, never the login button: the
// stored name and avatar (the default picture without one) until the
// session's answer, then the session's name and the downloaded avatar. A
// session check of the favourites row or the login button that fails tells
// why in the tip overlay. Alerts 1001
// (no saved address), 1002 (offline) and 1003 (located in another city) have
// the menu as delegate. Main thread only.

#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <string>
#include <vector>

namespace kest {

class CustomActionSheet;
class CustomNavigationController;

class LeftViewController : public CustomViewController,
                           public TableViewDataSource,
                           public TableViewDelegate,
                           public AlertViewDelegate {
public:
    static constexpr int kSelectedMarkTag = 1000;
    static constexpr int kGoHomeSettingTag = 101;
    static constexpr int kNewsBadgeTag = 102;
    static constexpr int kNoAddressAlertTag = 1001;
    static constexpr int kOfflineAlertTag = 1002;
    static constexpr int kOtherCityAlertTag = 1003;
    static constexpr double kRowHeight = 44;
    // How long a failed session check's tip shows, in seconds.
    static constexpr double kFailureTipSeconds = 2;
    static constexpr const char* kCellIdentifier = "leftMenuCell";
    static constexpr const char* kMyLocation = "我的位置";
    // The header's picture of a logged-in person without a stored avatar.
    static constexpr const char* kDefaultAvatar = "touxiang.png";

    LeftViewController();
    ~LeftViewController() override;

    // --- outlets ---------------------------------------------------------------------------
    const std::shared_ptr<View>& topView() const { return topView_; }
    const std::shared_ptr<View>& bottomView() const { return bottomView_; }
    const std::shared_ptr<TableView>& middleTableView() const { return middleTableView_; }
    const std::shared_ptr<ScrollView>& appScrollView() const { return appScrollView_; }
    const std::shared_ptr<Button>& shareButton() const { return shareButton_; }
    const std::shared_ptr<Button>& feedbackButton() const { return feedbackButton_; }
    const std::shared_ptr<Button>& loginButton() const { return loginButton_; }
    const std::shared_ptr<ImageView>& userImageView() const { return userImageView_; }
    const std::shared_ptr<Label>& userNameLabel() const { return userNameLabel_; }
    const std::vector<std::string>& rowNameArray() const { return rowNameArray_; }
    const std::vector<std::string>& rowImageArray() const { return rowImageArray_; }
    const std::vector<std::string>& rowSelectorArray() const { return rowSelectorArray_; }
    const std::shared_ptr<CustomActionSheet>& sheet() const { return sheet_; }

    // --- row actions ---------------------------------------------------------------------
    void queryBus();
    void historyAndFavorite();
    void goHome();
    void stationAlarm();
    void setting();
    void nearBy();
    void manageCityData();
    void goHomeSetting();
    void openWeChatAccount();
    void openMobileSite();
    // Performs an action by its name; false for a name the menu does not answer.
    bool performAction(const std::string& name);

    // --- buttons ---------------------------------------------------------------------------
    void shareButtonPressed();
    void feedbackButtonPressed();
    void userLoginButtonPressed();

    // Refreshes the header, or with the object "reloadTableView" reloads the rows.
    void changeUserInfoView(const Value& object = Value());

    // The share link when the online configuration has none: the page "bus"
    // of the Info setting "MobileSiteHost".
    static std::string defaultShareUrl();

    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // TableViewDataSource / TableViewDelegate
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForHeader(TableView& tv, int section) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;

private:
    void buildView();
    void buildRows();
    // Puts `screen` in a new navigation controller (bar style 2, `appType`)
    // into the centre and closes the menu; `later` sets the centre on the
    // next turn of the main queue.
    void openInCenter(const ViewControllerPtr& screen, int appType, bool later = false);
    void closeMenu();
    void moveSelectionMark(TableViewCell& cell, int row);
    void showLoggedOutHeader();
    void showUserHeader();
    // Shows the logged-in header with the person's name.
    void showUserName(const std::string& name);
    // The stored avatar file in the header, else the default picture.
    void showStoredAvatar();
    // The tip of a failed session check of the favourites row or the login button.
    void showSessionFailure(const std::string& message);
    void openAlarmScreen();

    std::shared_ptr<View> topView_;
    std::shared_ptr<View> bottomView_;
    std::shared_ptr<TableView> middleTableView_;
    std::shared_ptr<ScrollView> appScrollView_;
    std::shared_ptr<Button> shareButton_;
    std::shared_ptr<Button> feedbackButton_;
    std::shared_ptr<Button> loginButton_;
    std::shared_ptr<ImageView> userImageView_;
    std::shared_ptr<Label> userNameLabel_;
    std::vector<std::string> rowNameArray_;
    std::vector<std::string> rowImageArray_;
    std::vector<std::string> rowSelectorArray_;
    std::shared_ptr<CustomActionSheet> sheet_;
    int selectedRow_ = 0;  // the row carrying the selection mark
    ObserverToken userInfoObserver_{};
};

}  // namespace kest
