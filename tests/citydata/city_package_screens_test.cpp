// The offline package screen and the update-all screen against the fake
// update server, driven as a person would, with screenshots of both and of
// the chooser with a province open.

#include "tests/citydata/city_screens_fixture.h"

#include "citydata/download_db_view_controller.h"
#include "citydata/update_all_database_view_controller.h"
#include "core/city_db_control.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/navigation_controller.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/progress_hud.h"
#include "store/city_database_rule.h"
#include "store/database_file_control.h"
#include "store/update_control.h"
#include "tests/support/fake_update_server.h"
#include "tests/support/wait_until.h"
#include "tests/support/service_hosts_env.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>

namespace city_package_screens_test {

using namespace kest;
using namespace kest::testing;

// Adds a fake update server to the city screen fixture, so that the update checks and package
// downloads of each screen are answered locally.
class CityPackageScreensTest : public CityScreensTest {
protected:
    void SetUp() override {
        // The update host variable is set after the base set-up and before any test body runs, so
        // every launch made inside a test already uses the fake server's base URL.
        CityScreensTest::SetUp();
        ::setenv("KEST_INFO_UpdateServiceHost", server.baseUrl().c_str(), 1);
    }
    void TearDown() override {
        // Any transfers that the fake still holds in Slow mode are released before the base
        // tear-down runs; the host variable is restored afterwards.
        server.releaseAll();
        CityScreensTest::TearDown();
        restoreServiceHost("UpdateServiceHost");
    }

    // Installs the package of `version` for a city as a download would leave it.
    void installCity(const std::string& pinyin, const std::string& version) {
        // Writes the exact bytes that the fake serves for `version` to the city's database path,
        // so a later version check sees that version as installed.
        ASSERT_TRUE(Files::writeAtomic(home.cityDbPath(pinyin), server.databaseBytes(version)));
    }

    // Launches with the demo city current and offline, and pushes `screen`
    // on the home page's navigation controller.
    void launchAndPush(const std::shared_ptr<ViewController>& screen) {
        // The demo city is installed and saved as current in offline mode before launch, so the
        // app starts with a local database; the screen is pushed only after the launch has had a
        // second to settle.
        installDemoCity();
        saveDemoCity(false);
        launchReachable();
        run("wait 1");
        app->centerNavigationController()->pushViewController(screen, false);
        run("wait 1");
    }

