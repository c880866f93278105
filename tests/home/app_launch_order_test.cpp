// The launch steps as they happen, against the start-up order, and the
// services the launch hands to the outside clients (channel id, QQ delegate,
// microblog activation).

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "location/bus_ring_view_controller.h"
#include "platform/foundation/info.h"
#include "platform/services/ad_clients.h"
#include "platform/ui/side_menu_container.h"
#include "query/center_view_controller.h"
#include "home/left_view_controller.h"
#include "shell/right_view_controller.h"
#include "tests/support/app_fixture.h"

namespace kest::testing {
namespace {

class AppLaunchOrderTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        OfferWallInitService::reset();
    }
    void TearDown() override {
        ::unsetenv("KEST_RESOURCES");
        Info::reload();
        AppTest::TearDown();
        OfferWallInitService::reset();
    }
};

// One launch step: its name and what it leaves behind (null: nothing to see
// on this launch).
struct StepEffect {
    LaunchStep step;
    std::function<bool()> done;
};

TEST_F(AppLaunchOrderTest, TheStepsRunInTheStartUpOrderEachAfterTheLast) {
    // A first run with an announcement to show and an old history file to import.
    configure({{"rezezi_PushMessage", "欢迎使用"}, {"rezezi_PushMessageSwitch", "on"}});
    Analytics::reset();  // the launch starts the client and refreshes the configuration
    Analytics::setOnlineConfigFile(home.home() / "online_config.json");
    const auto legacyHistory = Paths::caches() / "history2.sql";
    ASSERT_TRUE(Files::writeAtomic(legacyHistory, ""));
    Application::shared().setStatusBarHidden(true);
    // A home as a fresh install has it: no database folder, nothing stored.
    Registry::remove(DefaultsKey::kDBFiles);
    std::filesystem::remove_all(Paths::caches() / "DBFiles");

    installHomeScreens();
    app = std::make_unique<AppDelegate>();
    Application::shared().setDelegate(app.get());
    AppDelegate& a = *app;
    const std::vector<StepEffect> effects = {
        {LaunchStep::kWindow, [&] { return a.window() && !Application::shared().isStatusBarHidden(); }},
        {LaunchStep::kDatabaseFolderName, [] { return Registry::string(DefaultsKey::kDBFiles) == "DBFiles"; }},
        {LaunchStep::kAnalytics,
         [] { return Analytics::isStarted() && Analytics::getConfigParams("rezezi_PushMessage"); }},
        {LaunchStep::kCacheLocation, [] { return Registry::hasValue(DefaultsKey::kCacheLocation); }},
        {LaunchStep::kSavedCity, nullptr},  // no saved city on a first run
        {LaunchStep::kHistoryImport, [&] { return !std::filesystem::exists(legacyHistory); }},
        {LaunchStep::kBusyOverlay, [&] { return a.hud() != nullptr; }},
        {LaunchStep::kTipOverlay, [&] { return a.tipHUD() != nullptr; }},
        {LaunchStep::kScreens,
         [&] { return a.leftViewController() && a.rightViewController() && a.centerViewController(); }},
        {LaunchStep::kNavigationControllers,
         [&] { return a.centerNavigationController() && a.leftNavigationController(); }},
        {LaunchStep::kSideMenuContainer, [&] { return a.deckViewController() != nullptr; }},
        {LaunchStep::kWindowRoot,
         [&] { return a.deckViewController() && a.window()->rootViewController() == a.deckViewController(); }},
        {LaunchStep::kAlarmScreen, [&] { return a.busRingController() != nullptr; }},
        {LaunchStep::kCityLoad, [] { return Files::isDirectory(Paths::caches() / "DBFiles"); }},
        {LaunchStep::kHomePageTips, [&] { return a.window() && a.window()->viewWithTag(kMoreFunctionTipTag); }},
        {LaunchStep::kCityChooser, [&] { return a.isPresented(); }},
        {LaunchStep::kMapKit, [&] { return a.mapManager().has_value(); }},
        {LaunchStep::kAnnouncement, [] { return !AlertView::visibleAlerts().empty(); }},
        {LaunchStep::kWeChat, [] { return !SocialClient::registeredAppId(SocialService::WeChat).empty(); }},
        {LaunchStep::kQQLoginClient, [&] { return a.qqLoginClient() != nullptr; }},
        {LaunchStep::kOfferWall,
         [] { return OfferWallClient::configuration() && OfferWallInitService::fetchCount() == 1; }},
        {LaunchStep::kRemoteNotifications, [] { return Application::shared().remoteNotificationTypes() == 7u; }},
    };

    // Nothing is there before the launch.
    for (const StepEffect& e : effects) {
        if (e.done) {
            EXPECT_FALSE(e.done()) << launchStepName(e.step) << " before the launch";
        }
    }

    std::vector<std::string> steps;
    app->setLaunchObserver([&](LaunchStep step) {
        steps.emplace_back(launchStepName(step));
        // Everything up to this step has happened, nothing after it.
        bool reached = true;
        for (const StepEffect& e : effects) {
            if (e.done) {
                EXPECT_EQ(e.done(), reached) << "at the step \"" << launchStepName(step) << "\": the effect of \""
                                             << launchStepName(e.step) << "\"";
            }
            if (e.step == step) reached = false;
        }
    });
    ASSERT_TRUE(Application::shared().launch());

    std::vector<std::string> expected;
    for (const StepEffect& e : effects) expected.emplace_back(launchStepName(e.step));
    EXPECT_EQ(steps, expected);
}

