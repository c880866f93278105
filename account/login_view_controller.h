#pragma once
// The login screen: signs a user in to the account service with a user name
// and a password, and leads to registration, the password-reset page and
// the social-account logins. It lives in its own navigation container laid
// over the application window (the login container); the registration, web
// login and profile completion screens are pushed into that container, and
// leftButtonPressed() closes all of them at once.
//
// The only way in is present() (the account service's session check). After
// a password login the container closes and the success callback runs once;
// the failure callback is kept but never run. Main thread only. Phone layout
// only.

#include "platform/ui/button.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"

#include <functional>
#include <memory>
#include <string>

namespace kest {

class CustomNavigationController;
class RegistrateViewController;
class ThirtPartLoginViewController;

class LoginViewController : public ViewController, public TextFieldDelegate {
public:
    using Block = std::function<void()>;

    static constexpr const char* kLoginSucceeded = "登录成功";
    static constexpr const char* kLoginFailedFormat = "登录失败,";  // followed by the message
    static constexpr double kSlideDuration = 0.4;
    static constexpr double kKeyboardShift = 150;

    // Passport pages the buttons open (relative to the passport host).
    static constexpr const char* kForgetPasswordPage = "Kest/getpwd.php";
    static constexpr const char* kWeiboPage = "mobile/weibo.php";
    // The buttons' texts, also the titles of the pages they open.
    static constexpr const char* kForgetPasswordTitle = "忘记密码";
    static constexpr const char* kSinaTitle = "新浪微博";
    static constexpr const char* kQQTitle = "QQ";
    static constexpr const char* kRenrenTitle = "人人网";
    static constexpr const char* kQQPage = "mobile/qq.php";
    static constexpr const char* kRenrenPage = "mobile/renren.php";

    // Makes a new login screen with the callbacks, wraps it in a plain
    // CustomNavigationController and lays the container over the application
    // window, pushed in from the top in 0.4 s. Returns the screen (tests).
    static std::shared_ptr<LoginViewController> present(Block success, Block failure);
    // Takes every login container still on a window off it and releases it
    // (the application's teardown).
    static void releaseContainers();

    ~LoginViewController() override;

    // --- outlets and properties ---------------------------------------------
    const std::shared_ptr<TextField>& userNameLoginField() const { return userNameLoginField_; }
    const std::shared_ptr<TextField>& passwordLoginField() const { return passwordLoginField_; }
    const std::shared_ptr<ScrollView>& animateScrollView() const { return animateScrollView_; }
    const std::shared_ptr<RegistrateViewController>& rtCtrl() const { return rtCtrl_; }
    const std::shared_ptr<ThirtPartLoginViewController>& tpCtrl() const { return tpCtrl_; }
    const Block& successBlock() const { return successBlock_; }
    void setSuccessBlock(Block b) { successBlock_ = std::move(b); }
    const Block& failureBlock() const { return failureBlock_; }
    void setFailureBlock(Block b) { failureBlock_ = std::move(b); }
    // Set by the registration screen; the next login skips its reachability
    // and empty-field tests and leads to the profile completion, once.
    bool firstRegistrate() const { return firstRegistrate_; }
    void setFirstRegistrate(bool f) { firstRegistrate_ = f; }
    const std::shared_ptr<Button>& forgetPasswordButton() const { return forgetButton_; }
    const std::shared_ptr<Button>& backButton() const { return backButton_; }
    // The container this screen is the root of (null once closed and gone).
    std::shared_ptr<CustomNavigationController> container() const { return container_.lock(); }

    // --- actions --------------------------------------------------------------
    // Sends the login on a worker and returns at once; the outcome (overlay,
    // close and success callback, or the profile completion) follows on the
    // main queue. A tap while a login is under way does nothing.
    void loginButtonPressed();
    bool loginInFlight() const { return loginInFlight_; }
    void registrateButtonPressed();
    void forgetPWDButtonPressed();
    void sinaButtonPressed();
    void qqButtonPressed();
    void renrenButtonPressed();
    // `title` names the page on the bar (the text of the button tapped).
    void loadSharedWebView(const std::string& urlString, const std::string& title = {});
    // Slides the login container down off the window and removes it.
    void leftButtonPressed();
    void loginAnimation();

    // A text-only overlay with `text` on this screen's view, hidden after 1.0 s.
    static void showTextOverlay(View& on, const std::string& text);

    void loadView() override;
    void viewDidLoad() override;
    void touchesBegan(const Touch& t) override;
    void textFieldDidBeginEditing(TextField& tf) override;
    bool textFieldShouldReturn(TextField& tf) override;

private:
    void shiftView(double y);
    void loginFinished(bool succeeded, const std::string& message, bool afterRegistration);

    std::shared_ptr<TextField> userNameLoginField_;
    std::shared_ptr<TextField> passwordLoginField_;
    std::shared_ptr<ScrollView> animateScrollView_;
    std::shared_ptr<Button> forgetButton_;
    std::shared_ptr<Button> backButton_;
    std::shared_ptr<RegistrateViewController> rtCtrl_;
    std::shared_ptr<ThirtPartLoginViewController> tpCtrl_;
    std::weak_ptr<CustomNavigationController> container_;
    Block successBlock_;
    Block failureBlock_;
    bool firstRegistrate_ = false;
    bool loginInFlight_ = false;
};

// The message text of an account failure callback's arguments: the text
// when one is given, else the empty text.
std::string accountMessage();
std::string accountMessage(const std::string& message);
std::string accountMessage(const std::optional<std::string>& message);

}  // namespace kest
