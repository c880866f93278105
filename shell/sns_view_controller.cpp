/*
 * Builds and drives the share composer. viewDidLoad lays out the text view, the four targets with
 * their hidden marks and the share button, and binds each button through a weak reference to one
 * action. A target action toggles its mark, logging in first when its client has no valid session.
 * shareButtonPressed numbers the press, counts the marked microblog and Qzone targets in
 * sharedCount_ and starts their posts. Every asynchronous reply carries the press number it
 * started under, and postSucceeded and postFailed compare it with press_ and pressFailed_ before
 * any success notice.
 */
#include "shell/sns_view_controller.h"

#include "online/account_secrets.h"
#include "online/connection.h"
#include "online/user_control.h"
#include "platform/foundation/log.h"
#include "platform/services/analytics.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/side_menu_container.h"
#include "shell/app_delegate.h"
#include "shell/custom_navigation_controller.h"
#include "shell/registry.h"

namespace kest {

namespace {

// Passed to Registry::info as the defaults of weiboAppKey and weiboAppSecret.
constexpr const char* kDefaultWeiboAppKey = "5903426180";
constexpr const char* kDefaultWeiboAppSecret = "7cd45113ec86846a7e0ed4691f844ffd";

// Microblog API codes of a token that is invalid or has expired.
bool isTokenRejected(int code) { return code == 21315 || code == 21327 || code == 21332; }

// The four targets side by side, 76 points apart, with their names below.
constexpr double kTargetTop = 178;
constexpr double kTargetSize = 60;
// One target width plus a 16-point gap.
constexpr double kTargetStep = 76;
constexpr double kTargetLeft = 16;

std::shared_ptr<Button> targetButton(View& parent, int index, const char* image, const char* name) {
    // Index 3 gives x = 16 + 76 * 3 = 244, so the last target spans 244 to 304.
    const double x = kTargetLeft + kTargetStep * index;
    auto button = Button::withType(ButtonType::Custom, Rect{x, kTargetTop, kTargetSize, kTargetSize});
    button->setImage(ImageRef::named(image), ControlState::Normal);
    parent.addSubview(button);
    // The label is 16 points wider than the button and starts 8 to its left, so it stays centred
    // under it; its top is 178 + 60 + 4 = 242.
    auto label = std::make_shared<Label>(Rect{x - 8, kTargetTop + kTargetSize + 4, kTargetSize + 16, 18});
    label->setText(name);
    label->setFont(Font::systemFont(12));
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(Color::grey(0.3));
    parent.addSubview(label);
    return button;
}

// The mark at the target's top-right corner; hidden while unselected.
std::shared_ptr<Button> markButton(View& parent, const Button& target) {
    const Rect f = target.frame();
    // The mark overhangs the corner by 4 points each way; for target 0 (x 16, width 60) it sits at
    // x 60, y 174.
    auto mark = Button::withType(ButtonType::Custom, Rect{f.origin.x + f.size.width - 16, f.origin.y - 4, 20, 20});
    mark->setImage(ImageRef::named("ic_sns_selected.png"), ControlState::Normal);
    // The mark never takes taps itself, so the target stays the only control.
    mark->setUserInteractionEnabled(false);
    // Hidden means unselected: isMarked reads only this flag, so visibility is the whole selection
    // state.
    mark->setHidden(true);
    parent.addSubview(mark);
    return mark;
}

// Each target action and share returns without a word when this is false.
bool reachable() { return Connection::sharedConnection().isReachability(); }

}  // namespace

SNSViewController::SNSViewController() = default;

SNSViewController::~SNSViewController() = default;

std::string SNSViewController::weiboAppKey() { return Registry::info("WeiboAppKey", kDefaultWeiboAppKey); }

std::string SNSViewController::weiboAppSecret() { return Registry::info("WeiboAppSecret", kDefaultWeiboAppSecret); }

std::shared_ptr<SocialClient> SNSViewController::makeWeiboClient() {
    SocialClient::registerApp(SocialService::Weibo, weiboAppKey());
    auto weibo = std::make_shared<SocialClient>(SocialService::Weibo);
    if (AppDelegate* app = AppDelegate::shared()) {
        app->setSinaweibo(weibo);
        // The handler holds the client weakly and answers false once the client is gone.
        app->urlHandlers().weibo = [client = std::weak_ptr<SocialClient>(weibo)](const std::string& url) {
            auto c = client.lock();
            return c && c->handleOpenURL(url);
        };
    }
    const Value stored = AccountSecrets::shared().weiboAuthData();
    const auto token = stored.find(SinaWeiboAuthKey::kAccessToken);
    const auto expiry = stored.find(SinaWeiboAuthKey::kExpirationDate);
    const auto user = stored.find(SinaWeiboAuthKey::kUserID);
    const auto refresh = stored.find(SinaWeiboAuthKey::kRefreshToken);
    // A session is restored only when the token and user id are strings and the expiry a number;
    // the refresh token is optional and becomes "" when missing or not a string. Otherwise the
    // client starts logged out.
    if (token != stored.end() && token->is_string() && expiry != stored.end() && expiry->is_number() &&
        user != stored.end() && user->is_string())
        weibo->setSession(token->get<std::string>(), expiry->get<double>(), user->get<std::string>(),
                          refresh != stored.end() && refresh->is_string() ? refresh->get<std::string>() : "");
    return weibo;
}

void SNSViewController::storeWeiboSession(const SocialClient& client) {
    // All four fields are written, replacing the whole stored record.
    Value record = Value::object();
    record[SinaWeiboAuthKey::kAccessToken] = client.accessToken();
    record[SinaWeiboAuthKey::kExpirationDate] = client.expirationDate();
    record[SinaWeiboAuthKey::kUserID] = client.userId();
    record[SinaWeiboAuthKey::kRefreshToken] = client.refreshToken();
    AccountSecrets::shared().setWeiboAuthData(record);
}

std::shared_ptr<SocialClient> SNSViewController::sinaweibo() const {
    AppDelegate* app = AppDelegate::shared();
    // Null without an application object; every caller checks the result before use.
    return app ? app->sinaweibo() : nullptr;
}

void SNSViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    setTitle(kTitle);
    View& root = *view();
    root.setBackgroundColor(Color::rgb255(240, 240, 240));

