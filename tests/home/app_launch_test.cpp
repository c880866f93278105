// The launch sequence, the life-cycle callbacks, URL routing and push
// handling of the application object.

#include <gtest/gtest.h>

#include "platform/foundation/dispatch.h"

#include <sqlite3.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "citydata/change_city_view_controller.h"
#include "location/bus_ring_view_controller.h"
#include "online/online_near_station_source.h"
#include "online/user_control.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/ui/button.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/side_menu_container.h"
#include "query/center_view_controller.h"
#include "home/left_view_controller.h"
#include "tests/support/app_fixture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/service_hosts_env.h"
#include "tests/support/test_driver.h"

namespace kest::testing {
namespace {

class AppLaunchTest : public AppTest {};

// Nothing is stored before `launch()` here, so every check below describes only what the first-run
// path leaves behind.
TEST_F(AppLaunchTest, AFirstRunOpensTheCityChooserAndLoadsNothing) {
    launch();

    EXPECT_EQ(Registry::string(DefaultsKey::kDBFiles), "DBFiles");
    EXPECT_EQ(Registry::string(DefaultsKey::kCacheLocation), "");
    EXPECT_FALSE(app->currentCity());
    EXPECT_FALSE(app->eCity());
    EXPECT_FALSE(app->localDB());
    // `emptyNetwork` is the fixture's value for a network with nothing loaded. An equal value here
    // means no city database was opened during the launch.
    EXPECT_EQ(GlobalData::current(), emptyNetwork);   // no database was read
    EXPECT_TRUE(AlertView::visibleAlerts().empty());  // and nothing to complain about

    // The skeleton: the container is the window's root, the home page in its
    // home-bar navigation controller, the side menu in a plain one.
    ASSERT_TRUE(app->deckViewController());
    EXPECT_EQ(window().rootViewController(), app->deckViewController());
    EXPECT_EQ(app->deckViewController()->centerController(), app->centerNavigationController());
    EXPECT_EQ(app->deckViewController()->leftController(), app->leftNavigationController());
    EXPECT_EQ(app->deckViewController()->rightController(), nullptr);
    EXPECT_EQ(app->deckViewController()->leftLedge(), 49);
    EXPECT_EQ(app->deckViewController()->rightLedge(), 320);
    EXPECT_EQ(app->centerNavigationController()->navigationBarBackgroundImage(), kNavigationBarHome);
    EXPECT_EQ(app->centerNavigationController()->viewControllers().front(), app->centerViewController());
    EXPECT_EQ(app->leftNavigationController()->viewControllers().front(), app->leftViewController());
    EXPECT_TRUE(app->rightViewController());
    EXPECT_TRUE(app->busRingController());
    EXPECT_TRUE(app->mapManager());
    EXPECT_TRUE(app->qqLoginClient());
    EXPECT_TRUE(window().isKeyWindow());
    EXPECT_EQ(Application::shared().remoteNotificationTypes(), 7u);
    EXPECT_TRUE(Analytics::isStarted());
    EXPECT_EQ(Analytics::channelId(), Registry::info(InfoKey::kChannelID));
    EXPECT_EQ(SocialClient::registeredAppId(SocialService::WeChat), "wx0b9d1e57c2f4a803");
    EXPECT_EQ(SocialClient::registeredAppId(SocialService::QQ), "316058237");

    // The overlays: the busy one over the window, the tip one in its band.
    ASSERT_TRUE(app->hud() && app->tipHUD());
    EXPECT_EQ(app->hud()->frame(), window().bounds());
    EXPECT_EQ(app->tipHUD()->frame(), (Rect{0, 100, 320, 200}));
    EXPECT_FALSE(app->hud()->isUserInteractionEnabled());

    // The home-page tip, and above it the city chooser without a close button.
    View* tip = window().viewWithTag(kMoreFunctionTipTag);
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(app->isPresented());
    ASSERT_TRUE(app->changeCityViewController());
    const auto& overlay = app->defaultViewController();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->viewControllers().front(), app->changeCityViewController());
    EXPECT_EQ(overlay->navigationBarBackgroundImage(), kNavigationBarClose);
    ASSERT_TRUE(overlay->leftButton());
    EXPECT_TRUE(overlay->leftButton()->isHidden());
    const auto& subviews = window().subviews();
    // `subviews()` holds owning pointers, so the tip is found by its raw address. The chooser is
    // found by its shared view. Subviews are in back-to-front order, so an earlier position puts
    // the tip beneath the chooser.
    const auto tipAt =
        std::find_if(subviews.begin(), subviews.end(), [tip](const ViewPtr& v) { return v.get() == tip; });
    const auto chooserAt = std::find(subviews.begin(), subviews.end(), overlay->view());
    EXPECT_LT(tipAt, chooserAt);
    // The chooser slides in, so its frame is checked only after half a second of animation has
    // run.
    advance(0.5);
    EXPECT_EQ(overlay->view()->frame().y(), 0);
    EXPECT_EQ(app->currentAppType(), kAppTypeGeneral);
}

// `saveDemoCity(false)` stores the demo city with offline mode. The launch reads the installed
// database before `launch()` returns, so the network is filled in before any screen checks.
TEST_F(AppLaunchTest, ASavedOfflineCityLoadsItsNetworkBeforeTheFirstScreen) {
    installDemoCity();
    saveDemoCity(false);
    launch();

    EXPECT_EQ(app->currentCity(), DemoCity::kName);
    EXPECT_EQ(app->eCity(), DemoCity::kPinyin);
    EXPECT_TRUE(app->localDB());
    EXPECT_NE(GlobalData::current(), emptyNetwork);
    EXPECT_GT(GlobalData::current()->stationsCount, 1);
    EXPECT_FALSE(app->isPresented());
    EXPECT_FALSE(app->changeCityViewController());
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_FALSE(Registry::isOnLine());
    // The bar's city title is queued on the main queue by the load.
    loop.runPending();
    EXPECT_EQ(app->centerNavigationController()->cityLabel()->text(), "演示市 ▾");
}

// The database is installed but the saved mode is online. The launch leaves it unopened, and the
// empty network stays current.
TEST_F(AppLaunchTest, ASavedOnlineModeReadsNoDatabase) {
    installDemoCity();
    saveDemoCity(true);
    launch();
    EXPECT_EQ(app->currentCity(), DemoCity::kName);
    EXPECT_FALSE(app->localDB());
    EXPECT_EQ(GlobalData::current(), emptyNetwork);
    EXPECT_TRUE(Registry::isOnLine());
    EXPECT_FALSE(app->isPresented());
}

TEST_F(AppLaunchTest, OnlineNearbySearchGoesToTheBusService) {
    launch();
    EXPECT_EQ(app->nearStationSource(), &OnlineNearStationSource::shared());
}

// A city name alone, without what `saveDemoCity` stores, is not enough. The launch clears the city
// and presents the chooser even though the database is installed.
TEST_F(AppLaunchTest, OnlyOneSavedCityNameIsAFirstRun) {
    Registry::setString(DefaultsKey::kMCity, DemoCity::kName);
    installDemoCity();
    launch();
    EXPECT_FALSE(app->currentCity());
    EXPECT_FALSE(app->eCity());
    EXPECT_FALSE(app->localDB());
    EXPECT_TRUE(app->isPresented());
}

// No `installDemoCity()` call here, so the chosen city has no database file. Offline mode cannot
// start and the saved mode turns to online.
TEST_F(AppLaunchTest, AMissingDatabaseAsksAndStaysOnline) {
    saveDemoCity(false);  // the city is chosen but its database was never downloaded
    launch();
    EXPECT_FALSE(app->localDB());
    EXPECT_TRUE(Registry::isOnLine());
    auto alert = lastAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), CityDataUi::kMissingDatabaseAlertTag);
    EXPECT_EQ(alert->message(), "切换到离线模式查询需要数据库支持，是否下载演示市数据库？");
    EXPECT_EQ(alert->delegate(), app.get());
    // "确定" opens the city chooser, with its close button since a city is set.
    alert->button(1)->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    loop.runPending();
    ASSERT_TRUE(app->isPresented());
    // The chooser opened from this alert shows its close button because a current city is set. The
    // first-run chooser hides it.
    EXPECT_FALSE(app->defaultViewController()->leftButton()->isHidden());
}

