/*
 * A navigation controller that draws its own bar items and keeps them in step with the stack. The
 * style chosen at construction decides which items exist. The home style gets the city view, the
 * menu button and an online/offline toggle; the menu and close styles get only a left button.
 * After every push or pop, and through the delegate callback for changes made on the base,
 * applyStackRule shows the root items on the first screen and a custom back and root button on
 * deeper ones. The online/offline toggle runs the switch on a detached thread, guarded by one
 * process-wide flag, and reports back on the main queue. Side-menu taps go to the application
 * object's container.
 */
#include "shell/custom_navigation_controller.h"

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/services/analytics.h"
#include "platform/ui/application.h"
#include "platform/ui/desktop_keys.h"
#include "platform/ui/side_menu_container.h"
#include "platform/ui/window.h"
#include "shell/app_delegate.h"
#include "shell/custom_view_controller.h"
#include "shell/registry.h"

namespace kest {

namespace {

constexpr const char* kBarImage = "bg_topbar.png";
constexpr const char* kOnlineNotice = "成功切换到在线模式";
constexpr const char* kOfflineNotice = "成功切换到离线模式";
constexpr const char* kLoadingDatabase = "正在加载数据库...";
// How long, in seconds, the online/offline notice stays up.
constexpr double kNoticeSeconds = 2.0;

// One switch at a time in the whole process: the network is rebuilt by it.
std::atomic<bool> gSwitching{false};
// Read by every instance's orientation answers, so setting it once applies to the whole process.
std::atomic<bool> gTablet{false};

// A custom-type button whose image changes while it is pressed.
std::shared_ptr<Button> imageButton(Rect frame, const char* normal, const char* highlighted) {
    auto b = Button::withType(ButtonType::Custom, frame);
    b->setImage(ImageRef::named(normal), ControlState::Normal);
    b->setImage(ImageRef::named(highlighted), ControlState::Highlighted);
    return b;
}

// Null-tolerant because each style builds only some of the items.
void showItem(const std::shared_ptr<View>& v, bool shown) {
    if (v) v->setHidden(!shown);
}

}  // namespace

// The base starts with no root. The root is pushed last, through this class's own push: on an
// empty stack that push keeps its back button setting and applyStackRule shows the first-screen
// items.
CustomNavigationController::CustomNavigationController(ViewControllerPtr root, int navigationBarImageType, int appType)
    : NavigationController(nullptr), style_(navigationBarImageType) {
    setDelegate(this);
    buildItems();
    if (AppDelegate* app = AppDelegate::shared()) app->setCurrentAppType(appType);
    // The root comes last, through the push rule for an empty stack, so that
    // it finds the bar items and the recorded app type in place.
    pushViewController(root, false);
}

// Plain mode builds no bar items up front. Back and root buttons can still appear later, because
// the delegate callback runs applyStackRule on deeper stacks.
CustomNavigationController::CustomNavigationController(ViewControllerPtr root)
    : NavigationController(std::move(root)), style_(kNavigationBarHome), plain_(true) {
    setDelegate(this);
}

// Clears the delegate so the base holds no pointer to this object once it is destroyed.
CustomNavigationController::~CustomNavigationController() { setDelegate(nullptr); }

// Before the view loads, the application frame supplies the width, so items built in the
// constructor can be placed without forcing the view to load.
double CustomNavigationController::viewWidth() {
    if (isViewLoaded()) return view()->bounds().width();
    return Application::shared().applicationFrame().width();
}

void CustomNavigationController::buildItems() {
    switch (style_) {
        case kNavigationBarHome: {
            imageName_ = kBarImage;
            cityView_ = std::make_shared<View>(kCityViewFrame);
            cityView_->setBackgroundColor(Color::clear());
            selectCityBtn_ = Button::withType(ButtonType::Custom, kSelectCityButtonFrame);
            selectCityBtn_->setBackgroundImage(ImageRef::named(kBarImage).stretchable(3, 0), ControlState::Highlighted);
            selectCityBtn_->imageView()->setContentMode(ContentMode::Center);
            selectCityBtn_->imageView()->setClipsToBounds(false);
            selectCityBtn_->addTarget([this] { changeCity(); }, ControlEvent::TouchUpInside);
            cityView_->addSubview(selectCityBtn_);
            logoImageWithCity_ = std::make_shared<ImageView>(ImageRef::named("img_land_Kestlogo.png"));
            logoImageWithCity_->setFrame(kLogoFrame);
            logoImageWithCity_->setContentMode(ContentMode::ScaleAspectFit);
            cityView_->addSubview(logoImageWithCity_);
            cityLabel_ = std::make_shared<Label>(kCityLabelFrame);
            cityLabel_->setBackgroundColor(Color::clear());
            cityLabel_->setTextColor(Color::white());
            cityLabel_->setFont(Font::systemFont(15));
            cityLabel_->setAdjustsFontSizeToFitWidth(true);
            cityLabel_->setMinimumFontSize(12);
            cityView_->addSubview(cityLabel_);

            leftButton_ = imageButton(kMenuButtonFrame, "btn_menu.png", "btn_menu_on.png");
            leftButton_->addTarget([this] { toggleLeftView(); }, ControlEvent::TouchUpInside);

            // The toggle is placed by its inset from the right edge. If the width were 320 and the
            // inset 60, it would start at x 260.
            double w = viewWidth();
            onOffLineButton_ = Button::withType(ButtonType::Custom,
                                                Rect{w - kOnOffLineButtonInset, 0, kOnOffLineButtonWidth, kItemHeight});
            onOffLineButton_->setImage(ImageRef::named("btn_on_line.png"), ControlState::Normal);
            onOffLineButton_->setImage(ImageRef::named("btn_off_line.png"), ControlState::Selected);
            onOffLineButton_->setImage(ImageRef::named("btn_off_line.png"),
                                       ControlState::Selected | ControlState::Highlighted);
            onOffLineButton_->addTarget([this] { willChangeOnOffLine(); }, ControlEvent::TouchUpInside);
            // Absent or false "isOnLine": offline was asked for.
            onOffLineButton_->setSelected(!Registry::isOnLine());
            // The label gets its text at creation, before any push.
            setCityTitle();
            break;
        }
        // The image-only style puts no items on the bar.
        case kNavigationBarImageOnly: imageName_ = kBarImage; break;
        case kNavigationBarMenu:
            imageName_ = kBarImage;
            leftButton_ = imageButton(kMenuButtonFrame, "btn_menu.png", "btn_menu_on.png");
            leftButton_->addTarget([this] { toggleLeftView(); }, ControlEvent::TouchUpInside);
            break;
        case kNavigationBarClose:
            imageName_ = kBarImage;
            leftButton_ = imageButton(kMenuButtonFrame, "btn_back.png", "btn_back_on.png");
            // The close style leaves the whole group rather than popping one screen.
            leftButton_->addTarget([this] { dismissModalViewControllerAnimated(); }, ControlEvent::TouchUpInside);
            DesktopKeys::markBackControl(leftButton_);
            break;
        default: break;
    }
}

// Items built before loading are attached here, because addItemsToBar does nothing until the view
// exists.
void CustomNavigationController::viewDidLoad() {
    NavigationController::viewDidLoad();
    NavigationBar* bar = navigationBar();
    bar->titleLabel()->setTextColor(Color::white());
    setCustomNavigationBarBackgroundImage();
    // Only the items are placed here: their visibility was set by creation
    // and by the pushes so far (a caller may have hidden the close button).
    addItemsToBar();
}

// Each existing item is added only if it is not already on the bar, so repeated calls from
// viewDidLoad and makeBackButtons never add an item twice.
void CustomNavigationController::addItemsToBar() {
    if (!isViewLoaded()) return;
    NavigationBar* bar = navigationBar();
    for (const std::shared_ptr<View>& item :
         {std::static_pointer_cast<View>(cityView_), std::static_pointer_cast<View>(leftButton_),
          std::static_pointer_cast<View>(onOffLineButton_), std::static_pointer_cast<View>(backButton_),
          std::static_pointer_cast<View>(rootButton_)}) {
        if (item && item->superview() != bar) bar->addSubview(item);
    }
}

// Built once, on the first deeper stack. The back button pops one screen. The clear root button
// spans the bar's centre and pops to the root: with a width of 320 and a button width of 100 it
// starts at x 110.
void CustomNavigationController::makeBackButtons() {
    if (backButton_) return;
    backButton_ = imageButton(kMenuButtonFrame, "btn_back.png", "btn_back_on.png");
    backButton_->addTarget([this] { popViewControllerAnimated(); }, ControlEvent::TouchUpInside);
    DesktopKeys::markBackControl(backButton_);
    double w = viewWidth();
    rootButton_ =
        Button::withType(ButtonType::Custom, Rect{w / 2 - kRootButtonWidth / 2, 0, kRootButtonWidth, kItemHeight});
    rootButton_->setBackgroundColor(Color::clear());
    rootButton_->addTarget([this] { popToRootViewController(true); }, ControlEvent::TouchUpInside);
    addItemsToBar();
}

// For a stack of 0 or 1, the style's items show unless the bar is translucent, the label always
// shows, and back and root are hidden. The title is refreshed only for exactly one screen. For a
// stack of 2 or more, the root items hide and the back and root buttons show unless the bar is
// translucent.
void CustomNavigationController::applyStackRule() {
    const auto& stack = viewControllers();
    bool first = stack.size() <= 1;
    if (first) {
        showItem(leftButton_, !translucent_);
        showItem(cityView_, !translucent_);
        showItem(cityLabel_, true);
        showItem(onOffLineButton_, !translucent_);
        showItem(backButton_, false);
        showItem(rootButton_, false);
        if (stack.size() == 1) setCityTitle();
        return;
    }
    showItem(cityLabel_, false);
    // Reapplies the bar image, which resets imageName_ for every style but close.
    if (isViewLoaded()) setCustomNavigationBarBackgroundImage();
    showItem(leftButton_, false);
    showItem(cityView_, false);
    showItem(onOffLineButton_, false);
    // Hides the system back button on every screen above the root, including screens pushed
    // straight through the base class, since the custom back button replaces it.
    for (std::size_t i = 1; i < stack.size(); ++i) stack[i]->navigationItem().setHidesBackButton(true);
    makeBackButtons();
    showItem(backButton_, !translucent_);
    showItem(rootButton_, !translucent_);
}

void CustomNavigationController::willShowViewController(NavigationController&, ViewController&, bool) {
    // Screens that hold the plain navigation controller push and pop through
    // it too: the bar follows the stack whichever way it changed.
    applyStackRule();
}

void CustomNavigationController::pushViewController(const ViewControllerPtr& vc, bool animated) {
    // Only screens pushed onto a non-empty stack lose the system back button.
    if (vc && !viewControllers().empty()) vc->navigationItem().setHidesBackButton(true);
    NavigationController::pushViewController(vc, animated);
    applyStackRule();
}

ViewControllerPtr CustomNavigationController::popViewController(bool animated) {
    // The pop helpers apply the stack rule after the base has changed the stack, so the bar
    // matches the new top.
    ViewControllerPtr popped = NavigationController::popViewController(animated);
    applyStackRule();
    return popped;
}

std::vector<ViewControllerPtr> CustomNavigationController::popToRootViewController(bool animated) {
    std::vector<ViewControllerPtr> popped = NavigationController::popToRootViewController(animated);
    applyStackRule();
    return popped;
}

void CustomNavigationController::popViewControllerAnimated() { popViewController(true); }

void CustomNavigationController::dismissModalViewControllerAnimated() {
    // The application object dismisses its view first; the modal dismissal below applies only when
    // something presented this controller.
    if (AppDelegate* app = AppDelegate::shared()) app->dismissViewAnimated(true);
    // Closes a screen group that was presented modally; an overlay screen
    // was not presented, so nothing more happens for it.
    if (presentingViewController()) dismissViewController(true);
}

// The label is null for every style but home, so the call is a no-op there. An absent or empty
// city clears the text.
void CustomNavigationController::setCityTitle() {
    if (!cityLabel_) return;
    std::optional<std::string> city;
    if (AppDelegate* app = AppDelegate::shared()) city = app->currentCity();
    if (city && !city->empty())
        cityLabel_->setText(*city + " ▾");
    else
        cityLabel_->setText("");
}

void CustomNavigationController::changeCity() {
    Analytics::event("点击切换城市", "点击切换城市");
    // Records the tap, then asks the application object to show the city chooser as an overlay.
    if (AppDelegate* app = AppDelegate::shared()) app->presentViewType(kOverlayChangeCity, true, nullptr);
}

bool CustomNavigationController::isSwitching() { return gSwitching.load(); }

void CustomNavigationController::willChangeOnOffLine() {
    AppDelegate* app = AppDelegate::shared();
    if (!app) return;
    bool expected = false;
    // Only the tap that moves the flag from false to true starts a switch; a tap while one is
    // running is logged and dropped.
    if (!gSwitching.compare_exchange_strong(expected, true)) {
        Log::info("CustomNavigationController: a query-mode switch is running; tap ignored");
        return;
    }
    // Online now, so offline mode is asked for: loading takes a while.
    if (!app->localDB()) app->tipHUDWithText(std::string(kLoadingDatabase), std::nullopt, true);
    // The detached task receives a shared pointer to this controller, so the controller outlives
    // the switch.
    auto self = std::static_pointer_cast<CustomNavigationController>(shared_from_this());
    runDetached<CustomNavigationController>(self, [](CustomNavigationController& nav) { nav.changeOnOffLine(); });
}

// Runs off the main thread. With no local database the app is online, so false is written (offline
// asked for); with one, true is written. The value is then read back as the target mode.
void CustomNavigationController::changeOnOffLine() {
    AppDelegate* app = AppDelegate::shared();
    if (!app) {
        gSwitching.store(false);
        return;
    }
    // The mode asked for is the opposite of the present one.
    Registry::setBoolean(DefaultsKey::kIsOnLine, app->localDB());
    Registry::synchronize();
    bool online = Registry::isOnLine();

    bool completed = false;
    // Example: online now, so online becomes false. If the callback reports isOnline false, the
    // toggle is marked off and the offline notice is shown; in either case the loading overlay is
    // hidden. When online was asked for, only a confirmed online result updates the button,
    // asynchronously.
    app->onOffLine(online, app->currentCity(), [this, online, &completed](bool isOnline) {
        completed = true;
        if (!online) {
            if (!isOnline) {
                MainQueue::sync([this] {
                    setOnOffLineButtonOff(true);
                    changeOnOffLineStatus(false);
                });
            }
            MainQueue::sync([this] { hideTipHUD(); });
        } else if (isOnline) {
            auto self = std::static_pointer_cast<CustomNavigationController>(shared_from_this());
            MainQueue::async([self] {
                self->setOnOffLineButtonOff(false);
                self->changeOnOffLineStatus(true);
            });
        }
    });
    // Without a current city the switch completes nothing: the busy overlay
    // must not stay up and block the window.
    if (!completed && !online) MainQueue::sync([this] { hideTipHUD(); });
    // The flag is cleared through the main queue after the synchronous hides above, so taps keep
    // being ignored until that UI work has run.
    MainQueue::sync([] { gSwitching.store(false); });
}

void CustomNavigationController::hideTipHUD() {
    // With no text and a false show flag, the overlay is hidden.
    if (AppDelegate* app = AppDelegate::shared()) app->tipHUDWithText(std::nullopt, std::nullopt, false);
}

// Hides the overlay, then shows the mode notice for kNoticeSeconds.
void CustomNavigationController::hideDelayTipHUD(bool online) {
    hideTipHUD();
    changeOnOffLineStatus(online);
}

void CustomNavigationController::changeOnOffLineStatus(bool online) {
    if (AppDelegate* app = AppDelegate::shared())
        app->showTipHUDWithText(std::string(online ? kOnlineNotice : kOfflineNotice), std::nullopt, kNoticeSeconds,
                                true);
}

// Selected shows the offline image.
void CustomNavigationController::setOnOffLineButtonOff(bool off) {
    if (onOffLineButton_) onOffLineButton_->setSelected(off);
}

// Ends editing in the window first. The root screen, if it implements ViewControllersRefreshing,
// is told whether the side was closed before the toggle. Then the container toggles.
void CustomNavigationController::toggleLeftView() {
    AppDelegate* app = AppDelegate::shared();
    if (!app) return;
    if (app->window()) app->window()->endEditing(true);
    const std::shared_ptr<SideMenuContainer>& deck = app->deckViewController();
    bool closed = !deck || deck->isSideClosed();
    if (!viewControllers().empty()) {
        if (auto* refreshing = dynamic_cast<ViewControllersRefreshing*>(viewControllers().front().get()))
            refreshing->refreshViewControllersWithBool(closed);
    }
    Log::info("side menu container %p, left side %s", static_cast<void*>(deck.get()), closed ? "closed" : "open");
    if (deck) deck->toggleLeftView();
}

// Logs only.
void CustomNavigationController::toggleRightView() {
    // The container has no right panel: nothing to toggle.
    Log::info("toggleRightView: no right panel");
}

// Opens the left side; unlike toggleLeftView it never closes it.
void CustomNavigationController::openLeftView() {
    AppDelegate* app = AppDelegate::shared();
    if (app && app->deckViewController()) app->deckViewController()->openLeftView();
}

void CustomNavigationController::openRightView() { Log::info("openRightView: no right panel"); }

void CustomNavigationController::setCustomNavigationBarBackgroundImage() {
    if (style_ != kNavigationBarClose) imageName_ = kBarImage;
    if (!isViewLoaded()) return;
    // A translucent bar gets an empty image so the screen behind it shows through.
    navigationBar()->setBackgroundImage(translucent_ ? ImageRef{} : ImageRef::named(imageName_));
}

// A translucent bar stops taking touches, and applyStackRule then hides every item except the city
// label.
void CustomNavigationController::translucentNavigationBar(bool translucent) {
    translucent_ = translucent;
    if (isViewLoaded()) {
        NavigationBar* bar = navigationBar();
        bar->setUserInteractionEnabled(!translucent);
        bar->setBackgroundColor(Color::clear());
        setCustomNavigationBarBackgroundImage();
    }
    applyStackRule();
}

void CustomNavigationController::setTabletIdiom(bool tablet) { gTablet.store(tablet); }
bool CustomNavigationController::isTabletIdiom() { return gTablet.load(); }

// A tablet allows every orientation; otherwise only portrait.
unsigned CustomNavigationController::supportedInterfaceOrientations() const {
    return isTabletIdiom() ? kOrientationMaskAll : kOrientationMaskPortrait;
}

bool CustomNavigationController::shouldAutorotateToInterfaceOrientation(int orientation) const {
    return isTabletIdiom() || orientation == kOrientationPortrait;
}

// Touches that reach the controller are ignored.
void CustomNavigationController::touchesBegan(const Touch&) {}

}  // namespace kest