    // Per-city package modes (Good, Slow, Status500, WalkAndInfoOnly) decide whether a package
    // arrives, is held half way, fails, or holds a database that is not a city.
    FakeUpdateServer server;
};

TEST_F(CityPackageScreensTest, ChooserWithAProvinceOpen) {
    launchReachable();
    run("wait 1");
    // Opens the change-city overlay without animation; the wait lets its lists be built.
    app->presentViewType(kOverlayChangeCity, false, nullptr);
    run("wait 1");
    CityTableViewController* list = app->changeCityViewController()->cityController().get();
    ASSERT_TRUE(list);
    // Close the hot cities and open 广东.
    list->switchSection(1);
    // Province sections start at section 2, and the province entry for section s is read at index
    // s + 3. If no "kind" equals 广东, the value stays -1 and the ASSERT_GE below stops the test.
    int guangdong = -1;
    for (int s = 2; s < 2 + list->provinceSectionCount(); ++s)
        if (stringValue(member(list->provinceArray()[std::size_t(s + 3)], "kind")) == "广东") guangdong = s;
    ASSERT_GE(guangdong, 2);
    window().layoutTree();
    // The header is scrolled into view because tapView taps its centre in window coordinates;
    // laying out the tree before and after keeps the rects current.
    list->tableView()->setContentOffset(Point{0, list->tableView()->rectForHeader(guangdong).origin.y});
    window().layoutTree();
    View* header = list->tableView()->headerView(guangdong);
    ASSERT_TRUE(header);
    // The toggle's tag is the base tag plus the section number. Having more than five rows
    // afterwards shows that the province opened.
    tapView(header->viewWithTag(CityTableViewController::kHeaderToggleTagBase + guangdong));
    EXPECT_GT(list->tableView()->numberOfRows(guangdong), 5);
    run("expect-text 东莞");
    run("shot city_chooser_province_open");
}

TEST_F(CityPackageScreensTest, OfflinePackageScreenListsSizesUpdatesAndUsesACityInTheCurrentMode) {
    // The server's package is newer than the installed one, so the screen's update check should
    // find exactly one update.
    server.addCity("beijing", "20240301");  // newer than the installed one
    installCity("beijing", "20240101");
    auto screen = std::make_shared<DownloadDBViewController>();
    launchAndPush(screen);
    ASSERT_EQ(app->currentCity().value_or(""), "演示市");
    ASSERT_TRUE(app->localDB());
    EXPECT_FALSE(screen->dataTableView()->isHidden());
    // Besides the 北京 package installed here, the demo city installed by launchAndPush is also
    // listed.
    EXPECT_EQ(std::set<std::string>(screen->downloaded().begin(), screen->downloaded().end()),
              (std::set<std::string>{"北京", "演示市"}));
    const auto at = std::find(screen->downloaded().begin(), screen->downloaded().end(), "北京");
    // The same index is used for downloaded(), downloadedSize() and the table row, so these three
    // lists line up.
    const std::size_t index = std::size_t(at - screen->downloaded().begin());
    ASSERT_EQ(screen->updateList().size(), 1u) << "the check found 北京's newer package";
    // The size is shown with one decimal in MB; for example, a size of 5.04 renders as 北京(5.0MB).
    const std::string beijingRow = format("北京(%.1fMB)", double(screen->downloadedSize()[index]));
    run("expect-text " + beijingRow);
    EXPECT_EQ(screen->updateList().front().size, server.announcedSize("beijing"));
    window().layoutTree();
    auto cell = screen->dataTableView()->cellForRow(IndexPath{0, int(index)});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->detailTextLabel()->text(),
              format("更新包%.1fMB", double(server.announcedSize("beijing")) / 1024 / 1024));
    run("expect-text 已为您节省流量：");
    run("shot city_offline_packages");

    // The current city without update offers no sheet; 北京 offers all.
    EXPECT_TRUE(screen->sheetButtonsForCity("演示市").empty());
    EXPECT_EQ(screen->sheetButtonsForCity("北京"), (std::vector<std::string>{"使用", "更新", "删除", "返回"}));

    // "使用" offline loads 北京's own data (not only its name).
    const auto before = GlobalData::current();
    // Tapping the row opens the city's action sheet; the half-second wait lets it appear before 使用
    // is tapped.
    run("tap-text " + beijingRow);
    run("wait 0.5");
    run("tap-text 使用");
    run("wait 2");
    EXPECT_EQ(app->currentCity().value_or(""), "北京");
    EXPECT_EQ(app->eCity().value_or(""), "beijing");
    EXPECT_TRUE(app->localDB());
    EXPECT_FALSE(Registry::isOnLine());
    EXPECT_NE(GlobalData::current(), before) << "the city's database was loaded";
}

TEST_F(CityPackageScreensTest, UsingACityOnlineStaysOnline) {
    installCity("beijing", "20240101");
    auto screen = std::make_shared<DownloadDBViewController>();
    launchAndPush(screen);
    // Switches the demo city online first, so that choosing 北京 must keep online mode and not turn
    // on the local database.
    app->onOffLine(true, std::string("演示市"), [](bool) {});
    ASSERT_TRUE(Registry::isOnLine());
    screen->chooseAction("使用", "北京");
    run("wait 1");
    EXPECT_EQ(app->currentCity().value_or(""), "北京");
    EXPECT_TRUE(Registry::isOnLine());
    EXPECT_FALSE(app->localDB());
}