    // The microblog client, kept by the application object.
    makeWeiboClient();

    // Unlike the microblog client, these two belong to this screen alone.
    qq_ = std::make_shared<SocialClient>(SocialService::QQ);
    renren_ = std::make_shared<SocialClient>(SocialService::Renren);

    textView_ = std::make_shared<TextView>(Rect{10, 10, root.bounds().size.width - 20, 130});
    textView_->setFont(Font::systemFont(15));
    textView_->setBackgroundColor(Color::white());
    // Contents and link are joined with no separator, so the inputs must be set before the view
    // loads.
    textView_->setText(shareContents_ + shareUrl_);
    // Lets textViewShouldChangeText close the keyboard on Return.
    textView_->setTextViewDelegate(this);
    root.addSubview(textView_);

    auto caption = std::make_shared<Label>(Rect{12, 148, 200, 20});
    caption->setText("分享到：");
    caption->setFont(Font::systemFont(14));
    caption->setTextColor(Color::grey(0.3));
    root.addSubview(caption);

    sinaButton_ = targetButton(root, 0, "ic_weibo_off.png", "新浪微博");
    qqButton_ = targetButton(root, 1, "ic_qq_off.png", "QQ空间");
    renrenButton_ = targetButton(root, 2, "ic_renren_off.png", "人人网");
    squareButton_ = targetButton(root, 3, "ic_square.png", "广场");
    sinaSelectedButton_ = markButton(root, *sinaButton_);
    qqSelectedButton_ = markButton(root, *qqButton_);
    renrenSelectedButton_ = markButton(root, *renrenButton_);
    squareSelectedButton_ = markButton(root, *squareButton_);

