/*
 * Builds the registration form, checks it, and registers a new account with the account service.
 * loadView lays out four labelled fields, the agreement checkbox and the submit button;
 * viewDidLoad adds the back button and logo on the blue header strip. Submitting runs
 * firstFailedCheck and a reachability test, then sends the form on a worker; registrationFinished
 * handles the result on the main queue. On success the mailbox screen hands the nickname and
 * password to the login screen and starts its login. registrationInFlight_ is set before the
 * worker starts and cleared only in registrationFinished.
 */
#include "account/registrate_view_controller.h"

#include "online/connection.h"
#include "online/service_hosts.h"
#include "online/user_control.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/desktop_keys.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "shell/custom_navigation_controller.h"
#include "shell/outside_link.h"

namespace kest {

namespace {

// One colour for the header strip and the back button's background, so the button blends into the
// strip.
Color headerBarColor() { return Color::rgb255(47, 111, 214); }

void showAlert(const std::string& message) { AlertView::make("提示", message, nullptr, "好的")->show(); }

// Counts UTF-8 characters, not bytes: every byte except a continuation byte (10xxxxxx) starts a
// character. For example, "密码12" is 8 bytes (3+3+1+1) but counts as 4.
std::size_t characterCount(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

// The checks run in a fixed order and stop at the first failure. With a good mailbox, mismatched
// passwords and an empty nickname, only the mismatch message comes back.
std::optional<std::string> RegistrateViewController::firstFailedCheck(const std::string& mailbox,
                                                                      const std::string& password1,
                                                                      const std::string& password2,
                                                                      const std::string& nickName, bool agreeProtocol) {
    if (!regexFullMatch(mailbox, "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}")) return "请输入正确的邮箱";
    // The 6 to 20 limit applies to characters as counted above, so multi-byte input is not
    // over-counted.
    const std::size_t length = characterCount(password1);
    if (length < 6 || length > 20) return "密码请输入6-20个数字或字母";
    if (password1 != password2) return "前后输入密码不一致，请重新输入";
    if (!regexFullMatch(nickName, "^\\w{2,20}$")) return "昵称请输入2-20个字符";
    if (!agreeProtocol) return "请先阅读并同意《Kest用户使用协议》";
    return std::nullopt;
}

RegistrateViewController::RegistrateViewController() { setTitle(kTitle); }

void RegistrateViewController::loadView() {
    const Size size = Application::shared().applicationFrame().size;
    auto root = std::make_shared<View>(Rect{0, 0, size.width, size.height});
    root->setBackgroundColor(Color::rgb255(240, 243, 247));
    setView(root);
    const double w = size.width;
    // The white logo and the back button sit on this strip; without it the logo vanishes into the page.
    headerBar_ = std::make_shared<View>(Rect{0, 0, w, 43});
    headerBar_->setBackgroundColor(headerBarColor());
    root->addSubview(headerBar_);
    // These three arrays are parallel, indexed by row. The pointers let the loop fill the member
    // fields, so the row order decides which field is which.
    const char* labels[] = {"邮箱", "密码", "确认密码", "昵称"};
    const char* placeholders[] = {"请输入常用邮箱", "6-20个数字或字母", "请再次输入密码", "2-20个字符"};
    std::shared_ptr<TextField>* fields[] = {&mailboxField_, &password1Field_, &password2Field_, &nickNameField_};
    for (int i = 0; i < 4; ++i) {
        // Rows are 48 apart from y=60, giving 60, 108, 156 and 204. The last row ends at 242,
        // above the checkbox at 256.
        auto label = std::make_shared<Label>(Rect{20, 60.0 + 48 * i, 70, 38});
        label->setText(labels[i]);
        label->setFont(Font::systemFont(15));
        root->addSubview(label);
        auto field = std::make_shared<TextField>(Rect{92, 60.0 + 48 * i, w - 112, 38});
        field->setPlaceholder(placeholders[i]);
        field->setBorderStyle(TextBorderStyle::RoundedRect);
        field->setFont(Font::systemFont(15));
        // Rows 1 and 2 are the two password fields.
        field->setSecureTextEntry(i == 1 || i == 2);
        // Done on the nickname row is what textFieldShouldReturn treats as submitting the form.
        field->setReturnKeyType(i == 3 ? ReturnKeyType::Done : ReturnKeyType::Next);
        field->setDelegate(this);
        root->addSubview(field);
        *fields[i] = field;
    }
    mailboxField_->setKeyboardType(KeyboardType::EmailAddress);
    // The checkbox starts checked, matching agreeProtocol_ being true.
    selectButton_ = Button::withType(ButtonType::Custom, Rect{20, 256, 30, 30});
    selectButton_->setImage(ImageRef::named("ic_checkbox_on.png"));
    selectButton_->addTarget([this] { selectButtonPressed(); }, ControlEvent::TouchUpInside);
    root->addSubview(selectButton_);
    auto protocol = Button::withType(ButtonType::Custom, Rect{52, 256, w - 72, 30});
    protocol->setTitle("我已阅读并同意《Kest用户使用协议》");
    protocol->setTitleColor(Color::rgb255(47, 111, 214));
    protocol->setFont(Font::systemFont(13));
    protocol->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    protocol->addTarget([this] { protocolButtonPressed(); }, ControlEvent::TouchUpInside);
    root->addSubview(protocol);
    registrateNowButton_ = Button::withType(ButtonType::Custom, Rect{20, 300, w - 40, 40});
    registrateNowButton_->setTitle("立即注册");
    registrateNowButton_->setTitleColor(Color::white());
    registrateNowButton_->setBackgroundColor(Color::rgb255(58, 154, 58));
    registrateNowButton_->addTarget([this] { registrateNowButtonPressed(); }, ControlEvent::TouchUpInside);
    root->addSubview(registrateNowButton_);
}

void RegistrateViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    // Reset to true so the flag agrees with the checked image set in loadView.
    agreeProtocol_ = true;
    setTitle(kTitle);
    const double w = view()->bounds().width();
    auto back = Button::withType(ButtonType::Custom, Rect{0, 0, 48, 43});
    back->setBackgroundImage(ImageRef::named("btn_back.png"));
    back->setBackgroundImage(ImageRef::named("btn_back_on.png"), ControlState::Highlighted);
    back->setBackgroundColor(headerBarColor());
    back->setFont(Font::systemFont(13));
    back->addTarget([this] { leftButtonPressed(); }, ControlEvent::TouchUpInside);
    DesktopKeys::markBackControl(back);
    view()->addSubview(back);
    auto logo = std::make_shared<ImageView>(Rect{w / 2 - 48, 12, 96, 20});
    logo->setImage(ImageRef::named("img_land_Kestlogo.png"));
    view()->addSubview(logo);
}

void RegistrateViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    // The screen draws its own header strip and back button, so the navigation bar is hidden.
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, true);
}

