#pragma once
// The check box and radio button of web forms: a box (or circle) filling
// its bounds' shorter side, that shows a tick (or dot) while selected. A tap toggles a check box and selects
// a radio button, then fires ValueChanged. Main thread only.

#include "platform/ui/control.h"

namespace kest::web {

class WebCheckBox : public Control {
public:
    explicit WebCheckBox(bool radio, Rect frame = {});

    bool isRadio() const { return radio_; }
    void draw(Graphics& g, Rect bounds) override;
    void touchesEnded(const Touch& t) override;

private:
    bool radio_;
};

}  // namespace kest::web