TEST_F(CityPackageScreensTest, ALeftDownloadRestartsWhenTheScreenComesBack) {
    server.addCity("beijing", "20240301");
    installCity("beijing", "20240101");
    auto screen = std::make_shared<DownloadDBViewController>();
    launchAndPush(screen);
    ASSERT_EQ(screen->updateList().size(), 1u);
    // In Slow mode the server holds the transfer after the first half, so waitForHeld(1) returns
    // once one request is stalled.
    server.setPackageMode("beijing", FakeUpdateServer::PackageMode::Slow);
    screen->chooseAction("更新", "北京");
    run("wait 0.5");
    ASSERT_TRUE(server.waitForHeld(1));
    // The first half has been sent; its progress report reaches the main
    // queue when the client has read it, whatever the machine's load.
    ASSERT_TRUE(waitUntil([&] { return screen->progress() > 0; }));
    run("wait 0.2");
    EXPECT_EQ(screen->currentDownCity().value_or(""), "北京");
    run("expect-text 已下载");

    // The management screen pushed over it: the download is cancelled and unmarked.
    screen->gotoDownload();
    run("wait 1");
    EXPECT_FALSE(screen->currentDownCity());
    // Pushing the management screen clears both the current download city and its file control.
    EXPECT_FALSE(screen->fileControl());
    // The held request is released and the mode is set to Good before popping, so the restarted
    // download can finish; two package requests in total are expected.
    server.releaseAll();
    server.setPackageMode("beijing", FakeUpdateServer::PackageMode::Good);
    // Popping the management screen brings the offline package screen back, which restarts the
    // queued download.
    app->centerNavigationController()->popViewController(false);
    run("wait 2");
    EXPECT_EQ(server.packageRequests().size(), 2u) << "started again from the queue's head";
    EXPECT_TRUE(screen->downloading().empty());
    EXPECT_EQ(UpdateControl::getCityVersion("beijing").value_or(""), "20240301");
}

TEST_F(CityPackageScreensTest, NothingInstalledShowsTheGuide) {
    // Nothing beyond the bare launch is installed here, so the table stays hidden and the usage
    // guide is shown instead.
    auto screen = std::make_shared<DownloadDBViewController>();
    launchReachable();
    run("wait 1");
    app->centerNavigationController()->pushViewController(screen, false);
    run("wait 1");
    EXPECT_TRUE(screen->dataTableView()->isHidden());
    run("expect-text 离线数据包使用说明：");
}

