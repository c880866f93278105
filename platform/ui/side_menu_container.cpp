/*
 * Implements a slide-out side menu. The centre controller's view lives in a holder view that
 * slides right to uncover the left controller's view, which sits beneath it at index 0 only while
 * it can show. A four-value state guards each move: slide sets Opening or Closing at once, and its
 * completion commits Open or Closed only if the state is still that value, so a newer slide
 * overrides an older one. While open, a shield over the holder takes the page's touches and closes
 * the menu when a touch ends. The pan recognizer drags the holder directly and, on release,
 * springs back or hands off to openLeftView or closeLeftView.
 */
#include "platform/ui/side_menu_container.h"

#include <algorithm>

#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/desktop_keys.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/table_view.h"

namespace kest {

namespace {
// Covers the centre while the menu is open: takes its touches, closes on a tap.
class CenterShield : public View {
public:
    explicit CenterShield(std::function<void()> onTap) : onTap_(std::move(onTap)) {}
    // Began, moved and cancelled do nothing here, so only the end of a touch has an effect: it
    // runs the close callback.
    void touchesBegan(const Touch&) override {}
    void touchesMoved(const Touch&) override {}
    void touchesCancelled(const Touch&) override {}
    void touchesEnded(const Touch&) override {
        if (onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};
}  // namespace

SideMenuContainer::SideMenuContainer(ViewControllerPtr center, ViewControllerPtr left, ViewControllerPtr right)
    : center_(std::move(center)), left_(std::move(left)), right_(std::move(right)) {
    // Null controllers are skipped, so a container may have no left or right panel.
    for (auto* vc : {&center_, &left_, &right_})
        if (*vc) addChildViewController(*vc);
}

double SideMenuContainer::openX() const {
    // Before the view is loaded, the application frame's width is used, so asking for openX does
    // not force a load. For example, a width of 320 with the default ledge of 44 opens the centre
    // to x 276.
    double w = isViewLoaded() ? const_cast<SideMenuContainer*>(this)->view()->bounds().width()
                              : Application::shared().applicationFrame().width();
    return w - leftLedge_;
}

void SideMenuContainer::loadView() {
    Rect f{Point{}, Application::shared().applicationFrame().size};
    auto v = std::make_shared<View>(f);
    v->setBackgroundColor(Color::black());
    v->setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleHeight);
    setView(v);
    centerHolder_ = std::make_shared<View>(f);
    centerHolder_->setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleHeight);
    v->addSubview(centerHolder_);
    // The recognizer is attached to the holder, so drags begin on the centre page and move with
    // it.
    pan_ = std::make_shared<PanGestureRecognizer>(
        [this](GestureRecognizer& g) { pan(static_cast<PanGestureRecognizer&>(g)); });
    pan_->setCancelsTouchesInView(true);
    // A drag is refused when panning is off or there is no left panel. It is also refused when the
    // touched view or any view above it captures drags itself, or, with notOverTables_ set, when
    // the touch lies inside a TableView.
    pan_->shouldReceiveTouch = [this](const Touch& t) {
        if (!panning_ || !left_) return false;
        for (View* x = t.view; x; x = x->superview())
            if (x->capturesDrags()) return false;
        if (notOverTables_)
            for (View* x = t.view; x; x = x->superview())
                if (dynamic_cast<TableView*>(x)) return false;
        return true;
    };
    centerHolder_->addGestureRecognizer(pan_);
    // installCenter needs centerHolder_ and returns at once if it does not exist yet. Here it has
    // just been created.
    installCenter();
}

void SideMenuContainer::installCenter() {
    if (!centerHolder_) return;
    // Clearing first lets this run again after the centre changes, without leaving the old view or
    // a second copy of the shield behind.
    centerHolder_->removeAllSubviews();
    if (center_) {
        const ViewPtr& cv = center_->view();
        cv->setFrame(centerHolder_->bounds());
        cv->setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleHeight);
        centerHolder_->addSubview(cv);
    }
    // The shield is re-added on top only while fully open, so a centre swapped in while the menu
    // is open stays covered.
    if (shield_ && state_ == SideMenuState::Open) {
        shield_->setFrame(centerHolder_->bounds());
        centerHolder_->addSubview(shield_);
    }
}