// A launch that asked for offline mode and fell back to online mode: the
// alert, then the home bar's switch shows the mode in force.
struct FallBackCase {
    // The parameter's name. It is printed by `PrintTo`, becomes the test-name suffix, and names
    // the kept screenshot.
    const char* name;
    const char* databaseSql;  // the city's database file, or null for none
    // The exact alert text the driver must find before it taps the alert's button.
    const char* message;
};

// Lets gtest print a case by its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const FallBackCase& c, std::ostream* os) { *os << c.name; }

// Each parameter runs in its own fixture, so every case starts from a fresh home and a fresh
// launch.
class AppLaunchFallBackTest : public AppLaunchTest, public ::testing::WithParamInterface<FallBackCase> {
protected:
    // The word the switch's image shows (the text of its picture).
    static std::string switchWord(const Button& button) {
        // The stem is the image name up to its last dot, so "a.png" looks up "images/a.svg". A
        // name without a dot gives `rfind` npos, and `substr` then keeps the whole name.
        const auto file = Paths::resource(
            "images/" + button.currentImage().name.substr(0, button.currentImage().name.rfind('.')) + ".svg");
        if (!file) return "(no picture)";
        const std::string svg = Files::read(*file).value_or("");
        const std::size_t text = svg.find("<text");
        const std::size_t begin = svg.find('>', text);
        const std::size_t end = svg.find("</text>", begin);
        // A missing "<text" makes every later `find` start at npos and return npos. All three
        // failures therefore land on this one check.
        if (text == std::string::npos || begin == std::string::npos || end == std::string::npos) return "(no text)";
        // Returns what lies between the tag's closing '>' and "</text>". For "<text
        // x='1'>在线</text>" that is the word alone.
        return svg.substr(begin + 1, end - begin - 1);
    }
};

