/*
 * Presents the login form in its own navigation container, which slides over the whole window. The
 * form sends the user name and password to UserControl::login on a worker, and loginFinished then
 * reports the result on the main queue. A plain login closes the container and runs the success
 * block; a login after a registration instead pushes the profile editor. The social buttons and
 * the forgotten-password button open pages in a web login screen, and the register button pushes
 * the registration screen. liveContainers keeps each shown container alive until leftButtonPressed
 * slides it out or releaseContainers removes them all.
 */
#include "account/login_view_controller.h"

#include "online/connection.h"
#include "account/registrate_view_controller.h"
#include "online/service_hosts.h"
#include "account/thirt_part_login_view_controller.h"
#include "online/user_control.h"
#include "account/user_info_view_controller.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/desktop_keys.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/window.h"
#include "shell/custom_navigation_controller.h"
#include "shell/registry.h"

#include <algorithm>
#include <vector>

namespace kest {

namespace {

// Login containers on the window: held until their view leaves it.
std::vector<std::shared_ptr<CustomNavigationController>>& liveContainers() {
    // Created on first use and shared by present, leftButtonPressed and releaseContainers.
    static std::vector<std::shared_ptr<CustomNavigationController>> containers;
    return containers;
}

std::shared_ptr<TextField> makeField(Rect frame, const std::string& placeholder, bool secure) {
    auto field = std::make_shared<TextField>(frame);
    field->setPlaceholder(placeholder);
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setFont(Font::systemFont(15));
    field->setSecureTextEntry(secure);
    return field;
}

std::shared_ptr<Button> makeTextButton(Rect frame, const std::string& title, Color background) {
    auto button = Button::withType(ButtonType::Custom, frame);
    button->setTitle(title);
    button->setTitleColor(Color::white());
    button->setBackgroundColor(background);
    button->setFont(Font::systemFont(15));
    return button;
}

}  // namespace

// These overloads let the failure callback call accountMessage(args...) whether it receives
// nothing, text or optional text; missing text becomes empty.
std::string accountMessage() { return {}; }
std::string accountMessage(const std::string& message) { return message; }
std::string accountMessage(const std::optional<std::string>& message) { return message.value_or(""); }

// The controller holds its container only weakly; while it is shown, liveContainers owns the
// container.
std::shared_ptr<LoginViewController> LoginViewController::present(Block success, Block failure) {
    auto login = std::make_shared<LoginViewController>();
    auto container = std::make_shared<CustomNavigationController>(login);
    login->container_ = container;
    login->successBlock_ = std::move(success);
    login->failureBlock_ = std::move(failure);
    // The container lays the screen out over the whole window; the screen's
    // own buttons start below the status bar (y 20).
    login->view();
    auto window = Application::shared().window();
    // Without a window, nothing is shown.
    if (!window) return login;
    // Cover the whole window so nothing beneath shows along any edge.
    container->view()->setFrame(window->bounds());
    liveContainers().push_back(container);
    container->beginAppearanceTransition(true, true);
    // The container's view is added inside a push transition from the top, and the completion ends
    // the appearance transition.
    Animation::transition(
        window.get(), TransitionType::Push, TransitionSubtype::FromTop, kSlideDuration,
        [&] { window->addSubview(container->view()); }, [container](bool) { container->endAppearanceTransition(); });
    return login;
}

void LoginViewController::releaseContainers() {
    // The list is taken out and then cleared, since a moved-from vector is not guaranteed to be
    // empty.
    auto containers = std::move(liveContainers());
    liveContainers().clear();
    for (const auto& container : containers) container->view()->removeFromSuperview();
}

LoginViewController::~LoginViewController() = default;

void LoginViewController::loadView() {
    const Size size = Application::shared().applicationFrame().size;
    auto root = std::make_shared<View>(Rect{0, 0, size.width, size.height});
    root->setBackgroundColor(Color::rgb255(240, 243, 247));
    setView(root);
    const double w = size.width;
    // The paging scroll view holds the two tip images added in loginAnimation.
    animateScrollView_ = std::make_shared<ScrollView>(Rect{0, 70, w, 130});
    animateScrollView_->setPagingEnabled(true);
    animateScrollView_->setShowsHorizontalScrollIndicator(false);
    root->addSubview(animateScrollView_);
    userNameLoginField_ = makeField(Rect{30, 215, w - 60, 38}, "用户名/邮箱", false);
    passwordLoginField_ = makeField(Rect{30, 263, w - 60, 38}, "密码", true);
    userNameLoginField_->setReturnKeyType(ReturnKeyType::Next);
    passwordLoginField_->setReturnKeyType(ReturnKeyType::Go);
    userNameLoginField_->setDelegate(this);
    passwordLoginField_->setDelegate(this);
    root->addSubview(userNameLoginField_);
    root->addSubview(passwordLoginField_);
    auto loginButton = makeTextButton(Rect{30, 316, w - 60, 40}, "登录", Color::rgb255(47, 111, 214));
    loginButton->addTarget([this] { loginButtonPressed(); }, ControlEvent::TouchUpInside);
    root->addSubview(loginButton);
    auto registerButton = makeTextButton(Rect{30, 364, w - 60, 40}, "注册新用户", Color::rgb255(58, 154, 58));
    registerButton->addTarget([this] { registrateButtonPressed(); }, ControlEvent::TouchUpInside);
    root->addSubview(registerButton);
    auto social = std::make_shared<Label>(Rect{30, 416, w - 60, 20});
    social->setText("使用其他帐号登录");
    social->setFont(Font::systemFont(13));
    social->setTextColor(Color::rgb255(110, 110, 110));
    social->setTextAlignment(TextAlignment::Center);
    root->addSubview(social);
    // Three buttons share the width minus the 30-point margins and two 10-point gaps. With w =
    // 320, bw = 80 and the buttons start at x 30, 120 and 210.
    const double bw = (w - 60 - 20) / 3;
    struct Social {
        const char* title;
        void (LoginViewController::*action)();
        Color color;
    };
    const Social socials[] = {{kSinaTitle, &LoginViewController::sinaButtonPressed, Color::rgb255(214, 64, 47)},
                              {kQQTitle, &LoginViewController::qqButtonPressed, Color::rgb255(47, 140, 214)},
                              {kRenrenTitle, &LoginViewController::renrenButtonPressed, Color::rgb255(30, 90, 170)}};
    for (int i = 0; i < 3; ++i) {
        auto b = makeTextButton(Rect{30 + i * (bw + 10), 442, bw, 36}, socials[i].title, socials[i].color);
        auto action = socials[i].action;
        // Calls the member function stored for this button.
        b->addTarget([this, action] { (this->*action)(); }, ControlEvent::TouchUpInside);
        root->addSubview(b);
    }
}

void LoginViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // Cleared so that only a login started after a registration skips the form checks.
    firstRegistrate_ = false;
    // The navigation bar is hidden, and the screen's own back button at y 20 takes its place.
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    const double w = view()->bounds().width();
    forgetButton_ = Button::withType(ButtonType::Custom, Rect{w - 65, 20, 60, 32});
    forgetButton_->setBackgroundImage(ImageRef::named("btn_text.png"));
    forgetButton_->setBackgroundImage(ImageRef::named("btn_text_on.png"), ControlState::Highlighted);
    forgetButton_->setTitle(kForgetPasswordTitle);
    forgetButton_->setTitle(kForgetPasswordTitle, ControlState::Highlighted);
    forgetButton_->setTitleColor(Color::white());
    forgetButton_->setFont(Font::systemFont(13));
    forgetButton_->addTarget([this] { forgetPWDButtonPressed(); }, ControlEvent::TouchUpInside);
    view()->addSubview(forgetButton_);
    backButton_ = Button::withType(ButtonType::Custom, Rect{0, 20, 48, 43});
    backButton_->setBackgroundImage(ImageRef::named("btn_back.png"));
    backButton_->setBackgroundImage(ImageRef::named("btn_back_on.png"), ControlState::Highlighted);
    backButton_->setFont(Font::systemFont(13));
    backButton_->setBackgroundColor(Color::rgb255(47, 111, 214));
    backButton_->addTarget([this] { leftButtonPressed(); }, ControlEvent::TouchUpInside);
    DesktopKeys::markBackControl(backButton_);
    view()->addSubview(backButton_);
    loginAnimation();
}