void SideMenuContainer::setCenterController(ViewControllerPtr vc) {
    Animation::finishTransitions();
    if (vc == center_) return;
    bool visible = isVisible();
    ViewControllerPtr old = center_;
    // Appearance calls bracket the swap only when the container is visible. The old controller
    // begins disappearing and the new one appearing before the views change, and both end after
    // installCenter has put the new view in place.
    if (old && visible) old->beginAppearanceTransition(false, false);
    if (old) old->removeFromParentViewController();
    center_ = std::move(vc);
    if (center_) addChildViewController(center_);
    if (center_ && visible) center_->beginAppearanceTransition(true, false);
    // The old view is removed only if it is still inside the holder.
    if (old && old->isViewLoaded() && old->view()->superview() == centerHolder_.get())
        old->view()->removeFromSuperview();
    installCenter();
    if (old && visible) old->endAppearanceTransition();
    if (center_ && visible) center_->endAppearanceTransition();
}

std::vector<ViewController*> SideMenuContainer::appearanceChildren() const {
    std::vector<ViewController*> out;
    if (center_) out.push_back(center_.get());
    // The left controller counts as an appearance child whenever it is not Closed, which includes
    // Opening and Closing while its view is in the hierarchy.
    if (left_ && state_ != SideMenuState::Closed) out.push_back(left_.get());
    return out;
}

void SideMenuContainer::slide(bool open, bool animated, std::function<void()> completion) {
    Animation::finishTransitions();
    // Calling view() loads the view if needed, so centerHolder_ exists before it is used below.
    view();
    if (!left_) {
        if (completion) completion();
        return;
    }
    bool visible = isVisible();
    // The completion captures a shared pointer to the container, which keeps it alive until the
    // slide ends. This requires the container to be owned by a shared_ptr.
    auto self = std::static_pointer_cast<SideMenuContainer>(shared_from_this());
    if (open) {
        const ViewPtr& lv = left_->view();
        // The left view is inserted beneath the holder only if it is not already there, since a
        // pan may have inserted it.
        if (lv->superview() != view().get()) {
            lv->setFrame(Rect{0, 0, openX(), view()->bounds().height()});
            view()->insertSubview(lv, 0);
        }
        // Appearance begins only when leaving Closed, so a reopen during Opening or Closing does
        // not begin it again.
        if (visible && state_ == SideMenuState::Closed) left_->beginAppearanceTransition(true, animated);
        state_ = SideMenuState::Opening;
    } else {
        // The shield comes off at the start of a close, so the page takes its own touches again
        // while it slides back.
        if (shield_) shield_->removeFromSuperview();
        if (visible && state_ != SideMenuState::Closed) left_->beginAppearanceTransition(false, animated);
        state_ = SideMenuState::Closing;
    }
    Rect target = centerHolder_->frame();
    target.origin.x = open ? openX() : 0;
    auto done = [self, open, visible, completion](bool) {
        // If another slide has changed the state since, this completion returns early. It then
        // neither commits a state nor calls its own completion.
        if (self->state_ != (open ? SideMenuState::Opening : SideMenuState::Closing)) return;
        if (open) {
            self->state_ = SideMenuState::Open;
            if (self->tapCloses_) {
                // The shield is created once and reused. It holds the container weakly, so it does
                // not keep the container alive, and each tap closes the menu with animation.
                if (!self->shield_)
                    self->shield_ = std::make_shared<CenterShield>([w = std::weak_ptr<SideMenuContainer>(self)] {
                        if (auto s = w.lock()) s->closeLeftView(true);
                    });
                // Escape closes the menu as a tap on the page beside it does.
                DesktopKeys::markBackControl(self->shield_);
                self->shield_->setFrame(self->centerHolder_->bounds());
                self->centerHolder_->addSubview(self->shield_);
            }
        } else {
            self->state_ = SideMenuState::Closed;
            // Once fully closed, the left view leaves the hierarchy until the next open or drag
            // inserts it again.
            if (self->left_->isViewLoaded()) self->left_->view()->removeFromSuperview();
        }
        if (visible) self->left_->endAppearanceTransition();
        if (completion) completion();
    };
    // Without animation the frame is set and done runs at once, so the state is Open or Closed
    // before slide returns.
    if (animated) {
        Animation::animateTransition(
            open ? openDuration_ : closeDuration_, [&] { centerHolder_->setFrame(target); }, done,
            AnimationCurve::EaseOut);
    } else {
        centerHolder_->setFrame(target);
        done(true);
    }
}