TEST_P(AppLaunchFallBackTest, TheSwitchShowsOnlineModeOnceTheLaunchFellBack) {
    const FallBackCase& c = GetParam();
    // `sqlite3_open` creates the file at the city's database path if it is absent. The handle is
    // closed before the result is asserted, so a failed statement does not leak it.
    if (c.databaseSql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(home.cityDbPath(DemoCity::kPinyin).c_str(), &db), SQLITE_OK);
        const int rc = sqlite3_exec(db, c.databaseSql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK);
    }
    saveDemoCity(false);
    // With the home-page tip marked seen, the launch does not add it. The alert and the home page
    // are then all the driver sees.
    Registry::markTipSeen(DefaultsKey::kIsHomePageTip);
    launch();
    TestDriver driver;
    driver.setShotsDirectory(shotsDirectory());
    // Each driver command is checked without stopping the test. A failure reports the command line
    // and the driver's last error.
    auto run = [&driver](const std::string& line) {
        EXPECT_EQ(driver.run(line), HeadlessDriver::kOk) << line << ": " << driver.lastError();
    };
    // The first wait gives the launch alert time to appear before its text is expected.
    run("wait 1");
    run(std::string("expect-text ") + c.message);
    run("tap-text 取消");
    run("wait 1");

    EXPECT_FALSE(app->localDB());
    EXPECT_TRUE(Registry::isOnLine());
    const std::shared_ptr<Button>& toggle = app->centerNavigationController()->onOffLineButton();
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isHidden());
    // An unselected switch is the online look, the same state `refreshCenterViewOnOffButton` gives
    // when the saved mode is online.
    EXPECT_FALSE(toggle->isSelected());
    EXPECT_EQ(switchWord(*toggle), "在线");
    // Saves the screen under the case's name, so each fall-back reason keeps its own picture.
    keepShot(std::string("launch_fell_back_online_") + c.name);
}

