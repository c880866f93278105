// The update checker against the fake update server: the manual application
// check with its overlay and alerts (one table of replies and builds), the
// silent check, no connection, the city-database check, and a screen that
// goes away before the check ends.

#include "citydata/check_update_view_controller.h"

#include "online/connection.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/foundation/reachability.h"
#include "platform/ui/button.h"
#include "platform/ui/progress_hud.h"
#include "store/update_control.h"
#include "tests/support/app_fixture.h"
#include "tests/support/fake_update_server.h"
#include "tests/support/service_hosts_env.h"
#include "tests/support/network_status.h"

namespace kest::testing {
namespace check_update_test {

// Records each delegate callback so the tests can see which check reported, what it reported, and
// how many times it did.
class Listener : public CheckUpdateDelegate {
public:
    // Stores the reported list and bumps the shared counter; a failed city check also comes
    // through here, so it sets cities and heard too.
    void finishCheckUpdate(const std::vector<UpdateInfo>& list) override {
        cities = list;
        ++*heard;
    }
    // Counts the failure first, then forwards, so the tests can tell a failed check with an empty
    // list from a successful one that found nothing newer.
    void finishFailedCheckUpdate(const std::vector<UpdateInfo>& list) override {
        ++failedChecks;
        finishCheckUpdate(list);
    }
    // The version is empty (nullopt) when the check offers nothing, and also when it failed;
    // softwareCalls shows whether the callback ran at all.
    void finishCheckSoftwareUpdate(const std::optional<std::string>& version) override {
        software = version;
        ++softwareCalls;
        ++*heard;
    }
    // Calls heard, counted where the test can read them after the listener went.
    std::shared_ptr<int> heard = std::make_shared<int>(0);
    // Stays unset until a city check reports, so a report of an empty list can be told apart from
    // no report at all.
    std::optional<std::vector<UpdateInfo>> cities;
    std::optional<std::string> software;
    int softwareCalls = 0;
    int failedChecks = 0;
};

// Runs the launched app against a FakeUpdateServer, with a full-window screen that hosts the
// overlay and one reused checker that reports to a member Listener.
class CheckUpdateTest : public AppTest {
protected:
    // The update host must point at the fake server before launch() for the app to ask it. Status
    // 2 is the connected state that WithoutAConnectionNothingIsAsked restores after 0.
    void SetUp() override {
        AppTest::SetUp();
        ::setenv("KEST_INFO_UpdateServiceHost", server.baseUrl().c_str(), 1);
        forceConnectionStatus(2);
        launch();
        // The launch without a city opens the city management screen, whose
        // own first check must end before the test installs cities.
        settle();
        // The overlay is expected to be added to this view, and the application case checks that
        // its superview is this screen's view.
        screen = std::make_shared<CustomViewController>();
        screen->view()->setFrame(window().bounds());
        window().addSubview(screen->view());
        checker = std::make_shared<CheckUpdateViewController>();
        // The delegate is a raw pointer to the member listener, so TearDown clears it before the
        // fixture and the listener go away.
        checker->setDelegate(&listener);
    }
    // Releases any requests still held in Hang mode. It then unhooks the delegate, puts the
    // service host back and drops the channel that individual cases set.
    void TearDown() override {
        server.releaseAll();
        checker->setDelegate(nullptr);
        restoreServiceHost("UpdateServiceHost");
        ::unsetenv("KEST_INFO_ChannelID");
        AppTest::TearDown();
    }
    // Lets the check end and what it queued on the main thread run.
    void settle() { ASSERT_TRUE(waitSettled()); }

    // Installs a minimal city database with one category, one line and one station. Passing no
    // version leaves lastdate unset, and such a city is not asked about (guangzhou in
    // TheCityCheckListsCitiesWithNewerData).
    void installCity(const std::string& pinyin, const char* version) {
        CityDbBuilder city;
        city.category(1, "公交线路").line(1, "1路").station(1, "站", "ZHAN");
        if (version) city.lastdate(version);
        home.install(city, pinyin);
    }

