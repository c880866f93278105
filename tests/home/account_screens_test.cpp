// The account screens driven headless as a new user would: login,
// registration, the social-account web login, the profile completion and the
// favourites list, against the loopback account service.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "detail/query_detail_view_controller.h"
#include "online/connection.h"
#include "account/history_view_controller.h"
#include "account/thirt_part_login_view_controller.h"
#include "online/user_control.h"
#include "account/user_info_view_controller.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/table_view_cell.h"
#include "tests/support/fake_account_service.h"
#include "tests/support/fake_bus_service.h"
#include "tests/support/fav_removal_gate.h"
#include "account/login_view_controller.h"
#include "account/registrate_view_controller.h"
#include "online/service_hosts.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/paths.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/raster_image.h"
#include "tests/support/app_fixture.h"
#include "tests/support/service_hosts_env.h"
#include "tests/support/network_status.h"
#include "tests/support/test_driver.h"
#include "tests/support/wait_until.h"

namespace kest::testing {
namespace {

class AccountScreenTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        driver.setShotsDirectory(shotsDirectory());
        installDemoCity();
        saveDemoCity(true);
        Registry::markTipSeen(DefaultsKey::kIsHomePageTip);
        launch();
        reportReachability(2);
    }

    void run(const std::string& line) {
        ASSERT_EQ(driver.run(line), HeadlessDriver::kOk) << line << ": " << driver.lastError();
    }

    // Taps the centre of a view as a finger would.
    void tapView(const View& v) {
        const Rect r = HeadlessDriver::visibleRectInWindow(v);
        ASSERT_FALSE(r.size.width <= 0 || r.size.height <= 0) << "not visible";
        run("tap " + std::to_string(r.origin.x + r.size.width / 2) + " " +
            std::to_string(r.origin.y + r.size.height / 2));
    }

    // Taps a field and types into it.
    void typeInto(const View& field, const std::string& text) {
        tapView(field);
        if (!text.empty()) run("type \"" + text + "\"");
    }

    std::shared_ptr<LoginViewController> openLogin() {
        auto login = LoginViewController::present([this] { ++successes; }, [this] { ++failures; });
        run("wait 0.5");
        return login;
    }

    std::shared_ptr<RegistrateViewController> openRegistration(LoginViewController& login) {
        EXPECT_NE(HeadlessDriver::findViewShowingText(window(), "注册新用户"), nullptr);
        run("tap-text 注册新用户");
        run("wait 0.6");
        return login.rtCtrl();
    }

    std::string alertMessage() {
        auto alert = lastAlert();
        return alert ? alert->message() : std::string("(no alert)");
    }

    void dismissAlerts() {
        for (const auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        run("wait 0.3");
    }

    TestDriver driver;
    int successes = 0;
    int failures = 0;
};

TEST_F(AccountScreenTest, TheLoginScreenComesOverTheWindowFromTheTopAndTheBackButtonSlidesItAway) {
    auto login = openLogin();
    ASSERT_TRUE(login->container());
    EXPECT_EQ(window().subviews().back(), login->container()->view());
    EXPECT_EQ(login->container()->view()->frame(), window().bounds()) << "nothing beneath shows along an edge";
    EXPECT_EQ(HeadlessDriver::visibleRectInWindow(*login->backButton()).origin.y, 20);
    EXPECT_EQ(login->forgetPasswordButton()->frame(), (Rect{320 - 65, 20, 60, 32}));
    EXPECT_EQ(login->backButton()->frame(), (Rect{0, 20, 48, 43}));
    EXPECT_EQ(login->animateScrollView()->contentSize(), (Size{640, 130}));
    EXPECT_FALSE(login->firstRegistrate());
    run("expect-text 忘记密码");
    run("expect-text 新浪微博");
    run("shot account_login_screen");

    const ViewPtr containerView = login->container()->view();
    tapView(*login->backButton());
    run("wait 0.5");
    EXPECT_EQ(containerView->superview(), nullptr);
    EXPECT_EQ(containerView->frame().origin.y, containerView->frame().size.height);  // slid off the bottom edge
    EXPECT_FALSE(login->container());                                                // and released
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(failures, 0);
}

// The window has a physical keyboard: focusing a field moves nothing, the
// back button stays in view and the next click lands where it aims. A phone's
// on-screen keyboard, asked for by the test, slides the forms up as before.
TEST_F(AccountScreenTest, FocusingAFieldMovesTheFormsOnlyForAnOnScreenKeyboard) {
    for (const double keyboard : {0.0, 216.0}) {
        SCOPED_TRACE(keyboard);
        Keyboard::setCoveredHeight(keyboard);
        const bool moves = keyboard > 0;
        auto login = openLogin();
        const double loginRest = login->view()->frame().origin.y;
        typeInto(*login->userNameLoginField(), "li");
        run("wait 0.5");
        EXPECT_EQ(login->view()->frame().origin.y, moves ? -LoginViewController::kKeyboardShift : loginRest);
        if (!moves) {
            EXPECT_EQ(HeadlessDriver::visibleRectInWindow(*login->backButton()).origin.y, 20);
            typeInto(*login->passwordLoginField(), "secret1");
            EXPECT_TRUE(login->passwordLoginField()->isFirstResponder());
            EXPECT_EQ(login->userNameLoginField()->text(), "li");
            EXPECT_EQ(login->passwordLoginField()->text(), "secret1");
            run("shot account_login_typing_with_a_physical_keyboard");
        }
        login->view()->endEditing(true);
        login->view()->setOrigin(Point{0, loginRest});  // as a tap on the background would

        auto registration = openRegistration(*login);
        ASSERT_TRUE(registration);
        const double registrationRest = registration->view()->frame().origin.y;
        typeInto(*registration->nickNameField(), "小李");
        run("wait 0.5");
        EXPECT_EQ(registration->view()->frame().origin.y, moves ? -100 : registrationRest);
        if (!moves) run("shot account_registration_typing_with_a_physical_keyboard");
        registration->view()->endEditing(true);
        login->leftButtonPressed();
        run("wait 0.5");
    }
}

// The keys of a desktop: Tab goes from the user name to the password,
// Escape closes the alert first and then the login screen, as its back
// button does.
TEST_F(AccountScreenTest, TabMovesToThePasswordAndEscapeClosesTheAlertThenTheScreen) {
    auto login = openLogin();
    typeInto(*login->userNameLoginField(), "li");
    run("key tab");
    run("type secret1");
    EXPECT_EQ(login->userNameLoginField()->text(), "li");
    EXPECT_EQ(login->passwordLoginField()->text(), "secret1");
    run("key tab");
    EXPECT_TRUE(login->userNameLoginField()->isFirstResponder()) << "round to the first field";

    reportReachability(0);
    run("tap-text 登录");
    run("wait 0.5");
    EXPECT_EQ(alertMessage(), "当前无网络连接，请检查网络设置！");
    run("shot account_login_alert_before_escape");
    run("key escape");
    run("wait 0.5");
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    ASSERT_TRUE(login->container()) << "the first Escape only closes the alert";
    const ViewPtr containerView = login->container()->view();
    run("key escape");
    run("wait 0.5");
    EXPECT_EQ(containerView->superview(), nullptr);
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(failures, 0);
    reportReachability(2);
}

TEST_F(AccountScreenTest, OfflineOrEmptyFieldsTheLoginSaysSoAndSendsNothing) {
    auto login = openLogin();
    reportReachability(0);
    typeInto(*login->userNameLoginField(), "li");
    typeInto(*login->passwordLoginField(), "secret1");
    run("tap-text 登录");
    EXPECT_EQ(alertMessage(), "当前无网络连接，请检查网络设置！");
    dismissAlerts();

    reportReachability(2);
    login->passwordLoginField()->setText("");
    tapView(*login->passwordLoginField());
    run("key return");  // return in the password field sends the login
    EXPECT_EQ(alertMessage(), "请输入用户名和密码");
    EXPECT_EQ(successes + failures, 0);
}

TEST_F(AccountScreenTest, TheWhiteLogoOfTheRegistrationScreenLiesOnTheBlueHeaderStrip) {
    auto login = openLogin();
    auto reg = openRegistration(*login);
    ASSERT_TRUE(reg);
    run("shot account_registration_form");
    std::shared_ptr<View> logo;
    for (const auto& sub : reg->view()->subviews()) {
        auto image = std::dynamic_pointer_cast<ImageView>(sub);
        if (image && image->image().name == "img_land_Kestlogo.png") logo = image;
    }
    ASSERT_TRUE(logo);
    ASSERT_TRUE(reg->headerBar());
    const Rect bar = HeadlessDriver::visibleRectInWindow(*reg->headerBar());
    const Rect mark = HeadlessDriver::visibleRectInWindow(*logo);
    EXPECT_LE(bar.origin.y, mark.origin.y);
    EXPECT_GE(bar.origin.y + bar.size.height, mark.origin.y + mark.size.height);
    EXPECT_LE(bar.origin.x, mark.origin.x);
    EXPECT_GE(bar.origin.x + bar.size.width, mark.origin.x + mark.size.width);
    const Color& colour = reg->headerBar()->backgroundColor();
    EXPECT_EQ(colour.a, 1.0);
    EXPECT_LT(colour.r + colour.g + colour.b, 1.5);  // dark enough for white text
}

TEST_F(AccountScreenTest, ARegistrationFormShowsOnlyItsFirstFailingCheck) {
    auto login = openLogin();
    auto reg = openRegistration(*login);
    ASSERT_TRUE(reg);
    EXPECT_TRUE(reg->agreeProtocol());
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

    run("tap-text 我已阅读并同意《Kest用户使用协议》");
    ASSERT_FALSE(externallyOpened.empty());
    EXPECT_EQ(externallyOpened.back(), ServiceHosts::passportPage("Kest/treaty.php"));
}

// ---- against the loopback account service ----------------------------------

class AccountServiceScreenTest : public AccountScreenTest {
protected:
    void SetUp() override {
        account.pointHostsHere();
        AccountScreenTest::SetUp();
        UserControl::sharedInstance().setTimeoutInterval(60);
    }