// The last argument names each instance after its case, for example
// Launch/AppLaunchFallBackTest.TheSwitchShowsOnlineModeOnceTheLaunchFellBack/NothingUsable. The
// two SQL cases build databases the launch rejects with the same version alert.
INSTANTIATE_TEST_SUITE_P(
    Launch, AppLaunchFallBackTest,
    ::testing::Values(FallBackCase{"NeverDownloaded", nullptr,
                                   "切换到离线模式查询需要数据库支持，是否下载演示市数据库？"},
                      FallBackCase{"NothingUsable",
                                   "CREATE TABLE walk (id INTEGER PRIMARY KEY, station1 INTEGER, station2 INTEGER);"
                                   "CREATE TABLE info (lastdate TEXT); INSERT INTO info VALUES ('20240101');",
                                   "当前城市(演示市)的数据库版本过旧,请更新!!!"},
                      FallBackCase{"OlderFormat",
                                   "CREATE TABLE station (id INTEGER PRIMARY KEY, name TEXT, pinyin TEXT);"
                                   "INSERT INTO station VALUES (1, '旧站', 'JIUZHAN');",
                                   "当前城市(演示市)的数据库版本过旧,请更新!!!"}),
    [](const ::testing::TestParamInfo<FallBackCase>& info) { return std::string(info.param.name); });

// A stored location survives the launch unchanged. On the first run the launch leaves this key
// empty.
TEST_F(AppLaunchTest, ALaunchKeepsAStoredLocation) {
    Registry::setString(DefaultsKey::kCacheLocation, "人民广场附近");
    launch();
    EXPECT_EQ(Registry::string(DefaultsKey::kCacheLocation), "人民广场附近");
}

TEST_F(AppLaunchTest, UrlsGoToTheClientOfTheirScheme) {
    launch();
    std::vector<std::string> calls;
    // `answers` is captured by reference, so changing an entry later in the test changes what the
    // handler returns on its next call.
    std::map<std::string, bool> answers = {{"weChat", true}, {"qqShare", false}, {"qqLogin", true}, {"weibo", true}};
    auto handler = [&](const std::string& name) {
        // Each handler records its name and returns its scripted answer. The order of names in
        // `calls` is the order in which the application asked the handlers.
        return [&calls, &answers, name](const std::string&) {
            calls.push_back(name);
            return answers[name];
        };
    };
    app->urlHandlers() = {handler("weChat"), handler("qqShare"), handler("qqLogin"), handler("weibo")};

    struct Case {
        std::string url;
        // True goes through `openURL` with a source application; false goes through the older
        // `handleOpenURL`.
        bool newer;
        std::vector<std::string> calls;
        bool handled;
    };
    // Each row gives the handlers expected in call order. For example, the tencent URL in the
    // newer form asks `qqShare` (false) and then `qqLogin` (true). The older form asks `qqLogin`
    // and then `weibo`.
    const std::vector<Case> cases = {
        {"wx0b9d1e57c2f4a803://oauth?code=1", true, {"weChat"}, true},
        {"wx0b9d1e57c2f4a803://oauth?code=1", false, {"weChat"}, true},
        {"tencent316058237://qzapp", true, {"qqShare", "qqLogin"}, true},
        {"tencent316058237://qzapp", false, {"qqLogin", "weibo"}, true},
        {"QQ12D6F1FD://response", true, {"qqShare", "qqLogin"}, true},
        {"QQ12D6F1FD://response", false, {"weibo"}, true},
        {"qq12d6f1fd://response", true, {"weibo"}, true},  // the test is case-sensitive
        {"sinaweibosso.123://auth", true, {"weibo"}, true},
        {"sinaweibosso.123://auth", false, {"weibo"}, true},
    };
    for (const Case& c : cases) {
        calls.clear();
        const bool handled = c.newer ? app->openURL(Application::shared(), c.url, "com.example.source")
                                     : app->handleOpenURL(Application::shared(), c.url);
        EXPECT_EQ(calls, c.calls) << c.url << (c.newer ? " (newer form)" : " (older form)");
        EXPECT_EQ(handled, c.handled) << c.url;
    }

    // Without a microblog client the rest is not handled.
    app->urlHandlers().weibo = nullptr;
    EXPECT_FALSE(app->openURL(Application::shared(), "sinaweibosso.123://auth", ""));
    answers["qqLogin"] = false;
    EXPECT_FALSE(app->openURL(Application::shared(), "tencent316058237://qzapp", ""));
}

