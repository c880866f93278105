/*
 * Connects a screen's controller to its lazily made root view, to parent and child controllers,
 * and to one modally presented controller in each direction. view() loads the root view on first
 * use, and appearance runs through Appearing or Disappearing to Appeared or Disappeared, passing
 * each step to appearanceChildren(). To present, it finds the topmost host, adds the new view to
 * the application window and begins both transitions. It then ends both in one completion, which
 * runs after the slide animation or at once. Dismissal reverses this and removes the view in that
 * completion.
 */
#include "platform/ui/view_controller.h"

#include <algorithm>

#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace kest {

// Each setter stores its value and then calls changed(), so observers see the new value.
void NavigationItem::setTitle(std::string t) {
    title_ = std::move(t);
    changed();
}
void NavigationItem::setTitleView(std::shared_ptr<View> v) {
    titleView_ = std::move(v);
    changed();
}
void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    left_ = std::move(item);
    changed();
}
void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    right_ = std::move(item);
    changed();
}
void NavigationItem::setHidesBackButton(bool h) {
    hidesBack_ = h;
    changed();
}

ViewController::ViewController() = default;

// Clears every back pointer that other objects hold to this controller, namely in its view, its
// children and the controller it presented.
ViewController::~ViewController() {
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
    for (auto& c : children_) c->parent_ = nullptr;
    if (presented_ && presented_->presenting_ == this) presented_->presenting_ = nullptr;
}

const ViewPtr& ViewController::view() {
    // Lazy load: if loadView leaves no view, a plain view sized to the application frame is used,
    // and viewDidLoad runs once either way.
    if (!view_) {
        loadView();
        if (!view_) setView(std::make_shared<View>(Rect{Point{}, Application::shared().applicationFrame().size}));
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(ViewPtr v) {
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
    view_ = std::move(v);
    if (view_) view_->setViewController(this);
}

void ViewController::loadView() {
    auto v = std::make_shared<View>(Rect{Point{}, Application::shared().applicationFrame().size});
    v->setBackgroundColor(Color::white());
    // Flexible width and height let the root view follow its superview's size through
    // autoresizing.
    v->setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleHeight);
    setView(v);
}

void ViewController::setTitle(std::string t) {
    title_ = t;
    navItem_.setTitle(std::move(t));
}

void ViewController::addChildViewController(const ViewControllerPtr& child) {
    if (!child || child.get() == this) return;
    if (child->parent_ == this) return;
    // child may refer to an element of its old parent's children_, which
    // removeFromParentViewController erases, so this copy keeps it alive.
    ViewControllerPtr keep = child;
    child->removeFromParentViewController();
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
    ViewController* p = parent_;
    if (!p) return;
    parent_ = nullptr;
    auto& c = p->children_;
    // The erase-remove idiom drops every entry for this controller.
    c.erase(std::remove_if(c.begin(), c.end(), [this](const ViewControllerPtr& x) { return x.get() == this; }),
            c.end());
}

NavigationController* ViewController::navigationController() const {
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* n = dynamic_cast<NavigationController*>(p)) return n;
    return nullptr;
}

Responder* ViewController::nextResponder() const {
    // Events go to the superview first, then the parent controller, then the presenting
    // controller.
    if (view_ && view_->superview()) return view_->superview();
    if (parent_) return parent_;
    if (presenting_) return presenting_;
    return nullptr;
}

// --- appearance ---------------------------------------------------------------

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        // A repeated begin in the same direction is ignored. view() forces the view to load before
        // viewWillAppear.
        if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing) return;
        view();
        appearingAnimated_ = animated;
        viewWillAppear(animated);
        appearance_ = Appearance::Appearing;
    } else {
        if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return;
        appearingAnimated_ = animated;
        viewWillDisappear(animated);
        appearance_ = Appearance::Disappearing;
    }
    // Children begin the same transition after this controller's own callback.
    for (ViewController* c : appearanceChildren()) c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    // Only an in-progress transition is finished; otherwise it returns without touching the
    // children.
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(appearingAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(appearingAnimated_);
    } else {
        return;
    }
    for (ViewController* c : appearanceChildren()) c->endAppearanceTransition();
}

