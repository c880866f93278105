// A person puts a newer package of the current city into Documents, opens a
// city screen, which installs it, goes back and types into the transfer
// tab's start field: the suggestions come from the installed database.

#include "tests/support/transfer_tab_fixture.h"

#include "citydata/change_city_view_controller.h"
#include "citydata/download_db_view_controller.h"
#include "store/database_file_control.h"
#include "store/update_control.h"
#include "tests/support/fake_update_server.h"

#include <functional>
#include <string>
#include <vector>

namespace city_package_import_test {

using namespace kest;
using namespace kest::testing;

constexpr const char* kOldName = "南京东路";
constexpr const char* kNewName = "南京新路";

class CityPackageImportTest : public TransferTabTest {
protected:
    void buildCity(CityDbBuilder& b) override {
        buildTabCity(b);
        b.lastdate("20240101");
    }

    // Puts "shanghai.bus" into Documents: the tab city of a newer version in
    // which station 2 is renamed.
    void putNewerPackageIntoDocuments() {
        CityDbBuilder b;
        buildTabCity(b);
        b.lastdate("20250101");
        for (auto& station : b.content().stations)
            if (station.name == kOldName) station.name = kNewName;
        CityTestDir dir;
        const auto database = b.write(dir / kTabCity);
        const std::string bytes = Files::read(database).value_or("");
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(
            Files::writeAtomic(Paths::documents() / "shanghai.bus", makeZipArchive({{kTabCity, bytes, {}, {}}})));
    }

    // Opens a city screen with `open`, goes back with `back`, then types the
    // start of the renamed station into the start field.
    void importThroughScreen(const std::string& shot, const std::function<void()>& open,
                             const std::function<void()>& back) {
        launchCity(false);
        ASSERT_GT(app->stationIdWithName(kOldName), 0);
        putNewerPackageIntoDocuments();

        open();
        advance(1);
        EXPECT_FALSE(Files::exists(Paths::documents() / "shanghai.bus")) << "the package was installed";
        EXPECT_EQ(UpdateControl::getCityVersion(kTabCity).value_or(""), "20250101");
        keepShot(shot + "_open");
        back();
        advance(1);

        typeInto(*tab->startStationField(), "南京");
        EXPECT_EQ(rows(), (std::vector<std::string>{std::string(kNewName) + " | 1路/地铁2号线"}));
        EXPECT_TRUE(app->localDB());
        EXPECT_EQ(app->stationIdWithName(kOldName), 0) << "the network of the old file is gone";
        keepShot(shot + "_suggestions");
    }
};

TEST_F(CityPackageImportTest, ThePackageInstalledByTheCityManagementScreenIsWhatTheSuggestionsRead) {
    importThroughScreen(
        "city_package_import_management",
        [this] {
            // The city button of the home bar opens the city management overlay.
            run(std::string("tap-text ") + kTabCityName + " ▾");
            advance(1);
            run(std::string("expect-text ") + ChangeCityViewController::kTitle);
        },
        [this] {
            ASSERT_TRUE(app->defaultViewController());
            tapView(app->defaultViewController()->leftButton().get());
            ASSERT_FALSE(app->isPresented());
        });
}

TEST_F(CityPackageImportTest, ThePackageInstalledByTheOfflinePackageScreenIsWhatTheSuggestionsRead) {
    std::shared_ptr<DownloadDBViewController> screen;
    importThroughScreen(
        "city_package_import_offline_packages",
        [this, &screen] {
            screen = std::make_shared<DownloadDBViewController>();
            nav->pushViewController(screen, false);
            advance(1);
            run(std::string("expect-text ") + kTabCityName + "(");
        },
        [this, &screen] {
            screen->btnBack_onTouchUpInside();
            advance(1);
            ASSERT_EQ(nav->topViewController(), home.get());
        });
}

}  // namespace city_package_import_test
