// The busy and tip overlays and the overlay screens of the application object.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "citydata/change_city_view_controller.h"
#include "location/nearby_view_controller.h"
#include "platform/ui/image_view.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/text_field.h"
#include "tests/support/app_fixture.h"

namespace kest::testing {
namespace {

// Every test starts from a launched application with a saved online city and the home-page tip
// marked seen. The launch presents nothing, and no overlay covers the window.
class AppOverlayTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        installDemoCity();
        saveDemoCity(true);  // a city, online: nothing is presented at launch
        Registry::markTipSeen(DefaultsKey::kIsHomePageTip);
        launch();
        ASSERT_FALSE(app->isPresented());
    }
    // Returns the name of the HUD's custom image, or an empty string when its custom view is
    // absent or is not an image view. `dynamic_cast` on a null pointer gives null.
    std::string customImageName(const ProgressHud& hud) const {
        auto* image = dynamic_cast<ImageView*>(hud.customView().get());
        return image ? image->image().name : std::string();
    }
    // The last subview is the frontmost one.
    bool onTop(const View& v) { return window().subviews().back().get() == &v; }
};

TEST_F(AppOverlayTest, TheBusyOverlayShowsLoadingForNilTextAndBlocksTouches) {
    ProgressHud& hud = *app->hud();
    // A null text shows "Loading..." in text mode with no custom view. True shows the overlay.
    app->tipHUDWithText(std::nullopt, std::nullopt, true);
    EXPECT_TRUE(hud.isShowing());
    EXPECT_EQ(hud.detailsLabelText(), "Loading...");
    EXPECT_EQ(hud.mode(), ProgressHudMode::Text);
    EXPECT_EQ(hud.customView(), nullptr);
    EXPECT_TRUE(hud.isUserInteractionEnabled());
    EXPECT_TRUE(onTop(hud));
    advance(0.5);
    window().layoutTree();
    // The layout pass brings frames up to date before the hit test. The busy overlay takes
    // touches, so a point in the middle lands on it.
    EXPECT_EQ(window().viewAt(Point{160, 300}), &hud);  // the screens below get nothing

    // With an image it shows the image above the text.
    app->tipHUDWithText(std::string("正在加载数据库..."), std::string("37x-Checkmark.png"), true);
    EXPECT_EQ(hud.detailsLabelText(), "正在加载数据库...");
    EXPECT_EQ(hud.mode(), ProgressHudMode::CustomView);
    EXPECT_EQ(customImageName(hud), "37x-Checkmark.png");

    // False only hides it.
    app->tipHUDWithText(std::string("ignored"), std::nullopt, false);
    EXPECT_EQ(hud.detailsLabelText(), "正在加载数据库...");
    advance(0.5);  // after the fade
    EXPECT_FALSE(hud.isShowing());
    window().layoutTree();
    EXPECT_NE(window().viewAt(Point{160, 300}), &hud);
}

TEST_F(AppOverlayTest, TheTipOverlayNamesSuccessAndFailureAndLetsTouchesThrough) {
    ProgressHud& tip = *app->tipHUD();
    // With a null text and image, true chooses "OK" with the checkmark image and false chooses
    // "Error" with the other image.
    app->showTipHUDWithText(std::nullopt, std::nullopt, 2.0, true);
    EXPECT_EQ(tip.detailsLabelText(), "OK");
    EXPECT_EQ(customImageName(tip), "37x-Checkmark.png");
    EXPECT_EQ(tip.mode(), ProgressHudMode::CustomView);
    EXPECT_TRUE(onTop(tip));
    EXPECT_FALSE(tip.isUserInteractionEnabled());
    advance(0.5);
    window().layoutTree();
    // The tip overlay takes no touches, so the hit test passes through to the screens below it.
    EXPECT_NE(window().viewAt(Point{160, 200}), &tip);

    app->showTipHUDWithText(std::nullopt, std::nullopt, 2.0, false);
    EXPECT_EQ(tip.detailsLabelText(), "Error");
    EXPECT_EQ(customImageName(tip), "37x-UnCheckmark.png");

    app->showTipHUDWithText(std::string("网络不可用，定位失败"), std::string("tip_custom.png"), 2.0, false);
    EXPECT_EQ(tip.detailsLabelText(), "网络不可用，定位失败");
    EXPECT_EQ(customImageName(tip), "tip_custom.png");
}

TEST_F(AppOverlayTest, ShortTipDelaysBecomeOneSecond) {
    struct Case {
        double delay;
        double shownFor;
    };
    // Delays of 0.5 s or less show the tip for one second. For example, 0.3 stays fully visible at
    // 0.99 s and is fading by 1.09 s. A delay of 0.6 is kept as it is.
    const std::vector<Case> cases = {{0, 1.0}, {0.3, 1.0}, {0.5, 1.0}, {0.6, 0.6}, {2.0, 2.0}};
    ProgressHud& tip = *app->tipHUD();
    for (const Case& c : cases) {
        app->showTipHUDWithText(std::nullopt, std::nullopt, c.delay, true);
        advance(c.shownFor - 0.01);
        EXPECT_TRUE(tip.isShowing()) << "delay " << c.delay;
        EXPECT_EQ(tip.displayAlpha(), 1) << "delay " << c.delay;
        advance(0.1);  // the fade-out has begun
        EXPECT_LT(tip.displayAlpha(), 1) << "delay " << c.delay;
        EXPECT_TRUE(tip.isShowing()) << "delay " << c.delay;
        // After one fade duration more the tip is hidden, which also clears it for the next case.
        advance(ProgressHud::kFadeDuration);
        EXPECT_FALSE(tip.isShowing()) << "delay " << c.delay;
    }
}