    // Below the target labels, which end at 242 + 18 = 260.
    shareButton_ = Button::withType(ButtonType::Custom, Rect{20, 290, root.bounds().size.width - 40, 40});
    shareButton_->setBackgroundImage(ImageRef::named("btn_sns_share.png"), ControlState::Normal);
    shareButton_->setBackgroundImage(ImageRef::named("btn_sns_share_on.png"), ControlState::Highlighted);
    shareButton_->setTitle("分享", ControlState::Normal);
    shareButton_->setTitleColor(Color::white(), ControlState::Normal);
    shareButton_->setFont(Font::boldSystemFont(17));
    root.addSubview(shareButton_);

    // The buttons hold the screen weakly: it may go while a button is drawn.
    auto bind = [this](Button& button, void (SNSViewController::*action)()) {
        // weak_from_this needs the controller to be owned by a shared_ptr when the view loads.
        std::weak_ptr<ViewController> weak = weak_from_this();
        button.addTarget(
            [weak, action] {
                // The cast holds because the weak pointer came from this object; once it has gone,
                // the tap does nothing.
                if (auto self = std::static_pointer_cast<SNSViewController>(weak.lock())) ((*self).*action)();
            },
            ControlEvent::TouchUpInside);
    };
    bind(*sinaButton_, &SNSViewController::sinaButtonPressed);
    bind(*qqButton_, &SNSViewController::qqButtonPressed);
    bind(*renrenButton_, &SNSViewController::renrenButtonPressed);
    bind(*squareButton_, &SNSViewController::squareButtonPressed);
    bind(*shareButton_, &SNSViewController::shareButtonPressed);

    sharedCount_ = 0;
}

void SNSViewController::touchesEnded(const Touch& t) {
    CustomViewController::touchesEnded(t);
    // Checked so that a touch ends editing only once the view exists.
    if (isViewLoaded()) view()->endEditing(true);
}

bool SNSViewController::textViewShouldChangeText(TextView& tv, TextRange /*range*/, const std::string& text) {
    // Return closes the keyboard; the line break still goes in.
    if (text == "\n") tv.resignFirstResponder();
    return true;
}

void SNSViewController::showNotice(const std::string& message) {
    // Empty title and a single button.
    AlertView::make("", message, nullptr, std::string("好的"))->show();
}

// ---- targets ------------------------------------------------------------------------------

void SNSViewController::sinaButtonPressed() {
    if (!reachable()) return;
    // A second tap only clears the mark; the session stays.
    if (isMarked(sinaSelectedButton_)) {
        setMark(*sinaSelectedButton_, false);
        return;
    }
    auto weibo = sinaweibo();
    if (weibo && weibo->isSessionValid()) {
        setMark(*sinaSelectedButton_, true);
        sinaButton_->setImage(ImageRef::named("ic_weibo.png"), ControlState::Normal);
        return;
    }
    // Without a valid session this logs in, and its report posts the text at once
    // (sinaweiboDidLogIn) with no press attached.
    loginWeibo();
}

