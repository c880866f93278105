/*
 * Implements the responder chain. Each responder keeps its named action handlers in a map, and
 * lookups walk upward through nextResponder(). The default touch methods forward each event one
 * step up, so an unhandled touch climbs until a responder overrides the method or the chain ends.
 */
#include "platform/ui/responder.h"

#include "platform/ui/view.h"

namespace kest {

Point Touch::locationIn(const View* v) const {
    // A null source view makes convertPointFrom treat the point as window coordinates.
    return v ? v->convertPointFrom(windowLocation, nullptr) : windowLocation;
}

Point Touch::previousLocationIn(const View* v) const {
    return v ? v->convertPointFrom(previousWindowLocation, nullptr) : previousWindowLocation;
}

void Responder::setActionHandler(const std::string& name, ActionHandler handler) {
    // Passing an empty handler removes the name instead of storing it.
    if (handler)
        actions_[name] = std::move(handler);
    else
        actions_.erase(name);
}

void Responder::removeActionHandler(const std::string& name) { actions_.erase(name); }

bool Responder::respondsToAction(const std::string& name) const { return actions_.count(name) != 0; }

Responder* Responder::targetForAction(const std::string& name) {
    // The nearest responder that has the name wins, starting with this one.
    for (Responder* r = this; r; r = r->nextResponder())
        if (r->respondsToAction(name)) return r;
    return nullptr;
}

bool Responder::sendAction(const std::string& name, View* sender) {
    Responder* target = targetForAction(name);
    if (!target) return false;
    // Copy: the handler may replace itself while running.
    ActionHandler h = target->actions_[name];
    h(sender);
    return true;
}

void Responder::touchesBegan(const Touch& t) {
    if (auto* n = nextResponder()) n->touchesBegan(t);
}
void Responder::touchesMoved(const Touch& t) {
    if (auto* n = nextResponder()) n->touchesMoved(t);
}
void Responder::touchesEnded(const Touch& t) {
    if (auto* n = nextResponder()) n->touchesEnded(t);
}
void Responder::touchesCancelled(const Touch& t) {
    if (auto* n = nextResponder()) n->touchesCancelled(t);
}

}  // namespace kest