    FakeUpdateServer server;
    std::shared_ptr<CustomViewController> screen;
    std::shared_ptr<CheckUpdateViewController> checker;
    Listener listener;
};

// Each row fixes the build channel and the server's reply, then gives the version the delegate
// should get and either an alert (tag, title, message) or the newest-software overlay text.
TEST_F(CheckUpdateTest, TheApplicationCheckOffersWhatTheBuildMayInstall) {
    struct Case {
        const char* label;
        const char* channel;
        Value reply;
        std::optional<std::string> offered;
        int alertTag;  // 0: no alert, the overlay says the software is new
        const char* title;
        const char* message;
    } cases[] = {
        {"own build, update", "kest-desktop",
         Value{{"update", 1}, {"ver", "4.3.0"}, {"url", "http://dl.example/kest.ipa"}}, "4.3.0", 2,
         "Kest公交有新版本了，版本号4.3.0 下载地址", "http://dl.example/kest.ipa"},
        {"store build, store update", "AppStore",
         Value{{"update", 1},
               {"appstoreupdate", 1},
               {"appstorever", "4.4"},
               {"appstoreurl", "https://store.example/kest"}},
         "4.4", 1, "软件更新", "Kest公交有新版本了，版本号4.4"},
        {"store build, own update only", "appstore", Value{{"update", 1}, {"ver", "4.3.0"}}, std::nullopt, 0, "", ""},
        {"own build, store update only", "kest-desktop", Value{{"appstoreupdate", 1}, {"appstorever", "4.4"}},
         std::nullopt, 0, "", ""},
        {"no update", "kest-desktop", Value{{"update", 0}}, std::nullopt, 0, "", ""},
        // An empty value is no update, as an absent one.
        {"own build, update the empty text", "kest-desktop", Value{{"update", ""}, {"ver", ""}}, std::nullopt, 0, "",
         ""},
        {"store build, both flags the empty text", "appstore",
         Value{{"update", ""}, {"appstoreupdate", ""}, {"ver", ""}, {"appstorever", ""}}, std::nullopt, 0, "", ""},
    };
    // The checker and its overlay are reused across rows; only the channel, the reply and the
    // listener change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ::setenv("KEST_INFO_ChannelID", c.channel, 1);
        server.setAppReply(c.reply);
        // A fresh Listener resets every counter, and heard gets a new shared int, so counts never
        // carry over from the previous row.
        listener = Listener();
        // true selects the application check; the city tests pass false.
        checker->showUpdateWithViewController(screen, true);
        ProgressHud* hud = checker->tipHUD().get();
        ASSERT_NE(hud, nullptr);
        EXPECT_EQ(hud->superview(), screen->view().get());
        // The overlay's height is fixed at 200 regardless of the screen it covers.
        EXPECT_EQ(hud->frame().size.height, 200);
        EXPECT_TRUE(hud->isShowing());
        EXPECT_EQ(hud->detailsLabelText(), CheckUpdateViewController::kCheckingText);
        settle();
        EXPECT_EQ(listener.softwareCalls, 1);
        EXPECT_EQ(listener.software, c.offered);
        // Tag 2 marks the own-build alert and tag 1 the store-build alert, as in the rows. Rows
        // whose reply does not match the build's channel offer nothing and show no alert.
        if (c.alertTag) {
            auto alert = lastAlert();
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->tag(), c.alertTag);
            EXPECT_EQ(alert->title(), c.title);
            EXPECT_EQ(alert->message(), c.message);
            // When an alert is shown, the overlay is hidden within half a second.
            advance(0.5);
            EXPECT_FALSE(hud->isShowing());
            // Button 0 dismisses, and it should not open a URL.
            alert->button(0)->sendActionsForControlEvents(ControlEvent::TouchUpInside);  // "取消" opens nothing
            advance(0.5);
            EXPECT_TRUE(Application::shared().openedURLs().empty());
        } else {
            EXPECT_EQ(lastAlert(), nullptr);
            EXPECT_EQ(hud->detailsLabelText(), CheckUpdateViewController::kSoftwareNewestText);
            advance(1.0);
            EXPECT_TRUE(hud->isShowing());
            advance(1.0);
            EXPECT_FALSE(hud->isShowing());
        }
    }
    // One request per row, so even the rows with no update did ask the server.
    EXPECT_EQ(server.checkRequests().size(), std::size(cases));
}

