#pragma once
// The application object: the hub every screen reaches through
// AppDelegate::shared(). It owns the window and the screen skeleton (side-menu
// container, home page, side menu, the arrival-alarm screen), the two status
// overlays, the overlay screens (city chooser, nearby-station picker), the
// current city and query mode (through CityData), the favourites copies and
// the social clients. It answers the application's launch, life-cycle, URL
// and push callbacks, the alerts whose delegate it is, and the push sender.
//
// Everything here runs on the main thread, except the properties inherited
// from CityData and gpsCity/favourites, which any thread may read.

#include "core/city_data.h"
#include "core/city_data_ui.h"
#include "online/device_sender.h"
#include "platform/foundation/value.h"
#include "platform/services/social_client.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/view_controller.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kest {

class BusRingViewController;
class CenterViewController;
class ChangeCityViewController;
class CustomNavigationController;
class LeftViewController;
class NearbyViewController;
class ProgressHud;
class RightViewController;
class SideMenuContainer;
class Button;
class Window;

// The overlay screens presentViewType slides over the window.
enum OverlayViewType : int {
    kOverlayChangeCity = 1,  // the city chooser
    kOverlayNearby = 2,      // the nearby-station picker
};

// Called by the nearby-station picker with the name of the station the user chose.
using StationPickedBlock = std::function<void(const std::string& station)>;

// The started map kit: kept alive by the application object.
struct MapManager {
    std::string key;
};

// The steps of the launch, in the order didFinishLaunching takes them. A
// step is reported when it has run, also when it found nothing to do (no
// saved city, a tip already seen, a city already set).
enum class LaunchStep {
    kWindow,                 // the window, status bar shown
    kDatabaseFolderName,     // "DBFiles" stored
    kAnalytics,              // analytics started, online configuration asked for
    kCacheLocation,          // an empty "cacheLocation" when it held nothing
    kSavedCity,              // "ecity" and "mcity" restored when both are there
    kHistoryImport,          // the one-time import of the old history file
    kBusyOverlay,            // hud
    kTipOverlay,             // tipHUD
    kScreens,                // side menu, right panel, home page
    kNavigationControllers,  // the home page's and the side menu's
    kSideMenuContainer,      // deckViewController
    kWindowRoot,             // the container on the window, key and visible
    kAlarmScreen,            // busRingController and its list
    kCityLoad,               // initInBackground on the main thread
    kHomePageTips,           // homePageTips
    kCityChooser,            // the chooser when no city is set
    kMapKit,                 // mapManager
    kAnnouncement,           // pushMessage
    kWeChat,                 // the messaging client registered
    kQQLoginClient,          // qqLoginClient, with this object as delegate
    kOfferWall,              // configured, start-up data fetched
    kRemoteNotifications,    // registered for badge, sound and alert
};
const char* launchStepName(LaunchStep step);

// Tags of the first-run tips.
inline constexpr int kDownloadTipTag = 999;
inline constexpr int kMoreFunctionTipTag = 888;
inline constexpr int kOnOffLineTipTag = 777;

