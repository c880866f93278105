/*
 * Implements the AppScreens factory. Each make method builds a fresh screen, and the other methods
 * forward a request to a screen the caller already holds. This lets callers outside the screen
 * folders work through the AppScreens interface alone. installHomeScreens hands one instance to
 * AppScreens::install.
 */
#include "home/home_screens.h"

#include "account/login_view_controller.h"
#include "citydata/change_city_view_controller.h"
#include "detail/query_detail_view_controller.h"
#include "home/left_view_controller.h"
#include "location/bus_ring_view_controller.h"
#include "location/nearby_view_controller.h"
#include "query/center_view_controller.h"
#include "query/query_station_view_controller.h"

namespace kest {

namespace {

// Made is filled with the same new screen twice, so both of its holders share one object.
template <class Screen>
AppScreens::Made<Screen> made() {
    auto screen = std::make_shared<Screen>();
    return {screen, screen};
}

}  // namespace

AppScreens::Made<LeftViewController> HomeScreens::makeSideMenu() { return made<LeftViewController>(); }

AppScreens::Made<CenterViewController> HomeScreens::makeHomePage() { return made<CenterViewController>(); }

// The alarm list comes back as a plain shared pointer, not as a Made.
std::shared_ptr<BusRingViewController> HomeScreens::makeAlarmList() {
    return std::make_shared<BusRingViewController>();
}

AppScreens::Made<ChangeCityViewController> HomeScreens::makeCityChooser() { return made<ChangeCityViewController>(); }

AppScreens::Made<NearbyViewController> HomeScreens::makeNearbyList() { return made<NearbyViewController>(); }

// The picked callback moves into the nearby screen, which calls it with the chosen text.
void HomeScreens::setNearbyPicked(NearbyViewController& nearby, std::function<void(const std::string&)> picked) {
    nearby.setBlock(std::move(picked));
}

void HomeScreens::refreshAlarmList(BusRingViewController& alarms) { alarms.refreshBusRingList(); }

// run picks which timer call the alarm list gets: true starts the background timer, false stops
// it.
void HomeScreens::runAlarmBackgroundTimer(BusRingViewController& alarms, bool run) {
    if (run)
        alarms.startBackgroundTimer();
    else
        alarms.stopBackgroundTimer();
}

void HomeScreens::resetHomePage(CenterViewController& home) { home.resetAllData(); }

void HomeScreens::presentLogin(std::function<void()> success, std::function<void()> failure) {
    LoginViewController::present(std::move(success), std::move(failure));
}

void HomeScreens::releaseLoginScreens() { LoginViewController::releaseContainers(); }

// station picks the kind of query and id becomes its query string; both are set before the screen
// is returned.
ViewControllerPtr HomeScreens::makeDetail(bool station, const std::string& id) {
    auto detail = std::make_shared<QueryDetailViewController>();
    detail->setIsStation(station);
    detail->setQueryString(id);
    return detail;
}

// The picker is put in its show-without-animation state with the callback before the caller
// presents it.
ViewControllerPtr HomeScreens::makeStationPicker(std::function<void(const BusRing&)> picked) {
    auto picker = std::make_shared<QueryStationViewController>();
    picker->showViewWithoutAnimationWithBlock(std::move(picked));
    return picker;
}

// Ownership of the new HomeScreens passes to AppScreens::install.
void installHomeScreens() { AppScreens::install(std::make_unique<HomeScreens>()); }

}  // namespace kest
