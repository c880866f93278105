#pragma once
// The registration screen: a mailbox, a password twice, a nickname and the
// user agreement. The form is checked in a fixed order (the first failing
// check's alert is the only one shown); a good form is registered with the
// account service and the new user is logged in at once through the login
// screen that opened this one, which then leads to the profile completion.
// Pushed on the login container. Main thread only; phone layout only.

#include "account/login_view_controller.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <optional>
#include <string>

namespace kest {

class RegistrateViewController : public CustomViewController, public TextFieldDelegate {
public:
    static constexpr const char* kTitle = "注册";
    static constexpr const char* kFailedSuffix = ",注册不成功";
    static constexpr const char* kTreatyPage = "Kest/treaty.php";

    // The message of the first check the form fails, or nothing when it passes.
    static std::optional<std::string> firstFailedCheck(const std::string& mailbox, const std::string& password1,
                                                       const std::string& password2, const std::string& nickName,
                                                       bool agreeProtocol);

    RegistrateViewController();

    const std::shared_ptr<TextField>& mailboxField() const { return mailboxField_; }
    const std::shared_ptr<TextField>& password1Field() const { return password1Field_; }
    const std::shared_ptr<TextField>& password2Field() const { return password2Field_; }
    const std::shared_ptr<TextField>& nickNameField() const { return nickNameField_; }
    const std::shared_ptr<Button>& selectButton() const { return selectButton_; }
    const std::shared_ptr<Button>& registrateNowButton() const { return registrateNowButton_; }
    const std::shared_ptr<View>& headerBar() const { return headerBar_; }
    // The login screen is held weakly: it keeps this screen (rtCtrl/tpCtrl).
    std::shared_ptr<LoginViewController> loginViewController() const { return loginViewController_.lock(); }
    void setLoginViewController(std::shared_ptr<LoginViewController> login) { loginViewController_ = std::move(login); }
    bool agreeProtocol() const { return agreeProtocol_; }

    // True when the form passes; else shows the first failing check's alert.
    bool checkRegistrateLegality();
    // Checks the form, then registers on a worker and returns at once; the
    // outcome (the login that follows, or the failure alert) comes on the
    // main queue. A tap while a registration is under way does nothing.
    void registrateNowButtonPressed();
    bool registrationInFlight() const { return registrationInFlight_; }
    void selectButtonPressed();
    void protocolButtonPressed();
    void leftButtonPressed();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void touchesBegan(const Touch& t) override;
    void textFieldDidBeginEditing(TextField& tf) override;
    bool textFieldShouldReturn(TextField& tf) override;

private:
    void shiftView(double y);
    // The account was made (the login follows), or the failure's message
    // (the empty text when no usable reply came) goes before ",注册不成功".
    void registrationFinished(bool registered, const std::string& message);

    std::shared_ptr<TextField> mailboxField_;
    std::shared_ptr<TextField> password1Field_;
    std::shared_ptr<TextField> password2Field_;
    std::shared_ptr<TextField> nickNameField_;
    std::shared_ptr<Button> selectButton_;
    std::shared_ptr<Button> registrateNowButton_;
    std::shared_ptr<View> headerBar_;
    std::weak_ptr<LoginViewController> loginViewController_;
    bool agreeProtocol_ = true;
    bool registrationInFlight_ = false;
};

}  // namespace kest