// The log sink is captured so the refusal of the install link can be found in the log lines.
TEST_F(CheckUpdateTest, UpdateOpensTheStorePageOrTheInstallLink) {
    std::vector<std::string> logged;
    Log::setSink([&](std::string_view line) { logged.emplace_back(line); });
    ::setenv("KEST_INFO_ChannelID", "AppStore", 1);
    server.setAppReply(
        Value{{"appstoreupdate", 1}, {"appstorever", "4.4"}, {"appstoreurl", "https://store.example/kest"}});
    checker->showUpdateWithViewController(screen, true);
    settle();
    ASSERT_NE(lastAlert(), nullptr);
    // On the store alert, button 1 opens the reply's appstoreurl.
    lastAlert()->button(1)->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    advance(0.5);
    EXPECT_EQ(Application::shared().openedURLs(), std::vector<std::string>{"https://store.example/kest"});

    ::setenv("KEST_INFO_ChannelID", "kest-desktop", 1);
    server.setAppReply(Value{{"update", 1}, {"ver", "4.3.0"}, {"url", "http://dl.example/kest.ipa"}});
    checker->showUpdateWithViewController(screen, true);
    settle();
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->tag(), 2);
    // On the own-build alert (tag 2), button 1 tries the install link rather than the reply's url.
    // That link is refused, so openedURLs keeps only the store page from the first half.
    lastAlert()->button(1)->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    // The sink is reset before the assertions so nothing more is appended to the local vector
    // while it is read.
    Log::setSink({});
    // Not the reply's address: the install link, which this desktop refuses.
    EXPECT_EQ(CheckUpdateViewController::enterpriseInstallLink(),
              "itms-services://?action=download-manifest&url=" + server.baseUrl() + "/plist.php");
    EXPECT_EQ(Application::shared().openedURLs().size(), 1u);
    EXPECT_NE(std::find(logged.begin(), logged.end(), "refused to open a URL of scheme \"itms-services\""),
              logged.end());
}

// The background flag together with beginCheckUpdate(true) reports to the delegate only. There is
// no alert and no overlay, yet the reply's url is still kept in softwareUrl.
TEST_F(CheckUpdateTest, ASilentCheckOnlyTellsTheDelegate) {
    server.setAppReply(Value{{"update", 1}, {"ver", "4.3.0"}, {"url", "http://dl.example/kest.ipa"}});
    checker->setIsCheckingSoftwareUpdateInBackground(true);
    checker->beginCheckUpdate(true);
    settle();
    EXPECT_EQ(listener.software, std::optional<std::string>("4.3.0"));
    EXPECT_EQ(lastAlert(), nullptr);
    EXPECT_EQ(checker->tipHUD(), nullptr);
    EXPECT_EQ(checker->softwareUrl(), "http://dl.example/kest.ipa");
}

// With status 0 the overlay shows the no-network text at once, and no request is sent and no
// callback is made.
TEST_F(CheckUpdateTest, WithoutAConnectionNothingIsAsked) {
    forceConnectionStatus(0);
    checker->showUpdateWithViewController(screen, true);
    ProgressHud* hud = checker->tipHUD().get();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->detailsLabelText(), CheckUpdateViewController::kNoNetworkText);
    settle();
    EXPECT_EQ(listener.softwareCalls, 0);
    EXPECT_TRUE(server.checkRequests().empty());
    // The overlay still shows at 1.9 s and is hidden by 2.4 s.
    advance(1.9);
    EXPECT_TRUE(hud->isShowing());
    advance(0.5);
    EXPECT_FALSE(hud->isShowing());
    // A second check reuses the overlay.
    forceConnectionStatus(2);
    checker->showUpdateWithViewController(screen, true);
    EXPECT_EQ(checker->tipHUD().get(), hud);
    settle();
}

