/*
 * Lays out the home page at load: a strip of three tab buttons, the line, transfer and station tab
 * views stacked below it (each found again later by its view tag), and the offer-wall button.
 * tabButtonPressed is the one path for switching tabs: it hides every tab view and deselects every
 * button, then shows one and runs that tab's refresh; when the app type is general, viewDidAppear
 * and viewWillDisappear re-run it for the stored selectedTab_. Each reachability change calls
 * refreshLocation, which answers through the MapControlDelegate callbacks that store and show the
 * address. It also calls checkDatabaseAndSoftwareUpdate, whose checker answers through
 * finishCheckSoftwareUpdate with the time that gates the next check. Button actions capture this
 * as a raw pointer, and the checker and offer-wall screen take it as delegate; the destructor
 * clears those delegates.
 */
#include "query/center_view_controller.h"

#include "online/connection.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/analytics.h"
#include "platform/ui/animation.h"
#include "platform/ui/window.h"
#include "query/query_line_view_controller.h"
#include "query/query_station_view_controller.h"
#include "query/query_transfer_view_controller.h"
#include "shell/app_delegate.h"
#include "shell/custom_view_controller.h"
#include "shell/registry.h"

namespace kest {

namespace {

// The offer-wall button hangs from the view's bottom edge: with h = 568 its top is at y = 401, and
// it spans 79 points down to 480.
constexpr double kOfferWallButtonBottom = 167;  // y = h - 167
constexpr double kOfferWallButtonWidth = 25;
constexpr double kOfferWallButtonHeight = 79;
// How long the no-network tip stays up when locating cannot start.
constexpr double kLocatingTipSeconds = 1.5;

// The selected image is also set for Highlighted and for Selected|Highlighted, so a tab that is
// already selected keeps its on image while it is pressed again.
std::shared_ptr<Button> tabButton(Rect frame, int tag, const std::string& image, const std::string& selected) {
    auto b = Button::withType(ButtonType::Custom, frame);
    b->setTag(tag);
    b->setBackgroundImage(ImageRef::named(image), ControlState::Normal);
    b->setBackgroundImage(ImageRef::named(selected), ControlState::Highlighted);
    b->setBackgroundImage(ImageRef::named(selected), ControlState::Selected);
    b->setBackgroundImage(ImageRef::named(selected), ControlState::Selected | ControlState::Highlighted);
    return b;
}

// Seconds since 1970 of the moment 8 hours ahead of now (the stored form).
double shiftedNow() { return RunLoop::main().clock()->wallTime() + CenterViewController::kCheckTimeShift; }

}  // namespace

// Only the tabs are made here; their views are made and placed in viewDidLoad.
CenterViewController::CenterViewController()
    : lineViewController_(std::make_shared<QueryLineViewController>()),
      transferViewController_(std::make_shared<QueryTransferViewController>()),
      stationViewController_(std::make_shared<QueryStationViewController>()) {}

// The checker and the offer-wall screen were given this as delegate. Clearing them keeps either
// from calling back into a destroyed controller. The shared map is taken off whatever view it was
// shown in.
CenterViewController::~CenterViewController() {
    if (checkUpdate_) checkUpdate_->setDelegate(nullptr);
    if (adViewController_) adViewController_->setDelegate(nullptr);
    MapControl::sharedMap().removeFromView();
}

// Maps a 0–255 level to a colour component, so the default grey of 240 gives 240 / 255 ≈ 0.941 for
// red, green and blue.
void CenterViewController::prepareTabView(ViewController& tab, float grey, Rect frame) {
    const ViewPtr& v = tab.view();
    double level = double(grey) / 255.0;
    v->setBackgroundColor(Color::rgba(level, level, level, 1));
    v->setFrame(frame);
}

// Prefers the controller this screen is on when it is a CustomNavigationController, then falls
// back to the app delegate's centre navigation controller. It is null when neither exists, and
// each caller then does nothing.
CustomNavigationController* CenterViewController::homeNavigationController() const {
    if (auto* nav = dynamic_cast<CustomNavigationController*>(navigationController())) return nav;
    if (AppDelegate* app = AppDelegate::shared()) return app->centerNavigationController().get();
    return nullptr;
}

void CenterViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();

