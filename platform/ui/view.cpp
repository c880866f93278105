/*
 * Keeps a tree of views consistent while it changes and turns geometry, tree, layout, input and
 * focus requests into state updates plus a redraw request on the enclosing window. Each view owns
 * its subviews through shared pointers in subviews_, and superview_ is a raw back pointer that
 * attach, detachFromSuperview and the destructor keep in step. Tree moves fire the window and
 * superview will/did callbacks in a fixed order. Layout requests mark layoutPending_ up the
 * superview chain so layoutIfNeeded descends only into branches that asked. Keyboard focus is one
 * process-wide weak slot shared by every view, with a flag that endEditing raises while it forces
 * a resignation.
 */
#include "platform/ui/view.h"

#include <algorithm>

#include "platform/ui/animation.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace kest {

namespace {
// Every view shares this one first-responder slot. Because it is weak, a destroyed first responder
// simply makes lock() return null.
std::weak_ptr<View>& firstResponderSlot() {
    static std::weak_ptr<View> slot;
    return slot;
}
// True only while endEditing(true) is running resignFirstResponder, so overrides that would refuse
// can read isForcingResign() and give way.
bool forcingResign = false;

// Share `delta` among the flexible parts of one axis in proportion to their
// current sizes (equally when they are all zero).
void distribute(double delta, bool flexA, double& a, bool flexB, double& b, bool flexC, double& c) {
    // Example: delta 30, with a flexible left of 10 and a flexible width of 20 while c is fixed.
    // The total is 30, so a grows by 10 and b by 20. If both flexible parts were 0, each would get
    // 15.
    int n = int(flexA) + int(flexB) + int(flexC);
    if (n == 0 || delta == 0) return;
    double total = (flexA ? a : 0) + (flexB ? b : 0) + (flexC ? c : 0);
    auto share = [&](bool flex, double v) {
        if (!flex) return 0.0;
        return total > 0 ? delta * v / total : delta / n;
    };
    double da = share(flexA, a), db = share(flexB, b), dc = share(flexC, c);
    a += da;
    b += db;
    c += dc;
}
}  // namespace

View::View(Rect frame) : frame_(frame) {}

View::~View() {
    // Subviews still held elsewhere must not keep a superview_ that points at this destroyed view.
    for (auto& s : subviews_) s->superview_ = nullptr;
}

// --- geometry ---------------------------------------------------------------

void View::setFrame(Rect frame) {
    // An unchanged frame returns early, so it records no animation, triggers no layout and calls
    // no callbacks.
    if (frame == frame_) return;
    Rect old = frame_;
    // The recorder gets the old and new frames before frame_ is overwritten, so it still has the
    // start value.
    if (Animation::isRecording()) Animation::recordFrame(this, old, frame);
    frame_ = frame;
    // Only a size change resizes subviews and requests layout; a pure move only redraws.
    // resizeSubviews needs the old size because frame_ already holds the new one.
    if (old.size != frame.size) {
        if (autoresizesSubviews_) resizeSubviews(old.size);
        needsLayout_ = true;
        markLayoutPending();
    }
    frameDidChange(old);
    markDirty();
}

// A size change keeps the frame centre fixed. For example, with centre (50,50) and new bounds of
// 40x20, the frame becomes (30,40,40,20). An origin change alone only shifts the content, so it
// only redraws.
void View::setBounds(Rect b) {
    Point c = frame_.center();
    bool moved = b.origin != boundsOrigin_;
    boundsOrigin_ = b.origin;
    if (b.size != frame_.size) {
        setFrame(Rect{c.x - b.width() / 2, c.y - b.height() / 2, b.width(), b.height()});
    } else if (moved) {
        markDirty();
    }
}

void View::setCenter(Point c) {
    setFrame(Rect{c.x - frame_.width() / 2, c.y - frame_.height() / 2, frame_.width(), frame_.height()});
}

void View::setTransform(const Transform& t) {
    if (t == transform_) return;
    if (Animation::isRecording()) Animation::recordTransform(this, transform_, t);
    transform_ = t;
    markDirty();
}