void LoginViewController::loginAnimation() {
    // Two pages of 320 points each. Each 184-point tip is centred in its page: 68 + 184 + 68 =
    // 320.
    animateScrollView_->setContentSize(Size{640, 130});
    for (int i = 0; i < 2; ++i) {
        auto tip = std::make_shared<ImageView>(Rect{320.0 * i + 68, 0, 184, 130});
        tip->setImage(ImageRef::named(i == 0 ? "login_tips1.png" : "login_tips2.png"));
        animateScrollView_->addSubview(tip);
    }
}

// The overlay shows text only, hides after one second and removes itself.
void LoginViewController::showTextOverlay(View& on, const std::string& text) {
    auto hud = std::make_shared<ProgressHud>(on.bounds());
    hud->setMode(ProgressHudMode::Text);
    hud->setMargin(15);
    hud->setLabelText(text);
    hud->setRemoveFromSuperViewOnHide(true);
    on.addSubview(hud);
    on.bringSubviewToFront(hud.get());
    hud->show(true);
    hud->hide(true, 1.0);
}

void LoginViewController::loginButtonPressed() {
    // Taps made while a login is running are ignored until loginFinished clears the flag.
    if (loginInFlight_) return;  // one login at a time; the first one answers
    // The login that follows a registration skips the tests below, once.
    const bool afterRegistration = firstRegistrate_;
    // The skip applies once: it is cleared before any check runs.
    firstRegistrate_ = false;
    if (!afterRegistration) {
        if (!Connection::sharedConnection().isReachability()) {
            AlertView::make("提示", "当前无网络连接，请检查网络设置！", nullptr, "确定")->show();
            return;
        }
        if (userNameLoginField_->text().empty() || passwordLoginField_->text().empty()) {
            AlertView::make("提示", "请输入用户名和密码", nullptr, "好的")->show();
            return;
        }
    }
    Value fields = Value::object();
    fields["username"] = userNameLoginField_->text();
    fields["password"] = passwordLoginField_->text();
    loginInFlight_ = true;
    // The login and the profile fetch behind it wait for the account host on
    // a worker; the window keeps answering and the outcome is shown here.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The outcome is shared between the callbacks and the main-queue block; the success callback
    // sets succeeded, and the failure callback sets the message.
    BackgroundWork::detach("login", [weak, fields, afterRegistration] {
        struct Outcome {
            bool succeeded = false;
            std::string message;
        };
        auto outcome = std::make_shared<Outcome>();
        UserControl::sharedInstance().login(
            fields, [outcome](auto&&...) { outcome->succeeded = true; },
            [outcome](auto&&... args) { outcome->message = accountMessage(args...); });
        // If the screen has gone, the outcome is dropped.
        MainQueue::async([weak, outcome, afterRegistration] {
            if (auto self = std::static_pointer_cast<LoginViewController>(weak.lock()))
                self->loginFinished(outcome->succeeded, outcome->message, afterRegistration);
        });
    });
}