TEST_F(CityPackageScreensTest, UpdateAllListsTheCurrentCityFirstAndKeepsAFailedCityForAnotherTry) {
    server.addCity("beijing", "20240301");
    server.addCity("shanghai", "20240302");
    // Only 北京 and 上海 are installed here; the demo city's package comes from launchAndPush, and all
    // three are offered newer versions.
    server.addCity(DemoCity::kPinyin, "20240303");
    installCity("beijing", "20240101");
    installCity("shanghai", "20240101");
    std::vector<UpdateInfo> answers;
    for (const char* pinyin : {"beijing", "shanghai", DemoCity::kPinyin}) {
        auto name = CityDBControl::getCityNameWithPinyin(pinyin);
        // Each answer is built against version 20240101 and gets its own changelog line. The
        // screen reorders the list so that the current city comes first.
        auto answer = UpdateControl::updateWithVersion("20240101", false, name.value_or(""), pinyin);
        ASSERT_TRUE(answer) << pinyin;
        answer->changelog = std::vector<std::string>{std::string("新增") + pinyin + "线路"};
        answers.push_back(*answer);
    }
    auto screen = std::make_shared<UpdateAllDatabaseViewController>();
    // The update answers are handed to the screen before it is pushed.
    screen->setUpdateList(answers);
    launchAndPush(screen);
    ASSERT_EQ(screen->updateList().front().eCity, DemoCity::kPinyin) << "the current city first";
    // At first only the current city is ticked.
    EXPECT_EQ(screen->selectedList().size(), 1u);
    run("expect-text 演示市");
    // The size row uses sizeText, which has two decimals and switches from B to KB to MB by 1024;
    // for example, 5242880 gives "5.00MB".
    run("expect-text 文件大小:" + UpdateAllDatabaseViewController::sizeText(double(answers[0].size)));
    run("shot city_update_all_list");

    // Tick 北京 and 上海 too; 上海's package fails.
    server.setPackageMode("shanghai", FakeUpdateServer::PackageMode::Status500);
    server.setPackageMode("beijing", FakeUpdateServer::PackageMode::Slow);
    run("tap-text 北京");
    run("tap-text 上海");
    // All three cities are now ticked: the current one and the two just tapped.
    EXPECT_EQ(screen->selectedList().size(), 3u);
    tapView(screen->updateButton().get());
    run("wait 0.5");
    ASSERT_TRUE(server.waitForHeld(1));
    run("wait 0.2");
    EXPECT_TRUE(screen->isUpdating());
    EXPECT_FALSE(screen->updateButton()->isEnabled());
    // The ticks are locked during the run.
    run("tap-text 北京");
    // The selected list is keyed by strings. Keys "1" and "2" must both still be present after the
    // tap made during the run.
    EXPECT_EQ(screen->selectedList().count("1") + screen->selectedList().count("2"), 2u)
        << "北京 still runs, 上海 failed and stays ticked; the tap changed nothing";
    // Releasing 北京's held transfer lets the run end, with 上海 as the only failure.
    server.release();
    run("wait 0.7");
    // 上海 failed: no success text, the screen stays, 上海 stays ticked.
    ASSERT_EQ(screen->selectedList().size(), 1u);
    EXPECT_EQ(screen->selectedList().begin()->second.eCity, "shanghai");
    // kFailedText is a format string that takes the failed city's name.
    EXPECT_EQ(screen->tipHUD()->labelText(), format(UpdateAllDatabaseViewController::kFailedText, "上海"));
    EXPECT_FALSE(screen->isUpdating());
    EXPECT_TRUE(screen->updateButton()->isEnabled());
    run("shot city_update_all_one_failed");
    run("wait 1");
    // After a failure the screen is not popped, even after a further second.
    EXPECT_EQ(app->centerNavigationController()->viewControllers().back(), screen) << "not popped";
    EXPECT_EQ(UpdateControl::getCityVersion("beijing").value_or(""), "20240301");
    EXPECT_EQ(UpdateControl::getCityVersion(DemoCity::kPinyin).value_or(""), "20240303");
    EXPECT_EQ(UpdateControl::getCityVersion("shanghai").value_or(""), "20240101") << "the failed one is unchanged";

    // Another try of 上海 alone succeeds: now every update arrived.
    server.setPackageMode("shanghai", FakeUpdateServer::PackageMode::Good);
    // The retry runs for 上海 only, because the successful cities were already unticked.
    tapView(screen->updateButton().get());
    run("wait 0.7");
    EXPECT_TRUE(screen->selectedList().empty());
    EXPECT_EQ(screen->tipHUD()->labelText(), "所有更新已经下载完成");
    EXPECT_EQ(UpdateControl::getCityVersion("shanghai").value_or(""), "20240302");
    run("wait 1");
    // After every update succeeds, the screen pops itself about one second after the success text
    // appears.
    EXPECT_NE(app->centerNavigationController()->viewControllers().back(), screen) << "popped after 1 s";
}

