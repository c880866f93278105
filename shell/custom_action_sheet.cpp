/*
 * Turns a tap on the share sheet into one share action. The tapped index picks a Target from
 * dataArray_, and the Target's selector name is looked up in a fixed table of member functions,
 * which is then called. Each action builds its message from the share request through shareText,
 * GetShareDetail and shareLinkText, and reports trouble with a one-button alert. The sheet is its
 * own delegate, so taps come back to actionSheetClickedButtonAtIndex. The social target keeps its
 * composer in sns_ and shows it either over the parent or as the side-menu container's centre.
 */
#include "shell/custom_action_sheet.h"

#include "platform/foundation/log.h"
#include "platform/services/analytics.h"
#include "platform/services/pasteboard.h"
#include "platform/services/social_client.h"
#include "platform/services/url_opener.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/side_menu_container.h"
#include "shell/app_delegate.h"
#include "shell/custom_navigation_controller.h"
#include "shell/outside_link.h"
#include "shell/sns_view_controller.h"

#include <utility>

namespace kest {

namespace {

// A one-button alert with no delegate, so closing it triggers nothing.
void showNotice(const std::string& title, const std::string& message, const std::string& button) {
    AlertView::make(title, message, nullptr, button)->show();
}

using Action = void (CustomActionSheet::*)();

// The sheet's actions by name.
const std::pair<const char*, Action> kActions[] = {
    {"copyToBoard", &CustomActionSheet::copyToBoard}, {"shortMessageShare", &CustomActionSheet::shortMessageShare},
    {"emailShare", &CustomActionSheet::emailShare},   {"weixin", &CustomActionSheet::weixin},
    {"QQShare", &CustomActionSheet::QQShare},         {"shareToSNS", &CustomActionSheet::shareToSNS},
};

}  // namespace

// Button order here is the index order: titles() builds the sheet's buttons from this list and
// dataArray_ keeps a second copy of it, so index 3 is both the fourth button and the weixin
// target.
std::vector<CustomActionSheet::Target> CustomActionSheet::makeTargets() {
    return {
        {"复制到剪贴板", "copyToBoard", std::nullopt},     {"通过短信发送", "shortMessageShare", std::nullopt},
        {"邮件分享", "emailShare", std::nullopt},          {"微信分享", "weixin", std::string("weixin")},
        {"QQ好友分享", "QQShare", std::string("QQShare")}, {"社交网络分享", "shareToSNS", std::string("sns")},
    };
}

std::vector<std::string> CustomActionSheet::titles(const std::vector<Target>& targets) {
    std::vector<std::string> out;
    for (const Target& t : targets) out.push_back(t.title);
    return out;
}

// The base class is built before the members, so the titles come from a fresh, static
// makeTargets() call rather than from dataArray_.
CustomActionSheet::CustomActionSheet(const std::shared_ptr<ViewController>& parent)
    : ActionSheet("", nullptr, std::string(kCancelTitle), std::nullopt, titles(makeTargets())),
      dataArray_(makeTargets()),
      parent_(parent) {
    // Through the private delegate base, the sheet receives its own taps.
    setDelegate(this);
    setActionSheetStyle(ActionSheetStyle::BlackTranslucent);
}

void CustomActionSheet::actionSheetClickedButtonAtIndex(ActionSheet& /*sheet*/, int index) {
    // The cancel index is tested first so that cancel never reaches the target lookup. The bounds
    // test then drops any index outside the six targets.
    if (index == cancelButtonIndex()) return;
    if (index < 0 || static_cast<std::size_t>(index) >= dataArray_.size()) return;
    performTarget(dataArray_[static_cast<std::size_t>(index)]);
}

// Linear search by name, for example selector "QQShare" matches the fifth entry and calls
// QQShare(). A name not in kActions is logged and gives false.
bool CustomActionSheet::performTarget(const Target& target) {
    // The argument ("param") is handed over but no action reads it.
    for (const auto& [name, action] : kActions) {
        if (target.selector == name) {
            (this->*action)();
            return true;
        }
    }
    Log::errorLine("Share sheet: no action " + target.selector);
    return false;
}

void CustomActionSheet::copyToBoard() {
    Analytics::event("剪切板分享");
    // The clipboard gets T, so a detail "X" with link "u" is copied as "X u", and with no link as
    // "X ".
    Pasteboard::general().setString(shareText());
    showNotice("", "已复制到剪贴板", "确定");
}

void CustomActionSheet::shortMessageShare() {
    Analytics::event("短信分享");
    if (!MessageComposer::canSendText()) {
        // A computer has no phone line: say so instead of doing nothing.
        showNotice("", kNoTextMessageNotice, "好的");
        return;
    }
    MessageComposer composer(MessageComposer::Kind::Text);
    // With detail "X" and link "u" the body is "X 查看详情u". Without a link it is just "X " and no
    // link text is added.
    std::string body = GetShareDetail() + " ";
    if (shareUrl_) body += "查看详情" + *shareUrl_;
    composer.setBody(body);
    composer.setRecipients({""});
    // The result comes back through messageComposeViewControllerDidFinishWithResult.
    composer.send([this](ComposeResult result) { messageComposeViewControllerDidFinishWithResult(result); });
}

// Only Sent and Failed show an alert; any other result ends silently.
void CustomActionSheet::messageComposeViewControllerDidFinishWithResult(ComposeResult result) {
    if (result == ComposeResult::Sent) showNotice("", "已成功通过短信分享", "好的");
    if (result == ComposeResult::Failed) showNotice("", "短信分享失败，请稍后再试", "好的");
}

void CustomActionSheet::emailShare() {
    Analytics::event("邮件分享");
    // The desktop's mail program writes the mail; only when none starts is
    // the person told to set one up.
    OutsideLink::open(UrlOpener::mailtoURL("", shareTitle_, shareText()),
                      [] { showNotice("请注意", kNoMailProgramNotice, "确定"); });
}

void CustomActionSheet::weixin() {
    Value message = Value::object();
    message["type"] = "webpage";
    message["title"] = shareTitle_;
    // WeChat gets the full T ("D U") only when isWeixin_ is set; otherwise it gets the bare
    // content, and the link still travels in webpageUrl.
    message["description"] = isWeixin_ ? shareText() : shareContent_;
    message["thumbImage"] = "icon.png";
    message["webpageUrl"] = shareLinkText();
    message["bText"] = false;
    message["scene"] = 0;  // a chat
    SocialClient client(SocialService::WeChat);
    // Any result other than kSuccess is reported as WeChat not being installed.
    if (client.send(message) != SocialClient::kSuccess)
        showNotice("", "请先安装微信，安装后才能使用微信分享功能", "好的");
}

void CustomActionSheet::QQShare() {
    // Without an application object the tap does nothing.
    if (AppDelegate* app = AppDelegate::shared()) app->QQShare(shareText());
}

void CustomActionSheet::shareToSNS() {
    AppDelegate* app = AppDelegate::shared();
    if (!app) return;
    // A new composer is made on each tap, and sns_ holds it so that snsViewController() can return
    // the last one.
    sns_ = std::make_shared<SNSViewController>();
    sns_->setShareTitle(shareTitle_);
    sns_->setShareUrl(shareLinkText());
    sns_->setShareContents(shareContent_);
    const auto& deck = app->deckViewController();
    // If there is no side-menu container, or its side is closed, the composer is presented modally
    // from the parent with a close bar. If the parent is gone by then, nothing is shown.
    if (!deck || deck->isSideClosed()) {
        auto nav = CustomNavigationController::create(sns_, kNavigationBarClose, kAppTypeGeneral);
        if (auto parent = parent_.lock()) parent->presentViewController(nav, true);
        return;
    }
    // Started from the open side menu: the composer takes the centre.
    auto nav = CustomNavigationController::create(sns_, kNavigationBarMenu, kAppTypeGeneral);
    deck->setCenterController(nav);
    // The side is open at this point, so toggling closes the menu and reveals the composer.
    nav->toggleLeftView();
}

}  // namespace kest