namespace {
// From a view's bounds coordinates to its superview's.
Point toSuper(const View* v, Point p) {
    // Works relative to the bounds centre so the transform pivots about the view's middle.
    // Example: bounds (0,0,100,50) with frame origin (10,20) and no transform maps (0,0) to
    // (-50,-25), then to (10,20).
    Rect b = v->bounds();
    Point rel{p.x - b.midX(), p.y - b.midY()};
    Transform t = v->transform();
    if (!t.isIdentity()) rel = t.apply(rel);
    return Point{rel.x + v->frame().midX(), rel.y + v->frame().midY()};
}
Point fromSuper(const View* v, Point p) {
    Rect b = v->bounds();
    // Exact inverse of toSuper: subtract the frame centre, undo the transform, then add back the
    // bounds centre.
    Point rel{p.x - v->frame().midX(), p.y - v->frame().midY()};
    Transform t = v->transform();
    if (!t.isIdentity()) rel = t.inverted().apply(rel);
    return Point{rel.x + b.midX(), rel.y + b.midY()};
}
Point toWindow(const View* v, Point p) {
    for (; v && v->superview(); v = v->superview()) p = toSuper(v, p);
    // The root of the tree: its frame places it on the screen, unless it is the window.
    if (v && !dynamic_cast<const Window*>(v)) p = toSuper(v, p);
    return p;
}
Point fromWindow(const View* v, Point p) {
    if (!v) return p;
    std::vector<const View*> chain;
    // Collects the chain from this view up to its root, then applies fromSuper from the root down.
    // A Window root is skipped because window coordinates are its own bounds.
    for (const View* u = v; u; u = u->superview()) chain.push_back(u);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const View* u = *it;
        if (!u->superview() && dynamic_cast<const Window*>(u)) continue;
        p = fromSuper(u, p);
    }
    return p;
}
}  // namespace

// With a null other, fromWindow returns the point unchanged, so the result is in window
// coordinates.
Point View::convertPointTo(Point p, const View* other) const { return fromWindow(other, toWindow(this, p)); }

Point View::convertPointFrom(Point p, const View* other) const { return fromWindow(this, toWindow(other, p)); }

Rect View::convertRectTo(Rect r, const View* other) const {
    Point a = convertPointTo(r.origin, other);
    Point b = convertPointTo(Point{r.maxX(), r.maxY()}, other);
    // Only two opposite corners are converted. The min and abs calls keep the size non-negative
    // when a transform flips an axis.
    return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

Rect View::convertRectFrom(Rect r, const View* other) const {
    Point a = convertPointFrom(r.origin, other);
    Point b = convertPointFrom(Point{r.maxX(), r.maxY()}, other);
    return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// --- hierarchy --------------------------------------------------------------

Window* View::window() const {
    // Climbs to the root of the tree and returns null when that root is not a Window.
    const View* v = this;
    while (v->superview_) v = v->superview_;
    return const_cast<Window*>(dynamic_cast<const Window*>(v));
}

void View::notifyWindowChange(Window* w, bool will) {
    // The callback runs on this view before its subviews, so the notification goes top-down
    // through the subtree.
    if (will)
        willMoveToWindow(w);
    else
        didMoveToWindow();
    // Copy: handlers may change the tree.
    auto subs = subviews_;
    for (auto& s : subs) s->notifyWindowChange(w, will);
}

void View::attach(const ViewPtr& v, std::size_t index) {
    // Rejects null, this view itself, and any ancestor of this view, since adding one would make a
    // cycle.
    if (!v || v.get() == this || isDescendantOf(v.get())) return;
    // detachFromSuperview may erase the last other owner, so this local reference keeps v alive
    // during the move.
    ViewPtr keep = v;  // alive while it moves
    Window* oldWindow = v->window();
    Window* newWindow = window();
    // A reorder within the same parent: the erase shifts later slots, so the index is adjusted.
    // Example: with [A,B,C], moving A to index 3 erases slot 0, lowers the index to 2 and appends,
    // giving [B,C,A].
    if (v->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), v);
        std::size_t old = std::size_t(it - subviews_.begin());
        subviews_.erase(it);
        if (index > old) --index;
        subviews_.insert(subviews_.begin() + std::ptrdiff_t(std::min(index, subviews_.size())), v);
        markDirty();
        subviewOrderChanged();
        return;
    }
    // Both windows are computed before anything moves. willMoveToWindow then precedes the
    // superview callbacks and didMoveToWindow follows them, which mirrors removeFromSuperview.
    if (oldWindow != newWindow) v->notifyWindowChange(newWindow, true);
    v->willMoveToSuperview(this);
    if (v->superview_) v->detachFromSuperview();
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(std::min(index, subviews_.size())), v);
    v->superview_ = this;
    // New views start with layoutPending_ set, so this extends the mark to the new ancestors and
    // layoutIfNeeded can reach the view.
    if (v->layoutPending_) markLayoutPending();
    v->didMoveToSuperview();
    if (oldWindow != newWindow) v->notifyWindowChange(newWindow, false);
    didAddSubview(v.get());
    markDirty();
    subviewOrderChanged();
}