TEST_F(CityPackageScreensTest, APackageThatIsNoCityLeavesTheInstalledCityLoadedAndUsable) {
    // A package in Documents whose database holds only the tables walk and info.
    const std::string notACity = server.databaseBytes("20991231", FakeUpdateServer::PackageMode::WalkAndInfoOnly);
    ASSERT_TRUE(
        Files::writeAtomic(Paths::documents() / "yanshi.bus", makeZipArchive({{DemoCity::kPinyin, notACity, {}, {}}})));
    installDemoCity();
    saveDemoCity(false);
    launchReachable();
    run("wait 1");
    ASSERT_TRUE(app->localDB());
    // A copy of the installed database bytes is kept so the test can show that the import replaced
    // nothing.
    const std::string before = *Files::read(home.cityDbPath(DemoCity::kPinyin));

    // 下载管理 imports the package and lists the installed city; enabling it loads it.
    openCityManagement();
    run("tap-text " + std::string(ChangeCityViewController::kManageTabTitle));
    run("wait 1");
    EXPECT_TRUE(Files::exists(Paths::documents() / "yanshi.bus"))
        << "a refused package stays where the person put it: it may be their only copy";
    EXPECT_EQ(*Files::read(home.cityDbPath(DemoCity::kPinyin)), before) << "the installed city is unchanged";
    // The installed file must still pass the city-database check after the refused package has
    // been seen.
    EXPECT_TRUE(CityDatabaseRule::isCityDatabase(home.cityDbPath(DemoCity::kPinyin), true));
    const auto row = manager()->indexPathForCity(DemoCity::kName);
    ASSERT_TRUE(row) << "listed as installed";
    window().layoutTree();
    tapView(manager()->tableView()->cellForRow(*row).get());
    run("wait 0.5");
    run("tap-text 启用数据库");
    run("wait 2");
    EXPECT_TRUE(app->localDB());
    EXPECT_FALSE(Registry::isOnLine());
    EXPECT_GT(app->stationIdWithName("南湖村广场"), 0) << "offline answers from the installed city";
    // rfind with position 0 tests for a prefix, so no entry in the database folder may start with
    // "_install" once the import ends.
    for (const auto& entry : Files::listRecursive(Paths::caches() / DatabaseFileControl::dbFolder()))
        EXPECT_NE(entry.rfind("_install", 0), 0u) << entry;
    run("shot city_refused_package_city_still_loaded");
}

TEST_F(CityPackageScreensTest, AKeptPackageIsImportedOnAWorkerAndInstallsItsGoodCityOnce) {
    // 北京 installs from it; the other database is refused, so it stays in Documents.
    const std::string notACity = server.databaseBytes("20991231", FakeUpdateServer::PackageMode::WalkAndInfoOnly);
    const std::filesystem::path package = Paths::documents() / "two.bus";
    // The package holds one good city, 北京, and one refused database under shanghai, so the package
    // file must stay in place.
    ASSERT_TRUE(Files::writeAtomic(package, makeZipArchive({{"beijing", server.databaseBytes("20240301"), {}, {}},
                                                            {"shanghai", notACity, {}, {}}})));
    // The lines that name the package, and whether the main thread wrote them.
    struct Heard {
        // The data is shared through a shared_ptr, so the log sink, which may run on a worker
        // thread, and the test read the same lines under one mutex.
        std::mutex mutex;
        std::vector<std::pair<std::string, bool>> lines;
    };
    auto heard = std::make_shared<Heard>();
    // The destructor restores the default log sink on every exit from the test, including early
    // returns from a failed ASSERT.
    struct SinkReset {
        ~SinkReset() { Log::setSink({}); }
    } sinkReset;
    // Only lines that mention two.bus are recorded, each with whether the main thread wrote it.
    Log::setSink([heard](std::string_view line) {
        if (line.find("two.bus") == std::string_view::npos) return;
        std::lock_guard<std::mutex> lock(heard->mutex);
        heard->lines.emplace_back(std::string(line), RunLoop::isMainThread());
    });
    // Returns a copy taken under the lock, so the checks never read lines while the sink is adding
    // to them.
    auto linesHeard = [heard] {
        std::lock_guard<std::mutex> lock(heard->mutex);
        return heard->lines;
    };
    auto screen = std::make_shared<DownloadDBViewController>();
    launchAndPush(screen);

    // The import ran on a worker; once it ended the screen lists 北京.
    const auto first = linesHeard();
    ASSERT_FALSE(first.empty()) << "the kept package is logged";
    // Every line about the package must come from a thread other than the main thread.
    for (const auto& [line, onMain] : first) EXPECT_FALSE(onMain) << line;
    EXPECT_TRUE(Files::exists(package));
    EXPECT_EQ(UpdateControl::getCityVersion("beijing").value_or(""), "20240301");
    const auto at = std::find(screen->downloaded().begin(), screen->downloaded().end(), "北京");
    ASSERT_NE(at, screen->downloaded().end()) << "listed once the import ended";
    const std::string beijingRow =
        format("北京(%.1fMB)", double(screen->downloadedSize()[std::size_t(at - screen->downloaded().begin())]));
    run("expect-text " + beijingRow);
    EXPECT_FALSE(screen->dataTableView()->isHidden());
    run("shot city_kept_package_imported");

    // The person deletes 北京: it does not come back from the kept package.
    run("tap-text " + beijingRow);
    run("wait 0.5");
    run("tap-text 删除");
    run("wait 0.5");
    run("expect-text 确定删除离线数据？");
    // The first 删除 is in the action sheet; this second one confirms the deletion.
    run("tap-text 删除");
    run("wait 1");
    EXPECT_FALSE(Files::exists(home.cityDbPath("beijing")));
    EXPECT_EQ(std::count(screen->downloaded().begin(), screen->downloaded().end(), "北京"), 0);

    // Another visit neither unpacks nor installs anything of it.
    app->centerNavigationController()->popViewController(false);
    run("wait 0.5");
    auto again = std::make_shared<DownloadDBViewController>();
    app->centerNavigationController()->pushViewController(again, false);
    run("wait 1");
    // The same number of logged lines shows that the package was not opened again on the second
    // visit.
    EXPECT_EQ(linesHeard().size(), first.size()) << "looked at once";
    EXPECT_FALSE(Files::exists(home.cityDbPath("beijing")));
    EXPECT_EQ(std::count(again->downloaded().begin(), again->downloaded().end(), "北京"), 0);
    EXPECT_TRUE(Files::exists(package));
    run("shot city_kept_package_after_delete");
}