void SideMenuContainer::openLeftView(bool animated, std::function<void()> completion) {
    // When already open or opening, the completion runs at once and no slide starts. closeLeftView
    // mirrors this for Closed and Closing.
    if (state_ == SideMenuState::Open || state_ == SideMenuState::Opening) {
        if (completion) completion();
        return;
    }
    slide(true, animated, std::move(completion));
}

void SideMenuContainer::closeLeftView(bool animated, std::function<void()> completion) {
    if (state_ == SideMenuState::Closed || state_ == SideMenuState::Closing) {
        if (completion) completion();
        return;
    }
    slide(false, animated, std::move(completion));
}

void SideMenuContainer::toggleLeftView() {
    if (state_ == SideMenuState::Closed || state_ == SideMenuState::Closing)
        openLeftView(true);
    else
        closeLeftView(true);
}

void SideMenuContainer::pan(PanGestureRecognizer& g) {
    double dx = g.translationIn(nullptr).x;
    switch (g.state()) {
        // The start x is taken on Began, and the case falls through so the first movement is
        // applied at once.
        case GestureState::Began: panStartX_ = centerHolder_->frame().x(); [[fallthrough]];
        case GestureState::Changed: {
            Rect f = centerHolder_->frame();
            // The holder follows the finger but stays between 0 and openX. For example, starting
            // at 0 and dragging 500 on a 320-wide view stops at 276.
            f.origin.x = std::clamp(panStartX_ + dx, 0.0, openX());
            // The left view is inserted under the holder as soon as any of it would show.
            if (f.origin.x > 0 && left_->view()->superview() != view().get()) {
                left_->view()->setFrame(Rect{0, 0, openX(), view()->bounds().height()});
                view()->insertSubview(left_->view(), 0);
            }
            centerHolder_->setFrame(f);
            break;
        }
        case GestureState::Ended:
        case GestureState::Cancelled: {
            bool wasOpen = state_ == SideMenuState::Open;
            // A release must move more than 30 points toward the other side to switch. For
            // example, from closed, dx 40 opens, while dx 20 springs back to 0.
            bool open = wasOpen ? dx > -30 : dx > 30;
            // Springing back animates the holder to its resting place for the current state and
            // leaves the state unchanged.
            if (open == wasOpen) {
                // Back where it was.
                Rect f = centerHolder_->frame();
                f.origin.x = open ? openX() : 0;
                Animation::animateTransition(open ? openDuration_ : closeDuration_,
                                             [&] { centerHolder_->setFrame(f); });
                // A drag from closed that springs back removes the left view the drag had
                // inserted.
                if (!open && left_->isViewLoaded() && state_ == SideMenuState::Closed)
                    left_->view()->removeFromSuperview();
            } else if (open) {
                openLeftView(true);
            } else {
                closeLeftView(true);
            }
            break;
        }
        default: break;
    }
}

}  // namespace kest
