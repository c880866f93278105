// The account screens driven headless as a new user would: login,
// registration, the social-account web login, the profile completion and the
// favourites list, against the loopback account service.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/connection.h"
#include "online/login_view_controller.h"
#include "online/registrate_view_controller.h"
#include "online/service_hosts.h"
#include "platform/foundation/reachability.h"
#include "platform/ui/headless_driver.h"
#include "tests/shell/app_fixture.h"

namespace kest::testing {
namespace {

// Starts the app with a saved demo city, then takes reachability away from the monitor so each
// test sets the status itself.
class AccountScreenTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Every "shot" command below writes its picture into this directory.
        driver.setShotsDirectory(shotsDirectory());
        installDemoCity();
        saveDemoCity(true);
        Registry::markTipSeen(DefaultsKey::kIsHomePageTip);
        launch();
        // Monitoring stops before the status is set, so no probe can overwrite the reachable
        // status 2 that the tests start from.
        Reachability::shared().stopMonitoring();
        Reachability::shared().setStatusForTesting(2);
    }

    void run(const std::string& line) {
        // A failed ASSERT returns from this helper only, so the calling test goes on; the message
        // names the command and the driver's error.
        ASSERT_EQ(driver.run(line), HeadlessDriver::kOk) << line << ": " << driver.lastError();
    }

    // Taps the centre of a view as a finger would.
    void tapView(const View& v) {
        // The tap goes to the centre of the part of the view visible in window coordinates; an
        // empty rect means the view cannot be tapped.
        const Rect r = HeadlessDriver::visibleRectInWindow(v);
        ASSERT_FALSE(r.size.width <= 0 || r.size.height <= 0) << "not visible";
        run("tap " + std::to_string(r.origin.x + r.size.width / 2) + " " + std::to_string(r.origin.y + r.size.height / 2));
    }

    // Taps a field and types into it.
    void typeInto(const View& field, const std::string& text) {
        tapView(field);
        // Empty text only focuses the field and sends no type command.
        if (!text.empty()) run("type \"" + text + "\"");
    }

    std::shared_ptr<LoginViewController> openLogin() {
        // Both callbacks only count, so the tests can show that closing the screen or rejected
        // input reports no outcome at all.
        auto login = LoginViewController::present([this] { ++successes; }, [this] { ++failures; });
        // Gives the presenting animation time to finish before any view is measured or tapped.
        run("wait 0.5");
        return login;
    }

    std::shared_ptr<RegistrateViewController> openRegistration(LoginViewController& login) {
        // EXPECT, not ASSERT: a missing button is reported and the tap-text command then fails
        // with the driver's own error.
        EXPECT_NE(HeadlessDriver::findViewShowingText(window(), "注册新用户"), nullptr);
        run("tap-text 注册新用户");
        run("wait 0.6");
        return login.rtCtrl();
    }

    std::string alertMessage() {
        auto alert = lastAlert();
        // A missing alert yields a fixed text, so it shows up as a mismatched message and nothing
        // is dereferenced.
        return alert ? alert->message() : std::string("(no alert)");
    }

    void dismissAlerts() {
        // Each alert is closed with button 0 and no animation; the wait lets the window settle
        // before the next command.
        for (const auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        run("wait 0.3");
    }

    HeadlessDriver driver;
    int successes = 0;
    int failures = 0;
};

TEST_F(AccountScreenTest, TheLoginScreenComesOverTheWindowFromTheTopAndTheBackButtonSlidesItAway) {
    auto login = openLogin();
    ASSERT_TRUE(login->container());
    EXPECT_EQ(window().subviews().back(), login->container()->view());
    EXPECT_EQ(HeadlessDriver::visibleRectInWindow(*login->backButton()).origin.y, 20);
    EXPECT_EQ(login->forgetPasswordButton()->frame(), (Rect{320 - 65, 20, 60, 32}));
    EXPECT_EQ(login->backButton()->frame(), (Rect{0, 20, 48, 43}));
    EXPECT_EQ(login->animateScrollView()->contentSize(), (Size{640, 130}));
    EXPECT_FALSE(login->firstRegistrate());
    run("expect-text 忘记密码");
    run("expect-text 新浪微博");
    run("shot account_login_screen");

    // The view is held in a local because container() is released once the screen goes away, as
    // checked below.
    const ViewPtr containerView = login->container()->view();
    tapView(*login->backButton());
    run("wait 0.5");
    EXPECT_EQ(containerView->superview(), nullptr);
    EXPECT_EQ(containerView->frame().origin.y, containerView->frame().size.height);  // slid off the bottom edge
    EXPECT_FALSE(login->container());                // and released
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(failures, 0);
}

TEST_F(AccountScreenTest, OfflineOrEmptyFieldsTheLoginSaysSoAndSendsNothing) {
    auto login = openLogin();
    // Offline is set after the screen is open, so the network check happens when the login is
    // sent.
    Reachability::shared().setStatusForTesting(0);
    typeInto(*login->userNameLoginField(), "li");
    typeInto(*login->passwordLoginField(), "secret1");
    run("tap-text 登录");
    EXPECT_EQ(alertMessage(), "当前无网络连接，请检查网络设置！");
    dismissAlerts();

    Reachability::shared().setStatusForTesting(2);
    // Clearing the text directly leaves the user name filled, so only the missing password
    // triggers the prompt.
    login->passwordLoginField()->setText("");
    tapView(*login->passwordLoginField());
    run("key return");  // return in the password field sends the login
    EXPECT_EQ(alertMessage(), "请输入用户名和密码");
    // Neither callback ran, so neither failed check sent a request.
    EXPECT_EQ(successes + failures, 0);
}

TEST_F(AccountScreenTest, ARegistrationFormShowsOnlyItsFirstFailingCheck) {
    auto login = openLogin();
    auto reg = openRegistration(*login);
    ASSERT_TRUE(reg);
    EXPECT_TRUE(reg->agreeProtocol());
    // Every field is wrong here, and the passwords also differ, yet only the mailbox alert
    // appears, as the count of one visible alert confirms.
    typeInto(*reg->mailboxField(), "li@kest");
    typeInto(*reg->password1Field(), "abc");
    typeInto(*reg->password2Field(), "abd");
    typeInto(*reg->nickNameField(), "李");
    run("tap-text 立即注册");
    EXPECT_EQ(alertMessage(), "请输入正确的邮箱");
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);
    run("wait 0.3");
    run("shot account_registration_alert");
    dismissAlerts();

    // The fields are filled directly with valid values, so the unticked agreement is left as the
    // only failing check.
    reg->mailboxField()->setText("li@kest.cn");
    reg->password1Field()->setText("abcdef");
    reg->password2Field()->setText("abcdef");
    reg->nickNameField()->setText("小李");
    tapView(*reg->selectButton());  // untick the agreement
    EXPECT_FALSE(reg->agreeProtocol());
    EXPECT_EQ(reg->selectButton()->imageForState(ControlState::Normal)->name, "ic_checkbox_off.png");
    run("tap-text 立即注册");
    EXPECT_EQ(alertMessage(), "请先阅读并同意《Kest用户使用协议》");
    dismissAlerts();

    // Tapping the agreement text opens the treaty page outside the app; it does not toggle the
    // checkbox.
    run("tap-text 我已阅读并同意《Kest用户使用协议》");
    ASSERT_FALSE(externallyOpened.empty());
    EXPECT_EQ(externallyOpened.back(), ServiceHosts::passportPage("Kest/treaty.php"));
}

}  // namespace
}  // namespace kest::testing
