// The first-run tips, the announcement, the alerts the application object
// answers and the QQ share results.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/button.h"
#include "tests/support/app_fixture.h"
#include "tests/support/damaged_files.h"

namespace kest::testing {
namespace {

// Drives the application object's first-run tips, its announcement, its alerts and the results of
// social sharing in the app fixture, reading them back through the window's views, the alert list
// and the settings. Tips are full-screen buttons found by tag. A tap anywhere dismisses the
// topmost tip, which is gone within 0.35 s, and the home page shows its two tips one after the
// other, writing the seen flag only after the second. AppAnnouncementTest launches with the home
// tips seen and launch alerts closed, then sets the loop's wall clock before each pushMessage;
// kHour turns the configuration's interval hours into those clock seconds.
constexpr double kHour = 3600;

class AppTipsTest : public AppTest {
protected:
    void launchWithCity() {
        installDemoCity();
        saveDemoCity(true);
        launch();
    }
    // dynamic_cast yields null both when no view has the tag and when the tagged view is not a
    // Button, so a null result counts as no tip.
    Button* tip(int tag) { return dynamic_cast<Button*>(window().viewWithTag(tag)); }
    void tapTip(int tag) {
        window().layoutTree();
        Button* b = tip(tag);
        ASSERT_NE(b, nullptr) << tag;
        // The tap goes to the point (160, 300) rather than into the button's frame, because a tip
        // covers the whole screen and takes every touch first; the assertion above only makes sure
        // the named tip exists before the tap.
        window().tap(Point{160, 300});
    }
};

// The first tip fills the 320 by 568 screen with the -568 image. After its tap it is still there
// at 0.1 s while fading and gone by 0.35 s, when the second tip replaces it.
TEST_F(AppTipsTest, TheHomePageTipsComeInTwoStepsAndAreRememberedAfterTheSecond) {
    launchWithCity();
    Button* more = tip(kMoreFunctionTipTag);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->frame(), (Rect{0, 0, 320, 568}));
    EXPECT_EQ(more->currentBackgroundImage().name, "more_function-568.png");
    window().layoutTree();
    EXPECT_EQ(window().viewAt(Point{160, 300}), more);  // it takes every touch first
    EXPECT_EQ(tip(kOnOffLineTipTag), nullptr);

    tapTip(kMoreFunctionTipTag);
    advance(0.1);
    EXPECT_NE(tip(kMoreFunctionTipTag), nullptr);  // still fading
    EXPECT_EQ(tip(kOnOffLineTipTag), nullptr);
    advance(0.25);
    EXPECT_EQ(tip(kMoreFunctionTipTag), nullptr);
    Button* onOff = tip(kOnOffLineTipTag);
    ASSERT_NE(onOff, nullptr);
    EXPECT_EQ(onOff->currentBackgroundImage().name, "onOffLine-568.png");
    // The flag is not stored after the first tip, which is what lets a run that ends at this point
    // show both tips again.
    EXPECT_FALSE(Registry::hasValue(DefaultsKey::kIsHomePageTip));

    tapTip(kOnOffLineTipTag);
    advance(0.35);
    EXPECT_EQ(tip(kOnOffLineTipTag), nullptr);
    EXPECT_EQ(Registry::string(DefaultsKey::kIsHomePageTip), "1");