// beijing is older than the server's version, shanghai equals it, and guangzhou has no version.
// Only beijing is listed, and only beijing and shanghai are asked, in that order.
TEST_F(CheckUpdateTest, TheCityCheckListsCitiesWithNewerData) {
    installCity("beijing", "20230101");   // older than the server's
    installCity("shanghai", "20240601");  // current
    installCity("guangzhou", nullptr);    // no version: not asked
    server.addCity("beijing", "20240601");
    server.addCity("shanghai", "20240601");
    checker->showUpdateWithViewController(screen, false);
    settle();
    ASSERT_TRUE(listener.cities);
    ASSERT_EQ(listener.cities->size(), 1u);
    const UpdateInfo& beijing = listener.cities->front();
    EXPECT_TRUE(beijing.hasUpdate);
    EXPECT_EQ(beijing.mCity, "北京");
    EXPECT_EQ(beijing.eCity, "beijing");
    EXPECT_EQ(beijing.currentVersion, "20230101");
    EXPECT_EQ(beijing.URL, server.packageUrl("beijing"));
    EXPECT_EQ(beijing.zipsize, server.announcedSize("beijing"));
    std::vector<std::string> asked;
    // "?" stands for a request that carried no city parameter, so such a request would fail the
    // comparison.
    for (const auto& r : server.checkRequests()) asked.push_back(r.param("city").value_or("?"));
    EXPECT_EQ(asked, (std::vector<std::string>{"beijing", "shanghai"}));
    advance(0.5);
    EXPECT_FALSE(checker->tipHUD()->isShowing());
}

// A check answered by every city without newer data, or with no city to
// ask about, says the data is the newest: an update flag written as the
// empty text is no update, as 0 is.
TEST_F(CheckUpdateTest, WithoutNewerCityDataTheDataIsNewest) {
    struct Case {
        const char* label;
        bool installed;              // a city is installed (and asked about); rows with one come last
        std::optional<Value> reply;  // of the city check, when set
        const char* shot;            // kept when set
    } cases[] = {
        {"no city installed", false, std::nullopt, "check_update_data_newest"},
        {"update 0", true, Value{{"update", 0}, {"ver", "20230101"}}, nullptr},
        {"update the empty text", true, Value{{"update", ""}, {"ver", ""}}, "check_update_empty_update_flag"},
    };
    // An installed city stays installed for later rows, which is why rows with one come last and
    // the install happens only once.
    bool cityInstalled = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.installed && !cityInstalled) installCity("beijing", "20230101");
        cityInstalled = cityInstalled || c.installed;
        server.setCityCheckReply(c.reply);
        // Taken before the check so the expected count can be one more only for rows that have a
        // city to ask about.
        const std::size_t asked = server.checkRequests().size();
        listener = Listener();
        checker->showUpdateWithViewController(screen, false);
        settle();
        ASSERT_TRUE(listener.cities);
        EXPECT_TRUE(listener.cities->empty());
        EXPECT_EQ(listener.failedChecks, 0);
        // With no city installed, the check reports an empty list without asking the server.
        EXPECT_EQ(server.checkRequests().size(), asked + (c.installed ? 1 : 0));
        ProgressHud* hud = checker->tipHUD().get();
        ASSERT_NE(hud, nullptr);
        EXPECT_EQ(hud->detailsLabelText(), CheckUpdateViewController::kDataNewestText);
        advance(0.4);  // faded in; it hides after 1.5 s
        EXPECT_TRUE(hud->isShowing());
        if (c.shot) keepShot(c.shot);
        advance(2.0);
        EXPECT_FALSE(hud->isShowing());
    }
}

