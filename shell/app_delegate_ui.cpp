// The application object's user-interface services: the busy and tip
// overlays, the overlay screens, the first-run tips, the announcement, the
// alerts it answers and the QQ share results.

#include "shell/app_delegate.h"

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text_util.h"
#include "platform/services/social_client.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/desktop_keys.h"
#include "platform/ui/image_view.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/window.h"
#include "shell/custom_navigation_controller.h"
#include "shell/app_screens.h"
#include "shell/registry.h"

namespace kest {

namespace {

// Slide time of the overlay screens, used both for presenting them and for dismissing them.
constexpr double kOverlaySlideDuration = 0.45;
constexpr double kTipFadeDuration = 0.3;

// An image view of a named image; an image that cannot be found shows nothing.
ViewPtr imageViewNamed(const std::string& name) {
    ImageRef image = ImageRef::named(name);
    auto view = std::make_shared<ImageView>(image);
    // Fixed 37 by 37 frame, the size the custom views of both overlays take, including the default
    // check-mark images.
    view->setFrame(Rect{0, 0, 37, 37});
    return view;
}

bool isWebUrl(const std::string& url) {
    const std::string scheme = toLower(url.substr(0, url.find(':')));
    return url.find(':') != std::string::npos && (scheme == "http" || scheme == "https");
}

}  // namespace

// ---- busy and tip overlays ---------------------------------------------------------

void AppDelegate::tipHUDWithText(const std::optional<std::string>& text, const std::optional<std::string>& tipImageName,
                                 bool isShow) {
    // Does nothing until the busy overlay has been made at launch. Hiding is animated and ignores
    // text and image.
    if (!hud_) return;
    if (!isShow) {
        hud_->hide(true);
        return;
    }
    // The last custom view is dropped first, so an image from an earlier call does not stay
    // visible in text mode.
    hud_->setCustomView(nullptr);
    hud_->setUserInteractionEnabled(true);
    if (tipImageName) {
        hud_->setMode(ProgressHudMode::CustomView);
        hud_->setCustomView(imageViewNamed(*tipImageName));
    } else {
        hud_->setMode(ProgressHudMode::Text);
    }
    hud_->setDetailsLabelText(text.value_or("Loading..."));
    hud_->show(true);
    // Raised above views added after it, such as an overlay screen or a tip, so it stays on top
    // and keeps taking the touches.
    if (window_) window_->bringSubviewToFront(hud_.get());
}

void AppDelegate::showTipHUDWithText(const std::optional<std::string>& text,
                                     const std::optional<std::string>& tipImageName, double afterDelay,
                                     bool isSuccess) {
    if (!tipHUD_) return;
    tipHUD_->setCustomView(nullptr);
    const std::string image = tipImageName ? *tipImageName : (isSuccess ? "37x-Checkmark.png" : "37x-UnCheckmark.png");
    const std::string detail = text ? *text : (isSuccess ? "OK" : "Error");
    tipHUD_->setDetailsLabelText(detail);
    tipHUD_->setCustomView(imageViewNamed(image));
    tipHUD_->setMode(ProgressHudMode::CustomView);
    // Short delays are stretched: 0.3 gives 1.0 s and 0.5 gives 1.0 s, while 2.0 stays 2.0 s. The
    // overlay is shown and its delayed hide is scheduled at once.
    const double delay = afterDelay <= 0.5 ? 1.0 : afterDelay;
    tipHUD_->show(true);
    tipHUD_->hide(true, delay);
    if (window_) window_->bringSubviewToFront(tipHUD_.get());
}

// ---- overlay screens ------------------------------------------------------------------

void AppDelegate::presentViewType(int type, bool animated, StationPickedBlock block) {
    // A running slide is completed before isPresented_ and defaultViewController_ are read.
    Animation::finishTransitions();
    if (isPresented_ || !window_) return;
    if (type != kOverlayChangeCity && type != kOverlayNearby) return;
    AppScreens* screens = AppScreens::installed();
    // Without installed screens the call returns before isPresented_ is set, so a later call can
    // still present.
    if (!screens) return;
    isPresented_ = true;

    // A screen still sliding out from the last dismissal goes now.
    if (defaultViewController_ && defaultViewController_->isViewLoaded()) {
        defaultViewController_->view()->removeFromSuperview();
    }
    ViewControllerPtr root;
    if (type == kOverlayChangeCity) {
        // Each screen is made once and reused by every later presentation; only the navigation
        // controller around it is new each time.
        if (!changeCityViewController_) {
            auto made = screens->makeCityChooser();
            changeCityViewController_ = made.screen;
            changeCity_ = made.controller;
        }
        root = changeCity_;
    } else {
        if (!nearbyViewController_) {
            auto made = screens->makeNearbyList();
            nearbyViewController_ = made.screen;
            nearby_ = made.controller;
        }
        // The picked-station block is replaced on every presentation of the picker.
        screens->setNearbyPicked(*nearbyViewController_, std::move(block));
        root = nearby_;
    }
    defaultViewController_ = std::make_shared<CustomNavigationController>(root, 3, 1);
    if (type == kOverlayChangeCity) {
        // While no city is set the chooser cannot be closed, so the user has to pick one.
        if (const auto& close = defaultViewController_->leftButton()) close->setHidden(!currentCity().has_value());
    }

    const ViewPtr& view = defaultViewController_->view();
    const Rect bounds = window_->bounds();
    // The overlay starts just below the window at full window size, for example y 568 for a
    // 568-high window; its x is kept.
    view->setFrame(Rect{view->frame().x(), bounds.height(), bounds.width(), bounds.height()});
    window_->addSubview(view);
    defaultViewController_->beginAppearanceTransition(true, animated);
    // The completion holds this controller, so it ends the transition of the screen it started
    // even if another presentation has replaced defaultViewController_ by then.
    std::shared_ptr<CustomNavigationController> shown = defaultViewController_;
    if (animated) {
        Animation::animateTransition(
            kOverlaySlideDuration, [this] { setDefaultViewControllerFrame(true); },
            [shown](bool) { shown->endAppearanceTransition(); });
    } else {
        setDefaultViewControllerFrame(true);
        shown->endAppearanceTransition();
    }
}

void AppDelegate::dismissViewAnimated(bool animated) {
    Animation::finishTransitions();
    // Cleared even when there is nothing to slide away, so the next presentViewType is accepted.
    isPresented_ = false;
    if (window_) window_->endEditing(true);
    if (!defaultViewController_ || !defaultViewController_->isViewLoaded()) return;
    std::shared_ptr<CustomNavigationController> leaving = defaultViewController_;
    leaving->beginAppearanceTransition(false, animated);
    // Once out of sight the screen leaves the window, so that it takes no
    // touches; a presentation in between keeps its own screen.
    auto finish = [this, leaving](bool) {
        leaving->endAppearanceTransition();
        // The view stays on the window only while a presentation is on and this controller is
        // still the current one.
        if (!isPresented_ || defaultViewController_ != leaving) leaving->view()->removeFromSuperview();
    };
    if (animated) {
        Animation::animateTransition(
            kOverlaySlideDuration, [this] { setDefaultViewControllerFrame(false); }, finish);
    } else {
        setDefaultViewControllerFrame(false);
        // Without animation the completion runs at once, with true.
        finish(true);
    }
}

void AppDelegate::setDefaultViewControllerFrame(bool shown) {
    if (!defaultViewController_ || !window_) return;
    const ViewPtr& view = defaultViewController_->view();
    Rect frame = view->frame();
    // Hidden means one window height down, the same start position presentViewType uses.
    frame.origin.y = shown ? 0 : window_->bounds().height();
    view->setFrame(frame);
    view->setAlpha(shown ? 1 : 0);
}

void AppDelegate::refreshCenterViewOnOffButton() {
    // Calls viewDidAppear directly, outside any appearance transition.
    if (homePage_) homePage_->viewDidAppear(false);
}

// ---- first-run tips -----------------------------------------------------------------------

std::string AppDelegate::tipImageName(const std::string& base) const {
    // Screens taller than 480 points take the tall image: "onOffLine" gives "onOffLine-568.png" on
    // a 568-high screen and "onOffLine.png" on a 480-high one.
    const bool tall = Application::shared().screenBounds().height() > 480;
    return base + (tall ? "-568.png" : ".png");
}

std::shared_ptr<Button> AppDelegate::makeTip(int tag, const std::string& image) {
    // Returns null, and adds nothing, when there is no window or a tip with this tag is already
    // shown.
    if (!window_) return nullptr;
    // One tip of a kind at a time: a second call while it shows adds none.
    for (const ViewPtr& v : window_->subviews())
        if (v->tag() == tag) return nullptr;
    // The whole window, status bar included: the images are drawn for it,
    // and a tip lower by the status bar would leave the bar undimmed and
    // hang off the bottom.
    auto tip = Button::withType(ButtonType::Custom, window_->bounds());
    tip->setTag(tag);
    tip->setBackgroundImage(ImageRef::named(tipImageName(image)));
    Button* raw = tip.get();
    // The tip lies on the window, which may outlive this object.
    tip->addTarget(
        [this, raw, alive = delegateLifetime()] {
            // Once this object is gone the tip still lies on the window, but a tap on it does
            // nothing.
            if (!alive.expired()) tipButtonPressed(raw);
        },
        ControlEvent::TouchUpInside);
    // Escape and Return dismiss it as a tap on its 我知道了 does.
    DesktopKeys::markBackControl(tip);
    DesktopKeys::markDefaultControl(tip);
    window_->addSubview(tip);
    return tip;
}

void AppDelegate::homePageTips() {
    // The home-page tips are a chain of two: "more_function", then "onOffLine" after it is tapped.
    // The chain is marked seen only when the second tip is tapped, so quitting in between shows
    // the chain again at the next launch.
    if (Registry::tipSeen(DefaultsKey::kIsHomePageTip)) return;
    makeTip(kMoreFunctionTipTag, "more_function");
}

void AppDelegate::downloadTips() {
    if (Registry::tipSeen(DefaultsKey::kIsDownloadTip)) return;
    makeTip(kDownloadTipTag, "download_city_data");
}

void AppDelegate::tipButtonPressed(Button* tip) {
    if (!tip) return;
    // This shared reference keeps the tip alive through the fade, even after it leaves the window.
    ViewPtr held = tip->shared();
    // Blocks a second tap during the fade, which would otherwise start a second fade and a second
    // completion.
    tip->setUserInteractionEnabled(false);  // one tap per tip
    Animation::animate(
        kTipFadeDuration, [held] { held->setAlpha(0); },
        [this, held, alive = delegateLifetime()](bool) {
            // The tip is removed even when this object is gone; only the follow-up steps need this
            // object.
            held->removeFromSuperview();
            if (alive.expired()) return;
            switch (held->tag()) {
                case kDownloadTipTag: Registry::markTipSeen(DefaultsKey::kIsDownloadTip); break;
                // Tapping 888 leads on to 777, and 777 marks the pair seen.
                case kMoreFunctionTipTag: makeTip(kOnOffLineTipTag, "onOffLine"); break;
                case kOnOffLineTipTag: Registry::markTipSeen(DefaultsKey::kIsHomePageTip); break;
                default: break;
            }
        });
}

// ---- announcement -----------------------------------------------------------------------------

void AppDelegate::pushMessage() {
    const long long intervalHours = Registry::onlineConfigInteger(OnlineConfigKey::kPushMessageInterval);
    const bool on = Registry::onlineConfigOn(OnlineConfigKey::kPushMessageSwitch);
    const std::optional<std::string> text = Registry::onlineConfig(OnlineConfigKey::kPushMessage);
    const std::optional<std::string> lastText = Registry::lastPushMessage();
    const std::optional<double> lastDate = Registry::lastPushMessageDate();
    // With the switch off, nothing is shown and nothing is stored.
    if (!on) return;

    const std::string message = text.value_or("");
    const double now = RunLoop::main().clock()->wallTime();
    // Skipped only when the text is unchanged and no more than the interval has passed. With a 24
    // h interval, the same text shown 10 h ago is skipped, while 30 h ago, or a changed text,
    // shows it again.
    if (lastText && *lastText == message && lastDate && now - *lastDate <= double(intervalHours) * 3600.0) return;

    MainQueue::sync([this, &message] {
        auto alert = AlertView::make("", message, this, std::string("取消"), {"确定"});
        // Tag 0 sends the confirm button to the customURL branch of alertViewClickedButtonAtIndex,
        // not to the city chooser.
        alert->setTag(0);
        alert->show();
    });
    // The text and time are stored after the alert has been shown, and this time starts the next
    // interval.
    Registry::storePushMessage(message, now);
}

// ---- alerts ----------------------------------------------------------------------------------------

void AppDelegate::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // Index 0 is the cancel button, which does nothing.
    if (index != 1) return;
    if (alert.tag() == CityDataUi::kMissingDatabaseAlertTag) {
        presentViewType(kOverlayChangeCity, true, nullptr);
        return;
    }
    if (!Registry::onlineConfigOn(OnlineConfigKey::kCustomURLSwitch)) return;
    const std::string url = Registry::onlineConfig(OnlineConfigKey::kCustomURL).value_or("");
    // Only web addresses leave the app from an announcement.
    if (!isWebUrl(url)) return;
    Application& app = Application::shared();
    // The URL is opened only when the application reports it can open it.
    if (app.canOpenURL(url)) app.openURL(url);
}