    // Seen: a later call shows nothing.
    app->homePageTips();
    EXPECT_EQ(tip(kMoreFunctionTipTag), nullptr);
}

// After the first tip, the app is torn down and launched again on the same home. Since the flag
// was never written, the first tip returns and the second waits behind it.
TEST_F(AppTipsTest, ARunEndingBetweenTheTwoTipsShowsBothAgain) {
    launchWithCity();
    tapTip(kMoreFunctionTipTag);
    advance(0.35);
    ASSERT_NE(tip(kOnOffLineTipTag), nullptr);
    // The next launch on the same home.
    app->teardown();
    app.reset();
    // The shared application is reset and given its 568-point, scale-2 screen again before launch,
    // since the tip images depend on the screen height.
    Application::shared().reset();
    Application::shared().setScreen(568, 2);
    launch();
    EXPECT_NE(tip(kMoreFunctionTipTag), nullptr);
    EXPECT_EQ(tip(kOnOffLineTipTag), nullptr);
}

// A settings file whose flags and city are of the wrong kind (the tips seen
// as a list, the city as a number) is damage: the launch takes them from the
// kept copy, so the tips stay dismissed and the city stays chosen.
TEST_F(AppTipsTest, TipsSeenAndACityOfTheWrongKindComeFromTheKeptCopy) {
    // The kept copy holds good values for the city, the online flag, both tip flags and
    // defaultGoHome, while the main file holds the same keys in other kinds. The launch must read
    // the kept copy: no home or download tip, the demo city chosen, and the offline database
    // loaded because isOnLine is false.
    installDemoCity();
    const std::filesystem::path file = Paths::preferences() / "defaults.json";
    Value good = Value::object();
    good[DefaultsKey::kECity] = DemoCity::kPinyin;
    good[DefaultsKey::kMCity] = DemoCity::kName;
    good[DefaultsKey::kIsOnLine] = false;
    good[DefaultsKey::kIsHomePageTip] = "1";
    good[DefaultsKey::kIsDownloadTip] = "1";
    good[DefaultsKey::kDefaultGoHome] = "家";
    ASSERT_TRUE(Files::writeAtomic(Files::previousPath(file), dumpJson(good, 1)));
    const std::string wrong =
        R"({"ecity": 5, "mcity": ["演示市"], "isOnLine": "no", "isHomePageTip": [1], "isDownloadTip": {"seen": 1},)"
        R"( "defaultGoHome": 3.5})";
    ASSERT_TRUE(Files::writeAtomic(file, wrong));
    // reload makes the standard defaults read the damaged pair before the app launches.
    UserDefaults::standard().reload();

    launch();
    EXPECT_EQ(tip(kMoreFunctionTipTag), nullptr);
    app->downloadTips();
    EXPECT_EQ(tip(kDownloadTipTag), nullptr);
    EXPECT_EQ(app->eCity(), DemoCity::kPinyin);
    EXPECT_EQ(app->currentCity(), DemoCity::kName);
    EXPECT_TRUE(app->localDB());
    EXPECT_EQ(Registry::string(DefaultsKey::kDefaultGoHome), "家");
    // The damaged file is kept aside; neither file holds a value of the wrong kind.
    const auto aside = movedAside(file);
    // Exactly one file is moved aside, holding the damaged text byte for byte. Afterwards both the
    // main file and the kept copy hold the good value for every checked key.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Files::read(aside[0]), wrong);
    for (const std::filesystem::path& stored : {file, Files::previousPath(file)}) {
        const std::optional<Value> values = parseJson(Files::read(stored).value_or(""));
        ASSERT_TRUE(values && values->is_object()) << stored;
        for (const char* key : {DefaultsKey::kIsHomePageTip, DefaultsKey::kIsDownloadTip, DefaultsKey::kDefaultGoHome,
                                DefaultsKey::kMCity, DefaultsKey::kECity})
            EXPECT_EQ(values->value(key, Value()), good[key]) << stored << " " << key;
    }
}

// With the home tips marked seen first, no home tip covers the window, so downloadTips shows its
// own tip. The tap stores "1" under kIsDownloadTip, and a second call shows nothing.
TEST_F(AppTipsTest, TheDownloadTipSetsItsFlagWhenTapped) {
    Registry::markTipSeen(DefaultsKey::kIsHomePageTip);
    launchWithCity();
    EXPECT_EQ(tip(kMoreFunctionTipTag), nullptr);
    app->downloadTips();
    Button* download = tip(kDownloadTipTag);
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->currentBackgroundImage().name, "download_city_data-568.png");
    tapTip(kDownloadTipTag);
    advance(0.35);
    EXPECT_EQ(tip(kDownloadTipTag), nullptr);
    EXPECT_EQ(Registry::string(DefaultsKey::kIsDownloadTip), "1");
    app->downloadTips();
    EXPECT_EQ(tip(kDownloadTipTag), nullptr);
}

