#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/ui/geometry.h"

namespace kest {

class View;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// One finger (or the mouse) on the screen. Locations are in window points.
struct Touch {
    TouchPhase phase = TouchPhase::Began;
    Point windowLocation;
    Point previousWindowLocation;
    Point startWindowLocation;
    int tapCount = 1;
    int numberOfTouches = 1;  // fingers down together: a two-finger tap reports 2
    double timestamp = 0;     // run loop clock, seconds
    View* view = nullptr;     // the view the touch began in

    // The location in the coordinate space of `v` (window points if null).
    Point locationIn(const View* v) const;
    Point previousLocationIn(const View* v) const;
};

// A handler for a named action ("back:"); the sender is the control that fired.
using ActionHandler = std::function<void(View* sender)>;

// Something in the responder chain: views, view controllers, the window and
// the application. Touches a view does not handle travel up the chain, and so
// do named actions sent without a target.
class Responder {
public:
    Responder() = default;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    virtual ~Responder() = default;

    virtual Responder* nextResponder() const { return nullptr; }

    // Named actions. A responder registers a handler under a name; sendAction
    // looks for the name from this responder up the chain and runs the first
    // handler it finds. Returns whether one was found.
    void setActionHandler(const std::string& name, ActionHandler handler);
    void removeActionHandler(const std::string& name);
    void removeAllActionHandlers() { actions_.clear(); }
    bool respondsToAction(const std::string& name) const;
    bool sendAction(const std::string& name, View* sender);
    // The responder that would handle `name`, from this one upwards.
    Responder* targetForAction(const std::string& name);

    // Touches: by default passed to the next responder.
    virtual void touchesBegan(const Touch& t);
    virtual void touchesMoved(const Touch& t);
    virtual void touchesEnded(const Touch& t);
    virtual void touchesCancelled(const Touch& t);

private:
    std::map<std::string, ActionHandler> actions_;
};

}  // namespace kest
