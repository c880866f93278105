/*
 * Implements a fixed-size 79 by 27 toggle; the constructor keeps only the frame's origin. A touch
 * ending inside flips the value and sends ValueChanged. Drawing renders a pill whose knob and
 * ON/OFF label sit on opposite sides.
 */
#include "platform/ui/switch_control.h"

#include <algorithm>

#include "platform/ui/graphics.h"

namespace kest {

Switch::Switch(Rect frame) : Control(Rect{frame.origin, Size{79, 27}}) {}

void Switch::setOn(bool on, bool) {
    // Setting the current value again neither changes nor redraws anything.
    if (on == on_) return;
    on_ = on;
    setNeedsDisplay();
}

void Switch::setOnTintColor(const Color& c) {
    onTint_ = c;
    setNeedsDisplay();
}

void Switch::touchesEnded(const Touch& t) {
    // Inside-ness is read before Control::touchesEnded runs, and the flip happens after it. A
    // release outside changes nothing.
    bool inside = touchInside(t.locationIn(this));
    Control::touchesEnded(t);
    if (!inside) return;
    setOn(!on_, true);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Switch::draw(Graphics& g, Rect b) {
    double r = b.height() / 2;
    g.fillRoundedRect(b, r, on_ ? onTint_ : Color::grey(0.93));
    g.strokeRoundedRect(b.insetBy(0.5, 0.5), r, Color::grey(0.6));
    double knob = b.height() - 2;
    // The knob is a circle one point inside the pill: at the right when on and at the left when
    // off. The label fills the other side.
    double x = on_ ? b.maxX() - knob - 1 : b.minX() + 1;
    g.fillEllipse(Rect{x, b.minY() + 1, knob, knob}, Color::white());
    g.drawText(on_ ? "ON" : "OFF",
               on_ ? Rect{b.minX() + 8, b.minY(), b.width() - knob - 10, b.height()}
                   : Rect{b.minX() + knob + 2, b.minY(), b.width() - knob - 10, b.height()},
               Font::boldSystemFont(15), on_ ? Color::white() : Color::grey(0.4), TextAlignment::Center);
}

}  // namespace kest