void LoginViewController::loginFinished(bool succeeded, const std::string& message, bool afterRegistration) {
    loginInFlight_ = false;
    if (!succeeded) {
        // The message is appended to the failure prefix.
        showTextOverlay(*view(), kLoginFailedFormat + message);
        return;
    }
    showTextOverlay(*view(), kLoginSucceeded);
    std::weak_ptr<ViewController> weak = weak_from_this();
    if (!afterRegistration) {
        // Closing the container and running the success block wait for a later main-queue turn.
        MainQueue::async([weak] {
            auto self = std::static_pointer_cast<LoginViewController>(weak.lock());
            if (!self) return;
            self->leftButtonPressed();
            if (self->successBlock_) self->successBlock_();
        });
        return;
    }
    // The account is logged in now, whether or not the profile is completed:
    // whoever shows the user (the side menu's header) learns it here, as
    // after a social login, since the callback is not run on this path.
    NotificationCenter::defaultCenter().post(NotificationName::kUserInfo);
    // The profile editor is pushed after one second, the same length of time the success overlay
    // shows.
    MainQueue::afterDelay(1.0, [weak] {
        auto self = std::static_pointer_cast<LoginViewController>(weak.lock());
        if (!self) return;
        auto editor = std::make_shared<UserInfoViewController>();
        editor->setTitle(UserInfoViewController::kImproveTitle);
        editor->setIsImproveView(true);
        editor->setLoginViewController(self);
        if (auto* nav = self->navigationController()) {
            if (auto* custom = dynamic_cast<CustomNavigationController*>(nav)) custom->pushViewController(editor, true);
        }
    });
}