    void TearDown() override {
        account.releaseAll();
        UserControl::sharedInstance().setTimeoutInterval(60);
        AccountScreenTest::TearDown();
    }

    // Serves the main loop until the web view has finished its page.
    void waitForPage(WebView& web) {
        ASSERT_TRUE(waitUntil([&] { return !web.isLoading(); }));
        run("wait 0.1");
    }

    // The label texts of the text overlays on a view.
    static std::vector<std::string> overlayTexts(View& v) {
        std::vector<std::string> texts;
        for (const ViewPtr& sub : v.subviews())
            if (auto* hud = dynamic_cast<ProgressHud*>(sub.get())) texts.push_back(hud->labelText());
        return texts;
    }

    void logInWithPassword(LoginViewController& login, const std::string& name, const std::string& password) {
        typeInto(*login.userNameLoginField(), name);
        typeInto(*login.passwordLoginField(), password);
        run("tap-text 登录");
        run("wait 0");  // the login answers from a worker
    }

    // Shows `screen` as the root of a new navigation controller on the window.
    std::shared_ptr<CustomNavigationController> showInNavigation(const ViewControllerPtr& screen, int style, int type) {
        auto controller = CustomNavigationController::create(screen, style, type);
        window().addSubview(controller->view());
        controller->beginAppearanceTransition(true, false);
        controller->endAppearanceTransition();
        return controller;
    }

