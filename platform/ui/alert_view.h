#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/label.h"
#include "platform/foundation/weak_call.h"
#include "platform/ui/modal_button_panel.h"

namespace kest {

class AlertView;

// Told which button closed an alert. Every operation has a default body.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    // Expires with the delegate: a panel still on screen then calls it no more.
    std::weak_ptr<const void> delegateLifetime() const { return lifetime_.watch(); }
    virtual void alertViewClickedButtonAtIndex(AlertView& /*alert*/, int /*index*/) {}
    virtual void alertViewWillDismiss(AlertView& /*alert*/, int /*index*/) {}
    virtual void alertViewDidDismiss(AlertView& /*alert*/, int /*index*/) {}

private:
    LifetimeAnchor lifetime_;
};

// A modal message box over the whole window: a title, a message and buttons.
// The cancel button has index 0 when there is one; the other buttons follow
// in order. A tap on a button tells the delegate (and onClick) its index,
// then the alert closes. show() may be called from any thread: the alert
// appears on the main thread. The window keeps a shown alert alive; the
// delegate is not retained.
class AlertView : public ModalButtonPanel {
public:
    AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
              std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});
    static std::shared_ptr<AlertView> make(std::string title, std::string message, AlertViewDelegate* delegate,
                                           std::optional<std::string> cancelButtonTitle,
                                           std::vector<std::string> otherButtonTitles = {});

    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    const std::string& message() const { return message_; }
    void setMessage(std::string m);
    // Left-aligned message (default centred).
    void setMessageAlignment(TextAlignment a);
    AlertViewDelegate* delegate() const { return delegate_; }
    void setDelegate(AlertViewDelegate* d) {
        delegate_ = d;
        delegateLifetime_ = d ? d->delegateLifetime() : std::weak_ptr<const void>();
    }

    int cancelButtonIndex() const { return cancelIndex_; }
    int firstOtherButtonIndex() const {
        return cancelIndex_ == 0 ? (numberOfButtons() > 1 ? 1 : -1) : (numberOfButtons() > 0 ? 0 : -1);
    }

    void show();
    // Alerts on screen now, bottom first.
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();

    void layoutSubviews() override;

protected:
    void presentNow() override;
    View& buttonContainer() override { return *box_; }
    void styleButton(Button& button, int index) override;
    void animateOut() override { setAlpha(0); }
    void didClose() override;
    void notifyClicked(int index) override;
    void notifyWillDismiss(int index) override;
    void notifyDidDismiss(int index) override;
    double closeDuration() const override { return 0.2; }

private:
    std::string title_, message_;
    AlertViewDelegate* delegate_;
    std::weak_ptr<const void> delegateLifetime_;
    // The delegate while it lives.
    AlertViewDelegate* liveDelegate() const { return delegateLifetime_.expired() ? nullptr : delegate_; }
    int cancelIndex_ = -1;
    std::shared_ptr<View> box_;
    std::shared_ptr<Label> titleLabel_, messageLabel_;
};

}  // namespace kest
