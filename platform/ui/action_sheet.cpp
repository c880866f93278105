#include "platform/ui/action_sheet.h"

#include <algorithm>

#include "platform/foundation/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/graphics.h"
#include "platform/ui/window.h"

namespace kest {

namespace {
constexpr double kButtonHeight = 44;
constexpr double kGap = 8;
constexpr double kTitleLine = 17;
}  // namespace

ActionSheet::ActionSheet(std::string title, ActionSheetDelegate* delegate, std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : View(Rect{}), title_(std::move(title)), delegate_(delegate) {
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::systemFont(13));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setTextColor(Color::white());
    addSubview(titleLabel_);
    if (destructiveButtonTitle) {
        titles_.push_back(*destructiveButtonTitle);
        destructiveIndex_ = 0;
    }
    for (auto& t : otherButtonTitles) titles_.push_back(std::move(t));
    if (cancelButtonTitle) {
        titles_.push_back(*cancelButtonTitle);
        cancelIndex_ = int(titles_.size()) - 1;
    }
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

int ActionSheet::addButtonWithTitle(std::string title) {
    titles_.push_back(std::move(title));
    rebuildButtons();
    return int(titles_.size()) - 1;
}

void ActionSheet::setCancelButtonIndex(int i) {
    cancelIndex_ = i;
    rebuildButtons();
}

int ActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    return -1;
}

std::string ActionSheet::buttonTitleAtIndex(int i) const {
    return i >= 0 && i < numberOfButtons() ? titles_[std::size_t(i)] : std::string();
}

Button* ActionSheet::button(int i) const {
    return i >= 0 && i < int(buttons_.size()) ? buttons_[std::size_t(i)].get() : nullptr;
}

void ActionSheet::rebuildButtons() {
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto b = std::make_shared<Button>(ButtonType::Custom);
        b->setTitle(titles_[std::size_t(i)]);
        b->setFont(Font::boldSystemFont(18));
        Color c = i == destructiveIndex_ ? Color::rgb255(200, 30, 30)
                  : i == cancelIndex_    ? Color::grey(0.2)
                                         : Color::grey(0.95);
        b->setBackgroundColor(c);
        b->setTitleColor(i == destructiveIndex_ || i == cancelIndex_ ? Color::white() : Color::black());
        b->setCornerRadius(8);
        b->addTarget([this, i] { tapped(i); }, ControlEvent::TouchUpInside);
        addSubview(b);
        buttons_.push_back(b);
    }
    setNeedsLayout();
}

double ActionSheet::titleHeight() const {
    if (title_.empty()) return 0;
    int lines = 1 + int(std::count(title_.begin(), title_.end(), '\n'));
    return lines * kTitleLine;
}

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
    double y = kGap + titleHeight() + (title_.empty() ? 0 : kGap);
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i == cancelIndex_) continue;
        buttons_[std::size_t(i)]->setFrame(Rect{20, y, w - 40, kButtonHeight});
        y += kButtonHeight + kGap;
    }
    if (cancelIndex_ >= 0) buttons_[std::size_t(cancelIndex_)]->setFrame(Rect{20, y + kGap, w - 40, kButtonHeight});
}

void ActionSheet::draw(Graphics&, Rect) {}

void ActionSheet::showInView(View* view) {
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    (void)view;  // the sheet always covers the bottom of the window
    if (RunLoop::isMainThread())
        showNow();
    else
        MainQueue::async([self] { self->showNow(); });
}

void ActionSheet::showNow() {
    if (visible_) return;
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    const auto& w = Application::shared().window();
    if (View* fr = View::currentFirstResponder()) fr->endEditing(true);
    Rect wb = w->bounds();
    dim_ = std::make_shared<View>(wb);
    dim_->setBackgroundColor(Color::grey(0, 0.4));
    w->addSubview(dim_);
    double h = sheetHeight();
    Rect target{0, wb.height() - h, wb.width(), h};
    setFrame(target.offsetBy(0, h));
    w->addSubview(self);
    visible_ = true;
    dismissing_ = false;
    layoutIfNeeded();
    Animation::animate(kSlideDuration, [&] { setFrame(target); });
}

void ActionSheet::tapped(int index) {
    if (!visible_ || dismissing_) return;
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    if (delegate_) delegate_->actionSheetClickedButtonAtIndex(*this, index);
    if (onClick) onClick(index);
    dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool animated) {
    if (!visible_ || dismissing_) return;
    dismissing_ = true;
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    if (delegate_) delegate_->actionSheetWillDismiss(*this, index);
    auto finish = [self, index](bool) {
        self->removeFromSuperview();
        if (self->dim_) self->dim_->removeFromSuperview();
        self->dim_.reset();
        self->visible_ = false;
        self->dismissing_ = false;
        if (self->delegate_) self->delegate_->actionSheetDidDismiss(*self, index);
    };
    if (animated) {
        Rect f = frame();
        Animation::animate(kSlideDuration, [&] { setFrame(f.offsetBy(0, f.height())); }, finish);
    } else {
        finish(true);
    }
}

}  // namespace kest