    FakeAccountService account;
};

// A success reply made the account, whether it names the user id, names none
// or gives it in another shape: the login with the nickname follows and the
// profile completion comes.
TEST_F(AccountServiceScreenTest, AGoodFormCreatesTheAccountLogsInWithTheNicknameAndOffersTheProfileASecondLater) {
    struct Case {
        const char* label;
        FakeAccountService::Mode mode;  // of "user/reg"
        const char* mailbox;
        const char* nickname;
        const char* shot;
    } cases[] = {
        {"the reply names the user id", FakeAccountService::Mode::Normal, "xiaoli@kest.cn", "小李同学",
         "account_complete_profile"},
        {"the reply brings the code alone", FakeAccountService::Mode::CodeOnly, "xiaowang@kest.cn", "小王同学",
         "account_registered_without_user_id"},
        {"the user id comes in a list", FakeAccountService::Mode::UseridList, "xiaozhang@kest.cn", "小张同学",
         "account_registered_user_id_list"},
        {"the user id comes in an object", FakeAccountService::Mode::UseridObject, "xiaozhao@kest.cn", "小赵同学",
         "account_registered_user_id_object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        account.setMode("user/reg", c.mode);
        const std::size_t registrations = account.actionRequests("user/reg").size();
        const std::size_t loginsBefore = account.actionRequests("authorize/getaccesstoken").size();
        auto login = openLogin();
        auto reg = openRegistration(*login);
        ASSERT_TRUE(reg);
        int posted = 0;
        ScopedObserver observer(NotificationCenter::defaultCenter(),
                                NotificationCenter::defaultCenter().addObserver(
                                    NotificationName::kUserInfo, nullptr, [&](const Notification&) { ++posted; }));
        typeInto(*reg->mailboxField(), c.mailbox);
        typeInto(*reg->password1Field(), "secret99");
        typeInto(*reg->password2Field(), "secret99");
        typeInto(*reg->nickNameField(), c.nickname);
        run("key return");  // return in the nickname field registers
        run("wait 0");      // the registration and the login answer from a worker
        EXPECT_TRUE(AlertView::visibleAlerts().empty()) << alertMessage();

        const auto created = account.user(c.nickname);
        ASSERT_TRUE(created);
        EXPECT_EQ(created->email, c.mailbox);
        const auto reg_requests = account.actionRequests("user/reg");
        ASSERT_EQ(reg_requests.size(), registrations + 1);
        EXPECT_EQ(reg_requests.back().param("gender"), "0");
        EXPECT_EQ(reg_requests.back().param("areaid"), "0");
        const auto logins = account.actionRequests("authorize/getaccesstoken");
        ASSERT_EQ(logins.size(), loginsBefore + 1);
        EXPECT_EQ(logins.back().param("username"), c.nickname);  // the nickname, not the mailbox
        EXPECT_EQ(logins.back().param("password"), "secret99");
        EXPECT_EQ(login->userNameLoginField()->text(), c.nickname);
        EXPECT_FALSE(login->firstRegistrate());  // back to NO after the automatic login
        EXPECT_EQ(overlayTexts(*login->view()), std::vector<std::string>{"登录成功"});

        run("wait 0.9");
        EXPECT_EQ(login->container()->topViewController(), reg.get());
        run("wait 0.6");
        auto* editor = dynamic_cast<UserInfoViewController*>(login->container()->topViewController());
        ASSERT_NE(editor, nullptr) << "the profile completion follows a first registration";
        EXPECT_TRUE(editor->isImproveView());
        EXPECT_EQ(editor->title(), "完善资料");
        EXPECT_EQ(editor->loginViewController(), login);
        EXPECT_EQ(successes, 0);  // the profile completion comes instead of the callback
        EXPECT_EQ(posted, 1);     // but the side menu learns of the login at once
        EXPECT_FALSE(login->container()->isNavigationBarHidden());
        EXPECT_EQ(login->container()->navigationBar()->titleLabel()->text(), "完善资料");
        EXPECT_FALSE(login->container()->navigationBar()->isHidden());
        run("expect-text 完善资料");
        run(std::string("shot ") + c.shot);

        // Skipping closes the whole login container.
        const ViewPtr containerView = login->container()->view();
        run("tap-text 下次再说");
        run("wait 0.5");
        EXPECT_EQ(containerView->superview(), nullptr);
    }
}

// Only a success counts: a refusal, no reply or a reply that is no JSON
// object ends in the failure alert with the error table's text (the empty
// text when nothing usable came back), and no login follows.
TEST_F(AccountServiceScreenTest, ARegistrationTestsTheConnectionFirstAndAFailureNeverLogsIn) {
    auto login = openLogin();
    auto reg = openRegistration(*login);
    ASSERT_TRUE(reg);
    reg->mailboxField()->setText("new@kest.cn");
    reg->password1Field()->setText("secret99");
    reg->password2Field()->setText("secret99");
    reg->nickNameField()->setText("新用户");
    reportReachability(0);
    run("tap-text 立即注册");
    EXPECT_EQ(alertMessage(), "当前无网络连接，请检查网络设置！");
    EXPECT_TRUE(account.actionRequests("user/reg").empty());
    dismissAlerts();

    reportReachability(2);
    run("wait 3");  // the home page's notice of the lost network has gone
    struct Case {
        const char* label;
        std::function<void()> arrange;
        const char* message;
        const char* shot = nullptr;  // kept when set
    };
    const Case cases[] = {
        {"mailbox taken",
         [&] {
             account.setReply("user/reg", Value{{"error_code", 12}});
         },
         "此邮箱已被注册,注册不成功"},
        {"HTTP 500", [&] { account.setMode("user/reg", FakeAccountService::Mode::Fail); }, ",注册不成功",
         "account_registration_no_reply"},
        {"not JSON", [&] { account.setMode("user/reg", FakeAccountService::Mode::Garbage); }, ",注册不成功"},
        {"not an object",
         [&] {
             account.setReply("user/reg", Value::array({Value{{"error_code", 0}, {"userid", "2001"}}}));
         },
         ",注册不成功"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.arrange();
        run("tap-text 立即注册");
        run("wait 0");
        EXPECT_EQ(alertMessage(), c.message);
        if (c.shot) {
            run("wait 0.3");  // the alert has faded in
            keepShot(c.shot);
        }
        dismissAlerts();
    }
    EXPECT_EQ(account.actionRequests("user/reg").size(), std::size(cases));
    EXPECT_TRUE(account.actionRequests("authorize/getaccesstoken").empty());
    EXPECT_FALSE(account.user("新用户"));
    EXPECT_FALSE(login->firstRegistrate());
    EXPECT_EQ(login->container()->topViewController(), reg.get()) << "the form stays";
    EXPECT_EQ(reg->nickNameField()->text(), "新用户");
}

TEST_F(AccountServiceScreenTest, ARefusedOrUnansweredLoginSaysWhyAndStaysOpen) {
    auto login = openLogin();
    logInWithPassword(*login, "kestuser", "wrong-pw");
    EXPECT_EQ(overlayTexts(*login->view()), std::vector<std::string>{"登录失败,密码不正确"});
    run("expect-text 登录失败,密码不正确");
    run("wait 1.5");

    // A service that does not answer within the time-out: the empty message.
    account.setMode("authorize/getaccesstoken", FakeAccountService::Mode::Hang);
    UserControl::sharedInstance().setTimeoutInterval(0.3);
    run("tap-text 登录");
    // The held request counts as held work: wait for the time-out's answer itself.
    ASSERT_TRUE(waitUntil([&] { return !overlayTexts(*login->view()).empty(); }));
    EXPECT_EQ(overlayTexts(*login->view()), std::vector<std::string>{"登录失败,"});
    account.releaseAll();
    run("wait 1.5");
    EXPECT_TRUE(login->container());
    EXPECT_EQ(login->userNameLoginField()->text(), "kestuser");
    EXPECT_EQ(successes + failures, 0);
}

// A reply that says 0 but brings no session id or token (null, an object, a
// number, an empty text) is no login: the screen says the login failed and
// stays, nothing is stored, and the next account action is not told the
// account went away.
TEST_F(AccountServiceScreenTest, ALoginReplyWithoutASessionOrTokenFailsAndStaysOpen) {
    const std::pair<const char*, Value> replies[] = {
        {"sid null", Value{{"error_code", 0}, {"sid", nullptr}, {"userid", "1001"}, {"accesstoken", "T-planted-1"}}},
        {"sid an object", Value{{"error_code", 0}, {"sid", Value{{"v", 1}}}, {"accesstoken", "T-planted-1"}}},
        {"token a number", Value{{"error_code", "0"}, {"sid", "S-planted-1"}, {"accesstoken", 42}}},
        {"token empty", Value{{"error_code", 0}, {"sid", "S-planted-1"}, {"accesstoken", ""}}},
        {"neither", Value{{"error_code", 0}, {"userid", "1001"}}},
    };
    auto login = openLogin();
    bool shot = false;
    for (const auto& [label, reply] : replies) {
        SCOPED_TRACE(label);
        account.setReply("authorize/getaccesstoken", reply);
        logInWithPassword(*login, "kestuser", "secret123");
        ASSERT_TRUE(waitUntil([&] { return !overlayTexts(*login->view()).empty(); }));
        EXPECT_EQ(overlayTexts(*login->view()), std::vector<std::string>{"登录失败,"});
        run("expect-text 登录失败,");
        run("wait 0.3");  // the overlay has faded in
        if (!shot) keepShot("account_login_reply_without_session");
        shot = true;
        run("wait 1.2");
        EXPECT_TRUE(login->container()) << "the login screen stays";
        EXPECT_FALSE(UserControl::sharedInstance().isLogin());
        EXPECT_NE(UserControl::sharedInstance().sid(), "S-planted-1");
        EXPECT_TRUE(account.actionRequests("user/myinfo").empty()) << "no profile is fetched for no login";
        login->userNameLoginField()->setText("");
        login->passwordLoginField()->setText("");
    }
    EXPECT_EQ(successes + failures, 0);
}

// The login waits for the account host off the main thread: while the host
// is silent the screen draws and answers, and the login ends when it replies.
TEST_F(AccountServiceScreenTest, WhileTheAccountHostHangsTheLoginScreenAnswersAndTheLoginEndsWhenItReplies) {
    UserControl::sharedInstance().setTimeoutInterval(kHeldRequestTimeoutSeconds);
    account.setMode("authorize/getaccesstoken", FakeAccountService::Mode::Hang);
    auto login = openLogin();
    const ViewPtr containerView = login->container()->view();
    logInWithPassword(*login, "kestuser", "secret123");
    ASSERT_TRUE(account.waitForHeld(1)) << "the login waits for the host";
    EXPECT_TRUE(overlayTexts(*login->view()).empty()) << "nothing is decided while the host is silent";
    // The window draws and answers meanwhile: a second tap sends no second login.
    run("shot account_login_host_silent");
    run("tap-text 登录");
    run("expect-text 登录");
    EXPECT_TRUE(login->container());
    EXPECT_EQ(successes + failures, 0);
    account.release();
    ASSERT_TRUE(waitUntil([&] { return successes > 0; }));
    run("wait 0.5");
    EXPECT_EQ(containerView->superview(), nullptr);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(account.actionRequests("authorize/getaccesstoken").size(), 1u);
    UserControl::sharedInstance().setTimeoutInterval(60);
}

TEST_F(AccountServiceScreenTest, APasswordLoginClosesTheContainerAndRunsTheSuccessCallbackOnce) {
    auto login = openLogin();
    const ViewPtr containerView = login->container()->view();
    logInWithPassword(*login, "kestuser", "secret123");
    run("wait 0.5");
    EXPECT_EQ(containerView->superview(), nullptr);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(UserControl::sharedInstance().isLogin());
    EXPECT_EQ(UserControl::sharedInstance().userid(), "1001");
    run("wait 2");
    EXPECT_EQ(successes, 1);
}

TEST_F(AccountServiceScreenTest, ASocialLoginReadsTheSuccessPageByPositionAndPostsUserInfoInsteadOfTheCallback) {
    auto login = openLogin();
    account.setPassportQuery(account.passportLoginFor("kestuser", "weibo"));
    int posted = 0;
    ScopedObserver observer(NotificationCenter::defaultCenter(),
                            NotificationCenter::defaultCenter().addObserver(NotificationName::kUserInfo, nullptr,
                                                                            [&](const Notification&) { ++posted; }));
    const ViewPtr containerView = login->container()->view();
    run("tap-text 新浪微博");
    auto web = login->tpCtrl();
    ASSERT_TRUE(web);
    waitForPage(*web->loginWebView());
    EXPECT_EQ(ThirtPartLoginViewController::splitAddress(web->loginWebView()->currentURL()).first,
              account.baseUrl() + "/mobile/ok.php");
    EXPECT_EQ(UserControl::sharedInstance().sid(), account.issuedSid("1001"));
    EXPECT_EQ(UserControl::sharedInstance().userid(), "1001");
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(overlayTexts(*web->view()), std::vector<std::string>{"登录成功"});
    run("wait 0.5");
    run("shot account_social_login_page");

    // The page stays: any further navigation is refused.
    web->loginWebView()->loadURL(account.baseUrl() + "/Kest/treaty.php");
    EXPECT_EQ(ThirtPartLoginViewController::splitAddress(web->loginWebView()->currentURL()).first,
              account.baseUrl() + "/mobile/ok.php");

    run("wait 1");
    EXPECT_EQ(containerView->superview(), nullptr);
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(failures, 0);
}

TEST_F(AccountServiceScreenTest, NoTokenSidOrPasswordOfASocialLoginReachesTheLog) {
    std::vector<std::string> lines;
    std::mutex linesMutex;
    Log::setSink([&](std::string_view line) {
        std::lock_guard<std::mutex> lock(linesMutex);
        lines.emplace_back(line);
    });
    auto login = openLogin();
    const std::vector<std::string> parts = account.passportLoginFor("kestuser", "qq");
    account.setPassportQuery(parts);
    run("tap-text QQ");
    auto web = login->tpCtrl();
    ASSERT_TRUE(web);
    waitForPage(*web->loginWebView());
    ASSERT_EQ(UserControl::sharedInstance().userid(), "1001");
    run("wait 1.5");  // the profile fetch and the container's close
    std::vector<std::string> secrets = {account.issuedSid("1001"), account.issuedToken("1001"),
                                        UserControl::sharedInstance().sid(),
                                        UserControl::sharedInstance().accesstoken()};
    Log::setSink({});
    EXPECT_FALSE(lines.empty());
    for (const std::string& secret : secrets) {
        ASSERT_GE(secret.size(), 6u);  // a real value, not an empty match
        for (const std::string& line : lines) EXPECT_FALSE(contains(line, secret)) << line;
    }
}

TEST_F(AccountServiceScreenTest, ASuccessPageWithoutItsFourPartsFailsAndTheFailurePageAsksForTheProfile) {
    const std::vector<std::vector<std::string>> queries = {
        {"sid=S1", "accesstoken=T1", "from=qq"},              // three parts
        {"sid=S1", "accesstoken", "from=qq", "userid=1001"},  // a part without "="
    };
    for (const auto& query : queries) {
        UserControl::sharedInstance().setSid("before");
        auto login = openLogin();
        account.setPassportQuery(query);
        run("tap-text QQ");
        auto web = login->tpCtrl();
        ASSERT_TRUE(web);
        waitForPage(*web->loginWebView());
        EXPECT_EQ(alertMessage(), "登录失败，请重试");
        EXPECT_EQ(UserControl::sharedInstance().sid(), "before");
        EXPECT_TRUE(web->activityIndicatorView()->isHidden());
        dismissAlerts();
        run("wait 1.5");
        EXPECT_TRUE(login->container());  // the screen stays
        login->leftButtonPressed();
        run("wait 0.5");
    }
    // The passport's failure page gives its own alert and leaves the session alone.
    UserControl::sharedInstance().setSid("before");
    auto login = openLogin();
    account.setPassportFails(true);
    run("tap-text 人人网");
    waitForPage(*login->tpCtrl()->loginWebView());
    ASSERT_TRUE(lastAlert());
    EXPECT_EQ(lastAlert()->title(), "提示");
    EXPECT_EQ(alertMessage(), "账号绑定成功，请完善个人信息");
    ASSERT_EQ(lastAlert()->numberOfButtons(), 1);
    EXPECT_EQ(lastAlert()->buttonTitleAtIndex(0), "确定");
    EXPECT_EQ(UserControl::sharedInstance().sid(), "before");
    run("wait 1");  // the login's slide and the alert's fade are over: the shot shows the page as it stays
    run("shot social_login_failure_page");
}

// A passport page that cannot be reached keeps its bar with its title and
// one way back, and says that it did not load; back on the login screen,
// everything lies where it lay before.
TEST_F(AccountServiceScreenTest, APassportPageThatCannotLoadSaysSoUnderItsBarAndBackLeavesTheLoginAsItWas) {
    ::setenv("KEST_INFO_PassportHost", "http://127.0.0.1:1", 1);  // nothing listens there
    int shots = 0;
    for (const char* button : {LoginViewController::kForgetPasswordTitle, LoginViewController::kSinaTitle,
                               LoginViewController::kQQTitle, LoginViewController::kRenrenTitle}) {
        SCOPED_TRACE(button);
        auto login = openLogin();
        const Rect loginFrame = login->view()->frame();
        run(std::string("tap-text ") + button);
        auto web = login->tpCtrl();
        ASSERT_TRUE(web);
        // While it loads: the title and a single back arrow.
        NavigationBar* bar = login->container()->navigationBar();
        EXPECT_EQ(bar->titleLabel()->text(), button);
        const bool platformBack = bar->backButton() && bar->backButton()->isVisibleOnScreen();
        const bool customBack =
            login->container()->backButton() && login->container()->backButton()->isVisibleOnScreen();
        EXPECT_TRUE(platformBack != customBack) << "one back arrow";
        waitForPage(*web->loginWebView());
        run("wait 0.5");
        run(std::string("expect-text ") + ThirtPartLoginViewController::kLoadFailedText);
        EXPECT_FALSE(bar->isHidden());
        EXPECT_EQ(bar->titleLabel()->text(), button);
        EXPECT_TRUE(web->activityIndicatorView()->isHidden());
        if (shots++ == 0) run("shot account_passport_page_failed");
        run("key escape");  // as the bar's back button
        run("wait 0.6");
        EXPECT_EQ(login->container()->topViewController(), login.get());
        EXPECT_EQ(login->view()->frame(), loginFrame) << "the login screen lies where it lay";
        EXPECT_EQ(HeadlessDriver::visibleRectInWindow(*login->backButton()).origin.y, 20);
        if (shots++ == 1) run("shot account_login_after_a_failed_page");
        login->leftButtonPressed();
        run("wait 0.5");
    }
    account.pointHostsHere();
}

TEST_F(AccountServiceScreenTest, ThePasswordResetPageOpensWithAnEmptyCookieStore) {
    // A login leaves a cookie of the service.
    UserControl::sharedInstance().login(Value{{"username", "kestuser"}, {"password", "secret123"}}, {}, {});
    EXPECT_FALSE(HttpClient::cookies().empty());
    auto login = openLogin();
    run("tap-text 忘记密码");
    ASSERT_TRUE(login->tpCtrl());
    EXPECT_TRUE(HttpClient::cookies().empty());
    waitForPage(*login->tpCtrl()->loginWebView());
    run("wait 0.5");
    run("expect-text 请输入注册邮箱");
    // The page lies below the container's bar.
    EXPECT_EQ(HeadlessDriver::visibleRectInWindow(*login->tpCtrl()->loginWebView()).origin.y, 44);
    run("shot account_password_reset_page");
}

// ---- favourites ----------------------------------------------------------------

class FavouritesScreenTest : public AccountServiceScreenTest {
protected:
    void SetUp() override {
        AccountServiceScreenTest::SetUp();
        bool ok = false;
        UserControl::sharedInstance().login(Value{{"username", "kestuser"}, {"password", "secret123"}},
                                            [&](const Value&) { ok = true; }, {});
        ASSERT_TRUE(ok);
        run("wait 0.5");
    }

    // Opens the favourites screen as the side menu would (bar style 2, app type 6).
    std::shared_ptr<HistoryViewController> openFavourites() {
        auto screen = std::make_shared<HistoryViewController>();
        nav = showInNavigation(screen, kNavigationBarMenu, kAppTypeFavorites);
        settle(*screen);
        return screen;
    }

    void settle(HistoryViewController& screen) {
        EXPECT_TRUE(waitUntil([&] { return !screen.isBusy(); }));
        run("wait 0.1");
    }

    Button* starOfRow(HistoryViewController& screen, int row) {
        auto cell = screen.sharedTableView()->cellForRow(IndexPath{0, row});
        return cell ? cell->viewWithTagAs<Button>(HistoryViewController::kStarTag) : nullptr;
    }

    std::vector<std::string> removedIds() {
        std::vector<std::string> ids;
        for (const auto& r : account.actionRequests("fav/remove")) ids.push_back(r.param("id").value_or(""));
        return ids;
    }

    // Pushes another screen (the favourites screen disappears) and comes back.
    // A plain screen: the detail screen would fetch the favourites itself.
    void leaveAndComeBack(HistoryViewController& screen) {
        nav->pushViewController(std::make_shared<ViewController>(), false);
        settle(screen);
        nav->popViewController(false);
        run("wait 0.5");
    }

    // The account service refuses the session (it renews no token) at the
    // check that `ask` makes; `beforeLogin` runs once the alert shows, its
    // 好的 opens the login, the one `logins` keeps, and `name` logs in there.
    void refuseTheSessionAndLogInAs(const std::vector<std::shared_ptr<LoginViewController>>& logins,
                                    const std::function<void()>& ask, const std::string& name,
                                    const std::string& password, const std::function<void()>& beforeLogin = {}) {
        account.setMode("authorize/checksid", FakeAccountService::Mode::SessionExpired);
        account.setMode("authorize/getsid", FakeAccountService::Mode::TokenRefused);
        ask();
        run("wait 0.5");
        auto alerts = AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        ASSERT_EQ(alerts[0]->message(), "您的帐户已失效或在其他终端登录，请重新登录");
        account.resetModes();
        if (beforeLogin) beforeLogin();
        const std::size_t shown = logins.size();
        run("tap-text 好的");
        run("wait 0.5");
        ASSERT_EQ(logins.size(), shown + 1);
        logInWithPassword(*logins.back(), name, password);
        run("wait 0.5");
    }

    std::shared_ptr<CustomNavigationController> nav;
};

// ---- profile editor ---------------------------------------------------------------

constexpr const char* kPortrait =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><rect width=\"100\" "
    "height=\"100\" fill=\"#3a7\"/><circle cx=\"50\" cy=\"40\" r=\"20\" fill=\"#fff\"/></svg>";

class ProfileEditorTest : public FavouritesScreenTest {
protected:
    // Opens the editor in edit mode as the settings screen would: as the
    // second screen of a navigation controller.
    std::shared_ptr<UserInfoViewController> openEditor() {
        auto first = std::make_shared<QueryDetailViewController>();
        nav = showInNavigation(first, kNavigationBarImageOnly, kAppTypeGeneral);
        auto editor = std::make_shared<UserInfoViewController>();
        editor->setTitle(UserInfoViewController::kEditTitle);
        editor->setIsFirstRegist(false);
        nav->pushViewController(editor, false);
        run("wait 0.5");
        return editor;
    }

    // Picks Documents/<name> as the avatar through the photo sheet and the album.
    void pickAvatar(UserInfoViewController& editor, const std::string& name) {
        tapView(*editor.faceImageView());
        run("wait 0.5");
        run("tap-text 用户相册");
        run("wait 0.5");
        ASSERT_TRUE(editor.imagePicker());
        run("tap-text " + name);
        run("wait 0.5");
    }

    // Waits for the profile edit to reach the service and its answer to arrive.
    RecordedRequest submit() {
        const std::size_t before = account.actionRequests("user/edit").size();
        run("tap-text 提交");
        EXPECT_TRUE(waitUntil([&] { return account.actionRequests("user/edit").size() > before; }));
        EXPECT_TRUE(waitUntil([] { return UserControl::sharedInstance().networkActivityCount() == 0; }));
        run("wait 0.1");
        return account.actionRequests("user/edit").back();
    }

    std::string tipImage() {
        auto* image = dynamic_cast<ImageView*>(app->tipHUD()->customView().get());
        return image ? image->image().name : std::string();
    }

    // The uploaded "facefile": a 100 x 100 JPEG whose top-left pixel is
    // close to `cornerRgb`.
    static void expectUploadedFace(const std::string& content, unsigned cornerRgb) {
        ASSERT_GE(content.size(), 2u);
        EXPECT_EQ(content.substr(0, 2), "\xFF\xD8");
        auto picture = RasterImage::decode(content);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width(), 100);
        EXPECT_EQ(picture->height(), 100);
        cairo_surface_flush(picture->surface());
        const unsigned pixel =
            *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(picture->surface()));
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((pixel >> shift) & 0xFF), int((cornerRgb >> shift) & 0xFF), 16) << shift;
    }
};

