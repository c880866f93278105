/*
 * Shows a modal alert: a dimming layer over the whole window with a fixed-width box holding a
 * title, a message and buttons. The constructor builds the box and labels and lists the button
 * titles, cancel first. layoutSubviews sizes everything from the stored strings on each pass.
 * presentNow adds the alert to the window and to a list of shown alerts, then grows it in;
 * didClose takes it off that list.
 */
#include "platform/ui/alert_view.h"

#include <algorithm>

#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/graphics.h"
#include "platform/ui/window.h"

namespace kest {

namespace {
constexpr double kBoxWidth = 284;
constexpr double kButtonHeight = 44;

// Shown alerts in the order presented; each shared pointer here holds its alert until didClose
// erases it.
std::vector<std::shared_ptr<AlertView>>& shownAlerts() {
    static std::vector<std::shared_ptr<AlertView>> list;
    return list;
}
}  // namespace

AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : ModalButtonPanel(Rect{}),
      title_(std::move(title)),
      message_(std::move(message)),
      delegate_(delegate),
      delegateLifetime_(delegate ? delegate->delegateLifetime() : std::weak_ptr<const void>()) {
    setBackgroundColor(Color::grey(0, 0.4));
    box_ = std::make_shared<View>();
    box_->setBackgroundColor(Color::rgb255(24, 45, 95, 0.93));
    box_->setCornerRadius(10);
    box_->setBorderWidth(2);
    box_->setBorderColor(Color::white().withAlpha(0.8));
    addSubview(box_);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::boldSystemFont(17));
    titleLabel_->setTextColor(Color::white());
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    messageLabel_ = std::make_shared<Label>();
    messageLabel_->setFont(Font::systemFont(15));
    messageLabel_->setTextColor(Color::white());
    messageLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    box_->addSubview(titleLabel_);
    box_->addSubview(messageLabel_);
    // The cancel title goes first so it gets index 0; without one cancelIndex_ stays -1.
    if (cancelButtonTitle) {
        titles_.push_back(*cancelButtonTitle);
        cancelIndex_ = 0;
    }
    for (auto& t : otherButtonTitles) titles_.push_back(std::move(t));
    rebuildButtons();
}

std::shared_ptr<AlertView> AlertView::make(std::string title, std::string message, AlertViewDelegate* delegate,
                                           std::optional<std::string> cancelButtonTitle,
                                           std::vector<std::string> otherButtonTitles) {
    return std::make_shared<AlertView>(std::move(title), std::move(message), delegate, std::move(cancelButtonTitle),
                                       std::move(otherButtonTitles));
}

void AlertView::setTitle(std::string t) {
    title_ = std::move(t);
    // The labels get their text only in layoutSubviews, so the new title shows after the next
    // layout.
    setNeedsLayout();
}

void AlertView::setMessage(std::string m) {
    message_ = std::move(m);
    setNeedsLayout();
}

void AlertView::setMessageAlignment(TextAlignment a) { messageLabel_->setTextAlignment(a); }

void AlertView::styleButton(Button& b, int i) {
    b.setFont(i == cancelIndex_ ? Font::boldSystemFont(17) : Font::systemFont(17));
    b.setBackgroundColor(i == cancelIndex_ ? Color::grey(1, 0.12) : Color::grey(1, 0.25));
    b.setCornerRadius(6);
    b.setBorderWidth(1);
    b.setBorderColor(Color::grey(0, 0.5));
}

void AlertView::layoutSubviews() {
    if (superview()) setFrame(superview()->bounds());
    // Heights add up in y from the box top; e.g. a 20-high title, a 36-high message and two
    // buttons give 16+20+8+36+12+44+12 = 148 for the box.
    double inner = kBoxWidth - 24;
    titleLabel_->setText(title_);
    messageLabel_->setText(message_);
    double y = 16;
    Size ts = title_.empty() ? Size{} : titleLabel_->sizeThatFits(Size{inner, 0});
    titleLabel_->setFrame(Rect{12, y, inner, ts.height});
    y += ts.height + (title_.empty() ? 0 : 8);
    Size ms = message_.empty() ? Size{} : messageLabel_->sizeThatFits(Size{inner, 0});
    // A long message is cut to the alert's height less 200.
    ms.height = std::min(ms.height, bounds().height() - 200);
    messageLabel_->setFrame(Rect{12, y, inner, ms.height});
    y += ms.height + (message_.empty() ? 0 : 12);
    int n = numberOfButtons();
    if (n == 2) {
        // Side by side, cancel on the left.
        double w = (inner - 10) / 2;
        // With inner = 260, each button is (260 - 10) / 2 = 125 wide; the second starts at 22 +
        // 125 = 147, leaving a 10-point gap.
        buttons_[0]->setFrame(Rect{12, y, w, kButtonHeight});
        buttons_[1]->setFrame(Rect{22 + w, y, w, kButtonHeight});
        y += kButtonHeight + 12;
    } else {
        // Stacked; the cancel button last.
        std::vector<int> order;
        // With a cancel button and two others, the order is 1, 2, 0.
        for (int i = 0; i < n; ++i)
            if (i != cancelIndex_) order.push_back(i);
        if (cancelIndex_ >= 0) order.push_back(cancelIndex_);
        for (int i : order) {
            buttons_[std::size_t(i)]->setFrame(Rect{12, y, inner, kButtonHeight});
            y += kButtonHeight + 8;
        }
        // Brings the bottom margin to 8 + 4 = 12, as in the side-by-side case.
        y += 4;
    }
    Rect b = bounds();
    // Centred across; down the screen centred too, but never closer than 20 to the top.
    box_->setFrame(Rect{(b.width() - kBoxWidth) / 2, std::max(20.0, (b.height() - y) / 2), kBoxWidth, y});
}

void AlertView::show() { present(); }

void AlertView::presentNow() {
    // The alert must be owned by a shared pointer, as make() provides.
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    const auto& w = Application::shared().window();
    setFrame(w->bounds());
    beginShowing();
    w->addSubview(self);
    shownAlerts().push_back(self);
    // Lays out first, so the start scale and fade apply to the final box frame.
    layoutIfNeeded();
    box_->setTransform(Transform::scale(0.6, 0.6));
    setAlpha(0);
    // The reference capture holds because the block runs while animate records it, before animate
    // returns.
    Animation::animate(0.2, [&] {
        box_->setTransform(Transform::identity());
        setAlpha(1);
    });
}

void AlertView::didClose() {
    // animateOut left alpha at 0; setting it back to 1 lets the same alert be shown again visibly.
    setAlpha(1);
    auto& list = shownAlerts();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& a) { return a.get() == this; }), list.end());
}

void AlertView::notifyClicked(int index) {
    // Skipped once the delegate's lifetime has expired, so a destroyed delegate is never called.
    if (auto* d = liveDelegate()) d->alertViewClickedButtonAtIndex(*this, index);
}

void AlertView::notifyWillDismiss(int index) {
    if (auto* d = liveDelegate()) d->alertViewWillDismiss(*this, index);
}

void AlertView::notifyDidDismiss(int index) {
    if (auto* d = liveDelegate()) d->alertViewDidDismiss(*this, index);
}

// Returns a copy, so callers may iterate while alerts close.
std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return shownAlerts(); }

}  // namespace kest