void AppDelegate::showAlert(const std::string& title, const std::string& message, const std::string& cancelButton,
                            const std::string& otherButton, int tag) {
    std::vector<std::string> others;
    // An empty otherButton gives a cancel-only alert, so index 1 never reaches
    // alertViewClickedButtonAtIndex.
    if (!otherButton.empty()) others.push_back(otherButton);
    auto alert = AlertView::make(title, message, this, cancelButton, others);
    alert->setTag(tag);
    alert->show();
}

// ---- QQ and messaging clients -------------------------------------------------------------------

void AppDelegate::QQShare(const std::string& text) {
    // A new client is made for each share, and send's result code is handled right away.
    SocialClient qq(SocialService::QQ);
    Value message = Value::object();
    message["type"] = "text";
    message["text"] = text;
    handleSendResult(qq.send(message));
}

void AppDelegate::handleSendResult(int code) {
    std::string message;
    // Only the listed codes show an error alert; 0 and any unlisted code return silently.
    switch (code) {
        case 1: message = "未安装手Q"; break;
        case 2: message = "API接口不支持"; break;
        case 3:
        case 4:
        case 5: message = "发送参数错误"; break;
        case 6: message = "App未注册"; break;
        case -1: message = "发送失败"; break;
        default: return;
    }
    // No delegate, so its button calls nothing back here.
    AlertView::make("Error", message, nullptr, std::string("取消"))->show();
}

void AppDelegate::onReq(const SocialRequest& /*request*/) {}

void AppDelegate::onResp(const SocialResponse& response) {
    // Only responses of type 2 are shown, with the result as title and the error description as
    // message; all other types are ignored.
    if (response.type != 2) return;
    AlertView::make(response.result, response.errorDescription, this, std::string("确定"))->show();
}

}  // namespace kest