TEST_F(AppLaunchTest, APushPayloadClearsTheBadgeAndShowsNothing) {
    launch();
    std::vector<std::string> lines;
    // The sink is cleared before the checks, so no later log line is written into the local
    // vector.
    Log::setSink([&lines](std::string_view line) { lines.emplace_back(line); });
    Application::shared().setApplicationIconBadgeNumber(5);
    Value payload = {{"aps", {{"alert", "新线路开通"}, {"badge", 5}}}};
    Application::shared().deliverRemoteNotification(payload);
    Log::setSink({});
    // The badge is reset to zero even though the payload itself carries a badge of 5.
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 0);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    ASSERT_FALSE(lines.empty());
    // `rfind(prefix, 0) == 0` is the starts-with test: it searches only from position 0.
    EXPECT_EQ(lines.back().rfind("apns -> didReceiveRemoteNotification,Receive Data:", 0), 0u);
    EXPECT_NE(lines.back().find("新线路开通"), std::string::npos);
}

TEST_F(AppLaunchTest, ADeviceTokenIsSentOnceAndItsSenderReleased) {
    // The loopback server answers "ok" to every token request. The environment variable points the
    // update service's host at it before the launch reads it.
    LoopbackServer push([](httplib::Server& s) {
        s.Get("/softer.php",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/html"); });
    });
    ::setenv("KEST_INFO_UpdateServiceHost", push.baseUrl().c_str(), 1);
    launch();
    // The launch's own background work (its update check) logs before the sink listens.
    ASSERT_TRUE(waitSettled());
    std::vector<std::string> lines;
    Log::setSink([&lines](std::string_view line) { lines.emplace_back(line); });
    const std::string token = "<0a1b2c3d 4e5f6071 8293a4b5 c6d7e8f9 01234567 89abcdef fedcba98 76543210>";
    Application::shared().deliverDeviceToken(token);
    // The sender is counted as pending right after the token arrives and released once its reply
    // is handled. The count goes from one back to zero.
    EXPECT_EQ(app->pendingDeviceSenders(), 1u);
    EXPECT_TRUE(waitUntil([this] { return app->pendingDeviceSenders() == 0; }));
    Log::setSink({});
    restoreServiceHost("UpdateServiceHost");
    // The update service's host also answers the launch's update check.
    const auto sent = push.requestsTo("/softer.php");
    // Exactly one request reached "/softer.php", so the token was sent once. The launch's update
    // check used some other path.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("token"), token);
    EXPECT_EQ(sent[0].param("act"), "save");
    EXPECT_EQ(sent[0].param("appId"), "739206158");

    // The log names each step; the token itself is never written whole.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("apns -> 生成的devToken:", 0), 0u);
    EXPECT_EQ(lines.back(), "apns -> 设备标识已发送到服务器");
    // The token's second eight-digit group must appear in no captured line, including the first
    // line that names the generated token.
    for (const auto& line : lines) EXPECT_EQ(line.find("4e5f6071"), std::string::npos) << line;
}

TEST_F(AppLaunchTest, APushReplyArrivingAfterTheAppObjectWentCallsNothingOfIt) {
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    LoopbackServer push([&](httplib::Server& s) {
        // The handler blocks on the gate until `open` is set, so the reply is held back until
        // after the application object is gone.
        s.Get("/softer.php", [&](const httplib::Request&, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(gate);
            opened.wait(lock, [&] { return open; });
            res.set_content("ok", "text/html");
        });
    });
    ::setenv("KEST_INFO_UpdateServiceHost", push.baseUrl().c_str(), 1);
    launch();
    // The sink locks this mutex as it appends. The `logged` helper takes the same lock to read, so
    // the two never touch the vector at once.
    std::mutex linesMutex;
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view line) {
        std::lock_guard<std::mutex> lock(linesMutex);
        lines.emplace_back(line);
    });
    Application::shared().deliverDeviceToken("<0a1b2c3d>");
    EXPECT_EQ(app->pendingDeviceSenders(), 1u);

    // The app object goes while the service still holds the reply back.
    app->teardown();
    app.reset();
    {
        // `open` is set under the gate's lock before `notify_all`, so the waiting handler cannot
        // miss the change between its check and its wait.
        std::lock_guard<std::mutex> lock(gate);
        open = true;
    }
    opened.notify_all();

    // The sender logs the whole reply before it would tell its delegate.
    const auto logged = [&](std::string_view start) {
        std::lock_guard<std::mutex> lock(linesMutex);
        for (const auto& line : lines)
            if (line.rfind(start, 0) == 0) return true;
        return false;
    };
    // The application ended its transfers before it went: the reply held
    // back reaches nobody.
    EXPECT_EQ(BackgroundWork::inFlight(), 0u);
    EXPECT_FALSE(logged("[connectionDidFinishLoading,status=200,length=2]"));
    // Runs whatever the main queue still holds, so a late completion would have its chance to log
    // before the final check.
    loop.runPending();
    Log::setSink({});
    restoreServiceHost("UpdateServiceHost");
    EXPECT_FALSE(logged("apns -> 设备标识已发送到服务器"));
}