    std::weak_ptr<ViewController> weak = weak_from_this();
    // The block holds only a weak reference, so a controller that has gone skips the work instead
    // of being kept alive by the shared connection.
    Connection::sharedConnection().setStatusChangeBlock([weak](int) {
        auto self = std::static_pointer_cast<CenterViewController>(weak.lock());
        if (!self) return;
        self->refreshLocation();
        self->checkDatabaseAndSoftwareUpdate();
    });

    const ViewPtr& v = view();
    double w = v->bounds().width();
    double h = v->bounds().height();

    auto strip = std::make_shared<View>(Rect{0, 0, w, kTabHeight});
    strip->setTag(kTabStripTag);
    v->addSubview(strip);
    // Each tab is a third of the width. With w = 320 they start at 0, 106.7 and 212.3, so the
    // station tab starts one point early and ends at 319.
    auto lineTab = tabButton(Rect{0, 0, w / 3, kTabHeight}, kLineTabTag, "tab1.png", "tab1_on.png");
    auto transferTab = tabButton(Rect{w / 3, 0, w / 3, kTabHeight}, kTransferTabTag, "tab2.png", "tab2_on.png");
    auto stationTab = tabButton(Rect{2 * w / 3 - 1, 0, w / 3, kTabHeight}, kStationTabTag, "tab3.png", "tab3_on.png");
    for (const auto& tab : {lineTab, transferTab, stationTab}) {
        // The button's own tag selects the tab, which is why the tags here must match the ones
        // tabButtonPressed tests.
        tab->addTarget([this](Control* c) { tabButtonPressed(c->tag()); }, ControlEvent::TouchUpInside);
        strip->addSubview(tab);
    }
    // The transfer tab is the initial one, matching the default of selectedTab_ and the tab view
    // that is left visible below.
    transferTab->setSelected(true);
    selectedTab_ = kTransferTabTag;

    // The tab views start below the strip and are given the view's full height.
    Rect tabFrame{0, kTabHeight, w, h};
    lineViewController_->setViewWithBackgroundColor(kTabBackgroundGrey, tabFrame, this);
    transferViewController_->setViewWithBackgroundColor(kTabBackgroundGrey, tabFrame, this);
    stationViewController_->setViewWithBackgroundColor(kTabBackgroundGrey, tabFrame, this);
    struct TabView {
        ViewController* tab;
        int tag;
        bool hidden;
    };
    // The tags are what tabButtonPressed later uses to find these views. Only the transfer view
    // starts visible.
    for (const TabView& t : {TabView{lineViewController_.get(), kLineViewTag, true},
                             TabView{transferViewController_.get(), kTransferViewTag, false},
                             TabView{stationViewController_.get(), kStationViewTag, true}}) {
        const ViewPtr& tv = t.tab->view();
        tv->setTag(t.tag);
        tv->setHidden(t.hidden);
        v->addSubview(tv);
    }

    // The button is made only once, so a second load of the view keeps the first button and its
    // action.
    if (!adViewButton_) {
        adViewButton_ = Button::withType(
            ButtonType::Custom, Rect{0, h - kOfferWallButtonBottom, kOfferWallButtonWidth, kOfferWallButtonHeight});
        adViewButton_->setBackgroundImage(ImageRef::named("btn_recomend_nomal.png"), ControlState::Normal);
        adViewButton_->setBackgroundImage(ImageRef::named("btn_recomend_nomal.png"), ControlState::Highlighted);
        adViewButton_->addTarget([this] { showOfferWall(); }, ControlEvent::TouchUpInside);
        v->addSubview(adViewButton_);
    }
}

void CenterViewController::tabButtonPressed(int tag) {
    // The tag is stored before the loaded check, so a choice made before the view exists is
    // applied by the next refresh.
    selectedTab_ = tag;
    if (!isViewLoaded()) return;
    View* v = view().get();
    for (int viewTag : {kLineViewTag, kTransferViewTag, kStationViewTag})
        if (View* tv = v->viewWithTag(viewTag)) tv->setHidden(true);
    for (int buttonTag : {kLineTabTag, kTransferTabTag, kStationTabTag})
        if (auto* b = v->viewWithTagAs<Button>(buttonTag)) b->setSelected(false);
    // The location line is hidden for every tab here; only the transfer branch below turns it back
    // on.
    showCurrentLocation(false, std::nullopt);

    auto select = [v](int viewTag, int buttonTag) {
        if (View* tv = v->viewWithTag(viewTag)) tv->setHidden(false);
        if (auto* b = v->viewWithTagAs<Button>(buttonTag)) b->setSelected(true);
    };
    // Any tag other than lines or stations falls through to the transfer branch.
    if (tag == kStationTabTag) {
        select(kStationViewTag, kStationTabTag);
        auto station = stationViewController_;
        // Station lookup starts on each switch to this tab, and the offer-wall button is hidden
        // while the tab is shown.
        runDetached<QueryStationViewController>(station, [](QueryStationViewController& s) { s.getNearStations(); });
        hideAdViewButton(true);
    } else if (tag == kLineTabTag) {
        select(kLineViewTag, kLineTabTag);
        // Line types are loaded only while the tab has no data yet; later switches reuse the
        // loaded list.
        if (lineViewController_->dataList().is_null()) lineViewController_->reloadLineTypes();
        hideAdViewButton(true);
    } else {
        select(kTransferViewTag, kTransferTabTag);
        transferViewController_->viewNeedReset();
        showCurrentLocation(true, std::nullopt);
        hideAdViewButton(false);
    }
}

