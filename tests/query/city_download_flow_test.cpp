// A new user against the fake update server: chooses 北京 among the hot
// cities, queues its download, watches it in the manage tab, enables the
// database and gets offline answers; two cities queued at once download one
// after the other, and a failed one does not stop the next.

#include "tests/citydata/city_screens_fixture.h"

#include "citydata/check_update_view_controller.h"
#include "core/city_db_control.h"
#include "query/query_line_view_controller.h"
#include "query/center_view_controller.h"
#include "platform/ui/progress_hud.h"
#include "store/database_file_control.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/fake_bus_service.h"
#include "tests/support/fake_update_server.h"
#include "tests/support/wait_until.h"
#include "tests/support/service_hosts_env.h"
#include "tests/support/network_status.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace city_download_flow_test {

using namespace kest;
using namespace kest::testing;

class CityDownloadFlowTest : public CityScreensTest {
protected:
    void SetUp() override {
        CityScreensTest::SetUp();
        ::setenv("KEST_INFO_UpdateServiceHost", server.baseUrl().c_str(), 1);
        server.addCity("beijing", "20240101");
        server.addCity("shanghai", "20240102");
    }
    void TearDown() override {
        server.releaseAll();
        CityScreensTest::TearDown();
        restoreServiceHost("UpdateServiceHost");
    }

    // Taps the download button of a city's row in the chooser.
    void tapDownload(const std::string& city) {
        TableViewCell* row = chooserRow(city);
        ASSERT_TRUE(row) << city;
        View* button = row->viewWithTag(CityTableViewController::kDownloadButtonTag);
        ASSERT_TRUE(button && !button->isHidden()) << city;
        tapView(button);
    }

    // A new user downloads 北京 and enables its database from the manage tab.
    void downloadAndEnableBeijing() {
        launchWithoutCity();
        openCityManagement();
        tapDownload("北京");
        run("wait 1");
        run("tap-text " + std::string(ChangeCityViewController::kManageTabTitle));
        run("tap-text 北京");
        run("tap-text 启用数据库");
        run("wait 2");
    }

    // Texts of the manager's row views with `tag`, row by row.
    std::string managerText(int row, int tag) {
        window().layoutTree();
        auto cell = manager()->tableView()->cellForRow(IndexPath{0, row});
        auto* label = cell ? cell->viewWithTagAs<Label>(tag) : nullptr;
        return label ? label->text() : std::string();
    }

    // 北京 and 上海 queued; 北京's package is held half way.
    void queueBeijingHeldAndShanghai() {
        server.setPackageMode("beijing", FakeUpdateServer::PackageMode::Slow);
        launchWithoutCity();
        openCityManagement();
        tapDownload("北京");
        tapDownload("上海");
        run("wait 0.5");
        ASSERT_TRUE(server.waitForHeld(1));
        run("wait 0.2");
    }

    std::vector<std::string> requestedPackages() const {
        std::vector<std::string> names;
        for (const auto& r : server.packageRequests()) names.push_back(r.path.substr(r.path.rfind('/') + 1));
        return names;
    }

    FakeUpdateServer server;
};

