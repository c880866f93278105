#pragma once
// The navigation controller every screen group is shown in. It draws its own
// items on the navigation bar according to a bar style:
//
//   0  home bar: menu button, city area (logo, city button, city name) and
//      the online/offline switch
//   1  bar image only
//   2  bar image and menu button
//   3  bar image and close button (overlay screens, modal screens)
//   4  no buttons (the bar image is still applied when the view loads)
//
// and records the app type of its screen group in the application object.
// With one screen on the stack the style's own items show; from the first
// push on they are hidden and a back button and an invisible
// back-to-first-screen button over the middle of the bar show instead.

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"

#include <atomic>
#include <memory>

namespace kest {

// Bar styles (the navigationBarImageType argument).
enum NavigationBarImageType : int {
    kNavigationBarHome = 0,
    kNavigationBarImageOnly = 1,
    kNavigationBarMenu = 2,
    kNavigationBarClose = 3,
    kNavigationBarNothing = 4,
};

// App types recorded in the application object's currentAppType.
enum AppType : int {
    kAppTypeGeneral = 1,  // home page, overlay screens, settings, city management, feedback, ...
    kAppTypeBusRing = 5,  // the arrival-alarm list
    kAppTypeFavorites = 6,
    kAppTypeGoHome = 7,  // the go-home places setting
    kAppTypeNearby = 8,
};

// Interface orientations and their masks.
enum InterfaceOrientation : int {
    kOrientationPortrait = 1,
    kOrientationPortraitUpsideDown = 2,
    kOrientationLandscapeLeft = 3,
    kOrientationLandscapeRight = 4,
};
inline constexpr unsigned kOrientationMaskPortrait = 1u << kOrientationPortrait;
inline constexpr unsigned kOrientationMaskAll = (1u << kOrientationPortrait) | (1u << kOrientationPortraitUpsideDown) |
                                                (1u << kOrientationLandscapeLeft) | (1u << kOrientationLandscapeRight);

// Answered by a first screen that refreshes itself when the side menu is
// toggled (the home page).
class ViewControllersRefreshing {
public:
    virtual ~ViewControllersRefreshing() = default;
    virtual void refreshViewControllersWithBool(bool leftSideClosed) = 0;
};

class CustomNavigationController : public NavigationController, private NavigationControllerDelegate {
public:
    // Item frames on the bar (the switch and the back-to-first button depend
    // on the width of the controller's view).
    static inline const Rect kMenuButtonFrame{0, 0, 48, 43};
    static inline const Rect kCityViewFrame{55, 2, 210, 40};
    static inline const Rect kSelectCityButtonFrame{15, 5, 180, 30};
    static inline const Rect kLogoFrame{20, 9, 96, 20};
    static inline const Rect kCityLabelFrame{130, 8, 60, 25};
    static constexpr double kOnOffLineButtonInset = 80;  // x = view width - 80
    static constexpr double kOnOffLineButtonWidth = 100;
    static constexpr double kRootButtonWidth = 100;  // centred: x = width / 2 - 50
    static constexpr double kItemHeight = 43;

    // Builds the bar items of the style, records the app type in the
    // application object, then installs the root screen.
    CustomNavigationController(ViewControllerPtr root, int navigationBarImageType, int appType);
    // A plain navigation controller (the side menu's, the login screen's):
    // no app type recorded and no items of its own, but its style reads 0,
    // so it gets the bar image and the back buttons.
    explicit CustomNavigationController(ViewControllerPtr root);
    ~CustomNavigationController() override;

    static std::shared_ptr<CustomNavigationController> create(ViewControllerPtr root, int navigationBarImageType,
                                                              int appType) {
        return std::make_shared<CustomNavigationController>(std::move(root), navigationBarImageType, appType);
    }

    // --- properties ---------------------------------------------------------------
    int navigationBarBackgroundImage() const { return style_; }
    const std::string& navigationBarImageName() const { return imageName_; }
    const std::shared_ptr<Button>& leftButton() const { return leftButton_; }
    const std::shared_ptr<View>& cityView() const { return cityView_; }
    const std::shared_ptr<Button>& selectCityBtn() const { return selectCityBtn_; }
    const std::shared_ptr<ImageView>& logoImageWithCity() const { return logoImageWithCity_; }
    const std::shared_ptr<Label>& cityLabel() const { return cityLabel_; }
    const std::shared_ptr<Button>& onOffLineButton() const { return onOffLineButton_; }
    const std::shared_ptr<Button>& backButton() const { return backButton_; }
    const std::shared_ptr<Button>& rootButton() const { return rootButton_; }

    // --- stack, with the bar changes -----------------------------------------------
    void pushViewController(const ViewControllerPtr& vc, bool animated);
    ViewControllerPtr popViewController(bool animated);
    std::vector<ViewControllerPtr> popToRootViewController(bool animated);
    // The back button's action: pops one screen with animation.
    void popViewControllerAnimated();
    // The close button's action: slides the overlay screen down, then
    // dismisses this controller if it was presented modally.
    void dismissModalViewControllerAnimated();

    // --- home bar -------------------------------------------------------------------
    // Writes "<current city> ▾" into the city label ("" without a city).
    void setCityTitle();
    // The city button's action: opens the city chooser over the window.
    void changeCity();
    // The switch's action (main thread): asks for the other query mode on a
    // background thread. A tap while a switch runs is ignored.
    void willChangeOnOffLine();
    // The switch's background step (see willChangeOnOffLine).
    void changeOnOffLine();
    // Hides the busy overlay.
    void hideTipHUD();
    // Hides the busy overlay, then shows the notice of the mode `online`.
    void hideDelayTipHUD(bool online);
    // The notice "成功切换到在线模式" (true) or "成功切换到离线模式" (false) for 2 s.
    void changeOnOffLineStatus(bool online);
    // Selected (offline look) or not (online look).
    void setOnOffLineButtonOff(bool off);
    // True while a switch started from a home bar runs.
    static bool isSwitching();

    // --- side menu ------------------------------------------------------------------
    void toggleLeftView();
    void toggleRightView();
    void openLeftView();
    void openRightView();

    // --- bar look -------------------------------------------------------------------
    void setCustomNavigationBarBackgroundImage();
    // Makes the bar transparent and hides every own item, or undoes it.
    void translucentNavigationBar(bool translucent);

    // --- rotation -------------------------------------------------------------------
    bool shouldAutorotate() const { return true; }
    unsigned supportedInterfaceOrientations() const;
    bool shouldAutorotateToInterfaceOrientation(int orientation) const;
    // Whether the device tells that it is a tablet; others count as phones.
    static void setTabletIdiom(bool tablet);
    static bool isTabletIdiom();

    void viewDidLoad() override;
    // Touches reaching the controller itself are ignored.
    void touchesBegan(const Touch& t) override;

private:
    void buildItems();
    void addItemsToBar();
    void makeBackButtons();
    // Shows the style's items with one screen on the stack, the back buttons
    // with more.
    void applyStackRule();
    double viewWidth();
    void willShowViewController(NavigationController& nav, ViewController& vc, bool animated) override;

    int style_ = kNavigationBarHome;
    bool plain_ = false;
    bool translucent_ = false;
    std::string imageName_;
    std::shared_ptr<Button> leftButton_;
    std::shared_ptr<View> cityView_;
    std::shared_ptr<Button> selectCityBtn_;
    std::shared_ptr<ImageView> logoImageWithCity_;
    std::shared_ptr<Label> cityLabel_;
    std::shared_ptr<Button> onOffLineButton_;
    std::shared_ptr<Button> backButton_;
    std::shared_ptr<Button> rootButton_;
};

}  // namespace kest