class AppDelegate : public CityData,
                    public CityDataUi,
                    public ApplicationDelegate,
                    public AlertViewDelegate,
                    public DeviceSenderDelegate,
                    public SocialClientDelegate {
public:
    AppDelegate();
    ~AppDelegate() override;

    // The application object of the process (the application's delegate),
    // or null before one was made.
    static AppDelegate* shared();

    // --- properties ------------------------------------------------------------
    const std::shared_ptr<Window>& window() const { return window_; }
    const std::shared_ptr<SideMenuContainer>& deckViewController() const { return deckViewController_; }
    const std::shared_ptr<CustomNavigationController>& centerNavigationController() const {
        return centerNavigationController_;
    }
    const std::shared_ptr<CustomNavigationController>& leftNavigationController() const {
        return leftNavigationController_;
    }
    const std::shared_ptr<LeftViewController>& leftViewController() const { return leftViewController_; }
    const std::shared_ptr<RightViewController>& rightViewController() const { return rightViewController_; }
    const std::shared_ptr<CenterViewController>& centerViewController() const { return centerViewController_; }
    const std::shared_ptr<BusRingViewController>& busRingController() const { return busRingController_; }
    const std::optional<MapManager>& mapManager() const { return mapManager_; }
    const std::shared_ptr<SocialClient>& sinaweibo() const { return sinaweibo_; }
    void setSinaweibo(std::shared_ptr<SocialClient> client) { sinaweibo_ = std::move(client); }
    const std::shared_ptr<SocialClient>& qqLoginClient() const { return qqLoginClient_; }
    const std::shared_ptr<ProgressHud>& hud() const { return hud_; }
    const std::shared_ptr<ProgressHud>& tipHUD() const { return tipHUD_; }

    // City of the user's last reverse-geocoded position ("" when unknown).
    std::string gpsCity() const;
    // False until a reverse geocoding has answered; after a failed one the
    // city is "" and this is true. Setting none returns to "not yet".
    bool gpsCityAnswered() const;
    void setGpsCity(std::optional<std::string> city);
    // Never set: reads yield nothing (null).
    Value lineData() const { return Value(); }
    // The account's favourite lines and stations as the server returned them.
    // A set is a local change and counts as the newest state of the lists.
    //
    // The copies belong to one person: to the account session they were
    // fetched in (UserControl::currentSession). Once a login or a logout has
    // begun another session they read empty, the first change after empties
    // them, and neither a fetch nor a local change of the session before is
    // installed any more.
    Value myLineFavs() const;
    void setMyLineFavs(Value favs);
    Value myStationFavs() const;
    void setMyStationFavs(Value favs);
    // A local change of the copies of the account session `session` only:
    // `change` edits the station and line copies under the lock (it calls
    // nothing back). Once a login or a logout has ended that session nothing
    // changes and this is false, so a change marked in one person's session
    // never reaches the next person's lists.
    bool changeFavouritesInSession(std::uint64_t session,
                                   const std::function<void(Value& stations, Value& lines)>& change);
    // Fetches of the lists take a ticket when they start (any thread); their
    // answer is installed (main thread) only when nothing newer -- a fetch
    // that started later, a local change or another session -- was installed
    // meanwhile, so an older list never overwrites a newer one and a list
    // never reaches the next person. True when installed.
    long long takeFavouritesTicket();
    bool installFavourites(long long ticket, const std::optional<Value>& stations, const std::optional<Value>& lines);
    bool isAdClosed() const { return isAdClosed_; }
    void setIsAdClosed(bool closed) { isAdClosed_ = closed; }
    // App type of the most recently created CustomNavigationController.
    int currentAppType() const { return currentAppType_; }
    void setCurrentAppType(int type) {
        if (type != currentAppType_) currentAppType_ = type;
    }
    bool isPresented() const { return isPresented_; }
    const std::shared_ptr<CustomNavigationController>& defaultViewController() const { return defaultViewController_; }
    const std::shared_ptr<ChangeCityViewController>& changeCityViewController() const {
        return changeCityViewController_;
    }
    const std::shared_ptr<NearbyViewController>& nearbyViewController() const { return nearbyViewController_; }

    // --- overlays ----------------------------------------------------------------
    // Shows (isShow) or hides the busy overlay. Nil text shows "Loading...";
    // an image name shows that image above the text. While shown it takes
    // every touch on the window.
    void tipHUDWithText(const std::optional<std::string>& text, const std::optional<std::string>& tipImageName,
                        bool isShow);
    // Shows the tip overlay (the band y 100-300) for `afterDelay` seconds; a
    // delay of 0.5 s or less shows it for 1.0 s. Without text "OK"/"Error",
    // without image the check mark of success or failure. Touches pass through.
    void showTipHUDWithText(const std::optional<std::string>& text, const std::optional<std::string>& tipImageName,
                            double afterDelay, bool isSuccess);

    // --- overlay screens -------------------------------------------------------------
    // Slides the city chooser (1) or the nearby picker (2) up over the window
    // in a new navigation controller with a close button (hidden for the
    // chooser while no city is set). Dropped while one is shown. The block is
    // used for the picker only.
    void presentViewType(int type, bool animated, StationPickedBlock block);
    // Slides the overlay screen down and ends editing.
    void dismissViewAnimated(bool animated);
    // Places the overlay screen at its shown (y 0, alpha 1) or hidden (y =
    // window height, alpha 0) position.
    void setDefaultViewControllerFrame(bool shown);
    // Runs the home page's viewDidAppear(false): refreshes its tab and the
    // bar's online/offline switch.
    void refreshCenterViewOnOffButton();

    // --- first-run tips ------------------------------------------------------------
    void homePageTips();
    void downloadTips();
    void tipButtonPressed(Button* tip);

    // --- announcement, alerts, social clients --------------------------------------
    // Shows the online configuration's announcement once per interval.
    void pushMessage();
    // Only the confirm button (index 1) acts: tag 10000 opens the city
    // chooser; any other tag opens "customURL" when switched on and http(s).
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override;
    // Sends the text to a QQ friend; the result goes to handleSendResult.
    void QQShare(const std::string& text);
    void handleSendResult(int code);
    void onReq(const SocialRequest& request) override;
    void onResp(const SocialResponse& response) override;

    // --- CityDataUi --------------------------------------------------------------------
    void showAlert(const std::string& title, const std::string& message, const std::string& cancelButton,
                   const std::string& otherButton, int tag) override;
    void changeOnOffLineStatus(bool online) override;
    void setOnOffLineButtonOff(bool off) override;
    void resetAllData() override;
    void setCityTitle() override;

    // --- application callbacks ------------------------------------------------------------
    bool didFinishLaunching(Application& app, const Value& options) override;
    void didEnterBackground(Application& app) override;
    void willEnterForeground(Application& app) override;
    void didBecomeActive(Application& app) override;
    bool openURL(Application& app, const std::string& url, const std::string& sourceApplication) override;
    bool handleOpenURL(Application& app, const std::string& url) override;
    void didRegisterForRemoteNotifications(Application& app, const std::string& deviceToken) override;
    void didFailToRegisterForRemoteNotifications(Application& app, const std::string& error) override;
    void didReceiveRemoteNotification(Application& app, const Value& payload) override;
    void startBackgroundBusRingTimer();
    void stopBackgroundBusRingTimer();
    // Reads the current city's alarms into the alarm list again.
    void refreshBusRingList();

    // --- push sender ------------------------------------------------------------------------
    void didSendDeviceSuccess(DeviceSender& sender) override;
    void didSendDeviceFailed(DeviceSender& sender, const std::string& error) override;
    // Senders waiting for their outcome.
    std::size_t pendingDeviceSenders() const { return deviceSenders_.size(); }

    // URL handlers of the social clients; each answers whether it took the
    // URL. Empty handlers answer false. Tests and the clients set them.
    struct UrlHandlers {
        std::function<bool(const std::string&)> weChat;
        std::function<bool(const std::string&)> qqShare;
        std::function<bool(const std::string&)> qqLogin;
        std::function<bool(const std::string&)> weibo;
    };
    UrlHandlers& urlHandlers() { return urlHandlers_; }

    // Clears the screens and releases the window.
    void teardown();
    // The orderly exit, run first by the destructor (main thread): refuses
    // new background work, cancels HTTP transfers, stops the alarm monitor,
    // finishes what still runs (at most kExitWaitSeconds of real time) and
    // releases the screens, all before this object goes.
    void finishBackgroundWork();
    static constexpr double kExitWaitSeconds = 10;

    // Called after each step of the launch, as it happens (tests).
    void setLaunchObserver(std::function<void(LaunchStep)> observer) { launchObserver_ = std::move(observer); }

private:
    std::shared_ptr<Button> makeTip(int tag, const std::string& image);
    std::string tipImageName(const std::string& base) const;
    bool routeUrl(const std::string& url, bool newerForm);
    void launchStepDone(LaunchStep step) const {
        if (launchObserver_) launchObserver_(step);
    }

    std::shared_ptr<Window> window_;
    std::shared_ptr<SideMenuContainer> deckViewController_;
    std::shared_ptr<CustomNavigationController> centerNavigationController_;
    std::shared_ptr<CustomNavigationController> leftNavigationController_;
    std::shared_ptr<LeftViewController> leftViewController_;
    std::shared_ptr<RightViewController> rightViewController_;
    std::shared_ptr<CenterViewController> centerViewController_;
    ViewControllerPtr homePage_;  // centerViewController_, as a view controller
    std::shared_ptr<BusRingViewController> busRingController_;
    std::optional<MapManager> mapManager_;
    std::shared_ptr<SocialClient> sinaweibo_;
    std::shared_ptr<SocialClient> qqLoginClient_;
    std::shared_ptr<ProgressHud> hud_;
    std::shared_ptr<ProgressHud> tipHUD_;
    // Under mutex_, before a change of the copies: follows the account
    // session `session` (read before the lock), emptying the copies of a
    // session that has ended. False when `session` has ended itself.
    bool followAccountSession(std::uint64_t session);

    mutable std::mutex mutex_;  // guards the values below
    std::optional<std::string> gpsCity_;
    Value myLineFavs_ = Value::array();
    Value myStationFavs_ = Value::array();
    long long favouritesTickets_ = 0;      // tickets handed out so far
    long long favouritesInstalled_ = 0;    // the ticket of the lists' current state
    std::uint64_t favouritesSession_ = 0;  // the account session the copies belong to
    bool isAdClosed_ = false;
    int currentAppType_ = 0;
    bool isPresented_ = false;
    std::shared_ptr<CustomNavigationController> defaultViewController_;
    std::shared_ptr<ChangeCityViewController> changeCityViewController_;
    std::shared_ptr<NearbyViewController> nearbyViewController_;
    ViewControllerPtr changeCity_;  // changeCityViewController_, as a view controller
    ViewControllerPtr nearby_;      // nearbyViewController_, as a view controller
    std::vector<std::shared_ptr<DeviceSender>> deviceSenders_;
    UrlHandlers urlHandlers_;
    std::function<void(LaunchStep)> launchObserver_;
};

}  // namespace kest
