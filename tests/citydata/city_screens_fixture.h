#pragma once
// Shared set-up of the city screen tests: the application launched with the
// home page's tips seen, the network reachable, the headless driver for
// taps and waits, and helpers to open the city management overlay and reach
// its two lists.
//
//   class MyTest : public kest::testing::CityScreensTest {};
//   TEST_F(MyTest, X) {
//       launchWithoutCity();
//       openCityManagement();
//       run("tap-text 北京");
//   }

#include "tests/support/app_fixture.h"
#include "tests/support/network_status.h"
#include "tests/support/test_driver.h"

#include "citydata/change_city_view_controller.h"
#include "citydata/city_table_view_controller.h"
#include "citydata/manage_table_view_controller.h"
#include "online/connection.h"
#include "platform/ui/headless_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace kest::testing {

class CityScreensTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        driver.setShotsDirectory(shotsDirectory());
        forceConnectionStatus(2);
        Registry::markTipSeen(DefaultsKey::kIsHomePageTip);
        Registry::markTipSeen(DefaultsKey::kIsDownloadTip);
    }

    // Runs one driver command and expects it to succeed.
    void run(const std::string& line) {
        ASSERT_EQ(driver.run(line), HeadlessDriver::kOk) << line << ": " << driver.lastError();
    }

    // A first launch: no city saved, so the city management overlay opens.
    void launchWithoutCity() {
        launchReachable();
        run("wait 1");
    }

    // Launches; the network counts as reachable from then on (no monitor
    // runs to report otherwise).
    void launchReachable() {
        launch();
        forceConnectionStatus(2);
    }

    // Opens the city management overlay (also when a city is set) and waits
    // until its lists are built.
    void openCityManagement() {
        if (!app->isPresented()) app->presentViewType(kOverlayChangeCity, false, nullptr);
        run("wait 1");
        ASSERT_TRUE(screen());
        ASSERT_TRUE(chooser()) << "the lists are built when the first check has reported";
    }

    ChangeCityViewController* screen() const { return app->changeCityViewController().get(); }
    CityTableViewController* chooser() const { return screen() ? screen()->cityController().get() : nullptr; }
    ManageTableViewController* manager() const { return screen() ? screen()->manageController().get() : nullptr; }

    // The chooser's row showing `city` (visible on screen), or null.
    TableViewCell* chooserRow(const std::string& city) {
        window().layoutTree();
        for (const auto& cell : chooser()->tableView()->visibleCells()) {
            auto* label = cell->viewWithTagAs<Label>(CityTableViewController::kNameTag);
            if (label && label->text() == city) return cell.get();
        }
        return nullptr;
    }

    // Taps the centre of a view as a person would.
    void tapView(const View* v) {
        window().layoutTree();
        window().tap(v->convertRectTo(v->bounds(), nullptr).center());
        loop.runPending();
    }

    TestDriver driver;
};

}  // namespace kest::testing
