// The application object: its properties, the launch sequence, the
// life-cycle, URL and push callbacks, and the city-data interface.

#include "shell/app_delegate.h"

#include "core/history.h"
#include "online/online_near_station_source.h"
#include "online/user_control.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"
#include "platform/map/map_kit.h"
#include "platform/services/ad_clients.h"
#include "platform/services/analytics.h"
#include "platform/services/social_client.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/side_menu_container.h"
#include "platform/ui/window.h"
#include "shell/custom_navigation_controller.h"
#include "shell/offer_wall_view_controller.h"
#include "shell/app_screens.h"
#include "shell/registry.h"
#include "shell/right_view_controller.h"

namespace kest {

namespace {

// Remote-notification types: badge, sound and alert.
constexpr unsigned kRemoteNotificationTypes = 7;
constexpr int kAnalyticsReportPolicy = 1;

std::shared_ptr<ProgressHud> makeOverlay(Window& window) {
    auto hud = std::make_shared<ProgressHud>(window.bounds());
    hud->setUserInteractionEnabled(false);
    hud->setMode(ProgressHudMode::CustomView);
    window.addSubview(hud);
    return hud;
}

std::string schemeOf(const std::string& url) {
    const std::size_t colon = url.find(':');
    return colon == std::string::npos ? std::string() : url.substr(0, colon);
}

bool ask(const std::function<bool(const std::string&)>& handler, const std::string& url) {
    return handler ? handler(url) : false;
}

// The serial of the account session of now, read before the copies' lock.
std::uint64_t accountSession() { return UserControl::sharedInstance().currentSession(); }

}  // namespace

const char* launchStepName(LaunchStep step) {
    switch (step) {
        case LaunchStep::kWindow: return "window";
        case LaunchStep::kDatabaseFolderName: return "DBFiles";
        case LaunchStep::kAnalytics: return "analytics";
        case LaunchStep::kCacheLocation: return "cacheLocation";
        case LaunchStep::kSavedCity: return "saved city";
        case LaunchStep::kHistoryImport: return "history import";
        case LaunchStep::kBusyOverlay: return "busy overlay";
        case LaunchStep::kTipOverlay: return "tip overlay";
        case LaunchStep::kScreens: return "screens";
        case LaunchStep::kNavigationControllers: return "navigation controllers";
        case LaunchStep::kSideMenuContainer: return "side-menu container";
        case LaunchStep::kWindowRoot: return "window root";
        case LaunchStep::kAlarmScreen: return "alarm screen";
        case LaunchStep::kCityLoad: return "city load";
        case LaunchStep::kHomePageTips: return "home-page tips";
        case LaunchStep::kCityChooser: return "city chooser";
        case LaunchStep::kMapKit: return "map kit";
        case LaunchStep::kAnnouncement: return "announcement";
        case LaunchStep::kWeChat: return "WeChat";
        case LaunchStep::kQQLoginClient: return "QQ login client";
        case LaunchStep::kOfferWall: return "offer wall";
        case LaunchStep::kRemoteNotifications: return "remote notifications";
    }
    return "?";
}

AppDelegate::AppDelegate() {
    CityData::setShared(this);
    setUi(this);
    // Nearby stations in online mode come from the maker's bus service.
    setNearStationSource(&OnlineNearStationSource::shared());
}

AppDelegate::~AppDelegate() {
    finishBackgroundWork();
    // A push registration still under way answers after this object is gone:
    // its sender must not call back into it.
    for (const auto& sender : deviceSenders_) sender->setDelegate(nullptr);
    if (qqLoginClient_) qqLoginClient_->setDelegate(nullptr);
    setUi(nullptr);
    if (CityData::shared() == this) CityData::setShared(nullptr);
    if (Application::shared().delegate() == this) Application::shared().setDelegate(nullptr);
}

AppDelegate* AppDelegate::shared() {
    if (auto* app = dynamic_cast<AppDelegate*>(Application::shared().delegate())) return app;
    return dynamic_cast<AppDelegate*>(CityData::shared());
}

// ---- properties ----------------------------------------------------------------------

std::string AppDelegate::gpsCity() const {
    std::lock_guard lock(mutex_);
    return gpsCity_.value_or("");
}

bool AppDelegate::gpsCityAnswered() const {
    std::lock_guard lock(mutex_);
    return gpsCity_.has_value();
}

void AppDelegate::setGpsCity(std::optional<std::string> city) {
    std::lock_guard lock(mutex_);
    gpsCity_ = std::move(city);
}

bool AppDelegate::followAccountSession(std::uint64_t session) {
    if (session < favouritesSession_) return false;
    if (session > favouritesSession_) {
        // A login or a logout came: nothing of the person before is kept, and
        // every fetch started before it is out of date.
        myLineFavs_ = Value::array();
        myStationFavs_ = Value::array();
        favouritesInstalled_ = favouritesTickets_;
        favouritesSession_ = session;
    }
    return true;
}

Value AppDelegate::myLineFavs() const {
    const std::uint64_t session = accountSession();
    std::lock_guard lock(mutex_);
    return session == favouritesSession_ ? myLineFavs_ : Value::array();
}

void AppDelegate::setMyLineFavs(Value favs) {
    const std::uint64_t session = accountSession();
    std::lock_guard lock(mutex_);
    if (!followAccountSession(session)) return;
    myLineFavs_ = std::move(favs);
    favouritesInstalled_ = ++favouritesTickets_;
}

Value AppDelegate::myStationFavs() const {
    const std::uint64_t session = accountSession();
    std::lock_guard lock(mutex_);
    return session == favouritesSession_ ? myStationFavs_ : Value::array();
}

void AppDelegate::setMyStationFavs(Value favs) {
    const std::uint64_t session = accountSession();
    std::lock_guard lock(mutex_);
    if (!followAccountSession(session)) return;
    myStationFavs_ = std::move(favs);
    favouritesInstalled_ = ++favouritesTickets_;
}

bool AppDelegate::changeFavouritesInSession(std::uint64_t session,
                                            const std::function<void(Value& stations, Value& lines)>& change) {
    const std::uint64_t now = accountSession();
    std::lock_guard lock(mutex_);
    // Following `session`, not the one of now: a login that begins between
    // the two leaves the copies of the session before, which no one reads.
    if (session != now || !followAccountSession(session)) return false;
    change(myStationFavs_, myLineFavs_);
    favouritesInstalled_ = ++favouritesTickets_;
    return true;
}

long long AppDelegate::takeFavouritesTicket() {
    const std::uint64_t session = accountSession();
    std::lock_guard lock(mutex_);
    // A ticket of a session that has ended installs nothing.
    if (!followAccountSession(session)) return 0;
    return ++favouritesTickets_;
}

bool AppDelegate::installFavourites(long long ticket, const std::optional<Value>& stations,
                                    const std::optional<Value>& lines) {
    const std::uint64_t session = accountSession();
    std::lock_guard lock(mutex_);
    if (!followAccountSession(session) || ticket <= favouritesInstalled_) return false;
    if (stations) myStationFavs_ = *stations;
    if (lines) myLineFavs_ = *lines;
    favouritesInstalled_ = ticket;
    return true;
}

// ---- launch --------------------------------------------------------------------------

bool AppDelegate::didFinishLaunching(Application& app, const Value& /*options*/) {
    // 1. The window, with the status bar shown.
    window_ = app.window();
    app.setStatusBarHidden(false);
    // The account session as this start finds it stored, and the account
    // service's way to the login screen.
    UserControl::sharedInstance().restoreStoredSession();
    UserControl::sharedInstance().setLoginPresenter(
        [](UserControl::AccountBlock success, UserControl::AccountBlock failure) {
            if (AppScreens* screens = AppScreens::installed())
                screens->presentLogin(std::move(success), std::move(failure));
        });
    launchStepDone(LaunchStep::kWindow);

    // 2. The folder of the city databases under Caches.
    Registry::setString(DefaultsKey::kDBFiles, "DBFiles");
    launchStepDone(LaunchStep::kDatabaseFolderName);

    // 3. Analytics (no channel when the Info settings have none), and the
    // refresh of the online configuration.
    Analytics::startWithAppkey(Registry::info(InfoKey::kAnalyticsAppKey), kAnalyticsReportPolicy,
                               Registry::infoIfPresent(InfoKey::kChannelID));
    Analytics::updateOnlineConfig();
    launchStepDone(LaunchStep::kAnalytics);

    // 4. An empty located address until the first fix.
    if (!Registry::hasValue(DefaultsKey::kCacheLocation)) Registry::setString(DefaultsKey::kCacheLocation, "");
    launchStepDone(LaunchStep::kCacheLocation);

    // 5. The saved city, only when both of its names are there.
    if (std::optional<Registry::SavedCity> city = Registry::savedCity()) {
        setECity(city->pinyin);
        setCurrentCity(city->name);
    }
    launchStepDone(LaunchStep::kSavedCity);

    // 6. The one-time import of the old history file.
    History::convertAllOldHistories();
    launchStepDone(LaunchStep::kHistoryImport);

    // 7-8. The busy overlay over the window and the tip overlay in the band y 100-300.
    if (!hud_) hud_ = makeOverlay(*window_);
    launchStepDone(LaunchStep::kBusyOverlay);
    if (!tipHUD_) {
        tipHUD_ = makeOverlay(*window_);
        Rect frame = tipHUD_->frame();
        frame.origin.y = 100;
        frame.size.height = 200;
        tipHUD_->setFrame(frame);
    }
    launchStepDone(LaunchStep::kTipOverlay);

    // 9. Side menu, right panel and home page (with its three tabs).
    AppScreens* screens = AppScreens::installed();
    AppScreens::Made<LeftViewController> left;
    AppScreens::Made<CenterViewController> center;
    if (screens) {
        left = screens->makeSideMenu();
        center = screens->makeHomePage();
    }
    leftViewController_ = left.screen;
    rightViewController_ = std::make_shared<RightViewController>();
    centerViewController_ = center.screen;
    homePage_ = center.controller;
    launchStepDone(LaunchStep::kScreens);

    // 10. Their navigation controllers: the home bar (app type 1) and a plain one.
    centerNavigationController_ = std::make_shared<CustomNavigationController>(center.controller, 0, 1);
    leftNavigationController_ = std::make_shared<CustomNavigationController>(left.controller);
    launchStepDone(LaunchStep::kNavigationControllers);

    // 11. The side-menu container.
    deckViewController_ =
        std::make_shared<SideMenuContainer>(centerNavigationController_, leftNavigationController_, nullptr);
    deckViewController_->setLeftLedge(49);
    deckViewController_->setRightLedge(320);
    deckViewController_->setCenterTapClosesMenu(true);
    deckViewController_->setPanningNotOverTableViews(true);
    deckViewController_->setOpenSlideDuration(0.15);
    deckViewController_->setCloseSlideDuration(0.15);
    launchStepDone(LaunchStep::kSideMenuContainer);

    // 12. The container on screen.
    window_->setRootViewController(deckViewController_);
    window_->setBackgroundColor(Color::white());
    window_->makeKeyAndVisible();
    launchStepDone(LaunchStep::kWindowRoot);

    // 13. The arrival alarms of the current city are watched from the start.
    if (screens) {
        busRingController_ = screens->makeAlarmList();
        screens->refreshAlarmList(*busRingController_);
    }
    launchStepDone(LaunchStep::kAlarmScreen);

    // 14. The city data, loaded here on the main thread before anything shows.
    initInBackground();
    launchStepDone(LaunchStep::kCityLoad);

    // 15. The home page's first-run tips.
    homePageTips();
    launchStepDone(LaunchStep::kHomePageTips);

    // 16. The city chooser while no city is set.
    if (!eCity() || !currentCity()) presentViewType(kOverlayChangeCity, true, nullptr);
    launchStepDone(LaunchStep::kCityChooser);

    // 17. The map kit.
    mapManager_ = MapManager{Registry::info(InfoKey::kMapServiceKey)};
    MapKit::start(mapManager_->key);
    launchStepDone(LaunchStep::kMapKit);

    // 18. The announcement.
    pushMessage();
    launchStepDone(LaunchStep::kAnnouncement);

    // 19. The messaging client, whose callback scheme comes back here.
    const std::string weChatId = Registry::info(InfoKey::kWeChatAppId);
    SocialClient::registerApp(SocialService::WeChat, weChatId);
    if (!weChatId.empty()) app.addOwnScheme(weChatId);
    launchStepDone(LaunchStep::kWeChat);

    // 20. The QQ login client, reporting to this object.
    const std::string qqId = Registry::info(InfoKey::kQQAppId);
    SocialClient::registerApp(SocialService::QQ, qqId);
    qqLoginClient_ = std::make_shared<SocialClient>(SocialService::QQ, this);
    if (!qqId.empty()) app.addOwnScheme("tencent" + qqId);
    launchStepDone(LaunchStep::kQQLoginClient);

    // 21. The offer wall: configured once; its start-up service fetches the
    // wall's start-up data and is not kept.
    OfferWallClient::configure(OfferWallViewController::applicationConfig());
    {
        OfferWallInitService initService;
        initService.fetchStartupData();
    }
    launchStepDone(LaunchStep::kOfferWall);

    // 22. Remote notifications.
    app.registerForRemoteNotifications(kRemoteNotificationTypes);
    launchStepDone(LaunchStep::kRemoteNotifications);
    return true;
}

// ---- life cycle -------------------------------------------------------------------------

void AppDelegate::startBackgroundBusRingTimer() {
    if (busRingController_) AppScreens::installed()->runAlarmBackgroundTimer(*busRingController_, true);
}

void AppDelegate::stopBackgroundBusRingTimer() {
    if (busRingController_) AppScreens::installed()->runAlarmBackgroundTimer(*busRingController_, false);
}

void AppDelegate::refreshBusRingList() {
    if (busRingController_) AppScreens::installed()->refreshAlarmList(*busRingController_);
}

void AppDelegate::didEnterBackground(Application& /*app*/) { startBackgroundBusRingTimer(); }

void AppDelegate::willEnterForeground(Application& /*app*/) { stopBackgroundBusRingTimer(); }

void AppDelegate::didBecomeActive(Application& /*app*/) {
    // A microblog login that went to the service app and came back without
    // an answer ends here.
    if (sinaweibo_) sinaweibo_->applicationDidBecomeActive();
}

void AppDelegate::finishBackgroundWork() {
    // Nothing started in the background may outlive this object: no new work
    // is accepted, transfers end at once, the alarm monitor stops, and what
    // still runs is finished (its answers installed) while the screens and
    // the city data are all still here. A program the app started (a
    // browser, a mail program) is no such work: it keeps running, and what
    // watches it is let go with its answer (BackgroundWork::watch).
    stopBackgroundBusRingTimer();
    BackgroundWork::close();
    if (!BackgroundWork::finishAll(kExitWaitSeconds)) {
        std::string running;
        for (const std::string& label : BackgroundWork::labels()) running += (running.empty() ? "" : ", ") + label;
        Log::error("background work still running at exit: %s", running.c_str());
    }
    teardown();
    BackgroundWork::finishAll(kExitWaitSeconds);
    BackgroundWork::reopen();
}

void AppDelegate::teardown() {
    if (AppScreens* screens = AppScreens::installed()) screens->releaseLoginScreens();
    leftViewController_.reset();
    rightViewController_.reset();
    centerViewController_.reset();
    homePage_.reset();
    busRingController_.reset();
    window_.reset();
}

// ---- URLs -----------------------------------------------------------------------------------

// The scheme, tested by prefix and case-sensitively, picks the client.
bool AppDelegate::routeUrl(const std::string& url, bool newerForm) {
    const std::string scheme = schemeOf(url);
    if (startsWith(scheme, "wx")) return ask(urlHandlers_.weChat, url);
    const bool tencent = startsWith(scheme, "tencent");
    if (tencent || startsWith(scheme, "QQ")) {
        if (newerForm) return ask(urlHandlers_.qqShare, url) || ask(urlHandlers_.qqLogin, url);
        if (tencent) ask(urlHandlers_.qqLogin, url);
        return ask(urlHandlers_.weibo, url);
    }
    return ask(urlHandlers_.weibo, url);
}

bool AppDelegate::openURL(Application& /*app*/, const std::string& url, const std::string& /*sourceApplication*/) {
    return routeUrl(url, true);
}

bool AppDelegate::handleOpenURL(Application& /*app*/, const std::string& url) { return routeUrl(url, false); }

// ---- push ------------------------------------------------------------------------------------

void AppDelegate::didRegisterForRemoteNotifications(Application& /*app*/, const std::string& deviceToken) {
    Log::infoLine("apns -> 生成的devToken:" + Log::redact(deviceToken));
    auto sender = DeviceSender::initWithDelegate(this);
    deviceSenders_.push_back(sender);
    sender->sendDeviceToPushServer(deviceToken);
}

void AppDelegate::didFailToRegisterForRemoteNotifications(Application& /*app*/, const std::string& error) {
    Log::infoLine("apns -> 注册推送功能时发生错误， 错误信息:" + error);
}

void AppDelegate::didReceiveRemoteNotification(Application& app, const Value& payload) {
    Log::infoLine("apns -> didReceiveRemoteNotification,Receive Data:" + dumpJson(payload));
    app.setApplicationIconBadgeNumber(0);
}

static void releaseSender(std::vector<std::shared_ptr<DeviceSender>>& senders, const DeviceSender& sender) {
    std::erase_if(senders, [&sender](const std::shared_ptr<DeviceSender>& s) { return s.get() == &sender; });
}

void AppDelegate::didSendDeviceSuccess(DeviceSender& sender) {
    Log::infoLine("apns -> 设备标识已发送到服务器");
    releaseSender(deviceSenders_, sender);
}

void AppDelegate::didSendDeviceFailed(DeviceSender& sender, const std::string& error) {
    Log::infoLine(formatObjc("apns -> 发送设备标识到服务器失败:%@", error));
    releaseSender(deviceSenders_, sender);
}

// ---- city data interface -------------------------------------------------------------------

void AppDelegate::changeOnOffLineStatus(bool online) {
    if (centerNavigationController_) centerNavigationController_->changeOnOffLineStatus(online);
}

void AppDelegate::setOnOffLineButtonOff(bool off) {
    if (centerNavigationController_) centerNavigationController_->setOnOffLineButtonOff(off);
}

void AppDelegate::resetAllData() {
    if (centerViewController_) AppScreens::installed()->resetHomePage(*centerViewController_);
}

void AppDelegate::setCityTitle() {
    if (centerNavigationController_) centerNavigationController_->setCityTitle();
}

}  // namespace kest