// An alert stays above whatever the window shows after it (a tip, a toast),
// so its title stays readable and its buttons take the touches.
TEST_F(AppTipsTest, AnAlertStaysAboveATipAndAToastShownAfterIt) {
    // The alert is shown and its pending work run before the tip and the toast are added. It must
    // still be the last subview, and the view at its first button's centre must lie inside it.
    Registry::markTipSeen(DefaultsKey::kIsHomePageTip);
    launchWithCity();
    app->showAlert("温馨提示", "当前城市无数据包，请先启用网络…", "好的", "", 0);
    loop.runPending();
    std::shared_ptr<AlertView> alert = lastAlert();
    ASSERT_TRUE(alert);
    app->downloadTips();
    app->showTipHUDWithText(std::string("网络不可用，定位失败"), std::nullopt, 1.5, false);
    advance(0.3);  // the alert and the toast have faded in
    ASSERT_NE(tip(kDownloadTipTag), nullptr);
    ASSERT_TRUE(app->tipHUD()->isShowing());
    EXPECT_EQ(window().subviews().back(), alert) << "the alert is the topmost view";
    window().layoutTree();
    Button* ok = alert->button(0);
    ASSERT_NE(ok, nullptr);
    // convertRectTo with nullptr maps the button's bounds into window coordinates, which is what
    // viewAt and tap take.
    const Point centre = ok->convertRectTo(ok->bounds(), nullptr).center();
    EXPECT_TRUE(window().viewAt(centre)->isDescendantOf(alert.get()));
    keepShot("alert_above_tip_and_toast");
    // The tap closes only the alert; the download tip beneath it stays until it is tapped itself.
    window().tap(centre);
    advance(0.5);
    EXPECT_TRUE(AlertView::visibleAlerts().empty()) << "the alert took the tap";
    EXPECT_NE(tip(kDownloadTipTag), nullptr) << "the tip waits for its own tap";
}

// A 480-point screen selects the images without the -568 suffix and gives the tips a 320 by 480
// frame.
TEST_F(AppTipsTest, AShortScreenUsesThePlainImages) {
    Application::shared().setScreen(480, 2);
    launchWithCity();
    Button* more = tip(kMoreFunctionTipTag);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->frame(), (Rect{0, 0, 320, 480}));
    EXPECT_EQ(more->currentBackgroundImage().name, "more_function.png");
    app->downloadTips();
    EXPECT_EQ(tip(kDownloadTipTag)->currentBackgroundImage().name, "download_city_data.png");
}