TEST_F(ProfileEditorTest, EditModeStartsFromTheRecordAndSendsTheAreaOnlyWhenPicked) {
    ASSERT_TRUE(Files::writeAtomic(Paths::documents() / "portrait.svg", kPortrait));
    auto editor = openEditor();
    EXPECT_EQ(editor->gender(), "男");
    EXPECT_EQ(editor->maleButton()->imageForState(ControlState::Normal)->name, "blue_choose.png");
    EXPECT_EQ(editor->dateField()->text(), "1985-03-07");
    EXPECT_EQ(editor->areaField()->text(), "北京北京");
    EXPECT_EQ(editor->introField()->text(), "你好");
    EXPECT_EQ(editor->areaID(), "");
    ASSERT_TRUE(editor->provinceListAry().is_array());
    EXPECT_EQ(editor->provinceListAry().size(), 3u);

    // The avatar of the account (size 100 on this 2x screen: the plain path).
    EXPECT_NE(editor->faceImageView()->image().name, UserInfoViewController::kPlaceholderImage);
    EXPECT_FALSE(account.requestsTo("/face/1001.jpg").empty());

    pickAvatar(*editor, "portrait.svg");
    EXPECT_NE(editor->faceImageView()->image().name, UserInfoViewController::kPlaceholderImage);
    EXPECT_FALSE(editor->imagePicker());  // closed after the pick
    int posted = 0;
    ScopedObserver observer(NotificationCenter::defaultCenter(),
                            NotificationCenter::defaultCenter().addObserver(NotificationName::kUserInfo, nullptr,
                                                                            [&](const Notification&) { ++posted; }));
    const RecordedRequest edit = submit();
    EXPECT_FALSE(edit.param("areaid"));  // not picked again
    EXPECT_EQ(edit.param("gender"), "1");
    EXPECT_EQ(edit.param("birthday"), "1985-03-07");
    EXPECT_EQ(edit.param("intro"), "你好");
    EXPECT_EQ(edit.param("sid"), UserControl::sharedInstance().sid());
    const auto* face = edit.file("facefile");
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->filename, "face.jpg");
    EXPECT_EQ(face->contentType, "image/jpeg");
    expectUploadedFace(face->content, 0x33AA77);  // the portrait's green, scaled and encoded
    EXPECT_EQ(posted, 1);
    ASSERT_TRUE(app->tipHUD()->isShowing());
    EXPECT_EQ(app->tipHUD()->detailsLabelText(), "用户信息更新成功");
    EXPECT_EQ(tipImage(), "37x-Checkmark.png");
    run("wait 2.5");
    EXPECT_EQ(nav->topViewController(), nav->viewControllers().front().get());  // popped
}