TEST_F(AppLaunchTest, FailedPushRegistrationIsOnlyLogged) {
    ::setenv("KEST_INFO_UpdateServiceHost", ("http://127.0.0.1:" + std::to_string(closedLoopbackPort())).c_str(), 1);
    launch();
    std::vector<std::string> lines;
    Log::setSink([&lines](std::string_view line) { lines.emplace_back(line); });

    // The platform could not register.
    Application::shared().deliverRegistrationError("no push service");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "apns -> 注册推送功能时发生错误， 错误信息:no push service");

    // The push service cannot be reached: the sender is released, nothing is retried.
    Application::shared().deliverDeviceToken("<0a1b2c3d>");
    // The sender is released after the failure as well, and it is not retried.
    EXPECT_TRUE(waitUntil([this] { return app->pendingDeviceSenders() == 0; }));
    Log::setSink({});
    restoreServiceHost("UpdateServiceHost");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("apns -> 发送设备标识到服务器失败:", 0), 0u) << lines.back();
    // The failure line must be longer than its prefix, so the error's text follows the colon.
    EXPECT_GT(lines.back().size(), std::string("apns -> 发送设备标识到服务器失败:").size());
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST_F(AppLaunchTest, AnOlderFavouritesFetchNeverOverwritesANewerList) {
    launch();
    const Value a = Value::array({Value{{"id", 1}}});
    const Value b = Value::array({Value{{"id", 2}}});
    const Value c = Value::array({Value{{"id", 3}}});
    // Two fetches overlap; the later one answers first.
    const long long first = app->takeFavouritesTicket();
    const long long second = app->takeFavouritesTicket();
    EXPECT_TRUE(app->installFavourites(second, b, b));
    EXPECT_FALSE(app->installFavourites(first, a, a));
    EXPECT_EQ(app->myStationFavs(), b);
    EXPECT_EQ(app->myLineFavs(), b);
    // A fetch that started before a local change (a deletion applied on
    // the screen) loses to it; one that failed for a list leaves that list.
    const long long third = app->takeFavouritesTicket();
    app->setMyStationFavs(c);
    EXPECT_FALSE(app->installFavourites(third, a, a));
    EXPECT_EQ(app->myStationFavs(), c);
    EXPECT_EQ(app->myLineFavs(), b);
    // `std::nullopt` for a list means its fetch failed. That list keeps its value, here the local
    // `c`, while the other list installs.
    EXPECT_TRUE(app->installFavourites(app->takeFavouritesTicket(), std::nullopt, a));
    EXPECT_EQ(app->myStationFavs(), c);
    EXPECT_EQ(app->myLineFavs(), a);
}