void View::detachFromSuperview() {
    View* sup = superview_;
    if (!sup) return;
    sup->willRemoveSubview(this);
    auto& s = sup->subviews_;
    auto it = std::find_if(s.begin(), s.end(), [this](const ViewPtr& p) { return p.get() == this; });
    // The back pointer is cleared and the old superview is marked dirty before the erase, because
    // once this is detached its own window() could no longer find the window.
    superview_ = nullptr;
    sup->markDirty();
    if (it != s.end()) s.erase(it);  // may destroy *this if nobody else holds it: do it last
}

void View::addSubview(const ViewPtr& v) { attach(v, subviews_.size()); }

void View::insertSubview(const ViewPtr& v, std::size_t index) { attach(v, index); }

void View::insertSubviewAbove(const ViewPtr& v, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& p) { return p.get() == sibling; });
    // An unknown sibling puts the view on top.
    attach(v, it == subviews_.end() ? subviews_.size() : std::size_t(it - subviews_.begin()) + 1);
}

void View::insertSubviewBelow(const ViewPtr& v, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& p) { return p.get() == sibling; });
    // An unknown sibling puts the view at the bottom.
    attach(v, it == subviews_.end() ? 0 : std::size_t(it - subviews_.begin()));
}

void View::bringSubviewToFront(const View* v) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& p) { return p.get() == v; });
    if (it == subviews_.end()) return;
    // Holds the view alive between the erase and the reinsertion.
    ViewPtr keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
    markDirty();
    subviewOrderChanged();
}

void View::sendSubviewToBack(const View* v) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& p) { return p.get() == v; });
    if (it == subviews_.end()) return;
    ViewPtr keep = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), keep);
    markDirty();
    subviewOrderChanged();
}

void View::exchangeSubviews(std::size_t a, std::size_t b) {
    // Out-of-range indices are ignored; equal indices swap a slot with itself but still mark
    // dirty.
    if (a >= subviews_.size() || b >= subviews_.size()) return;
    std::swap(subviews_[a], subviews_[b]);
    markDirty();
    subviewOrderChanged();
}

void View::removeFromSuperview() {
    if (!superview_) return;
    // detachFromSuperview may drop the last owner, so this keeps the view alive. shared_from_this
    // requires the view to be owned by a shared_ptr.
    ViewPtr keep = shared_from_this();
    Window* oldWindow = window();
    if (oldWindow) {
        // A first responder inside this subtree is forced to resign before the subtree leaves its
        // window.
        if (View* fr = currentFirstResponder(); fr && fr->isDescendantOf(this)) fr->endEditing(true);
        notifyWindowChange(nullptr, true);
    }
    willMoveToSuperview(nullptr);
    detachFromSuperview();
    didMoveToSuperview();
    if (oldWindow) notifyWindowChange(nullptr, false);
}