TEST_F(ProfileEditorTest, TheEditorShowsTheDownloadedAvatarAndUploadsAPickedPhotoAsA100By100Jpeg) {
    // A photo of 300 x 200 pixels in the album: orange with a dark-blue square.
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, 200);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 0.55, 0);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.45);
        cairo_rectangle(cr, 100, 50, 100, 100);
        cairo_fill(cr);
        cairo_destroy(cr);
        ASSERT_EQ(cairo_surface_write_to_png(surface, (Paths::documents() / "holiday.png").c_str()),
                  CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(surface);
    }
    auto editor = openEditor();
    // The account's avatar, downloaded and decoded: the fake's 20 x 20 picture.
    const ImageRef shown = editor->faceImageView()->image();
    ASSERT_TRUE(shown.image);
    EXPECT_EQ(shown.size(), (Size{20, 20}));
    const std::optional<std::string> stored = Files::read(UserControl::avatarFile());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->substr(0, 2), "\xFF\xD8");

    pickAvatar(*editor, "holiday.png");
    const ImageRef picked = editor->faceImageView()->image();
    EXPECT_NE(picked, shown);
    EXPECT_EQ(picked.size(), (Size{300, 200}));  // the raster picture itself
    run("shot account_profile_raster_avatar");

    const RecordedRequest edit = submit();
    const auto* face = edit.file("facefile");
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->filename, "face.jpg");
    expectUploadedFace(face->content, 0xFF8C00);
}

TEST_F(ProfileEditorTest, CancellingAPickerRestoresWhatItChangedAndDonePicksTheArea) {
    ASSERT_TRUE(Files::writeAtomic(Paths::documents() / "portrait.svg", kPortrait));
    auto editor = openEditor();
    pickAvatar(*editor, "portrait.svg");

    run("tap-text 1985-03-07");  // the birthday row
    ASSERT_TRUE(editor->isDatePickerShow());
    EXPECT_EQ(editor->birthDay(), "2024-01-01");  // the wheel starts today
    run("tap-text 取消");
    run("wait 0.3");
    EXPECT_EQ(editor->birthDay(), "1985-03-07");
    EXPECT_EQ(editor->dateField()->text(), "1985-03-07");
    EXPECT_FALSE(editor->pickerSheet());

    run("tap-text 北京北京");  // the area row
    ASSERT_TRUE(editor->manPicker());
    run("wait 0");  // the city list answers from a worker
    EXPECT_EQ(editor->areaID(), "101");
    run("tap-text 取消");
    run("wait 0.3");
    EXPECT_EQ(editor->areaID(), "");
    EXPECT_FALSE(submit().param("areaid"));

    // Picked and confirmed: a province with cities, then one without.
    const std::pair<int, std::string> picks[] = {{1, "201"}, {2, "99"}};
    for (const auto& [row, area] : picks) {
        run("tap-text " + editor->areaField()->text());
        ASSERT_TRUE(editor->manPicker());
        run("wait 0");
        editor->didSelectRow(*editor->manPicker(), row, 0);
        run("wait 0");
        run("tap-text 确定");
        run("wait 0.3");
        EXPECT_EQ(editor->areaID(), area);
        EXPECT_EQ(submit().param("areaid"), area);
    }
    EXPECT_EQ(editor->areaField()->text(), "演示省");
}

TEST_F(ProfileEditorTest, AFailedSaveShowsTheTipAsAFailureAndTheEditorStays) {
    ASSERT_TRUE(Files::writeAtomic(Paths::documents() / "portrait.svg", kPortrait));
    auto editor = openEditor();
    pickAvatar(*editor, "portrait.svg");
    account.setMode("user/edit", FakeAccountService::Mode::ErrorCode, 17);
    submit();
    ASSERT_TRUE(app->tipHUD()->isShowing());
    EXPECT_EQ(app->tipHUD()->detailsLabelText(), "请选择性别");
    EXPECT_EQ(tipImage(), "37x-UnCheckmark.png");
    run("wait 2.5");
    EXPECT_EQ(nav->topViewController(), editor.get());
}

// The person leaves the editor while its save waits for the account host:
// nothing keeps the editor alive for the answer, and the answer still says
// the account was saved.
TEST_F(ProfileEditorTest, AnEditorLeftWhileItsSaveRunsIsFreedAndTheSaveStillReports) {
    ASSERT_TRUE(Files::writeAtomic(Paths::documents() / "portrait.svg", kPortrait));
    auto editor = openEditor();
    pickAvatar(*editor, "portrait.svg");
    account.setMode("user/edit", FakeAccountService::Mode::Hang);
    int posted = 0;
    ScopedObserver observer(NotificationCenter::defaultCenter(),
                            NotificationCenter::defaultCenter().addObserver(NotificationName::kUserInfo, nullptr,
                                                                            [&](const Notification&) { ++posted; }));
    run("tap-text 提交");
    ASSERT_TRUE(account.waitForHeld(1));
    std::weak_ptr<UserInfoViewController> left = editor;
    editor.reset();
    nav->popViewController(false);
    run("wait 0.5");
    EXPECT_TRUE(left.expired()) << "the save in flight holds the editor";

    account.releaseAll();
    EXPECT_TRUE(waitUntil([] { return UserControl::sharedInstance().networkActivityCount() == 0; }));
    run("wait 0.1");
    EXPECT_EQ(posted, 1);
    ASSERT_TRUE(app->tipHUD()->isShowing());
    EXPECT_EQ(app->tipHUD()->detailsLabelText(), "用户信息更新成功");
    run("wait 2.5");
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    run("shot profile_editor_left_while_saving");
}

TEST_F(ProfileEditorTest, ALineBreakInTheIntroductionOrATouchOnTheBackgroundEndsEditing) {
    auto editor = openEditor();
    TextField& intro = *editor->introField();
    tapView(intro);
    ASSERT_TRUE(intro.isFirstResponder());
    run("type 爱坐公交");
    run("key return");
    EXPECT_FALSE(intro.isFirstResponder()) << "a line break ends editing";
    EXPECT_EQ(intro.text(), "你好爱坐公交");

    tapView(intro);
    ASSERT_TRUE(intro.isFirstResponder());
    const Point blank = editor->view()->convertRectTo(Rect{150, 440, 20, 20}, nullptr).center();
    ASSERT_EQ(window().hitTest(blank), editor->view().get()) << "the point is on the background";
    run("tap " + std::to_string(blank.x) + " " + std::to_string(blank.y));
    EXPECT_FALSE(intro.isFirstResponder()) << "a touch on the background ends all editing";
    run("shot profile_editor_after_background_touch");
}

