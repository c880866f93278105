/*
 * Implements target registration and dispatch for controls, and the touch tracking that turns
 * touches into control events. Targets live in one vector, and each has an event mask plus either
 * a function or an action name sent through sendAction. Removing, taking and restoring targets all
 * filter that vector by mask. The touch handlers drive tracking_ and highlighted_: touchesBegan
 * starts tracking, each move sets the highlight by whether the touch is inside the slop-grown
 * bounds, and end or cancel stop tracking before the final event is sent.
 */
#include "platform/ui/control.h"

namespace kest {

namespace {
// Points added on every side. A 100x44 button counts x from -70 to 170 and y from -70 to 114 as
// inside.
constexpr double kTouchSlop = 70;
}

// A null function is dropped. Otherwise it is wrapped to the Control* signature so that every
// target is stored one way.
void Control::addTarget(std::function<void()> action, unsigned events) {
    if (!action) return;
    targets_.push_back(Target{events, [a = std::move(action)](Control*) { a(); }, {}});
}

void Control::addTarget(std::function<void(Control*)> action, unsigned events) {
    if (!action) return;
    targets_.push_back(Target{events, std::move(action), {}});
}

void Control::addAction(std::string actionName, unsigned events) {
    targets_.push_back(Target{events, {}, std::move(actionName)});
}

void Control::removeAllTargets() { targets_.clear(); }

// Clears only the given bits from each target. A TouchDown|TouchUpInside target passed through
// removeTargets(TouchDown) stays, registered for TouchUpInside alone. A target left with no bits
// is dropped.
void Control::removeTargets(unsigned events) {
    std::vector<Target> kept;
    for (auto& t : targets_) {
        t.events &= ~events;
        if (t.events) kept.push_back(std::move(t));
    }
    targets_ = std::move(kept);
}

// Unlike removeTargets, this moves whole targets, other bits included. A TouchDown|TouchUpInside
// target taken for TouchDown leaves the control entirely.
Control::SavedTargets Control::takeTargets(unsigned events) {
    SavedTargets saved;
    saved.events_ = events;
    std::vector<Target> kept;
    for (auto& t : targets_) {
        if (t.events & events)
            saved.targets_.push_back(std::move(t));
        else
            kept.push_back(std::move(t));
    }
    targets_ = std::move(kept);
    return saved;
}

void Control::restoreTargets(SavedTargets saved) {
    // Targets added while the saved ones were out are discarded if they match any saved event,
    // then the saved targets are appended.
    std::erase_if(targets_, [&](const Target& t) { return (t.events & saved.events_) != 0; });
    for (auto& t : saved.targets_) targets_.push_back(std::move(t));
}

bool Control::hasTargets(unsigned events) const {
    for (auto& t : targets_)
        if (t.events & events) return true;
    return false;
}

void Control::sendActionsForControlEvents(unsigned events) {
    // The local copy of targets_ lets an action add or remove targets without invalidating this
    // loop. Removed targets still run for this dispatch.
    ViewPtr keep = weak_from_this().lock();  // a target may remove the control
    auto targets = targets_;
    for (auto& t : targets) {
        if (!(t.events & events)) continue;
        if (t.fn)
            t.fn(this);
        else
            sendAction(t.name, this);
    }
}

void Control::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    // A disabled control cannot stay highlighted.
    if (!e) highlighted_ = false;
    setNeedsDisplay();
    setNeedsLayout();
}

void Control::setSelected(bool s) {
    if (s == selected_) return;
    selected_ = s;
    setNeedsDisplay();
    setNeedsLayout();
}

void Control::setHighlighted(bool h) {
    if (h == highlighted_) return;
    highlighted_ = h;
    setNeedsDisplay();
    setNeedsLayout();
}

// An enabled, unhighlighted, unselected control reports Normal (0). Highlighted and selected
// together give 5.
unsigned Control::state() const {
    unsigned s = ControlState::Normal;
    if (highlighted_) s |= ControlState::Highlighted;
    if (!enabled_) s |= ControlState::Disabled;
    if (selected_) s |= ControlState::Selected;
    return s;
}

View* Control::hitTest(Point p) {
    // A disabled control, and everything inside it, receives no touches.
    if (!enabled_) return nullptr;
    return View::hitTest(p);
}

bool Control::touchInside(Point p) const { return bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(p); }

void Control::touchesBegan(const Touch& t) {
    tracking_ = true;
    setHighlighted(true);
    // Both bits go out in one call, so a target registered for both runs once.
    sendActionsForControlEvents(t.tapCount > 1 ? (ControlEvent::TouchDown | ControlEvent::TouchDownRepeat)
                                               : ControlEvent::TouchDown);
}

void Control::touchesMoved(const Touch& t) {
    if (!tracking_) return;
    bool inside = touchInside(t.locationIn(this));
    setHighlighted(inside);
    sendActionsForControlEvents(inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside);
}

void Control::touchesEnded(const Touch& t) {
    if (!tracking_) return;
    tracking_ = false;
    // The highlight is cleared before the event, so targets already see the unhighlighted state.
    setHighlighted(false);
    bool inside = touchInside(t.locationIn(this));
    sendActionsForControlEvents(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(const Touch&) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvent::TouchCancel);
}

}  // namespace kest
