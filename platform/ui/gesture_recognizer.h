#pragma once

#include <functional>
#include <memory>

#include "platform/ui/geometry.h"
#include "platform/ui/responder.h"

namespace kest {

class Timer;
class View;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

// Watches the touches that fall in its view (or a subview) and calls its
// action when it recognises its gesture. The window feeds it the touches
// before the views get them; a recognised gesture that cancelsTouchesInView
// turns the view's touch end into a cancel.
class GestureRecognizer {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer() = default;

    void setAction(Action a) { action_ = std::move(a); }
    View* view() const { return view_; }
    GestureState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool c) { cancelsTouches_ = c; }
    // Optional filter: asked when a touch begins; false ignores that touch.
    std::function<bool(const Touch&)> shouldReceiveTouch;

    // Location of the current touch in `v` (window points if null).
    Point locationIn(const View* v) const;

    // Fed by the window. Return whether the gesture was recognised (or is in
    // progress) so that the view's own touch should be cancelled.
    virtual void touchBegan(const Touch& t);
    virtual void touchMoved(const Touch& t);
    virtual void touchEnded(const Touch& t);
    virtual void touchCancelled(const Touch& t);
    bool hasRecognized() const { return recognized_; }

    // Set by View::addGestureRecognizer.
    void attach(View* v) { view_ = v; }

protected:
    void fire(GestureState s);
    void fail() { state_ = GestureState::Failed; }

    Touch touch_;
    bool recognized_ = false;

private:
    Action action_;
    View* view_ = nullptr;
    GestureState state_ = GestureState::Possible;
    bool enabled_ = true;
    bool cancelsTouches_ = true;
};

// A finger down and up without moving more than 10 points; with
// numberOfTouchesRequired 2, two fingers together (Touch::numberOfTouches).
class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired = 1;
    int numberOfTouchesRequired = 1;
    void touchMoved(const Touch& t) override;
    void touchEnded(const Touch& t) override;

private:
    int taps_ = 0;
};

enum SwipeDirection : unsigned { SwipeRight = 1, SwipeLeft = 2, SwipeUp = 4, SwipeDown = 8 };

// A quick stroke of at least 30 points, mostly in one of the allowed directions.
class SwipeGestureRecognizer : public GestureRecognizer {
public:
    explicit SwipeGestureRecognizer(Action action = {}, unsigned directions = SwipeRight);
    unsigned direction = SwipeRight;
    void touchMoved(const Touch& t) override;
    void touchEnded(const Touch& t) override;
    // Which direction was recognised.
    unsigned recognizedDirection() const { return recognizedDirection_; }

private:
    bool check(const Touch& t);
    unsigned recognizedDirection_ = 0;
};

// A drag: Began once the touch has moved 10 points, Changed on each move,
// Ended on lift.
class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    void touchMoved(const Touch& t) override;
    void touchEnded(const Touch& t) override;
    void touchCancelled(const Touch& t) override;
    // Movement since the touch began, in `v`'s coordinates (window points if null).
    Point translationIn(const View* v) const;
};

// A finger held still: Began once the touch has stayed within 10 points for
// minimumPressDuration seconds of the main run loop's clock, Changed on each
// move after that, Ended on lift. A touch that moves further or lifts
// earlier fails. The timer runs on the main run loop.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kDefaultPressDuration = 0.5;
    static constexpr double kAllowableMovement = 10;

    using GestureRecognizer::GestureRecognizer;
    ~LongPressGestureRecognizer() override;
    double minimumPressDuration = kDefaultPressDuration;

    void touchBegan(const Touch& t) override;
    void touchMoved(const Touch& t) override;
    void touchEnded(const Touch& t) override;
    void touchCancelled(const Touch& t) override;

private:
    void stopTimer();
    std::shared_ptr<Timer> timer_;
};

}  // namespace kest