// The copies belong to the account session they were fetched in: once a
// logout (or a login) began another, they read empty, a fetch started before
// installs nothing, and a fetch of the new session installs as usual.
TEST_F(AppLaunchTest, TheFavouritesCopiesNeverOutliveTheAccountSession) {
    launch();
    const Value before = Value::array({Value{{"id", 1}}});
    const Value after = Value::array({Value{{"id", 2}}});
    EXPECT_TRUE(app->installFavourites(app->takeFavouritesTicket(), before, before));
    const long long running = app->takeFavouritesTicket();  // a fetch that ends after the logout
    bool out = false;
    // Both the success and the failure callbacks end the wait, so the test goes on whether or not
    // the logout request succeeds.
    UserControl::sharedInstance().logout([&](const Value&) { out = true; }, [&](const std::string&) { out = true; });
    ASSERT_TRUE(waitUntil([&] { return out; }));
    EXPECT_EQ(app->myStationFavs(), Value::array());
    EXPECT_EQ(app->myLineFavs(), Value::array());
    // A ticket taken in the session before the logout installs nothing, even though no newer
    // ticket was taken.
    EXPECT_FALSE(app->installFavourites(running, before, before)) << "a list of the session before";
    EXPECT_EQ(app->myStationFavs(), Value::array());
    app->setMyLineFavs(after);
    // Here the line list is left out, so the locally set `after` stays. The station list comes
    // from the new session's fetch.
    EXPECT_TRUE(app->installFavourites(app->takeFavouritesTicket(), after, std::nullopt));
    EXPECT_EQ(app->myStationFavs(), after);
    EXPECT_EQ(app->myLineFavs(), after);
}

TEST_F(AppLaunchTest, BackgroundAndForegroundReachTheAlarmMonitor) {
    launch();
    BusRingViewController& alarms = *app->busRingController();
    // No alarm switched on: the background timer stays off.
    ASSERT_FALSE(alarms.isMonitoring());
    Application::shared().enterBackground();
    EXPECT_FALSE(alarms.isMonitoringInBackground());
    Application::shared().enterForeground();
    EXPECT_EQ(Application::shared().state(), ApplicationState::Active);

    // With an alarm the background timer runs while away, and returning stops it.
    app->setECity(std::string("guangzhou"));
    ASSERT_TRUE(BusRing::addRezEziRingWithBusRing(BusRing("1路", 113.3f, 23.1f, true, 1, 500)));
    // The alarm screen re-reads the stored alarms, so monitoring starts only after this refresh.
    alarms.refreshBusRingList();
    ASSERT_TRUE(alarms.isMonitoring());
    Application::shared().enterBackground();
    EXPECT_TRUE(alarms.isMonitoringInBackground());
    Application::shared().enterForeground();
    EXPECT_FALSE(alarms.isMonitoringInBackground());
    // All alarms are removed and the list refreshed, so no stored alarm is left for later tests.
    ASSERT_TRUE(BusRing::deleteAllBusRings());
    alarms.refreshBusRingList();
    // `teardown()` drops the alarm screen and the home screen. The two life-cycle callbacks below
    // must then run without them.
    app->teardown();
    EXPECT_FALSE(app->busRingController());
    EXPECT_FALSE(app->centerViewController());
    // Without the alarm screen the callbacks do nothing.
    Application::shared().enterBackground();
    Application::shared().enterForeground();
}

}  // namespace
}  // namespace kest::testing
