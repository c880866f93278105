#pragma once
// The transfer tab driven on the home page of a launched application whose
// current city is a small city written by CityDbBuilder ("testcity",
// 测试市), offline from its database or online against the fake bus
// service on 127.0.0.1 answering from the same database.

#include "core/history.h"
#include "geo/go_home.h"
#include "platform/foundation/paths.h"

#include <sqlite3.h>
#include "geo/map_control.h"
#include "online/connection.h"
#include "online/user_control.h"
#include "platform/ui/progress_hud.h"
#include "platform/foundation/reachability.h"
#include "platform/services/analytics.h"
#include "platform/ui/headless_driver.h"
#include "query/query_transfer_view_controller.h"
#include "results/transfer_result_view_controller.h"
#include "tests/support/center_nav_fixture.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/fake_bus_service.h"
#include "tests/support/wait_until.h"
#include "tests/support/service_hosts_env.h"
#include "tests/support/network_status.h"
#include "tests/support/test_driver.h"

#include <memory>
#include <string>

namespace kest::testing {

inline constexpr const char* kTabCity = "shanghai";
inline constexpr const char* kTabCityName = "上海";

// The tab city and eleven more stations: ten named 新村A0..新村A9 and 新村B.
inline void buildManyStationsCity(CityDbBuilder& b) {
    buildTabCity(b);
    for (int i = 0; i < 10; ++i) {
        b.station(7 + i, "新村A" + std::to_string(i), "XINCUNA" + std::to_string(i));
        b.stop(7 + i, 2, 4 + i);
    }
    b.station(17, "新村B", "XINCUNB").stop(17, 2, 14);
}

class TransferTabTest : public HomeTest {
protected:
    void TearDown() override {
        if (bus) bus->releaseAll();
        HomeTest::TearDown();
        MapControl::sharedMap().reset();
        if (bus) {
            bus.reset();
            restoreServiceHost("BusServiceHost");
        }
    }

    // The city as built by `build` (the default: buildTabCity).
    virtual void buildCity(CityDbBuilder& b) { buildTabCity(b); }
    // Called with the fake bus service before the application launches.
    virtual void prepareBus(FakeBusService&) {}

    // Launches on the city, offline from its database or online against the
    // fake bus service; the network is reachable (status 2) unless told.
    void launchCity(bool online, int reachability = 2) {
        CityDbBuilder b;
        buildCity(b);
        const auto db = AppTest::home.install(b, kTabCity);
        if (online) {
            bus = std::make_unique<FakeBusService>(db, kTabCity);
            ::setenv("KEST_INFO_BusServiceHost", bus->baseUrl().c_str(), 1);
            prepareBus(*bus);
        }
        Registry::markTipSeen(DefaultsKey::kIsHomePageTip);
        Registry::markTipSeen(DefaultsKey::kIsDownloadTip);
        Registry::setString(DefaultsKey::kECity, kTabCity);
        Registry::setString(DefaultsKey::kMCity, kTabCityName);
        Registry::setBoolean(DefaultsKey::kIsOnLine, online);
        launch();
        reportReachability(reachability);
        advance(3);
        nav = app->centerNavigationController();
        home = app->centerViewController();
        ASSERT_TRUE(home);
        tab = home->transferViewController();
        ASSERT_TRUE(tab);
        ASSERT_EQ(app->localDB(), !online);
    }

    void locateUserAt(double lat, double lon) {
        MapControl::sharedMap().setLocationSource([lat, lon] {
            return std::optional<Coordinate>(Coordinate{lat, lon});
        });
        MapControl::sharedMap().WhereAmI(nullptr);
        advance(0.1);
        ASSERT_TRUE(MapControl::sharedMap().cacheUserLocation());
    }

    // Runs driver commands on the window.
    void run(const std::string& script) {
        window().layoutTree();
        TestDriver driver(Application::shared().window());
        ASSERT_EQ(driver.run(script), HeadlessDriver::kOk) << script << ": " << driver.lastError();
        window().layoutTree();
    }

    // Starts editing a field and types a text into it.
    void typeInto(CustomTextField& field, const std::string& text) {
        tapView(&field);
        run("type " + text);
    }

    // Waits for the delayed search and the fake service's replies.
    void settleSearch() {
        advance(CustomViewController::adjustsForStatusBar() ? 0.6 : 0.6);
        EXPECT_TRUE(waitUntil([] { return UserControl::sharedInstance().networkActivityCount() == 0; }));
        loop.runPending();
        window().layoutTree();
    }

    // Waits for the delayed search and for the replies until `done` holds; a
    // reply that starts another request is followed too.
    void settleSearchUntil(const std::function<bool()>& done) {
        advance(0.6);
        ASSERT_TRUE(waitUntil([&done] { return UserControl::sharedInstance().networkActivityCount() == 0 && done(); }));
        loop.runPending();
        window().layoutTree();
    }

    // The texts of the list's rows: name and second line joined by " | ".
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        TableView& list = *tab->listTableView();
        window().layoutTree();
        for (int r = 0; r < list.numberOfRows(0); ++r) {
            auto cell = list.cellForRow(IndexPath{0, r});
            if (!cell) {
                list.scrollToRow(IndexPath{0, r}, TableViewScrollPosition::Top, false);
                window().layoutTree();
                cell = list.cellForRow(IndexPath{0, r});
            }
            if (!cell) {
                out.push_back("(off screen)");
                continue;
            }
            const std::string name = cell->viewWithTagAs<Label>(QueryTransferViewController::kNameLabelTag)->text();
            const std::string second =
                cell->viewWithTagAs<Label>(QueryTransferViewController::kSecondLineLabelTag)->text();
            out.push_back(name.empty() ? cell->textLabel()->text() : second.empty() ? name : name + " | " + second);
        }
        return out;
    }

    void tapRow(int row) {
        TableView& list = *tab->listTableView();
        window().layoutTree();
        auto cell = list.cellForRow(IndexPath{0, row});
        ASSERT_TRUE(cell) << "row " << row;
        tapView(cell.get());
    }

    // The plan list pushed last, or null.
    TransferResultViewController* pushedResults() {
        return nav ? dynamic_cast<TransferResultViewController*>(nav->topViewController()) : nullptr;
    }

    std::string tipText() { return app->tipHUD() ? app->tipHUD()->detailsLabelText() : std::string(); }

    std::shared_ptr<QueryTransferViewController> tab;
    std::unique_ptr<FakeBusService> bus;
};

}  // namespace kest::testing
