#pragma once
// The social share composer ("分享"): an editable text made of the share
// content and link, four targets (the microblog, Qzone, Renren and the
// square) with a mark each, and a share button. Tapping a target logs in to
// it when needed and marks it; share posts the text to the marked microblog
// and Qzone and says "分享成功" once every post of that press has succeeded.
//
// Each press of share starts from a count of 0; a failed post ends its press
// with its alert, so only a later press can report success. Replies that
// belong to an earlier press are not counted.
//
// The microblog client is made here and handed to the application object
// (`sinaweibo`), which routes its login replies; its session is stored in the
// account secrets file ("SinaWeiboAuthData"), never in the user defaults or
// the log. Main thread only; the clients report on the main queue.

#include "platform/services/social_client.h"
#include "platform/ui/button.h"
#include "platform/ui/text_view.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <string>

namespace kest {

class SNSViewController : public CustomViewController, private TextViewDelegate {
public:
    static constexpr const char* kTitle = "分享";
    static constexpr const char* kWeiboRedirect = "http://";
    static constexpr const char* kQQRedirect = "www.qq.com";
    static constexpr const char* kStatusPath = "statuses/update.json";

    SNSViewController();
    ~SNSViewController() override;

    // --- inputs, set before the view loads ----------------------------------------------
    const std::string& shareTitle() const { return shareTitle_; }
    void setShareTitle(std::string v) { shareTitle_ = std::move(v); }
    const std::string& shareContents() const { return shareContents_; }
    void setShareContents(std::string v) { shareContents_ = std::move(v); }
    const std::string& shareUrl() const { return shareUrl_; }
    void setShareUrl(std::string v) { shareUrl_ = std::move(v); }

    // --- outlets ---------------------------------------------------------------------------
    const std::shared_ptr<TextView>& textView() const { return textView_; }
    const std::shared_ptr<Button>& sinaButton() const { return sinaButton_; }
    const std::shared_ptr<Button>& qqButton() const { return qqButton_; }
    const std::shared_ptr<Button>& renrenButton() const { return renrenButton_; }
    const std::shared_ptr<Button>& squareButton() const { return squareButton_; }
    const std::shared_ptr<Button>& sinaSelectedButton() const { return sinaSelectedButton_; }
    const std::shared_ptr<Button>& qqSelectedButton() const { return qqSelectedButton_; }
    const std::shared_ptr<Button>& renrenSelectedButton() const { return renrenSelectedButton_; }
    const std::shared_ptr<Button>& squareSelectedButton() const { return squareSelectedButton_; }
    const std::shared_ptr<Button>& shareButton() const { return shareButton_; }

    // --- state -------------------------------------------------------------------------------
    // The application object's microblog client (made by this screen).
    std::shared_ptr<SocialClient> sinaweibo() const;
    const std::shared_ptr<SocialClient>& qqClient() const { return qq_; }
    const std::shared_ptr<SocialClient>& renrenClient() const { return renren_; }
    // Posts of the current press not yet reported as successful.
    int sharedCount() const { return sharedCount_; }
    const std::string& lastPostedText() const { return lastPostedText_; }
    // The microblog app key and secret (Info "WeiboAppKey", "WeiboAppSecret").
    static std::string weiboAppKey();
    static std::string weiboAppSecret();
    // A new microblog client for a screen: the app registered with its key,
    // the session of "SinaWeiboAuthData" restored, and the client handed to
    // the application object, which routes the service app's replies to it.
    static std::shared_ptr<SocialClient> makeWeiboClient();
    // Writes the client's session as "SinaWeiboAuthData" (secrets file).
    static void storeWeiboSession(const SocialClient& client);

    // --- actions -----------------------------------------------------------------------------
    void sinaButtonPressed();
    void qqButtonPressed();
    void renrenButtonPressed();
    void squareButtonPressed();
    void shareButtonPressed();
    void dismissSNSViewController();

    // --- the clients' reports ------------------------------------------------------------
    void sinaweiboDidLogIn(const SocialResult& session);
    void sinaweiboDidLogOut();
    void sinaweiboLogInDidCancel();
    void sinaweiboLogInDidFail(const SocialResult& failure);
    void sinaweiboAccessTokenInvalidOrExpired();
    void tencentDidLogin();
    void tencentDidNotLogin();
    void tencentDidLogout();
    void renrenDidLogin();
    void renrenDidLogout();
    void renrenLoginFailed();
    void renrenRequestFailed();
    void renrenDidReturnResponse();

    // Writes and removes "SinaWeiboAuthData" (in the account secrets file).
    void storeAuthData();
    void removeAuthData();

    void viewDidLoad() override;
    void touchesEnded(const Touch& t) override;

private:
    bool textViewShouldChangeText(TextView& tv, TextRange range, const std::string& text) override;
    void loginWeibo();
    void weiboLoginReport(const SocialResult& result);
    void postStatus(const std::string& text);
    void postToQzone();
    // A post of press `press` ended (0: no press started it).
    void postSucceeded(int press);
    void postFailed(int press);
    static void showNotice(const std::string& message);
    static void setMark(Button& mark, bool shown) { mark.setHidden(!shown); }
    static bool isMarked(const std::shared_ptr<Button>& mark) { return mark && !mark->isHidden(); }

    std::string shareTitle_;
    std::string shareContents_;
    std::string shareUrl_;

    std::shared_ptr<TextView> textView_;
    std::shared_ptr<Button> sinaButton_, qqButton_, renrenButton_, squareButton_;
    std::shared_ptr<Button> sinaSelectedButton_, qqSelectedButton_, renrenSelectedButton_, squareSelectedButton_;
    std::shared_ptr<Button> shareButton_;

    std::shared_ptr<SocialClient> qq_;
    std::shared_ptr<SocialClient> renren_;
    int sharedCount_ = 0;
    int press_ = 0;             // number of the latest share press
    bool pressFailed_ = false;  // a post of the latest press failed
    int weiboPress_ = 0;        // the press whose microblog post waits for its login
    std::string lastPostedText_;
};

}  // namespace kest
