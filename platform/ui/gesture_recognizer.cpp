/*
 * Runs the state machines of the gesture recognizers as the window feeds them a touch's begin,
 * moves, end or cancel. Each override calls the base first, so touch_ holds the latest touch
 * before the recognizer measures its window distance from the start point against its threshold.
 * The base resets state on touchBegan, and fire sets the state and the recognized flag before
 * calling the action. A tap fails past its slop, a swipe fires once on the first move or lift that
 * qualifies, a pan begins past its threshold, and a long press arms a main run loop timer at touch
 * begin.
 */
#include "platform/ui/gesture_recognizer.h"

#include <cmath>

#include "platform/foundation/run_loop.h"
#include "platform/ui/view.h"

namespace kest {

namespace {
// Strictly greater fails: a touch that moved exactly 10 points still taps.
constexpr double kTapSlop = 10;
constexpr double kSwipeMinimum = 30;
constexpr double kPanThreshold = 10;
}  // namespace

GestureRecognizer::GestureRecognizer(Action action) : action_(std::move(action)) {}

Point GestureRecognizer::locationIn(const View* v) const { return touch_.locationIn(v); }

// The state is set before the action runs, so the action reads the new state; recognized_ stays
// true until the next touchBegan.
void GestureRecognizer::fire(GestureState s) {
    state_ = s;
    recognized_ = true;
    if (action_) {
        // The copy keeps the running callable alive while setAction replaces action_.
        Action a = action_;  // the action may replace itself
        a(*this);
    }
}

// Every new touch starts from Possible, even after the previous one failed or ended.
void GestureRecognizer::touchBegan(const Touch& t) {
    touch_ = t;
    state_ = GestureState::Possible;
    recognized_ = false;
}

void GestureRecognizer::touchMoved(const Touch& t) { touch_ = t; }

void GestureRecognizer::touchEnded(const Touch& t) { touch_ = t; }

void GestureRecognizer::touchCancelled(const Touch& t) {
    touch_ = t;
    // Only an in-progress gesture reports Cancelled to its action; one still Possible just fails,
    // with no call.
    if (state_ == GestureState::Began || state_ == GestureState::Changed)
        fire(GestureState::Cancelled);
    else
        fail();
}

void TapGestureRecognizer::touchMoved(const Touch& t) {
    GestureRecognizer::touchMoved(t);
    Point d = t.windowLocation - t.startWindowLocation;
    if (std::hypot(d.x, d.y) > kTapSlop) fail();
}

void TapGestureRecognizer::touchEnded(const Touch& t) {
    GestureRecognizer::touchEnded(t);
    // A tap that failed by moving too far stays failed even if the finger comes back within the
    // slop before lifting.
    if (state() == GestureState::Failed) return;
    Point d = t.windowLocation - t.startWindowLocation;
    if (std::hypot(d.x, d.y) > kTapSlop) {
        fail();
        return;
    }
    // The count must match exactly: with 2 required, a three-finger touch fails.
    if (t.numberOfTouches != numberOfTouchesRequired) {
        fail();
        return;
    }
    // With numberOfTapsRequired 2, a lift whose tapCount is 1 neither fires nor fails; the state
    // stays Possible until the next touchBegan.
    if (t.tapCount >= numberOfTapsRequired) fire(GestureState::Ended);
}

SwipeGestureRecognizer::SwipeGestureRecognizer(Action action, unsigned directions)
    : GestureRecognizer(std::move(action)), direction(directions) {}

bool SwipeGestureRecognizer::check(const Touch& t) {
    // Refusing once failed or recognised means one stroke fires the action at most once, whether
    // on a move or the lift.
    if (state() == GestureState::Failed || hasRecognized()) return false;
    Point d = t.windowLocation - t.startWindowLocation;
    unsigned dir = 0;
    // One axis must reach 30 points and exceed twice the other: d=(40,15) gives SwipeRight,
    // d=(40,25) gives no direction since neither test holds.
    if (std::abs(d.x) >= kSwipeMinimum && std::abs(d.x) > 2 * std::abs(d.y))
        dir = d.x > 0 ? SwipeRight : SwipeLeft;
    else if (std::abs(d.y) >= kSwipeMinimum && std::abs(d.y) > 2 * std::abs(d.x))
        dir = d.y > 0 ? SwipeDown : SwipeUp;
    // A stroke in an unallowed direction only returns false; during moves it keeps waiting, and on
    // lift touchEnded fails it.
    if (dir == 0 || !(dir & direction)) return false;
    recognizedDirection_ = dir;
    fire(GestureState::Ended);
    return true;
}

void SwipeGestureRecognizer::touchMoved(const Touch& t) {
    GestureRecognizer::touchMoved(t);
    check(t);
}

void SwipeGestureRecognizer::touchEnded(const Touch& t) {
    GestureRecognizer::touchEnded(t);
    // A swipe already fired during a move stays Ended rather than failing at lift.
    if (!check(t) && !hasRecognized()) fail();
}

void PanGestureRecognizer::touchMoved(const Touch& t) {
    GestureRecognizer::touchMoved(t);
    if (state() == GestureState::Failed) return;
    if (state() == GestureState::Possible) {
        Point d = t.windowLocation - t.startWindowLocation;
        // The threshold is inclusive: a move of (6,8), exactly 10 points, fires Began; every later
        // move fires Changed with no distance test.
        if (std::hypot(d.x, d.y) >= kPanThreshold) fire(GestureState::Began);
        return;
    }
    fire(GestureState::Changed);
}

void PanGestureRecognizer::touchEnded(const Touch& t) {
    GestureRecognizer::touchEnded(t);
    // A lift before the threshold fails without calling the action.
    if (state() == GestureState::Began || state() == GestureState::Changed)
        fire(GestureState::Ended);
    else
        fail();
}

void PanGestureRecognizer::touchCancelled(const Touch& t) { GestureRecognizer::touchCancelled(t); }

Point PanGestureRecognizer::translationIn(const View* v) const {
    // Both the current and the start window positions go through locationIn for v; with v null, a
    // start of (100,100) and a touch at (130,90) give (30,-10).
    Point a = touch_.locationIn(v);
    Touch start = touch_;
    start.windowLocation = touch_.startWindowLocation;
    Point b = start.locationIn(v);
    return a - b;
}

LongPressGestureRecognizer::~LongPressGestureRecognizer() { stopTimer(); }

void LongPressGestureRecognizer::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void LongPressGestureRecognizer::touchBegan(const Touch& t) {
    GestureRecognizer::touchBegan(t);
    // Stopping first keeps a timer from the previous touch from firing Began for this one.
    stopTimer();
    // The recognizer outlives its timer: both go when the view drops it.
    timer_ = RunLoop::main().addTimer(minimumPressDuration, false, [this](Timer&) {
        // The handle is dropped as the timer fires, so a later stopTimer has nothing left to
        // invalidate.
        timer_.reset();
        // A disabled recognizer does not fire here but stays Possible, so its lift then fails it.
        if (state() == GestureState::Possible && isEnabled()) fire(GestureState::Began);
    });
}

void LongPressGestureRecognizer::touchMoved(const Touch& t) {
    GestureRecognizer::touchMoved(t);
    if (state() == GestureState::Began || state() == GestureState::Changed) {
        fire(GestureState::Changed);
        return;
    }
    Point d = t.windowLocation - t.startWindowLocation;
    // Before Began, drifting more than 10 points fails the press and stops its timer; once Began,
    // movement is unlimited.
    if (std::hypot(d.x, d.y) > kAllowableMovement) {
        stopTimer();
        fail();
    }
}

void LongPressGestureRecognizer::touchEnded(const Touch& t) {
    GestureRecognizer::touchEnded(t);
    // A lift before the timer fires finds the state Possible and fails; stopping the timer keeps
    // Began from firing after the finger is gone.
    stopTimer();
    if (state() == GestureState::Began || state() == GestureState::Changed)
        fire(GestureState::Ended);
    else
        fail();
}

void LongPressGestureRecognizer::touchCancelled(const Touch& t) {
    stopTimer();
    GestureRecognizer::touchCancelled(t);
}

}  // namespace kest
