#pragma once
// The home page: the first screen of the home navigation controller. It
// hosts the line, transfer and station tabs under a strip of three tab
// buttons, offers the tabs a handler interface (push a screen, editing
// mode, the offer-wall button, the user's position) and runs two jobs on
// every reachability report: refreshing the located address and, at most
// once per interval, a silent check for a newer application version.

#include "citydata/check_update_view_controller.h"
#include "geo/map_control.h"
#include "platform/foundation/value.h"
#include "platform/ui/button.h"
#include "shell/custom_navigation_controller.h"
#include "shell/custom_view_controller.h"
#include "shell/offer_wall_view_controller.h"

#include <memory>
#include <optional>
#include <string>

namespace kest {

class QueryLineViewController;
class QueryStationViewController;
class QueryTransferViewController;

class CenterViewController : public CustomViewController,
                             public ViewControllersRefreshing,
                             public MapControlDelegate,
                             public CheckUpdateDelegate,
                             public OfferWallDelegate {
public:
    // View tags (the tabs find their views by them).
    static constexpr int kTabStripTag = 100004;
    static constexpr int kLineTabTag = 100005;
    static constexpr int kTransferTabTag = 100006;
    static constexpr int kStationTabTag = 100007;
    static constexpr int kLineViewTag = 100008;
    static constexpr int kTransferViewTag = 100009;
    static constexpr int kStationViewTag = 100010;

    static constexpr double kTabHeight = 44;
    static constexpr float kTabBackgroundGrey = 240;
    static constexpr double kEditingAnimation = 0.35;
    // Without a configured interval the silent update check runs every 3 days.
    static constexpr double kDefaultUpdateInterval = 259200;
    // The stored check times are shifted 8 hours ahead of the present.
    static constexpr double kCheckTimeShift = 28800;
    static constexpr const char* kNoNetworkLocating = "网络不可用，定位失败";

    // Creates the line, transfer and station tabs, in that order.
    CenterViewController();
    ~CenterViewController() override;

    const std::shared_ptr<QueryLineViewController>& lineViewController() const { return lineViewController_; }
    const std::shared_ptr<QueryTransferViewController>& transferViewController() const {
        return transferViewController_;
    }
    const std::shared_ptr<QueryStationViewController>& stationViewController() const { return stationViewController_; }
    const std::shared_ptr<CheckUpdateViewController>& checkUpdate() const { return checkUpdate_; }
    int selectedTab() const { return selectedTab_; }
    const std::shared_ptr<Button>& adViewButton() const { return adViewButton_; }
    // The offer-wall screen, made at the first use of the offer-wall button.
    const std::shared_ptr<OfferWallViewController>& adViewController() const { return adViewController_; }

    // --- handler of the tabs ---------------------------------------------------------
    // Pushes the screen onto the home navigation controller, animated.
    void pushViewController(const ViewControllerPtr& vc);
    // Editing mode on: the bar hides and the tab's view moves to the top;
    // off: both come back. The window stays as it is.
    void beginEditingWithBool(bool editing, View* view);
    void hideAdViewButton(bool hidden);
    // Locates the user and refreshes the stored address.
    void refreshLocation();
    // Forwarded to the transfer tab.
    void showCurrentLocation(bool show, const std::optional<std::string>& location);
    // Stores a text under "cacheLocation".
    void setCurrentLocation(const std::optional<std::string>& location);

    // --- called by the rest of the system -----------------------------------------------
    // Resets the line, transfer and station tabs, in that order.
    void resetAllData();
    void refreshViewControllersWithBool(bool leftSideClosed) override;
    // Selects the tab of a tab button's tag (any tag but lines and stations
    // selects the transfer tab).
    void tabButtonPressed(int tag);
    // The silent application update check, when due.
    void checkDatabaseAndSoftwareUpdate();
    // The interval of that check in seconds, from "rezezi_CheckUpdateInterval".
    static double updateCheckInterval();

    // --- offer wall -------------------------------------------------------------------
    // The offer-wall button's action: presents the offer-wall screen modally.
    void showOfferWall();
    // Its reports: a failed open (OfferWallClient::kNotInstalled) logs and
    // shows "打开推荐墙失败"; an open and a close are logged.
    void OpenAdWall(int result) override;
    void CloseAdWall() override;

    // --- map and update-checker callbacks ----------------------------------------------
    void mapControlDidUpdateUserCoordinate(MapControl& map, Coordinate coordinate) override;
    void mapControlDidFailToLocateUserWithError(MapControl& map, const std::string& error) override;
    void mapControlDidLocateAddress(MapControl& map, const std::string& address) override;
    void finishCheckSoftwareUpdate(const std::optional<std::string>& version) override;

    // --- life cycle ---------------------------------------------------------------------
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Gives a tab its view: the grey background (level / 255, opaque) and the frame.
    static void prepareTabView(ViewController& tab, float grey, Rect frame);

private:
    CustomNavigationController* homeNavigationController() const;

    std::shared_ptr<QueryLineViewController> lineViewController_;
    std::shared_ptr<QueryTransferViewController> transferViewController_;
    std::shared_ptr<QueryStationViewController> stationViewController_;
    std::shared_ptr<CheckUpdateViewController> checkUpdate_;
    int selectedTab_ = kTransferTabTag;
    std::shared_ptr<Button> adViewButton_;
    std::shared_ptr<OfferWallViewController> adViewController_;
};

}  // namespace kest