// A server that cannot be reached, that fails or answers garbage, or whose
// update flag is of another type, tells nothing about newer
// data or a newer version: both checks say they failed.
TEST_F(CheckUpdateTest, AFailedCheckSaysItFailedAndNeverThatAllIsNewest) {
    // Each mode or reply makes both the city check and the application check fail. The overlay
    // then shows the no-network text, there is no alert, and the delegate hears nothing newer.
    struct Case {
        const char* label;
        FakeUpdateServer::CheckMode mode;
        bool reachable;
        std::optional<Value> reply = std::nullopt;  // of both checks, when set
    } cases[] = {
        {"server error", FakeUpdateServer::CheckMode::Fail, true},
        {"garbage", FakeUpdateServer::CheckMode::Garbage, true},
        {"host not reachable", FakeUpdateServer::CheckMode::Normal, false},
        {"update null", FakeUpdateServer::CheckMode::Normal, true, Value{{"update", nullptr}, {"ver", "20240601"}}},
        {"update a text", FakeUpdateServer::CheckMode::Normal, true, Value{{"update", "有"}, {"ver", "20240601"}}},
        {"update an object", FakeUpdateServer::CheckMode::Normal, true, Value{{"update", Value::object()}}},
    };
    installCity("beijing", "20230101");
    server.addCity("beijing", "20240601");
    int shots = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        server.setCheckMode(c.mode);
        server.setCityCheckReply(c.reply);
        // The application reply falls back to update 0 when a row sets no reply, so only the mode
        // or the host can make it fail.
        server.setAppReply(c.reply.value_or(Value{{"update", 0}}));
        // A closed port on the loopback: the request is refused.
        if (!c.reachable) ::setenv("KEST_INFO_UpdateServiceHost", "http://127.0.0.1:1", 1);
        // Runs the city check (false) first and the application check (true) second, against the
        // same server state.
        for (const bool software : {false, true}) {
            listener = Listener();
            checker->showUpdateWithViewController(screen, software);
            settle();
            ProgressHud* hud = checker->tipHUD().get();
            ASSERT_NE(hud, nullptr);
            EXPECT_EQ(hud->detailsLabelText(), CheckUpdateViewController::kNoNetworkText);
            EXPECT_EQ(lastAlert(), nullptr);
            if (software) {
                EXPECT_EQ(listener.softwareCalls, 1);
                EXPECT_EQ(listener.software, std::nullopt);
            } else {
                ASSERT_TRUE(listener.cities);
                EXPECT_TRUE(listener.cities->empty());
                EXPECT_EQ(listener.failedChecks, 1);
            }
            advance(0.4);
            EXPECT_TRUE(hud->isShowing());
            // Keeps only the first failure shot; the counter runs across all rows and both checks.
            if (shots++ == 0) keepShot("check_update_failed");
            // Adds a shot only for the city check of the row whose update flag is null.
            if (c.reply && c.reply->contains("update") && (*c.reply)["update"].is_null() && !software)
                keepShot("check_update_update_null");
            advance(2.0);
            EXPECT_FALSE(hud->isShowing());
        }
        ::setenv("KEST_INFO_UpdateServiceHost", server.baseUrl().c_str(), 1);
    }
}

// Both ways of letting the screen go must keep a reply that arrives late from reaching the old
// delegate.
TEST_F(CheckUpdateTest, AScreenThatWentAwayHearsNothing) {
    struct Case {
        const char* label;
        bool weak;
    } cases[] = {{"weak delegate", true}, {"cleared delegate", false}};
    installCity("beijing", "20230101");
    server.addCity("beijing", "20240601");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto owner = std::make_shared<Listener>();
        // A copy of heard outlives the Listener, so calls can still be counted after owner is
        // reset.
        const std::shared_ptr<int> heard = owner->heard;
        auto check = std::make_shared<CheckUpdateViewController>();
        if (c.weak)
            check->setDelegate(std::weak_ptr<CheckUpdateDelegate>(owner));
        else
            check->setDelegate(owner.get());
        // Hang holds the request at the server. waitForHeld(1) makes sure it is in flight before
        // the delegate goes away.
        server.setCheckMode(FakeUpdateServer::CheckMode::Hang);
        check->beginCheckUpdate(false);
        ASSERT_TRUE(server.waitForHeld(1));
        // The weak case relies on the weak_ptr expiring instead of an explicit clear.
        if (!c.weak) check->setDelegate(nullptr);  // what the screen does when it goes
        std::weak_ptr<Listener> watch = owner;
        owner.reset();
        EXPECT_TRUE(watch.expired());
        check.reset();  // the screen let its checker go too; the check keeps it alive
        server.setCheckMode(FakeUpdateServer::CheckMode::Normal);
        // Switches back to Normal before releasing so the held request gets an ordinary answer.
        server.release();
        settle();
        EXPECT_EQ(*heard, 0);
    }
    // One request per row, so each held check did reach the server even though no one heard its
    // answer.
    EXPECT_EQ(server.checkRequests().size(), 2u);
}

}  // namespace check_update_test
}  // namespace kest::testing