void LoginViewController::leftButtonPressed() {
    // Does nothing once the container is gone.
    auto container = container_.lock();
    if (!container) return;
    // Finishes any running animations first, so the slide starts from the container's final frame.
    Animation::finishTransitions();
    const ViewPtr& v = container->view();
    const Rect f = v->frame();
    container->beginAppearanceTransition(false, true);
    Animation::animateTransition(
        kSlideDuration,
        [v, f] {
            // Slides the container down by its own height, off the bottom of the window.
            v->setFrame(Rect{0, f.size.height, f.size.width, f.size.height});
        },
        [container](bool) {
            container->view()->removeFromSuperview();
            container->endAppearanceTransition();
            auto& live = liveContainers();
            // Released on a later turn: the closing screen may still be on the stack.
            auto it = std::find(live.begin(), live.end(), container);
            if (it != live.end()) {
                auto keep = *it;
                live.erase(it);
                MainQueue::async([keep] {});
            }
        });
}

void LoginViewController::registrateButtonPressed() {
    // The field is held weakly and loses focus half a second later, only if it still exists.
    std::weak_ptr<TextField> field = userNameLoginField_;
    MainQueue::afterDelay(0.5, [field] {
        if (auto f = field.lock()) f->resignFirstResponder();
    });
    rtCtrl_ = std::make_shared<RegistrateViewController>();
    rtCtrl_->setLoginViewController(std::static_pointer_cast<LoginViewController>(shared_from_this()));
    if (auto* nav = dynamic_cast<CustomNavigationController*>(navigationController()))
        nav->pushViewController(rtCtrl_, true);
}

void LoginViewController::forgetPWDButtonPressed() {
    loadSharedWebView(ServiceHosts::passportPage(kForgetPasswordPage), kForgetPasswordTitle);
}
void LoginViewController::sinaButtonPressed() { loadSharedWebView(ServiceHosts::passportPage(kWeiboPage), kSinaTitle); }
void LoginViewController::qqButtonPressed() { loadSharedWebView(ServiceHosts::passportPage(kQQPage), kQQTitle); }
void LoginViewController::renrenButtonPressed() {
    loadSharedWebView(ServiceHosts::passportPage(kRenrenPage), kRenrenTitle);
}

void LoginViewController::loadSharedWebView(const std::string& urlString, const std::string& title) {
    // Cookies are cleared before each web login page opens.
    HttpClient::clearCookies();
    tpCtrl_ = std::make_shared<ThirtPartLoginViewController>();
    tpCtrl_->setUrlString(urlString);
    tpCtrl_->setTitle(title);
    tpCtrl_->setLoginViewController(std::static_pointer_cast<LoginViewController>(shared_from_this()));
    if (auto* nav = dynamic_cast<CustomNavigationController*>(navigationController()))
        nav->pushViewController(tpCtrl_, true);
}

// Moves the whole form to y with a 0.35-second animation.
void LoginViewController::shiftView(double y) {
    // With a physical keyboard nothing covers the fields: the form stays.
    if (!Keyboard::coversScreen()) return;
    const ViewPtr& v = view();
    Animation::animate(0.35, [v, y] { v->setOrigin(Point{0, y}); });
}

// Lifts the form by kKeyboardShift while a field is being edited.
void LoginViewController::textFieldDidBeginEditing(TextField&) { shiftView(-kKeyboardShift); }

// Return in the user name field moves to the password field. Return in the password field closes
// the keyboard, puts the form back and logs in.
bool LoginViewController::textFieldShouldReturn(TextField& tf) {
    if (&tf == userNameLoginField_.get()) {
        passwordLoginField_->becomeFirstResponder();
    } else {
        tf.resignFirstResponder();
        shiftView(0);
        loginButtonPressed();
    }
    return true;
}

// A touch outside the fields ends editing and puts the form back in place.
void LoginViewController::touchesBegan(const Touch& t) {
    view()->endEditing(true);
    shiftView(0);
}

}  // namespace kest