// Each test starts launched, with the home tips seen and every launch alert closed, so lastAlert
// sees only alerts the test itself causes.
class AppAnnouncementTest : public AppTipsTest {
protected:
    void SetUp() override {
        AppTipsTest::SetUp();
        Registry::markTipSeen(DefaultsKey::kIsHomePageTip);
        launchWithCity();
        closeAlerts();
    }
    void closeAlerts() {
        // Each visible alert is dismissed with button 0 and no animation, then pending work runs
        // so the alert list is empty before the next step.
        for (const auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        loop.runPending();
    }
    // Runs the announcement at a wall time; returns the message shown, or "".
    std::string announceAt(double wallTime) {
        // The wall time is set before pushMessage, so the interval check measures from this time.
        loop.clock().setWallTime(wallTime);
        closeAlerts();
        app->pushMessage();
        auto alert = lastAlert();
        return alert ? alert->message() : std::string();
    }
};

// With the switch off, nothing shows and nothing is stored.
TEST_F(AppAnnouncementTest, NothingWithoutTheSwitch) {
    configure({{"rezezi_PushMessage", "春节线路调整"}, {"rezezi_PushMessageSwitch", "off"}});
    EXPECT_EQ(announceAt(kTenOClock), "");
    EXPECT_FALSE(Registry::lastPushMessage());
}

// With a 24-hour interval, the text shows at kTenOClock but neither 10 h later nor exactly 24 h
// later; it shows again at 24 h plus 60 s, so the interval must be exceeded strictly. Each showing
// stores its own time, and a different text shows at once despite the interval.
TEST_F(AppAnnouncementTest, OneTextIsShownOncePerInterval) {
    configure({{"rezezi_PushMessage", "春节线路调整"},
               {"rezezi_PushMessageSwitch", "on"},
               {"rezezi_PushMessageInterval", "24"}});
    EXPECT_EQ(announceAt(kTenOClock), "春节线路调整");
    // The announcement alert has no title, tag 0 and the application as its delegate, with cancel
    // at index 0 and confirm at index 1.
    auto alert = lastAlert();
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->tag(), 0);
    EXPECT_EQ(alert->delegate(), app.get());
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "取消");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "确定");
    EXPECT_EQ(Registry::lastPushMessage(), "春节线路调整");
    EXPECT_EQ(Registry::lastPushMessageDate(), kTenOClock);

    EXPECT_EQ(announceAt(kTenOClock + 10 * kHour), "");                   // 20:00 the same day
    EXPECT_EQ(announceAt(kTenOClock + 24 * kHour), "");                   // exactly a day later
    EXPECT_EQ(announceAt(kTenOClock + 24 * kHour + 60), "春节线路调整");  // the next day after 10:00
    EXPECT_EQ(Registry::lastPushMessageDate(), kTenOClock + 24 * kHour + 60);

    // A new text is shown at once.
    configure({{"rezezi_PushMessage", "地铁5号线开通"},
               {"rezezi_PushMessageSwitch", "on"},
               {"rezezi_PushMessageInterval", "24"}});
    EXPECT_EQ(announceAt(kTenOClock + 25 * kHour), "地铁5号线开通");
}

// Without an interval key, the same text shows again one second later.
TEST_F(AppAnnouncementTest, WithoutAnIntervalTheSameTextIsShownEveryTime) {
    configure({{"rezezi_PushMessage", "春节线路调整"}, {"rezezi_PushMessageSwitch", "on"}});
    EXPECT_EQ(announceAt(kTenOClock), "春节线路调整");
    EXPECT_EQ(announceAt(kTenOClock + 1), "春节线路调整");
}

// Only confirm (index 1), with the switch on and a customURL present, opens the address. Cancel,
// the switch off, a missing address, and file: or javascript: addresses open nothing, and no case
// leaves a view presented.
TEST_F(AppAnnouncementTest, ConfirmOpensTheCustomWebAddressOnly) {
    struct Case {
        Value config;
        int button;
        std::vector<std::string> opened;
    };
    const std::string url = "https://m.example.com/news?id=7";
    const std::vector<Case> cases = {
        {{{"customURL_switch", "on"}, {"customURL", url}}, 1, {url}},
        {{{"customURL_switch", "on"}, {"customURL", url}}, 0, {}},
        {{{"customURL_switch", "off"}, {"customURL", url}}, 1, {}},
        {{{"customURL_switch", "on"}, {"customURL", "file:///etc/passwd"}}, 1, {}},
        {{{"customURL_switch", "on"}, {"customURL", "javascript:alert(1)"}}, 1, {}},
        {{{"customURL_switch", "on"}}, 1, {}},
    };
    for (const Case& c : cases) {
        // The same message and switch are added to each case's configuration, so every case shows
        // the same announcement.
        Value config = c.config;
        config["rezezi_PushMessage"] = "点击查看";
        config["rezezi_PushMessageSwitch"] = "on";
        configure(config);
        // Cleared for each case, so the comparison sees only what this case's tap opened.
        externallyOpened.clear();
        ASSERT_EQ(announceAt(kTenOClock), "点击查看");
        lastAlert()->button(c.button)->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        loop.runPending();
        EXPECT_EQ(externallyOpened, c.opened) << dumpJson(c.config) << " button " << c.button;
        EXPECT_FALSE(app->isPresented());
    }
}

