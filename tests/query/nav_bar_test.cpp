// The navigation controller's bar: the items of each style, the home bar's
// layout and city title, and the bar changes on push and pop.

#include "tests/support/center_nav_fixture.h"

#include "platform/ui/navigation_bar.h"
#include "platform/ui/side_menu_container.h"
#include "query/query_line_view_controller.h"
#include "query/query_transfer_view_controller.h"
#include "query/center_view_controller.h"
#include "shell/custom_view_controller.h"

namespace kest::testing {
namespace {

// Fixture on top of HomeTest, which supplies launchDemo, nav, home, app, window and advance. These
// helpers only add a settle step after taps and a visibility check used by every test below.
class NavBarTest : public HomeTest {
protected:
    // Taps the view and then advances one step, so that any animated push, pop, present or menu
    // slide started by the tap has finished before the test asserts.
    void tapAndSettle(const View* v) {
        tapView(v);
        advance(1);
    }
    // A null pointer counts as not shown, so a bar item that was never created passes
    // EXPECT_FALSE(shown(...)) just like a hidden one. There is one overload for each pointer type
    // the bar accessors return.
    static bool shown(const std::shared_ptr<View>& v) { return v && !v->isHidden(); }
    static bool shown(const std::shared_ptr<Button>& v) { return v && !v->isHidden(); }
    static bool shown(const std::shared_ptr<Label>& v) { return v && !v->isHidden(); }
};

// Two plain styles are compared. The nothing style creates no left, city, online or back button
// and only gets its bar image name once its view loads. The image-only style has the name as soon
// as create returns.
TEST_F(NavBarTest, StyleFourHasNoButtonsButGetsTheBarImageWhenLoaded) {
    auto root = std::make_shared<CustomViewController>();
    auto plain = CustomNavigationController::create(root, kNavigationBarNothing, kAppTypeGeneral);
    // The style passed to create is stored and read back as this number.
    EXPECT_EQ(plain->navigationBarBackgroundImage(), 4);
    EXPECT_FALSE(plain->leftButton());
    EXPECT_FALSE(plain->cityView());
    EXPECT_FALSE(plain->onOffLineButton());
    EXPECT_FALSE(plain->backButton());
    EXPECT_EQ(plain->navigationBarImageName(), "");
    // Loading the view is the step that sets both the stored image name and the bar's own
    // background image. Before it, the name is empty.
    plain->view();
    EXPECT_EQ(plain->navigationBarImageName(), "bg_topbar.png");
    EXPECT_EQ(plain->navigationBar()->backgroundImage().name, "bg_topbar.png");

    auto imageOnly = CustomNavigationController::create(std::make_shared<CustomViewController>(),
                                                        kNavigationBarImageOnly, kAppTypeGeneral);
    EXPECT_EQ(imageOnly->navigationBarImageName(), "bg_topbar.png");
    EXPECT_FALSE(imageOnly->leftButton());
}

// With the nothing style, the back and root buttons first appear on a push. They are added to the
// navigation bar itself, and a pop back to one controller hides them again.
TEST_F(NavBarTest, StyleFourPushAndPopShowAndHideTheBackButtons) {
    auto root = std::make_shared<CustomViewController>();
    auto nav4 = CustomNavigationController::create(root, kNavigationBarNothing, kAppTypeGeneral);
    window().setRootViewController(nav4);
    auto second = std::make_shared<CustomViewController>();
    nav4->pushViewController(second, false);
    ASSERT_TRUE(nav4->backButton());
    ASSERT_TRUE(nav4->rootButton());
    EXPECT_TRUE(shown(nav4->backButton()));
    EXPECT_TRUE(shown(nav4->rootButton()));
    // The pushed screen's own item hides the standard back button, so only the custom one in the
    // bar is visible.
    EXPECT_TRUE(second->navigationItem().hidesBackButton());
    EXPECT_EQ(nav4->backButton()->superview(), nav4->navigationBar());
    EXPECT_EQ(nav4->backButton()->frame(), (Rect{0, 0, 48, 43}));
    EXPECT_EQ(nav4->backButton()->imageForState(ControlState::Normal)->name, "btn_back.png");
    EXPECT_EQ(nav4->backButton()->imageForState(ControlState::Highlighted)->name, "btn_back_on.png");
    // The root button spans x 110 to 210 in the middle of the bar and has a clear background, so
    // it is an invisible tap target.
    EXPECT_EQ(nav4->rootButton()->frame(), (Rect{110, 0, 100, 43}));
    EXPECT_EQ(nav4->rootButton()->backgroundColor(), Color::clear());
    nav4->popViewController(false);
    // After the pop, the buttons still exist but are hidden. The count check confirms the stack is
    // back to the root alone.
    EXPECT_FALSE(shown(nav4->backButton()));
    EXPECT_FALSE(shown(nav4->rootButton()));
    EXPECT_EQ(nav4->viewControllers().size(), 1u);
}

// Pins down every frame, image and label setting of the home-style bar after the demo launch.
TEST_F(NavBarTest, HomeBarLayoutAndImages) {
    launchDemo();
    EXPECT_EQ(nav->navigationBarBackgroundImage(), 0);
    EXPECT_EQ(nav->navigationBar()->backgroundImage().name, "bg_topbar.png");
    ASSERT_TRUE(nav->leftButton());
    EXPECT_EQ(nav->leftButton()->frame(), (Rect{0, 0, 48, 43}));
    EXPECT_EQ(nav->leftButton()->imageForState(ControlState::Normal)->name, "btn_menu.png");
    EXPECT_EQ(nav->leftButton()->imageForState(ControlState::Highlighted)->name, "btn_menu_on.png");
    // The city button is a subview of cityView, so its frame is relative to it. With cityView at x
    // 55, the button's x 15 and width 180 place it from 70 to 250 in bar coordinates.
    EXPECT_EQ(nav->cityView()->frame(), (Rect{55, 2, 210, 40}));
    EXPECT_EQ(nav->selectCityBtn()->frame(), (Rect{15, 5, 180, 30}));
    EXPECT_EQ(nav->selectCityBtn()->superview(), nav->cityView().get());
    EXPECT_FALSE(nav->selectCityBtn()->imageForState(ControlState::Normal).has_value());
    // The city button has no foreground image. Only its highlighted background uses the bar image,
    // so pressing it shows the bar texture.
    EXPECT_EQ(nav->selectCityBtn()->backgroundImageForState(ControlState::Highlighted)->name, "bg_topbar.png");
    EXPECT_EQ(nav->logoImageWithCity()->frame(), (Rect{20, 9, 96, 20}));
    EXPECT_EQ(nav->logoImageWithCity()->image().name, "img_land_Kestlogo.png");
    EXPECT_EQ(nav->cityLabel()->frame(), (Rect{130, 8, 60, 25}));
    EXPECT_EQ(nav->cityLabel()->font().size, 15);
    EXPECT_EQ(nav->cityLabel()->textColor(), Color::white());
    // The label starts at size 15 and shrinks down to at most size 12 to fit long names into its
    // 60-point width.
    EXPECT_TRUE(nav->cityLabel()->adjustsFontSizeToFitWidth());
    EXPECT_EQ(nav->cityLabel()->minimumFontSize(), 12);
    EXPECT_EQ(nav->onOffLineButton()->frame(), (Rect{240, 0, 100, 43}));
    EXPECT_EQ(nav->onOffLineButton()->imageForState(ControlState::Normal)->name, "btn_on_line.png");
    EXPECT_EQ(nav->onOffLineButton()->imageForState(ControlState::Selected)->name, "btn_off_line.png");
    // Every image the bar can use must exist, including the back images that the home screen does
    // not show yet. The streamed name reports which one is missing.
    for (const char* image : {"bg_topbar.png", "btn_menu.png", "btn_menu_on.png", "img_land_Kestlogo.png",
                              "btn_on_line.png", "btn_off_line.png", "btn_back.png", "btn_back_on.png"})
        EXPECT_TRUE(ImageRef::named(image).exists()) << image;
    EXPECT_EQ(nav->cityLabel()->text(), "演示市 ▾");
    // Selected means the offline look, which matches the mode the demo launch saved.
    EXPECT_TRUE(nav->onOffLineButton()->isSelected()) << "saved offline: the offline look";
    EXPECT_EQ(app->currentAppType(), kAppTypeGeneral);
    keepShot("home_bar_demo_offline");
}

// The ASSERT guards against an earlier test leaving the online key set. With no saved value, the
// button starts selected. Once the key is true, a newly created bar starts unselected.
TEST_F(NavBarTest, HomeBarCreatedWithoutSavedModeShowsOfflineLook) {
    ASSERT_FALSE(Registry::hasValue(DefaultsKey::kIsOnLine));
    auto home = CustomNavigationController::create(std::make_shared<CustomViewController>(), kNavigationBarHome,
                                                   kAppTypeGeneral);
    EXPECT_TRUE(home->onOffLineButton()->isSelected());
    Registry::setBoolean(DefaultsKey::kIsOnLine, true);
    auto online = CustomNavigationController::create(std::make_shared<CustomViewController>(), kNavigationBarHome,
                                                     kAppTypeGeneral);
    EXPECT_FALSE(online->onOffLineButton()->isSelected());
}

// Each case gives the current city and the expected label text. An empty name and no city both
// give an empty title, and any other name gets " ▾" appended.
TEST_F(NavBarTest, CityTitleFollowsTheCurrentCity) {
    launchDemo();
    struct Case {
        std::optional<std::string> city;
        std::string title;
    };
    for (const Case& c : {Case{"演示市", "演示市 ▾"}, Case{"", ""}, Case{std::nullopt, ""}, Case{"北京", "北京 ▾"}}) {
        app->setCurrentCity(c.city);
        // setCityTitle is called explicitly after each change so that the label reads the city
        // just set.
        nav->setCityTitle();
        // Prints "(none)" as the failing case's name when the city is unset.
        EXPECT_EQ(nav->cityLabel()->text(), c.title) << c.city.value_or("(none)");
    }
}

// The first push swaps the home items for back and root. A second push reuses the same back
// button. A pop from three screens keeps back shown. Only the pop to the root screen restores the
// home items and rereads the city.
TEST_F(NavBarTest, PushHidesHomeItemsAndPopRestoresThem) {
    launchDemo();
    auto second = std::make_shared<CustomViewController>();
    second->setTitle("线路详情");
    auto third = std::make_shared<CustomViewController>();
    nav->pushViewController(second, true);
    advance(1);
    keepShot("home_bar_pushed_screen");
    EXPECT_FALSE(shown(nav->leftButton()));
    EXPECT_FALSE(shown(nav->cityView()));
    EXPECT_FALSE(shown(nav->cityLabel()));
    EXPECT_FALSE(shown(nav->onOffLineButton()));
    EXPECT_TRUE(shown(nav->backButton()));
    EXPECT_TRUE(shown(nav->rootButton()));
    EXPECT_TRUE(second->navigationItem().hidesBackButton());
    // Kept to compare identity after the next push, proving the back button is not rebuilt.
    auto firstBack = nav->backButton();

    nav->pushViewController(third, true);
    advance(1);
    EXPECT_EQ(nav->backButton(), firstBack) << "the back button is made once";
    nav->popViewController(true);
    advance(1);
    EXPECT_TRUE(shown(nav->backButton())) << "from three screens the back button stays";
    EXPECT_FALSE(shown(nav->leftButton()));

    // The city changes while a pushed screen is on top. Only the pop to the root screen is
    // expected to carry it into the label.
    app->setCurrentCity(std::string("北京"));
    nav->popViewController(true);
    advance(1);
    EXPECT_TRUE(shown(nav->leftButton()));
    EXPECT_TRUE(shown(nav->cityView()));
    EXPECT_TRUE(shown(nav->cityLabel()));
    EXPECT_TRUE(shown(nav->onOffLineButton()));
    EXPECT_FALSE(shown(nav->backButton()));
    EXPECT_FALSE(shown(nav->rootButton()));
    EXPECT_EQ(nav->cityLabel()->text(), "北京 ▾") << "popping to the first screen refreshes the city";
}

// The back button pops one level. The root button in the middle of the bar pops to the root and
// brings back the home bar.
TEST_F(NavBarTest, BackButtonAndMiddleOfTheBarNavigate) {
    launchDemo();
    auto second = std::make_shared<CustomViewController>();
    auto third = std::make_shared<CustomViewController>();
    nav->pushViewController(second, false);
    nav->pushViewController(third, false);
    tapAndSettle(nav->backButton().get());
    EXPECT_EQ(nav->topViewController(), second.get());
    // The back tap popped third, so it can be pushed again to give the root button something to
    // pop.
    nav->pushViewController(third, false);
    tapAndSettle(nav->rootButton().get());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(shown(nav->onOffLineButton()));
    EXPECT_FALSE(shown(nav->backButton()));
}

// Push and popToRoot are called through a NavigationController pointer. The bar must change the
// same way it does through the custom controller.
TEST_F(NavBarTest, PushesThroughThePlainControllerAlsoChangeTheBar) {
    launchDemo();
    auto second = std::make_shared<CustomViewController>();
    NavigationController* plain = nav.get();
    plain->pushViewController(second, false);
    EXPECT_FALSE(shown(nav->onOffLineButton()));
    EXPECT_TRUE(shown(nav->backButton()));
    plain->popToRootViewController(false);
    EXPECT_TRUE(shown(nav->onOffLineButton()));
    EXPECT_FALSE(shown(nav->backButton()));
}

// Each create writes its app type into app, so the last controller created decides currentAppType.
// The menu style shows the menu image, and the close style puts the back images in the same 48 by
// 43 frame.
TEST_F(NavBarTest, CreationRecordsTheAppTypeOfTheNewestController) {
    launchDemo();
    auto ring = CustomNavigationController::create(std::make_shared<CustomViewController>(), kNavigationBarMenu,
                                                   kAppTypeBusRing);
    EXPECT_EQ(app->currentAppType(), kAppTypeBusRing);
    ASSERT_TRUE(ring->leftButton());
    EXPECT_EQ(ring->leftButton()->imageForState(ControlState::Normal)->name, "btn_menu.png");
    auto close = CustomNavigationController::create(std::make_shared<CustomViewController>(), kNavigationBarClose,
                                                    kAppTypeGeneral);
    EXPECT_EQ(app->currentAppType(), kAppTypeGeneral);
    EXPECT_EQ(close->leftButton()->imageForState(ControlState::Normal)->name, "btn_back.png");
    EXPECT_EQ(close->leftButton()->imageForState(ControlState::Highlighted)->name, "btn_back_on.png");
    EXPECT_EQ(close->leftButton()->frame(), (Rect{0, 0, 48, 43}));
}

// The city button presents a chooser built with the close style. Its close button shows because a
// city is set. Closing it slides the overlay down and dismisses it.
TEST_F(NavBarTest, CityButtonOpensTheChooserAndItsCloseButtonSlidesItDown) {
    launchDemo();
    tapAndSettle(nav->selectCityBtn().get());
    ASSERT_TRUE(app->isPresented());
    auto overlay = app->defaultViewController();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->navigationBarBackgroundImage(), kNavigationBarClose);
    EXPECT_TRUE(shown(overlay->leftButton())) << "a city is set: the chooser can be closed";
    bool logged = false;
    // Scans all analytics records, because other records may come before or after the city-switch
    // event.
    for (const auto& r : Analytics::records()) logged = logged || (r.id == "点击切换城市" && r.label == "点击切换城市");
    EXPECT_TRUE(logged);
    keepShot("city_chooser_over_home");
    tapAndSettle(overlay->leftButton().get());
    EXPECT_FALSE(app->isPresented());
    // A y at or past the window height means the overlay sits fully below the visible area.
    EXPECT_GE(overlay->view()->frame().y(), window().bounds().height());
}

// The menu button opens the side menu and also refreshes the home page, which reselects the
// current tab. Calling toggleLeftView again closes the menu.
TEST_F(NavBarTest, MenuButtonTogglesTheSideMenuAndRefreshesTheHomePage) {
    launchDemo();
    auto deck = app->deckViewController();
    ASSERT_TRUE(deck);
    ASSERT_TRUE(deck->isSideClosed());
    home->tabButtonPressed(CenterViewController::kLineTabTag);
    // The transfer view is unhidden on purpose. The assertions after the tap can then only pass if
    // the refresh reapplies the line tab selection.
    home->transferViewController()->view()->setHidden(false);  // disturbed; the refresh re-selects
    tapAndSettle(nav->leftButton().get());
    EXPECT_TRUE(deck->isLeftOpen());
    EXPECT_TRUE(home->transferViewController()->view()->isHidden());
    EXPECT_FALSE(home->lineViewController()->view()->isHidden());
    nav->toggleLeftView();
    advance(1);
    EXPECT_TRUE(deck->isSideClosed());
}

// A close-style bar presented modally dismisses itself from its left button. Afterwards its view
// is out of any window and app no longer reports a presentation.
TEST_F(NavBarTest, CloseButtonOfAModalScreenDismissesIt) {
    launchDemo();
    auto modal = CustomNavigationController::create(std::make_shared<CustomViewController>(), kNavigationBarClose,
                                                    kAppTypeGeneral);
    nav->presentViewController(modal, true);
    advance(1);
    ASSERT_TRUE(modal->presentingViewController());
    tapAndSettle(modal->leftButton().get());
    EXPECT_FALSE(modal->presentingViewController());
    EXPECT_FALSE(modal->view()->window()) << "slid away";
    EXPECT_FALSE(app->isPresented());
}

// Phones allow portrait only, and the tablet idiom allows all orientations. The idiom is a static
// setting, so the test resets it at the end to keep other tests on the phone idiom.
TEST_F(NavBarTest, PortraitOnPhonesAllOrientationsOnTablets) {
    auto n = CustomNavigationController::create(std::make_shared<CustomViewController>(), kNavigationBarMenu,
                                                kAppTypeGeneral);
    EXPECT_TRUE(n->shouldAutorotate());
    EXPECT_EQ(n->supportedInterfaceOrientations(), kOrientationMaskPortrait);
    EXPECT_TRUE(n->shouldAutorotateToInterfaceOrientation(kOrientationPortrait));
    EXPECT_FALSE(n->shouldAutorotateToInterfaceOrientation(kOrientationLandscapeLeft));
    CustomNavigationController::setTabletIdiom(true);
    EXPECT_EQ(n->supportedInterfaceOrientations(), kOrientationMaskAll);
    EXPECT_TRUE(n->shouldAutorotateToInterfaceOrientation(kOrientationLandscapeLeft));
    CustomNavigationController::setTabletIdiom(false);
}

// A fresh screen's view is 20 points shorter than the application frame. When the bar is hidden, a
// pushed screen's bounds origin moves up by the same 20 points, to y -20.
TEST_F(NavBarTest, ScreensGiveUpTheStatusBarStrip) {
    auto screen = std::make_shared<CustomViewController>();
    double full = Application::shared().applicationFrame().height();
    EXPECT_EQ(screen->view()->frame().height(), full - 20);
    auto n = CustomNavigationController::create(screen, kNavigationBarNothing, kAppTypeGeneral);
    window().setRootViewController(n);
    window().makeKeyAndVisible();
    auto hiddenBar = std::make_shared<CustomViewController>();
    n->setNavigationBarHidden(true, false);
    n->pushViewController(hiddenBar, false);
    EXPECT_EQ(hiddenBar->view()->bounds().origin, (Point{0, -20}));
}

}  // namespace
}  // namespace kest::testing