// --- modal presentation ---------------------------------------------------------

namespace {
// The window's direct subview that holds `v` (or null).
View* windowChildHolding(View* v, Window* w) {
    // Example: for a button in a root view that is directly in window w, this returns that root
    // view.
    for (; v; v = v->superview())
        if (v->superview() == w) return v;
    return nullptr;
}
}  // namespace

void ViewController::presentViewController(const ViewControllerPtr& vc, bool animated,
                                           std::function<void()> completion) {
    // A running transition is completed first so that its completion updates presented_ before the
    // host is searched.
    Animation::finishTransitions();
    if (!vc || vc.get() == this) return;
    ViewController* host = this;
    while (host->parent_) host = host->parent_;
    while (host->presented_) host = host->presented_.get();
    // Refuses a controller that is already presented somewhere or is the host itself.
    if (vc->presenting_ || vc.get() == host) return;  // already shown
    ViewControllerPtr hostKeep = host->shared_from_this();
    host->presented_ = vc;
    vc->presenting_ = host;

    Window* w = Application::shared().window().get();
    Rect target = Application::shared().applicationFrame();
    const ViewPtr& v = vc->view();
    v->setFrame(target);
    // The new view goes directly above the host's top-level view in the window, or on top when the
    // host has none loaded.
    View* below = host->isViewLoaded() ? windowChildHolding(host->view().get(), w) : nullptr;
    if (below)
        w->insertSubviewAbove(v, below);
    else
        w->addSubview(v);

    // Both transitions begin now, and done ends them, the host first, after the animation or at
    // once.
    vc->beginAppearanceTransition(true, animated);
    host->beginAppearanceTransition(false, animated);
    auto done = [vc, hostKeep, completion = std::move(completion)] {
        hostKeep->endAppearanceTransition();
        vc->endAppearanceTransition();
        if (completion) completion();
    };
    if (animated) {
        // When animated, the view starts one window height below its target and slides up into
        // place.
        v->setFrame(target.offsetBy(0, w->bounds().height()));
        Animation::animateTransition(
            kModalDuration, [&] { v->setFrame(target); }, [done](bool) { done(); });
    } else {
        done();
    }
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    Animation::finishTransitions();
    // Find the screen that presented: this one, or the presenter of this one
    // (or of the container holding it).
    ViewController* host = nullptr;
    // Climbs the parents until one has presented something (it is the host) or was presented (its
    // presenter is the host).
    for (ViewController* c = this; c && !host; c = c->parent_) {
        if (c->presented_)
            host = c;
        else if (c->presenting_)
            host = c->presenting_;
    }
    // When nothing is presented, the completion still runs so callers are not left waiting.
    if (!host || !host->presented_) {
        if (completion) completion();
        return;
    }
    ViewControllerPtr hostKeep = host->shared_from_this();
    ViewControllerPtr vc = host->presented_;
    // Anything presented on top of it goes at once.
    if (vc->presented_) vc->dismissViewController(false);

    vc->beginAppearanceTransition(false, animated);
    host->beginAppearanceTransition(true, animated);
    auto done = [vc, hostKeep, completion = std::move(completion)] {
        // The host link is cleared only if it still points at vc, since another presentation may
        // have replaced it.
        if (vc->isViewLoaded()) vc->view()->removeFromSuperview();
        if (hostKeep->presented_ == vc) hostKeep->presented_.reset();
        vc->presenting_ = nullptr;
        vc->endAppearanceTransition();
        hostKeep->endAppearanceTransition();
        if (completion) completion();
    };
    if (animated && vc->isViewLoaded()) {
        const ViewPtr& v = vc->view();
        // Slides the view down by the screen height before done removes it.
        double h = Application::shared().screenBounds().height();
        Rect end = v->frame().offsetBy(0, h);
        Animation::animateTransition(
            kModalDuration, [&] { v->setFrame(end); }, [done](bool) { done(); });
    } else {
        done();
    }
}

}  // namespace kest
