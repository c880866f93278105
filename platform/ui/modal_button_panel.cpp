/*
 * Holds the button list and the show and close sequence shared by alerts and action sheets,
 * leaving looks, animation and notifications to subclasses. Buttons are rebuilt from titles_
 * whenever a title is added. visible_ and dismissing_ together make further taps or dismiss calls
 * during a close do nothing.
 */
#include "platform/ui/modal_button_panel.h"

#include "platform/foundation/run_loop.h"
#include "platform/ui/animation.h"

namespace kest {

int ModalButtonPanel::addButtonWithTitle(std::string title) {
    titles_.push_back(std::move(title));
    rebuildButtons();
    return int(titles_.size()) - 1;
}

std::string ModalButtonPanel::buttonTitleAtIndex(int i) const {
    return i >= 0 && i < numberOfButtons() ? titles_[std::size_t(i)] : std::string();
}

Button* ModalButtonPanel::button(int i) const {
    return i >= 0 && i < int(buttons_.size()) ? buttons_[std::size_t(i)].get() : nullptr;
}

void ModalButtonPanel::rebuildButtons() {
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    View& container = buttonContainer();
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto b = std::make_shared<Button>(ButtonType::Custom);
        b->setTitle(titles_[std::size_t(i)]);
        styleButton(*b, i);
        // The index is captured by value, so each button reports the position it had when built.
        b->addTarget([this, i] { tapped(i); }, ControlEvent::TouchUpInside);
        container.addSubview(b);
        buttons_.push_back(b);
    }
    setNeedsLayout();
}

void ModalButtonPanel::draw(Graphics&, Rect) {}

void ModalButtonPanel::present() {
    if (RunLoop::isMainThread()) {
        if (!visible_) presentNow();
        return;
    }
    // Off the main thread, the queued task holds a shared pointer to the panel so it lives until
    // shown; the visible check there drops a second present queued before the first ran.
    auto self = std::static_pointer_cast<ModalButtonPanel>(shared_from_this());
    MainQueue::async([self] {
        if (!self->visible_) self->presentNow();
    });
}

void ModalButtonPanel::beginShowing() {
    if (View* fr = View::currentFirstResponder()) fr->endEditing(true);
    visible_ = true;
    dismissing_ = false;
}

void ModalButtonPanel::tapped(int index) {
    if (!visible_ || dismissing_) return;
    auto self = shared_from_this();  // the owner may drop the panel in its callback
    notifyClicked(index);
    if (onClick) onClick(index);
    dismissWithClickedButtonIndex(index, true);
}

void ModalButtonPanel::dismissWithClickedButtonIndex(int index, bool animated) {
    if (!visible_ || dismissing_) return;
    dismissing_ = true;
    // The finish lambda's own copy of self keeps the panel alive through the animation after
    // removal from the window.
    auto self = std::static_pointer_cast<ModalButtonPanel>(shared_from_this());
    notifyWillDismiss(index);
    auto finish = [self, index](bool) {
        self->removeFromSuperview();
        self->visible_ = false;
        self->dismissing_ = false;
        self->didClose();
        self->notifyDidDismiss(index);
    };
    if (animated)
        Animation::animate(
            closeDuration(), [&] { animateOut(); }, finish);
    else
        finish(true);
}

}  // namespace kest
