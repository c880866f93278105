/*
 * Builds a panel of buttons that slides up from the bottom of the window over a dimmed backdrop.
 * The constructor fixes the button order and the destructive and cancel indices. sheetHeight and
 * layoutSubviews share the same spacing arithmetic, so the frame and the button positions agree.
 * presentNow adds the dim view and the sheet to the window and animates the sheet in; animateOut
 * and didClose undo that. Button events reach the delegate only while its lifetime anchor has not
 * expired.
 */
#include "platform/ui/action_sheet.h"

#include <algorithm>

#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/graphics.h"
#include "platform/ui/window.h"

namespace kest {

namespace {
// Sizes in points; sheetHeight and layoutSubviews must use the same ones, or buttons fall outside
// the frame.
constexpr double kButtonHeight = 44;
constexpr double kGap = 8;
constexpr double kTitleLine = 17;
}  // namespace

// A null delegate gets an empty weak_ptr, which counts as expired, so liveDelegate then yields
// null.
ActionSheet::ActionSheet(std::string title, ActionSheetDelegate* delegate, std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : ModalButtonPanel(Rect{}),
      title_(std::move(title)),
      delegate_(delegate),
      delegateLifetime_(delegate ? delegate->delegateLifetime() : std::weak_ptr<const void>()) {
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::systemFont(13));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setTextColor(Color::white());
    addSubview(titleLabel_);
    // Index order: destructive, others, then cancel. For example, "Delete", {"A","B"} and "Cancel"
    // give indices 0 to 3, with destructiveIndex_ 0 and cancelIndex_ 3.
    if (destructiveButtonTitle) {
        titles_.push_back(*destructiveButtonTitle);
        destructiveIndex_ = 0;
    }
    for (auto& t : otherButtonTitles) titles_.push_back(std::move(t));
    if (cancelButtonTitle) {
        titles_.push_back(*cancelButtonTitle);
        cancelIndex_ = int(titles_.size()) - 1;
    }
    // Buttons are rebuilt only after the titles and both indices are set, so styleButton colours
    // each button by its role.
    setActionSheetStyle(ActionSheetStyle::Automatic);
    rebuildButtons();
}

std::shared_ptr<ActionSheet> ActionSheet::make(std::string title, ActionSheetDelegate* delegate,
                                               std::optional<std::string> cancelButtonTitle,
                                               std::optional<std::string> destructiveButtonTitle,
                                               std::vector<std::string> otherButtonTitles) {
    return std::make_shared<ActionSheet>(std::move(title), delegate, std::move(cancelButtonTitle),
                                         std::move(destructiveButtonTitle), std::move(otherButtonTitles));
}

void ActionSheet::setActionSheetStyle(ActionSheetStyle s) {
    style_ = s;
    bool black = s == ActionSheetStyle::BlackTranslucent || s == ActionSheetStyle::BlackOpaque;
    setBackgroundColor(black ? Color::grey(0.05, s == ActionSheetStyle::BlackTranslucent ? 0.85 : 1)
                             : Color::rgb255(45, 60, 90, 0.95));
}

// Rebuilding restyles the buttons, so the old cancel button loses its dark colour and layout
// separates the new one.
void ActionSheet::setCancelButtonIndex(int i) {
    cancelIndex_ = i;
    rebuildButtons();
}

// Returns -1 when every button is the cancel or the destructive one, or when there are none.
int ActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    return -1;
}

void ActionSheet::styleButton(Button& b, int i) {
    b.setFont(Font::boldSystemFont(18));
    Color c = i == destructiveIndex_ ? Color::rgb255(200, 30, 30)
              : i == cancelIndex_    ? Color::grey(0.2)
                                     : Color::grey(0.95);
    b.setBackgroundColor(c);
    b.setTitleColor(i == destructiveIndex_ || i == cancelIndex_ ? Color::white() : Color::black());
    b.setCornerRadius(8);
}

double ActionSheet::titleHeight() const {
    if (title_.empty()) return 0;
    // One line per newline plus one. "A\nB" gives 2 lines, 34 points.
    int lines = 1 + int(std::count(title_.begin(), title_.end(), '\n'));
    return lines * kTitleLine;
}

// One title line, three buttons and a cancel button: 8 + 17 + 8 + 3 × 52 + 8 + 8 = 205.
double ActionSheet::sheetHeight() const {
    double h = kGap + titleHeight() + (title_.empty() ? 0 : kGap);
    h += numberOfButtons() * (kButtonHeight + kGap);
    if (cancelIndex_ >= 0) h += kGap;  // the cancel button stands apart
    return h + kGap;
}

void ActionSheet::layoutSubviews() {
    double w = bounds().width();
    titleLabel_->setText(title_);
    titleLabel_->setFrame(Rect{10, kGap, w - 20, titleHeight()});
    // The cancel button is skipped in the loop and placed last, after the extra gap that
    // sheetHeight reserves for it.
    double y = kGap + titleHeight() + (title_.empty() ? 0 : kGap);
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i == cancelIndex_) continue;
        buttons_[std::size_t(i)]->setFrame(Rect{20, y, w - 40, kButtonHeight});
        y += kButtonHeight + kGap;
    }
    if (cancelIndex_ >= 0) buttons_[std::size_t(cancelIndex_)]->setFrame(Rect{20, y + kGap, w - 40, kButtonHeight});
}

void ActionSheet::showInView(View* view) {
    (void)view;  // the sheet always covers the bottom of the window
    present();
}

void ActionSheet::presentNow() {
    // The window holds the sheet through this shared pointer while it is up.
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    const auto& w = Application::shared().window();
    beginShowing();
    Rect wb = w->bounds();
    // The dim view is added before the sheet, so it lies beneath the sheet and covers the rest of
    // the window.
    dim_ = std::make_shared<View>(wb);
    dim_->setBackgroundColor(Color::grey(0, 0.4));
    w->addSubview(dim_);
    double h = sheetHeight();
    Rect target{0, wb.height() - h, wb.width(), h};
    // The sheet starts one height below the window's bottom edge, and the animation moves it up to
    // the target.
    setFrame(target.offsetBy(0, h));
    w->addSubview(self);
    // Lays out the buttons at the final size before the slide starts.
    layoutIfNeeded();
    Animation::animate(kSlideDuration, [&] { setFrame(target); });
}

void ActionSheet::animateOut() {
    // Moves the sheet down by its own height; closeDuration gives the slide its length.
    Rect f = frame();
    setFrame(f.offsetBy(0, f.height()));
}

void ActionSheet::didClose() {
    // Removes the backdrop that presentNow added.
    if (dim_) dim_->removeFromSuperview();
    dim_.reset();
}

void ActionSheet::notifyClicked(int index) {
    if (auto* d = liveDelegate()) d->actionSheetClickedButtonAtIndex(*this, index);
}

void ActionSheet::notifyWillDismiss(int index) {
    if (auto* d = liveDelegate()) d->actionSheetWillDismiss(*this, index);
}

void ActionSheet::notifyDidDismiss(int index) {
    if (auto* d = liveDelegate()) d->actionSheetDidDismiss(*this, index);
}

}  // namespace kest
