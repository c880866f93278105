#pragma once
// Shared set-up of the settings screen tests: the application launched on
// the home page with the demo city (online, no database), the network
// reachable, the loopback mobile web host, the headless driver for taps and
// waits, and helpers to put a screen on the home page's navigation.
//
//   class MyTest : public kest::testing::SettingsTest {};
//   TEST_F(MyTest, X) {
//       launchSettingsHome();
//       auto form = push(std::make_shared<FeedBackViewController>());
//       run("tap-text 提交");
//   }

#include "tests/support/center_nav_fixture.h"

#include "core/sqlite_control.h"
#include "online/connection.h"
#include "platform/foundation/reachability.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/side_menu_container.h"
#include "settings/feed_back_control.h"
#include "home/left_view_controller.h"
#include "online/user_control.h"
#include "tests/support/fake_account_service.h"
#include "tests/support/fake_mobile_site.h"
#include "tests/support/network_status.h"
#include "tests/support/test_driver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kest::testing {

// The lines in the feedback store, oldest first.
inline std::vector<std::string> storedLines() {
    SQLiteControl store;
    store.initDatabaseWithName(FeedBackControl::kDatabaseName);
    std::vector<std::string> lines;
    if (auto rows = store.selectWithSql("select content from feedback order by id asc"))
        for (const Value& row : *rows) lines.push_back(stringValue(row.value("content", Value())));
    return lines;
}

// The first field of a feedback line (the text).
inline std::string textField(const std::string& line) { return line.substr(0, line.find('|')); }

class SettingsTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        driver.setShotsDirectory(shotsDirectory());
    }
    void TearDown() override {
        site.releaseAll();
        HomeTest::TearDown();
        stopReachabilityMonitor();
    }

    // The home page of the demo city, online without its database.
    void launchSettingsHome() {
        launchHome(false, true);
        setReachable(true);
    }

    void setReachable(bool reachable) {
        reportReachability(reachable ? 2 : 0);
        forceConnectionStatus(reachable ? 2 : 0);
    }

    // Runs one driver command and expects it to succeed.
    void run(const std::string& line) {
        ASSERT_EQ(driver.run(line), HeadlessDriver::kOk) << line << ": " << driver.lastError();
    }

    // Pushes a screen on the home page's navigation and lets it settle.
    template <class T>
    std::shared_ptr<T> push(std::shared_ptr<T> screen) {
        nav->pushViewController(screen, false);
        run("wait 0.5");
        return screen;
    }

    SideMenuContainer& deck() { return *app->deckViewController(); }

    TestDriver driver;
    FakeMobileSite site;
};

// With the loopback account service (its seeded user "kestuser").
class AccountSettingsTest : public SettingsTest {
protected:
    void SetUp() override {
        account.pointHostsHere();
        SettingsTest::SetUp();
    }
    void TearDown() override {
        account.releaseAll();
        UserControl::sharedInstance().setLoginPresenter({});
        SettingsTest::TearDown();
    }

    void logIn() {
        bool ok = false;
        UserControl::sharedInstance().login(Value{{"username", "kestuser"}, {"password", "secret123"}},
                                            [&](const Value&) { ok = true; }, {});
        ASSERT_TRUE(ok);
        run("wait 0.5");
    }

    FakeAccountService account;
};

}  // namespace kest::testing