TEST_F(ProfileEditorTest, ThereIsNoCameraAndAnEmptyProfileAsksForThePictureFirst) {
    auto editor = std::make_shared<UserInfoViewController>();
    editor->setIsImproveView(true);
    nav = showInNavigation(editor, kNavigationBarImageOnly, kAppTypeGeneral);
    run("wait 0.5");
    EXPECT_EQ(editor->gender(), "");
    EXPECT_EQ(editor->dateField()->text(), "");
    EXPECT_EQ(editor->firstFailedCheck(), std::optional<std::string>("请设置你喜欢的头像"));
    run("tap-text 完成");
    EXPECT_EQ(alertMessage(), "请设置你喜欢的头像");
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);
    dismissAlerts();

    tapView(*editor->faceImageView());
    run("wait 0.5");
    run("tap-text 拍照");
    run("wait 0.5");
    ASSERT_TRUE(lastAlert());
    EXPECT_EQ(lastAlert()->title(), "拍照提示");
    EXPECT_EQ(alertMessage(), "您的摄像头不存在或者不能正常工作！");
    EXPECT_FALSE(editor->imagePicker());
}

TEST_F(FavouritesScreenTest, RowsShowTheCityInBracketsTheNameAtItsPlaceAndAStar) {
    const std::string longName = "一条名字非常非常非常非常非常非常长的演示线路";
    account.addFavourite("1001", 3, "yanshi", "演示广场");
    account.addFavourite("1001", 1, "yanshi", longName);
    auto screen = openFavourites();
    const int stations = static_cast<int>(app->myStationFavs().size());
    const int lines = static_cast<int>(app->myLineFavs().size());
    ASSERT_GT(stations, 1);
    ASSERT_GT(lines, 1);
    ASSERT_EQ(screen->sharedTableView()->numberOfRows(0), stations + lines);
    EXPECT_FALSE(screen->isHistory());
    EXPECT_EQ(screen->isFavMarkArray(), std::vector<std::string>(static_cast<std::size_t>(stations + lines), "1"));

    bool sawBeijing = false, sawDemo = false, sawLong = false;
    for (int row = 0; row < stations + lines; ++row) {
        auto cell = screen->sharedTableView()->cellForRow(IndexPath{0, row});
        ASSERT_TRUE(cell);
        auto* name = cell->viewWithTagAs<Label>(HistoryViewController::kNameLabelTag);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(starOfRow(*screen, row)->imageForState(ControlState::Normal)->name, "btn_collect_on.png");
        EXPECT_EQ(starOfRow(*screen, row)->frame(), (Rect{320 - 50, 0, 60, 44}));
        const std::string city = cell->textLabel()->text();
        if (city == "[北京]") {
            sawBeijing = true;
            EXPECT_EQ(name->frame().origin.x, 90);  // four characters
        }
        if (city == "[演示市]") {
            sawDemo = true;
            EXPECT_EQ(name->frame().origin.x, 110);
        }
        if (name->text() == longName) {
            sawLong = true;
            EXPECT_EQ(name->frame().size.width, 200);  // cut
        } else {
            EXPECT_LE(name->frame().size.width, 200);
        }
    }
    EXPECT_TRUE(sawBeijing);
    EXPECT_TRUE(sawDemo);
    EXPECT_TRUE(sawLong);
    run("expect-text [演示市]");
    run("shot account_favourites_list");

    // The history tab always shows its empty view.
    tapView(*screen->historyButton());
    EXPECT_TRUE(screen->isHistory());
    EXPECT_EQ(screen->sharedTableView()->numberOfRows(0), 0);
    EXPECT_EQ(screen->view()->subviews().back(), screen->emptyHistoryView());
}

TEST_F(FavouritesScreenTest, OfflineOrLoggedOutTheEmptyViewStaysInFrontAndNothingIsAsked) {
    reportReachability(0);
    const std::size_t before = account.actionRequests("fav/myfav").size();
    auto offline = openFavourites();
    EXPECT_EQ(offline->view()->subviews().back(), offline->emptyFavoritesView());
    EXPECT_EQ(offline->sharedTableView()->numberOfRows(0), 0);
    EXPECT_EQ(account.actionRequests("fav/myfav").size(), before);  // offline nothing is sent
    nav->view()->removeFromSuperview();

    reportReachability(2);
    UserControl::sharedInstance().logout({}, {});
    ASSERT_TRUE(waitUntil([] { return !UserControl::sharedInstance().isLogin(); }));
    const std::size_t asked =
        account.actionRequests("fav/myfav").size() + account.actionRequests("authorize/checksid").size();
    auto loggedOut = openFavourites();
    EXPECT_EQ(loggedOut->view()->subviews().back(), loggedOut->emptyFavoritesView());
    EXPECT_EQ(account.actionRequests("fav/myfav").size() + account.actionRequests("authorize/checksid").size(), asked);
    EXPECT_TRUE(app->myStationFavs().empty());
}

// The login screens the session check shows, kept to be filled in.
class LoginScreens {
public:
    LoginScreens() {
        UserControl::sharedInstance().setLoginPresenter(
            [this](UserControl::AccountBlock success, UserControl::AccountBlock failure) {
                shown.push_back(LoginViewController::present(std::move(success), std::move(failure)));
            });
    }
    ~LoginScreens() {
        UserControl::sharedInstance().setLoginPresenter(
            [](UserControl::AccountBlock success, UserControl::AccountBlock failure) {
                LoginViewController::present(std::move(success), std::move(failure));
            });
    }
    std::vector<std::shared_ptr<LoginViewController>> shown;
};

TEST_F(FavouritesScreenTest, LoggingInFromTheEmptyViewFetchesTheList) {
    LoginScreens logins;
    UserControl::sharedInstance().logout({}, {});
    ASSERT_TRUE(waitUntil([] { return !UserControl::sharedInstance().isLogin(); }));
    auto screen = openFavourites();
    ASSERT_EQ(screen->view()->subviews().back(), screen->emptyFavoritesView());
    tapView(*screen->loginButton());
    run("wait 0.5");
    ASSERT_EQ(logins.shown.size(), 1u);
    const std::size_t fetched = account.actionRequests("fav/myfav").size();
    logInWithPassword(*logins.shown[0], "kestuser", "secret123");
    run("wait 0.5");
    settle(*screen);
    EXPECT_GE(account.actionRequests("fav/myfav").size(), fetched + 2);
    EXPECT_EQ(screen->view()->subviews().back(), screen->sharedTableView());
    EXPECT_GT(screen->sharedTableView()->numberOfRows(0), 0);
    keepShot("favourites_after_login_from_empty_view");
}

TEST_F(FavouritesScreenTest, ARefreshWhoseTokenIsRefusedFetchesTheListAfterTheNewLogin) {
    LoginScreens logins;
    std::shared_ptr<HistoryViewController> screen;
    std::size_t fetched = 0;
    ASSERT_NO_FATAL_FAILURE(refuseTheSessionAndLogInAs(
        logins.shown, [&] { screen = openFavourites(); }, "kestuser", "secret123",
        [&] { fetched = account.actionRequests("fav/myfav").size(); }));
    settle(*screen);
    EXPECT_GE(account.actionRequests("fav/myfav").size(), fetched + 2);
    EXPECT_EQ(screen->view()->subviews().back(), screen->sharedTableView());
}

TEST_F(FavouritesScreenTest, AFavouritesScreenGoneBeforeTheLoginIsNotReached) {
    LoginScreens logins;
    UserControl::sharedInstance().logout({}, {});
    ASSERT_TRUE(waitUntil([] { return !UserControl::sharedInstance().isLogin(); }));
    std::weak_ptr<HistoryViewController> gone;
    {
        auto screen = openFavourites();
        gone = screen;
        tapView(*screen->loginButton());
        run("wait 0.5");
        nav->view()->removeFromSuperview();
        nav.reset();
    }
    run("wait 0.5");
    ASSERT_TRUE(gone.expired());
    ASSERT_EQ(logins.shown.size(), 1u);
    const std::size_t fetched = account.actionRequests("fav/myfav").size();
    logInWithPassword(*logins.shown[0], "kestuser", "secret123");
    run("wait 0.5");
    EXPECT_EQ(account.actionRequests("fav/myfav").size(), fetched);
    EXPECT_TRUE(UserControl::sharedInstance().isLogin());
}