bool RegistrateViewController::checkRegistrateLegality() {
    auto failed = firstFailedCheck(mailboxField_->text(), password1Field_->text(), password2Field_->text(),
                                   nickNameField_->text(), agreeProtocol_);
    if (failed) showAlert(*failed);
    return !failed;
}

void RegistrateViewController::registrateNowButtonPressed() {
    // This guard works only because the flag stays set until registrationFinished runs on the main
    // queue.
    if (registrationInFlight_) return;  // one registration at a time
    if (!checkRegistrateLegality()) return;
    // Without a connection nothing could be registered: say so, as the login does.
    if (!Connection::sharedConnection().isReachability()) {
        AlertView::make("提示", "当前无网络连接，请检查网络设置！", nullptr, "确定")->show();
        return;
    }
    // Only the first password is sent; the nickname goes as "username". The gender and area id are
    // always "0".
    Value fields = Value::object();
    fields["email"] = mailboxField_->text();
    fields["password"] = password1Field_->text();
    fields["username"] = nickNameField_->text();
    fields["gender"] = "0";
    fields["areaid"] = "0";
    registrationInFlight_ = true;
    // The registration waits for the account host on a worker; the window
    // keeps answering and the outcome is handled here.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The fields are captured by copy, and the screen only through a weak pointer. If the screen
    // is gone by the time the work finishes, the outcome is dropped.
    BackgroundWork::detach("registration", [weak, fields] {
        // Which callback ran decides: a success made the account, whatever
        // its reply says of the user id; a failure never did.
        struct Outcome {
            bool registered = false;
            std::string message;
        };
        // Shared by both callbacks and the main-queue step. It is read once registAccount returns,
        // so only a callback that has run by then counts.
        auto outcome = std::make_shared<Outcome>();
        UserControl::sharedInstance().registAccount(
            fields, [outcome](const Value&) { outcome->registered = true; },
            [outcome](auto&&... args) { outcome->message = accountMessage(args...); });
        MainQueue::async([weak, outcome] {
            // The weak pointer was taken as a ViewController and is cast back to this class here.
            if (auto self = std::static_pointer_cast<RegistrateViewController>(weak.lock()))
                self->registrationFinished(outcome->registered, outcome->message);
        });
    });
}