TEST_F(AppOverlayTest, TheChooserHasItsCloseButtonOnlyWithACity) {
    // With no current city the chooser hides its close button, and the unanimated presentation
    // puts it in place at once.
    app->setCurrentCity(std::nullopt);
    app->presentViewType(kOverlayChangeCity, false, nullptr);
    ASSERT_TRUE(app->isPresented());
    auto first = app->defaultViewController();
    EXPECT_TRUE(first->leftButton()->isHidden());
    EXPECT_EQ(first->view()->frame().y(), 0);
    EXPECT_EQ(first->view()->alpha(), 1);
    app->dismissViewAnimated(false);

    app->setCurrentCity(std::string(DemoCity::kName));
    app->presentViewType(kOverlayChangeCity, false, nullptr);
    auto second = app->defaultViewController();
    EXPECT_NE(second, first);  // a new navigation controller each time
    EXPECT_EQ(second->viewControllers().front(), app->changeCityViewController());  // the same chooser
    EXPECT_FALSE(second->leftButton()->isHidden());
    // Its close button slides it down.
    second->leftButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_FALSE(app->isPresented());
    advance(0.5);
    // A y equal to the window's height means the view has slid fully below the screen.
    EXPECT_EQ(second->view()->frame().y(), window().bounds().height());
}

TEST_F(AppOverlayTest, APresentationWhileOneIsShownIsDropped) {
    app->presentViewType(kOverlayChangeCity, true, nullptr);
    auto chooser = app->defaultViewController();
    // Halfway up, then in place after 0.45 s.
    advance(0.2);
    EXPECT_GT(chooser->view()->displayFrame().y(), 0);
    EXPECT_LT(chooser->view()->displayFrame().y(), window().bounds().height());
    advance(0.3);
    EXPECT_EQ(chooser->view()->displayFrame().y(), 0);

    int picked = 0;
    // While the chooser is shown, this presentation is dropped entirely: no nearby screen is built
    // and the callback is not kept.
    app->presentViewType(kOverlayNearby, true, [&picked](const std::string&) { ++picked; });
    EXPECT_EQ(app->defaultViewController(), chooser);
    EXPECT_FALSE(app->nearbyViewController());

    app->dismissViewAnimated(true);
    advance(0.5);
    app->presentViewType(kOverlayNearby, false, [&picked](const std::string&) { ++picked; });
    ASSERT_TRUE(app->nearbyViewController());
    EXPECT_TRUE(app->isPresented());
    EXPECT_EQ(app->defaultViewController()->viewControllers().front(), app->nearbyViewController());
    EXPECT_EQ(app->defaultViewController()->navigationBarBackgroundImage(), kNavigationBarClose);
    EXPECT_TRUE(app->nearbyViewController()->isPicker());  // the callback reached the picker
    // The picker callback is stored but not called by presenting; it would be called only when a
    // place is picked.
    EXPECT_EQ(picked, 0);
}

TEST_F(AppOverlayTest, TheHomeBarSwitchFollowsTheSavedMode) {
    Button& onOff = *app->centerNavigationController()->onOffLineButton();
    Registry::setBoolean(DefaultsKey::kIsOnLine, false);
    app->refreshCenterViewOnOffButton();
    EXPECT_TRUE(onOff.isSelected());  // offline look
    Registry::setBoolean(DefaultsKey::kIsOnLine, true);
    app->refreshCenterViewOnOffButton();
    EXPECT_FALSE(onOff.isSelected());
}

TEST_F(AppOverlayTest, DismissingHidesAtOnceAndEndsEditing) {
    // The text field sits in the window so that dismissing can be seen to end editing.
    auto field = std::make_shared<TextField>(Rect{10, 100, 200, 30});
    window().addSubview(field);
    app->presentViewType(kOverlayChangeCity, false, nullptr);
    auto overlay = app->defaultViewController();
    window().bringSubviewToFront(field.get());
    ASSERT_TRUE(field->becomeFirstResponder());

    app->dismissViewAnimated(false);
    EXPECT_FALSE(app->isPresented());
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(overlay->view()->frame().y(), window().bounds().height());
    EXPECT_EQ(overlay->view()->alpha(), 0);
    // A dismissed overlay takes no touches.
    EXPECT_EQ(overlay->view()->superview(), nullptr);

    // Animated: the keyboard goes at once, the screen after the slide.
    app->presentViewType(kOverlayChangeCity, false, nullptr);
    overlay = app->defaultViewController();
    window().bringSubviewToFront(field.get());
    ASSERT_TRUE(field->becomeFirstResponder());
    app->dismissViewAnimated(true);
    EXPECT_FALSE(field->isFirstResponder());
    // After 0.2 s the slide is still running and the view is attached. By 0.5 s it has finished
    // and the view is removed.
    advance(0.2);
    EXPECT_NE(overlay->view()->superview(), nullptr);
    advance(0.3);
    EXPECT_EQ(overlay->view()->superview(), nullptr);
}

}  // namespace
}  // namespace kest::testing