TEST_F(CityDownloadFlowTest, ANewUserChoosesBeijingDownloadsItAndGetsOfflineAnswers) {
    launchWithoutCity();
    openCityManagement();

    // 北京 among the hot cities: online, overlay closed.
    TableViewCell* beijing = chooserRow("北京");
    ASSERT_TRUE(beijing);
    tapView(beijing);
    run("wait 1");
    ASSERT_EQ(app->currentCity().value_or(""), "北京");
    EXPECT_TRUE(Registry::isOnLine());
    EXPECT_FALSE(app->isPresented());
    EXPECT_TRUE(app->stationNameWithId(1).empty()) << "no offline data yet";

    // Back in the overlay, the download button queues it; the package is
    // held half way so that the manage tab shows the running download.
    server.setPackageMode("beijing", FakeUpdateServer::PackageMode::Slow);
    openCityManagement();
    tapDownload("北京");
    run("expect-text 准备下载北京城市数据");
    run("wait 0.5");
    ASSERT_TRUE(server.waitForHeld(1));
    run("wait 0.2");
    EXPECT_EQ(screen()->waitingArray(), std::vector<std::string>{"北京"});
    EXPECT_TRUE(manager()->isDownloading());
    TableViewCell* queued = chooserRow("北京");
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->viewWithTagAs<Label>(CityTableViewController::kStatusTag)->text(), "正在下载...");
    EXPECT_FALSE(queued->viewWithTag(CityTableViewController::kManageButtonTag)->isHidden());

    run("tap-text " + std::string(ChangeCityViewController::kManageTabTitle));
    ASSERT_TRUE(screen()->isManageTabInFront());
    // The first half's progress report reaches the main queue once the client
    // has read it, whatever the machine's load.
    ASSERT_TRUE(waitUntil([&] { return managerText(0, ManageTableViewController::kPercentTag) != "0%"; }));
    EXPECT_EQ(managerText(0, ManageTableViewController::kDownloadingNameTag), "北京");
    const auto expected = ManageTableViewController::progressTexts(
        double(server.announcedSize("beijing")),
        DatabaseFileControl::progressPercent(manager()->runningTask()->receivedBytes(),
                                             server.announcedSize("beijing")));
    EXPECT_EQ(managerText(0, ManageTableViewController::kSizeTag), expected.size);
    EXPECT_EQ(managerText(0, ManageTableViewController::kPercentTag), expected.percent);
    EXPECT_NE(expected.percent, "0%") << "half the package has arrived";
    keepShot("city_manage_tab_during_download");

    server.release();
    run("wait 1");
    EXPECT_TRUE(screen()->waitingArray().empty());
    EXPECT_FALSE(manager()->isDownloading());
    EXPECT_EQ(screen()->downloadedArray(), std::vector<std::string>{"北京"});
    EXPECT_EQ(managerText(0, ManageTableViewController::kNameTag), "北京");
    EXPECT_EQ(managerText(0, ManageTableViewController::kStatusTag), "完成");
    EXPECT_EQ(ChangeCityViewController::getDownloadedCityData(), std::vector<std::string>{"beijing"});

    // "启用数据库" on the installed row: offline with 北京's data.
    run("tap-text 北京");
    run("tap-text 启用数据库");
    run("wait 2");
    EXPECT_FALSE(app->isPresented());
    EXPECT_TRUE(app->localDB());
    EXPECT_FALSE(Registry::isOnLine());
    EXPECT_EQ(app->currentCity().value_or(""), "北京");
    EXPECT_FALSE(app->stationNameWithId(1).empty()) << "answers from the downloaded database";
    std::set<Value> lines;
    app->searchLineWithString("1", lines);
    EXPECT_FALSE(lines.empty());
}

// The current city updated from the manage tab's "更新": the offline
// answers come from the new database at once, not from the network loaded
// before the update (whose ids the new file no longer matches).
TEST_F(CityDownloadFlowTest, UpdatingTheCurrentCityFromTheManageTabReloadsItsOfflineData) {
    downloadAndEnableBeijing();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app->localDB());
    ASSERT_GT(app->stationIdWithName("南湖村广场"), 0);

    // A newer package in which the station was renamed.
    CityTestDir dir;
    const auto renamed = dir / "renamed.sqlite";
    std::filesystem::copy_file(FakeUpdateServer::demoCityDatabase(), renamed);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(renamed.c_str(), &db), SQLITE_OK);
    const int renamedRows = sqlite3_exec(db, "update station set name = '南湖新村广场' where name = '南湖村广场'",
                                         nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(renamedRows, SQLITE_OK);
    FakeUpdateServer newer(renamed);
    newer.addCity("beijing", "20250101");
    ::setenv("KEST_INFO_UpdateServiceHost", newer.baseUrl().c_str(), 1);

    openCityManagement();
    screen()->refreshButtonPressed();
    run("wait 1");
    run("expect-text 有1个城市有新数据库，请即时更新");
    run("tap-text 确定");
    run("wait 0.5");
    run("tap-text " + std::string(ChangeCityViewController::kManageTabTitle));
    run("tap-text 北京");
    run("tap-text 更新");
    run("wait 2");
    ASSERT_EQ(newer.packageRequests().size(), 1u);
    EXPECT_TRUE(app->localDB());
    EXPECT_GT(app->stationIdWithName("南湖新村广场"), 0) << "the new database is loaded";
    EXPECT_EQ(app->stationIdWithName("南湖村广场"), 0) << "the old network is gone";
    ::setenv("KEST_INFO_UpdateServiceHost", server.baseUrl().c_str(), 1);
}