TEST_F(CityPackageScreensTest, LeavingAPushedManagementScreenWhileItDownloadsSaysWhatStopped) {
    server.addCity("beijing", "20240301");
    server.setPackageMode("beijing", FakeUpdateServer::PackageMode::Slow);
    auto screen = std::make_shared<DownloadDBViewController>();
    launchAndPush(screen);
    screen->gotoDownload();
    run("wait 1");
    // gotoDownload pushes the management screen, which is taken from the top of the navigation
    // stack.
    auto management = std::dynamic_pointer_cast<ChangeCityViewController>(
        app->centerNavigationController()->viewControllers().back());
    ASSERT_TRUE(management);
    ASSERT_TRUE(management->manageController()) << "the lists are built";
    // 北京's package is in Slow mode, so the transfer is held and the download is still running when
    // the screen is left.
    management->addDownloadCity("北京");
    run("wait 0.5");
    ASSERT_TRUE(server.waitForHeld(1));
    ASSERT_TRUE(management->manageController()->isDownloading());

    // Back, as the bar's back button does, while 北京 downloads.
    app->centerNavigationController()->popViewControllerAnimated();
    run("wait 0.5");
    EXPECT_EQ(app->centerNavigationController()->viewControllers().back(), screen);
    ASSERT_TRUE(app->tipHUD());
    // kStoppedTip is a format string that takes the name of the city whose download stopped.
    EXPECT_EQ(app->tipHUD()->detailsLabelText(), format(ChangeCityViewController::kStoppedTip, "北京"));
    run("shot city_management_left_while_downloading");
    EXPECT_FALSE(management->manageController()->isDownloading());
    EXPECT_TRUE(management->waitingArray().empty());
    server.releaseAll();
    // The test drops its reference to the management screen before the final wait and the check
    // that no 北京 database was kept.
    management.reset();
    run("wait 1");
    EXPECT_FALSE(DatabaseFileControl::checkDBFileExistWithPath(DatabaseFileControl::dbFolder(), "beijing"));
}

}  // namespace city_package_screens_test