TEST_F(AppLaunchOrderTest, AnalyticsGetsTheChannelIdOnlyWhenTheInfoSettingsHaveOne) {
    struct Case {
        std::optional<std::string> infoFile;  // nullopt: the shipped Info settings
        std::optional<std::string> channel;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::string("kest-desktop")},
        {R"({"ChannelID":"AppStore"})", std::string("AppStore")},
        {R"({"ChannelID":""})", std::string("")},
        {R"({"BusAppKey":"k"})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.infoFile.value_or("shipped"));
        if (c.infoFile) {
            const auto dir = home.home() / "resources";
            std::filesystem::create_directories(dir);
            ASSERT_TRUE(Files::writeAtomic(dir / "Info.json", *c.infoFile));
            ::setenv("KEST_RESOURCES", dir.c_str(), 1);
        }
        Info::reload();
        Analytics::reset();
        launch();
        EXPECT_TRUE(Analytics::isStarted());
        EXPECT_EQ(Analytics::channelId(), c.channel);
        for (const auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        Animation::finishAll();
        loop.runPending();
        app->teardown();
        app.reset();
        Application::shared().reset();
        Application::shared().setScreen(568, 2);
        ::unsetenv("KEST_RESOURCES");
    }
}

TEST_F(AppLaunchOrderTest, TheQQLoginClientReportsToTheApplicationObject) {
    launch();
    ASSERT_TRUE(app->qqLoginClient());
    EXPECT_EQ(app->qqLoginClient()->delegate(), static_cast<SocialClientDelegate*>(app.get()));
    EXPECT_EQ(app->qqLoginClient()->service(), SocialService::QQ);
    EXPECT_EQ(app->qqLoginClient()->callbackScheme(), "tencent316058237");
    // A response of type 2 through the client's delegate shows its alert.
    app->qqLoginClient()->delegate()->onResp(SocialResponse{2, "登录失败", "用户取消"});
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->title(), "登录失败");
}

TEST_F(AppLaunchOrderTest, BecomingActiveReachesTheMicroblogClient) {
    SocialClient::Script viaApp;
    viaApp.installed = true;
    viaApp.loginAwaitsReturn = true;
    SocialClient::setScript(SocialService::Weibo, viaApp);
    SocialClient::registerApp(SocialService::Weibo, "2583");
    launch();

    // Without a microblog client becoming active does nothing.
    Application::shared().enterBackground();
    Application::shared().enterForeground();

    auto weibo = std::make_shared<SocialClient>(SocialService::Weibo);
    app->setSinaweibo(weibo);
    std::vector<SocialResult> results;
    const auto login = [&] { weibo->login({"all"}, [&](const SocialResult& r) { results.push_back(r); }); };

    // The user comes back from the microblog app without an answer: cancelled.
    login();
    loop.runPending();
    EXPECT_TRUE(weibo->isLoginPending());
    EXPECT_TRUE(results.empty());
    Application::shared().enterBackground();
    Application::shared().enterForeground();
    loop.runPending();
    EXPECT_FALSE(weibo->isLoginPending());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(results[0].code, SocialClient::kLoginCancelled);

    // The answer comes back by URL before the app is active again: logged in,
    // and becoming active changes nothing.
    login();
    EXPECT_FALSE(weibo->handleOpenURL("wx0b9d1e57c2f4a803://oauth?code=1"));
    EXPECT_TRUE(weibo->handleOpenURL("sinaweibosso.2583://response?token=1"));
    Application::shared().enterForeground();
    loop.runPending();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[1].ok);
    EXPECT_TRUE(weibo->isSessionValid());
}

}  // namespace
}  // namespace kest::testing