void View::removeAllSubviews() {
    // Iterates over a copy because each removeFromSuperview erases from subviews_.
    auto subs = subviews_;
    for (auto& s : subs) s->removeFromSuperview();
}

bool View::isDescendantOf(const View* ancestor) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == ancestor) return true;
    return false;
}

View* View::viewWithTag(int tag) {
    // Depth-first search that checks this view first. Since the default tag is 0, viewWithTag(0)
    // returns this view unless it was given another tag.
    if (tag_ == tag) return this;
    for (auto& s : subviews_)
        if (View* v = s->viewWithTag(tag)) return v;
    return nullptr;
}

// --- appearance -------------------------------------------------------------

void View::setHidden(bool h) {
    if (h == hidden_) return;
    hidden_ = h;
    if (h) {
        // Hiding ends editing inside the subtree, because a hidden field cannot keep keyboard
        // focus.
        if (View* fr = currentFirstResponder(); fr && fr->isDescendantOf(this)) fr->endEditing(true);
    }
    markDirty();
}

void View::setAlpha(double a) {
    // The value is clamped before the comparison, so setting 1.5 on a view whose alpha is already
    // 1 does nothing.
    a = std::clamp(a, 0.0, 1.0);
    if (a == alpha_) return;
    if (Animation::isRecording()) Animation::recordAlpha(this, alpha_, a);
    alpha_ = a;
    markDirty();
}

void View::setBackgroundColor(const Color& c) {
    if (c == background_) return;
    background_ = c;
    markDirty();
}

void View::setClipsToBounds(bool c) {
    clips_ = c;
    markDirty();
}

void View::setCornerRadius(double r) {
    cornerRadius_ = r;
    markDirty();
}

void View::setBorderWidth(double w) {
    borderWidth_ = w;
    markDirty();
}

void View::setBorderColor(const Color& c) {
    borderColor_ = c;
    markDirty();
}

void View::setContentMode(ContentMode m) {
    contentMode_ = m;
    markDirty();
}

// Display overrides set by animations; passing nullopt returns the renderer to the model value.
void View::setDisplayFrame(std::optional<Rect> f) {
    displayFrame_ = f;
    markDirty();
}

void View::setDisplayAlpha(std::optional<double> a) {
    displayAlpha_ = a;
    markDirty();
}

void View::setDisplayTransform(std::optional<Transform> t) {
    displayTransform_ = t;
    markDirty();
}

void View::draw(Graphics&, Rect) {}

void View::setNeedsDisplay() { markDirty(); }

void View::markDirty() {
    // Walks to the root on each call and does nothing for a view that is not in a window.
    if (Window* w = window()) w->setNeedsDisplayFlag();
}

bool View::isVisibleOnScreen() const {
    const View* v = this;
    for (; v; v = v->superview_) {
        // Uses the same 0.01 alpha threshold as hitTest, so a nearly transparent ancestor hides
        // the whole branch.
        if (v->hidden_ || v->alpha_ <= 0.01) return false;
        if (!v->superview_) break;
    }
    // After the loop, v is the root, and the view counts as on screen only when that root is a
    // Window.
    return v && dynamic_cast<const Window*>(v);
}

// --- layout -----------------------------------------------------------------

void View::resizeSubviews(Size oldSize) {
    // Example: with an old width of 100, a subview at x 10 and width 30 has a right margin of 60.
    // If the width grows by 50 and the mask is FlexibleWidth|FlexibleRightMargin, the width gains
    // 50*30/90 and the left edge stays at 10.
    double dw = frame_.width() - oldSize.width, dh = frame_.height() - oldSize.height;
    for (auto& s : subviews_) {
        unsigned m = s->autoresizing_;
        if (m == Autoresize::None) continue;
        Rect f = s->frame_;
        double left = f.x(), width = f.width(), right = oldSize.width - f.maxX();
        distribute(dw, m & Autoresize::FlexibleLeftMargin, left, m & Autoresize::FlexibleWidth, width,
                   m & Autoresize::FlexibleRightMargin, right);
        double top = f.y(), height = f.height(), bottom = oldSize.height - f.maxY();
        distribute(dh, m & Autoresize::FlexibleTopMargin, top, m & Autoresize::FlexibleHeight, height,
                   m & Autoresize::FlexibleBottomMargin, bottom);
        // A shrinking superview can push a negative share, so sizes are floored at 0. The
        // subview's own setFrame may then autoresize its own children in turn.
        s->setFrame(Rect{left, top, std::max(0.0, width), std::max(0.0, height)});
    }
}