void RegistrateViewController::registrationFinished(bool registered, const std::string& message) {
    // Cleared first, so a new tap works even when the login screen is gone.
    registrationInFlight_ = false;
    if (registered) {
        auto login = loginViewController_.lock();
        // Without the login screen, a successful registration ends silently here, with no alert
        // and no login.
        if (!login) return;
        // The nickname, not the mailbox, becomes the login user name. setFirstRegistrate makes the
        // login screen take its post-registration path.
        login->userNameLoginField()->setText(nickNameField_->text());
        login->passwordLoginField()->setText(password1Field_->text());
        login->setFirstRegistrate(true);
        login->loginButtonPressed();
        return;
    }
    // An empty message leaves only ",注册不成功".
    showAlert(message + kFailedSuffix);
}

void RegistrateViewController::selectButtonPressed() {
    agreeProtocol_ = !agreeProtocol_;
    // The image always follows the flag: on when the agreement is accepted.
    selectButton_->setImage(ImageRef::named(agreeProtocol_ ? "ic_checkbox_on.png" : "ic_checkbox_off.png"));
}

void RegistrateViewController::protocolButtonPressed() { OutsideLink::open(ServiceHosts::passportPage(kTreatyPage)); }

void RegistrateViewController::leftButtonPressed() {
    // Pops only when the container is a CustomNavigationController; otherwise the tap does
    // nothing.
    if (auto* nav = dynamic_cast<CustomNavigationController*>(navigationController())) nav->popViewController(true);
}

void RegistrateViewController::shiftView(double y) {
    // With a physical keyboard nothing covers the fields: the form stays.
    if (!Keyboard::coversScreen()) return;
    const ViewPtr& v = view();
    // Moves the whole root view: -100 lifts the lower fields above the keyboard, and 0 puts the
    // form back.
    Animation::animate(0.2, [v, y] { v->setOrigin(Point{0, y}); });
}

void RegistrateViewController::textFieldDidBeginEditing(TextField& tf) {
    // Only the two lower fields move the form up; the upper ones stay visible above the keyboard.
    if (&tf == password2Field_.get() || &tf == nickNameField_.get()) shiftView(-100);
}

bool RegistrateViewController::textFieldShouldReturn(TextField& tf) {
    if (&tf == mailboxField_.get()) {
        password1Field_->becomeFirstResponder();
    } else if (&tf == password1Field_.get()) {
        password2Field_->becomeFirstResponder();
    } else if (&tf == password2Field_.get()) {
        nickNameField_->becomeFirstResponder();
    } else {
        // Return on the nickname field submits the form, then closes the keyboard and restores the
        // form's position. This happens even if a check alert is shown.
        registrateNowButtonPressed();
        view()->endEditing(true);
        shiftView(0);
    }
    return true;
}

void RegistrateViewController::touchesBegan(const Touch& t) {
    // A tap outside the fields closes the keyboard and puts the form back.
    view()->endEditing(true);
    shiftView(0);
}

}  // namespace kest