// A tapped star removes its favourite on the server at once, in tapping
// order; the rows keep their places with hollow stars until the list is
// fetched again.
TEST_F(FavouritesScreenTest, EachTappedStarRemovesItsFavouriteAtOnceInTappingOrderAndTheRowsStayPut) {
    account.addFavourite("1001", 1, "yanshi", "演示1路");
    auto screen = openFavourites();
    const Value stations = app->myStationFavs();
    const Value lines = app->myLineFavs();
    ASSERT_GE(stations.size(), 2u);
    ASSERT_GE(lines.size(), 2u);
    const int rows = static_cast<int>(stations.size() + lines.size());
    const int lineRow = static_cast<int>(stations.size());
    // Tapping order: the line, the second station, the first station.
    for (int row : {lineRow, 1, 0}) tapView(*starOfRow(*screen, row));
    settle(*screen);

    const std::vector<std::string> expected = {lines[0]["id"].dump(), stations[1]["id"].dump(),
                                               stations[0]["id"].dump()};
    EXPECT_EQ(removedIds(), expected) << "sent without leaving the screen";
    EXPECT_EQ(nav->topViewController(), screen.get());
    EXPECT_TRUE(screen->deleteFavArray().empty());
    EXPECT_EQ(account.favourites("1001", 3).size(), stations.size() - 2);
    EXPECT_EQ(account.favourites("1001", 1).size(), lines.size() - 1);
    EXPECT_EQ(app->myStationFavs().size(), stations.size() - 2);
    EXPECT_EQ(app->myLineFavs().size(), lines.size() - 1);
    ASSERT_TRUE(app->tipHUD()->isShowing());
    EXPECT_EQ(app->tipHUD()->detailsLabelText() + app->tipHUD()->labelText(), "同步收藏成功");
    ASSERT_EQ(screen->sharedTableView()->numberOfRows(0), rows) << "no row moved under the finger";
    std::vector<std::string> marks(static_cast<std::size_t>(rows), "1");
    for (int row : {lineRow, 1, 0}) marks[static_cast<std::size_t>(row)] = "0";
    EXPECT_EQ(screen->isFavMarkArray(), marks);
    EXPECT_EQ(starOfRow(*screen, 0)->imageForState(ControlState::Normal)->name, "btn_collect.png");
    EXPECT_EQ(starOfRow(*screen, lineRow + 1)->imageForState(ControlState::Normal)->name, "btn_collect_on.png");
    keepShot("favourites_removed_at_once");

    // A removed favourite's star changes nothing.
    tapView(*starOfRow(*screen, 0));
    settle(*screen);
    EXPECT_EQ(screen->isFavMarkArray(), marks);
    EXPECT_EQ(removedIds().size(), 3u);

    // The list fetched again has the rows that are left.
    tapView(*screen->historyButton());
    tapView(*screen->favoritesButton());
    settle(*screen);
    EXPECT_EQ(screen->sharedTableView()->numberOfRows(0), rows - 3);
    EXPECT_EQ(screen->isFavMarkArray(), std::vector<std::string>(static_cast<std::size_t>(rows - 3), "1"));
}

// While a removal is on its way its star changes nothing; a star tapped
// meanwhile is sent right after it.
TEST_F(FavouritesScreenTest, AStarTappedAgainWhileItsRemovalIsOnItsWayChangesNothing) {
    auto screen = openFavourites();
    const Value stations = app->myStationFavs();
    ASSERT_GE(stations.size(), 2u);
    account.hold("fav/remove");
    tapView(*starOfRow(*screen, 0));
    ASSERT_TRUE(account.waitForHeld(1));
    tapView(*starOfRow(*screen, 0));
    EXPECT_EQ(screen->isFavMarkArray()[0], "0") << "the removal on its way stays";
    ASSERT_EQ(screen->deleteFavArray().size(), 1u);
    tapView(*starOfRow(*screen, 1));
    EXPECT_EQ(screen->deleteFavArray().size(), 2u);
    keepShot("favourites_removal_on_its_way");
    account.resetModes();
    account.releaseAll();
    settle(*screen);
    EXPECT_EQ(removedIds(), (std::vector<std::string>{stations[0]["id"].dump(), stations[1]["id"].dump()}));
    EXPECT_TRUE(screen->deleteFavArray().empty());
    EXPECT_EQ(account.favourites("1001", 3).size(), stations.size() - 2);
}

// A removal that fails stays pending with its hollow star and no tip: it
// goes out again, first, with the next removal, and when the screen is left.
TEST_F(FavouritesScreenTest, AFailedRemovalGoesOutAgainWithTheNextAndWhenTheScreenIsLeft) {
    auto screen = openFavourites();
    const Value stations = app->myStationFavs();
    ASSERT_GE(stations.size(), 2u);
    const std::size_t before = removedIds().size();
    app->tipHUD()->hide(false);  // the launch's tip
    account.setMode("fav/remove", FakeAccountService::Mode::Fail);
    tapView(*starOfRow(*screen, 0));
    settle(*screen);
    ASSERT_EQ(removedIds().size(), before + 1);
    ASSERT_EQ(screen->deleteFavArray().size(), 1u);
    EXPECT_EQ(screen->isFavMarkArray()[0], "0");
    EXPECT_FALSE(app->tipHUD()->isShowing()) << "nothing says it was saved";
    account.resetModes();

    tapView(*starOfRow(*screen, 1));
    settle(*screen);
    auto sent = removedIds();
    ASSERT_EQ(sent.size(), before + 3);
    EXPECT_EQ(sent[before + 1], stations[0]["id"].dump()) << "the failed one first";
    EXPECT_EQ(sent[before + 2], stations[1]["id"].dump());
    EXPECT_TRUE(screen->deleteFavArray().empty());
    EXPECT_EQ(account.favourites("1001", 3).size(), stations.size() - 2);

    // Failing again, the next removal waits for the screen to be left.
    ASSERT_GT(screen->sharedTableView()->numberOfRows(0), 2);
    account.setMode("fav/remove", FakeAccountService::Mode::Fail);
    tapView(*starOfRow(*screen, 2));
    settle(*screen);
    ASSERT_EQ(screen->deleteFavArray().size(), 1u);
    account.resetModes();
    leaveAndComeBack(*screen);
    EXPECT_EQ(removedIds().size(), before + 5);
    EXPECT_TRUE(screen->deleteFavArray().empty());
}

// The star of a removal that failed, tapped again, keeps the favourite.
TEST_F(FavouritesScreenTest, AFailedRemovalsStarTappedAgainKeepsTheFavouriteAndSendsNothing) {
    auto screen = openFavourites();
    const Value stations = app->myStationFavs();
    ASSERT_FALSE(stations.empty());
    account.setMode("fav/remove", FakeAccountService::Mode::Fail);
    tapView(*starOfRow(*screen, 0));
    settle(*screen);
    ASSERT_EQ(screen->deleteFavArray().size(), 1u);
    account.resetModes();
    const std::size_t sent = removedIds().size();
    tapView(*starOfRow(*screen, 0));
    EXPECT_TRUE(screen->deleteFavArray().empty());
    EXPECT_EQ(screen->isFavMarkArray()[0], "1");
    EXPECT_EQ(starOfRow(*screen, 0)->imageForState(ControlState::Normal)->name, "btn_collect_on.png");
    leaveAndComeBack(*screen);
    EXPECT_EQ(removedIds().size(), sent);
    EXPECT_EQ(account.favourites("1001", 3).size(), stations.size());
}

// The removal is on the server once the star is tapped: the app closed on
// the screen right after it starts again without that favourite.
TEST_F(FavouritesScreenTest, ARemovalTappedJustBeforeTheAppClosesOnTheScreenIsGoneAfterTheRestart) {
    auto screen = openFavourites();
    const Value stations = app->myStationFavs();
    ASSERT_FALSE(stations.empty());
    const std::string removed = stations[0]["favdata"]["zid"].get<std::string>();
    tapView(*starOfRow(*screen, 0));
    settle(*screen);
    ASSERT_TRUE(app->tipHUD()->isShowing());
    keepShot("favourites_removed_before_close");

    screen.reset();
    nav.reset();
    ASSERT_NO_FATAL_FAILURE(closeAndLaunchAgain());
    reportReachability(2);
    run("wait 0.5");
    EXPECT_EQ(account.favourites("1001", 3).size(), stations.size() - 1);
    auto fresh = openFavourites();
    EXPECT_EQ(fresh->sharedTableView()->numberOfRows(0),
              static_cast<int>(stations.size() - 1 + app->myLineFavs().size()));
    EXPECT_EQ(HeadlessDriver::findViewShowingText(*fresh->sharedTableView(), removed), nullptr);
    keepShot("favourites_after_restart");
}

// A removal one person marked is sent for no one else: the person's session
// is refused when the tapped star sends the removal, another person logs in
// at the login that 好的 opens, and nothing is removed under the new
// session; the next list keeps no mark of the person before.
TEST_F(FavouritesScreenTest, ARemovalMarkedBeforeAnotherPersonsLoginIsNotSentForThem) {
    account.addUser(
        FakeAccountService::person("1003", "otheruser", "pw-other-3", "other@example.com", "face/1003.jpg"));
    account.addFavourite("1003", 3, DemoCity::kPinyin, "南湖村广场");
    LoginScreens logins;
    auto screen = openFavourites();
    ASSERT_FALSE(app->myStationFavs().empty());
    std::size_t removals = 0;
    ASSERT_NO_FATAL_FAILURE(refuseTheSessionAndLogInAs(
        logins.shown, [&] { tapView(*starOfRow(*screen, 0)); }, "otheruser", "pw-other-3",
        [&] { removals = account.actionRequests("fav/remove").size(); }));
    settle(*screen);
    ASSERT_EQ(UserControl::sharedInstance().userid(), "1003");
    EXPECT_EQ(account.actionRequests("fav/remove").size(), removals) << "the person before's removal was sent";

    tapView(*screen->favoritesButton());  // the list of the person of now
    settle(*screen);
    EXPECT_TRUE(screen->deleteFavArray().empty());
    EXPECT_EQ(screen->sharedTableView()->numberOfRows(0), 1);
    EXPECT_EQ(screen->isFavMarkArray(), std::vector<std::string>{"1"});
}