void View::sizeToFit() {
    Size s = sizeThatFits(frame_.size);
    // Only the size changes; the origin stays where it is.
    setFrame(Rect{frame_.origin, s});
}

void View::setNeedsLayout() {
    needsLayout_ = true;
    markLayoutPending();
    markDirty();
}

void View::markLayoutPending() {
    // Stops at the first ancestor that is already marked, because marked views have marked
    // ancestors.
    for (View* v = this; v && !v->layoutPending_; v = v->superview_) v->layoutPending_ = true;
}

void View::layoutIfNeeded() {
    // A view whose tree asks for nothing is passed over whole: a laid-out
    // window of thousands of views costs nothing to lay out again.
    if (!layoutPending_) return;
    // The flags are cleared before layoutSubviews runs, so a setNeedsLayout made during it
    // re-marks the tree for the next pass instead of being lost.
    layoutPending_ = false;
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSubviews();
    }
    // Iterates over a copy because layoutSubviews and its callbacks may change subviews_.
    auto subs = subviews_;
    for (auto& s : subs) s->layoutIfNeeded();
}

// --- input ------------------------------------------------------------------

bool View::pointInside(Point p) const { return bounds().contains(p); }

View* View::hitTest(Point p) {
    // A hidden, non-interactive or nearly transparent view is skipped together with its whole
    // subtree. A point outside the bounds never reaches the subviews.
    if (hidden_ || !interaction_ || alpha_ <= 0.01) return nullptr;
    if (!pointInside(p)) return nullptr;
    // The last subview is drawn on top, so it is tested first, with the point converted into that
    // subview's bounds coordinates.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* s = it->get();
        if (View* hit = s->hitTest(fromSuper(s, p))) return hit;
    }
    return this;
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> g) {
    if (!g) return;
    // The recognizer is given this view as its target; removeGestureRecognizer detaches it with
    // null.
    g->attach(this);
    gestures_.push_back(std::move(g));
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
    auto it = std::find_if(gestures_.begin(), gestures_.end(), [&](auto& p) { return p.get() == g; });
    if (it == gestures_.end()) return;
    (*it)->attach(nullptr);
    gestures_.erase(it);
}

View* View::currentFirstResponder() { return firstResponderSlot().lock().get(); }

bool View::isForcingResign() { return forcingResign; }

bool View::isFirstResponder() const { return currentFirstResponder() == this; }

bool View::becomeFirstResponder() {
    // The current responder must resign first; if it refuses, focus stays where it is and this
    // returns false.
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (View* cur = currentFirstResponder())
        if (!cur->resignFirstResponder()) return false;
    firstResponderSlot() = weak_from_this();
    markDirty();
    return true;
}

bool View::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    // The base class always gives up focus, while overrides may refuse.
    firstResponderSlot().reset();
    markDirty();
    return true;
}

bool View::endEditing(bool force) {
    View* fr = currentFirstResponder();
    if (!fr || !fr->isDescendantOf(this)) return true;
    // The outer value is saved and restored, so a nested endEditing call cannot turn off an
    // enclosing forced resignation.
    bool outer = forcingResign;
    forcingResign = force;
    fr->resignFirstResponder();
    forcingResign = outer;
    // With force, the slot is cleared even when an override refused to resign.
    if (force && fr->isFirstResponder()) firstResponderSlot().reset();
    return !fr->isFirstResponder();
}

Responder* View::nextResponder() const {
    if (viewController_) return viewController_;
    return superview_;
}

}  // namespace kest
