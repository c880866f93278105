// A person puts a newer package of the current city into Documents, opens a
// city screen, which installs it, goes back and types into the transfer
// tab's start field: the suggestions come from the installed database. They
// do as well when the screen went before the installation reported, whether
// it installed a package of Documents or a download.

#include "tests/support/transfer_tab_fixture.h"

#include "citydata/change_city_view_controller.h"
#include "citydata/download_db_view_controller.h"
#include "store/database_file_control.h"
#include "store/update_control.h"
#include "tests/support/fake_update_server.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace city_package_import_test {

using namespace kest;
using namespace kest::testing;

constexpr const char* kOldName = "南京东路";
constexpr const char* kNewName = "南京新路";
constexpr const char* kNewVersion = "20250101";

// Waits, with the main loop not served, until a file named `name` is renamed
// into `folder`: what the main thread would do next waits meanwhile. The
// watch starts when the object is made.
class RenameWatch {
public:
    RenameWatch(const std::filesystem::path& folder, std::string name)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)) {
        if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RenameWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    RenameWatch(const RenameWatch&) = delete;
    RenameWatch& operator=(const RenameWatch&) = delete;

    bool valid() const { return fd_ >= 0; }

    // True once the rename was seen; false after kHangGuardSeconds.
    bool wait() {
        using Clock = std::chrono::steady_clock;
        const auto guard = Clock::now() + std::chrono::duration<double>(kHangGuardSeconds);
        while (fd_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(guard - Clock::now()).count();
            if (left <= 0) return false;
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, int(left)) <= 0) continue;
            alignas(inotify_event) char buffer[4096];
            const ssize_t length = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && name_ == event->name) return true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    int fd_;
    std::string name_;
};

class CityPackageImportTest : public TransferTabTest {
protected:
    void buildCity(CityDbBuilder& b) override {
        buildTabCity(b);
        b.lastdate("20240101");
    }
    void TearDown() override {
        if (server) server->releaseAll();
        TransferTabTest::TearDown();
        if (server) {
            server.reset();
            restoreServiceHost("UpdateServiceHost");
        }
    }

    // The tab city of a newer version in which station 2 is renamed, written
    // into `dir`; the bytes of the database.
    std::string writeNewerCity(const CityTestDir& dir) {
        CityDbBuilder b;
        buildTabCity(b);
        b.lastdate(kNewVersion);
        for (auto& station : b.content().stations)
            if (station.name == kOldName) station.name = kNewName;
        newerDatabase_ = b.write(dir / kTabCity);
        return Files::read(newerDatabase_).value_or("");
    }

    // Puts "shanghai.bus" into Documents: the newer tab city.
    void putNewerPackageIntoDocuments() {
        const std::string bytes = writeNewerCity(dir_);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(
            Files::writeAtomic(Paths::documents() / "shanghai.bus", makeZipArchive({{kTabCity, bytes, {}, {}}})));
    }

    // Offers the newer tab city from a fake update server.
    void offerNewerCity() {
        ASSERT_FALSE(writeNewerCity(dir_).empty());
        server = std::make_unique<FakeUpdateServer>(newerDatabase_);
        server->addCity(kTabCity, kNewVersion);
        ::setenv("KEST_INFO_UpdateServiceHost", server->baseUrl().c_str(), 1);
    }

    // Takes the offline package screen off the navigation stack and lets it
    // go in one turn of the main loop: nothing it started reaches it after.
    void leaveAtOnce(std::shared_ptr<DownloadDBViewController>& screen) {
        const std::weak_ptr<DownloadDBViewController> gone = screen;
        nav->popViewController(false);
        screen.reset();
        ASSERT_TRUE(gone.expired()) << "the screen is gone";
        ASSERT_EQ(nav->topViewController(), home.get());
    }

    // The newer tab city is installed, and the start field's suggestions
    // come from it.
    void expectNewerCityAnswers(const std::string& shot) {
        EXPECT_EQ(UpdateControl::getCityVersion(kTabCity).value_or(""), kNewVersion);
        typeInto(*tab->startStationField(), "南京");
        EXPECT_EQ(rows(), (std::vector<std::string>{std::string(kNewName) + " | 1路/地铁2号线"}));
        EXPECT_TRUE(app->localDB());
        EXPECT_EQ(app->stationIdWithName(kOldName), 0) << "the network of the old file is gone";
        keepShot(shot);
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
        EXPECT_EQ(UpdateControl::getCityVersion(kTabCity).value_or(""), kNewVersion);
        keepShot(shot + "_open");
        back();
        advance(1);
        expectNewerCityAnswers(shot + "_suggestions");
    }

    std::unique_ptr<FakeUpdateServer> server;

private:
    CityTestDir dir_;
    std::filesystem::path newerDatabase_;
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

// The person leaves the offline package screen while it still imports the
// package: the installation reloads the current city all the same.
TEST_F(CityPackageImportTest, APackageImportedAfterItsScreenWentIsWhatTheSuggestionsRead) {
    launchCity(false);
    ASSERT_GT(app->stationIdWithName(kOldName), 0);
    putNewerPackageIntoDocuments();

    auto screen = std::make_shared<DownloadDBViewController>();
    nav->pushViewController(screen, false);
    ASSERT_TRUE(screen->isViewLoaded()) << "the import has started";
    leaveAtOnce(screen);
    advance(1);
    EXPECT_FALSE(Files::exists(Paths::documents() / "shanghai.bus")) << "the package was installed";
    expectNewerCityAnswers("city_package_import_screen_gone");
}

// An update of the current city whose screen went once the new file was in
// place but before the download reported: the city is reloaded all the same.
TEST_F(CityPackageImportTest, ADownloadInstalledAfterItsScreenWentIsWhatTheSuggestionsRead) {
    offerNewerCity();
    server->setPackageMode(kTabCity, FakeUpdateServer::PackageMode::Slow);
    launchCity(false);
    ASSERT_GT(app->stationIdWithName(kOldName), 0);

    auto screen = std::make_shared<DownloadDBViewController>();
    nav->pushViewController(screen, false);
    advance(1);
    ASSERT_EQ(screen->updateList().size(), 1u) << "the check offers the newer city";
    screen->chooseAction("更新", kTabCityName);
    ASSERT_TRUE(server->waitForHeld(1));
    RenameWatch installed(Paths::caches() / DatabaseFileControl::dbFolder(), kTabCity);
    ASSERT_TRUE(installed.valid());
    server->release();
    ASSERT_TRUE(installed.wait()) << "the new file replaced the old one";
    leaveAtOnce(screen);
    advance(1);
    EXPECT_EQ(server->packageRequests().size(), 1u);
    expectNewerCityAnswers("city_package_download_screen_gone");
}

}  // namespace city_package_import_test
