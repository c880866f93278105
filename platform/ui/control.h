#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace kest {

// Events a control reports to its targets (bit flags).
namespace ControlEvent {
enum : unsigned {
    TouchDown = 1u << 0,
    TouchDownRepeat = 1u << 1,
    TouchDragInside = 1u << 2,
    TouchDragOutside = 1u << 3,
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    EditingDidBegin = 1u << 16,
    EditingChanged = 1u << 17,
    EditingDidEnd = 1u << 18,
    EditingDidEndOnExit = 1u << 19,
    AllTouchEvents = 0x0fffu,
    AllEditingEvents = 0x000f0000u,
    AllEvents = 0xffffffffu,
};
}

// Control states (bit flags); Normal is none of the others.
namespace ControlState {
enum : unsigned {
    Normal = 0,
    Highlighted = 1u << 0,
    Disabled = 1u << 1,
    Selected = 1u << 2,
};
}

// A view that turns touches into events for its targets: buttons, switches,
// fields. A target is a function; an action name instead is sent up the
// responder chain from the control (see Responder::sendAction).
class Control : public View {
    struct Target;

public:
    using View::View;

    void addTarget(std::function<void()> action, unsigned events);
    // The action receives the control itself.
    void addTarget(std::function<void(Control*)> action, unsigned events);
    // A named action resolved through the responder chain when it fires.
    void addAction(std::string actionName, unsigned events);
    void removeAllTargets();
    void removeTargets(unsigned events);
    bool hasTargets(unsigned events) const;

    // Targets taken out of a control for a while (takeTargets) and put back
    // later (restoreTargets): how a screen borrows a control it does not own.
    class SavedTargets {
    public:
        SavedTargets() = default;

    private:
        friend class Control;
        unsigned events_ = 0;
        std::vector<Target> targets_;
    };
    // Removes every target registered for any of `events` and hands them over.
    SavedTargets takeTargets(unsigned events);
    // Removes every target now registered for any of the saved events and
    // puts the saved targets back.
    void restoreTargets(SavedTargets saved);
    // Runs every target registered for any of `events`.
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool e);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h);
    unsigned state() const;
    bool isTracking() const { return tracking_; }

    View* hitTest(Point p) override;
    void touchesBegan(const Touch& t) override;
    void touchesMoved(const Touch& t) override;
    void touchesEnded(const Touch& t) override;
    void touchesCancelled(const Touch& t) override;

protected:
    // Whether a touch at `p` (own coordinates) still counts as inside: the
    // bounds grown by 70 points, as a finger is imprecise.
    bool touchInside(Point p) const;

private:
    struct Target {
        unsigned events;
        std::function<void(Control*)> fn;
        std::string name;
    };
    std::vector<Target> targets_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
};

}  // namespace kest
