// Quick hands on the whole app: a tap that lands while a screen still slides
// in or out meets the screen as it will lie once settled, and the app ends
// on whole screens a person can leave, as after slow taps.

#include "tests/support/center_nav_fixture.h"

#include "account/login_view_controller.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/side_menu_container.h"
#include "shell/custom_navigation_controller.h"
#include "tests/support/screen_check.h"
#include "tests/support/test_driver.h"

namespace kest::testing {
namespace quick_taps_test {

class QuickTapsTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        driver.setShotsDirectory(shotsDirectory());
    }

    void run(const std::string& line) {
        ASSERT_EQ(driver.run(line), HeadlessDriver::kOk) << line << ": " << driver.lastError();
    }

    // Opens the side menu as the home bar's menu button does.
    void openMenu() {
        app->deckViewController()->openLeftView(true);
        run("wait 0.5");
        ASSERT_TRUE(app->deckViewController()->isLeftOpen());
    }

    CustomNavigationController* centre() {
        return dynamic_cast<CustomNavigationController*>(app->deckViewController()->centerController().get());
    }

    // A tap on the back arrow where it lies once the screen on top has settled.
    void tapBackArrowOf(CustomNavigationController& nav) {
        ASSERT_TRUE(nav.backButton());
        const View& arrow = *nav.backButton();
        const Point at = arrow.convertRectTo(arrow.bounds(), nullptr).center();
        run("tap " + std::to_string(int(at.x)) + " " + std::to_string(int(at.y)));
    }

    // The navigation the login slid down in.
    CustomNavigationController* loginContainer() {
        for (const auto& v : window().subviews())
            if (auto* nav = dynamic_cast<CustomNavigationController*>(v->viewController());
                nav && !nav->viewControllers().empty() &&
                dynamic_cast<LoginViewController*>(nav->viewControllers().front().get()))
                return nav;
        return nullptr;
    }

    void expectWhole(const char* shot) {
        run(std::string("shot ") + shot);
        if (auto broken = test::brokenScreenReason(window())) ADD_FAILURE() << *broken;
    }

    TestDriver driver;
};

TEST_F(QuickTapsTest, ABackTapWhileAboutSlidesInBringsTheSettingsBackWhole) {
    launchDemo();
    openMenu();
    run("tap-text 设置");
    run("wait 0.5");
    CustomNavigationController* nav = centre();
    ASSERT_TRUE(nav);
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    ViewController* settings = nav->topViewController();
    run("tap-text 关于我们");
    run("wait 0.1");  // 关于我们 still slides in
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    tapBackArrowOf(*nav);
    run("wait 2");
    EXPECT_EQ(nav->topViewController(), settings);
    run("expect-text 关于我们");  // the settings list shows its rows
    expectWhole("quick_taps_settings_after_a_quick_back");
    // The settings take slow taps as before.
    run("tap-text 关于我们");
    run("wait 1");
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    expectWhole("quick_taps_about_after_a_slow_tap");
}

TEST_F(QuickTapsTest, ABackTapWhileAPageOfTheLoginSlidesInLeavesTheLoginWhole) {
    launchDemo();
    openMenu();
    run("tap-text 收藏");
    run("wait 0.1");  // the login still slides down
    run("tap-text 忘记密码");
    run("wait 0.1");  // the page still slides in
    // Held by the test: the login lets go of it once closed.
    std::shared_ptr<CustomNavigationController> container;
    if (CustomNavigationController* shown = loginContainer())
        container = std::static_pointer_cast<CustomNavigationController>(shown->shared_from_this());
    ASSERT_TRUE(container) << "the login";
    ViewController* login = container->viewControllers().front().get();
    tapBackArrowOf(*container);
    run("wait 3");
    EXPECT_EQ(container->topViewController(), login);
    expectWhole("quick_taps_login_after_a_quick_back");
    // Escape still leaves the login.
    run("key escape");
    run("wait 1");
    EXPECT_FALSE(container->view()->superview()) << "the login closed";
    expectWhole("quick_taps_home_after_the_login");
}

}  // namespace quick_taps_test
}  // namespace kest::testing