void SNSViewController::qqButtonPressed() {
    if (!reachable()) return;
    if (isMarked(qqSelectedButton_)) {
        setMark(*qqSelectedButton_, false);
        return;
    }
    if (qq_->isSessionValid()) {
        setMark(*qqSelectedButton_, true);
        qqButton_->setImage(ImageRef::named("ic_qq.png"), ControlState::Normal);
        return;
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Asks for the "add_share" permission; the reply reaches this screen only while it is alive.
    qq_->login({"add_share"}, [weak](const SocialResult& result) {
        auto self = std::static_pointer_cast<SNSViewController>(weak.lock());
        if (!self) return;
        if (result.ok)
            self->tencentDidLogin();
        else
            self->tencentDidNotLogin();
    });
}

void SNSViewController::renrenButtonPressed() {
    if (!reachable()) return;
    if (isMarked(renrenSelectedButton_)) {
        setMark(*renrenSelectedButton_, false);
        return;
    }
    if (renren_->isSessionValid()) {
        setMark(*renrenSelectedButton_, true);
        renrenButton_->setImage(ImageRef::named("ic_renren.png"), ControlState::Normal);
        return;
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    renren_->login({}, [weak](const SocialResult& result) {
        auto self = std::static_pointer_cast<SNSViewController>(weak.lock());
        if (!self) return;
        if (result.ok)
            self->renrenDidLogin();
        else
            self->renrenLoginFailed();
    });
}

void SNSViewController::squareButtonPressed() {
    if (!reachable()) return;
    if (isMarked(squareSelectedButton_)) {
        setMark(*squareSelectedButton_, false);
        return;
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Marked only when the sid update succeeds; a failure leaves the target unmarked without a
    // notice.
    UserControl::sharedInstance().updateSidSuccess(
        [weak] {
            if (auto self = std::static_pointer_cast<SNSViewController>(weak.lock()))
                setMark(*self->squareSelectedButton_, true);
        },
        [] {});
}

// ---- share ------------------------------------------------------------------------------------

void SNSViewController::shareButtonPressed() {
    if (!reachable()) return;
    // A new press number makes replies of earlier presses stale in postSucceeded and postFailed.
    ++press_;
    sharedCount_ = 0;
    pressFailed_ = false;
    if (isMarked(sinaSelectedButton_)) {
        // With both targets marked the count reaches 2; with neither it stays 0 and nothing is
        // posted. Renren and square marks start no post here.
        ++sharedCount_;
        Analytics::event("新浪微博分享");
        // Ties the microblog post, which runs only after the login report, to this press.
        weiboPress_ = press_;
        // Logs in even with a valid session; the post starts from the login report.
        loginWeibo();
    }
    if (isMarked(qqSelectedButton_)) {
        ++sharedCount_;
        Analytics::event("QQ空间分享");
        postToQzone();
    }
}

void SNSViewController::loginWeibo() {
    auto weibo = sinaweibo();
    if (!weibo) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    weibo->login({}, [weak](const SocialResult& result) {
        if (auto self = std::static_pointer_cast<SNSViewController>(weak.lock())) self->weiboLoginReport(result);
    });
}

void SNSViewController::weiboLoginReport(const SocialResult& result) {
    if (result.ok) {
        sinaweiboDidLogIn(result);
    } else if (result.code == SocialClient::kLoginCancelled) {
        sinaweiboLogInDidCancel();
    } else {
        sinaweiboLogInDidFail(result);
    }
}

void SNSViewController::sinaweiboDidLogIn(const SocialResult& /*session*/) {
    // Every login report posts the text, whatever started the login.
    postStatus(textView_ ? textView_->text() : shareContents_ + shareUrl_);
    storeAuthData();
    setMark(*sinaSelectedButton_, true);
    sinaButton_->setImage(ImageRef::named("ic_weibo.png"), ControlState::Normal);
}

void SNSViewController::sinaweiboDidLogOut() { removeAuthData(); }

void SNSViewController::sinaweiboLogInDidCancel() {
    Log::info("Weibo login cancelled");
    weiboPress_ = 0;
}

void SNSViewController::sinaweiboLogInDidFail(const SocialResult& failure) {
    Log::info("Weibo login failed (%d)", failure.code);
    weiboPress_ = 0;
}

void SNSViewController::sinaweiboAccessTokenInvalidOrExpired() { removeAuthData(); }

void SNSViewController::postStatus(const std::string& text) {
    auto weibo = sinaweibo();
    if (!weibo) return;
    // Taking the press and clearing it means only the first post after a share press counts; later
    // posts carry 0.
    const int press = weiboPress_;
    weiboPress_ = 0;
    // Kept for the failure alert, which may show after the text view has changed.
    lastPostedText_ = text;
    Value params = Value::object();
    params["status"] = text;
    std::weak_ptr<ViewController> weak = weak_from_this();
    weibo->request(kStatusPath, "POST", params, [weak, press](const SocialResult& result) {
        auto self = std::static_pointer_cast<SNSViewController>(weak.lock());
        if (!self) return;
        if (result.ok) {
            self->postSucceeded(press);
            return;
        }
        // A rejected token also removes the stored session before the alert.
        if (isTokenRejected(result.code)) self->sinaweiboAccessTokenInvalidOrExpired();
        AlertView::make("Alert", "Post status \"" + self->lastPostedText_ + "\" failed!", nullptr, std::string("OK"))
            ->show();
        self->postFailed(press);
    });
}

void SNSViewController::postToQzone() {
    Value params = Value::object();
    const std::string text = textView_ ? textView_->text() : std::string();
    params["title"] = shareTitle_;
    params["url"] = shareUrl_;
    params["comment"] = text;
    params["summary"] = text;
    params["source"] = "4";
    // Captured straight from press_, because this post needs no login first.
    const int press = press_;
    std::weak_ptr<ViewController> weak = weak_from_this();
    qq_->post(params, [weak, press](const SocialResult& result) {
        auto self = std::static_pointer_cast<SNSViewController>(weak.lock());
        if (!self) return;
        // Success needs both the ok flag and the kSuccess code.
        if (result.ok && result.code == SocialClient::kSuccess) {
            self->postSucceeded(press);
            return;
        }
        showNotice("QQ空间分享失败，可能网络出现了问题");
        self->postFailed(press);
    });
}

void SNSViewController::postSucceeded(int press) {
    // Posts outside a press (a login by selecting the target) and replies
    // to an earlier press are not counted.
    if (press == 0 || press != press_ || pressFailed_) return;
    // Two marked targets: the first success takes the count from 2 to 1 and returns, the second
    // reaches 0 and shows the notice. After a failure of the same press the check above returns
    // first.
    if (--sharedCount_ != 0) return;
    showNotice("分享成功");
    // In the centre of the side-menu container the menu comes back; a
    // composer presented over another screen stays where it is.
    AppDelegate* app = AppDelegate::shared();
    // Null when the screen is not inside a CustomNavigationController, and then the menu is left
    // alone.
    auto* nav = dynamic_cast<CustomNavigationController*>(navigationController());
    if (app && nav && app->deckViewController() && app->deckViewController()->centerController().get() == nav)
        nav->toggleLeftView();
}

void SNSViewController::postFailed(int press) {
    // Replies with press 0 or from an earlier press leave pressFailed_ as it is.
    if (press != 0 && press == press_) pressFailed_ = true;
}

// ---- QQ and Renren reports -------------------------------------------------------------------

void SNSViewController::tencentDidLogin() {
    setMark(*qqSelectedButton_, true);
    qqButton_->setImage(ImageRef::named("ic_qq.png"), ControlState::Normal);
    // The highlighted image is set only for this target.
    qqButton_->setImage(ImageRef::named("ic_qq_on.png"), ControlState::Highlighted);
}

void SNSViewController::tencentDidNotLogin() { showNotice("QQ空间登录失败，请重试"); }

void SNSViewController::tencentDidLogout() { showNotice("已退出QQ空间登录"); }

void SNSViewController::renrenDidLogin() {
    setMark(*renrenSelectedButton_, true);
    renrenButton_->setImage(ImageRef::named("ic_renren.png"), ControlState::Normal);
}

void SNSViewController::renrenDidLogout() { showNotice("已退出人人网登录"); }

void SNSViewController::renrenLoginFailed() { showNotice("人人网登录失败，请重试"); }

void SNSViewController::renrenRequestFailed() { showNotice("人人网分享失败，可能网络出现了问题"); }

void SNSViewController::renrenDidReturnResponse() {
    // Pops without animation.
    if (NavigationController* nav = navigationController()) nav->popViewController(false);
}

// ---- stored session -----------------------------------------------------------------------------

void SNSViewController::storeAuthData() {
    // Stores nothing when there is no application object.
    if (auto weibo = sinaweibo()) storeWeiboSession(*weibo);
}

void SNSViewController::removeAuthData() { AccountSecrets::shared().removeWeiboAuthData(); }

void SNSViewController::dismissSNSViewController() {
    if (NavigationController* nav = navigationController()) {
        // Inside a presented navigation controller the whole stack is dismissed; otherwise this
        // screen goes only if it was presented itself, and else nothing happens.
        if (nav->presentingViewController()) {
            nav->dismissViewController(true);
            return;
        }
    }
    if (presentingViewController()) dismissViewController(true);
}

}  // namespace kest