void CenterViewController::pushViewController(const ViewControllerPtr& vc) {
    if (CustomNavigationController* nav = homeNavigationController()) nav->pushViewController(vc, true);
}

// Both changes run in one animation of kEditingAnimation seconds. The tab view goes to y = 0 while
// editing and back to y = 44 (kTabHeight) after. With no navigation controller, only the tab view
// moves.
void CenterViewController::beginEditingWithBool(bool editing, View* tabView) {
    CustomNavigationController* nav = homeNavigationController();
    Animation::animate(kEditingAnimation, [&] {
        if (nav) nav->setNavigationBarHidden(editing, true);
        if (tabView) {
            Rect f = tabView->frame();
            f.origin.y = editing ? 0 : kTabHeight;
            tabView->setFrame(f);
        }
    });
    // The window keeps its frame: screens here are laid out below the
    // status-bar strip already, and a window moved down by the strip would
    // be drawn shortened, leaving the strip black at the bottom.
}

void CenterViewController::hideAdViewButton(bool hidden) {
    if (adViewButton_) adViewButton_->setHidden(hidden);
}

void CenterViewController::refreshLocation() {
    // Without reachability the map is never asked. The next status change calls this again.
    if (!Connection::sharedConnection().isReachability()) {
        if (AppDelegate* app = AppDelegate::shared()) {
            app->showTipHUDWithText(std::string(kNoNetworkLocating), std::nullopt, kLocatingTipSeconds, false);
            // Nothing locates until the network is back: a located city not
            // yet found is not waited for. One found before is kept.
            if (!app->gpsCityAnswered()) {
                app->setGpsCity(std::string());
                Registry::post(NotificationName::kReloadGPSCity);
            }
        }
        return;
    }
    // The answer comes back through mapControlDidUpdateUserCoordinate or
    // mapControlDidFailToLocateUserWithError.
    MapControl::sharedMap().WhereAmI(this);
}

void CenterViewController::showCurrentLocation(bool show, const std::optional<std::string>& location) {
    transferViewController_->showCurrentLocation(show, location);
}

void CenterViewController::setCurrentLocation(const std::optional<std::string>& location) {
    // A null location leaves the stored value as it was.
    if (location) Registry::setString(DefaultsKey::kCacheLocation, *location);
}

void CenterViewController::resetAllData() {
    lineViewController_->resetAllData();
    transferViewController_->resetAllData();
    stationViewController_->resetAllData();
}

void CenterViewController::refreshViewControllersWithBool(bool) {
    AppDelegate* app = AppDelegate::shared();
    // With no app delegate the general type is assumed, so the tab is re-selected.
    int type = app ? app->currentAppType() : kAppTypeGeneral;
    if (type == kAppTypeGeneral) {
        // Re-selecting reruns the tab's refresh (station lookup, line reload or transfer reset);
        // the flag passed in is not used.
        tabButtonPressed(selectedTab_);
    } else if (type == kAppTypeBusRing) {
        Log::info("home page: the arrival-alarm list is the current screen group");
    }
}

void CenterViewController::viewDidAppear(bool animated) {
    CustomViewController::viewDidAppear(animated);
    refreshViewControllersWithBool(false);
    // The navigation bar's online button is only updated once the online flag has been stored at
    // least once.
    if (Registry::hasValue(DefaultsKey::kIsOnLine)) {
        if (CustomNavigationController* nav = homeNavigationController())
            nav->setOnOffLineButtonOff(!Registry::isOnLine());
    }
}

void CenterViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    refreshViewControllersWithBool(true);
}

// --- location -------------------------------------------------------------------------

void CenterViewController::mapControlDidUpdateUserCoordinate(MapControl& map, Coordinate coordinate) {
    // A cached user location takes precedence over the coordinate just reported. The address
    // answer arrives in mapControlDidLocateAddress.
    std::optional<UserLocation> cached = map.cacheUserLocation();
    map.getAddress(cached ? cached->coordinate : coordinate, this);
}

void CenterViewController::mapControlDidFailToLocateUserWithError(MapControl&, const std::string& error) {
    Log::info("home page: locating failed: %s", error.c_str());
    // The failure text is stored as the cached location but not shown on the transfer tab.
    setCurrentLocation(std::string(kNoNetworkLocating));
}

void CenterViewController::mapControlDidLocateAddress(MapControl& map, const std::string& address) {
    std::string text = address;
    setCurrentLocation(text);
    showCurrentLocation(true, text);
    Registry::post(NotificationName::kReloadGPSCity);
    // Once an address is found, the map stops tracking the user and leaves the view hierarchy.
    if (map.hasMap()) map.mapView()->setShowsUserLocation(false);
    map.removeFromView();
}

// --- silent update check --------------------------------------------------------------------

double CenterViewController::updateCheckInterval() {
    long long hours = Registry::onlineConfigInteger(OnlineConfigKey::kCheckUpdateInterval);
    // Any configured value below one hour, including an unset 0, gives the default of 259200 s (3
    // days); 24 hours gives 86400 s.
    return hours >= 1 ? double(hours) * 3600.0 : kDefaultUpdateInterval;
}

void CenterViewController::checkDatabaseAndSoftwareUpdate() {
    // The stored times are floats: between 2^30 and 2^31 seconds a float steps in 128 s, so the
    // comparison is only as fine as that. A never-stored time reads as 0, which makes the check
    // due at once.
    double now = shiftedNow();
    float interval = float(updateCheckInterval());
    float last = UserDefaults::standard().floatForKey(DefaultsKey::kSoftwareUpdateInterval);
    if (double(last + interval) > now) return;
    // A newer version already found and flagged stops further checks until the flag is cleared.
    if (Registry::boolean(DefaultsKey::kIsSoftwareShowNew)) return;
    if (!Connection::sharedConnection().isReachability()) return;
    // The checker is made once with this as delegate, and is reused for later checks.
    if (!checkUpdate_) {
        checkUpdate_ = std::make_shared<CheckUpdateViewController>();
        checkUpdate_->setDelegate(this);
    }
    checkUpdate_->setIsCheckingSoftwareUpdateInBackground(true);
    checkUpdate_->beginCheckUpdate(true);
}

void CenterViewController::finishCheckSoftwareUpdate(const std::optional<std::string>& version) {
    // The time is stored whether or not a version came back, so the next check waits a full
    // interval either way.
    float stored = float(shiftedNow());
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setFloat(DefaultsKey::kSoftwareUpdateInterval, stored);
    Log::info("softwareUpdateInterval %f", double(stored));
    // The flag is only written for background checks: true when a version was reported, false when
    // none was.
    if (checkUpdate_ && checkUpdate_->isCheckingSoftwareUpdateInBackground())
        Registry::setBoolean(DefaultsKey::kIsSoftwareShowNew, version.has_value());
    Registry::synchronize();
}

// --- offer wall ---------------------------------------------------------------------------

void CenterViewController::showOfferWall() {
    // The offer-wall screen is made at first use with this as delegate, and is presented again on
    // later presses.
    if (!adViewController_) adViewController_ = std::make_shared<OfferWallViewController>(this);
    presentViewController(adViewController_, true);
}

void CenterViewController::OpenAdWall(int result) {
    // Failure is the only result that shows a tip (with a duration of 0); every other result is
    // just logged as an open.
    if (result == OfferWallClient::kNotInstalled) {
        Analytics::event("打开推荐墙失败", "打开推荐墙失败");
        if (AppDelegate* app = AppDelegate::shared())
            app->showTipHUDWithText(std::string("打开推荐墙失败"), std::nullopt, 0, false);
        return;
    }
    Analytics::event("打开推荐墙", "打开推荐墙");
}

void CenterViewController::CloseAdWall() { Analytics::event("关闭推荐墙", "关闭推荐墙"); }

}  // namespace kest