struct QueueCase {
    const char* name;
    FakeUpdateServer::PackageMode first;
    std::vector<std::string> installed;
    bool failureTip;
};

class CityQueueTest : public CityDownloadFlowTest, public ::testing::WithParamInterface<QueueCase> {};

TEST_P(CityQueueTest, TwoQueuedCitiesDownloadOneAfterTheOther) {
    const QueueCase& c = GetParam();
    server.setPackageMode("beijing", c.first);
    server.setPackageMode("shanghai", FakeUpdateServer::PackageMode::Slow);
    launchWithoutCity();
    openCityManagement();
    tapDownload("北京");
    tapDownload("上海");
    EXPECT_EQ(screen()->waitingArray(), (std::vector<std::string>{"北京", "上海"}));

    // 上海 is held half way; 北京 has ended before it started.
    run("wait 0.5");
    ASSERT_TRUE(server.waitForHeld(1));
    run("wait 0.2");
    EXPECT_EQ(requestedPackages(),
              (std::vector<std::string>{"beijing_20240101.data.zip", "shanghai_20240102.data.zip"}));
    EXPECT_EQ(screen()->waitingArray(), std::vector<std::string>{"上海"});
    EXPECT_TRUE(manager()->isDownloading());
    if (c.failureTip) {
        EXPECT_EQ(app->tipHUD()->detailsLabelText(), ManageTableViewController::kFailedTip);
    }

    server.release();
    run("wait 1");
    EXPECT_TRUE(screen()->waitingArray().empty());
    EXPECT_FALSE(manager()->isDownloading());
    EXPECT_EQ(screen()->downloadedArray(), c.installed);
    EXPECT_EQ(server.packageRequests().size(), 2u) << "each city once";
}

INSTANTIATE_TEST_SUITE_P(
    Queue, CityQueueTest,
    ::testing::Values(QueueCase{"BothInstalled", FakeUpdateServer::PackageMode::Good, {"北京", "上海"}, false},
                      QueueCase{"FailedTransferGoesOn", FakeUpdateServer::PackageMode::Status500, {"上海"}, true},
                      QueueCase{"RefusedPackageGoesOn", FakeUpdateServer::PackageMode::NotZip, {"上海"}, true}),
    [](const ::testing::TestParamInfo<QueueCase>& info) { return std::string(info.param.name); });

// A refresh that reached no server says so, never that the data is newest.
TEST_F(CityDownloadFlowTest, ARefreshThatReachesNoServerSaysItFailed) {
    launchWithoutCity();
    openCityManagement();
    tapDownload("北京");
    run("wait 1");
    server.setCheckMode(FakeUpdateServer::CheckMode::Fail);
    screen()->refreshButtonPressed();
    run("wait 1");
    EXPECT_EQ(lastAlert() ? lastAlert()->message() : "(no alert)", CheckUpdateViewController::kNoNetworkText);
    keepShot("city_refresh_failed");
    run("tap-text 确定");
    run("wait 0.5");
}

