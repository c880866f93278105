#pragma once
// The screens shell/ and the screen folders ask for through AppScreens, made
// from their classes here, above every screen folder. Install once before the
// launch: installHomeScreens() (app/, whole-app tests, benchmarks).

#include "shell/app_screens.h"

namespace kest {

class HomeScreens : public AppScreens {
public:
    Made<LeftViewController> makeSideMenu() override;
    Made<CenterViewController> makeHomePage() override;
    std::shared_ptr<BusRingViewController> makeAlarmList() override;
    Made<ChangeCityViewController> makeCityChooser() override;
    Made<NearbyViewController> makeNearbyList() override;

    void setNearbyPicked(NearbyViewController& nearby, std::function<void(const std::string&)> picked) override;
    void refreshAlarmList(BusRingViewController& alarms) override;
    void runAlarmBackgroundTimer(BusRingViewController& alarms, bool run) override;
    void resetHomePage(CenterViewController& home) override;

    void presentLogin(std::function<void()> success, std::function<void()> failure) override;
    void releaseLoginScreens() override;

    ViewControllerPtr makeDetail(bool station, const std::string& id) override;
    ViewControllerPtr makeStationPicker(std::function<void(const BusRing&)> picked) override;
};

// Installs HomeScreens as the app's screens.
void installHomeScreens();

}  // namespace kest
