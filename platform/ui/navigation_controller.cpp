/*
 * Keeps a stack of child view controllers whose top view fills the area under the bar, and moves
 * between them by sliding views. Push, pop, popTo and setViewControllers first finish any running
 * transitions and change stack_, then call show. show inserts the incoming view, runs the
 * appearance callbacks and refreshes the bar; after the optional slide, it removes the outgoing
 * view and detaches the leaving controllers. A stacked controller's navigation item change
 * refreshes the bar only while that controller is on top, and the bar's back button pops.
 */
#include "platform/ui/navigation_controller.h"

#include <algorithm>

#include "platform/ui/animation.h"
#include "platform/ui/application.h"

namespace kest {

NavigationController::NavigationController(ViewControllerPtr root) {
    if (root) {
        addChildViewController(root);
        stack_.push_back(root);
        watchItem(root.get());
    }
}

void NavigationController::loadView() {
    Rect f{Point{}, Application::shared().applicationFrame().size};
    auto v = std::make_shared<View>(f);
    v->setClipsToBounds(true);
    v->setBackgroundColor(Color::white());
    v->setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleHeight);
    bar_ = std::make_shared<NavigationBar>(Rect{0, 0, f.width(), NavigationBar::kHeight});
    bar_->setHidden(barHidden_);
    bar_->onBack = [this] { popViewController(true); };
    v->addSubview(bar_);
    setView(v);
    if (auto* top = topViewController()) {
        const ViewPtr& tv = top->view();
        tv->setFrame(contentFrame());
        tv->setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleHeight);
        // The top view goes below the bar so the bar stays drawn above it.
        v->insertSubviewBelow(tv, bar_.get());
    }
    refreshBar();
}

NavigationBar* NavigationController::navigationBar() {
    // Calling view() loads the view, so the bar exists before it is returned.
    view();
    return bar_.get();
}

Rect NavigationController::contentFrame() const {
    // Before the view loads, the bounds come from the application frame size.
    Rect b = isViewLoaded() ? const_cast<NavigationController*>(this)->view()->bounds()
                            : Rect{Point{}, Application::shared().applicationFrame().size};
    if (barHidden_) return Rect{0, 0, b.width(), b.height()};
    // Example: with the bar shown in 320 x 460 bounds, the content is at 0, 44 with size 320 x
    // 416.
    return Rect{0, NavigationBar::kHeight, b.width(), b.height() - NavigationBar::kHeight};
}

ViewController* NavigationController::visibleViewController() const {
    ViewController* v = topViewController();
    while (v && v->presentedViewController()) v = v->presentedViewController().get();
    return v;
}

std::vector<ViewController*> NavigationController::appearanceChildren() const {
    if (auto* top = topViewController()) return {top};
    return {};
}

void NavigationController::watchItem(ViewController* vc) {
    vc->navigationItem().onChange = [this, vc] {
        // Items of controllers lower in the stack can change without touching the bar until they
        // are on top again.
        if (topViewController() == vc) refreshBar();
    };
}

void NavigationController::refreshBar() {
    if (!bar_) return;
    NavigationItem* top = stack_.empty() ? nullptr : &stack_.back()->navigationItem();
    NavigationItem* back = stack_.size() > 1 ? &stack_[stack_.size() - 2]->navigationItem() : nullptr;
    bar_->showItems(top, back);
}

void NavigationController::show(ViewController* from, ViewController* to, bool push, bool animated,
                                std::vector<ViewControllerPtr> leaving) {
    // With no view loaded there is nothing to move: leaving controllers are only detached, and
    // loadView refreshes the bar later.
    if (!isViewLoaded()) {
        for (auto& l : leaving) l->removeFromParentViewController();
        return;
    }
    const ViewPtr& container = view();
    bool visible = isVisible();
    // When the top did not change, only the leaving controllers are cleaned up and the bar
    // refreshed.
    if (from == to) {
        for (auto& l : leaving) {
            if (l->isViewLoaded() && l->view()->superview() == container.get()) l->view()->removeFromSuperview();
            l->removeFromParentViewController();
        }
        refreshBar();
        return;
    }
    if (delegate_ && to) delegate_->willShowViewController(*this, *to, animated);
    // The view loads first: a screen that hides or shows the bar as it
    // loads gets the content frame of its own bar.
    ViewPtr toView = to ? to->view() : nullptr;
    Rect content = contentFrame();
    ViewPtr fromView = from && from->isViewLoaded() ? from->view() : nullptr;
    if (toView) {
        toView->setFrame(content);
        toView->setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleHeight);
        // A push puts the new view just under the bar, above the old one; a pop puts it under the
        // outgoing view so the outgoing view slides off over it.
        if (push || !fromView)
            container->insertSubviewBelow(toView, bar_.get());
        else
            container->insertSubviewBelow(toView, fromView.get());
    }
    // Appearance callbacks start only when this controller is on screen, and are ended in done.
    if (visible) {
        if (from) from->beginAppearanceTransition(false, animated);
        if (to) to->beginAppearanceTransition(true, animated);
    }
    refreshBar();
    // A screen that hid or showed the bar as it came or went changed the
    // content frame: the incoming view ends in the new one.
    if (const Rect settled = contentFrame(); !(settled == content)) {
        content = settled;
        if (toView) toView->setFrame(content);
    }
    ViewControllerPtr self = std::static_pointer_cast<NavigationController>(shared_from_this());
    ViewControllerPtr fromKeep = from ? from->shared_from_this() : nullptr;
    ViewControllerPtr toKeep = to ? to->shared_from_this() : nullptr;
    // done holds shared pointers to this controller and both screens so they live until the
    // animation ends, even if they leave the stack meanwhile.
    auto done = [this, self, fromKeep, toKeep, fromView, visible, animated, leaving, content] {
        // The outgoing view is removed unless it is also the incoming one, and only while it is
        // still in this container.
        if (fromView && (!toKeep || fromView != toKeep->view()) && fromView->superview() == view().get())
            fromView->removeFromSuperview();
        // Resets the outgoing view's frame from its slid-away position so it is back in place if
        // shown again.
        if (fromView) fromView->setFrame(content);
        if (visible) {
            if (fromKeep) fromKeep->endAppearanceTransition();
            if (toKeep) toKeep->endAppearanceTransition();
        }
        for (auto& l : leaving) {
            // Leaving controllers stop refreshing the bar through their items.
            l->navigationItem().onChange = nullptr;
            l->removeFromParentViewController();
        }
        if (delegate_ && toKeep) delegate_->didShowViewController(*this, *toKeep, animated);
    };
    if (animated && visible && toView) {
        double w = content.width();
        if (push) {
            // Push: the new view starts one width to the right and the old one moves a third to
            // the left; at width 320 the new view starts at x 320 and the old one ends near
            // -106.7.
            toView->setFrame(content.offsetBy(w, 0));
            Animation::animateTransition(
                kPushDuration,
                [&] {
                    toView->setFrame(content);
                    if (fromView) fromView->setFrame(content.offsetBy(-w / 3, 0));
                },
                [done](bool) { done(); });
        } else {
            // A pop mirrors this: the incoming view starts a third to the left and the outgoing
            // one slides a full width right.
            toView->setFrame(content.offsetBy(-w / 3, 0));
            Animation::animateTransition(
                kPushDuration,
                [&] {
                    toView->setFrame(content);
                    if (fromView) fromView->setFrame(content.offsetBy(w, 0));
                },
                [done](bool) { done(); });
        }
    } else {
        done();
    }
}

