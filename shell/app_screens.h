#pragma once
// The screens that code below their own folders has to make. The application
// object keeps the side menu, the home page and the arrival-alarm list, opens
// the city chooser and the nearby list, and shows the login; the favourites
// open a line's or a station's detail; the alarm setting opens the station
// tab as a picker. Those screens live in the folders above shell/, so shell/
// declares here what it needs of them and home/ provides it (HomeScreens):
// app/ installs it before the launch, as do tests and benchmarks that launch
// the whole app. Without an installation the launch puts no screens on the
// window and the calls below are not made.
//
// Main thread only.

#include "platform/ui/view_controller.h"

#include <functional>
#include <memory>
#include <string>

namespace kest {

class BusRing;
class BusRingViewController;
class CenterViewController;
class ChangeCityViewController;
class LeftViewController;
class NearbyViewController;

class AppScreens {
public:
    // A screen made above shell/: as its own class and as a view controller
    // (the same object; shell/ cannot convert one to the other).
    template <class Screen>
    struct Made {
        std::shared_ptr<Screen> screen;
        ViewControllerPtr controller;
    };

    virtual ~AppScreens() = default;

    // The installed screens, or null.
    static AppScreens* installed();
    // Replaces the installed screens (null uninstalls).
    static void install(std::unique_ptr<AppScreens> screens);

    // ---- kept by the application object
    virtual Made<LeftViewController> makeSideMenu() = 0;
    virtual Made<CenterViewController> makeHomePage() = 0;
    virtual std::shared_ptr<BusRingViewController> makeAlarmList() = 0;
    virtual Made<ChangeCityViewController> makeCityChooser() = 0;
    virtual Made<NearbyViewController> makeNearbyList() = 0;

    virtual void setNearbyPicked(NearbyViewController& nearby, std::function<void(const std::string&)> picked) = 0;
    virtual void refreshAlarmList(BusRingViewController& alarms) = 0;
    // The alarm monitor's background timer, run while the app is in the background.
    virtual void runAlarmBackgroundTimer(BusRingViewController& alarms, bool run) = 0;
    virtual void resetHomePage(CenterViewController& home) = 0;

    // The login screen over everything; one of the blocks runs when it ends.
    virtual void presentLogin(std::function<void()> success, std::function<void()> failure) = 0;
    // Drops what the login screens keep between showings (at teardown).
    virtual void releaseLoginScreens() = 0;

    // ---- opened by one screen from another
    // The detail of a line (station false) or of a station, by its id.
    virtual ViewControllerPtr makeDetail(bool station, const std::string& id) = 0;
    // The station tab as a picker: calls `picked` once, then pops itself.
    virtual ViewControllerPtr makeStationPicker(std::function<void(const BusRing&)> picked) = 0;
};

}  // namespace kest