// A first run whose refresh fails before the lists are built: the alert
// and the first-run download tip come together, and the alert stays above
// the tip, so the alert is answered first and the tip waits for its own tap.
TEST_F(CityDownloadFlowTest, AFailedRefreshAlertStaysAboveTheDownloadTip) {
    Registry::remove(DefaultsKey::kIsDownloadTip);
    ASSERT_TRUE(Files::copy(FakeUpdateServer::demoCityDatabase(), home.cityDbPath("beijing")));
    server.setCheckMode(FakeUpdateServer::CheckMode::Fail);
    launchReachable();
    ASSERT_TRUE(screen());
    ASSERT_FALSE(chooser()) << "the refresh must come before the first check reports";
    tapView(screen()->refreshButton().get());
    run("wait 1");
    ASSERT_TRUE(chooser());
    ASSERT_TRUE(window().viewWithTag(kDownloadTipTag)) << "the tip comes with the lists";
    ASSERT_TRUE(lastAlert());
    EXPECT_EQ(lastAlert()->message(), CheckUpdateViewController::kNoNetworkText);
    keepShot("city_refresh_failed_with_tip");
    run("tap-text 确定");
    run("wait 0.5");
    EXPECT_TRUE(AlertView::visibleAlerts().empty()) << "the alert took the tap";
    EXPECT_TRUE(window().viewWithTag(kDownloadTipTag)) << "the tip still waits for its own tap";
    tapView(window().viewWithTag(kDownloadTipTag));
    run("wait 0.5");
    EXPECT_FALSE(window().viewWithTag(kDownloadTipTag));
    EXPECT_TRUE(Registry::tipSeen(DefaultsKey::kIsDownloadTip));
}

// Deleting the current city's database after a refresh: the application is
// online, the bar's switch says so, the saved setting too, no check that
// nobody asked for reports, and the line tab shows the online catalogue.
TEST_F(CityDownloadFlowTest, DeletingTheCurrentCitysDatabaseLeavesModeSwitchSettingAndTabsAgreeing) {
    FakeBusService bus(FakeUpdateServer::demoCityDatabase(), "beijing");
    ::setenv("KEST_INFO_BusServiceHost", bus.baseUrl().c_str(), 1);
    downloadAndEnableBeijing();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app->localDB());
    ASSERT_FALSE(Registry::isOnLine());

    openCityManagement();
    screen()->refreshButtonPressed();
    run("wait 1");
    run("expect-text 当前数据已是最新");
    run("tap-text 确定");
    run("wait 0.5");
    run("tap-text " + std::string(ChangeCityViewController::kManageTabTitle));
    run("tap-text 北京");
    run("tap-text 删除");
    run("wait 0.5");
    run("tap-text 删除");  // the alert's button
    run("wait 2");
    EXPECT_TRUE(AlertView::visibleAlerts().empty()) << "no report of a check nobody asked for";
    EXPECT_FALSE(app->localDB());
    EXPECT_TRUE(Registry::isOnLine());
    ASSERT_TRUE(app->centerNavigationController()->onOffLineButton());
    EXPECT_FALSE(app->centerNavigationController()->onOffLineButton()->isSelected()) << "the switch shows 在线";
    keepShot("city_deleted_current_manage_tab");
    screen()->backButtonPressed();
    run("wait 2");
    app->centerViewController()->tabButtonPressed(CenterViewController::kLineTabTag);
    run("wait 1");
    EXPECT_FALSE(app->onlineLineKinds().empty()) << "the online catalogue came";
    EXPECT_EQ(driver.run(std::string("expect-text ") + QueryLineViewController::kLoadingCategories),
              HeadlessDriver::kExpectationFailed);
    run("expect-text " + app->onlineLineKinds().front().get<std::string>());
    keepShot("city_deleted_current_home");
    restoreServiceHost("BusServiceHost");
}

TEST_F(CityDownloadFlowTest, CancellingTheRunningDownloadStartsTheNextAndLeavesNothing) {
    queueBeijingHeldAndShanghai();
    if (HasFatalFailure()) return;
    run("tap-text " + std::string(ChangeCityViewController::kManageTabTitle));
    EXPECT_EQ(managerText(1, ManageTableViewController::kStatusTag), "等待下载");
    window().layoutTree();
    tapView(manager()->tableView()->cellForRow(IndexPath{0, 0}).get());
    run("tap-text 取消下载");
    server.releaseAll();
    run("wait 1");
    // 上海 was started after 北京 was cancelled, and installed.
    EXPECT_TRUE(screen()->waitingArray().empty());
    EXPECT_EQ(screen()->downloadedArray(), std::vector<std::string>{"上海"});
    EXPECT_FALSE(DatabaseFileControl::checkDBFileExistWithPath(DatabaseFileControl::dbFolder(), "beijing"));
    // Nothing of the cancelled package is left in the city folder.
    for (const auto& entry : Files::listRecursive(Paths::caches() / DatabaseFileControl::dbFolder()))
        EXPECT_EQ(entry.find("beijing"), std::string::npos) << entry;
}