void NavigationController::pushViewController(const ViewControllerPtr& vc, bool animated) {
    Animation::finishTransitions();
    // Null or already stacked controllers are ignored, so each controller is in the stack at most
    // once.
    if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) return;
    ViewController* from = topViewController();
    addChildViewController(vc);
    stack_.push_back(vc);
    watchItem(vc.get());
    show(from, vc.get(), true, animated, {});
}

ViewControllerPtr NavigationController::popViewController(bool animated) {
    Animation::finishTransitions();
    // The root is never popped.
    if (stack_.size() <= 1) return nullptr;
    ViewControllerPtr top = stack_.back();
    stack_.pop_back();
    show(top.get(), topViewController(), false, animated, {top});
    return top;
}

std::vector<ViewControllerPtr> NavigationController::popToViewController(const ViewController* vc, bool animated) {
    Animation::finishTransitions();
    auto it = std::find_if(stack_.begin(), stack_.end(), [&](const ViewControllerPtr& p) { return p.get() == vc; });
    // Nothing happens when vc is not stacked or is already on top.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    std::vector<ViewControllerPtr> popped(it + 1, stack_.end());
    ViewControllerPtr top = stack_.back();
    stack_.erase(it + 1, stack_.end());
    show(top.get(), topViewController(), false, animated, popped);
    return popped;
}

std::vector<ViewControllerPtr> NavigationController::popToRootViewController(bool animated) {
    if (stack_.empty()) return {};
    return popToViewController(stack_.front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<ViewControllerPtr> vcs, bool animated) {
    Animation::finishTransitions();
    ViewControllerPtr oldTop = stack_.empty() ? nullptr : stack_.back();
    std::vector<ViewControllerPtr> leaving;
    for (auto& old : stack_)
        if (std::find(vcs.begin(), vcs.end(), old) == vcs.end()) leaving.push_back(old);
    stack_.clear();
    for (auto& vc : vcs) {
        if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) continue;
        addChildViewController(vc);
        stack_.push_back(vc);
        watchItem(vc.get());
    }
    bool push = !oldTop || std::find(stack_.begin(), stack_.end(), oldTop) != stack_.end() || !leaving.empty();
    show(oldTop.get(), topViewController(), push, animated, leaving);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    if (hidden == barHidden_) return;
    barHidden_ = hidden;
    if (!bar_) return;
    Rect content = contentFrame();
    Rect barFrame{0, 0, view()->bounds().width(), NavigationBar::kHeight};
    ViewPtr top = topViewController() && topViewController()->isViewLoaded() ? topViewController()->view() : nullptr;
    // When showing, the bar is unhidden first so it is visible while it slides down; when hiding,
    // it stays visible until finish.
    if (!hidden) bar_->setHidden(false);
    auto apply = [&] {
        bar_->setFrame(hidden ? barFrame.offsetBy(0, -NavigationBar::kHeight) : barFrame);
        if (top) top->setFrame(content);
    };
    auto bar = bar_;
    // finish holds its own copy of the bar pointer and restores the bar's normal frame, so a
    // hidden bar sits in place for the next show.
    auto finish = [bar, hidden, barFrame](bool) {
        bar->setHidden(hidden);
        bar->setFrame(barFrame);
    };
    if (animated && isVisible()) {
        // Starting the bar one bar height above the top makes it slide in.
        if (!hidden) bar_->setFrame(barFrame.offsetBy(0, -NavigationBar::kHeight));
        Animation::animateTransition(0.2, apply, finish);
    } else {
        apply();
        finish(true);
    }
}

}  // namespace kest