// A removal whose session ends while it is sent (the test's hook holds it
// between its session check and its send, where the person logs out and
// another logs in) goes with the marked session's sid; its answer, which the
// service still gives to that sid, leaves the next person's local list
// alone: their list, asked for meanwhile, is installed and shown, and they
// are told of no synchronisation.
TEST_F(FavouritesScreenTest, ARemovalWhoseSessionEndsWhileItIsSentLeavesTheNextPersonsListAlone) {
    account.addUser(
        FakeAccountService::person("1003", "otheruser", "pw-other-3", "other@example.com", "face/1003.jpg"));
    account.addFavourite("1003", 3, DemoCity::kPinyin, "南湖村广场");
    auto screen = openFavourites();
    ASSERT_FALSE(app->myStationFavs().empty());
    app->tipHUD()->hide(false);  // the launch's tip
    const std::string markedSid = account.issuedSid("1001");
    // The service keeps the ended session's sid: the removal sent with it succeeds.
    account.setReply("authorize/logout", Value{{"error_code", 0}, {"userid", "1001"}});
    UserControl& user = UserControl::sharedInstance();
    FavRemovalGate held;

    tapView(*starOfRow(*screen, 0));
    ASSERT_TRUE(held.waitForHeld(1));
    bool left = false;
    user.logout([&](const Value&) { left = true; }, [&](const std::string&) { left = true; });
    ASSERT_TRUE(waitUntil([&] { return left; }));
    bool in = false;
    user.login(Value{{"username", "otheruser"}, {"password", "pw-other-3"}}, [&](const Value&) { in = true; }, {});
    ASSERT_TRUE(in);
    run("wait 0.5");
    // The person of now asks for their list; its answer waits until the
    // removal's has been handled.
    account.hold("fav/myfav");
    tapView(*screen->favoritesButton());
    ASSERT_TRUE(account.waitForHeld(1));
    held.release();
    ASSERT_TRUE(waitUntil([&] { return !account.actionRequests("fav/remove").empty(); }));
    const auto sent = account.actionRequests("fav/remove");
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].param("sid"), markedSid) << "sent with the next person's sid";
    ASSERT_TRUE(waitUntil([&] { return screen->deleteFavArray().empty(); })) << "the removal's answer";
    account.resetModes();
    account.releaseAll();
    settle(*screen);

    ASSERT_EQ(user.userid(), "1003");
    const Value stations = app->myStationFavs();
    ASSERT_EQ(stations.size(), 1u) << "the next person's list was installed";
    EXPECT_EQ(stations[0]["favdata"]["zid"], "南湖村广场");
    EXPECT_EQ(screen->sharedTableView()->numberOfRows(0), 1);
    EXPECT_EQ(screen->isFavMarkArray(), std::vector<std::string>{"1"});
    EXPECT_FALSE(app->tipHUD()->isShowing() &&
                 app->tipHUD()->labelText() + app->tipHUD()->detailsLabelText() == "同步收藏成功")
        << "the next person is told of the removal before them";
}

// One way a refresh of the list fails, and what the person is told of it.
struct FavouritesFailureCase {
    std::string name;
    std::string action;  // the action that fails
    FakeAccountService::Mode mode;
    int code = 0;   // Mode::ErrorCode
    Value reply{};  // Mode::Fixed
    std::string told;
};

const std::vector<FavouritesFailureCase>& favouritesFailures() {
    static const std::string kNoConnection = "当前无网络连接，请检查网络设置！";
    static const std::vector<FavouritesFailureCase> cases = {
        {"ListHttp500", "fav/myfav", FakeAccountService::Mode::Fail, 0, {}, kNoConnection},
        {"ListNotJson", "fav/myfav", FakeAccountService::Mode::Garbage, 0, {}, kNoConnection},
        {"ListConnectionReset", "fav/myfav", FakeAccountService::Mode::Reset, 0, {}, kNoConnection},
        {"ListErrorCode2", "fav/myfav", FakeAccountService::Mode::ErrorCode, 2, {}, "该用户不存在"},
        {"ListRecordsRefused", "fav/myfav", FakeAccountService::Mode::Fixed, 0,
         Value{{"error_code", 0}, {"favlist", Value::array({Value{{"id", "x"}}, Value{{"favdata", 3}}})}},
         kNoConnection},
        {"CheckHttp500", "authorize/checksid", FakeAccountService::Mode::Fail, 0, {}, kNoConnection},
        {"CheckConnectionReset", "authorize/checksid", FakeAccountService::Mode::Reset, 0, {}, kNoConnection},
        {"CheckErrorCode1", "authorize/checksid", FakeAccountService::Mode::ErrorCode, 1, {}, "该应用无权使用"},
    };
    return cases;
}

void PrintTo(const FavouritesFailureCase& c, std::ostream* os) { *os << c.name; }

class FavouritesFailureTest : public FavouritesScreenTest, public ::testing::WithParamInterface<FavouritesFailureCase> {
protected:
    void fail() {
        const FavouritesFailureCase& c = GetParam();
        if (c.mode == FakeAccountService::Mode::Fixed)
            account.setReply(c.action, c.reply);
        else
            account.setMode(c.action, c.mode, c.code);
    }
    std::string tip() {
        const auto& hud = app->tipHUD();
        return hud && hud->isShowing() ? hud->detailsLabelText() + hud->labelText() : std::string("(no tip)");
    }
};

// A refresh that fails leaves the list as it was and says why; a screen that
// has no list yet shows why in its empty view, never an empty list.
TEST_P(FavouritesFailureTest, AFailedRefreshKeepsTheListAndSaysWhyAndAFirstOneShowsNoEmptyList) {
    auto screen = openFavourites();
    const int rows = screen->sharedTableView()->numberOfRows(0);
    ASSERT_GT(rows, 0);
    const Value stations = app->myStationFavs();
    const Value lines = app->myLineFavs();

    fail();
    tapView(*screen->historyButton());
    tapView(*screen->favoritesButton());  // the person asks for the list again
    settle(*screen);
    EXPECT_EQ(screen->view()->subviews().back(), screen->sharedTableView()) << "the list as it was";
    EXPECT_EQ(screen->sharedTableView()->numberOfRows(0), rows);
    EXPECT_EQ(app->myStationFavs(), stations);
    EXPECT_EQ(app->myLineFavs(), lines);
    EXPECT_EQ(tip(), GetParam().told);
    keepShot("favourites_refresh_failed_" + GetParam().name);
    nav->view()->removeFromSuperview();
    app->tipHUD()->hide(false);

    // Right after "收藏成功" on a detail screen the person opens the list anew.
    auto fresh = openFavourites();
    EXPECT_EQ(fresh->view()->subviews().back(), fresh->emptyFavoritesView()) << "no empty list as the answer";
    EXPECT_NE(HeadlessDriver::findViewShowingText(*fresh->emptyFavoritesView(), GetParam().told), nullptr)
        << "the empty view says why";
    EXPECT_EQ(tip(), GetParam().told);
    run("expect-text " + GetParam().told);
    keepShot("favourites_first_fetch_failed_" + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Failures, FavouritesFailureTest, ::testing::ValuesIn(favouritesFailures()),
                         [](const auto& info) { return info.param.name; });

TEST_F(FavouritesScreenTest, OpeningAFavouriteSwitchesOnlineInItsCityAndShowsTheDetail) {
    // The bus service answers for the demo city, where five lines stop at 中山坊医院.
    const auto demo = Paths::resource(DemoCity::kResource);
    ASSERT_TRUE(demo);
    FakeBusService bus(*demo, DemoCity::kPinyin);
    ::setenv("KEST_INFO_BusServiceHost", bus.baseUrl().c_str(), 1);
    struct HostReset {
        ~HostReset() { restoreServiceHost("BusServiceHost"); }
    } hostReset;
    account.addFavourite("1001", 3, "yanshi", "中山坊医院");
    auto screen = openFavourites();
    const Value stations = app->myStationFavs();
    int row = -1;
    for (std::size_t i = 0; i < stations.size(); ++i)
        if (stations[i]["favdata"]["zid"] == "中山坊医院") row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    tapView(*screen->sharedTableView()->cellForRow(IndexPath{0, row})->textLabel());
    run("wait 0.5");
    auto* detail = dynamic_cast<QueryDetailViewController*>(nav->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isStation());
    EXPECT_EQ(detail->queryString(), "中山坊医院");
    EXPECT_EQ(app->currentCity(), "演示市");
    EXPECT_FALSE(app->localDB());
    EXPECT_EQ(detail->title(), "站点详情(在线)");
    EXPECT_EQ(detail->listData().size(), 5u);
    run("expect-text 中山坊医院");
}

}  // namespace
}  // namespace kest::testing
