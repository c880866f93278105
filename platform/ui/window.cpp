/*
 * Turns raw pointer and key input into touches, gesture-recognizer calls and text edits for the
 * view tree, and keeps alert views above the window's other subviews. A touch begins in touchDown,
 * which hit-tests, counts taps, collects the recognizers from the hit view up through its
 * ancestors and holds the hit view in tracking_. touchMove and touchUp then feed the recognizers
 * before the view, and once a recognizer that cancels touches has recognized, the view gets a
 * cancel instead of its event. touch_, tracking_ and gestures_ carry the touch between these calls
 * and are cleared on up or cancel. Key methods go to the first responder, which is held alive for
 * the call.
 */
#include "platform/ui/window.h"

#include <cmath>

#include "platform/foundation/run_loop.h"
#include "platform/services/pasteboard.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/view_controller.h"

namespace kest {

namespace {
// A down counts as the next tap of a series when it comes at most 0.35 seconds after the previous
// up and at most 20 points from where that up was.
constexpr double kDoubleTapInterval = 0.35;
constexpr double kDoubleTapDistance = 20;

// The focused view, held while it handles a key: what its handlers do (a
// delegate closing the screen) may release the last other reference to it.
// A key lands on settled screens: a transition in flight ends first.
ViewPtr focusedView() {
    Animation::finishTransitions();
    View* fr = View::currentFirstResponder();
    return fr ? fr->shared() : nullptr;
}
}  // namespace

Window::Window(Rect frame) : View(frame) { setBackgroundColor(Color::black()); }

Window::~Window() = default;

void Window::subviewOrderChanged() {
    if (raisingAlerts_) return;
    const std::vector<ViewPtr>& all = subviews();
    std::vector<View*> alerts;
    for (const ViewPtr& sub : all)
        if (dynamic_cast<AlertView*>(sub.get())) alerts.push_back(sub.get());
    // Done when the alerts are the topmost views already.
    std::size_t top = all.size() - alerts.size();
    bool onTop = true;
    // Compares the last alerts.size() subviews with the alerts in order. With subviews [root,
    // alertA, toast] and one alert, top is 2 and all[2] is the toast, not alertA, so the alerts
    // are raised. With no alerts the loop is empty and nothing moves.
    for (std::size_t i = top; i < all.size() && onTop; ++i) onTop = all[i].get() == alerts[i - top];
    if (onTop) return;
    // In their own order, above everything else.
    raisingAlerts_ = true;
    for (View* alert : alerts) bringSubviewToFront(alert);
    raisingAlerts_ = false;
}

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
    if (vc == root_) return;
    auto old = root_;
    // Appearance callbacks go out only while the window is key. Before that, makeKeyAndVisible
    // sends the new root its appearance instead.
    if (old && key_) old->beginAppearanceTransition(false, false);
    if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
    root_ = std::move(vc);
    if (root_) {
        const ViewPtr& v = root_->view();
        v->setFrame(Application::shared().applicationFrame());
        // Index 0 puts the root's view below every other subview, so alerts already shown stay
        // above it.
        insertSubview(v, 0);
        if (key_) root_->beginAppearanceTransition(true, false);
    }
    if (old && key_) old->endAppearanceTransition();
    if (root_ && key_) root_->endAppearanceTransition();
}

void Window::makeKeyAndVisible() {
    // A second call does nothing, so the root never gets a second appearance.
    if (key_) return;
    key_ = true;
    setHidden(false);
    if (root_) {
        root_->beginAppearanceTransition(true, false);
        root_->endAppearanceTransition();
    }
    setNeedsDisplayFlag();
}

void Window::layoutTree() { layoutIfNeeded(); }

Responder* Window::nextResponder() const { return &Application::shared(); }

View* Window::viewAt(Point p) {
    layoutTree();
    return hitTest(p);
}

bool Window::feedGestures(TouchPhase phase) {
    bool cancel = false;
    auto list = gestures_;  // actions may change the tree and the list
    for (auto& g : list) {
        if (!g->isEnabled()) continue;
        switch (phase) {
            case TouchPhase::Began: g->touchBegan(touch_); break;
            case TouchPhase::Moved: g->touchMoved(touch_); break;
            case TouchPhase::Ended: g->touchEnded(touch_); break;
            case TouchPhase::Cancelled: g->touchCancelled(touch_); break;
        }
        // Every enabled recognizer still gets the phase after one has cancelled. The result is
        // true if any one of them both recognized and cancels touches.
        if (g->hasRecognized() && g->cancelsTouchesInView()) cancel = true;
    }
    return cancel;
}

void Window::sendToView(TouchPhase phase) {
    // Once the view has had its cancel, it gets nothing more for this touch.
    if (!tracking_ || touchCancelledForView_) return;
    ViewPtr v = tracking_;  // alive while it handles the touch
    touch_.phase = phase;
    switch (phase) {
        case TouchPhase::Began: v->touchesBegan(touch_); break;
        case TouchPhase::Moved: v->touchesMoved(touch_); break;
        case TouchPhase::Ended: v->touchesEnded(touch_); break;
        case TouchPhase::Cancelled:
            touchCancelledForView_ = true;
            v->touchesCancelled(touch_);
            break;
    }
}