// With the missing-database tag, cancel presents nothing, while confirm presents a view and opens
// nothing outside the app.
TEST_F(AppAnnouncementTest, TheDatabaseAlertOpensTheChooserOnConfirmOnly) {
    app->showAlert("", "切换到离线模式查询需要数据库支持，是否下载演示市数据库？", "取消", "确定",
                   CityDataUi::kMissingDatabaseAlertTag);
    lastAlert()->button(0)->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    loop.runPending();
    EXPECT_FALSE(app->isPresented());
    app->showAlert("", "当前城市(演示市)的数据库版本过旧,请更新!!!", "取消", "确定",
                   CityDataUi::kMissingDatabaseAlertTag);
    lastAlert()->button(1)->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    loop.runPending();
    EXPECT_TRUE(app->isPresented());
    EXPECT_TRUE(externallyOpened.empty());
}

// Codes 1 to 6 and -1 map to fixed texts, with 3, 4 and 5 sharing one, while 0, 7 and -2 show no
// alert. Each alert shown has the title Error, no delegate and a single cancel button.
TEST_F(AppAnnouncementTest, QQResultsShowTheirTexts) {
    const std::vector<std::pair<int, std::string>> cases = {
        {1, "未安装手Q"},
        {2, "API接口不支持"},
        {3, "发送参数错误"},
        {4, "发送参数错误"},
        {5, "发送参数错误"},
        {6, "App未注册"},
        {-1, "发送失败"},
        {0, ""},
        {7, ""},
        {-2, ""},
    };
    for (const auto& [code, text] : cases) {
        closeAlerts();
        app->handleSendResult(code);
        auto alert = lastAlert();
        if (text.empty()) {
            EXPECT_EQ(alert, nullptr) << code;
            continue;
        }
        ASSERT_NE(alert, nullptr) << code;
        EXPECT_EQ(alert->title(), "Error");
        EXPECT_EQ(alert->message(), text);
        EXPECT_EQ(alert->delegate(), nullptr);
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "取消");
    }
}

// With no script, QQ counts as not installed and the code-1 text appears. Once the social client
// script reports it installed, the share sends one item whose text field holds the argument, and
// no alert shows.
TEST_F(AppAnnouncementTest, AQQShareSendsTheTextAndReportsTheClientsCode) {
    app->QQShare("从人民广场到外滩");
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), "未安装手Q");  // no QQ on this desktop
    closeAlerts();

    SocialClient::Script installed;
    installed.installed = true;
    SocialClient::setScript(SocialService::QQ, installed);
    app->QQShare("从人民广场到外滩");
    EXPECT_EQ(lastAlert(), nullptr);
    const auto sent = SocialClient::sentItems(SocialService::QQ);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].content["text"], "从人民广场到外滩");
}

// Only a response of type 2 shows an alert, titled with its second field and with its third field
// as the message; confirming closes it and presents nothing. A request, even of type 2, shows
// nothing.
TEST_F(AppAnnouncementTest, AResponseOfType2ShowsItsResult) {
    app->onResp(SocialResponse{1, "不显示", ""});
    EXPECT_EQ(lastAlert(), nullptr);
    app->onResp(SocialResponse{2, "分享失败", "用户取消"});
    auto alert = lastAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "分享失败");
    EXPECT_EQ(alert->message(), "用户取消");
    EXPECT_EQ(alert->delegate(), app.get());
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    alert->button(0)->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    advance(0.5);  // the alert closes
    EXPECT_FALSE(app->isPresented());
    EXPECT_EQ(lastAlert(), nullptr);
    app->onReq(SocialRequest{2});
    EXPECT_EQ(lastAlert(), nullptr);
}

}  // namespace
}  // namespace kest::testing
