/*
 * Draws a web form's check box, or a radio button when `radio_` is set, as a square mark centred
 * in its bounds, and flips its selection when a tracked touch ends inside the enabled control,
 * sending ValueChanged.
 */
#include "platform/ui/web/web_check_box.h"

#include <algorithm>

#include "platform/ui/graphics.h"

namespace kest::web {

WebCheckBox::WebCheckBox(bool radio, Rect frame) : Control(frame), radio_(radio) {}

void WebCheckBox::draw(Graphics& g, Rect bounds) {
    // The mark fills its box, as a browser draws it (a stroke lies inside
    // what it outlines).
    double side = std::min(bounds.width(), bounds.height());
    // The box is a square of the shorter side, centred: bounds 20 wide and 12 high give a 12-point
    // box inset 4 from the left and right.
    Rect box{bounds.midX() - side / 2, bounds.midY() - side / 2, side, side};
    Color ink = isEnabled() ? Color::grey(0.35) : Color::grey(0.7);
    Color accent = isEnabled() ? Color::rgb255(0, 122, 255) : Color::grey(0.7);
    if (radio_) {
        g.fillEllipse(box, Color::white());
        g.strokeRoundedRect(box, side / 2, isSelected() ? accent : ink, 1);
        if (isSelected()) g.fillEllipse(box.insetBy(side * 0.25, side * 0.25), accent);
        return;
    }
    if (isSelected()) {
        g.fillRoundedRect(box, 2, accent);
        Point a{box.minX() + side * 0.22, box.midY()};
        Point b{box.minX() + side * 0.42, box.maxY() - side * 0.25};
        Point c{box.maxX() - side * 0.2, box.minY() + side * 0.25};
        g.drawLine(a, b, Color::white(), 2);
        g.drawLine(b, c, Color::white(), 2);
    } else {
        g.fillRoundedRect(box, 2, Color::white());
        g.strokeRoundedRect(box, 2, ink, 1);
    }
}

void WebCheckBox::touchesEnded(const Touch& t) {
    // Both are read before Control::touchesEnded, so the choice below rests on the state the touch
    // ended in.
    bool wasTracking = isTracking();
    bool inside = touchInside(t.locationIn(this));
    Control::touchesEnded(t);
    if (!wasTracking || !inside || !isEnabled()) return;
    // A tap never unselects a radio button, while a check box toggles either way.
    if (radio_ && isSelected()) return;
    setSelected(!isSelected());
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

}  // namespace kest::web