void Window::touchDown(Point p) {
    // A touch lands on settled screens: a transition in flight ends first.
    Animation::finishTransitions();
    // A touch still tracked is cancelled first, so its view and recognizers see it end before the
    // new one starts.
    if (tracking_) touchCancel();
    layoutTree();
    double now = RunLoop::main().now();
    Point d = p - lastTapPoint_;
    // lastTapTime_ is -1 before any up. Example: an up at (100,100) at t=1.0 and a down at
    // (110,105) at t=1.2 are about 11.2 points and 0.2 s apart, so tapCount_ goes from 1 to 2.
    if (lastTapTime_ >= 0 && now - lastTapTime_ <= kDoubleTapInterval && std::hypot(d.x, d.y) <= kDoubleTapDistance)
        ++tapCount_;
    else
        tapCount_ = 1;
    View* hit = hitTest(p);
    // Each down starts from a fresh Touch, so no field of the previous touch carries over.
    touch_ = Touch{};
    touch_.phase = TouchPhase::Began;
    touch_.windowLocation = touch_.previousWindowLocation = touch_.startWindowLocation = p;
    touch_.tapCount = tapCount_;
    touch_.numberOfTouches = fingers_;
    touch_.timestamp = now;
    touch_.view = hit;
    touchCancelledForView_ = false;
    gestures_.clear();
    // A down that hits no view leaves tracking_ empty, so the moves and the up that follow are
    // ignored.
    if (!hit) return;
    tracking_ = hit->shared();
    // Recognizers of the view and of its ancestors, deepest first.
    for (View* v = hit; v; v = v->superview())
        for (auto& g : v->gestureRecognizers())
            if (g->isEnabled() && (!g->shouldReceiveTouch || g->shouldReceiveTouch(touch_))) gestures_.push_back(g);
    // The Began result is not used. The view always gets Began, after the recognizers.
    feedGestures(TouchPhase::Began);
    sendToView(TouchPhase::Began);
}

void Window::touchMove(Point p) {
    if (!tracking_) return;
    Animation::finishTransitions();
    touch_.previousWindowLocation = touch_.windowLocation;
    touch_.windowLocation = p;
    touch_.timestamp = RunLoop::main().now();
    touch_.phase = TouchPhase::Moved;
    bool cancel = feedGestures(TouchPhase::Moved);
    if (cancel)
        sendToView(TouchPhase::Cancelled);
    else
        sendToView(TouchPhase::Moved);
}

void Window::touchUp(Point p) {
    if (!tracking_) return;
    Animation::finishTransitions();
    touch_.previousWindowLocation = touch_.windowLocation;
    touch_.windowLocation = p;
    touch_.timestamp = RunLoop::main().now();
    touch_.phase = TouchPhase::Ended;
    bool cancel = feedGestures(TouchPhase::Ended);
    if (cancel)
        sendToView(TouchPhase::Cancelled);
    else
        sendToView(TouchPhase::Ended);
    // Only an up records time and place for tap counting; a cancelled touch leaves them as they
    // were.
    lastTapTime_ = touch_.timestamp;
    lastTapPoint_ = p;
    tracking_.reset();
    gestures_.clear();
}

void Window::touchCancel() {
    if (!tracking_) return;
    touch_.phase = TouchPhase::Cancelled;
    // Here the recognizers' result is not needed: the view gets a cancel anyway, unless it already
    // had one.
    feedGestures(TouchPhase::Cancelled);
    sendToView(TouchPhase::Cancelled);
    tracking_.reset();
    gestures_.clear();
}

void Window::tap(Point p) {
    touchDown(p);
    touchUp(p);
}

void Window::twoFingerTap(Point p) {
    // fingers_ is read only in touchDown, so resetting it before touchUp makes only this touch a
    // two-finger one.
    fingers_ = 2;
    touchDown(p);
    fingers_ = 1;
    touchUp(p);
}

void Window::drag(Point from, Point to, int steps) {
    touchDown(from);
    // With steps below 1, one move is made. From (0,0) to (100,0) in 5 steps, the moves are at x =
    // 20, 40, 60, 80 and 100, so the last one lands on `to`.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        double t = double(i) / steps;
        touchMove(Point{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    touchUp(to);
}

bool Window::typeText(const std::string& text) {
    ViewPtr fr = focusedView();
    if (!fr) return false;
    fr->insertText(text);
    return true;
}

bool Window::pressReturn() { return typeText("\n"); }

bool Window::pressBackspace() {
    ViewPtr fr = focusedView();
    if (!fr) return false;
    fr->deleteBackward();
    return true;
}

bool Window::selectAll() {
    ViewPtr fr = focusedView();
    if (!fr) return false;
    fr->selectAll();
    return true;
}

bool Window::moveCaret(View::CaretMove move) {
    ViewPtr fr = focusedView();
    // False both when nothing has the focus and when the view reports that the caret did not move.
    return fr && fr->moveCaret(move);
}

bool Window::copySelection() {
    ViewPtr fr = focusedView();
    if (!fr) return false;
    // Nothing selected leaves the pasteboard as it was, yet the call still returns true.
    if (std::optional<std::string> text = fr->selectedText()) Pasteboard::general().setString(*text);
    return true;
}

bool Window::paste() {
    ViewPtr fr = focusedView();
    if (!fr) return false;
    const std::string text = Pasteboard::general().string();
    // An empty pasteboard inserts nothing but still counts as handled.
    if (!text.empty()) fr->insertPastedText(text);
    return true;
}

bool Window::composeMarkedText(const std::string& text) {
    ViewPtr fr = focusedView();
    if (!fr) return false;
    fr->setMarkedText(text);
    return true;
}

bool Window::commitMarkedText() {
    ViewPtr fr = focusedView();
    if (!fr) return false;
    fr->unmarkText();
    return true;
}

}  // namespace kest
