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

class ActionSheet;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    // Expires with the delegate: a panel still on screen then calls it no more.
    std::weak_ptr<const void> delegateLifetime() const { return lifetime_.watch(); }
    virtual void actionSheetClickedButtonAtIndex(ActionSheet& /*sheet*/, int /*index*/) {}
    virtual void actionSheetWillDismiss(ActionSheet& /*sheet*/, int /*index*/) {}
    virtual void actionSheetDidDismiss(ActionSheet& /*sheet*/, int /*index*/) {}

private:
    LifetimeAnchor lifetime_;
};

enum class ActionSheetStyle { Automatic, Default, BlackTranslucent, BlackOpaque };

// A panel sliding up from the bottom of the window with a title and buttons:
// the destructive button first (index 0), then the others, then the cancel
// button. Subviews added to the sheet are placed from its top-left corner;
// callers pad the title with newlines to make room for them. The window
// behind is dimmed and takes no touches while the sheet is up.
class ActionSheet : public ModalButtonPanel {
public:
    static constexpr double kSlideDuration = 0.3;

    ActionSheet(std::string title, ActionSheetDelegate* delegate, std::optional<std::string> cancelButtonTitle,
                std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles = {});
    static std::shared_ptr<ActionSheet> make(std::string title, ActionSheetDelegate* delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::optional<std::string> destructiveButtonTitle,
                                             std::vector<std::string> otherButtonTitles = {});

    const std::string& title() const { return title_; }
    ActionSheetDelegate* delegate() const { return delegate_; }
    void setDelegate(ActionSheetDelegate* d) {
        delegate_ = d;
        delegateLifetime_ = d ? d->delegateLifetime() : std::weak_ptr<const void>();
    }
    ActionSheetStyle actionSheetStyle() const { return style_; }
    void setActionSheetStyle(ActionSheetStyle s);

    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int i);
    int destructiveButtonIndex() const { return destructiveIndex_; }
    int firstOtherButtonIndex() const;

    // Shows the sheet at the bottom of `view`'s window (slides up).
    void showInView(View* view);
    // dismissWithClickedButtonIndex slides the sheet down when animated.
    // Height of the sheet for its title and buttons.
    double sheetHeight() const;

    void layoutSubviews() override;

protected:
    void presentNow() override;
    void styleButton(Button& button, int index) override;
    void animateOut() override;
    void didClose() override;
    void notifyClicked(int index) override;
    void notifyWillDismiss(int index) override;
    void notifyDidDismiss(int index) override;
    double closeDuration() const override { return kSlideDuration; }

private:
    double titleHeight() const;

    std::string title_;
    ActionSheetDelegate* delegate_;
    std::weak_ptr<const void> delegateLifetime_;
    // The delegate while it lives.
    ActionSheetDelegate* liveDelegate() const { return delegateLifetime_.expired() ? nullptr : delegate_; }
    ActionSheetStyle style_ = ActionSheetStyle::Automatic;
    int cancelIndex_ = -1, destructiveIndex_ = -1;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<View> dim_;
};

}  // namespace kest
