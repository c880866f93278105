#pragma once
// The feedback form ("意见反馈"): a text box for the suggestion, a field for a
// way to reach the user and a footer with the maker's contacts. Given a
// correction text before its view is built it becomes the route correction
// form ("方案纠错") with that text in its box.
//
// Submit ("提交"): a text of nothing but spaces is refused with the tip
// "您还没有输入建议!!!" for 1.5 s. Otherwise the text, as typed, and the
// contact go to FeedBackControl on a worker thread while the busy overlay
// shows; then the alert "提交成功,谢谢您的建议" when the line was stored
// (the post itself may wait for a later submit), and the form leaves: as the
// root of its navigation (opened from the side menu) it opens the side menu
// and stays, pushed it pops. When the line could not be stored the alert
// says "提交失败,请稍后再试" and the form stays with its text.
//
// The footer's web site and mailbox are links: a click opens them in the
// desktop's browser or mail program (OutsideLink), with its alert when none
// starts.
//
// While an input has the focus the form sits 50 points higher; it comes back
// when neither has. Main thread only.

#include "platform/ui/label.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/rich_text_label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <optional>
#include <string>

namespace kest {

class FeedBackViewController : public CustomViewController, private TextViewDelegate, private TextFieldDelegate {
public:
    static constexpr const char* kTitle = "意见反馈";
    static constexpr const char* kCorrectionTitle = "方案纠错";
    static constexpr const char* kSubmitTitle = "提交";
    static constexpr const char* kEmptyTip = "您还没有输入建议!!!";
    static constexpr const char* kThanks = "提交成功,谢谢您的建议";
    static constexpr const char* kStoreFailed = "提交失败,请稍后再试";
    static constexpr const char* kPageView = "用户反馈视图";
    static constexpr double kShift = -50;

    ~FeedBackViewController() override;

    // Turns the form into a route correction with the text filled in (when
    // called before the view is built).
    void setCorrectString(const std::string& text) { correctString_ = text; }
    const std::optional<std::string>& correctString() const { return correctString_; }

    const std::shared_ptr<ProgressHud>& tipHUD() const { return tipHUD_; }
    const std::shared_ptr<Label>& feedBackLabel() const { return feedBackLabel_; }
    const std::shared_ptr<TextView>& feedBackView() const { return feedBackView_; }
    const std::shared_ptr<Label>& contactLabel() const { return contactLabel_; }
    const std::shared_ptr<TextField>& contactView() const { return contactView_; }
    const std::shared_ptr<RichTextLabel>& footerView() const { return footerView_; }
    // True while a submit's posts run.
    bool isSubmitting() const { return submitting_; }

    // The submit button's action.
    void submitFeedBack();
    // Moves the view `offset` points from where it rests as the focus asks
    // (animated 0.3 s): up while an input has the focus, back when none has.
    void setViewFrameHeight(double offset);
    // The footer's text with the maker's contacts, as it shows.
    static std::string footerText();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void touchesEnded(const Touch& t) override;

private:
    void textViewDidBeginEditing(TextView& tv) override;
    void textViewDidEndEditing(TextView& tv) override;
    bool textFieldShouldBeginEditing(TextField& tf) override;
    void textFieldDidEndEditing(TextField& tf) override;
    bool textFieldShouldReturn(TextField& tf) override { return false; }
    void scheduleShift(double offset);
    void submitted(bool stored);
    void leave();

    std::optional<std::string> correctString_;
    std::shared_ptr<ProgressHud> tipHUD_;
    std::shared_ptr<Label> feedBackLabel_;
    std::shared_ptr<TextView> feedBackView_;
    std::shared_ptr<Label> contactLabel_;
    std::shared_ptr<TextField> contactView_;
    std::shared_ptr<RichTextLabel> footerView_;
    bool submitting_ = false;
    // Where the view rests while no input has the focus (set at the first shift).
    std::optional<double> restY_;
};

}  // namespace kest