TEST_F(CityDownloadFlowTest, TheChoosersManageButtonActsOnThatCitysOwnRow) {
    queueBeijingHeldAndShanghai();
    if (HasFatalFailure()) return;
    // 上海 waits behind 北京; its manage button opens the sheet for its own row.
    TableViewCell* shanghai = chooserRow("上海");
    ASSERT_TRUE(shanghai);
    View* manage = shanghai->viewWithTag(CityTableViewController::kManageButtonTag);
    ASSERT_TRUE(manage && !manage->isHidden());
    tapView(manage);
    EXPECT_TRUE(screen()->isManageTabInFront());
    ASSERT_TRUE(manager()->downloadIndexPath());
    EXPECT_EQ(manager()->downloadIndexPath()->row, 1);
    run("wait 0.5");
    run("tap-text 取消下载");
    run("wait 0.2");
    EXPECT_EQ(screen()->waitingArray(), std::vector<std::string>{"北京"}) << "only 上海 left the queue";
    EXPECT_TRUE(manager()->isDownloading()) << "北京 goes on";
    EXPECT_TRUE(manager()->runningTask());
    server.release();
    run("wait 1");
    EXPECT_EQ(screen()->downloadedArray(), std::vector<std::string>{"北京"});
    EXPECT_EQ(server.packageRequests().size(), 1u);
}

// Without an answer from the update server or without a connection the city
// silently stays at the head of the queue for the next try.
struct HeadCase {
    const char* name;
    FakeUpdateServer::CheckMode check;
    int reachability;
};

class CityQueueHeadTest : public CityDownloadFlowTest, public ::testing::WithParamInterface<HeadCase> {};

TEST_P(CityQueueHeadTest, TheCityStaysAtTheHeadSilentlyAndIsTriedAgain) {
    const HeadCase& c = GetParam();
    launchWithoutCity();
    openCityManagement();
    run("tap-text " + std::string(ChangeCityViewController::kManageTabTitle));
    server.setCheckMode(c.check);
    forceConnectionStatus(c.reachability);
    screen()->addDownloadCity("北京");
    run("wait 1");
    EXPECT_EQ(screen()->waitingArray(), std::vector<std::string>{"北京"}) << "kept at the head";
    EXPECT_FALSE(manager()->isDownloading());
    EXPECT_TRUE(server.packageRequests().empty());
    EXPECT_TRUE(!app->tipHUD() || app->tipHUD()->detailsLabelText() != ManageTableViewController::kFailedTip)
        << "no message";
    EXPECT_EQ(managerText(0, ManageTableViewController::kPercentTag), "0%");
    run(std::string("shot city_queue_head_kept_") + c.name);

    // The next start of the queue tries it again.
    server.setCheckMode(FakeUpdateServer::CheckMode::Normal);
    forceConnectionStatus(2);
    screen()->addDownloadCity("上海");
    run("wait 2");
    EXPECT_TRUE(screen()->waitingArray().empty());
    EXPECT_EQ(std::set<std::string>(screen()->downloadedArray().begin(), screen()->downloadedArray().end()),
              (std::set<std::string>{"北京", "上海"}));
}

INSTANTIATE_TEST_SUITE_P(Head, CityQueueHeadTest,
                         ::testing::Values(HeadCase{"NoAnswer", FakeUpdateServer::CheckMode::Fail, 2},
                                           HeadCase{"GarbageAnswer", FakeUpdateServer::CheckMode::Garbage, 2},
                                           HeadCase{"NoConnection", FakeUpdateServer::CheckMode::Normal, 0}),
                         [](const ::testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

}  // namespace city_download_flow_test
