#pragma once
// The share sheet: six share targets sliding up from the bottom, then
// "取   消". A screen creates it with itself as parent, fills in the share
// request (title, content, optional detail and link, whether WeChat gets the
// detail) and shows it with showInView. Each target turns the request into
// one message:
//
//   0 "复制到剪贴板"      copyToBoard        T on the (desktop's) clipboard
//   1 "通过短信发送"      shortMessageShare  D, " ", "查看详情" + link; a computer
//                                            without a text-message service says
//                                            so in one alert
//   2 "邮件分享"          emailShare         a "mailto:" link with subject
//                                            shareTitle and body T for the
//                                            desktop's mail program; an alert
//                                            when no mail program starts
//   3 "微信分享"          weixin             a web page: title, description, "icon.png", link
//   4 "QQ好友分享"        QQShare            T through AppDelegate::QQShare
//   5 "社交网络分享"      shareToSNS         the composer (SNSViewController)
//
// D is the detail, else the content; U the link or ""; T is "D U".
// The owner keeps the sheet while it shows. Main thread only.

#include "platform/services/message_composer.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/view_controller.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kest {

class SNSViewController;

class CustomActionSheet : public ActionSheet, private ActionSheetDelegate {
public:
    static constexpr const char* kCancelTitle = "取   消";
    static constexpr const char* kNoTextMessageNotice = "这台电脑不能发送短信，请选择其他分享方式";
    static constexpr const char* kNoMailProgramNotice = "这台电脑上还没有设置邮件程序，请先设置邮件程序再通过邮件分享";

    // One share target: button title, action name and optional argument.
    struct Target {
        std::string title;
        std::string selector;
        std::optional<std::string> param;
    };

    // The parent (not retained) presents the composers.
    explicit CustomActionSheet(const std::shared_ptr<ViewController>& parent);
    static std::shared_ptr<CustomActionSheet> initWithParentViewController(
        const std::shared_ptr<ViewController>& parent) {
        return std::make_shared<CustomActionSheet>(parent);
    }

    // --- the share request ------------------------------------------------------
    const std::string& shareTitle() const { return shareTitle_; }
    void setShareTitle(std::string v) { shareTitle_ = std::move(v); }
    const std::string& shareContent() const { return shareContent_; }
    void setShareContent(std::string v) { shareContent_ = std::move(v); }
    const std::optional<std::string>& shareDetail() const { return shareDetail_; }
    void setShareDetail(std::optional<std::string> v) { shareDetail_ = std::move(v); }
    const std::optional<std::string>& shareUrl() const { return shareUrl_; }
    void setShareUrl(std::optional<std::string> v) { shareUrl_ = std::move(v); }
    bool isWeixin() const { return isWeixin_; }
    void setIsWeixin(bool v) { isWeixin_ = v; }
    const std::string& analyticsEvent() const { return analyticsEvent_; }
    void setAnalyticsEvent(std::string v) { analyticsEvent_ = std::move(v); }
    const std::vector<Target>& dataArray() const { return dataArray_; }
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }

    // D: the detail when set, else the content.
    std::string GetShareDetail() const { return shareDetail_.value_or(shareContent_); }
    const std::string& GetShareContents() const { return shareContent_; }
    // U: the link, or "".
    std::string shareLinkText() const { return shareUrl_.value_or(""); }
    // T: "D U".
    std::string shareText() const { return GetShareDetail() + " " + shareLinkText(); }

    // --- the targets' actions ----------------------------------------------------
    void copyToBoard();
    void shortMessageShare();
    void emailShare();
    void weixin();
    void QQShare();
    void shareToSNS();
    // Performs the target's action by its name; false for an unknown name.
    bool performTarget(const Target& target);

    // --- composer callbacks ---------------------------------------------------------
    void messageComposeViewControllerDidFinishWithResult(ComposeResult result);

    // The composer the social target opened last (tests).
    const std::shared_ptr<SNSViewController>& snsViewController() const { return sns_; }

private:
    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override;
    static std::vector<Target> makeTargets();
    static std::vector<std::string> titles(const std::vector<Target>& targets);

    std::string shareTitle_;
    std::string shareContent_;
    std::optional<std::string> shareDetail_;
    std::optional<std::string> shareUrl_;
    bool isWeixin_ = false;
    std::string analyticsEvent_;
    std::vector<Target> dataArray_;
    std::weak_ptr<ViewController> parent_;
    std::shared_ptr<SNSViewController> sns_;
};

}  // namespace kest
